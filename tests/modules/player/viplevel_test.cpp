/*
 * Checks how the Viplevel module turns money into VIP levels, using a three-level table and a
 * reward file. Load builds player 42301 from a row holding only the VIP columns. A PlayerLog set
 * up around each call catches the statements and client messages in order, and tests compare them
 * with lines built by Saved, Given and Pushed and joined by Join. In each AddMoney case a level
 * reached is pushed before its rewards are given, and the VIP row is saved once at the end, or not
 * at all when the money does not change.
 */
#include "game/modules/player/viplevel.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/config/level_vip_e.h"
#include "game/config/level_xml.h"
#include "game/core/player/player.h"
#include "modules/player/module_fixture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using Lines = std::vector<std::string>;
using Talvik::Data;

// Level_Vip_E: VIP 1 costs 100, VIP 2 300 more, VIP 3 (the highest) 1000 more.
// LevelVip.xml: VIP 1 gives 5 gold, VIP 2 nothing, VIP 3 70 silver and 8 bound gold.
constexpr const char* kLevels = "level\tmoney\n1\t100\n2\t300\n3\t1000\n";
constexpr const char* kRewards = R"(<LevelVipList>
    <LevelVip level="1"><Gold value="5"/></LevelVip>
    <LevelVip level="3"><Silver value="70"/><Bindgold value="8"/></LevelVip>
</LevelVipList>)";

class ViplevelTest : public korvath_test::ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        LoadExcel(Talvik::SSingleton<Level_Vip_E>::Instance(), "Level_Vip_E", kLevels);
        LoadXml<LevelVip_xml>("LevelVip.xml", kRewards);
    }

    // Player 42301 from a row holding only the VIP columns (no money, level 0), online.
    static void Load(Player& player, int viplevel, int money) {
        // The row has no gold, silver or bound gold, so those start at 0, as Given's expected
        // amounts assume.
        Data data;
        data["player"]["playerid"] = 42301;
        data["player"]["quhao"] = 301;
        data["player"]["viplevel"] = viplevel;
        data["player"]["money"] = money;
        player.DBRead(data);
        player.SetSocketID(0x01000001u);
    }

    // The VIP save writes only these two columns.
    static std::string Saved(int viplevel, int money) {
        return PlayerLog::Sql("update Player set viplevel=" + std::to_string(viplevel) +
                              ",money=" + std::to_string(money) + " where playerid=42301");
    }
    // The common save of the shared Player values with this money (no points, their clock
    // running since the load), and the balance's push.
    static Lines Given(int kind, int gold, int silver, int bindgold) {
        // Both arrays follow the order of kind (0 gold, 1 silver, 2 bound gold), so kind picks the
        // name and the amount pushed. For example, Given(2, 0, 70, 8) expects the row to hold
        // silver 70 and bound gold 8, and pushes only {["bindgold"]=8}.
        static const char* const keys[] = {"gold", "silver", "bindgold"};
        const int values[] = {gold, silver, bindgold};
        return {PlayerLog::Key("4_42301_0",
                               "update Player set level=0,exp=0,gold=" + std::to_string(gold) +
                                   ",silver=" + std::to_string(silver) +
                                   ",bindgold=" + std::to_string(bindgold) + ",at=0,attime=" +
                                   std::to_string(kNow) + ",power=0,dex=0 where playerid=42301"),
                PlayerLog::Client(12, kind,
                                  std::string("{[\"") + keys[kind] +
                                      "\"]=" + std::to_string(values[kind]) + "}")};
    }
    // Logic 14 is the VIP module's own id, as the first test checks.
    static std::string Pushed(const std::string& data) { return PlayerLog::Client(14, 0, data); }
};

// Concatenates the groups of expected lines in the order given.
Lines Join(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The row's level 4 loads as is, and GetInfo shows only the level under id 14, not the money. A
// level set to 9, above the table's highest, is still saved as 9.
TEST_F(ViplevelTest, TheRowsLevelIsTheLoginDataAndTheGmsLevelIsSaved) {
    Player player(42301);
    Load(player, 4, 30);
    Viplevel* vip = player.GetLogic<Viplevel>();
    ASSERT_NE(vip, nullptr);
    EXPECT_EQ(vip->GetLogicId(), 14);
    EXPECT_EQ(vip->GetMoney(), 30);
    EXPECT_EQ(Talvik::SSerialize::ToString(player.GetInfo()["function"][14]),
              R"({["viplevel"]=4})");

    PlayerLog log;
    vip->SetViplevel(9);
    vip->Save();
    EXPECT_EQ(log.Take(), Lines{Saved(9, 30)});

    // A row without VIP columns loads as level 0 with no money.
    Player fresh(42302);
    Data empty;
    empty["player"]["playerid"] = 42302;
    fresh.DBRead(empty);
    EXPECT_EQ(fresh.GetLogic<Viplevel>()->GetViplevel(), 0);
    EXPECT_EQ(fresh.GetLogic<Viplevel>()->GetMoney(), 0);
}

TEST_F(ViplevelTest, AddMoneyPushesEachLevelBeforeGivingItsRewardsAndSavesOnce) {
    struct Case {
        const char* name;
        int viplevel, money;  // before
        int n;
        Lines log;
        int afterLevel, afterMoney;
    };
    // First case: 450 covers VIP 1's 100 and leaves 350, which covers VIP 2's 300 and leaves 50,
    // short of 1000. VIP 2's push has no reward field because the file gives it nothing. Third
    // case: 250 + 5000 = 5250 pays 1000 for VIP 3, and the 4250 left is dropped to 0 at the
    // highest level. The last two cases clamp to INT_MIN and keep rising past INT_MAX instead of
    // wrapping.
    const Case cases[] = {
        {"450 from VIP 0 over 100 and 300", 0, 0, 450,
         Join({{Pushed(R"({["viplevel"]=1,["reward"]={[1]={["name"]="Gold",["value"]=5}}})")},
               Given(0, 5, 0, 0),
               {Pushed(R"({["viplevel"]=2})"), Saved(2, 50)}}),
         2, 50},
        {"short of the next level", 0, 0, 99, {Saved(0, 99)}, 0, 99},
        {"reaching the highest drops what is left", 2, 250, 5000,
         Join({{Pushed(R"({["viplevel"]=3,["reward"]={[1]={["name"]="Silver",["value"]=70},)"
                       R"([2]={["name"]="Bindgold",["value"]=8}}})")},
               Given(1, 0, 70, 0),
               Given(2, 0, 70, 8),
               {Saved(3, 0)}}),
         3, 0},
        {"a negative sum lowers the money, never the level", 1, 50, -80, {Saved(1, -30)}, 1, -30},
        {"nothing", 1, 50, 0, {}, 1, 50},
        {"at the highest level", 3, 0, 500, {}, 3, 0},
        {"at a level the GM set above the highest", 7, 20, 500, {}, 7, 20},
        {"a debt past the int range stays at its end",
         1,
         INT_MIN + 10,
         -1000,
         {Saved(1, INT_MIN)},
         1,
         INT_MIN},
        {"a sum past the int range still rises", 1, INT_MAX - 10, 100,
         Join({{Pushed(R"({["viplevel"]=2})"),
                Pushed(R"({["viplevel"]=3,["reward"]={[1]={["name"]="Silver",["value"]=70},)"
                       R"([2]={["name"]="Bindgold",["value"]=8}}})")},
               Given(1, 0, 70, 0),
               Given(2, 0, 70, 8),
               {Saved(3, 0)}}),
         3, 0},
    };
    // Each case gets a fresh player and log, so nothing carries over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, c.viplevel, c.money);
        PlayerLog log;
        Viplevel* vip = player.GetLogic<Viplevel>();
        vip->AddMoney(c.n);
        EXPECT_EQ(log.Take(), c.log);
        EXPECT_EQ(vip->GetViplevel(), c.afterLevel);
        EXPECT_EQ(vip->GetMoney(), c.afterMoney);
    }
}

TEST_F(ViplevelTest, ALevelMissingFromTheTableStopsTheRise) {
    // VIP 2 has no row although VIP 3 has: the rise ends at VIP 1.
    LoadExcel(Talvik::SSingleton<Level_Vip_E>::Instance(), "Level_Vip_E",
              "level\tmoney\n1\t100\n3\t1000\n");
    Player player(42301);
    Load(player, 0, 0);
    PlayerLog log;
    Viplevel* vip = player.GetLogic<Viplevel>();
    vip->AddMoney(5000);
    EXPECT_EQ(log.Take(),
              Join({{Pushed(R"({["viplevel"]=1,["reward"]={[1]={["name"]="Gold",["value"]=5}}})")},
                    Given(0, 5, 0, 0),
                    {Saved(1, 4900)}}));
    // With VIP 2 missing, the next level can never be reached, so one more unit only adds to the
    // money.
    vip->AddMoney(1);
    EXPECT_EQ(log.Take(), Lines{Saved(1, 4901)});
}

}  // namespace
