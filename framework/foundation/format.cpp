/*
 * Formats into a thread_local buffer that starts at 1 KB and only grows. A first vsnprintf
 * measures the result, and a retry fills the enlarged buffer.
 */
#include "framework/foundation/format.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace Talvik {

const char* FormatV(const char* format, va_list args) {
    if (format == nullptr)
        return nullptr;
    // Grows on demand to the largest message; most messages fit the first kilobyte.
    thread_local std::vector<char> buffer(1024);
    va_list again;
    // The first vsnprintf uses up args, so the retry needs this untouched copy.
    va_copy(again, args);
    const int n = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    if (n < 0) {
        va_end(again);
        return nullptr;
    }
    // For example, a 1500-byte result gives n = 1500, so the buffer grows to 1501 bytes and is
    // formatted again.
    if (static_cast<size_t>(n) >= buffer.size() && buffer.size() < kMaxMessage) {
        buffer.resize(std::min(static_cast<size_t>(n) + 1, kMaxMessage));
        if (std::vsnprintf(buffer.data(), buffer.size(), format, again) < 0) {
            va_end(again);
            return nullptr;
        }
    }
    va_end(again);
    return buffer.data();
}

}  // namespace Talvik
