#pragma once
// The player's action points (module 13), which adventure battles spend, and the start of
// the regeneration interval now running. A new player starts full. Saved with the
// player's common row save. Main thread only; no lock.

#include <cstdint>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class AT : public PlayerLogic {
  public:
    // Full: the setting "def_at_max"; no regeneration running.
    explicit AT(Player* owner);
    LOGIC_CLASS_ID(AT, PlayerLogic)

    int GetLogicId() const override { return emLogic_AT; }
    std::string GetName() const override { return "AT"; }
    // The row's "at" and "attime".
    void DBRead(Talvik::Data& row) override;

    // The points as stored; regeneration is not applied here.
    int GetStoredAT() const { return at_; }
    // Seconds since 1970 when the running interval started; 0 none.
    int64_t GetATTime() const { return attime_; }

  private:
    int at_ = 0;
    int64_t attime_ = 0;
};
