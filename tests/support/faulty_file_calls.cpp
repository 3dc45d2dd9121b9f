/*
 * Wraps each platform file call. Every call is first recorded under its name and matched against
 * the faults set with Fail; a matched call fails with the chosen errno without reaching the
 * system, and any other call goes through to FileCalls. Open remembers the path behind each
 * descriptor it returns, so later calls on that descriptor are named by that path.
 */
#include "support/faulty_file_calls.h"

#include <cerrno>

namespace korvath_test {

void FaultyFileCalls::Fail(const std::string& call, int error, int after) {
    // A second Fail for the same name replaces the earlier fault, including its remaining count.
    faults_[call] = Fault{error, after};
}

int FaultyFileCalls::LastIndexOf(const std::string& call) const {
    // Walks backwards so the latest of several equal calls is found; counting i down to 1 and
    // reading i - 1 avoids wrapping below zero.
    for (size_t i = calls_.size(); i > 0; --i) {
        if (calls_[i - 1] == call) {
            return static_cast<int>(i - 1);
        }
    }
    return -1;
}

bool FaultyFileCalls::Fails(const std::string& call) {
    calls_.push_back(call);
    const auto found = faults_.find(call);
    if (found == faults_.end()) {
        return false;
    }
    // With after = 2, the first two matching calls pass and lower the count; the third and every
    // later one fail, since after stays 0.
    if (found->second.after > 0) {
        --found->second.after;
        return false;
    }
    errno = found->second.error;
    return true;
}

std::string FaultyFileCalls::PathOf(int fd) const {
    const auto found = paths_.find(fd);
    // A descriptor not opened through here is named "fd <n>", so faults on it must use that name.
    return found != paths_.end() ? found->second : "fd " + std::to_string(fd);
}

int FaultyFileCalls::Open(const char* path, int flags, mode_t mode) {
    if (Fails(std::string("open ") + path)) {
        return -1;
    }
    const int fd = FileCalls::Open(path, flags, mode);
    if (fd >= 0) {
        paths_[fd] = path;
    }
    return fd;
}

ssize_t FaultyFileCalls::Write(int fd, const void* bytes, size_t size) {
    if (Fails("write " + PathOf(fd))) {
        return -1;
    }
    return FileCalls::Write(fd, bytes, size);
}

int FaultyFileCalls::Fsync(int fd) {
    if (Fails("fsync " + PathOf(fd))) {
        return -1;
    }
    return FileCalls::Fsync(fd);
}

int FaultyFileCalls::Fstat(int fd, struct stat* status) {
    if (Fails("fstat " + PathOf(fd))) {
        return -1;
    }
    return FileCalls::Fstat(fd, status);
}

int FaultyFileCalls::Ftruncate(int fd, off_t size) {
    if (Fails("ftruncate " + PathOf(fd) + " " + std::to_string(size))) {
        return -1;
    }
    return FileCalls::Ftruncate(fd, size);
}

int FaultyFileCalls::Unlink(const char* path) {
    if (Fails(std::string("unlink ") + path)) {
        return -1;
    }
    return FileCalls::Unlink(path);
}

}  // namespace korvath_test
