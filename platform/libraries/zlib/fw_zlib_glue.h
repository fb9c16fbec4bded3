/* Included ahead of every zlib and minizip source in the freestanding build. minizip's
   memory comes from the setup program's library allocator; its stdio file layer stays
   compiled (the unzip code refers to it) but lands in stubs that fail, since archives are
   only read through a caller's memory stream. */
#ifndef FW_ZLIB_GLUE_H_
#define FW_ZLIB_GLUE_H_

#include <stddef.h>

void *fw_unzip_alloc(size_t size);
void fw_unzip_free(void *block);
#define ALLOC(size) fw_unzip_alloc(size)
#define TRYFREE(p) fw_unzip_free(p)

#define fopen fw_zip_fopen
#define fopen64 fw_zip_fopen64
#define ftell fw_zip_ftell
#define fseek fw_zip_fseek
#define ftello64 fw_zip_ftello64
#define fseeko64 fw_zip_fseeko64
#define fread fw_zip_fread
#define fwrite fw_zip_fwrite
#define fclose fw_zip_fclose
#define ferror fw_zip_ferror

#endif
