#pragma once
// A skill fragment (a material) and the skill template it belongs to.
// Main thread only; no lock.

#include "game/config/keyed_excel.h"

struct st_Skill_Fragment_E {
    int skill_tempid = 0;
};

// Keyed by "tempid".
class Skill_Fragment_E : public KeyedExcel<st_Skill_Fragment_E> {
  public:
    Skill_Fragment_E();

  protected:
    void ReadRecord(st_Skill_Fragment_E* record) override;
};
