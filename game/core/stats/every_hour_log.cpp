#include "game/core/stats/every_hour_log.h"

#include "framework/foundation/singleton.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/core/player/player_manager.h"

namespace {

int ZoneOfId(const Player& player) {
    return static_cast<int>(player.GetPlayerID() % 1000);
}

}  // namespace

EveryHourLog::EveryHourLog()
    : EveryHourLog(Talvik::SSingleton<DBInterface>::Instance(),
                   Talvik::SSingleton<PlayerManager>::Instance()) {}

EveryHourLog::EveryHourLog(DBInterface* db, PlayerManager* players)
    : db_(db), players_(players), zoneOf_(ZoneOfId) {}

void EveryHourLog::AddRegNum(int quhao) {
    ++zones_[quhao].regnum;
}

void EveryHourLog::Save() {
    std::map<int, int> online;
    for (const auto& [socketid, player] : players_->GetSocketPlayers()) {
        (void)socketid;
        ++online[zoneOf_(*player)];
    }
    for (const auto& [quhao, log] : zones_) {
        const auto found = online.find(quhao);
        const int onlinenum = found == online.end() ? 0 : found->second;
        db_->ExecLog("insert into Log_EveryHour(quhao,regnum,onlinenum)values(%d,%d,%d)", quhao,
                     log.regnum, onlinenum);
    }
    zones_.clear();
}
