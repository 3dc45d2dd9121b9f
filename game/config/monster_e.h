#pragma once
// The monster templates (the computer's heroes), keyed by template id above 9999: a
// hero template without rank and race. Main thread only; no lock.

#include <string>

#include "game/config/keyed_excel.h"
#include "game/config/template_stats.h"

// With the base values and their growth (st_TemplateStats), read after these fields.
struct st_Monster_E : st_TemplateStats {
    std::string name;
    int skill = 0;
};

// Keyed by "tempid".
class Monster_E : public KeyedExcel<st_Monster_E> {
  public:
    Monster_E();

  protected:
    void ReadRecord(st_Monster_E* record) override;
};
