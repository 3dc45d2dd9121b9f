#pragma once
// The one way a string goes into SQL text: as a quoted literal with each ' doubled, so
// a name, mail text or other outside value cannot end the literal. Safe for GBK text:
// ' (0x27) is never the trail byte of a pair. Any thread.

#include <string>
#include <string_view>

namespace Talvik {

// "O'Neil" -> "'O''Neil'"; the result includes the surrounding quotes.
std::string QuoteSql(std::string_view text);

}  // namespace Talvik
