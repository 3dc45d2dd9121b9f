/*
 * Tests the hero training logic, Hero_Train, through the messages a client sends. A kTrain request
 * checks the hero, the unit count, the pills and, for a special training, the gold. It then spends
 * the pills, draws a result and holds it pending under the hero's id; a kAgreeCancel answer
 * applies and drops it, and kGetTrain reports it. Pending trainings are refunded at shut-down and
 * dropped with a deleted hero. Each test loads player 42301 through LoadTrainer and checks the
 * captured statements and replies, printed lines, pills, gold and the pending map; the random
 * tests reseed so the handler's draws can be predicted.
 */
#include "game/modules/hero/hero_train.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/random.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/foundation/tools.h"
#include "game/config/material_e.h"
#include "game/core/logic/em_logic.h"
#include "game/core/net_listener.h"
#include "game/core/player/player.h"
#include "game/core/player/player_manager.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/material.h"
#include "modules/hero/hero_fixture.h"
#include "modules/player/reload_database.h"
#include "support/output_capture.h"
#include "support/player_log.h"
#include "support/settings_check.h"
#include "support/work_folder.h"

namespace {

using korvath_test::PlayerLog;
using korvath_test::StoredHero;
using Strings = std::vector<std::string>;
using Talvik::Data;

// The fixture's settings: pill 3102, 2 pills and 5 gold a unit, potential 1-5 and points
// 1-10 a unit.
constexpr int kPill = 3102;

// One stored hero of template 101 with the values a case needs.
struct TrainedHero {
    // The defaults are template 101's base values with no potential, so a case sets potent
    // whenever a training should convert any.
    int id = 1;
    int potent = 0;
    int hp = 500;
    int attack = 100;
    int defend = 50;
    int magic = 40;
};

class HeroTrainTest : public korvath_test::HeroTest {
  protected:
    void SetUp() override {
        // The base fixture is set up first, then pill 3102 is added as a Material_E row so that
        // material counts of it load.
        HeroTest::SetUp();
        LoadExcel(Talvik::SSingleton<Material_E>::Instance(), "Material_E",
                  "tempid\tname\ttype\n3102\tpill\t3\n");
        // Each test draws the same numbers on every run.
        Talvik::srand(1);
    }

    // Player 42301 with these pills, this gold and these heroes, on a connection.
    static void LoadTrainer(Player& player, int pills, int gold,
                            const std::vector<TrainedHero>& heros) {
        // Material text is written only when there are pills, so a player with 0 pills has none at
        // all.
        Data others;
        if (pills > 0)
            others["player"]["material"] = "{[3102]=" + std::to_string(pills) + "}";
        others["player"]["gold"] = gold;
        for (const TrainedHero& h : heros) {
            // Each hero starts from Row's fresh values for its id, takes the case's potent and
            // base values, and is appended to the hero table's rows.
            Data row = Row(StoredHero{h.id});
            row["potent"] = h.potent;
            row["hp"] = h.hp;
            row["attack"] = h.attack;
            row["defend"] = h.defend;
            row["magic"] = h.magic;
            others[static_cast<int>(emLogic_HeroTable)].Push(row);
        }
        Load(player, {}, others);
    }

    static Hero_Train* Train(Player& player) { return player.GetLogic<Hero_Train>(); }
    static int Pills(Player& player) { return player.GetLogic<Material>()->GetMaterial(kPill); }
    static int GoldOf(Player& player) { return player.GetLogic<Gold>()->GetGold(); }
    static Hero* HeroOf(Player& player, int id) { return Of(player)->GetHero(id); }

    static Data Request(std::initializer_list<std::pair<const char*, int64_t>> keys) {
        Data d;
        // The type is set before any key, so a request is a table even with no keys. The int64_t
        // values let cases send unit counts past the int range.
        d.SetType(Talvik::DATA_TABLE);
        for (const auto& [key, value] : keys)
            d[key] = value;
        return d;
    }
    static void Ask(Player& player, int kind, Data d) {
        player.OnMessage(emLogic_Hero_Train, kind, d);
    }
    // isspec 0 asks for an ordinary training; any other value asks for a special one, which costs
    // gold.
    static void TrainHero(Player& player, int heroid, int64_t num, int isspec = 0) {
        Ask(player, Hero_Train::kTrain,
            Request({{"heroid", heroid}, {"num", num}, {"isspec", isspec}}));
    }
    static void Answer(Player& player, int heroid, int isagree) {
        Ask(player, Hero_Train::kAgreeCancel, Request({{"heroid", heroid}, {"isagree", isagree}}));
    }

    static std::string Text(const Data& d) { return Talvik::SSerialize::ToString(d); }
    // Every kTrain reply, whether a refusal code or a drawn result, is built here.
    static std::string TrainReply(const std::string& data) {
        return PlayerLog::Client(emLogic_Hero_Train, Hero_Train::kTrainReply, data);
    }
    static std::string MaterialSaved(const std::string& text) {
        // Builds the keyed update of the player's material column, expected whenever pills are
        // spent or given back; "" is the text once no material is left.
        return PlayerLog::Key("10_42301_0",
                              "update Player set material='" + text + "' where playerid=42301");
    }
    // Hero 1's keyed save with these values.
    static std::string HeroSaved(int potent, int hp, int attack, int defend, int magic) {
        return Saved(1, "level=1,exp=0,rank=1,potent=" + std::to_string(potent) +
                            ",breakthrough=0,star=0,wxjj=0,inedia=0,hp=" + std::to_string(hp) +
                            ",attack=" + std::to_string(attack) + ",defend=" +
                            std::to_string(defend) + ",magic=" + std::to_string(magic) +
                            ",crit=0,holdcrit=0,miss=0,hit=0,shield=0,brokenshield=0,drug='',"
                            "drugusenum=''");
    }
    // Attributes are drawn as the codes 1, 3, 5 and 7, and the default branch gives magic for 7.
    static int* Base(Hero& hero, int attribute) {
        switch (attribute) {
            case 1:
                return &hero.hp;
            case 3:
                return &hero.attack;
            case 5:
                return &hero.defend;
            default:
                return &hero.magic;
        }
    }
    static void SetLua(const char* chunk) {
        // Runs a settings chunk in the fixture's Lua state. The change stays until Settings() runs
        // again.
        ASSERT_EQ(luaL_dostring(Lua()->State(), chunk), 0);
        // The start-up check must still accept the settings, so bounds turned the wrong way are
        // left for the handler to refuse.
        ASSERT_TRUE(korvath_test::StartUpAccepts(Lua()));
    }
};

// Every refusal of a training: its printed line, its reply (or none), and nothing taken,
// given, saved or held.
TEST_F(HeroTrainTest, RefusalsTakeNothing) {
    // 4294967299 is 2^32 + 3, so a count cut to an int would read 3 and pass. Three units need 6
    // pills against 5, and 3 special units need 15 gold against 14. def_train_potent_1 = 6 puts
    // the potential's lower bound above its upper bound of 5, and def_train_attribute_2 = 0 puts
    // the points' upper bound below 1. A hero with every base value at 0 has nothing to lose.
    struct Case {
        const char* name;
        int pills;
        int gold;
        TrainedHero hero;
        Data request;
        const char* lua;  // settings changed for the case, or null
        const char* printed;
        int code;  // the reply's code, -1 for no reply
    } cases[] = {
        {"no such hero",
         100,
         100,
         {},
         Request({{"heroid", 9}, {"num", 1}}),
         nullptr,
         "Hero_Train::C_QZ_HT 找不到hero",
         -1},
        {"no hero id",
         100,
         100,
         {},
         Request({{"num", 1}}),
         nullptr,
         "Hero_Train::C_QZ_HT 找不到hero",
         -1},
        {"no units",
         100,
         100,
         {},
         Request({{"heroid", 1}, {"num", 0}}),
         nullptr,
         "Hero_Train::C_QZ_HT 数量错误",
         -1},
        {"negative units",
         100,
         100,
         {},
         Request({{"heroid", 1}, {"num", -3}}),
         nullptr,
         "Hero_Train::C_QZ_HT 数量错误",
         -1},
        {"units past an int",
         100,
         100,
         {},
         Request({{"heroid", 1}, {"num", 4294967299}}),
         nullptr,
         "Hero_Train::C_QZ_HT 数量错误",
         -1},
        {"5 pills for 3 units of 2",
         5,
         100,
         {},
         Request({{"heroid", 1}, {"num", 3}}),
         nullptr,
         "Hero_Train::C_QZ_HT 培养丹数量不够",
         2},
        // 2 x 1,500,000,000 is past the int range: the pills are not enough.
        {"units whose pills pass an int",
         100,
         100,
         {},
         Request({{"heroid", 1}, {"num", 1500000000}}),
         nullptr,
         "Hero_Train::C_QZ_HT 培养丹数量不够",
         2},
        {"special with too little gold",
         100,
         14,
         {},
         Request({{"heroid", 1}, {"num", 3}, {"isspec", 1}}),
         nullptr,
         "Hero_Train::C_QZ_HT 金币数量不够",
         3},
        // 5 x 1,000,000,000 gold is past the int range: 800,000,000 is too little.
        {"special whose gold passes an int",
         INT_MAX,
         800000000,
         {},
         Request({{"heroid", 1}, {"num", 1000000000}, {"isspec", 1}}),
         nullptr,
         "Hero_Train::C_QZ_HT 金币数量不够",
         3},
        {"potential bounds the wrong way",
         100,
         100,
         {},
         Request({{"heroid", 1}, {"num", 1}}),
         "def_train_potent_1 = 6",
         "Hero_Train::C_QZ_HT 培养设置的范围有误",
         -1},
        {"point bounds the wrong way",
         100,
         100,
         {},
         Request({{"heroid", 1}, {"num", 1}}),
         "def_train_attribute_2 = 0",
         "Hero_Train::C_QZ_HT 培养设置的范围有误",
         -1},
        {"a hero with nothing to train", 100, 100, TrainedHero{1, 5, 0, 0, 0, 0},
         Request({{"heroid", 1}, {"num", 1}}), nullptr,
         "Hero_Train::C_QZ_HT 英雄没有可以培养的属性", -1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings() restores the fixture's settings for each case, since one case's chunk would
        // otherwise carry into the next.
        SetLua(Settings());
        if (c.lua != nullptr)
            SetLua(c.lua);
        Player player(42301);
        LoadTrainer(player, c.pills, c.gold, {c.hero});
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Ask(player, Hero_Train::kTrain, c.request);
        // Exactly one line is printed: the refusal's.
        EXPECT_EQ(capture.ConsoleLines(), Strings{c.printed});
        Strings expected;
        // Only the pill and gold refusals send a reply, with codes 2 and 3; the others send
        // nothing.
        if (c.code >= 0)
            expected.push_back(TrainReply("{[\"code\"]=" + std::to_string(c.code) + "}"));
        EXPECT_EQ(log.Take(), expected) << "no statement";
        EXPECT_EQ(Pills(player), c.pills);
        EXPECT_EQ(GoldOf(player), c.gold);
        // A refused training leaves nothing pending for the hero.
        EXPECT_TRUE(Train(player)->GetPending().empty());
    }
}

TEST_F(HeroTrainTest, ASecondTrainingOfAHeroGetsCode1AndSpendsNothing) {
    Player player(42301);
    // One hero at the defaults. One unit costs 2 of the 10 pills, leaving 8.
    LoadTrainer(player, 10, 0, {{}});
    TrainHero(player, 1, 1);
    ASSERT_EQ(Pills(player), 8);
    // The held result is kept as text so it can be compared after the second request.
    const std::string waiting = Text(Train(player)->GetPending().at(1).ToData());
    PlayerLog log;
    korvath_test::OutputCapture capture;
    TrainHero(player, 1, 2);
    EXPECT_EQ(capture.ConsoleLines(), Strings{"Hero_Train::C_QZ_HT 此英雄已经在培养中"});
    EXPECT_EQ(log.Take(), Strings{TrainReply(R"({["code"]=1})")});
    // The second request is refused before any pill is spent, and the first result stays as it
    // was.
    EXPECT_EQ(Pills(player), 8);
    EXPECT_EQ(Text(Train(player)->GetPending().at(1).ToData()), waiting);
}

// Three units of 2 pills spend 6 pills (the last ones: the material goes), then the
// result is answered and held.
TEST_F(HeroTrainTest, ThreeUnitsOfTwoPillsSpendSix) {
    Player player(42301);
    // With potent 1000, the potential draw is never capped.
    LoadTrainer(player, 6, 0, {{1, 1000}});
    PlayerLog log;
    TrainHero(player, 1, 3);
    ASSERT_EQ(Train(player)->GetPending().count(1), 1u);
    const st_Hero_Train& result = Train(player)->GetPending().at(1);
    // The material save comes before the reply, and the reply's data is the held result as ToData
    // gives it.
    EXPECT_EQ(log.Take(), (Strings{MaterialSaved(""), TrainReply(R"({["code"]=0,["data"]=)" +
                                                                 Text(result.ToData()) + "}")}));
    EXPECT_EQ(Pills(player), 0);
    EXPECT_EQ(result.num, 3);
    EXPECT_FALSE(result.isspec);
    // With 3 units the potential is (1 to 5) × 3 = 3 to 15 and the points (1 to 10) × 3 = 3 to 30.
    // Base values of 40 and up never cap them.
    EXPECT_GE(result.potent, 3);
    EXPECT_LE(result.potent, 15);
    EXPECT_GE(result.value1, 3);
    EXPECT_LE(result.value1, 30);

    // kGetTrain answers hero 1 with its held result and hero 2, which has none, with code 1.
    Ask(player, Hero_Train::kGetTrain, Request({{"heroid", 1}}));
    Ask(player, Hero_Train::kGetTrain, Request({{"heroid", 2}}));
    EXPECT_EQ(log.Take(), (Strings{PlayerLog::Client(emLogic_Hero_Train, Hero_Train::kGetTrainReply,
                                                     R"({["heroid"]=1,["code"]=0,["data"]=)" +
                                                         Text(result.ToData()) + "}"),
                                   PlayerLog::Client(emLogic_Hero_Train, Hero_Train::kGetTrainReply,
                                                     R"({["heroid"]=2,["code"]=1})")}));
}

// The random draws come in their order: the potential, the losing attribute (again while
// it names a base value of 0), the gaining attribute (again while it is the losing one),
// the moved points. A special training doubles the potential; results are capped by the
// hero's potential and the losing base value.
TEST_F(HeroTrainTest, DrawsComeInTheirOrder) {
    struct Case {
        unsigned seed;
        int num;
        int isspec;
        TrainedHero hero;
    } cases[] = {
        {1, 1, 0, {1, 1000, 500, 0, 50, 40}}, {2, 4, 1, {1, 1000, 500, 0, 50, 40}},
        {3, 2, 0, {1, 1000, 0, 100, 0, 40}},  {4, 7, 1, {1, 3, 500, 100, 50, 40}},
        {5, 9, 0, {1, 0, 6, 6, 6, 6}},        {6, 1, 0, {1, 1000, 0, 0, 2, 0}},
        {7, 3, 1, {1, 1000, 500, 0, 50, 40}}, {8, 5, 0, {1, 1000, 500, 0, 50, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        // The array is indexed by attribute code, so only the odd slots hold the hero's values;
        // even codes are never drawn.
        const int base[8] = {0, c.hero.hp, 0, c.hero.attack, 0, c.hero.defend, 0, c.hero.magic};
        Talvik::srand(c.seed);
        // One draw of 1 to 5 is multiplied by the units and doubled for a special training. For
        // example, seed 4 with 7 special units draws a multiple of 14, which is capped at the
        // hero's 3.
        int potent = Talvik::Tools::RandomInt(1, 5) * c.num * (c.isspec ? 2 : 1);
        potent = std::min(potent, c.hero.potent);
        int type1 = 0;
        do {
            type1 = Talvik::Tools::RandomInt(1, 4) * 2 - 1;
        } while (base[type1] == 0);
        int type2 = 0;
        do {
            type2 = Talvik::Tools::RandomInt(1, 4) * 2 - 1;
        } while (type2 == type1);
        const int value1 = std::min(Talvik::Tools::RandomInt(1, 10) * c.num, base[type1]);

        Player player(42301);
        LoadTrainer(player, 100, 1000, {c.hero});
        // Reseeding with the same seed before the request makes the handler draw the sequence
        // replayed above, which also requires that loading the player draws nothing.
        Talvik::srand(c.seed);
        TrainHero(player, 1, c.num, c.isspec);
        ASSERT_EQ(Train(player)->GetPending().count(1), 1u);
        const st_Hero_Train& result = Train(player)->GetPending().at(1);
        EXPECT_EQ(result.num, c.num);
        EXPECT_EQ(result.isspec, c.isspec != 0);
        EXPECT_EQ(result.potent, potent);
        EXPECT_EQ(result.type1, type1);
        EXPECT_EQ(result.type2, type2);
        EXPECT_EQ(result.value1, value1);
    }
}

TEST_F(HeroTrainTest, TheGainingAttributeIsNeverTheLosingOne) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Player player(42301);
        // One unit costs 2 pills, exactly what each fresh player holds.
        LoadTrainer(player, 2, 0, {{1, 0, 500, 0, 50, 40}});
        Talvik::srand(seed);
        TrainHero(player, 1, 1);
        ASSERT_EQ(Train(player)->GetPending().count(1), 1u);
        const st_Hero_Train& result = Train(player)->GetPending().at(1);
        EXPECT_NE(result.type1, result.type2);
        EXPECT_NE(result.type1, 3) << "attack is 0";
        for (int type : {result.type1, result.type2})
            EXPECT_TRUE(type == 1 || type == 3 || type == 5 || type == 7) << type;
    }
}

// With hp the only base value, hp loses; from an hp of 1 nothing moves. A hero of
// potential 0 converts none.
TEST_F(HeroTrainTest, AnHpOf1MovesNoPoints) {
    Player player(42301);
    LoadTrainer(player, 2, 0, {{1, 0, 1, 0, 0, 0}});
    TrainHero(player, 1, 1);
    ASSERT_EQ(Train(player)->GetPending().count(1), 1u);
    const st_Hero_Train& result = Train(player)->GetPending().at(1);
    EXPECT_EQ(result.type1, 1);
    EXPECT_EQ(result.value1, 0);
    // With potent 0 the cap leaves no potential to convert, whatever was drawn.
    EXPECT_EQ(result.potent, 0);
}

// Accepting moves value1 from type1 to type2 and converts the potential into type2;
// cancelling moves value1 only. A loss may bring a base value to 0.
TEST_F(HeroTrainTest, AcceptConvertsThePotentialAndCancelMovesOnlyThePoints) {
    for (int isagree : {1, 0}) {
        SCOPED_TRACE(isagree ? "accept" : "cancel");
        Player player(42301);
        // Every base value is 3 and potent is 1000, so 3 units' points (at least 3) are capped to
        // exactly 3 and the losing attribute falls to 0.
        LoadTrainer(player, 6, 0, {{1, 1000, 3, 3, 3, 3}});
        TrainHero(player, 1, 3);
        // The result is copied, because the answer removes the pending entry that a reference
        // would point into.
        const st_Hero_Train result = Train(player)->GetPending().at(1);
        ASSERT_EQ(result.value1, 3) << "3 units move at least 3, capped by the base value";
        Hero* hero = HeroOf(player, 1);
        PlayerLog log;
        Answer(player, 1, isagree);
        // For example, accepting a potential of 9 leaves the gaining attribute at 3 + 3 + 9 = 15
        // and potent at 991. Cancelling moves only the 3 points.
        const int converted = isagree ? result.potent : 0;
        EXPECT_EQ(*Base(*hero, result.type1), 0);
        EXPECT_EQ(*Base(*hero, result.type2), 3 + 3 + converted);
        EXPECT_EQ(hero->potent, 1000 - converted);
        EXPECT_TRUE(Train(player)->GetPending().empty());
        Strings expected;
        // The potential's own save comes before the points move.
        if (isagree)
            expected.push_back(HeroSaved(hero->potent, 3, 3, 3, 3));
        expected.push_back(
            HeroSaved(hero->potent, hero->hp, hero->attack, hero->defend, hero->magic));
        // The reply reports potent and all four base values as they stand after the answer.
        expected.push_back(PlayerLog::Client(
            emLogic_Hero_Train, Hero_Train::kAgreeCancelReply,
            R"({["heroid"]=1,["potent"]=)" + std::to_string(hero->potent) + R"(,["base_hp"]=)" +
                std::to_string(hero->hp) + R"(,["base_attack"]=)" + std::to_string(hero->attack) +
                R"(,["base_defend"]=)" + std::to_string(hero->defend) + R"(,["base_magic"]=)" +
                std::to_string(hero->magic) + "}"));
        EXPECT_EQ(log.Take(), expected);
    }
}

// A special training is paid on acceptance: with the gold, the doubled potential is
// converted; without it, nothing is paid and a new, undoubled roll is converted.
TEST_F(HeroTrainTest, ASpecialTrainingIsPaidOnAcceptanceOrRolledAgain) {
    for (bool rich : {true, false}) {
        SCOPED_TRACE(rich ? "with the gold" : "without the gold");
        Player player(42301);
        // 8 pills pay for 4 units at 2 each, and 20 gold is exactly 4 units at 5 each.
        LoadTrainer(player, 8, 20, {{1, 1000}});
        TrainHero(player, 1, 4, 1);
        EXPECT_EQ(GoldOf(player), 20) << "the training only compares the gold";
        const st_Hero_Train result = Train(player)->GetPending().at(1);
        // A special training doubles its potential draw, so the result is even.
        EXPECT_EQ(result.potent % 2, 0);
        if (!rich)
            player.GetLogic<Gold>()->AddGold(-1);
        const int gold = GoldOf(player);
        Hero* hero = HeroOf(player, 1);
        const int gaining = *Base(*hero, result.type2);
        // An unpaid acceptance redraws the potential for the 4 units without doubling. Seeding 77
        // here and again before the answer predicts that draw.
        Talvik::srand(77);
        const int reroll = Talvik::Tools::RandomInt(1, 5) * 4;
        Talvik::srand(77);
        PlayerLog log;
        Answer(player, 1, 1);
        const Strings sent = log.Take();
        const int converted = rich ? result.potent : reroll;
        EXPECT_EQ(GoldOf(player), rich ? 0 : gold);
        EXPECT_EQ(hero->potent, 1000 - converted);
        EXPECT_EQ(*Base(*hero, result.type2), gaining + result.value1 + converted);
        ASSERT_FALSE(sent.empty());
        if (rich) {
            // The gold is taken with a keyed save of the player row, followed by a gold push to
            // the client.
            EXPECT_EQ(
                sent[0],
                PlayerLog::Key("4_42301_0",
                               "update Player set level=1,exp=0,gold=0,silver=0,bindgold=0,"
                               "at=0,attime=" +
                                   std::to_string(kNow) + ",power=0,dex=0 where playerid=42301"));
            EXPECT_EQ(sent[1],
                      PlayerLog::Client(emLogic_Gold, Gold::kGoldChanged, R"({["gold"]=0})"));
        } else {
            // When unpaid, no statement or push mentions gold.
            for (const std::string& line : sent)
                EXPECT_EQ(line.find("gold"), std::string::npos) << line;
        }
    }
}

TEST_F(HeroTrainTest, AnAnswerWithoutAWaitingTrainingIsPrintedOnly) {
    Player player(42301);
    LoadTrainer(player, 10, 0, {{}});
    PlayerLog log;
    korvath_test::OutputCapture capture;
    Answer(player, 1, 1);
    Answer(player, 1, 0);
    // An accept and a cancel without a pending training print the same line, and neither sends
    // anything.
    EXPECT_EQ(capture.ConsoleLines(), (Strings{"Hero_Train::C_QZ_HT_AGREE_CANCEL 错误1",
                                               "Hero_Train::C_QZ_HT_AGREE_CANCEL 错误1"}));
    EXPECT_TRUE(log.Take().empty());
}

// Bounds turned the wrong way by a reload must not stop the new roll of an unpaid special
// training: the answer is refused and the training waits on.
TEST_F(HeroTrainTest, AnUnpaidSpecialAcceptanceWithBoundsTheWrongWayChangesNothing) {
    Player player(42301);
    // 2 pills pay for 1 unit, and 5 gold passes the special check; taking the 5 afterwards makes
    // the acceptance unpaid.
    LoadTrainer(player, 2, 5, {{1, 1000}});
    TrainHero(player, 1, 1, 1);
    player.GetLogic<Gold>()->AddGold(-5);
    // This puts the potential's upper bound below its lower bound after the training was drawn, so
    // only the redraw meets it.
    SetLua("def_train_potent_2 = 0");
    const std::string before = Text(HeroOf(player, 1)->ToData());
    PlayerLog log;
    korvath_test::OutputCapture capture;
    Answer(player, 1, 1);
    EXPECT_EQ(capture.ConsoleLines(),
              Strings{"Hero_Train::C_QZ_HT_AGREE_CANCEL 培养设置的范围有误"});
    EXPECT_TRUE(log.Take().empty());
    // The training stays pending, and the hero's data is unchanged.
    EXPECT_EQ(Train(player)->GetPending().count(1), 1u);
    EXPECT_EQ(Text(HeroOf(player, 1)->ToData()), before);
}

// Units past what an int holds, once multiplied, are computed in 64 bits: the moved
// points stop at the losing base value and the potential at the hero's, never wrapping.
TEST_F(HeroTrainTest, AHugeTrainingIsCappedNotWrapped) {
    // At one pill a unit, 2,000,000,000 units cost 2,000,000,000 pills, which INT_MAX covers.
    SetLua("def_train_peiyangdan_num = 1");
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Player player(42301);
        LoadTrainer(player, INT_MAX, 0, {{1, 700, 500, 100, 50, 40}});
        Talvik::srand(seed);
        // The draws are at least 2,000,000,000, past every hero value: the potential stops at 700
        // and the points at the losing base value. INT_MAX - 2,000,000,000 = 147,483,647 pills
        // stay.
        TrainHero(player, 1, 2000000000);
        ASSERT_EQ(Train(player)->GetPending().count(1), 1u);
        const st_Hero_Train& result = Train(player)->GetPending().at(1);
        EXPECT_EQ(result.potent, 700);
        EXPECT_EQ(result.value1, *Base(*HeroOf(player, 1), result.type1));
        EXPECT_EQ(Pills(player), INT_MAX - 2000000000);
    }
}

// Accepting a special training whose gold passes the int range: the gold is too little,
// so nothing is paid.
TEST_F(HeroTrainTest, AHugeSpecialAcceptanceComparesTheGoldIn64Bits) {
    // While training, one pill and one gold a unit let 1,000,000,000 gold pass the check for
    // 1,000,000,000 units.
    SetLua("def_train_peiyangdan_num = 1 def_train_gold_num = 1");
    Player player(42301);
    LoadTrainer(player, INT_MAX, 1000000000, {{1, 1000}});
    TrainHero(player, 1, 1000000000, 1);
    ASSERT_EQ(Train(player)->GetPending().count(1), 1u);
    // At 5 gold a unit, the acceptance asks for 5,000,000,000, past the int range and above the
    // 1,000,000,000 held, so nothing is paid.
    SetLua("def_train_gold_num = 5");
    Answer(player, 1, 1);
    EXPECT_EQ(GoldOf(player), 1000000000);
    // The unpaid acceptance still ends the training.
    EXPECT_TRUE(Train(player)->GetPending().empty());
}

// At "quit", every player's waiting trainings give back their pills in one addition;
// nothing of them is applied.
TEST_F(HeroTrainTest, QuitGivesBackThePillsOfEveryWaitingTrainingInOneStatement) {
    // The player is created on the heap and added to PlayerManager, where the quit finds every
    // player.
    auto* player = new Player(42301);
    LoadTrainer(*player, 10, 0, {{1}, {2}});
    Talvik::SSingleton<PlayerManager>::Instance()->AddPlayer(player);
    TrainHero(*player, 1, 3);
    TrainHero(*player, 2, 1);
    // 10 pills less 6 for 3 units and 2 for 1 unit leaves 2.
    ASSERT_EQ(Pills(*player), 2);
    ASSERT_EQ(Train(*player)->GetPending().size(), 2u);
    const std::string before = Text(HeroOf(*player, 1)->ToData());
    PlayerLog log;
    korvath_test::OutputCapture capture;
    // No logic database was ever reached: "quit" writes the statement to the unsent file
    // of the working folder.
    korvath_test::WorkFolder folder(true);
    NetListener listener;
    // Stopping the listener runs the quit. The 8 pills come back in one material update rather
    // than one per training.
    listener.Stop();
    EXPECT_TRUE(log.Take().empty());
    std::string unsent;
    // Every file in the folder is read and joined, so the check does not depend on the file's
    // name.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        unsent += folder.Read(entry.path().filename().string());
    }
    EXPECT_EQ(unsent, "update Player set material='{[3102]=10}' where playerid=42301\nGO\n");
    EXPECT_EQ(Pills(*player), 10);
    EXPECT_TRUE(Train(*player)->GetPending().empty());
    EXPECT_EQ(Text(HeroOf(*player, 1)->ToData()), before) << "nothing applied";
}

// The refund sums in 64 bits and stops at the int range: 4,000,000,000 pills owed are
// given back as the most a count holds, not lost to a wrapped negative sum.
TEST_F(HeroTrainTest, TheShutDownRefundSaturates) {
    SetLua("def_train_peiyangdan_num = 1");
    Player player(42301);
    // 2,000,000,000 pills at one a unit pay for two trainings of 1,000,000,000 units and leave
    // none.
    LoadTrainer(player, 2000000000, 0, {{1}, {2}});
    TrainHero(player, 1, 1000000000);
    TrainHero(player, 2, 1000000000);
    ASSERT_EQ(Train(player)->GetPending().size(), 2u);
    ASSERT_EQ(Pills(player), 0);
    // The refund uses the setting in force at shut-down: 2 × 2,000,000,000 = 4,000,000,000 pills,
    // past the int range.
    SetLua("def_train_peiyangdan_num = 2");
    PlayerLog log;
    // GuanFu is called directly here, and the material save is the only thing written.
    player.GuanFu();
    EXPECT_EQ(log.Take(), Strings{MaterialSaved("{[3102]=2147483647}")});
    EXPECT_EQ(Pills(player), INT_MAX);
}

// A deleted hero's waiting training goes with it: nothing is given back, then or at
// shut-down.
TEST_F(HeroTrainTest, DeletingAHeroDropsItsTrainingWithoutRefund) {
    Player player(42301);
    LoadTrainer(player, 10, 0, {{1}, {2}});
    TrainHero(player, 1, 3);
    // 3 units at 2 pills each take 6 of the 10 pills.
    ASSERT_EQ(Pills(player), 4);
    PlayerLog log;
    Of(player)->Delete(1);
    EXPECT_TRUE(Train(player)->GetPending().empty());
    // Deleting writes a keyed db command and the row's delete, with no material save.
    EXPECT_EQ(log.Take(),
              (Strings{"db 2 {[\"key\"]=\"5_42301_1\"}",
                       PlayerLog::Sql("delete from HeroTable where playerid=42301 and id=1")}));
    // A later GuanFu finds no pending training and writes nothing.
    player.GuanFu();
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(Pills(player), 4);
}

// An accepted training, as the logic database server stores it and loads it again.
class HeroTrainReloadTest : public HeroTrainTest {
  protected:
    void SetUp() override {
        HeroTrainTest::SetUp();
        // The player row holds 20 gold, so a special training of 2 units at 5 a unit leaves 10.
        ASSERT_NO_FATAL_FAILURE(database_.Start(
            "insert into Player(playerid,accountid,quhao,yuanshiquhao,accounttype,gold,silver,"
            "bindgold,at) values(42301,42,301,301,0,20,0,0,0)"));
    }

    std::unique_ptr<Player> LoadPlayer() { return database_.LoadPlayer(); }
    void RunAll() { database_.RunAll(); }

    korvath_test::ReloadDatabase database_;
};

TEST_F(HeroTrainReloadTest, AnAcceptedSpecialTrainingLoadsAgainAsInMemory) {
    std::unique_ptr<Player> player = LoadPlayer();
    HeroTable* heros = player->GetLogic<HeroTable>();
    // On a player with no heroes, Add is expected to give id 1.
    ASSERT_EQ(heros->Add(101), 1);
    // With 100 potent, the doubled draw of at most 5 × 2 × 2 = 20 is never capped.
    heros->GetHero(1)->AddPotent(100);
    // 7 pills, of which 2 units take 4, leaving 3.
    ASSERT_TRUE(player->GetLogic<Material>()->AddMaterial(kPill, 7));
    TrainHero(*player, 1, 2, 1);
    ASSERT_EQ(Train(*player)->GetPending().count(1), 1u);
    Answer(*player, 1, 1);
    ASSERT_TRUE(Train(*player)->GetPending().empty());
    ASSERT_EQ(GoldOf(*player), 10);
    // All statements written so far must run before the player is loaded again.
    RunAll();

    std::unique_ptr<Player> again = LoadPlayer();
    EXPECT_EQ(Text(again->GetLogic<HeroTable>()->GetHero(1)->ToData()),
              Text(heros->GetHero(1)->ToData()));
    // The player's info must also load back equal to what was in memory.
    EXPECT_EQ(Text(again->GetInfo()), Text(player->GetInfo()));
    EXPECT_EQ(Pills(*again), 3);
    EXPECT_EQ(GoldOf(*again), 10);
    EXPECT_TRUE(Train(*again)->GetPending().empty()) << "a training is never stored";
}

}  // namespace
