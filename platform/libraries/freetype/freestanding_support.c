/* The C library routines FreeType uses, and its system layer, for the freestanding
   build. Faces come from memory only and memory from the FT_Memory its user passes
   (FT_New_Library), so FreeType's own system memory and file streams do not exist. */
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYSTEM_H
#include FT_ERRORS_H

void *fw_ft_memchr(const void *s, int c, size_t n) {
  const unsigned char *p = (const unsigned char *)s;
  for (; n > 0; --n, ++p) {
    if (*p == (unsigned char)c) return (void *)p;
  }
  return NULL;
}

size_t fw_ft_strlen(const char *s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

int fw_ft_strncmp(const char *a, const char *b, size_t n) {
  for (; n > 0; --n, ++a, ++b) {
    if (*a != *b || *a == 0) return (unsigned char)*a - (unsigned char)*b;
  }
  return 0;
}

int fw_ft_strcmp(const char *a, const char *b) { return fw_ft_strncmp(a, b, (size_t)-1); }

char *fw_ft_strncpy(char *d, const char *s, size_t n) {
  size_t i = 0;
  for (; i < n && s[i] != 0; ++i) d[i] = s[i];
  for (; i < n; ++i) d[i] = 0;
  return d;
}

char *fw_ft_strcpy(char *d, const char *s) {
  size_t i = 0;
  do {
    d[i] = s[i];
  } while (s[i++] != 0);
  return d;
}

char *fw_ft_strcat(char *d, const char *s) {
  fw_ft_strcpy(d + fw_ft_strlen(d), s);
  return d;
}

char *fw_ft_strrchr(const char *s, int c) {
  const char *last = NULL;
  do {
    if (*s == (char)c) last = s;
  } while (*s++ != 0);
  return (char *)last;
}

char *fw_ft_strstr(const char *h, const char *n) {
  size_t ln = fw_ft_strlen(n);
  for (; *h != 0; ++h) {
    if (fw_ft_strncmp(h, n, ln) == 0) return (char *)h;
  }
  return ln == 0 ? (char *)h : NULL;
}

long fw_ft_strtol(const char *s, char **end, int base) {
  long v = 0;
  int neg = 0;
  while (*s == ' ' || *s == '\t') ++s;
  if (*s == '-' || *s == '+') neg = (*s++ == '-');
  for (; *s >= '0' && *s <= '9'; ++s) v = v * 10 + (*s - '0');
  if (end != NULL) *end = (char *)s;
  (void)base;
  return neg ? -v : v;
}

/* Insertion sort: FreeType sorts short tables (cmaps, kerning pairs) once per face. */
void fw_ft_qsort(void *base, size_t count, size_t size, int (*cmp)(const void *, const void *)) {
  unsigned char *b = (unsigned char *)base;
  for (size_t i = 1; i < count; ++i) {
    for (size_t j = i; j > 0 && cmp(b + (j - 1) * size, b + j * size) > 0; --j) {
      unsigned char *x = b + (j - 1) * size, *y = b + j * size;
      for (size_t k = 0; k < size; ++k) {
        unsigned char t = x[k];
        x[k] = y[k];
        y[k] = t;
      }
    }
  }
}

FT_Memory FT_New_Memory(void) { return NULL; }

void FT_Done_Memory(FT_Memory memory) { (void)memory; }

FT_Error FT_Stream_Open(FT_Stream stream, const char *filepathname) {
  (void)stream;
  (void)filepathname;
  return FT_Err_Cannot_Open_Resource;
}
