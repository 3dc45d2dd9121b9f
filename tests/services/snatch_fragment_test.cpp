/*
 * Tests the fragment-snatching service against opponents who are players held in memory. SetUp
 * runs the snatching settings in Lua and only then re-registers the managers, so the service joins
 * the registry. At puts a player in memory at a chosen level and number of action points, online
 * or not. Ask sends a fid 30 request from a client key through the player manager and keeps only
 * the answers and battle reports it produced. The tests cover the chance from levels, the cost and
 * limit of repeated attempts, unknown opponents and fragments, single battles, the opponent list,
 * saving and reading the kept opponents, and the switch.
 */
#include "game/services/snatch_fragment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/random.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/foundation/tools.h"
#include "framework/runtime/db/s_connection.h"
#include "framework/runtime/db/s_recordset.h"
#include "game/battle/virtual_player_manager.h"
#include "game/config/material_e.h"
#include "game/config/skill_fragment_e.h"
#include "game/core/core_settings.h"
#include "game/core/gate/frame_size.h"
#include "game/core/registry/m_logic_manager.h"
#include "game/modules/player/at.h"
#include "game/modules/player/level.h"
#include "game/modules/player/material.h"
#include "peers/peer_fixture.h"
#include "services/service_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"
#include "support/work_folder.h"
#include "tools/peers/logic_db_stand_in.h"

namespace {

using korvath_test::OutputCapture;
using korvath_test::PlayerLog;
using Lines = std::vector<std::string>;

// 6001 has rows in both Material_E and Skill_Fragment_E from SetUp, so a win adds it to the
// player's materials.
constexpr int kFragment = 6001;
// A fragment with no material row: won, but the material is refused.
constexpr int kFragmentWithoutMaterial = 6002;

// Snatching switched on, one fragment that is a material and one that is not, and no
// computer opponents, so the opponents are the players the test puts in memory.
class SnatchFragmentTest : public korvath_test::ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // The chance is 0.5 at equal levels, moves 0.05 per level of difference and is capped at
        // 0.8; each attempt costs 2 action points.
        RunLua(
            "def_sf_enable = 1 def_sf_at = 2 def_sf_sceneid = 1 def_sf_saveplayer_num = 5 "
            "def_sf_ratio_base = 0.5 def_sf_ratio_level = 0.05 def_sf_ratio_max = 0.8 "
            "def_battle_angle_init = 0 def_battle_angle_max = 100 def_battle_angle_base = 25");
        // Registration reads the settings just run, so it must follow RunLua; with def_sf_enable =
        // 0 the same call leaves the service out, as the switch test shows.
        Managers()->ReRegisterForTest();
        LoadExcel(Talvik::SSingleton<Material_E>::Instance(), "Material_E",
                  "tempid\tname\ttype\n6001\ta\t6\n");
        LoadExcel(Talvik::SSingleton<Skill_Fragment_E>::Instance(), "Skill_Fragment_E",
                  "tempid\tskill_tempid\n6001\t1\n6002\t1\n");
        Talvik::SSingleton<VirtualPlayerManager>::Instance()->Clear();
    }
    void TearDown() override {
        ServiceTest::TearDown();
        // The settings are gone: the registry is back to the delivered three.
        Managers()->ReRegisterForTest();
    }

    static MLogicManager* Managers() { return Talvik::SSingleton<MLogicManager>::Instance(); }

    // In memory in the zone at the level with the action points, online on the key unless
    // it is 0.
    Player* At(int64_t id, unsigned key, int level, int points, int quhao = 78) {
        Player* player = nullptr;
        // Key 0 keeps the player offline; it is made and read empty only once, as Online does, so
        // later calls for the same id reuse it with its materials.
        if (key != 0) {
            player = Online(id, quhao, key);
        } else if ((player = Players()->GetPlayer(id)) == nullptr) {
            player = new Player(id);
            player->GetLogic<BaseInfo>()->SetQuhao(quhao);
            player->GetPLogicManager()->DBReadEmpty();
            Players()->AddPlayer(player);
        }
        player->GetLogic<Level>()->SetLevel(level);
        AT* at = player->GetLogic<AT>();
        // Adding the difference sets the points exactly: holding 18 and asking for 20 adds 2, and
        // holding 20 and asking for 0 adds -20.
        at->AddAT(points - at->GetAT());
        // Emptying the backlog leaves in it only statements queued after the player is set up,
        // which the shut-down test reads.
        Db()->Backlog().TakeAll();
        return player;
    }

    // The client request of fid 30 from the player's key, and the battle reports and
    // answers it made, in order (the action points' own save and push left out).
    static Lines Ask(unsigned key, int kind, Talvik::Data request) {
        PlayerLog log;
        Players()->OnClientMsg(key, emLogic_SnatchFragment, kind, request);
        Lines out;
        for (const std::string& line : log.Take()) {
            // rfind at position 0 is a starts-with test: answers on "client 30." and battle
            // reports on "client 4." pass, and every other line is dropped.
            if (line.rfind("client 30.", 0) == 0 || line.rfind("client 4.", 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }

    static Talvik::Data Request(int64_t opponent, int fragment, int num) {
        Talvik::Data d;
        d["playerid"] = opponent;
        d["fragment"] = fragment;
        // A num of 0 leaves the key out; a test that must send num 0 sets it on the request
        // itself.
        if (num != 0) {
            d["num"] = num;
        }
        return d;
    }
};

TEST_F(SnatchFragmentTest, TheChanceFollowsTheLevelsWithinItsBounds) {
    struct Row {
        const char* name;
        int mine;
        int theirs;
        int chance;
    } rows[] = {
        {"equal levels", 20, 20, 5000},
        {"the player 3 levels above", 23, 20, 3500},
        {"the opponent 10 levels above, cut to the largest", 20, 30, 8000},
        {"the player 20 levels above, raised to 0", 40, 20, 0},
    };
    // The chance in ten-thousandths is the base plus the per-level step times how far the opponent
    // is above, kept between 0 and the largest: 0.5 - 3 × 0.05 = 0.35 gives 3500, and 0.5 + 10 ×
    // 0.05 = 1.0 is cut to 0.8, giving 8000.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SnatchFragment::Chance(row.mine, row.theirs), row.chance);
    }
    // Settings past the int range in their products, or not numbers at all, are held.
    RunLua("def_sf_ratio_base = 1e300 def_sf_ratio_level = 1e300 def_sf_ratio_max = 1e300");
    // With 1e300 everywhere the result stops at INT_MAX, while 1e300 - 20 × 1e300 for the player
    // 20 levels above is negative and gives 0.
    EXPECT_EQ(SnatchFragment::Chance(20, 20), INT_MAX);
    EXPECT_EQ(SnatchFragment::Chance(40, 20), 0);
    EXPECT_EQ(SnatchFragment::Chance(20, 40), INT_MAX);
    // 0/0 is NaN in Lua, and a NaN base gives a chance of 0.
    RunLua("def_sf_ratio_base = 0/0");
    EXPECT_EQ(SnatchFragment::Chance(20, 20), 0);
}

TEST_F(SnatchFragmentTest, RepeatedAttemptsRollEachAgainstTheChance) {
    constexpr unsigned kKey = 0x01000781u;
    Player* player = At(7801, kKey, 20, 20);
    At(7802, 0x01000782u, 20, 0);

    // The rolls the seed gives: only the first is below the chance of 5000.
    Talvik::srand(1);
    std::vector<int> rolls;
    for (int i = 0; i < 5; ++i) {
        rolls.push_back(Talvik::Tools::RandomInt(2, 9999));
    }
    EXPECT_EQ(rolls, (std::vector<int>{43, 8471, 6336, 6506, 9173}));

    // Reseeding makes the service draw the same five rolls, so attempt 0 wins and attempts 1 to 4
    // lose.
    Talvik::srand(1);
    const Lines sent = Ask(kKey, SnatchFragment::C_QZ_SF_NUM_KIND, Request(7802, kFragment, 5));
    Talvik::Data reply = Request(7802, kFragment, 5);
    reply["code"] = 0;
    Talvik::Data result;
    // The result is keyed by attempt index from 0: 1 for a won attempt, 0 for a lost one.
    for (int j = 0; j < 5; ++j) {
        result[j] = j == 0 ? 1 : 0;
    }
    reply["result"] = result;
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), PlayerLog::Client(30, 5, Talvik::SSerialize::ToString(reply)));
    // Five attempts at 2 points each take 20 down to 10, and the one win adds one fragment.
    EXPECT_EQ(player->GetLogic<AT>()->GetAT(), 10);
    EXPECT_EQ(player->GetLogic<Material>()->GetMaterial(kFragment), 1);
}

TEST_F(SnatchFragmentTest, TheActionPointsDecideBeforeAnythingIsSpent) {
    constexpr unsigned kKey = 0x01000783u;
    At(7804, 0x01000784u, 20, 0);
    // Three attempts at 2 points need exactly 6; with 5 the answer is code 2 and nothing is spent.
    // Doubling 2147483647 or 1073741824 passes INT_MAX, and such nums, like 0 or a negative num,
    // get no answer and take no points.
    struct Row {
        const char* name;
        int points;
        int num;
        int code;  // -1: no answer
        int pointsAfter;
    } rows[] = {
        {"exactly three attempts' worth", 6, 3, 0, 0},
        {"one point short", 5, 3, 2, 5},
        {"a num whose cost does not fit an int", 20, 2147483647, -1, 20},
        {"a num past half the int range", 20, 1073741824, -1, 20},
        {"num 0", 20, 0, -1, 20},
        {"a negative num", 20, -3, -1, 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // At resets the points on each row, so no row depends on the one before.
        Player* player = At(7803, kKey, 20, row.points);
        Talvik::Data request = Request(7804, kFragment, 0);
        request["num"] = row.num;
        const Lines sent = Ask(kKey, SnatchFragment::C_QZ_SF_NUM_KIND, request);
        if (row.code < 0) {
            EXPECT_EQ(sent, Lines{});
        } else {
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.front().rfind("client 30.5 ", 0), 0u) << sent.front();
            EXPECT_NE(sent.front().find("[\"code\"]=" + std::to_string(row.code)),
                      std::string::npos)
                << sent.front();
        }
        // A code 2 answer comes alone, with no battle report before it.
        if (row.code == 2) {
            EXPECT_EQ(sent.size(), 1u);
        }
        EXPECT_EQ(player->GetLogic<AT>()->GetAT(), row.pointsAfter);
    }
}

TEST_F(SnatchFragmentTest, TheMostAttemptsFitOneFrameAndOneMoreSpendsNothing) {
    constexpr unsigned kKey = 0x01000788u;
    constexpr int kMost = SnatchFragment::kMaxAttempts;
    At(7809, 0x01000789u, 20, 0);
    // Enough points for one attempt more than the limit, so the refusal comes from the count and
    // not from the points.
    Player* player = At(7808, kKey, 20, 2 * (kMost + 1));
    {
        OutputCapture output;
        const Lines refused =
            Ask(kKey, SnatchFragment::C_QZ_SF_NUM_KIND, Request(7809, kFragment, kMost + 1));
        EXPECT_TRUE(refused.empty()) << refused.size() << " answers";
        EXPECT_EQ(output.ConsoleLines(), Lines{"SnatchFragment::C_QZ_SF_NUM 错误1"});
    }
    // The refused request spent nothing.
    EXPECT_EQ(player->GetLogic<AT>()->GetAT(), 2 * (kMost + 1));

    const Lines sent = Ask(kKey, SnatchFragment::C_QZ_SF_NUM_KIND, Request(7809, kFragment, kMost));
    ASSERT_FALSE(sent.empty());
    const std::string prefix = "client 30.5 ";
    ASSERT_EQ(sent.front().rfind(prefix, 0), 0u);
    Talvik::Data answer;
    ASSERT_TRUE(Talvik::SSerialize::FromString(answer, sent.front().c_str() + prefix.size()));
    EXPECT_EQ(answer["result"].GetNum(), kMost);
    // As the gate frames it for the client.
    Talvik::Data message;
    // The message is built the way the gate wraps an answer, with the id taken from the key's low
    // 24 bits, so FitsOneFrame measures what the client would get.
    message["servertype"] = 1;
    message["fid"] = 30;
    message["protocol"] = 5;
    message["id"] = kKey & 0xFFFFFFu;
    message["d"] = answer;
    EXPECT_TRUE(FitsOneFrame(message));
    // 2 × (kMost + 1) points less 2 × kMost for the attempts leaves 2.
    EXPECT_EQ(player->GetLogic<AT>()->GetAT(), 2);
}

TEST_F(SnatchFragmentTest, UnknownOpponentsAndFragments) {
    constexpr unsigned kKey = 0x01000785u;
    // A battle at an unknown opponent still takes its 2 points and three attempts take 6, leaving
    // 18 and 14; an unknown fragment is refused before any points are spent.
    struct Row {
        const char* name;
        int kind;
        int64_t opponent;
        int fragment;
        int pointsAfter;
    } rows[] = {
        // Kept as the game has it: the points of an attempt at no one stay spent.
        {"battle at an unknown opponent", SnatchFragment::C_QZ_SF_KIND, 999999, kFragment, 18},
        {"attempts at an unknown opponent", SnatchFragment::C_QZ_SF_NUM_KIND, 999999, kFragment,
         14},
        {"battle for an unknown fragment", SnatchFragment::C_QZ_SF_KIND, 7805, 1, 20},
        {"attempts for an unknown fragment", SnatchFragment::C_QZ_SF_NUM_KIND, 7805, 1, 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Player* player = At(7805, kKey, 20, 20);
        // Only the attempts request carries a num; the battle request has none.
        const int num = row.kind == SnatchFragment::C_QZ_SF_NUM_KIND ? 3 : 0;
        EXPECT_EQ(Ask(kKey, row.kind, Request(row.opponent, row.fragment, num)), Lines{});
        EXPECT_EQ(player->GetLogic<AT>()->GetAT(), row.pointsAfter);
    }
}

TEST_F(SnatchFragmentTest, ABattleSendsItsReportThenTheCode) {
    constexpr unsigned kKey = 0x01000786u;
    Player* player = At(7806, kKey, 20, 20);
    // At one's own id the player fights a copy of himself.
    const Lines sent = Ask(kKey, SnatchFragment::C_QZ_SF_KIND, Request(7806, kFragment, 0));
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.front().rfind("client 4.1 ", 0), 0u) << sent.front();
    // Fighting oneself has no outcome fixed by the test, so either code is accepted and the
    // material is checked against whichever came.
    const std::string& answer = sent.back();
    const bool won = answer == PlayerLog::Client(30, 3,
                                                 "{[\"playerid\"]=7806,[\"fragment\"]=6001,"
                                                 "[\"code\"]=0}");
    const bool lost = answer == PlayerLog::Client(30, 3,
                                                  "{[\"playerid\"]=7806,[\"fragment\"]=6001,"
                                                  "[\"code\"]=1}");
    EXPECT_TRUE(won || lost) << answer;
    // The battle costs 2 points, won or lost.
    EXPECT_EQ(player->GetLogic<AT>()->GetAT(), 18);
    EXPECT_EQ(player->GetLogic<Material>()->GetMaterial(kFragment), won ? 1 : 0);

    // Too few points: no battle, no report.
    At(7806, kKey, 20, 1);
    EXPECT_EQ(
        Ask(kKey, SnatchFragment::C_QZ_SF_KIND, Request(7806, kFragment, 0)),
        Lines{PlayerLog::Client(30, 3, "{[\"playerid\"]=7806,[\"fragment\"]=6001,[\"code\"]=2}")});
}

TEST_F(SnatchFragmentTest, AWonFragmentWithoutMaterialRowStillAnswersWon) {
    constexpr unsigned kKey = 0x01000787u;
    Player* player = At(7807, kKey, 20, 20);
    RunLua("def_sf_ratio_base = 2 def_sf_ratio_max = 2");  // every attempt succeeds
    const Lines sent =
        Ask(kKey, SnatchFragment::C_QZ_SF_NUM_KIND, Request(7807, kFragmentWithoutMaterial, 2));
    ASSERT_FALSE(sent.empty());
    // Both attempts win and the answer says code 0, yet 6002 has no Material_E row, so the
    // player's count of it stays 0.
    EXPECT_NE(sent.front().find("[\"code\"]=0,[\"result\"]={[0]=1,[1]=1}"), std::string::npos)
        << sent.front();
    EXPECT_EQ(player->GetLogic<Material>()->GetMaterial(kFragmentWithoutMaterial), 0);
}

TEST_F(SnatchFragmentTest, TheListHoldsTwoHigherThenTheLowestNear) {
    constexpr unsigned kKey = 0x01000790u;
    // Opponents at 48 are near the player's 50, and those at 56 are above it.
    At(7900, kKey, 50, 0);
    for (int64_t id : {7901, 7902, 7903, 7904}) {
        At(id, 0, 48, 0);
    }
    for (int64_t id : {7911, 7912, 7913}) {
        At(id, 0, 56, 0);
    }
    At(7921, 0, 44, 0);  // more than 5 levels below: never chosen
    // The near ids stop when the answer holds five pairs, the client's own included; the
    // higher ones come whatever it sent.
    struct Row {
        const char* name;
        const char* request;
        const char* answer;
    } rows[] = {
        {"an empty request", "", "{[1]=7911,[2]=7912,[3]=7901,[4]=7902,[5]=7903}"},
        {"one pair of its own", "{[\"x\"]=1}", "{[\"x\"]=1,[1]=7911,[2]=7912,[3]=7901,[4]=7902}"},
        {"four pairs of its own", "{[\"a\"]=1,[\"b\"]=2,[\"c\"]=3,[\"e\"]=4}",
         "{[\"a\"]=1,[\"b\"]=2,[\"c\"]=3,[\"e\"]=4,[1]=7911,[2]=7912}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Talvik::Data request;
        ASSERT_TRUE(Talvik::SSerialize::FromString(request, row.request));
        // The same seed on each row, so the rows differ only in what the client sent.
        Talvik::srand(7);
        EXPECT_EQ(Ask(kKey, SnatchFragment::C_QZ_GET_SF_KIND, request),
                  Lines{PlayerLog::Client(30, 1, row.answer)});
    }
}

TEST_F(SnatchFragmentTest, ShutDownKeepsTheLowestIdsOfEachLevelAndStartUpReadsThemBack) {
    for (int64_t id : {11, 12, 13}) {
        At(id, 0, 10, 0, 79);
    }
    At(14, 0, 12, 0, 79);
    // Two players are kept per level: of 11, 12 and 13 at level 10 the two lowest ids stay, and
    // 14, alone at level 12, stays too.
    RunLua("def_sf_saveplayer_num = 2");

    // The game database behind the logic database server's stand-in, with a stale row.
    korvath_test::WorkFolder folder;
    korvath_peers::LogicDbStandIn peer;
    const std::string file = korvath_test::FreshDatabase(folder, "Korvath.db");
    {
        Talvik::SConnection db;
        db.SetOdbcDriver("SQLite3");
        ASSERT_TRUE(db.OpenSqlServer("", file.c_str(), "", "", 5));
        // A row for zone 999 that shutting down must remove.
        db.Exec("insert into SnatchFragment(quhao,data) values(999,'1,2')");
    }
    peer.SetDatabase(file);
    const int port = korvath_test::FreePort();
    ASSERT_TRUE(peer.Start(port));
    korvath_test::PeerSocket link = korvath_test::PeerSocket::Connect(port);
    ASSERT_TRUE(link.Valid());

    Talvik::SSingleton<SnatchFragment>::Instance()->GuanFu();
    const auto entries = Db()->Backlog().TakeAll();
    Lines statements;
    for (const StatementBacklog::Entry& entry : entries) {
        statements.push_back(BacklogEntryText(entry));
        ASSERT_TRUE(link.WriteAll(korvath_test::Frame(
            entry.id, std::string(entry.payload.begin(), entry.payload.end()))));
    }
    ASSERT_TRUE(peer.WaitStatements(entries.size()));
    EXPECT_EQ(peer.Failures(), 0u);
    ASSERT_FALSE(statements.empty());
    // The truncate comes first, so the stale zone 999 row is gone before the new rows go in.
    EXPECT_EQ(statements.front(), "truncate table SnatchFragment");
    EXPECT_NE(std::find(statements.begin(), statements.end(),
                        "insert into SnatchFragment(quhao,data) values(79,'11,12,14')"),
              statements.end());

    Talvik::SConnection db;
    db.SetOdbcDriver("SQLite3");
    ASSERT_TRUE(db.OpenSqlServer("", file.c_str(), "", "", 5));
    {
        Talvik::SRecordset rows = db.Exec("select data from SnatchFragment where quhao=79");
        ASSERT_TRUE(rows.NotEnd());
        EXPECT_EQ(rows.ToString("data"), "11,12,14");
        Talvik::SRecordset stale = db.Exec("select data from SnatchFragment where quhao=999");
        EXPECT_FALSE(stale.NotEnd());
    }
    // A second zone's row that repeats id 12 and adds 500.
    db.Exec("insert into SnatchFragment(quhao,data) values(1000,'12,500')");
    SnatchFragment fresh;
    fresh.DBRead(&db);
    // The preload set merges every zone: 12 appears once, and 13 is absent because it was never
    // saved.
    const std::set<int64_t> preload = fresh.GetPreloadPlayers();
    for (int64_t id : {11, 12, 14, 500}) {
        EXPECT_EQ(preload.count(id), 1u) << id;
    }
    EXPECT_EQ(preload.count(13), 0u);
    // The set is handed out once; a second call finds it empty.
    EXPECT_TRUE(fresh.GetPreloadPlayers().empty());
}

TEST_F(SnatchFragmentTest, TheSwitchDecidesRegistrationAndTheStartUpList) {
    EXPECT_EQ(Managers()->GetMap().count(emLogic_SnatchFragment), 1u);

    std::vector<SettingRule> snatching;
    for (const SettingRule& rule : CoreSettings()) {
        if (std::string(rule.name).rfind("def_sf_", 0) == 0) {
            snatching.push_back(rule);
        }
    }
    // The seven def_sf_ settings, the same seven SetUp runs.
    ASSERT_EQ(snatching.size(), 7u);
    struct Row {
        const char* name;
        const char* lua;
        bool passes;
    } rows[] = {
        {"on, as bundled", "def_sf_enable = 1 def_sf_at = 2", true},
        {"on, no points per attempt", "def_sf_enable = 1 def_sf_at = 0", false},
        {"on, no scene", "def_sf_enable = 1 def_sf_sceneid = nil", false},
        {"on, no chance at equal levels", "def_sf_enable = 1 def_sf_ratio_base = nil", false},
        {"off, no points per attempt", "def_sf_enable = 0 def_sf_at = 0", true},
        {"off, nothing of it", "def_sf_enable = 0 def_sf_at = nil def_sf_sceneid = nil", true},
        {"a switch that is neither", "def_sf_enable = 2", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The baseline runs before each row so a nil left by one row does not carry into the next.
        RunLua(
            "def_sf_at = 2 def_sf_sceneid = 1 def_sf_saveplayer_num = 5 def_sf_ratio_base = 0.5");
        RunLua(row.lua);
        // With the switch on, the points per attempt must be above 0 and the scene and base chance
        // must be set; with it off they may be 0 or missing; a switch of 2 fails.
        EXPECT_EQ(CheckSettings(Lua(), snatching), row.passes);
    }

    // Switched off: nothing reaches the manager, nothing is preloaded or stored for it.
    RunLua("def_sf_enable = 0 def_sf_at = 2");
    Managers()->ReRegisterForTest();
    EXPECT_EQ(Managers()->GetMap().count(emLogic_SnatchFragment), 0u);
    constexpr unsigned kKey = 0x01000791u;
    Player* player = At(7930, kKey, 20, 20);
    // No manager takes fid 30 now, so there is no answer and the 20 points stay.
    EXPECT_EQ(Ask(kKey, SnatchFragment::C_QZ_SF_NUM_KIND, Request(7930, kFragment, 2)), Lines{});
    EXPECT_EQ(player->GetLogic<AT>()->GetAT(), 20);
    Talvik::SConnection db;
    OpenGameDatabase(db);
    db.Exec("insert into SnatchFragment(quhao,data) values(1,'7930')");
    Talvik::SSingleton<SnatchFragment>::Instance()->DBRead(&db);
    // The singleton read the row, but the registry's preload list leaves it out because the
    // service is not registered.
    EXPECT_TRUE(Managers()->GetPreloadPlayers().empty());
    PlayerLog log;
    Managers()->GuanFu();
    for (const std::string& line : log.Take()) {
        EXPECT_EQ(line.find("SnatchFragment"), std::string::npos) << line;
    }
    // Taking the singleton's set empties it, so the id read above does not reach a later test.
    Talvik::SSingleton<SnatchFragment>::Instance()->GetPreloadPlayers();
}

}  // namespace
