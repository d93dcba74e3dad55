// Loaded into the built program with LD_PRELOAD. The first read of a
// regular file that gives the end of its data appends the bytes of
// $QUORVEL_GROW_AT_END to that file before it returns, so the file has
// grown by the program's next read however fast or slow the machine is.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void grow(int fd) {
  static bool grown = false;
  const char* const bytes = std::getenv("QUORVEL_GROW_AT_END");
  struct stat st {};
  if (grown || bytes == nullptr || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return;
  grown = true;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const int to = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (to < 0 || write(to, bytes, std::strlen(bytes)) < 0) std::abort();
  close(to);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const auto real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  const ssize_t n = real(fd, buffer, count);
  if (n == 0) grow(fd);
  return n;
}
