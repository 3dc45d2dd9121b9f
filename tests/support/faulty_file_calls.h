#pragma once
// File system calls that reach the system, except those a test makes fail with a chosen
// errno, with a record of every call made, so a test can see what was written, synced,
// cut or removed, and in what order. Each call is named by its kind and the path it
// touched ("open <path>", "write <path>", "fsync <path>", "fstat <path>", "ftruncate
// <path> <size>", "unlink <path>"): a descriptor is named by the path it was opened on.
// The test's own thread only.

#include <map>
#include <string>
#include <vector>

#include "framework/platform/file_calls.h"

namespace korvath_test {

class FaultyFileCalls : public Talvik::platform::FileCalls {
  public:
    // Every call named `call` fails with `error` once `after` such calls went through.
    // A failed call does not reach the system.
    void Fail(const std::string& call, int error, int after = 0);

    // Every call made so far, failed ones included, in order.
    const std::vector<std::string>& Calls() const { return calls_; }
    // Where in Calls() the last call so named is; -1 when there is none.
    int LastIndexOf(const std::string& call) const;

    int Open(const char* path, int flags, mode_t mode) override;
    ssize_t Write(int fd, const void* bytes, size_t size) override;
    int Fsync(int fd) override;
    int Fstat(int fd, struct stat* status) override;
    int Ftruncate(int fd, off_t size) override;
    int Unlink(const char* path) override;

  private:
    struct Fault {
        int error = 0;
        int after = 0;
    };
    // Records the call; true (errno set) when it must fail.
    bool Fails(const std::string& call);
    std::string PathOf(int fd) const;

    std::map<std::string, Fault> faults_;
    std::vector<std::string> calls_;
    std::map<int, std::string> paths_;  // of the descriptors opened through here
};

}  // namespace korvath_test
