#pragma once
// One skill as the battle engine and the hero modules see it: its template, level,
// experience, rank and research, and (by kind) a value that grows per level or a list of
// buffs. A player's skill owns one, a computer hero one per skill, a battle hero clones of
// its hero's; SSingleton<AttackSkill> is the default attack of a hero without a skill.
// The kind's type, range and use type are looked up in Skill_E at every call, so a
// reloaded table applies at once. Main thread only; no lock.

#include <tinyxml2.h>

#include <cstdint>
#include <memory>

#include "framework/foundation/data.h"
#include "game/modules/attribute.h"

class Skill {
  public:
    Skill() = default;
    virtual ~Skill() = default;
    Skill& operator=(const Skill&) = delete;

    // A new skill from its templates: the Skill_E rank, the kind's level-1 parameters
    // from Skill.xml. A missing row or entry is printed and leaves what it would set.
    virtual void Init(int id);
    // A skill named by an element ("tempid", optional "level", "exp", "rank",
    // "researchlevel" and the kind's overrides): Init, then one LevelUp for each level
    // from 2 to "level", at most to HighestLevel (a higher one is printed).
    virtual void ReadXml(tinyxml2::XMLElement* element);
    // A stored row: the values as stored, "research" in the attribute text form and the
    // kind's "data". False, after printing which column, when a text does not read back.
    virtual bool DBRead(const Talvik::Data& row);
    // The kind's parameters as the "data" column stores them; nil for the plain kind.
    virtual Talvik::Data GetParam();
    // The client form: "tempid", "level", "exp", "rank", "researchlevel", "research"
    // when there is any, then the kind's "attribute" and "attributeup".
    virtual Talvik::Data ToData();
    // A new skill of the same kind sharing nothing with this one.
    virtual std::unique_ptr<Skill> Clone();
    // One level more, with the kind's growth.
    virtual void LevelUp();
    // The skill's part of its hero's attribute outside battle.
    virtual int64_t GetAttribute(int attribute);

    // The research bonus alone; 0 when there is none.
    int64_t GetResearch(int attribute) const;
    // The Skill_E row's "type", "range" and "usetype"; 0 when the table has no row.
    int GetType() const;
    int GetRange() const;
    int GetUseType() const;

    // A new skill of the class of the template's Skill_E type, only constructed; null when
    // the table has no row or the type is not 1 to 5.
    static std::unique_ptr<Skill> Create(int id);
    // The skill table's highest level, at least 1: no skill the data names rises past it.
    static int HighestLevel();

    int tempid = 0;
    int level = 1;
    int exp = 0;
    int rank = 1;
    int researchlevel = 0;
    AttributeMap research;

  protected:
    Skill(const Skill&) = default;

    // The template's Skill.xml entry; null, after printing that it is missing, when none.
    static tinyxml2::XMLElement* Entry(int id);
    // The row's "data" text read into out (nil when empty); false after printing when
    // it is no Data text or holds something other than a table.
    static bool ReadParam(const Talvik::Data& row, Talvik::Data* out);
    // Prints that the row's "data" column does not read back.
    static void BadParam();
};
