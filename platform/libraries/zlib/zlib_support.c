/* minizip's stdio file layer in the freestanding build: there are no files, every call
   fails (names mapped by fw_zlib_glue.h). */
#define _LARGEFILE64_SOURCE 1
#include <stdio.h>

FILE *fw_zip_fopen(const char *name, const char *mode) {
  (void)name;
  (void)mode;
  return NULL;
}

long fw_zip_ftell(FILE *stream) {
  (void)stream;
  return -1;
}

int fw_zip_fseek(FILE *stream, long offset, int origin) {
  (void)stream;
  (void)offset;
  (void)origin;
  return -1;
}

FILE *fw_zip_fopen64(const char *name, const char *mode) {
  (void)name;
  (void)mode;
  return NULL;
}

off64_t fw_zip_ftello64(FILE *stream) {
  (void)stream;
  return -1;
}

int fw_zip_fseeko64(FILE *stream, off64_t offset, int origin) {
  (void)stream;
  (void)offset;
  (void)origin;
  return -1;
}

size_t fw_zip_fread(void *buffer, size_t size, size_t count, FILE *stream) {
  (void)buffer;
  (void)size;
  (void)count;
  (void)stream;
  return 0;
}

size_t fw_zip_fwrite(const void *buffer, size_t size, size_t count, FILE *stream) {
  (void)buffer;
  (void)size;
  (void)count;
  (void)stream;
  return 0;
}

int fw_zip_fclose(FILE *stream) {
  (void)stream;
  return EOF;
}

int fw_zip_ferror(FILE *stream) {
  (void)stream;
  return 1;
}
