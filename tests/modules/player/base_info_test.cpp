/*
 * Checks BaseInfo, the module holding a player's account, zones, ban flag, login time, name,
 * power, dex and line-up. The tests cover what DBRead takes from the Player row, what the module
 * reports and writes, and how rename requests are answered. Most tests build player 42301 from
 * Row(), the row a first login wrote, with some columns overridden. They then compare either a
 * Read snapshot of every getter or the statements and messages the fixture captures through Sent,
 * Messages and ExpectMessages.
 */
#include "game/modules/player/base_info.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/date.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/core/player/player.h"
#include "game/core/player/player_manager.h"
#include "modules/player/module_fixture.h"
#include "support/output_capture.h"

namespace {

using Strings = std::vector<std::string>;
using Talvik::Data;

class BaseInfoTest : public korvath_test::ModuleTest {
  protected:
    // Shorthand for the player's BaseInfo module.
    static BaseInfo* Info(Player& player) { return player.GetLogic<BaseInfo>(); }
};

TEST_F(BaseInfoTest, ANewPlayerHasNoAccountNoNameAndLogsInNow) {
    Player player(42301);
    const BaseInfo* info = Info(player);
    ASSERT_NE(info, nullptr);
    // Logic id 4 is also the id the rename tests pass to OnMessage.
    EXPECT_EQ(info->GetLogicId(), 4);
    EXPECT_EQ(info->GetAccountId(), 0);
    EXPECT_EQ(info->GetQuhao(), 0);
    EXPECT_EQ(info->GetYuanshiQuhao(), 0);
    EXPECT_EQ(info->GetAccountType(), 0);
    EXPECT_FALSE(info->IsForbid());
    // A new player's login time is the fixture's fixed clock.
    EXPECT_EQ(info->GetLoginTime(), kNow);
    EXPECT_EQ(info->GetPlayerName(), "");
    EXPECT_EQ(info->GetPower(), 0);
    EXPECT_EQ(info->GetDex(), 0);
    EXPECT_TRUE(info->GetHero().empty());
    EXPECT_EQ(info->GetHerox(), 0);
}

// What one read of the Player row left in the module.
struct Read {
    int64_t accountid;
    int quhao;
    int yuanshiquhao;
    int accounttype;
    bool isforbid;
    int64_t logintime;
    std::string name;
    int power;
    int dex;
    std::map<int, int> hero;
    int herox;

    // The defaulted comparison lets EXPECT_EQ compare whole snapshots; the stream operator below
    // prints them when a comparison fails.
    bool operator==(const Read&) const = default;
};

// The getters are listed in Read's member order, as aggregate initialization requires.
Read Of(const BaseInfo& info) {
    return {info.GetAccountId(), info.GetQuhao(),     info.GetYuanshiQuhao(), info.GetAccountType(),
            info.IsForbid(),     info.GetLoginTime(), info.GetPlayerName(),   info.GetPower(),
            info.GetDex(),       info.GetHero(),      info.GetHerox()};
}

// Prints only the line-up's size, so two snapshots differing only in line-up contents print alike.
std::ostream& operator<<(std::ostream& out, const Read& r) {
    return out << r.accountid << " " << r.quhao << "/" << r.yuanshiquhao << " type "
               << r.accounttype << " forbid " << r.isforbid << " login " << r.logintime << " '"
               << r.name << "' " << r.power << " " << r.dex << " hero " << r.hero.size() << " x "
               << r.herox;
}

// The row of player 42301 of zone 301 as the first login wrote it, with the columns of
// changes ("[\"name\"]=..." pairs) set over it.
Data Row(const char* changes) {
    Data row;
    row["playerid"] = 42301;
    row["accountid"] = 42;
    row["quhao"] = 301;
    row["yuanshiquhao"] = 301;
    row["accounttype"] = 1;
    Data more;
    // The changes are wrapped in braces and parsed as one table; text that does not parse fails
    // the test.
    EXPECT_TRUE(Talvik::SSerialize::FromString(more, (std::string("{") + changes + "}").c_str()));
    // Each parsed column overwrites the base column of the same name, so Row("") returns the base
    // row unchanged.
    for (int i = 0; i < more.GetNum(); ++i)
        row[*more.GetKey(i)] = *more.GetValue(i);
    return row;
}

TEST_F(BaseInfoTest, DBReadTakesTheColumnsAndReadsWhatIsMissingAsNothing) {
    // The login time text in the first case reads as two hours before kNow.
    const int64_t eight = kNow - 2 * 3600;
    struct Case {
        const char* name;
        Data row;
        Read read;
        Strings printed;
    };
    // An unreadable, empty or numeric login time reads as 0 and prints a console line. An empty
    // name or line-up, and numeric columns stored as text, read as nothing without a line. A
    // stored zone 302 becomes 303, the current zone of creation zone 302, while a stored 303 stays
    // because it is a main zone. Zone 404, unknown as either, is kept and reported.
    const Case cases[] = {
        {"every column",
         Row(R"(["isforbid"]=1,["logintime"]="2015-01-01 08:00:00",["name"]="O'Neil",)"
             R"(["power"]=30,["dex"]=12,["hero"]="{[1]=7,[2]=9}",["herox"]=3)"),
         {42, 301, 301, 1, true, eight, "O'Neil", 30, 12, {{1, 7}, {2, 9}}, 3},
         {}},
        {"only the first login's columns",
         Row(""),
         {42, 301, 301, 1, false, 0, "", 0, 0, {}, 0},
         {}},
        {"empty texts",
         Row(R"(["logintime"]="",["name"]="",["hero"]="")"),
         {42, 301, 301, 1, false, 0, "", 0, 0, {}, 0},
         {"BaseInfo::DBRead logintime无法读取,按0处理,playerid=42301,logintime="}},
        {"malformed login time",
         Row(R"(["logintime"]="2015-13-01 08:00:00")"),
         {42, 301, 301, 1, false, 0, "", 0, 0, {}, 0},
         {"BaseInfo::DBRead logintime无法读取,按0处理,playerid=42301,logintime=2015-13-01 "
          "08:00:00"}},
        {"a number for the login time",
         Row(R"(["logintime"]=5)"),
         {42, 301, 301, 1, false, 0, "", 0, 0, {}, 0},
         {"BaseInfo::DBRead logintime无法读取,按0处理,playerid=42301,logintime="}},
        {"texts for numbers",
         Row(R"(["power"]="30",["herox"]="3")"),
         {42, 301, 301, 1, false, 0, "", 0, 0, {}, 0},
         {}},
        {"stored in a zone merged away: the zone of creation's current zone",
         Row(R"(["quhao"]=302,["yuanshiquhao"]=302)"),
         {42, 303, 302, 1, false, 0, "", 0, 0, {}, 0},
         {}},
        {"a main zone stays even when it is not the zone of creation",
         Row(R"(["quhao"]=303,["yuanshiquhao"]=302)"),
         {42, 303, 302, 1, false, 0, "", 0, 0, {}, 0},
         {}},
        {"a zone the table lacks and a zone of creation it lacks",
         Row(R"(["quhao"]=404,["yuanshiquhao"]=404)"),
         {42, 404, 404, 1, false, 0, "", 0, 0, {}, 0},
         {"BaseInfo::DBRead 区号404不是主区,原始区404不存在,playerid=42301"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Data data;
        data["player"] = c.row;
        korvath_test::OutputCapture capture;
        player.DBRead(data);
        EXPECT_EQ(Of(*Info(player)), c.read);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        // None of these rows fails the load.
        EXPECT_FALSE(player.LoadFailed());
    }
}

// A line-up text that does not read back fails the player's load with a line naming it;
// the other columns are still read, and nothing is written.
TEST_F(BaseInfoTest, ALineUpThatDoesNotReadBackFailsTheLoad) {
    // The one console line every case expects, naming the table, row and column.
    const Strings line = {"玩家数据无法读取,playerid=42301,table=Player,row=42301,column=hero"};
    struct Case {
        const char* name;
        const char* hero;
    };
    // None of these texts reads back as a table of int positions to int hero ids; the last holds
    // an id beyond the int range.
    const Case cases[] = {
        {"cut short", "{[1]=7"},
        {"not a table", "7"},
        {"a text hero id", "{[1]=\"7\"}"},
        {"a text position", "{[\"a\"]=7}"},
        {"a hero id past the int range", "{[1]=4294967303}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Data data;
        data["player"] = Row(R"(["name"]="north",["dex"]=12)");
        data["player"]["hero"] = c.hero;
        korvath_test::OutputCapture capture;
        player.DBRead(data);
        EXPECT_TRUE(player.LoadFailed());
        EXPECT_EQ(capture.ConsoleLines(), line);
        // The line-up stays empty while the name and dex from the same row are still read.
        EXPECT_TRUE(Info(player)->GetHero().empty());
        EXPECT_EQ(Info(player)->GetPlayerName(), "north");
        EXPECT_EQ(Info(player)->GetDex(), 12);
        EXPECT_TRUE(Messages().empty()) << "a load writes nothing";
    }
}

// The login reply's part: name, power, dex, the line-up (hero 7 is not the player's, so
// none shows) and the reported maximum power, read from the settings at every call.
TEST_F(BaseInfoTest, GetDataShowsNamePowerDexAndTheSettingAsItStandsNow) {
    Player player(42301);
    Data data;
    data["player"] = Row(R"(["name"]="north",["power"]=30,["dex"]=12,["hero"]="{[1]=7}")");
    player.DBRead(data);
    EXPECT_EQ(
        Talvik::SSerialize::ToString(Info(player)->GetData()),
        R"({["name"]="north",["power"]=30,["dex"]=12,["hero"]={["hero"]={}},["maxpower"]=100})");
    // The changed Lua global shows at the next GetData with no reload, and reading it writes
    // nothing.
    ASSERT_EQ(luaL_dostring(Lua()->State(), "def_baseinfo_max_power = 250"), 0);
    EXPECT_EQ(Info(player)->GetData()["maxpower"].ToInt(), 250);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(BaseInfoTest, GoingOnlineWritesTheLoginTimeOnceADay) {
    struct Case {
        const char* name;
        int64_t storedAgo;
        bool writes;
    };
    // A write happens when the stored login time is a full day (86400 s) or more before now. The
    // "never" case stores the text of time 0. A time in the future does not write.
    const Case cases[] = {
        {"a day ago", 86400, true},
        {"a second short of a day", 86399, false},
        {"never", kNow, true},
        {"in the future", -10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Data data;
        data["player"] = Row(
            ("[\"logintime\"]=\"" + Talvik::Date::Time_String(kNow - c.storedAgo) + "\"").c_str());
        player.DBRead(data);
        // State 1 is going online, which is when the login time is checked.
        player.SetState(1);
        EXPECT_EQ(Sent(), c.writes ? Strings{std::string("update Player set logintime='") +
                                             kNowText + "' where playerid=42301"}
                                   : Strings{});
        // Without a write, the stored time is kept as read.
        EXPECT_EQ(Info(player)->GetLoginTime(), c.writes ? kNow : kNow - c.storedAgo);

        // Out and in again within the day of the write: written once.
        if (c.writes) {
            player.SetState(0);
            // 86399 s after the write is still within a day of it, so going online again writes
            // nothing.
            Talvik::Clock::AdvanceForTest(86399 * 1000);
            player.SetState(1);
            EXPECT_EQ(Sent(), Strings{});
        }
        // Resets the clock so each case measures from kNow.
        Talvik::Clock::SetForTest(kNow * 1000);
    }
}

TEST_F(BaseInfoTest, SetNameStoresAndSavesANameHoldingAQuote) {
    Player player(42301);
    Info(player)->SetName("O'Neil");
    EXPECT_EQ(Info(player)->GetPlayerName(), "O'Neil");
    // In the statement the quote is doubled; the stored name keeps a single one.
    EXPECT_EQ(Sent(), Strings{"update Player set name='O''Neil' where playerid=42301"});
}

// A player 77301 named "Taken" held by the process's registry, as a rename sees it.
void HoldTakenName() {
    // The registry is a process-wide singleton, so player 77301 is added only once and stays for
    // every later test.
    PlayerManager* players = Talvik::SSingleton<PlayerManager>::Instance();
    if (players->GetPlayer(77301) != nullptr)
        return;
    Player* other = new Player(77301);
    Data data;
    data["player"] = Row(R"(["name"]="Taken")");
    other->DBRead(data);
    players->AddPlayer(other);
}

TEST_F(BaseInfoTest, RenameAnswersCheckedNamesAndAsksTheDatabaseServerForTheRest) {
    HoldTakenName();
    using MessageList = std::vector<Message>;
    struct Case {
        const char* name;
        Data newName;
        const char* answered;  // the request afterwards; null when it went on
        MessageList sent;
    };
    // One byte is too short and 17 too long, while 16 fits. An empty, missing or numeric name
    // answers code1 1, and a byte that is not valid GBK or a double quote answers code1 3. The
    // current name answers code 0 and a name held in the registry code 1. A free name gets no
    // answer here and goes on to the database server as given, its quote not doubled.
    const Case cases[] = {
        {"empty", "", R"({["name"]="",["code"]=2,["code1"]=1})", {}},
        {"too short", "a", R"({["name"]="a",["code"]=2,["code1"]=1})", {}},
        {"too long",
         std::string(17, 'n'),
         R"({["name"]="nnnnnnnnnnnnnnnnn",["code"]=2,["code1"]=2})",
         {}},
        {"not GBK", "a\x81", "{[\"name\"]=\"a\x81\",[\"code\"]=2,[\"code1\"]=3}", {}},
        {"a double quote", "a\"b", "{[\"name\"]=\"a\"b\",[\"code\"]=2,[\"code1\"]=3}", {}},
        {"no name at all", Data(), R"({["code"]=2,["code1"]=1})", {}},
        {"a number", 12345, R"({["name"]=12345,["code"]=2,["code1"]=1})", {}},
        {"the current name", "Current", R"({["name"]="Current",["code"]=0})", {}},
        {"another player's", "Taken", R"({["name"]="Taken",["code"]=1})", {}},
        {"a free name",
         "Free",
         nullptr,
         {{DBInterface::QZ_DB_RENAME, R"({["playerid"]=42301,["name"]="Free"})"}}},
        {"a free name with a quote",
         "O'Neil",
         nullptr,
         {{DBInterface::QZ_DB_RENAME, R"({["playerid"]=42301,["name"]="O'Neil"})"}}},
        {"the longest",
         std::string(16, 'n'),
         nullptr,
         {{DBInterface::QZ_DB_RENAME, R"({["playerid"]=42301,["name"]="nnnnnnnnnnnnnnnn"})"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Data data;
        // Each case starts from the name "Current", so the same-name case applies.
        data["player"] = Row(R"(["name"]="Current")");
        player.DBRead(data);
        Data request;
        // A nil name leaves the key out, for the case with no name at all.
        if (!c.newName.IsNil())
            request["name"] = c.newName;
        const std::string before = Talvik::SSerialize::ToString(request);
        // OnMessage reports true whether the request was answered or sent on.
        EXPECT_TRUE(player.OnMessage(4, BaseInfo::kRename, request));
        // An answer is written into the request in place; a forwarded request is left as it was.
        EXPECT_EQ(Talvik::SSerialize::ToString(request), c.answered ? c.answered : before);
        const MessageList sent = Messages();
        // The messages sent are compared in order, by id and data.
        ASSERT_EQ(sent.size(), c.sent.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].id, c.sent[i].id);
            EXPECT_EQ(sent[i].data, c.sent[i].data);
        }
        EXPECT_EQ(Info(player)->GetPlayerName(), "Current") << "only the answer renames";
    }
}

TEST_F(BaseInfoTest, OtherKindsAreIgnored) {
    Player player(42301);
    // Each of these kinds leaves the request untouched and sends nothing.
    for (int kind : {-1, 1, 5, 8, 1000}) {
        SCOPED_TRACE(kind);
        Data request;
        request["name"] = "Free";
        player.OnMessage(4, kind, request);
        EXPECT_EQ(Talvik::SSerialize::ToString(request), R"({["name"]="Free"})");
        EXPECT_TRUE(Messages().empty());
    }
}

TEST_F(BaseInfoTest, SaveWritesTheSharedValuesOfEveryModuleUnderItsKey) {
    Player player(42301);
    Data data;
    // Negative gold and an INT_MAX bindgold are written back exactly as read; at 33 with attime 0
    // is a full player with a stopped clock.
    data["player"] =
        Row(R"(["level"]=12,["exp"]=340,["gold"]=-200,["silver"]=5,["bindgold"]=2147483647,)"
            R"(["at"]=33,["attime"]=0,["power"]=30,["dex"]=12)");
    player.DBRead(data);
    Info(player)->Save();
    ExpectMessages(
        {RowSaved("level=12,exp=340,gold=-200,silver=5,bindgold=2147483647,at=33,"
                  "attime=0,power=30,dex=12")});
}

TEST_F(BaseInfoTest, SetForbidStoresAndSavesTheFlag) {
    Player player(42301);
    // Each call writes the flag, true as 1 and false as 0.
    Info(player)->SetForbid(true);
    EXPECT_TRUE(Info(player)->IsForbid());
    EXPECT_EQ(Sent(), Strings{"update Player set isforbid=1 where playerid=42301"});
    Info(player)->SetForbid(false);
    EXPECT_FALSE(Info(player)->IsForbid());
    EXPECT_EQ(Sent(), Strings{"update Player set isforbid=0 where playerid=42301"});
}

TEST_F(BaseInfoTest, PowerAndDexStayBetweenZeroAndTheIntRangeAndSaveOnce) {
    struct Case {
        const char* name;
        int before;
        int n;
        int after;
    };
    // Results stay within [0, INT_MAX]: INT_MAX − 1 plus 10 stops at INT_MAX, 5 plus INT_MIN stops
    // at 0, and a change of 0 still saves once.
    const Case cases[] = {
        {"a gain", 30, 20, 50},
        {"a spend", 30, -20, 10},
        {"below zero", 30, -50, 0},
        {"nothing", 30, 0, 30},
        {"past the int range", INT_MAX - 1, 10, INT_MAX},
        {"the least int", 5, INT_MIN, 0},
    };
    // Every case runs once for power and once for dex, with the other value left at its loaded
    // amount.
    for (const bool power : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(power ? "power " : "dex ") + c.name);
            Player player(42301);
            Data data;
            const std::string before = std::to_string(c.before);
            data["player"] = Row(("[\"power\"]=" + before + ",[\"dex\"]=" + before).c_str());
            player.DBRead(data);
            if (power) {
                Info(player)->AddPower(c.n);
            } else {
                Info(player)->AddDex(c.n);
            }
            const int changed = power ? Info(player)->GetPower() : Info(player)->GetDex();
            EXPECT_EQ(changed, c.after);
            // In the saved row only the changed value differs from the loaded one.
            const std::string p = std::to_string(power ? c.after : c.before);
            const std::string d = std::to_string(power ? c.before : c.after);
            // No points: the clock has run since the load.
            ExpectMessages({RowSaved("level=0,exp=0,gold=0,silver=0,bindgold=0,at=0,attime=" +
                                     std::to_string(kNow) + ",power=" + p + ",dex=" + d)});
        }
    }
}

}  // namespace
