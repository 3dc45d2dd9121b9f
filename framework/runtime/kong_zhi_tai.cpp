/*
 * Formats a printf-style message with FormatV and prints the result as one console line.
 */
#include "framework/runtime/kong_zhi_tai.h"

#include <cstdarg>

#include "framework/foundation/format.h"

namespace Talvik {

void KongZhiTai::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* text = FormatV(format, args);
    va_end(args);
    Print(text);
}

}  // namespace Talvik
