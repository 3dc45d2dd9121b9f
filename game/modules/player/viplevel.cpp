#include "game/modules/player/viplevel.h"

#include <cinttypes>

#include "framework/foundation/singleton.h"
#include "game/core/peers/db_interface.h"
#include "game/modules/player/player_row.h"

void Viplevel::DBRead(Talvik::Data& row) {
    viplevel_ = player_row::Int(row, "viplevel");
    money_ = player_row::Int(row, "money");
}

Talvik::Data Viplevel::GetData() {
    Talvik::Data d;
    d["viplevel"] = viplevel_;
    return d;
}

void Viplevel::Save() {
    Talvik::SSingleton<DBInterface>::Instance()->Exec(
        "update Player set viplevel=%d,money=%d where playerid=%" PRId64, viplevel_, money_,
        GetPlayerID());
}
