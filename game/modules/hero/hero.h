#pragma once
// One hero of a player, one row of the SQL table HeroTable: its number, its four worn
// items and its skill positions around the shared hero values, and every statement that
// writes the row. Owned by the player's HeroTable. Main thread only; no lock.

#include <map>
#include <string>

#include "framework/foundation/data.h"
#include "game/modules/hero/hero_base.h"

class HeroTable;

class Hero : public _Hero {
  public:
    // The client's push of one level gained, as the HeroTable module.
    static constexpr int kLevelPush = 6;

    explicit Hero(HeroTable* owner) : owner_(owner) {}
    Hero(const Hero&) = delete;
    Hero& operator=(const Hero&) = delete;

    // A new hero of the template at level 1: the template's skill made first (position 1,
    // 0 when the skill cannot be made), then the row inserted. Requires: Hero_E has the
    // template (HeroTable::Add checks).
    virtual void Create(int newId, int newTempid);
    // A stored row. Null when it reads back; else, after printing it, the column that
    // does not: "drug", "drugusenum" or "skill".
    const char* DBRead(const Talvik::Data& row);
    // The full client form: the shared values, the id, the skills and items the player
    // still owns, and the totals.
    Talvik::Data ToData() override;
    // The keyed update of the changing values.
    void Save();
    // The growth values; nothing calls it yet.
    void SaveUp();
    // Experience toward the next levels: one push a level gained, then the save.
    // Nothing for a gain of 0 or less, or at the highest level.
    void AddExp(int n);
    void SetRank(int newRank);
    // n may be negative.
    void AddPotent(int n);
    void AddBreakthrough();
    void AddStar();
    void AddWxjj();
    void AddInedia();
    void SetWeapon(int item);
    void SetArmour(int item);
    void SetOrnament(int item);
    void SetHelm(int item);
    // Puts the skill at pos; a skill id of 0 empties the position. Writes the whole map.
    void SetSkill(int pos, int skillId);
    // The skill at the lowest position, the template's own, is this one. False for a hero
    // without skills.
    bool IsFirstSkill(int skillId) const;
    // drugusenum[key]; 0 when absent.
    int GetDrugUseNum(int key) const;
    // Holds the skill id at any position.
    bool HasSkill(int skillId) const;
    // Wears the item in any of the four positions.
    bool Wears(int item) const;

    // The Data text of the skill map ("" for an empty one), as the row stores it.
    std::string SkillText() const;

    int id = 0;
    int weapon = 0;
    int armour = 0;
    int ornament = 0;
    int helm = 0;
    std::map<int, int> skill;

  private:
    void SetItem(const char* column, int* field, int item);

    HeroTable* const owner_;
};
