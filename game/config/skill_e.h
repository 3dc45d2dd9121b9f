#pragma once
// The skill templates, keyed by template id: name, rank, the kind, targets and timing the
// battle engine builds the skill by, the ratio in units of 1/10000, and the attribute
// bonus of one research level. Main thread only; no lock.

#include <string>

#include "game/config/config_enums.h"
#include "game/config/keyed_excel.h"
#include "game/modules/attribute.h"

struct st_Skill_E {
    std::string name;
    emRank rank = emRank{};
    int type = 0;     // 1 attack, 2 hp change, 3 buff, 4 resurrection, 5 hp maximum
    int range = 0;    // which targets it reaches, 1 to 8
    int usetype = 0;  // 1 at the opening of a battle, 2 and 3 in the turns
    int ratio = 0;    // the sheet's fraction times 10000, truncated toward zero
    AttributeMap research;
};

// Keyed by "tempid".
class Skill_E : public KeyedExcel<st_Skill_E> {
  public:
    Skill_E();

  protected:
    void ReadRecord(st_Skill_E* record) override;
};
