/*
 * Gives a once-a-day reward chosen by the player's current VIP level. DBRead takes only the last
 * VIP check-in time. A check-in first needs a VIP level of 1 or more, read from the Viplevel
 * logic, and then a new calendar day. It then stamps and saves the time before paying the
 * CheckinVip_xml entry for that level. Unlike the plain check-in there is no count, so every day
 * pays the same entry for a given level.
 */
#include "game/modules/player/checkin_vip.h"

#include <cinttypes>

#include "framework/foundation/date.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "game/config/checkin_xml.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/modules/player/player_row.h"
#include "game/modules/player/viplevel.h"
#include "game/modules/reward/reward.h"

void CheckinVip::DBRead(Talvik::Data& row) {
    checkinviptime_ = player_row::Number(row, "checkinviptime");
}

void CheckinVip::OnMessage(int protocol, Talvik::Data& d) {
    switch (protocol) {
        case kGetCheckinVipState:
            C_QZ_GET_CHECKINVIP_STATE(d);
            break;
        case kGetCheckinVip:
            C_QZ_GET_CHECKINVIP(d);
            break;
        default:
            break;
    }
}

bool CheckinVip::CanCheck() const {
    return Talvik::Date::GetIntervalDays(checkinviptime_, Talvik::Date::GetNowTime()) != 0;
}

void CheckinVip::Save() {
    Talvik::SSingleton<DBInterface>::Instance()->Exec("update Player set checkinviptime=%" PRId64
                                                      " where playerid=%" PRId64,
                                                      checkinviptime_, GetPlayerID());
}

void CheckinVip::C_QZ_GET_CHECKINVIP_STATE(Talvik::Data& d) {
    d["cancheck"] = CanCheck() ? 1 : 0;
    SendToClient(kGetCheckinVipStateReply, d);
}

void CheckinVip::C_QZ_GET_CHECKINVIP(Talvik::Data& /*d*/) {
    // The level is read at the moment of the check-in, so a player who rises between two days gets
    // the higher level's reward on the next one.
    const int viplevel = GetLogic<Viplevel>()->GetViplevel();
    if (viplevel <= 0) {
        Talvik::Printer()->Print("CheckinVip::C_QZ_GET_CHECKINVIP 错误1");
        return;
    }
    if (!CanCheck()) {
        Talvik::Printer()->Print("CheckinVip::C_QZ_GET_CHECKINVIP 错误2");
        return;
    }
    // The day is marked taken before the rewards go out.
    checkinviptime_ = Talvik::Date::GetNowTime();
    // Saving before GiveXml keeps the day taken in the row even if the giving does not finish.
    Save();
    Reward::GiveXml(GetPlayer(), Talvik::SSingleton<CheckinVip_xml>::Instance()->Get(viplevel));
}
