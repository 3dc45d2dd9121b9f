#pragma once
// The player's action points (module 13), which adventure battles spend, and the start of
// the regeneration interval now running: one point per "def_at_minute" minutes up to the
// cap "def_at_max". A new player starts full. Saved with the player's common row save.
// Main thread only; no lock.

#include <cstdint>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class AT : public PlayerLogic {
  public:
    // The push to the client after every change of the points.
    enum : int { kATChanged = 0 };

    // Full: the setting "def_at_max"; no regeneration running.
    explicit AT(Player* owner);
    LOGIC_CLASS_ID(AT, PlayerLogic)

    int GetLogicId() const override { return emLogic_AT; }
    std::string GetName() const override { return "AT"; }
    // The row's "at" and "attime". Points below the cap with no clock running start the
    // clock now; the start goes out with the next save.
    void DBRead(Talvik::Data& row) override;
    // {"at", "maxat"}, after the regeneration that is due; while the clock runs also "1",
    // the seconds to the next point, and "2", the seconds until the cap is reached.
    Talvik::Data GetData() override;

    // Applies the regeneration that is due, saving when it changed anything, and returns
    // the points.
    int GetAT();
    // Adds n points (a negative n spends, never below 0; nothing caps a gain), saves and
    // pushes the new state.
    void AddAT(int n);
    // Raises the points to the cap; nothing when they are there already.
    void FillAT();
    // The common save of the player's shared Player-row values.
    void Save();

    // The points as stored; regeneration is not applied here.
    int GetStoredAT() const { return at_; }
    // Seconds since 1970 when the running interval started; 0 none.
    int64_t GetATTime() const { return attime_; }

  private:
    // Starts the clock now when the points are below the cap and none runs: without it
    // points once spent would never come back.
    void StartClock(int max, int minute);

    int at_ = 0;
    int64_t attime_ = 0;
};
