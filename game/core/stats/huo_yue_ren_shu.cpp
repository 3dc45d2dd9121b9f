/*
 * Collects distinct player ids per zone in sets, so repeat logins count once. Save writes each
 * zone's set size and then empties the sets.
 */
#include "game/core/stats/huo_yue_ren_shu.h"

#include "framework/foundation/singleton.h"
#include "game/core/peers/db_interface.h"

HuoYueRenShu::HuoYueRenShu() : HuoYueRenShu(Talvik::SSingleton<DBInterface>::Instance()) {}

HuoYueRenShu::HuoYueRenShu(DBInterface* db) : db_(db) {}

void HuoYueRenShu::Add(int quhao, int64_t playerid) {
    zones_[quhao].insert(playerid);
}

void HuoYueRenShu::Save() {
    for (const auto& [quhao, players] : zones_) {
        db_->ExecLog("insert into Log_HuoYueRenShu(quhao,renshu)values(%d,%d)", quhao,
                     static_cast<int>(players.size()));
    }
    // The next day's counts start empty.
    zones_.clear();
}
