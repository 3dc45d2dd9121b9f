#pragma once
// One step of a hero's breakthrough, keyed by the count it reaches (1 for the first): the
// breakthrough stones, other heroes of the same template and silver it costs.
// Main thread only; no lock.

#include "game/config/keyed_excel.h"

struct st_Hero_Breach_E {
    int breachstone = 0;
    int heronum = 0;
    int silver = 0;
};

// Keyed by "num".
class Hero_Breach_E : public KeyedExcel<st_Hero_Breach_E> {
  public:
    Hero_Breach_E();

  protected:
    void ReadRecord(st_Hero_Breach_E* record) override;
};
