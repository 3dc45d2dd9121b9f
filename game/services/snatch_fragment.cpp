/*
 * Serves the three fragment-snatching requests and keeps a stored sample of player ids between
 * runs. OnMessage routes each client kind to its handler. C_QZ_GET_SF samples players in memory
 * and tops up with computer opponents. C_QZ_SF spends points and fights one battle, while
 * C_QZ_SF_NUM spends points on many chance-only attempts; both use Chance for the odds. GuanFu
 * rewrites the SnatchFragment table, DBRead fills preload_ from it, and GetPreloadPlayers hands
 * that set over once. Settings are read on each request, and a failed read ends the request before
 * any points are spent.
 */
#include "game/services/snatch_fragment.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/foundation/tools.h"
#include "framework/runtime/db/s_connection.h"
#include "framework/runtime/db/s_recordset.h"
#include "game/battle/battle.h"
#include "game/battle/virtual_player_manager.h"
#include "game/config/skill_fragment_e.h"
#include "game/core/core_settings.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/core/player/player_manager.h"
#include "game/modules/player/at.h"
#include "game/modules/player/base_info.h"
#include "game/modules/player/client_request.h"
#include "game/modules/player/level.h"
#include "game/modules/player/material.h"
#include "game/modules/saturate.h"

namespace {

// The snatch battle: rule 1, up to 7 heroes a side.
constexpr int kBattleRule = 1;
constexpr int kMaxHeroNum = 7;
// The answer of C_QZ_GET_SF lists at most this many ids, and at most kMaxHigh of them come from
// the higher group.
constexpr int kListSize = 5;
constexpr int kMaxHigh = 2;
// Number of draws per list request from all players in memory, with replacement; the requester and
// repeats are skipped, so far fewer distinct ids may be found.
constexpr int kPicks = 200;
// A level difference within 5 either way is near, and 6 or more above is high; an opponent 6 or
// more below falls in neither group and is never listed.
constexpr int kNearLevels = 5;
constexpr int kHighLevels = 6;

// A whole-number setting of the start-up list, checked against its rule whether or not
// the switch was turned off by a reload since; false, with its name printed, when it is
// missing or out of range, and the request is then refused.
bool ReadSetting(NumberSettingName name, int* value) {
    int64_t number = 0;
    if (!ReadCheckedSetting(name, &number)) {
        return false;
    }
    *value = static_cast<int>(number);
    return true;
}

// Toward zero, as a C cast would, but kept within int (NaN as 0) whatever the settings.
int Truncate(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Example: 4500.7 gives 4500, -3.2 gives -3, and 1e12 gives INT_MAX rather than an
    // out-of-range cast.
    if (value <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    return static_cast<int>(value);
}

bool Attempt(int chance) {
    // Draws start at 2 and stay below 10000, so a chance of 2 or less never succeeds and 10000
    // always does; in between, the share of successes grows with chance.
    return Talvik::Tools::RandomInt(2, 9999) < chance;
}

int LevelOf(Player* player) {
    return player->GetLogic<Level>()->GetLevel();
}

// The request's 64-bit "playerid"; 0 (no one) when it is not a number.
int64_t OpponentId(Talvik::Data& d) {
    if (!d.IsTable() || !d.HaveKey("playerid") || !d["playerid"].IsNumber()) {
        return 0;
    }
    return d["playerid"].ToNumber();
}

// The opponent's level: a computer opponent's, else a player's in memory; false when
// the id is neither.
bool OpponentLevel(int64_t id, int* level) {
    // Computer opponents are checked first, so an id known to both managers is taken at the
    // computer's level; C_QZ_SF looks them up in the same order.
    if (VirtualPlayer* computer =
            Talvik::SSingleton<VirtualPlayerManager>::Instance()->GetPlayer(id)) {
        *level = computer->level;
        return true;
    }
    if (Player* other = Talvik::SSingleton<PlayerManager>::Instance()->GetPlayer(id)) {
        *level = LevelOf(other);
        return true;
    }
    return false;
}

bool HasFragment(int fragment) {
    // A fragment id counts only when the Skill_Fragment_E configuration has an entry for it; both
    // attack handlers refuse other ids before spending.
    return Talvik::SSingleton<Skill_Fragment_E>::Instance()->Get(fragment) != nullptr;
}

}  // namespace

bool SnatchFragment::SnatchingEnabled() {
    return SettingSwitchedOn("def_sf_enable");
}

void SnatchFragment::DBRead() {
    DBRead(Talvik::SSingleton<Talvik::SConnection>::Instance());
}

void SnatchFragment::DBRead(Talvik::SConnection* connection) {
    // Each row's data is a list in the form Int64ListToString writes in GuanFu; rows of all zones
    // merge into one set, so an id stored twice is preloaded once.
    Talvik::SRecordset rows = connection->Exec("select * from SnatchFragment");
    while (rows.NotEnd()) {
        for (int64_t id : Talvik::Tools::StringToInt64List(rows.ToString("data"))) {
            preload_.insert(id);
        }
        rows.Next();
    }
}

std::set<int64_t> SnatchFragment::GetPreloadPlayers() {
    std::set<int64_t> ids;
    // Swapping hands the ids over and leaves preload_ empty in one step.
    ids.swap(preload_);
    return ids;
}

void SnatchFragment::OnMessage(Player* player, int protocol, Talvik::Data& d) {
    // Kinds other than the three requests, the answer kinds included, are ignored without a reply.
    switch (protocol) {
        case C_QZ_GET_SF_KIND:
            C_QZ_GET_SF(player, d);
            break;
        case C_QZ_SF_KIND:
            C_QZ_SF(player, d);
            break;
        case C_QZ_SF_NUM_KIND:
            C_QZ_SF_NUM(player, d);
            break;
        default:
            break;
    }
}

void SnatchFragment::GuanFu() {
    // Read first: without it the stored sample stays as it was.
    int keep = 0;
    // A missing or out-of-range setting returns before the truncate, so the old rows survive.
    if (!ReadSetting("def_sf_saveplayer_num", &keep)) {
        return;
    }
    DBInterface* db = Talvik::SSingleton<DBInterface>::Instance();
    // The whole table is cleared and then refilled with one row per zone, even for a zone whose
    // list ends up empty.
    db->Exec("truncate table SnatchFragment");
    Talvik::Printer()->Print("存储抢夺残章数据");
    for (const auto& [quhao, players] :
         Talvik::SSingleton<PlayerManager>::Instance()->GetZonePlayers()) {
        // std::map orders levels ascending, so the joined list runs from the lowest level up.
        std::map<int, std::vector<int64_t>> byLevel;
        for (const auto& [id, player] : players) {
            // Each level keeps the first keep ids in the order players yields them. With keep 2
            // and ids 5, 9, 12 at one level, 5 and 9 are kept and 12 is dropped at size 2; keep 0
            // stores none.
            std::vector<int64_t>& ids = byLevel[LevelOf(player)];
            // A negative setting never matches a size: every id is kept.
            if (static_cast<int64_t>(ids.size()) != keep) {
                ids.push_back(id);
            }
        }
        std::vector<int64_t> joined;
        for (const auto& [level, ids] : byLevel) {
            joined.insert(joined.end(), ids.begin(), ids.end());
        }
        db->Exec("insert into SnatchFragment(quhao,data) values(%d,'%s')", quhao,
                 Talvik::Tools::Int64ListToString(joined).c_str());
    }
    Talvik::Printer()->Print("完毕");
}

void SnatchFragment::C_QZ_GET_SF(Player* player, Talvik::Data& d) {
    const int my = LevelOf(player);
    std::set<int64_t> near;
    std::set<int64_t> high;
    const std::vector<Player*>& all =
        Talvik::SSingleton<PlayerManager>::Instance()->GetAllPlayers();
    // RandomInt(0, last) needs at least one player, so an empty list goes straight to the computer
    // opponents.
    if (!all.empty()) {
        const int last = static_cast<int>(all.size() - 1);
        for (int pick = 0; pick < kPicks; ++pick) {
            // The same player can be drawn many times; only its first draw places it.
            Player* other = all[Talvik::Tools::RandomInt(0, last)];
            const int64_t id = other->GetPlayerID();
            if (other == player || near.count(id) != 0 || high.count(id) != 0) {
                continue;
            }
            // Computed in 64 bits so subtracting two ints cannot overflow. Example: my 20 and
            // other 27 gives 7, which is high, while other 14 gives -6, which is neither.
            const int64_t difference = int64_t{LevelOf(other)} - my;
            if (std::llabs(difference) <= kNearLevels) {
                near.insert(id);
            } else if (difference >= kHighLevels) {
                high.insert(id);
            }
        }
    }
    VirtualPlayerManager* computers = Talvik::SSingleton<VirtualPlayerManager>::Instance();
    std::vector<int64_t> found;
    // With fewer than 3 near players, computer opponents within 5 levels make up the shortfall.
    // Example: my 20 with 1 near asks for 2 in levels 15 to 25. saturated::ToInt keeps the bounds
    // within int.
    if (near.size() < 3) {
        computers->GetRandomPlayers(found, saturated::ToInt(int64_t{my} - kNearLevels),
                                    saturated::ToInt(int64_t{my} + kNearLevels),
                                    3 - static_cast<int>(near.size()));
        near.insert(found.begin(), found.end());
    }
    if (high.size() < 2) {
        // found may still hold the near fill, so it is emptied before the high request.
        found.clear();
        // High computer opponents are taken from my + 6 up to my + 1000000, enough to bring the
        // high group to 2.
        computers->GetRandomPlayers(found, saturated::ToInt(int64_t{my} + kHighLevels),
                                    saturated::ToInt(int64_t{my} + 1000000),
                                    2 - static_cast<int>(high.size()));
        high.insert(found.begin(), found.end());
    }
    int listed = 0;
    // std::set iterates in ascending order, so the lowest ids of each group come first and the
    // rest are cut off.
    for (int64_t id : high) {
        if (listed == kMaxHigh) {
            break;
        }
        d.Push(id);
        ++listed;
    }
    // Counted on the answer itself: pairs the client sent leave room for fewer near ids.
    for (int64_t id : near) {
        if (d.GetNum() >= kListSize) {
            break;
        }
        d.Push(id);
    }
    // d, with the ids pushed onto the request, goes back as the answer.
    SendToClient(player, QZ_C_GET_SF_KIND, d);
}

int SnatchFragment::Chance(int mine, int theirs) {
    // The fraction settings are scaled to units of 1/10000; a base of 0.3, for example, gives
    // 3000.
    const double level = SettingFraction("def_sf_ratio_level") * 10000.0;
    const double most = SettingFraction("def_sf_ratio_max") * 10000.0;
    int r = Truncate(SettingFraction("def_sf_ratio_base") * 10000.0);
    // Each level above the opponent lowers the chance and each level below raises it. With base
    // 0.3 and level 0.05, mine 10 against 13 gives 3000 + 500 * 3 = 4500, and mine 13 against 10
    // gives 1500.
    if (mine > theirs) {
        r = Truncate(r - level * (static_cast<double>(mine) - theirs));
    } else if (mine < theirs) {
        r = Truncate(level * (static_cast<double>(theirs) - mine) + r);
    }
    // Clamped to 0 and to the max setting. Mine 20 against 10 gives 3000 - 5000 = -2000, so 0;
    // with max 0.8, mine 10 against 30 gives 13000, so 8000.
    if (r < 0) {
        r = 0;
    } else if (most < r) {
        r = Truncate(most);
    }
    return r;
}

void SnatchFragment::C_QZ_SF(Player* player, Talvik::Data& d) {
    const int64_t id = OpponentId(d);
    int fragment = 0;
    // The fragment is checked before any points are spent, so a bad fragment costs nothing and
    // gets no answer.
    if (!client_request::Int(d, "fragment", &fragment) || !HasFragment(fragment)) {
        Talvik::Printer()->Print("SnatchFragment::C_QZ_SF 错误1");
        return;
    }
    int cost = 0;
    int sceneid = 0;
    // Both settings are read before spending; a failed read returns with no answer.
    if (!ReadSetting("def_sf_at", &cost) || !ReadSetting("def_sf_sceneid", &sceneid)) {
        return;
    }
    AT* at = player->GetLogic<AT>();
    // Too few points answers kTooFewPoints and spends nothing.
    if (at->GetAT() < cost) {
        d["code"] = kTooFewPoints;
        SendToClient(player, QZ_C_SF_KIND, d);
        return;
    }
    // Points are spent before the opponent is looked up, so an unknown id still costs them.
    at->AddAT(-cost);

    Battle battle;
    Talvik::Data report;
    int theirs = 0;
    if (VirtualPlayer* computer =
            Talvik::SSingleton<VirtualPlayerManager>::Instance()->GetPlayer(id)) {
        theirs = computer->level;
        battle.StartPvE(report, player, computer, kBattleRule, kMaxHeroNum, sceneid);
    } else if (Player* other = Talvik::SSingleton<PlayerManager>::Instance()->GetPlayer(id)) {
        // The player's own id gives a battle against a copy of himself.
        theirs = LevelOf(other);
        battle.StartPvP(report, player, other, kBattleRule, kMaxHeroNum, sceneid);
    } else {
        // The points stay spent.
        Talvik::Printer()->Print("SnatchFragment::C_QZ_SF 错误2");
        return;
    }
    // The battle report goes out through BaseInfo before the result code on QZ_C_SF_KIND.
    player->GetLogic<BaseInfo>()->SendToClient(BaseInfo::kTestBattleReply, report);

    // A battle the engine refused (it printed why) counts as lost.
    const bool won = battle.rule() != nullptr && battle.rule()->wingroupid == 1;
    // The chance is drawn only after a won battle, so a loss uses no random draw.
    if (won && Attempt(Chance(LevelOf(player), theirs))) {
        d["code"] = kWon;
        // A fragment without a material row is refused there; the answer still says won.
        player->GetLogic<Material>()->AddMaterial(fragment, 1);
    } else {
        d["code"] = kNoFragment;
    }
    SendToClient(player, QZ_C_SF_KIND, d);
}

void SnatchFragment::C_QZ_SF_NUM(Player* player, Talvik::Data& d) {
    const int64_t id = OpponentId(d);
    int fragment = 0;
    int num = 0;
    // num is checked first: outside 1 to kMaxAttempts the request ends with no answer and nothing
    // spent.
    if (!client_request::Int(d, "num", &num) || num <= 0 || num > kMaxAttempts) {
        Talvik::Printer()->Print("SnatchFragment::C_QZ_SF_NUM 错误1");
        return;
    }
    if (!client_request::Int(d, "fragment", &fragment) || !HasFragment(fragment)) {
        Talvik::Printer()->Print("SnatchFragment::C_QZ_SF_NUM 错误2");
        return;
    }
    int each = 0;
    if (!ReadSetting("def_sf_at", &each)) {
        return;
    }
    // In 64 bits: any num the points cannot pay for is refused before anything is spent.
    const int64_t cost = int64_t{each} * num;
    AT* at = player->GetLogic<AT>();
    // Example: 50 points each over 8000 attempts costs 400000, compared against the points in 64
    // bits.
    if (at->GetAT() < cost) {
        d["code"] = kTooFewPoints;
        SendToClient(player, QZ_C_SF_NUM_KIND, d);
        return;
    }
    at->AddAT(static_cast<int>(-cost));

    int theirs = 0;
    if (!OpponentLevel(id, &theirs)) {
        // The points stay spent.
        Talvik::Printer()->Print("SnatchFragment::C_QZ_SF_NUM 错误3");
        return;
    }
    // One chance serves all attempts and uses the levels at this moment; each attempt then draws
    // on its own.
    const int chance = Chance(LevelOf(player), theirs);
    // The code is kWon whatever the draws; the per-attempt result tells the client which attempts
    // succeeded.
    d["code"] = kWon;
    Talvik::Data result;
    int won = 0;
    for (int j = 0; j < num; ++j) {
        const bool success = Attempt(chance);
        // Keys run from 0 to num - 1, each holding 0 or 1.
        result[j] = success ? 1 : 0;
        won += success ? 1 : 0;
    }
    d["result"] = result;
    SendToClient(player, QZ_C_SF_NUM_KIND, d);
    // Materials are added once for the total, after the answer is sent; no wins adds nothing.
    if (won > 0) {
        player->GetLogic<Material>()->AddMaterial(fragment, won);
    }
}
