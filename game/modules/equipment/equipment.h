#pragma once
// An equipment item of one of the four kinds (1 weapon, 2 armour, 3 ornament, 4 helm):
// made from its kind's template, levelled along its kind's level table. Computer
// opponents build bare items from XML; a player's items are HeroEquipment. Main thread
// only; no lock.

#include <tinyxml2.h>

#include <cstdint>

#include "framework/foundation/data.h"
#include "game/modules/attribute.h"

struct st_Equipment_E;

class Equipment {
  public:
    enum : int {
        kWeapon = 1,
        kArmour = 2,
        kOrnament = 3,
        kHelm = 4,
    };

    Equipment() = default;
    Equipment(const Equipment&) = default;
    Equipment& operator=(const Equipment&) = default;
    // Virtual, so that an item is whole when deleted through this type.
    virtual ~Equipment() = default;

    // Sets the kind and template and copies the template's rank and attribute maps.
    // A template the kind's table lacks changes nothing but the two ids; callers check
    // first (Template).
    virtual void Init(int type, int tempid);
    virtual Talvik::Data ToData();
    // One level more, each attribute growing by its growth, unless the item is at its
    // kind's highest level or above it, or the level table has no row for the next
    // level at the item's rank. Values stop at the ends of the 64-bit range.
    virtual void LevelUp();

    // A computer opponent's item: the template, levelled up to "level", then "exp" and
    // "rank" when given, then an "Attribute" and an "Attributeup" element below it, when
    // present, replace the maps.
    void FromXml(tinyxml2::XMLElement* element);
    // The attribute's own value plus its forging bonus.
    int64_t GetAttribute(emAttribute id) const;
    // Whether LevelUp would raise the level.
    bool CanLevelUp() const;

    // The kind's template row, or null for an unknown kind or template.
    static const st_Equipment_E* Template(int type, int tempid);
    // The largest level of the kind's level table; 0 for an unknown kind or empty table.
    static int GetMaxLevel(int type);
    // The exp to reach the level at the rank; 0 for an unknown kind or a missing row.
    static int GetLevelExp(int type, int level, int rank);
    // Whether the kind's level table has a row for the level at the rank.
    static bool HasLevel(int type, int level, int rank);

    int type = 0;
    int tempid = 0;
    int level = 1;
    int exp = 0;
    int rank = 1;
    int64_t value = 0;
    AttributeMap attribute;
    AttributeMap attributeup;
    AttributeMap forging;
    int forginglevel = 0;
    int forgingexp = 0;
};
