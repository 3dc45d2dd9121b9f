/*
 * Checks that QuoteSql wraps text in single quotes and doubles every quote inside it, so the whole
 * text, multibyte text included, stays one SQL string literal.
 */
#include "framework/foundation/quote_sql.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QuoteSqlTest, DoublesEveryQuoteInsideTheLiteral) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "''"},
        {"abc", "'abc'"},
        {"O'Neil", "'O''Neil'"},
        {"''", "''''''"},
        {"x'); drop table Player;--", "'x''); drop table Player;--'"},
        {"龙'", "'龙'''"},
    };
    for (const auto& [text, quoted] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Talvik::QuoteSql(text), quoted);
    }
}

}  // namespace
