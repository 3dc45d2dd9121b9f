#pragma once
// The system calls an append that must survive a crash makes, behind one interface, so a
// test can fail or watch any of them as a fault-injecting file system does. Each call
// returns what the system call returns and leaves errno as the system set it. The base
// class makes the real calls: a test overrides only those it fails or watches. Real() is
// stateless and may be used from any thread.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace Talvik::platform {

class FileCalls {
  public:
    virtual ~FileCalls() = default;

    virtual int Open(const char* path, int flags, mode_t mode);
    virtual ssize_t Write(int fd, const void* bytes, size_t size);
    virtual int Fsync(int fd);
    virtual int Fstat(int fd, struct stat* status);
    virtual int Ftruncate(int fd, off_t size);
    virtual int Unlink(const char* path);

    // The system's own calls: what every user gets unless a test gives another.
    static FileCalls& Real();
};

}  // namespace Talvik::platform
