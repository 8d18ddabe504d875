/* Preloaded into pcktool by the tests: another program rewrites a file while pcktool reads it.
   The first read of REWRITE_FILE that takes in the byte at REWRITE_AT gets the byte as it was;
   then the byte is changed in the file, so that every later read sees it changed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

typedef ssize_t (*TPread)(int, void*, size_t, off_t);
static int Done;

static void RewriteAfter(int Fd, off_t Offset, ssize_t Got) {
  const char* Path = getenv("REWRITE_FILE");
  const char* At = getenv("REWRITE_AT");
  struct stat Read, Named;
  if (Done || !Path || !At || Got <= 0) return;
  const off_t Byte = (off_t)strtoll(At, NULL, 10);
  if (Byte < Offset || Byte >= Offset + Got) return;
  if (fstat(Fd, &Read) != 0 || stat(Path, &Named) != 0 || Read.st_dev != Named.st_dev || Read.st_ino != Named.st_ino)
    return;
  Done = 1;
  const int Out = open(Path, O_RDWR);
  unsigned char C;
  if (Out < 0) return;
  if (((TPread)dlsym(RTLD_NEXT, "pread"))(Out, &C, 1, Byte) == 1) {
    C ^= 0x55;
    pwrite(Out, &C, 1, Byte);
  }
  close(Out);
}

#define FORWARD(Name)                                                  \
  ssize_t Name(int Fd, void* Buffer, size_t Count, off_t Offset) {     \
    const ssize_t Got = ((TPread)dlsym(RTLD_NEXT, #Name))(Fd, Buffer, Count, Offset); \
    RewriteAfter(Fd, Offset, Got);                                     \
    return Got;                                                        \
  }
FORWARD(pread)
FORWARD(pread64)
