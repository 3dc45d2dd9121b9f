#pragma once
// printf-style formatting into a per-thread buffer, so threads never share one.

#include <cstdarg>
#include <cstddef>

namespace Talvik {

// The largest message, terminating NUL included.
constexpr size_t kMaxMessage = 5242880;

// Formats into this thread's buffer and returns it, or null when the format is null or
// formatting fails. Longer results are cut to kMaxMessage - 1 bytes. The text stays
// valid until the thread's next call.
const char* FormatV(const char* format, va_list args);

}  // namespace Talvik
