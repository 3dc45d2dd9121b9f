/*
 * Checks the Gold logic of a Player: the money a new player starts with, what DBRead takes from
 * the row, and that client messages on fid 12 change nothing. It also checks how AddGold,
 * AddSilver and AddBindgold each change one balance, save the row and push the new value. Load
 * puts the player online on a gate this process does not know, so every push is visible as a
 * printed line naming its kind. ExpectMessages compares the saves with RowSaved of the text that
 * Saved builds.
 */
#include "game/modules/player/gold.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "game/core/player/player.h"
#include "modules/player/module_fixture.h"
#include "support/output_capture.h"

namespace {

using Talvik::Data;

class GoldTest : public korvath_test::ModuleTest {
  protected:
    // A player with the row's money, online on a gate this process does not know, so
    // that each push shows as the gate manager's refusal naming its kind.
    static void Load(Player& player, int gold, int silver, int bindgold) {
        Data data;
        data["player"]["gold"] = gold;
        data["player"]["silver"] = silver;
        data["player"]["bindgold"] = bindgold;
        player.DBRead(data);
        player.SetSocketID(kUnknownGate);
    }
    // One printed line per push, where the kind is the Gold::k*Changed value of the balance that
    // changed.
    static std::string Pushed(int kind) {
        return "GameGateManager::SendToClient 错误1,协议号" + std::to_string(kind);
    }
    // The save; with no points, the clock has run since the load.
    static std::string Saved(int gold, int silver, int bindgold) {
        // All three balances appear in every save, whichever one changed.
        return "level=0,exp=0,gold=" + std::to_string(gold) + ",silver=" + std::to_string(silver) +
               ",bindgold=" + std::to_string(bindgold) + ",at=0,attime=" + std::to_string(kNow) +
               ",power=0,dex=0";
    }

    static constexpr unsigned kUnknownGate = 0x7F000001u;
};

TEST_F(GoldTest, ANewPlayerHasTheSettingsMoney) {
    Player player(42301);
    Gold* gold = player.GetLogic<Gold>();
    ASSERT_NE(gold, nullptr);
    // A Player built without DBRead keeps the settings money of 7, 8000 and 9, and GetData lists
    // the same three keys in that order.
    EXPECT_EQ(gold->GetLogicId(), 12);
    EXPECT_EQ(gold->GetGold(), 7);
    EXPECT_EQ(gold->GetSilver(), 8000);
    EXPECT_EQ(gold->GetBindgold(), 9);
    EXPECT_EQ(Talvik::SSerialize::ToString(gold->GetData()),
              R"({["gold"]=7,["silver"]=8000,["bindgold"]=9})");
}

TEST_F(GoldTest, DBReadTakesTheRowsMoneyAndMissingColumnsAsNothing) {
    struct Case {
        const char* name;
        const char* row;
        int gold, silver, bindgold;
    };
    // DBRead replaces the settings money: negative gold is kept as -200, a missing column becomes
    // 0, and the text "12" is read as 0, not 12.
    const Case cases[] = {
        {"every column", R"({["quhao"]=301,["gold"]=-200,["silver"]=5,["bindgold"]=2147483647})",
         -200, 5, 2147483647},
        {"none of them", R"({["playerid"]=42301,["quhao"]=301})", 0, 0, 0},
        {"text for a number", R"({["quhao"]=301,["gold"]="12",["silver"]=5})", 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Data data;
        ASSERT_TRUE(Talvik::SSerialize::FromString(data["player"], c.row));
        player.DBRead(data);
        const Gold* gold = player.GetLogic<Gold>();
        EXPECT_EQ(gold->GetGold(), c.gold);
        EXPECT_EQ(gold->GetSilver(), c.silver);
        EXPECT_EQ(gold->GetBindgold(), c.bindgold);
    }
}

TEST_F(GoldTest, ClientMessagesAreIgnored) {
    Player player(42301);
    Data request;
    request["gold"] = 1000;
    // OnMessage reports the message as handled, yet gold stays at the settings value of 7 and
    // nothing is saved.
    EXPECT_TRUE(player.OnMessage(12, 0, request));
    EXPECT_EQ(player.GetLogic<Gold>()->GetGold(), 7);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(GoldTest, EachAddChangesOneBalanceSavesAndPushesIt) {
    struct Case {
        const char* name;
        int which;  // the push kind: 0 gold, 1 silver, 2 bindgold
        int start;
        int n;
        int after;
    };
    // Balances may go negative, and an add of 0 still saves and pushes. A sum past the int range
    // stops at the bound: INT_MAX - 5 plus 10 gives INT_MAX, and INT_MIN + 5 minus 10 gives
    // INT_MIN.
    const Case cases[] = {
        {"gold spent below nothing", Gold::kGoldChanged, 100, -300, -200},
        {"silver by nothing", Gold::kSilverChanged, 100, 0, 100},
        {"bindgold granted", Gold::kBindgoldChanged, 100, 50, 150},
        {"gold past the int range", Gold::kGoldChanged, INT_MAX - 5, 10, INT_MAX},
        {"silver past the least int", Gold::kSilverChanged, INT_MIN + 5, -10, INT_MIN},
        {"bindgold past the int range", Gold::kBindgoldChanged, 2, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, c.start, c.start, c.start);
        Gold* gold = player.GetLogic<Gold>();
        korvath_test::OutputCapture capture;
        switch (c.which) {
            case Gold::kGoldChanged:
                gold->AddGold(c.n);
                break;
            case Gold::kSilverChanged:
                gold->AddSilver(c.n);
                break;
            default:
                gold->AddBindgold(c.n);
                break;
        }
        // The two balances that were not added to keep their start value.
        const int g = c.which == Gold::kGoldChanged ? c.after : c.start;
        const int s = c.which == Gold::kSilverChanged ? c.after : c.start;
        const int b = c.which == Gold::kBindgoldChanged ? c.after : c.start;
        EXPECT_EQ(gold->GetGold(), g);
        EXPECT_EQ(gold->GetSilver(), s);
        EXPECT_EQ(gold->GetBindgold(), b);
        ExpectMessages({RowSaved(Saved(g, s, b))});
        EXPECT_EQ(capture.ConsoleLines(), std::vector<std::string>{Pushed(c.which)});
    }
}

TEST_F(GoldTest, SuccessiveAddsSaveAndPushInCallOrder) {
    Player player(42301);
    Load(player, 100, 200, 300);
    Gold* gold = player.GetLogic<Gold>();
    korvath_test::OutputCapture capture;
    gold->AddSilver(-50);
    gold->AddGold(1);
    gold->AddBindgold(2);
    // Each add saves the whole row as it stands after that add, so the saves show running totals.
    // The pushes follow the call order: silver (1), gold (0), bindgold (2).
    ExpectMessages({RowSaved(Saved(100, 150, 300)), RowSaved(Saved(101, 150, 300)),
                    RowSaved(Saved(101, 150, 302))});
    EXPECT_EQ(capture.ConsoleLines(), (std::vector<std::string>{Pushed(1), Pushed(0), Pushed(2)}));
    EXPECT_EQ(Talvik::SSerialize::ToString(gold->GetData()),
              R"({["gold"]=101,["silver"]=150,["bindgold"]=302})");
}

TEST_F(GoldTest, AnOfflinePlayerIsSavedButNotPushedTo) {
    Player player(42301);
    Load(player, 100, 200, 300);
    // With socket 0 the player is offline: the add is still saved, but no push is attempted, so
    // nothing is printed.
    player.SetSocketID(0);
    korvath_test::OutputCapture capture;
    player.GetLogic<Gold>()->AddGold(5);
    ExpectMessages({RowSaved(Saved(105, 200, 300))});
    EXPECT_TRUE(capture.ConsoleLines().empty());
}

}  // namespace
