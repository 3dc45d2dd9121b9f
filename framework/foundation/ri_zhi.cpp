#include "framework/foundation/ri_zhi.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/foundation/clock.h"

namespace Talvik {

namespace {

constexpr size_t kMaxName = 95;

void WriteAllTo(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;  // a failing log write is ignored
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

RiZhi::~RiZhi() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::string RiZhi::Suffix() {
    const SYSTEMTIME t = Clock::LocalNow();
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, "\t\t--%d-%d-%d %d:%d:%d\r\n", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return buffer;
}

void RiZhi::Open(const char* name) {
    if (name == nullptr)
        return;
    {
        SLockHold hold(lock_);
        if (open_ != 0 || std::strlen(name) > kMaxName)
            return;
        const std::string path = std::string(name) + ".txt";
        // Appending keeps earlier runs' lines, and each write lands whole at the end even
        // when another process shares the file.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        fd_ = fd;
        open_ = 1;
    }
    Write(("<新进程>" + std::string(95, '-')).c_str());
}

void RiZhi::Write(const char* text) {
    if (text == nullptr)
        return;
    std::string line(text);
    line += Suffix();
    SLockHold hold(lock_);
    if (open_ != 0) {
        WriteAllTo(fd_, line);
        // Called under the lock on purpose: lines reach the sink in the file's order, and
        // SetSinkForTest(nullptr) returns only once no call of the old sink is running.
        if (sink_)
            sink_(line);
    }
}

void RiZhi::WriteFile(const char* path, const char* format, ...) {
    if (path == nullptr || format == nullptr)
        return;
    const int fd = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[4096];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n >= 0) {
        WriteAllTo(fd, std::string(buffer) + Suffix());
    }
    ::close(fd);
}

void RiZhi::SetSinkForTest(Sink sink) {
    SLockHold hold(lock_);
    sink_ = std::move(sink);
}

}  // namespace Talvik
