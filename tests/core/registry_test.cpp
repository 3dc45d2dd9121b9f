/*
 * Checks the registries that hold a player's modules, the game-wide managers and the socket
 * logics, using the recording logics of the test game. Each recording logic appends a line such as
 * "m4.DBRead" or "t5.DBReadEmpty" to the shared Events() log, so the order of lines shows the
 * order of calls, and the tests compare it with ascending module numbers. LogicLists::Install
 * chooses which lists the registries built afterwards use, and DuplicateLists adds one repeated
 * registration to show the assertion each registry raises.
 */
#include "game/core/registry/p_logic_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/test_logics.h"
#include "framework/foundation/serialize.h"
#include "game/core/player/player.h"
#include "game/core/registry/m_logic_manager.h"
#include "game/core/registry/s_logic_manager.h"
#include "game/core/registry/select_player.h"
#include "support/expect_assertion.h"

namespace {

using korvath_test::Events;
using korvath_test::ExpectAssertion;
using korvath_test::TestBaseInfo;
using korvath_test::TestConfigManager;
using korvath_test::TestGame;
using korvath_test::TestHeroTable;
using korvath_test::TestLevel;
using korvath_test::TestLogicLists;
using korvath_test::TestLogin;
using korvath_test::TestMail;
using korvath_test::TestNoticeManager;
using Strings = std::vector<std::string>;
using Talvik::Data;
using Talvik::SSingleton;

// Parses serialized text into Data and fails the test, naming the text, when it does not parse;
// the "nothing at all" case relies on an empty string parsing to an empty Data.
Data Row(const char* text) {
    Data d;
    EXPECT_TRUE(Talvik::SSerialize::FromString(d, text)) << text;
    return d;
}

TEST(PLogicManagerDBRead, HandsEachModuleItsPartInNumberOrder) {
    struct Case {
        const char* name;
        const char* data;
        Strings events;
    };
    // Modules 4 and 11 are given the "player" row, or nil when it is absent, while 5 and 15 get
    // the table under their own number, or DBReadEmpty when there is none; all four run in number
    // order whatever the data holds.
    const Case cases[] = {
        {"player row and two tables",
         R"({["player"]={["playerid"]=7001},[5]={[1]={["id"]=1}},[15]={[1]={["id"]=2}}})",
         {R"(m4.DBRead {["playerid"]=7001})", R"(t5.DBRead {[1]={["id"]=1}})",
          R"(m11.DBRead {["playerid"]=7001})", R"(t15.DBRead {[1]={["id"]=2}})"}},
        {"no mail rows",
         R"({["player"]={["playerid"]=7001},[5]={[1]={["id"]=1}}})",
         {R"(m4.DBRead {["playerid"]=7001})", R"(t5.DBRead {[1]={["id"]=1}})",
          R"(m11.DBRead {["playerid"]=7001})", "t15.DBReadEmpty"}},
        {"no player row",
         R"({[15]={[1]={["id"]=2}}})",
         {"m4.DBRead nil", "t5.DBReadEmpty", "m11.DBRead nil", R"(t15.DBRead {[1]={["id"]=2}})"}},
        {"nothing at all",
         "",
         {"m4.DBRead nil", "t5.DBReadEmpty", "m11.DBRead nil", "t15.DBReadEmpty"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame game;
        Player player(7001);
        Data data = Row(c.data);
        player.DBRead(data);
        EXPECT_EQ(Events(), c.events);
        // The plain modules' lookup adds "player" when it is missing.
        EXPECT_TRUE(data.HaveKey("player"));
    }
}

TEST(PLogicManagerDBRead, ANewPlayerEmptiesOnlyItsTables) {
    TestGame game;
    Player player(1);
    // Only the table modules 5 and 15 are told; modules 4 and 11 log nothing.
    player.GetPLogicManager()->DBReadEmpty();
    EXPECT_EQ(Events(), (Strings{"t5.DBReadEmpty", "t15.DBReadEmpty"}));
}

TEST(PlayerGetInfo, ModulesFirstThenManagersLeavingOutNil) {
    struct Case {
        const char* name;
        bool baseData, levelData, noticeData;
        const char* expected;
    };
    // Module data come first, then managers, so manager 9 follows module 11; each sits under
    // "function" keyed by its number, and one without data is left out, which makes "nothing" an
    // empty table.
    const Case cases[] = {
        {"all with data", true, true, true,
         R"({["playerid"]=9,["function"]={[4]={["a"]=1},[11]={["a"]=1},[9]={["a"]=1}}})"},
        {"one module and a manager", false, true, true,
         R"({["playerid"]=9,["function"]={[11]={["a"]=1},[9]={["a"]=1}}})"},
        {"nothing", false, false, false, R"({["playerid"]=9,["function"]={}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame game;
        Player player(9);
        Data some;
        some["a"] = 1;
        // TestBaseInfo and TestLevel are modules 4 and 11 and TestNoticeManager is manager 9, as
        // the expected keys show.
        if (c.baseData)
            player.GetLogic<TestBaseInfo>()->data_ = some;
        if (c.levelData)
            player.GetLogic<TestLevel>()->data_ = some;
        if (c.noticeData)
            SSingleton<TestNoticeManager>::Instance()->data_ = some;
        EXPECT_EQ(Talvik::SSerialize::ToString(player.GetInfo()), c.expected);
    }
}

TEST(PlayerGuanFu, EveryModuleInNumberOrder) {
    TestGame game;
    Player player(3);
    player.GuanFu();
    EXPECT_EQ(Events(), (Strings{"m4.GuanFu", "t5.GuanFu", "m11.GuanFu", "t15.GuanFu"}));
}

TEST(MLogicManager, LoopsRunInNumberOrder) {
    TestGame game;
    MLogicManager& managers = *SSingleton<MLogicManager>::Instance();
    // Two managers name overlapping players to preload; the result is their union, with 7 once.
    SSingleton<TestConfigManager>::Instance()->preload_ = {5, 7};
    SSingleton<TestNoticeManager>::Instance()->preload_ = {7, 2};
    EXPECT_EQ(managers.GetPreloadPlayers(), (std::set<int64_t>{2, 5, 7}));
    managers.DBRead();
    managers.OnStart();
    managers.HeQu(4, 1);
    managers.GuanFu();
    EXPECT_EQ(Events(), (Strings{"g3.DBRead", "g9.DBRead", "g3.OnStart", "g9.OnStart",
                                 "g3.HeQu 4 1", "g9.HeQu 4 1", "g3.GuanFu", "g9.GuanFu"}));
    // The socket registry is driven on its own; its login logic writes the last line.
    SSingleton<SLogicManager>::Instance()->DBRead();
    EXPECT_EQ(Events().back(), "login.DBRead");
}

TEST(Registries, NothingInstalledLeavesThemEmpty) {
    TestGame game;
    // Installing no lists leaves every registry built afterwards empty instead of failing.
    LogicLists::Install(nullptr);
    Player player(1);
    EXPECT_TRUE(player.GetPLogicManager()->GetMap().empty());
    MLogicManager managers;
    SLogicManager sockets;
    EXPECT_TRUE(managers.GetMap().empty());
    EXPECT_TRUE(sockets.GetMap().empty());
}

// Registers the test game's lists, then once more what `extra` names.
class DuplicateLists : public TestLogicLists {
  public:
    explicit DuplicateLists(std::string extra) : extra_(std::move(extra)) {}
    // Registering TestHeroTable again repeats a class already present, while OtherBaseInfo is a
    // new class under module number 4, so both a repeated class and a repeated number are covered.
    void RegisterPlayerLogics(PLogicManager& registry, Player* player) const override {
        TestLogicLists::RegisterPlayerLogics(registry, player);
        if (extra_ == "module class")
            registry.Register<TestHeroTable>(player);
        if (extra_ == "module number")
            registry.Register<OtherBaseInfo>(player);
    }
    void RegisterManagers(MLogicManager& registry) const override {
        TestLogicLists::RegisterManagers(registry);
        if (extra_ == "manager")
            registry.Register<TestConfigManager>();
    }
    void RegisterSocketLogics(SLogicManager& registry) const override {
        TestLogicLists::RegisterSocketLogics(registry);
        if (extra_ == "socket")
            registry.Register<OtherLogin>();
    }

  private:
    // A second class under the base information's number.
    class OtherBaseInfo : public korvath_test::RecordingModule<4> {
      public:
        using Recording::Recording;
        LOGIC_CLASS_ID(OtherBaseInfo, PlayerLogic)
    };
    class OtherLogin : public TestLogin {};

    std::string extra_;
};

TEST(Registries, ASecondRegistrationRaisesTheAssertion) {
    struct Case {
        const char* extra;
        const char* text;
    };
    const Case cases[] = {
        {"module class", "PLogicManager::Register 重复注册,emLogic=5"},
        {"module number", "PLogicManager::Register 重复注册,emLogic=4"},
        {"manager", "MLogicManager::Register 重复注册,emLogic=3"},
        {"socket", "SLogicManager::Register 重复注册,int=2"},
    };
    // The duplicate is reported while a Player, MLogicManager or SLogicManager is being built, and
    // the message names the number: 5 for the repeated table class, 4 for the clashing number, 3
    // for the manager and 2 for the socket logic.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        TestGame game;
        DuplicateLists lists(c.extra);
        // Installed lists apply to registries made afterwards, so the objects are built inside the
        // lambda that ExpectAssertion runs.
        LogicLists::Install(&lists);
        ExpectAssertion(
            [&] {
                Player player(1);
                MLogicManager managers;
                SLogicManager sockets;
            },
            c.text);
    }
}

// Module numbers map to their row tables' names, and only these four numbers appear.
TEST(SelectPlayer, NamesTheFourRowTablesInOrder) {
    EXPECT_EQ(Talvik::SSerialize::ToString(SSingleton<SelectPlayer>::Instance()->GetTables()),
              R"({[5]="HeroTable",[6]="EquipmentTable",[7]="SkillTable",[15]="Mail"})");
}

}  // namespace
