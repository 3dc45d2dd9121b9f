#pragma once
// The battle copy of one hero, a player's or a computer opponent's: private copies of
// its items and skills, its battle values computed once at the start, and the battle
// state (hit points, their maximum, anger and the buffs in effect). Owned by its side;
// the rule and the effects change it only through the operations below. Main thread only;
// no lock.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "game/battle/buff.h"
#include "game/battle/skill.h"
#include "game/modules/equipment/equipment.h"
#include "game/modules/hero/hero_base.h"

class BattleGroup;
class Hero;
class Player;
class VirtualHero;

class BattleHero : public _Hero {
  public:
    // Anger starts at the setting "def_battle_angle_init".
    BattleHero(BattleGroup* group, int pos);
    BattleHero(const BattleHero&) = delete;
    BattleHero& operator=(const BattleHero&) = delete;

    // The player's hero with copies of its worn items and clones of its skills. An item or
    // skill the player no longer owns is left out, printed.
    void FromHero(Player* player, Hero* hero);
    void FromVirtualHero(VirtualHero* hero);
    // Each flat attribute's battle total, summed in 64 bits and held to the int range (hit
    // points below 0 as 0); the maximum is the starting hit points.
    void CalcAttributes();
    // A flat attribute (3 to 19, odd) with the attribute buffs in ascending id, each adding
    // its flat value and then scaling by its ratio; 0 for hp and every other id.
    int64_t GetAttribute(int id) const;
    // The change actually made, hit points held to [0, hpmax].
    int64_t ChangeHp(int64_t delta);
    bool IsDead() const { return hp <= 0; }
    // The change actually made, anger held to [0, "def_battle_angle_max"].
    int ChangeAnger(int delta);
    // Stores the buff under the largest id + 1 (1 for the first); returns the id.
    int AddBuff(std::unique_ptr<Buff> buff);
    void ClearBuffs() { buffs_.clear(); }
    // Holds a buff that stops it from acting (type 3).
    bool IsStunned() const;
    // {"tempid", "pos", "name", "hp", "rank"}.
    Talvik::Data ToData() override;

    BattleGroup* GetGroup() const { return group_; }
    const std::map<int, std::unique_ptr<Skill>>& GetSkills() const { return skills_; }
    std::map<int, std::unique_ptr<Buff>>& GetBuffs() { return buffs_; }
    const std::vector<std::unique_ptr<Equipment>>& GetItems() const { return items_; }

    int pos;
    std::string name;
    int anger;
    int64_t hpmax = 0;

  private:
    BattleGroup* const group_;
    std::vector<std::unique_ptr<Equipment>> items_;
    std::map<int, std::unique_ptr<Skill>> skills_;
    std::map<int, std::unique_ptr<Buff>> buffs_;
};
