#pragma once
// The crash dump file in place of the Windows minidump: a text file with the signal, the
// fault address, the thread, a backtrace and the process's memory map (/proc/self/maps),
// enough to find the fault with the program's symbols. Everything here is
// async-signal-safe: it runs inside a fatal signal's handler on any thread, formats
// without the allocator or stdio and takes no lock.

#include <cstddef>
#include <cstdint>

#include "framework/platform/crash_signals.h"

namespace Talvik::platform {

// A fixed-size text for signal handlers; what does not fit is cut off.
class SignalSafeText {
  public:
    SignalSafeText() { text_[0] = '\0'; }

    void Append(const char* text);
    // The value in decimal, at least width digits, filled on the left with fill.
    void AppendDecimal(uint64_t value, int width = 0, char fill = '0');
    void AppendSigned(int64_t value);
    // "0x" and the value in hexadecimal.
    void AppendHex(uint64_t value);

    const char* c_str() const { return text_; }
    size_t size() const { return size_; }

    static constexpr size_t kCapacity = 1024;

  private:
    void AppendChar(char c);

    char text_[kCapacity];
    size_t size_ = 0;
};

// Makes the folder (a failure is ignored: it may exist), then creates or replaces the
// file at path and writes the dump of the crash; false when the file cannot be created.
bool WriteCrashDump(const char* folder, const char* path, const CrashInfo& info);

}  // namespace Talvik::platform
