#include "game/modules/player/checkin.h"

#include <cinttypes>

#include "framework/foundation/date.h"
#include "framework/foundation/singleton.h"
#include "game/core/peers/db_interface.h"
#include "game/modules/player/player_row.h"

void Checkin::DBRead(Talvik::Data& row) {
    checkin_ = player_row::Int(row, "checkin");
    checkintime_ = player_row::Number(row, "checkintime");
}

void Checkin::OnMessage(int protocol, Talvik::Data& d) {
    switch (protocol) {
        case kGetCheckinState:
            C_QZ_GET_CHECKIN_STATE(d);
            break;
        default:
            break;
    }
}

bool Checkin::CanCheck() const {
    return Talvik::Date::GetIntervalDays(checkintime_, Talvik::Date::GetNowTime()) != 0;
}

void Checkin::Save() {
    Talvik::SSingleton<DBInterface>::Instance()->Exec(
        "update Player set checkin=%d,checkintime=%" PRId64 " where playerid=%" PRId64, checkin_,
        checkintime_, GetPlayerID());
}

void Checkin::C_QZ_GET_CHECKIN_STATE(Talvik::Data& d) {
    d["checkin"] = checkin_;
    d["cancheck"] = CanCheck() ? 1 : 0;
    SendToClient(kGetCheckinStateReply, d);
}
