/* Preloaded into pcktool by the tests: the system refuses unnamed files (O_TMPFILE), as some
   file systems and older kernels do, so that the fallback of named new files runs. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

typedef int (*TOpen)(const char*, int, ...);

static int Open(const char* Name, const char* Path, int Flags, mode_t Mode) {
  if ((Flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return ((TOpen)dlsym(RTLD_NEXT, Name))(Path, Flags, Mode);
}

#define FORWARD(Name)                          \
  int Name(const char* Path, int Flags, ...) { \
    va_list Args;                              \
    va_start(Args, Flags);                     \
    const mode_t Mode = va_arg(Args, mode_t);  \
    va_end(Args);                              \
    return Open(#Name, Path, Flags, Mode);     \
  }
FORWARD(open)
FORWARD(open64)
