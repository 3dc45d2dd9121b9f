/*
 * Writes a crash report from inside a fatal signal's handler. SignalSafeText builds the header in
 * a fixed buffer without the allocator. WriteCrashDump creates the file, then writes the header,
 * the uncaught exception's reason when there is one, a backtrace through backtrace_symbols_fd, and
 * a copy of /proc/self/maps. WriteAll and CopyFile do all the file output.
 */
#include "framework/platform/crash_dump_file.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace Talvik::platform {

namespace {

constexpr int kMaxFrames = 128;

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

// Loops over short writes and retries on EINTR. Any other error, or a write of zero bytes, drops
// the rest of the text without a report.
void WriteAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

void WriteText(int fd, const SignalSafeText& text) {
    WriteAll(fd, text.c_str(), text.size());
}

// Copies in 4096-byte reads until end of file or an error. A source that cannot be opened adds
// nothing.
void CopyFile(int fd, const char* source) {
    const int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        WriteAll(fd, buffer, static_cast<size_t>(n));
    }
    close(in);
}

}  // namespace

void SignalSafeText::AppendChar(char c) {
    // One byte is kept for the terminator, so at most kCapacity - 1 (1023) characters are stored;
    // later ones are silently dropped.
    if (size_ + 1 < kCapacity) {
        text_[size_++] = c;
        text_[size_] = '\0';
    }
}

void SignalSafeText::Append(const char* text) {
    for (; text != nullptr && *text != '\0'; ++text)
        AppendChar(*text);
}

// Digits are collected least significant first, then emitted in reverse after the fill. For
// example, 42 with width 4 gives digits "24", two fills, then "0042". A uint64_t has at most 20
// digits, which fits in 24.
void SignalSafeText::AppendDecimal(uint64_t value, int width, char fill) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = n; i < width; ++i)
        AppendChar(fill);
    while (n > 0)
        AppendChar(digits[--n]);
}

void SignalSafeText::AppendSigned(int64_t value) {
    if (value < 0) {
        AppendChar('-');
        // Negating in unsigned arithmetic keeps INT64_MIN correct: 0 - 2^63 wraps to 2^63.
        AppendDecimal(uint64_t{0} - static_cast<uint64_t>(value));
    } else {
        AppendDecimal(static_cast<uint64_t>(value));
    }
}

void SignalSafeText::AppendHex(uint64_t value) {
    static constexpr char kHex[] = "0123456789abcdef";
    Append("0x");
    // Always 16 digits with leading zeros kept, so 0x1f prints as 0x000000000000001f.
    for (int shift = 60; shift >= 0; shift -= 4)
        AppendChar(kHex[(value >> shift) & 0xF]);
}

bool WriteCrashDump(const char* folder, const char* path, const CrashInfo& info) {
    mkdir(folder, 0777);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    SignalSafeText head;
    head.Append("signal: ");
    head.AppendDecimal(static_cast<uint64_t>(info.signal));
    head.Append(" ");
    head.Append(SignalName(info.signal));
    head.Append("\ncode: ");
    head.AppendSigned(info.code);
    head.Append("\naddress: ");
    // Only a fault the kernel raised has an address; a signal sent by a process (abort
    // included, code <= 0) carries the sender in that place.
    if (info.code > 0) {
        head.AppendHex(reinterpret_cast<uintptr_t>(info.address));
    } else {
        head.Append("none");
    }
    head.Append("\nprocess: ");
    head.AppendDecimal(static_cast<uint64_t>(getpid()));
    head.Append("\nthread: ");
    head.AppendDecimal(static_cast<uint64_t>(info.thread));
    head.Append("\n");
    WriteText(fd, head);
    if (info.reason != nullptr) {
        WriteAll(fd, "reason: ", 8);
        WriteAll(fd, info.reason, strlen(info.reason));
        WriteAll(fd, "\n", 1);
    }

    static constexpr char kBacktrace[] = "\nbacktrace:\n";
    WriteAll(fd, kBacktrace, sizeof kBacktrace - 1);
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // Symbols go straight to the descriptor. The first frames are the handler's own, above the
    // faulting code.
    backtrace_symbols_fd(frames, count, fd);

    static constexpr char kMaps[] = "\nmaps:\n";
    WriteAll(fd, kMaps, sizeof kMaps - 1);
    CopyFile(fd, "/proc/self/maps");
    close(fd);
    // True only says the file was created. Failed writes after that are not reported.
    return true;
}

}  // namespace Talvik::platform
