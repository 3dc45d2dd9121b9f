#pragma once
// A skill book (a material) and the skill experience one of them gives.
// Main thread only; no lock.

#include "game/config/keyed_excel.h"

struct st_Skill_Enlightenment_E {
    int exp = 0;
};

// Keyed by "tempid".
class Skill_Enlightenment_E : public KeyedExcel<st_Skill_Enlightenment_E> {
  public:
    Skill_Enlightenment_E();

  protected:
    void ReadRecord(st_Skill_Enlightenment_E* record) override;
};
