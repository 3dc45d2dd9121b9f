#pragma once
// The hero templates, keyed by template id (9999 and below; monsters lie above): name,
// rank, first skill, race, the ten flat base attributes and the growth of four of them
// per level. Main thread only; no lock.

#include <string>

#include "game/config/config_enums.h"
#include "game/config/keyed_excel.h"
#include "game/config/template_stats.h"

// With the base values and their growth (st_TemplateStats), read after these fields.
struct st_Hero_E : st_TemplateStats {
    std::string name;
    emRank rank = emRank{};
    int skill = 0;
    int race = 0;
};

// Keyed by "tempid".
class Hero_E : public KeyedExcel<st_Hero_E> {
  public:
    Hero_E();

  protected:
    void ReadRecord(st_Hero_E* record) override;
};
