#pragma once
// The values every hero-like object shares: the player's heroes, their battle copies and
// the computer's heroes. Template, level, experience, rank, potential, the ten flat base
// values, the growth of four of them per level and the hero's own attribute map; levels
// follow the table Level_Hero_E. Main thread only; no lock.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "framework/foundation/data.h"
#include "game/modules/attribute.h"

class _Hero {
  public:
    _Hero() = default;
    virtual ~_Hero() = default;

    // The template id and the Hero_E row's rank, base and growth values. Requires: the
    // row exists (HeroTable::Add checks).
    virtual void Init(int tempid);
    // The template id and the Monster_E row's base and growth values; rank is kept. A
    // template the table lacks leaves the values as they are.
    void InitMonster(int tempid);
    // A computer hero from its data file element: "tempid" (from 10000 a monster), the
    // levels from 2 to "level" gained as LevelUp gains them, then each value the element
    // names in place of the field of that name.
    void FromXml(tinyxml2::XMLElement* element);
    // The client form of the shared values.
    virtual Talvik::Data ToData();
    // Every value but the two maps, into out.
    void CopyTo(_Hero& out) const;
    // The hero's own value of a flat attribute: the base value with the hero's own flat
    // entry, scaled by its own ratio entry. 0 for a ratio id, strength or any other id.
    int64_t GetAttribute(emAttribute id) const;
    // One level more with its growth and potential. Nothing at the highest level, or when
    // Level_Hero_E has no row for the next level at the hero's rank.
    void LevelUp();
    // The template's name; "" when the template is missing.
    std::string GetName() const;
    // At or above the highest level of Level_Hero_E, so a table cut shorter by a reload
    // holds the hero there too.
    bool IsMaxLevel() const;

    // One int value of the hero under the name its row column and its data file attribute
    // share.
    struct IntField {
        const char* name;
        int _Hero::*field;
    };
    // exp, rank, potential, the counts, the ten base values and the four growth values:
    // what a stored row and a data file element both give by name.
    static const std::vector<IntField>& NamedIntFields();

    int tempid = 0;
    int level = 1;
    int exp = 0;
    int rank = 1;
    int potent = 0;
    int breakthrough = 0;
    int star = 0;
    int wxjj = 0;
    int inedia = 0;
    int hp = 0;
    int attack = 0;
    int defend = 0;
    int magic = 0;
    int crit = 0;
    int holdcrit = 0;
    int miss = 0;
    int hit = 0;
    int shield = 0;
    int brokenshield = 0;
    AttributeMap drug;
    std::map<int, int> drugusenum;
    int hpup = 0;
    int attackup = 0;
    int defendup = 0;
    int magicup = 0;
};
