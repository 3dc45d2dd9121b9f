#pragma once
// One side of a battle: the player (group 1) or its opponent (group 2), with its id, name,
// dex and its battle heroes by position (a dead hero stays until the rule replaces or
// removes it), and the spare hero not yet in play. Owned by its battle. Main thread only;
// no lock.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/foundation/data.h"
#include "game/battle/battle_hero.h"

class Battle;
class Player;
class VirtualPlayer;

class BattleGroup {
  public:
    BattleGroup(Battle* battle, int groupid) : battle_(battle), groupid(groupid) {}
    BattleGroup(const BattleGroup&) = delete;
    BattleGroup& operator=(const BattleGroup&) = delete;

    // The player's line-up in ascending position, at most maxheronum heroes (no limit
    // when it is 0 or less), then the spare. A line-up hero the player no longer has is
    // skipped, printed.
    void FromPlayer(Player* player, int maxheronum);
    void FromVirtualPlayer(VirtualPlayer* opponent, int maxheronum);
    // {"playerid", "name", "dex", "hero": {position: the hero's ToData}}; dead heroes
    // still in play are listed, the spare is not.
    Talvik::Data ToData();
    // The hero at the position, alive or dead; null when the position is empty.
    BattleHero* GetHero(int position) const;
    // The battle's other side.
    BattleGroup* GetEnemy() const;

    Battle* GetBattle() const { return battle_; }
    std::map<int, std::unique_ptr<BattleHero>>& GetHeroes() { return heroes_; }
    BattleHero* GetHerox() const { return herox_.get(); }
    // Takes the spare out; null when there is none.
    std::unique_ptr<BattleHero> TakeHerox() { return std::move(herox_); }

    // Whether a side that brought taken line-up heroes also brings its spare: it counts
    // under the limit, so a limit of 7 is six line-up heroes and the spare.
    static bool TakesSpare(int taken, int maxheronum) {
        return maxheronum <= 0 || taken < maxheronum;
    }

  private:
    Battle* const battle_;

  public:
    const int groupid;
    int64_t playerid = 0;
    std::string name;
    int dex = 0;

  private:
    std::map<int, std::unique_ptr<BattleHero>> heroes_;
    std::unique_ptr<BattleHero> herox_;
};
