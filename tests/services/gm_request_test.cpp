#include "game/services/gm_request.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

std::string Cut(size_t length) {
    return "...(已截断,共" + std::to_string(length) + "字节)";
}

// Where a long body is cut for a line that shows it before the key has matched: never
// inside a double-byte character, and always followed by the length of the body as it
// came, not of its masked form.
TEST(GmRequestTest, ExcerptKeepsTheHeadWholeCharactersAndTellsTheLength) {
    const size_t limit = gm_request::kExcerptBytes;
    const std::string wide = "汉";  // one double-byte character in GBK
    ASSERT_EQ(wide.size(), 2u);
    struct Row {
        const char* name;
        std::string masked;
        size_t bodyLength;
        std::string shown;
    };
    const std::vector<Row> rows = {
        {"empty", "", 0, ""},
        {"at the limit", std::string(limit, 'a'), limit, std::string(limit, 'a')},
        {"one byte over", std::string(limit + 1, 'a'), limit + 1,
         std::string(limit, 'a') + Cut(limit + 1)},
        {"a character ending at the limit", std::string(limit - 2, 'a') + wide + "b", limit + 1,
         std::string(limit - 2, 'a') + wide + Cut(limit + 1)},
        {"a character across the limit", std::string(limit - 1, 'a') + wide, limit + 1,
         std::string(limit - 1, 'a') + Cut(limit + 1)},
        {"characters only, cut between two",
         [&] {
             std::string all;
             for (size_t i = 0; i < limit; ++i) {
                 all += wide;
             }
             return all;
         }(),
         2 * limit,
         [&] {
             std::string head;
             for (size_t i = 0; i < limit / 2; ++i) {
                 head += wide;
             }
             return head + Cut(2 * limit);
         }()},
        {"the length of the body before masking", std::string(limit + 10, 'a'), 1048000,
         std::string(limit, 'a') + Cut(1048000)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(gm_request::Excerpt(row.masked, row.bodyLength), row.shown);
    }
}

}  // namespace
