#pragma once
// The player's level (module 11): the level, the exp gathered toward the next one, and the
// levels whose Level.xml reward is waiting to be taken. Exp raises the level by the level
// table, paying each new level's money and refilling the action points; levels 4 to 6 of
// the line-up and the extra hero open by level. Level and exp are saved with the player's
// common row save. Main thread only; no lock.

#include <set>
#include <string>

#include "framework/foundation/data.h"
#include "game/core/logic/logic.h"

class Level : public PlayerLogic {
  public:
    // The client's message kinds and the pushes.
    enum : int {
        kLevelChanged = 0,  // push: GetData after exp changed
        kLevelUp = 1,       // push: one per level gained, with its money
        kGetLevel = 2,
        kGetLevelReply = 3,  // the pending reward levels
        kGetLevelReward = 4,
    };

    // Level 1, no exp, no pending rewards.
    explicit Level(Player* owner);
    LOGIC_CLASS_ID(Level, PlayerLogic)

    int GetLogicId() const override { return emLogic_Level; }
    std::string GetName() const override { return "Level"; }
    // The row's "level", "exp" and "levelreward" (a list of levels); a list that does not
    // read back fails the player's load.
    void DBRead(Talvik::Data& row) override;
    void OnMessage(int protocol, Talvik::Data& d) override;
    // {"level", "exp", "maxlevel", "expup" (when the next level has a row), "maxheropos",
    // "canuseherox"}.
    Talvik::Data GetData() override;

    // 6, 5 or 4 from the levels of the settings "def_level_hero_6", "_5", "_4"; else 3.
    int GetMaxHeroPos() const;
    // From the level of the setting "def_level_herox".
    bool CanUseHerox() const;
    // Adds exp (a negative n takes it away, never a level) and rises while the next level's
    // row is covered; nothing at the highest level. Pushes and saves.
    void AddExp(int n);
    // The common save of the player's shared Player-row values.
    void Save();
    // The pending reward levels, as one list text in their own column.
    void SaveLevelReward();

    int GetLevel() const { return level_; }
    // Memory only; the caller saves (the GM's level command).
    void SetLevel(int level) { level_ = level; }
    int GetExp() const { return exp_; }
    // The levels whose reward is pending, ascending.
    const std::set<int>& GetLevelReward() const { return levelreward_; }

  private:
    void C_QZ_GET_LEVEL(Talvik::Data& d);
    void C_QZ_GET_LEVEL_REWARD(Talvik::Data& d);
    // One level gained: its money, its push, the action points, its pending reward.
    void LevelUp();

    int level_ = 1;
    int exp_ = 0;
    std::set<int> levelreward_;
};
