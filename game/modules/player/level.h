#pragma once
// The player's level (module 11): the level, the exp gathered toward the next one, and the
// levels whose reward is waiting to be taken. Level and exp are saved with the player's
// common row save. Main thread only; no lock.

#include <set>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class Level : public PlayerLogic {
  public:
    // Level 1, no exp, no pending rewards.
    explicit Level(Player* owner);
    LOGIC_CLASS_ID(Level, PlayerLogic)

    int GetLogicId() const override { return emLogic_Level; }
    std::string GetName() const override { return "Level"; }
    // The row's "level", "exp" and "levelreward" (a list of levels).
    void DBRead(Talvik::Data& row) override;

    int GetLevel() const { return level_; }
    int GetExp() const { return exp_; }
    // The levels whose reward is pending, ascending.
    const std::set<int>& GetLevelReward() const { return levelreward_; }

  private:
    int level_ = 1;
    int exp_ = 0;
    std::set<int> levelreward_;
};
