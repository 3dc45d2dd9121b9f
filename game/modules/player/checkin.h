#pragma once
// The daily check-in (module 16): once per local calendar day the player takes the next
// day of the Checkin.xml cycle; the n-th check-in of a cycle gives day n, whatever the
// days between, and the cycle starts again after its last day. The check-in itself has
// no reply: the client sees the pushes of what the rewards change. Kept in two columns of
// the Player row. Main thread only; no lock.

#include <cstdint>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class Checkin : public PlayerLogic {
  public:
    // The client's message kinds.
    enum : int {
        kGetCheckinState = 0,
        kGetCheckinStateReply = 1,
        kGetCheckin = 2,
    };

    // No check-in yet.
    explicit Checkin(Player* owner) : PlayerLogic(owner) {}
    LOGIC_CLASS_ID(Checkin, PlayerLogic)

    int GetLogicId() const override { return emLogic_Checkin; }
    std::string GetName() const override { return "Checkin"; }
    // The row's "checkin" and "checkintime".
    void DBRead(Talvik::Data& row) override;
    void OnMessage(int protocol, Talvik::Data& d) override;

    // The last check-in lies on another local calendar day than now (earlier, or later
    // when the clock was set back), or there was none.
    bool CanCheck() const;
    // Writes both columns.
    void Save();

    // The check-ins done in the current cycle; 0: the next one is day 1.
    int GetCheckin() const { return checkin_; }
    // Seconds since 1970 of the last check-in; 0: never.
    int64_t GetCheckinTime() const { return checkintime_; }

  private:
    // Reply: the request with "checkin" (the count) and "cancheck" (0 or 1).
    void C_QZ_GET_CHECKIN_STATE(Talvik::Data& d);
    // Takes the next day of the cycle; no reply.
    void C_QZ_GET_CHECKIN(Talvik::Data& d);

    int checkin_ = 0;
    int64_t checkintime_ = 0;
};
