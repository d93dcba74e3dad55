// The system calls the POSIX seams make for files and standard output, as a
// table: a test may put its own function in any entry, to fail a call or
// cut it short inside the process, on the production seams themselves.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

namespace quorvel::host {

struct PosixCalls {
  int (*open)(const char* path, int flags) = [](const char* path, int flags) {
    return ::open(path, flags);
  };
  ssize_t (*read)(int fd, void* to, std::size_t count) = ::read;
  ssize_t (*write)(int fd, const void* from, std::size_t count) = ::write;
  off_t (*lseek)(int fd, off_t offset, int whence) = ::lseek;
  int (*close)(int fd) = ::close;
};

// The table the seams call through; the system's own calls but in tests.
inline constinit PosixCalls posix_calls;

}  // namespace quorvel::host
