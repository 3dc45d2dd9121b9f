/*
 * Builds the literal in one pass, doubling each quote as it is copied; the reserve covers text
 * without quotes.
 */
#include "framework/foundation/quote_sql.h"

namespace Talvik {

std::string QuoteSql(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('\'');
    for (char c : text) {
        quoted.push_back(c);
        if (c == '\'')
            quoted.push_back('\'');
    }
    quoted.push_back('\'');
    return quoted;
}

}  // namespace Talvik
