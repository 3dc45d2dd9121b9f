/*
 * Loads, reports and advances the player's position in the check-in cycle. DBRead takes the count
 * and the last time from the player row, and OnMessage routes the two client kinds. A check-in
 * raises the count, stamps the current time, pays the Checkin_xml entry for the new count, and
 * saves both columns in one update. The state reply and the check-in share CanCheck, so the
 * cancheck flag the client sees matches the test the server applies.
 */
#include "game/modules/player/checkin.h"

#include <cinttypes>
#include <climits>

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
    // The count is of check-ins made in the cycle: below 0 it counts none, and at the
    // last int no check-in can follow. Such a count starts the cycle again.
    if (checkin_ < 0 || checkin_ == INT_MAX) {
        Talvik::Printer()->Print("Checkin::DBRead checkin无效,按0处理,playerid=%" PRId64
                                 ",checkin=%d",
                                 GetPlayerID(), checkin_);
        checkin_ = 0;
    }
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
    // GetIntervalDays compares the calendar days of the two times. A checkintime_ of 0 lies in
    // 1970, so a player who has never checked in passes.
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
    // The count is raised before the lookup, so a count of 0 pays day 1.
    ++checkin_;
    checkintime_ = Talvik::Date::GetNowTime();
    const Checkin_xml* days = Talvik::SSingleton<Checkin_xml>::Instance();
    Reward::GiveXml(GetPlayer(), days->Get(checkin_));
    // When day count+1 has no entry, the cycle ends. With a 7-day table, paying day 7 resets the
    // count to 0, so the next check-in pays day 1. The INT_MAX test keeps checkin_ + 1 from
    // overflowing.
    if (checkin_ == INT_MAX || days->Get(checkin_ + 1) == nullptr)
        checkin_ = 0;
    // The reset count is saved too, so a reload also starts the next cycle at day 1.
    Save();
}
