/*
 * Forwards each FileCalls method straight to the POSIX call of the same purpose, returning its
 * result untouched, and keeps the one shared instance that Real hands out.
 */
#include "framework/platform/file_calls.h"

#include <fcntl.h>
#include <unistd.h>

namespace Talvik::platform {

int FileCalls::Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

ssize_t FileCalls::Write(int fd, const void* bytes, size_t size) {
    return ::write(fd, bytes, size);
}

int FileCalls::Fsync(int fd) {
    return ::fsync(fd);
}

int FileCalls::Fstat(int fd, struct stat* status) {
    return ::fstat(fd, status);
}

int FileCalls::Ftruncate(int fd, off_t size) {
    return ::ftruncate(fd, size);
}

int FileCalls::Unlink(const char* path) {
    return ::unlink(path);
}

FileCalls& FileCalls::Real() {
    // Built on the first call; C++ guarantees that concurrent first calls construct it only once.
    static FileCalls real;
    return real;
}

}  // namespace Talvik::platform
