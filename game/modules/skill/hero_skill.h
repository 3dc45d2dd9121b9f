#pragma once
// One skill a player owns, one row of the SQL table SkillTable: the row's identity and its
// statements around the battle skill object that holds the values (template, level,
// experience, rank, research and the kind's parameters). Owned by the player's
// SkillTable. Main thread only; no lock.

#include <memory>

#include "framework/foundation/data.h"
#include "game/battle/skill.h"

class SkillTable;

class HeroSkill {
  public:
    // No id and no skill object until Create or DBRead.
    explicit HeroSkill(SkillTable* owner) : owner_(owner) {}
    HeroSkill(const HeroSkill&) = delete;
    HeroSkill& operator=(const HeroSkill&) = delete;

    // A stored row. Null when it reads back; else the column that does not: "tempid" when
    // the template no longer makes a skill object, "research" or "data" when the text does
    // not read back (the skill object has printed which).
    const char* DBRead(const Talvik::Data& row);
    // A new skill of the template at level 1, inserted at once. Requires: Skill::Create
    // makes an object of tempid (SkillTable::Add checks).
    void Create(int id, int tempid);
    // The keyed update of every value of the row.
    void Save();
    // Experience toward the next levels, one kind-4 push for each level gained, then one
    // save. Nothing for a gain of 0 or less, or a skill at the highest level.
    void AddExp(int n);
    // One research level more, with the template's research bonus added once more; then
    // the save. The caller checks the research table.
    void ResearchUp();
    // The skill's client form, its "id", "maxlevel" and, below the maximum, "expup".
    Talvik::Data ToData();

    int GetId() const { return id_; }
    // The battle skill object; null before Create or DBRead.
    Skill* GetSkill() const { return skill_.get(); }
    // The skill is at its levels' maximum: at or above the largest level of the level
    // table, so a table cut shorter by a reload holds it there too.
    bool IsMaxLevel() const;

  private:
    SkillTable* const owner_;
    int id_ = 0;
    std::unique_ptr<Skill> skill_;
};
