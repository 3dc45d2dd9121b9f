/*
 * Counts new players per zone between saves. On Save it writes one row per counted zone, together
 * with that zone's online count, taken from the socket players at the moment of saving.
 */
#include "game/core/stats/every_hour_log.h"

#include "framework/foundation/singleton.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/core/player/player_manager.h"
#include "game/modules/player/base_info.h"

namespace {

// The player's current zone; a game without base information (a test's) counts a player
// in the zone its id was made in (id = account * 1000 + zone).
int CurrentZone(const Player& player) {
    if (const BaseInfo* info = player.GetLogic<BaseInfo>())
        return info->GetQuhao();
    // For example, player id 12345007 gives 12345007 % 1000 = 7, so zone 7.
    return static_cast<int>(player.GetPlayerID() % 1000);
}

}  // namespace

EveryHourLog::EveryHourLog()
    : EveryHourLog(Talvik::SSingleton<DBInterface>::Instance(),
                   Talvik::SSingleton<PlayerManager>::Instance()) {}

EveryHourLog::EveryHourLog(DBInterface* db, PlayerManager* players)
    : db_(db), players_(players), zoneOf_(CurrentZone) {}

void EveryHourLog::AddRegNum(int quhao) {
    ++zones_[quhao].regnum;
}

void EveryHourLog::Save() {
    std::map<int, int> online;
    for (const auto& [socketid, player] : players_->GetSocketPlayers()) {
        (void)socketid;
        // Online players of a zone with no new player are counted here but never written.
        ++online[zoneOf_(*player)];
    }
    for (const auto& [quhao, log] : zones_) {
        const auto found = online.find(quhao);
        const int onlinenum = found == online.end() ? 0 : found->second;
        db_->ExecLog("insert into Log_EveryHour(quhao,regnum,onlinenum)values(%d,%d,%d)", quhao,
                     log.regnum, onlinenum);
    }
    // Clearing starts the next hour at zero; the online counts are rebuilt on each save and not
    // kept.
    zones_.clear();
}
