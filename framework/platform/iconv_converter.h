#pragma once
// iconv in place of the Windows code-page converters. Each call opens its own
// descriptor, so any thread may convert at any time.

#include <string>
#include <string_view>

namespace Talvik::platform {

// Converts text between two iconv encodings. An invalid or unconvertible input
// sequence is replaced by `replacement` (given in the target encoding) and conversion
// goes on one input byte later (one whole character for wide input). Sets *ok to
// false, and returns "", when the pair of encodings is unknown.
std::string IconvConvert(std::string_view input, const char* to, const char* from,
                         std::string_view replacement, bool* ok = nullptr);

}  // namespace Talvik::platform
