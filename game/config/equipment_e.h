#pragma once
// The four equipment template tables (item types 1 weapon, 2 armour, 3 ornament, 4 helm),
// keyed by template id. A worksheet decides by its columns which attributes its items
// carry: each flat attribute column it has ("hp" ... "brokenshield") gives every item an
// entry of that id, with its growth from the column named after it plus "up".
// Main thread only; no lock.

#include <string>

#include "game/config/config_enums.h"
#include "game/config/keyed_excel.h"
#include "game/modules/attribute.h"

struct st_Equipment_E {
    std::string name;
    emRank rank = emRank{};
    AttributeMap attribute;    // base values, one entry per attribute column
    AttributeMap attributeup;  // added to attribute at each level-up, same ids
};

// Keyed by "tempid".
class Equipment_E : public KeyedExcel<st_Equipment_E> {
  protected:
    explicit Equipment_E(const char* pFile);

    void ReadRecord(st_Equipment_E* record) override;
};

class Weapon_E : public Equipment_E {
  public:
    Weapon_E() : Equipment_E("Weapon_E.xlsm") {}
};

class Armour_E : public Equipment_E {
  public:
    Armour_E() : Equipment_E("Armour_E.xlsm") {}
};

class Ornament_E : public Equipment_E {
  public:
    Ornament_E() : Equipment_E("Ornament_E.xlsm") {}
};

class Helm_E : public Equipment_E {
  public:
    Helm_E() : Equipment_E("Helm_E.xlsm") {}
};
