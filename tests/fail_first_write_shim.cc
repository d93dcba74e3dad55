// Loaded into the built program with LD_PRELOAD: its first write to
// standard output fails with ENOBUFS and writes nothing, as a socket's may
// when the system is short of buffers. Every later write is the system's.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const auto real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  static bool failed = false;
  if (fd == STDOUT_FILENO && !failed) {
    failed = true;
    errno = ENOBUFS;
    return -1;
  }
  return real(fd, bytes, count);
}
