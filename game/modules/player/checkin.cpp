#include "game/modules/player/checkin.h"

#include <cinttypes>

#include "framework/foundation/date.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "game/config/checkin_xml.h"
#include "game/core/peers/db_interface.h"
#include "game/modules/player/player_row.h"
#include "game/modules/reward/reward.h"

void Checkin::DBRead(Talvik::Data& row) {
    checkin_ = player_row::Int(row, "checkin");
    checkintime_ = player_row::Number(row, "checkintime");
}

void Checkin::OnMessage(int protocol, Talvik::Data& d) {
    switch (protocol) {
        case kGetCheckinState:
            C_QZ_GET_CHECKIN_STATE(d);
            break;
        case kGetCheckin:
            C_QZ_GET_CHECKIN(d);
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

void Checkin::C_QZ_GET_CHECKIN(Talvik::Data& /*d*/) {
    if (!CanCheck()) {
        Talvik::Printer()->Print("Checkin::C_QZ_GET_CHECKIN 错误1");
        return;
    }
    ++checkin_;
    checkintime_ = Talvik::Date::GetNowTime();
    const Checkin_xml* days = Talvik::SSingleton<Checkin_xml>::Instance();
    Reward::GiveXml(GetPlayer(), days->Get(checkin_));
    if (days->Get(checkin_ + 1) == nullptr)
        checkin_ = 0;
    Save();
}
