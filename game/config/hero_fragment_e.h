#pragma once
// Hero fragments (materials): the hero template they assemble into, or 0 for a universal
// fragment, how many make one hero, and the hero rank a universal fragment stands in for.
// Main thread only; no lock.

#include "game/config/config_enums.h"
#include "game/config/keyed_excel.h"

struct st_Hero_Fragment_E {
    int hero_tempid = 0;
    int num = 0;
    emRank rank = emRank{};
};

// Keyed by "tempid".
class Hero_Fragment_E : public KeyedExcel<st_Hero_Fragment_E> {
  public:
    Hero_Fragment_E();

  protected:
    void ReadRecord(st_Hero_Fragment_E* record) override;
};
