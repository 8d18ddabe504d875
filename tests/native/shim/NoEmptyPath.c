/* Preloaded into pcktool by the tests: linkat refuses the empty path, as kernels before 6.10
   do for a user without CAP_DAC_READ_SEARCH, so that an unnamed file can be named only through
   /proc/self/fd. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>

typedef int (*TLinkat)(int, const char*, int, const char*, int);

int linkat(int OldDir, const char* Old, int NewDir, const char* New, int Flags) {
  if (Flags & AT_EMPTY_PATH) {
    errno = ENOENT;
    return -1;
  }
  return ((TLinkat)dlsym(RTLD_NEXT, "linkat"))(OldDir, Old, NewDir, New, Flags);
}
