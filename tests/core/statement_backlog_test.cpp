#include "game/core/peers/statement_backlog.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/foundation/data.h"
#include "support/net_peer.h"

namespace {

using korvath_test::Encode;

std::string Sql(const std::string& text) {
    Talvik::Data message;
    message["sql"] = text;
    return Encode(message);
}

TEST(StatementBacklogTest, KeepsEntriesInOrderAndCountsTheirFrames) {
    StatementBacklog backlog(1000);
    backlog.Push(2, "abc");
    backlog.Push(0, "defgh");
    EXPECT_EQ(backlog.Count(), 2u);
    EXPECT_EQ(backlog.Bytes(), 3u + 5u + 2 * StatementBacklog::kEntryOverhead);
    EXPECT_EQ(backlog.Front().id, 2u);
    EXPECT_EQ(backlog.Front().payload, "abc");
    backlog.Pop();
    EXPECT_EQ(backlog.Front().id, 0u);
    EXPECT_EQ(backlog.Front().payload, "defgh");
    backlog.Pop();
    EXPECT_TRUE(backlog.Empty());
    EXPECT_EQ(backlog.Bytes(), 0u);
}

// Full from the push that passes the bound, and again free only under half of it: the
// server must not flap between taking and refusing changes at the edge.
TEST(StatementBacklogTest, FullPastTheBoundUntilUnderHalfOfIt) {
    StatementBacklog backlog(100);
    // Each entry: 22 bytes of payload + 8 of header = 30.
    const std::string payload(22, 'x');
    EXPECT_FALSE(backlog.Push(0, payload));  // 30
    EXPECT_FALSE(backlog.Push(0, payload));  // 60
    EXPECT_FALSE(backlog.Push(0, payload));  // 90
    EXPECT_FALSE(backlog.Full());
    EXPECT_TRUE(backlog.Push(0, payload));  // 120: past the bound, reported once
    EXPECT_TRUE(backlog.Full());
    EXPECT_FALSE(backlog.Push(0, payload))
        << "statements still coming are kept, not reported again";
    EXPECT_EQ(backlog.Count(), 5u);
    EXPECT_FALSE(backlog.Pop());  // 120
    EXPECT_FALSE(backlog.Pop());  // 90: under the bound, not yet under half
    EXPECT_TRUE(backlog.Full());
    EXPECT_FALSE(backlog.Pop());  // 60
    EXPECT_TRUE(backlog.Pop());   // 30: under half, reported once
    EXPECT_FALSE(backlog.Full());
    EXPECT_FALSE(backlog.Pop());
    EXPECT_FALSE(backlog.Pop()) << "popping an empty backlog does nothing";
}

TEST(StatementBacklogTest, TakeAllEmptiesAndFreesIt) {
    StatementBacklog backlog(10);
    backlog.Push(0, std::string(20, 'y'));
    ASSERT_TRUE(backlog.Full());
    auto all = backlog.TakeAll();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(backlog.Empty());
    EXPECT_FALSE(backlog.Full());
    EXPECT_EQ(backlog.Bytes(), 0u);
}

TEST(StatementBacklogTest, EntryTextIsTheStatementOrTheKeyForADelete) {
    Talvik::Data keyed;
    keyed["key"] = "5_1001_3";
    keyed["minute"] = 0;
    keyed["sql"] = "update HeroTable set level=2 where id=3";
    Talvik::Data deleted;
    deleted["key"] = "5_1001_3";
    Talvik::Data rename;
    rename["playerid"] = 42005;
    rename["name"] = "x';\ndrop table Player";
    struct Row {
        const char* name;
        unsigned int id;
        std::string payload;
        std::string text;
    } rows[] = {
        {"plain", 0, Sql("delete from Mail where id=1"), "delete from Mail where id=1"},
        {"keyed", 1, Encode(keyed), "update HeroTable set level=2 where id=3"},
        {"delete key", 2, Encode(deleted), "-- delkey 5_1001_3"},
        {"rename check", 9, Encode(rename), "-- rename check of player 42005"},
        {"undecodable", 0, "\x03\x01", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BacklogEntryText(StatementBacklog::Entry{row.id, row.payload}), row.text);
    }
}

}  // namespace
