/* What FreeType takes from a C library, in the freestanding build: the memory
   primitives of the firmware library and a few small routines of
   freestanding_support.c. No files, no environment, no heap (FreeType's memory comes
   from the FT_Memory its user passes). */
#ifndef FW_FTSTDLIB_H_
#define FW_FTSTDLIB_H_

#include <stddef.h>
#include <limits.h>
#include <stdarg.h>

#define ft_ptrdiff_t ptrdiff_t

#define FT_CHAR_BIT CHAR_BIT
#define FT_USHORT_MAX USHRT_MAX
#define FT_INT_MAX INT_MAX
#define FT_INT_MIN INT_MIN
#define FT_UINT_MAX UINT_MAX
#define FT_LONG_MIN LONG_MIN
#define FT_LONG_MAX LONG_MAX
#define FT_ULONG_MAX ULONG_MAX
#define FT_LLONG_MAX LLONG_MAX
#define FT_LLONG_MIN LLONG_MIN
#define FT_ULLONG_MAX ULLONG_MAX

#ifdef __cplusplus
extern "C" {
#endif
void *memcpy(void *, const void *, size_t);
void *memmove(void *, const void *, size_t);
void *memset(void *, int, size_t);
int memcmp(const void *, const void *, size_t);
void *fw_ft_memchr(const void *, int, size_t);
size_t fw_ft_strlen(const char *);
int fw_ft_strcmp(const char *, const char *);
int fw_ft_strncmp(const char *, const char *, size_t);
char *fw_ft_strcpy(char *, const char *);
char *fw_ft_strncpy(char *, const char *, size_t);
char *fw_ft_strcat(char *, const char *);
char *fw_ft_strrchr(const char *, int);
char *fw_ft_strstr(const char *, const char *);
void fw_ft_qsort(void *, size_t, size_t, int (*)(const void *, const void *));
long fw_ft_strtol(const char *, char **, int);
typedef unsigned long fw_ft_jmp_buf[8];
int fw_ft_setjmp(fw_ft_jmp_buf);
__attribute__((noreturn)) void fw_ft_longjmp(fw_ft_jmp_buf, int);
#ifdef __cplusplus
}
#endif

#define ft_memchr fw_ft_memchr
#define ft_memcmp memcmp
#define ft_memcpy memcpy
#define ft_memmove memmove
#define ft_memset memset
#define ft_strcat fw_ft_strcat
#define ft_strcmp fw_ft_strcmp
#define ft_strcpy fw_ft_strcpy
#define ft_strlen fw_ft_strlen
#define ft_strncmp fw_ft_strncmp
#define ft_strncpy fw_ft_strncpy
#define ft_strrchr fw_ft_strrchr
#define ft_strstr fw_ft_strstr
#define ft_qsort fw_ft_qsort
#define ft_strtol fw_ft_strtol
#define ft_atol(s) fw_ft_strtol(s, NULL, 10)

/* No files: the only stream is memory. */
#define FT_FILE void
#define ft_fclose(f) ((void)(f), 0)
#define ft_fopen(n, m) ((void)(n), (void)(m), (void *)0)
#define ft_fread(p, s, n, f) ((void)(f), (size_t)0)
#define ft_fseek(f, o, w) ((void)(f), -1)
#define ft_ftell(f) ((void)(f), -1L)
#define ft_sprintf(...) 0

/* No heap of its own. */
#define ft_scalloc(n, s) ((void *)0)
#define ft_sfree(p) ((void)(p))
#define ft_smalloc(s) ((void *)0)
#define ft_srealloc(p, s) ((void *)0)
#define ft_getenv(n) ((char *)0)

#define ft_jmp_buf fw_ft_jmp_buf
#define ft_setjmp(b) fw_ft_setjmp(*(fw_ft_jmp_buf *)&(b))
#define ft_longjmp fw_ft_longjmp

#endif
