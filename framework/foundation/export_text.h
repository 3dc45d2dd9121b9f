#pragma once
// The string escaping of the JSON export files: a double quote, a backslash and every
// control byte get their standard JSON escapes, so each export is valid JSON, while GBK
// characters pass whole. Stateless; any thread.

#include <string>
#include <string_view>

namespace Talvik {

// Appends text to out, escaped. Text without those bytes is appended unchanged.
void AppendExportText(std::string& out, std::string_view text);

}  // namespace Talvik
