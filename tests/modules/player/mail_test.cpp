/*
 * Exercises the Mail logic of a Player: the checks AddMail makes, and the insert and pop-up push
 * each accepted mail produces. It also covers the box limit that deletes the oldest mail and pays
 * its untaken reward, expiry counted in days from the stored time, and the client's list, delete
 * and take messages. MailTest sets Lua limits before each test and builds Mail rows the way DBRead
 * receives them. A test can then load a box, move the clock with SetClock, and compare exact
 * console lines and PlayerLog statements. Several tests reload the rows an insert wrote to check
 * that a mail reads back unchanged; the last ones show that a failed load trims and pays nothing.
 */
#include "game/modules/player/mail.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/foundation/clock.h"
#include "framework/foundation/data.h"
#include "framework/foundation/date.h"
#include "framework/foundation/serialize.h"
#include "game/core/player/player.h"
#include "modules/player/module_fixture.h"
#include "support/expect_assertion.h"
#include "support/output_capture.h"
#include "support/player_log.h"
#include "support/settings_check.h"

namespace {

using korvath_test::PlayerLog;
using Strings = std::vector<std::string>;
using Talvik::Data;

// Titles of at most 10 bytes, texts of at most 20, 3 mails a box, 7 days a mail.
class MailTest : public korvath_test::ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // The limits are read from these Lua globals, and StartUpAccepts then has to pass with
        // them, or each test stops in SetUp.
        ASSERT_EQ(luaL_dostring(Lua()->State(),
                                "def_mail_title_length = 10\n"
                                "def_mail_text_length = 20\n"
                                "def_mail_max_num = 3\n"
                                "def_mail_max_day = 7\n"),
                  0);
        ASSERT_TRUE(korvath_test::StartUpAccepts(Lua()));
    }

    static Mail* Of(Player& player) { return player.GetLogic<Mail>(); }

    // Local time of 2015-01-<day> (day may run past 31 into February).
    static int64_t At(int day, int hour, int minute, int second) {
        // Each day past the first adds 86400 seconds, so At(40, 12, 0, 0) falls on 9 February at
        // noon.
        return Talvik::Date::MakeTime(2015, 1, 1, hour, minute, second) +
               static_cast<int64_t>(day - 1) * 86400;
    }
    // The test clock counts milliseconds, hence the factor of 1000.
    static void SetClock(int64_t seconds) { Talvik::Clock::SetForTest(seconds * 1000); }

    // One stored row of player 42301's Mail table, as the logic database server sends it:
    // empty texts are left out.
    static Data Row(int id, int datatype, const char* data, const char* time, int isoperate = 0,
                    int ispop = 0) {
        Data row;
        row["playerid"] = 42301;
        row["id"] = id;
        row["title"] = "t" + std::to_string(id);
        row["text"] = "x" + std::to_string(id);
        // An empty data string is left out, which is how a text mail with no attachment arrives
        // from the database.
        if (data != nullptr && *data != '\0')
            row["data"] = data;
        row["type"] = 1;
        row["datatype"] = datatype;
        row["ispop"] = ispop;
        row["isoperate"] = isoperate;
        // A null time leaves the column out, a case the load must treat as unreadable.
        if (time != nullptr)
            row["time"] = time;
        return row;
    }
    // Player 42301's loaded data with these Mail rows (none: no entry for the table).
    static Data Loaded(const std::vector<Data>& rows) {
        Data data;
        data["player"]["playerid"] = 42301;
        data["player"]["quhao"] = 301;
        data["player"]["level"] = 1;
        data["player"]["gold"] = 7;
        for (const Data& row : rows)
            data[static_cast<int>(emLogic_Mail)].Push(row);
        return data;
    }
    static void Load(Player& player, const std::vector<Data>& rows) {
        Data data = Loaded(rows);
        // No socket is set here, so anything the load trims or pays is saved but not pushed;
        // Connect adds the socket for tests that need pushes.
        player.DBRead(data);
    }
    // The common save of player 42301's shared values with this money: level 1, no
    // points, their clock running since the load at loaded.
    static std::string MoneySaved(int gold, int silver, int64_t loaded = kNow) {
        // at stays 0, below the cap, so attime holds the load time. MoneySaved(107, 5) is the row
        // after 100 gold and 5 silver are paid to a player loaded with 7 gold and no silver.
        return PlayerLog::Key("4_42301_0",
                              "update Player set level=1,exp=0,gold=" + std::to_string(gold) +
                                  ",silver=" + std::to_string(silver) + ",bindgold=0,at=0,attime=" +
                                  std::to_string(loaded) + ",power=0,dex=0 where playerid=42301");
    }
    // A player on a connection, so its pushes reach the log, with an empty box.
    static void Connect(Player& player) {
        Load(player, {});
        player.SetSocketID(0x01000001u);
    }

    static std::string Insert(int id, const std::string& title, const std::string& text,
                              const std::string& data, int datatype, int ispop,
                              const char* time = "2015-01-01 23:59:59") {
        // Title, text and data arrive already quoted, so a case can show doubled quotes. The
        // default time is day 1's last second, the time that tests leaving the clock alone expect
        // on each insert.
        return PlayerLog::Sql(
            "insert into Mail(playerid,id,title,text,data,type,datatype,ispop,isoperate,time) "
            "values(42301," +
            std::to_string(id) + "," + title + "," + text + "," + data + ",1," +
            std::to_string(datatype) + "," + std::to_string(ispop) + ",0,'" + time + "')");
    }
    static std::string Delete(int id) {
        return PlayerLog::Sql("delete from Mail where playerid=42301 and id=" + std::to_string(id));
    }
    static std::string Pushed(int ispop) {
        // Every accepted mail is followed by this push, carrying only its pop-up flag.
        return PlayerLog::Client(15, 4, "{[\"ispop\"]=" + std::to_string(ispop) + "}");
    }
    static std::string Listed(const std::string& data) { return PlayerLog::Client(15, 1, data); }

    // The ids in the box, ascending.
    static std::vector<int> Ids(Player& player) {
        std::vector<int> ids;
        for (const auto& [id, mail] : Of(player)->GetMails())
            ids.push_back(id);
        return ids;
    }
    // Sends the client's list request and returns what the log holds after it.
    static Strings List(Player& player, PlayerLog& log, Data request = Data()) {
        player.OnMessage(15, Mail::kGetMailList, request);
        return log.Take();
    }
};

TEST_F(MailTest, EveryPlayerHasAnEmptyBox) {
    Player player(42301);
    Load(player, {});
    ASSERT_NE(Of(player), nullptr);
    EXPECT_EQ(Of(player)->GetLogicId(), 15);
    EXPECT_EQ(Of(player)->GetName(), "Mail");
    EXPECT_TRUE(Of(player)->GetMails().empty());
    EXPECT_EQ(Talvik::SSerialize::ToString(Of(player)->GetData()),
              "{[\"notoperate\"]=0,[\"ispop\"]=0}");
}

TEST_F(MailTest, AddMailChecksEachFieldBeforeStoringAnything) {
    const std::string title = "\xb1\xea\xcc\xe2";  // two GBK characters
    struct Case {
        const char* name;
        int type;
        std::string title;
        std::string text;
        int datatype;
        Strings printed;
        Strings log;
    };
    // Lengths count bytes, so 10 and 20 pass and one more fails, and the 4-byte GBK title passes
    // as two characters. A lead byte followed by 0x20 or 0x7F, or by nothing, is refused, as are a
    // double quote and a 0 byte. A single quote is allowed and doubled in the insert. Of the
    // values tried, only type 1 and datatypes 1 and 2 pass. The type is checked before the title
    // and the title before the datatype, so a case with two bad fields prints only the earlier
    // one.
    const Case cases[] = {
        {"a title of the longest length",
         1,
         "0123456789",
         "text",
         1,
         {},
         {Insert(1, "'0123456789'", "'text'", "''", 1, 0), Pushed(0)}},
        {"a title one byte longer", 1, "01234567890", "text", 1, {"Mail::AddMail 标题错误"}, {}},
        {"a text of the longest length",
         1,
         "t",
         "01234567890123456789",
         1,
         {},
         {Insert(1, "'t'", "'01234567890123456789'", "''", 1, 0), Pushed(0)}},
        {"a text one byte longer",
         1,
         "t",
         "012345678901234567890",
         1,
         {"Mail::AddMail 文本错误"},
         {}},
        {"GBK characters",
         1,
         title,
         title,
         1,
         {},
         {Insert(1, "'" + title + "'", "'" + title + "'", "''", 1, 0), Pushed(0)}},
        {"a quote is doubled in the statement",
         1,
         "it's",
         "'",
         1,
         {},
         {Insert(1, "'it''s'", "''''", "''", 1, 0), Pushed(0)}},
        {"an empty title", 1, "", "text", 1, {"Mail::AddMail 标题错误"}, {}},
        {"an empty text", 1, "t", "", 1, {"Mail::AddMail 文本错误"}, {}},
        {"a title with a pair that is not GBK",
         1,
         "a\x81\x20",
         "text",
         1,
         {"Mail::AddMail 标题错误"},
         {}},
        {"a title ending in half a pair", 1, "ab\x81", "text", 1, {"Mail::AddMail 标题错误"}, {}},
        {"a text with a pair that is not GBK",
         1,
         "t",
         "\xb1\x7f",
         1,
         {"Mail::AddMail 文本错误"},
         {}},
        {"a title holding a double quote", 1, "a\"b", "text", 1, {"Mail::AddMail 标题错误"}, {}},
        {"a text holding a double quote", 1, "t", "say \"hi\"", 1, {"Mail::AddMail 文本错误"}, {}},
        {"a title holding a 0 byte",
         1,
         std::string("a\0b", 3),
         "text",
         1,
         {"Mail::AddMail 标题错误"},
         {}},
        {"type 2", 2, "t", "text", 1, {"Mail::AddMail type错误"}, {}},
        {"type 0 before a bad title", 0, "", "text", 1, {"Mail::AddMail type错误"}, {}},
        {"datatype 3", 1, "t", "text", 3, {"Mail::AddMail datatype错误"}, {}},
        {"datatype 0", 1, "t", "text", 0, {"Mail::AddMail datatype错误"}, {}},
        {"a bad title is named before a bad datatype",
         1,
         "",
         "text",
         3,
         {"Mail::AddMail 标题错误"},
         {}},
    };
    // Each printed refusal is the reason AddMail gives its caller.
    const std::map<std::string, Mail::AddResult> reasons = {
        {"Mail::AddMail type错误", Mail::AddResult::kBadType},
        {"Mail::AddMail 标题错误", Mail::AddResult::kBadTitle},
        {"Mail::AddMail 文本错误", Mail::AddResult::kBadText},
        {"Mail::AddMail datatype错误", Mail::AddResult::kBadDatatype},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Connect(player);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        // A refused mail returns the reason matching its printed line, logs nothing and leaves the
        // box empty. An accepted one gets id 1 in the empty box, is inserted and pushed, and is
        // the box's only mail.
        EXPECT_EQ(Of(player)->AddMail(c.type, c.title, c.text, c.datatype, nullptr, false),
                  c.printed.empty() ? Mail::AddResult::kAdded : reasons.at(c.printed.at(0)));
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        EXPECT_EQ(log.Take(), c.log);
        EXPECT_EQ(Of(player)->GetMails().size(), c.log.empty() ? 0u : 1u);
    }
}

TEST_F(MailTest, ANewMailIsStoredAsSentAndReadsBack) {
    Player player(42301);
    Connect(player);
    PlayerLog log;
    Data attachment;
    attachment[1]["name"] = "Gold";
    attachment[1]["value"] = 100;
    // The text mail is a pop-up and gets datatype 1 with no data; the reward mail gets datatype 2,
    // with its attachment serialized into the data column.
    Of(player)->AddTextMail(1, "hello", "first", true);
    Of(player)->AddMail(1, "gift", "second", Mail::kRewardMail, &attachment, false);
    const std::string stored = "{[1]={[\"name\"]=\"Gold\",[\"value\"]=100}}";
    EXPECT_EQ(log.Take(),
              (Strings{Insert(1, "'hello'", "'first'", "''", 1, 1), Pushed(1),
                       Insert(2, "'gift'", "'second'", "'" + stored + "'", 2, 0), Pushed(0)}));
    // Both mails are untaken: the pop-up counts under ispop and the reward mail under notoperate.
    EXPECT_EQ(Talvik::SSerialize::ToString(Of(player)->GetData()),
              "{[\"notoperate\"]=1,[\"ispop\"]=1}");

    // The rows as the inserts wrote them.
    Player again(42301);
    // A second player loads the rows as the two inserts wrote them, with the text mail's empty
    // data left out.
    Load(again, {Row(1, 1, "", "2015-01-01 23:59:59", 0, 1),
                 Row(2, 2, stored.c_str(), "2015-01-01 23:59:59")});
    EXPECT_FALSE(again.LoadFailed());
    EXPECT_TRUE(log.Take().empty()) << "nothing to trim";
    ASSERT_EQ(Ids(again), (std::vector<int>{1, 2}));
    for (const auto& [id, mail] : Of(player)->GetMails()) {
        SCOPED_TRACE(id);
        const st_Mail& read = *Of(again)->GetMails().at(id);
        EXPECT_EQ(Talvik::SSerialize::ToString(read.data),
                  Talvik::SSerialize::ToString(mail->data));
        EXPECT_EQ(read.time, mail->time);
        EXPECT_EQ(read.time, At(1, 23, 59, 59));
        EXPECT_EQ(read.datatype, mail->datatype);
        EXPECT_EQ(read.ispop, mail->ispop);
        EXPECT_EQ(read.isoperate, mail->isoperate);
        EXPECT_EQ(read.type, 1);
    }
    // A text mail reads back with no data at all, not an empty table.
    EXPECT_TRUE(Of(again)->GetMails().at(1)->data.IsNil());
}

TEST_F(MailTest, AFullBoxLetsTheOldestTextMailGoAfterTheNewOneIsStored) {
    Player player(42301);
    PlayerLog log;
    Connect(player);
    for (const char* title : {"a", "b", "c"})
        Of(player)->AddTextMail(1, title, "x", false);
    log.Take();
    Of(player)->AddTextMail(1, "d", "x", false);
    // The new mail, id 4, is inserted and pushed before the oldest, id 1, is deleted, leaving 2, 3
    // and 4.
    EXPECT_EQ(log.Take(), (Strings{Insert(4, "'d'", "'x'", "''", 1, 0), Pushed(0), Delete(1)}));
    EXPECT_EQ(Ids(player), (std::vector<int>{2, 3, 4}));
}

TEST_F(MailTest, NoMailIsAddedPastTheLastIntId) {
    struct Case {
        const char* name;
        int stored;  // the id of the one stored mail
        Strings printed;
        std::vector<int> ids;
    };
    // A new mail takes the id after the highest stored one. With INT_MAX - 1 stored it gets
    // INT_MAX. With INT_MAX stored there is no next id, so the add returns kIdsUsedUp, prints one
    // line and writes nothing.
    const Case cases[] = {
        {"the last id is still free", INT_MAX - 1, {}, {INT_MAX - 1, INT_MAX}},
        {"the last id is taken", INT_MAX, {"Mail::AddMail 邮件id已用尽"}, {INT_MAX}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, {Row(c.stored, 1, "", "2015-01-01 23:59:59")});
        player.SetSocketID(0x01000001u);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        EXPECT_EQ(Of(player)->AddTextMail(1, "t", "x", false),
                  c.printed.empty() ? Mail::AddResult::kAdded : Mail::AddResult::kIdsUsedUp);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        EXPECT_EQ(Ids(player), c.ids);
        if (c.printed.empty()) {
            EXPECT_EQ(log.Take(), (Strings{Insert(INT_MAX, "'t'", "'x'", "''", 1, 0), Pushed(0)}));
        } else {
            EXPECT_EQ(log.Take(), Strings{});
        }
    }
}

TEST_F(MailTest, AFullBoxGivesTheOldestMailsUntakenRewardBeforeDeletingIt) {
    const std::string rewards =
        "{[1]={[\"name\"]=\"Gold\",[\"value\"]=100},[2]={[\"name\"]=\"Silver\",[\"value\"]=5}}";
    const char* time = "2015-01-01 23:59:59";
    const std::string saved = MoneySaved(107, 5);
    const std::string goldSaved = MoneySaved(107, 0);
    // The oldest mail's rewards are paid in list order: gold 7 + 100 = 107 is saved and pushed,
    // then silver 0 + 5 = 5, each with its own save of the Player row.
    const Strings given = {goldSaved, PlayerLog::Client(12, 0, "{[\"gold\"]=107}"), saved,
                           PlayerLog::Client(12, 1, "{[\"silver\"]=5}")};
    struct Case {
        const char* name;
        std::vector<Data> rows;
        Strings log;  // after the insert of 4 and its push
        std::vector<int> left;
    };
    Strings untaken = given;
    untaken.push_back(Delete(1));
    // Only the mail removed for room, mail 1 in each case, is paid, and only while its isoperate
    // is 0. The untaken reward in mail 2 of the last case is left alone.
    const Case cases[] = {
        {"the oldest holds an untaken reward",
         {Row(1, 2, rewards.c_str(), time), Row(2, 1, "", time), Row(3, 1, "", time)},
         untaken,
         {2, 3, 4}},
        {"the oldest reward was taken",
         {Row(1, 2, rewards.c_str(), time, 1), Row(2, 1, "", time), Row(3, 1, "", time)},
         {Delete(1)},
         {2, 3, 4}},
        {"the untaken reward is not the oldest",
         {Row(1, 1, "", time), Row(2, 2, rewards.c_str(), time), Row(3, 1, "", time)},
         {Delete(1)},
         {2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        PlayerLog log;
        Load(player, c.rows);
        // Three rows are within the limit, so the load trims and logs nothing.
        ASSERT_TRUE(log.Take().empty());
        player.SetSocketID(0x01000001u);
        Of(player)->AddTextMail(1, "d", "x", false);
        Strings expected = {Insert(4, "'d'", "'x'", "''", 1, 0), Pushed(0)};
        expected.insert(expected.end(), c.log.begin(), c.log.end());
        EXPECT_EQ(log.Take(), expected);
        EXPECT_EQ(Ids(player), c.left);
    }

    // A box stored over the maximum is trimmed as it loads, its reward given the same way.
    Player player(42301);
    PlayerLog log;
    Load(player, {Row(1, 2, rewards.c_str(), time), Row(2, 1, "", time), Row(3, 1, "", time),
                  Row(4, 1, "", time)});
    // Four stored rows are one over the limit. The load pays mail 1's gold and silver and deletes
    // it, with saves but no pushes, since no socket is set yet.
    EXPECT_EQ(log.Take(), (Strings{goldSaved, saved, Delete(1)}));
    EXPECT_EQ(Ids(player), (std::vector<int>{2, 3, 4}));
}

TEST_F(MailTest, ARewardMailGivesItsRewardsOnce) {
    Player player(42301);
    PlayerLog log;
    Connect(player);
    RewardList rewards = {Reward::Create("Gold")};
    Data record;
    record["value"] = 250;
    // A single Gold reward of 250 is read from a record, and the list is freed once AddRewardMail
    // returns.
    rewards[0]->ReadData(record);
    Of(player)->AddRewardMail(1, "gift", "for you", rewards, false);
    Reward::FreeAll(rewards);
    const std::string stored = "{[1]={[\"name\"]=\"Gold\",[\"value\"]=250}}";
    EXPECT_EQ(log.Take(),
              (Strings{Insert(1, "'gift'", "'for you'", "'" + stored + "'", 2, 0), Pushed(0)}));

    Data operate;
    operate["id"] = 1;
    player.OnMessage(15, Mail::kOperateMail, operate);
    // The take first marks the row operated, then pays 250 gold (7 + 250 = 257), which is saved
    // and pushed.
    EXPECT_EQ(log.Take(),
              (Strings{PlayerLog::Sql("update Mail set isoperate=1 where playerid=42301 and id=1"),
                       MoneySaved(257, 0), PlayerLog::Client(12, 0, "{[\"gold\"]=257}")}));
    EXPECT_TRUE(Of(player)->GetMails().at(1)->isoperate);
    player.OnMessage(15, Mail::kOperateMail, operate);
    EXPECT_TRUE(log.Take().empty()) << "taken once";

    // Loaded again as the statements left the row: still taken.
    Player again(42301);
    // Loaded with isoperate 1, the mail counts as already taken.
    Load(again, {Row(1, 2, stored.c_str(), "2015-01-01 23:59:59", 1)});
    again.SetSocketID(0x01000001u);
    again.OnMessage(15, Mail::kOperateMail, operate);
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(MailTest, DeleteDaysCountDownAtEachDaysLastSecond) {
    struct Case {
        const char* name;
        int64_t now;
        int deleteday;  // 0: the mail is gone
    };
    // The mail is sent at 10:00 on day 1, and the counts fit 7 less the whole days elapsed since
    // that day's last second. At 23:59:59 on day 2 one day has elapsed, giving 6. At 23:59:58 on
    // day 8 it is six days and 86399 seconds, giving 1. One second later seven days have elapsed
    // and the count reaches 0.
    const Case cases[] = {
        {"the day sent", At(1, 10, 0, 0), 7},
        {"the last second of the day sent", At(1, 23, 59, 59), 7},
        {"the next day begins", At(2, 0, 0, 0), 7},
        {"the next day's second to last second", At(2, 23, 59, 58), 7},
        {"the next day's last second", At(2, 23, 59, 59), 6},
        {"day D + 2 until its second to last second", At(3, 23, 59, 58), 6},
        {"day D + 7 begins", At(8, 0, 0, 0), 1},
        {"day D + 7's second to last second", At(8, 23, 59, 58), 1},
        {"day D + 7's last second", At(8, 23, 59, 59), 0},
        {"a month later", At(40, 12, 0, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetClock(At(1, 10, 0, 0));
        Player player(42301);
        PlayerLog log;
        Connect(player);
        Of(player)->AddTextMail(1, "t", "x", false);
        log.Take();
        SetClock(c.now);
        // While the count is positive, the list shows the mail with the month and day it was sent.
        // At 0, GetDeleteDay already says 0, and the list request deletes the mail before replying
        // with an empty box.
        if (c.deleteday > 0) {
            EXPECT_EQ(Of(player)->GetDeleteDay(1), c.deleteday);
            EXPECT_EQ(List(player, log),
                      (Strings{Listed("{[1]={[\"title\"]=\"t\",[\"text\"]=\"x\",[\"type\"]=1,"
                                      "[\"datatype\"]=1,[\"ispop\"]=0,[\"isoperate\"]=0,"
                                      "[\"month\"]=1,[\"day\"]=1,[\"deleteday\"]=" +
                                      std::to_string(c.deleteday) + "}}")}));
        } else {
            EXPECT_EQ(Of(player)->GetDeleteDay(1), 0);
            EXPECT_EQ(List(player, log), (Strings{Delete(1), Listed("{}")}));
        }
    }
}

TEST_F(MailTest, ExpiredMailsGoOnLoadAndAtTheNextMailWithTheirRewardsUntaken) {
    const std::string gold = "{[1]={[\"name\"]=\"Gold\",[\"value\"]=100}}";
    // Day 9 at 08:00: mail 1, from day 1, is over 7 days past its stored time, while mails 2 and
    // 3, from days 2 and 3, are not.
    SetClock(At(9, 8, 0, 0));
    Player player(42301);
    PlayerLog log;
    Load(player, {Row(1, 2, gold.c_str(), "2015-01-01 23:59:59"),
                  Row(2, 1, "", "2015-01-02 23:59:59"), Row(3, 1, "", "2015-01-03 23:59:59")});
    // Expiry on load deletes mail 1 without paying its 100 gold, unlike the over-limit trim.
    EXPECT_EQ(log.Take(), (Strings{Delete(1)})) << "no gold given";
    player.SetSocketID(0x01000001u);
    EXPECT_EQ(Ids(player), (std::vector<int>{2, 3}));
    SetClock(At(9, 23, 59, 59));
    // At day 9's last second mail 2 has reached 7 days. The next add inserts and pushes id 4, the
    // one after the highest stored id 3, then deletes mail 2 as expired.
    Of(player)->AddTextMail(1, "t", "x", false);
    EXPECT_EQ(log.Take(), (Strings{Insert(4, "'t'", "'x'", "''", 1, 0, "2015-01-09 23:59:59"),
                                   Pushed(0), Delete(2)}));
    EXPECT_EQ(Ids(player), (std::vector<int>{3, 4}));
}

TEST_F(MailTest, AMissingMailHasNoDeleteDay) {
    Player player(42301);
    Load(player, {});
    // Asking for an id the box lacks fails an assertion with this line instead of returning 0.
    korvath_test::ExpectAssertion([&] { Of(player)->GetDeleteDay(1); }, "Mail::GetDeleteDay 错误1");
}

TEST_F(MailTest, TheListReplyHoldsOnlyTheMailsWhateverTheRequestHeld) {
    struct Case {
        const char* name;
        const char* request;
        int mails;
        const char* reply;
    };
    // Whatever keys the request holds, even a plain number, the reply lists only the box's mails,
    // keyed 1 to n.
    const Case cases[] = {
        {"no request", nullptr, 1, "{[1]="},
        {"keys beside", "{[\"id\"]=3,[\"x\"]={[1]=2},[7]=\"seven\",[2]=2}", 2, "{[1]="},
        {"an empty box", "{[\"id\"]=3,[5]=5}", 0, "{}"},
        {"a number for a request", "12", 0, "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        PlayerLog log;
        Connect(player);
        for (int i = 0; i < c.mails; ++i)
            Of(player)->AddTextMail(1, "t", "x", false);
        log.Take();
        Data request;
        if (c.request != nullptr) {
            ASSERT_TRUE(Talvik::SSerialize::FromString(request, c.request));
        }
        const Strings lines = List(player, log, request);
        ASSERT_EQ(lines.size(), 1u);
        const std::string prefix = Listed("");
        ASSERT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
        Data reply;
        // The text after the push prefix is parsed back so its entries can be counted.
        ASSERT_TRUE(Talvik::SSerialize::FromString(reply, lines[0].substr(prefix.size()).c_str()));
        EXPECT_EQ(reply.GetNum(), c.mails) << lines[0];
        for (int i = 0; i < reply.GetNum(); ++i) {
            EXPECT_TRUE(reply.GetKey(i)->IsNumber());
            EXPECT_EQ(reply.GetKey(i)->ToNumber(), i + 1);
            EXPECT_EQ((*reply.GetValue(i))["title"].ToString(), "t");
        }
    }
}

TEST_F(MailTest, DeleteRemovesOnlyAMailTheBoxHolds) {
    struct Case {
        const char* name;
        const char* request;
        Strings log;
        std::vector<int> left;
    };
    // 4294967298 is 2^32 + 2, which cut to 32 bits would name mail 2, so it must be ignored like a
    // missing id. A text id or no id is likewise ignored, with nothing logged.
    const Case cases[] = {
        {"an id held", "{[\"id\"]=2}", {Delete(2)}, {1}},
        {"a missing id", "{[\"id\"]=3}", {}, {1, 2}},
        {"an id past the int range that would wrap to 2", "{[\"id\"]=4294967298}", {}, {1, 2}},
        {"a text id", "{[\"id\"]=\"2\"}", {}, {1, 2}},
        {"no id", "{}", {}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        PlayerLog log;
        Connect(player);
        Of(player)->AddTextMail(1, "a", "x", false);
        Of(player)->AddTextMail(1, "b", "x", false);
        log.Take();
        Data request;
        ASSERT_TRUE(Talvik::SSerialize::FromString(request, c.request));
        player.OnMessage(15, Mail::kDeleteMail, request);
        EXPECT_EQ(log.Take(), c.log);
        EXPECT_EQ(Ids(player), c.left);
    }
}

TEST_F(MailTest, ATextMailCannotBeOperated) {
    Player player(42301);
    PlayerLog log;
    Connect(player);
    Of(player)->AddTextMail(1, "a", "x", false);
    log.Take();
    // Neither the held text mail, a missing id nor a request with no id logs anything.
    for (const char* request : {"{[\"id\"]=1}", "{[\"id\"]=9}", "{}"}) {
        SCOPED_TRACE(request);
        Data d;
        ASSERT_TRUE(Talvik::SSerialize::FromString(d, request));
        player.OnMessage(15, Mail::kOperateMail, d);
        EXPECT_TRUE(log.Take().empty());
    }
    EXPECT_FALSE(Of(player)->GetMails().at(1)->isoperate);
}

TEST_F(MailTest, GetDataCountsTheMailsNotTaken) {
    struct Case {
        const char* name;
        std::vector<Data> rows;
        const char* data;
    };
    const char* time = "2015-01-01 23:59:59";
    // In these cases each untaken mail counts once: under ispop if it is a pop-up and under
    // notoperate otherwise. Taken mails count under neither, so three untaken text mails with one
    // pop-up give 2 and 1.
    const Case cases[] = {
        {"text mails, one a pop-up",
         {Row(1, 1, "", time), Row(2, 1, "", time), Row(3, 1, "", time, 0, 1)},
         "{[\"notoperate\"]=2,[\"ispop\"]=1}"},
        {"taken mails count for nothing",
         {Row(1, 2, "{}", time, 1), Row(2, 2, "{}", time, 1, 1)},
         "{[\"notoperate\"]=0,[\"ispop\"]=0}"},
        {"an untaken reward mail",
         {Row(1, 2, "{}", time, 0)},
         "{[\"notoperate\"]=1,[\"ispop\"]=0}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, c.rows);
        EXPECT_EQ(Talvik::SSerialize::ToString(Of(player)->GetData()), c.data);
    }
}

TEST_F(MailTest, AStoredDataOrTimeThatDoesNotReadBackFailsTheLoad) {
    const char* time = "2015-01-01 23:59:59";
    struct Case {
        const char* name;
        std::vector<Data> rows;
        Strings printed;
    };
    const std::string line = "玩家数据无法读取,playerid=42301,table=Mail,row=";
    // data must parse back as a serialized table and time as a date. Each bad column prints one
    // line naming its row id and column, row by row.
    const Case cases[] = {
        {"data cut short",
         {Row(1, 1, "", time), Row(2, 2, "{[1]={[\"name\"]=\"Gold\"", time)},
         {line + "2,column=data"}},
        {"data that is no text form", {Row(3, 2, "Gold 100", time)}, {line + "3,column=data"}},
        {"a time that is no date",
         {Row(1, 1, "", "2015-13-45 99:00:00")},
         {line + "1,column=time"}},
        {"no time", {Row(1, 1, "", nullptr)}, {line + "1,column=time"}},
        {"two broken rows, each named",
         {Row(1, 2, "{", "x"), Row(2, 1, "", "")},
         {line + "1,column=data", line + "2,column=time"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Late enough that every good row has expired: still nothing is deleted.
        SetClock(At(30, 12, 0, 0));
        Player player(42301);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Load(player, c.rows);
        EXPECT_TRUE(player.LoadFailed());
        // The two-row case prints both lines, so one bad row does not stop the others being read.
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        EXPECT_TRUE(log.Take().empty());
    }
}

TEST_F(MailTest, ALoadThatFailsInAnyModuleLeavesTheBoxAsStored) {
    const std::string gold = "{[1]={[\"name\"]=\"Gold\",[\"value\"]=100}}";
    // attime is the load time At(9, 8, 0, 0), since the clock is set before the load.
    const std::string goldSaved = MoneySaved(107, 0, At(9, 8, 0, 0));
    struct Case {
        const char* name;
        const char* column;  // of the Player row, stored as "{"; none for a good load
        Strings log;
        std::vector<int> left;
    };
    // In the good load the over-limit trim comes before expiry. Mail 1 goes first with its 100
    // gold paid (7 to 107), leaving three, then mail 2, from day 1, goes as expired and unpaid. A
    // broken Player column fails the load whether its module is read before or after the mails,
    // and then all four rows stay and nothing is logged.
    const Case cases[] = {
        {"a good load trims", nullptr, {goldSaved, Delete(1), Delete(2)}, {3, 4}},
        {"materials, read before the mails", "material", {}, {1, 2, 3, 4}},
        {"adventure boxes, read after the mails", "box", {}, {1, 2, 3, 4}},
        {"adventure stages, read after the mails", "stage", {}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One mail over the maximum, its reward untaken, and one more expired.
        SetClock(At(9, 8, 0, 0));
        Data data = Loaded(
            {Row(1, 2, gold.c_str(), "2015-01-01 23:59:59"), Row(2, 1, "", "2015-01-01 23:59:59"),
             Row(3, 1, "", "2015-01-09 23:59:59"), Row(4, 1, "", "2015-01-09 23:59:59")});
        if (c.column != nullptr)
            data["player"][c.column] = "{";
        Player player(42301);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        player.DBRead(data);
        EXPECT_EQ(player.LoadFailed(), c.column != nullptr);
        EXPECT_EQ(capture.ConsoleLines(),
                  c.column == nullptr
                      ? Strings{}
                      : Strings{std::string("玩家数据无法读取,playerid=42301,table=Player,"
                                            "row=42301,column=") +
                                c.column});
        EXPECT_EQ(log.Take(), c.log);
        EXPECT_EQ(Ids(player), c.left);
    }
}

}  // namespace
