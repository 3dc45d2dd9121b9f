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

// A bound of 1 has no half to go under: the pause lifts once the backlog is empty.
TEST(StatementBacklogTest, ABoundOfOneLiftsOnceEmpty) {
    StatementBacklog backlog(1);
    EXPECT_TRUE(backlog.Push(0, "x"));
    EXPECT_TRUE(backlog.Full());
    EXPECT_TRUE(backlog.Pop()) << "the pause lifts, reported once";
    EXPECT_FALSE(backlog.Full());
    EXPECT_TRUE(backlog.Push(0, "y")) << "and the next crossing is reported again";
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

// A text with line breaks becomes a join that starts from a long value, so SQL Server
// never cuts it at 8,000 bytes; texts without them, and the server's own line breaks,
// stay as they are.
TEST(StatementBacklogTest, ATextWithLineBreaksIsJoinedFromALongValue) {
    struct Row {
        const char* name;
        std::string sql;
        std::string batch;
    } rows[] = {
        {"no line break", "update Player set name='a' where playerid=1",
         "update Player set name='a' where playerid=1"},
        {"the server's own line break", "select 1\nwhere 'a'='a'", "select 1\nwhere 'a'='a'"},
        {"one text of two", "values('a','b\r\nc')",
         "values('a',CAST('' AS varchar(max))+'b'+CHAR(13)+''+CHAR(10)+'c')"},
        {"a doubled quote", "values('it''s\n')",
         "values(CAST('' AS varchar(max))+'it''s'+CHAR(10)+'')"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BatchSafeSql(row.sql), row.batch);
    }
}

// A 20 KB notice with a line break every 100 bytes: one join of 201 short pieces, the
// long value first.
TEST(StatementBacklogTest, ALongTextOfShortLinesStartsItsJoinOnce) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += std::string(99, 'n') + "\n";
    }
    const std::string batch = BatchSafeSql("values('" + text + "')");
    const std::string start = "values(CAST('' AS varchar(max))+'";
    EXPECT_EQ(batch.compare(0, start.size(), start), 0) << batch.substr(0, 80);
    size_t casts = 0;
    for (size_t at = batch.find("CAST("); at != std::string::npos;
         at = batch.find("CAST(", at + 1)) {
        ++casts;
    }
    EXPECT_EQ(casts, 1u);
    EXPECT_EQ(batch.size(), start.size() + 200 * (99 + std::string("'+CHAR(10)+'").size()) + 2);
}

}  // namespace
