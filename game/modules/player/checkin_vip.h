#pragma once
// The daily VIP check-in (module 17): once per local calendar day a player of VIP level 1
// or more takes the CheckinVip.xml reward of that level. The check-in itself has no
// reply: the client sees the pushes of what the rewards change. Kept in one column of the
// Player row. Main thread only; no lock.

#include <cstdint>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class CheckinVip : public PlayerLogic {
  public:
    // The client's message kinds.
    enum : int {
        kGetCheckinVipState = 0,
        kGetCheckinVipStateReply = 1,
        kGetCheckinVip = 2,
    };

    // No VIP check-in yet.
    explicit CheckinVip(Player* owner) : PlayerLogic(owner) {}
    LOGIC_CLASS_ID(CheckinVip, PlayerLogic)

    int GetLogicId() const override { return emLogic_CheckinVip; }
    std::string GetName() const override { return "CheckinVip"; }
    // The row's "checkinviptime".
    void DBRead(Talvik::Data& row) override;
    void OnMessage(int protocol, Talvik::Data& d) override;

    // The last VIP check-in lies on another local calendar day than now (earlier, or
    // later when the clock was set back), or there was none. The VIP level plays no part.
    bool CanCheck() const;
    void Save();

    // Seconds since 1970 of the last VIP check-in; 0: never.
    int64_t GetCheckinVipTime() const { return checkinviptime_; }

  private:
    // Reply: the request with "cancheck" (0 or 1).
    void C_QZ_GET_CHECKINVIP_STATE(Talvik::Data& d);
    // Takes the day's reward of the player's VIP level; no reply.
    void C_QZ_GET_CHECKINVIP(Talvik::Data& d);

    int64_t checkinviptime_ = 0;
};
