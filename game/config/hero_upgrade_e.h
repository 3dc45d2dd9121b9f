#pragma once
// An experience item (a material) and the hero experience one of them gives.
// Main thread only; no lock.

#include "game/config/keyed_excel.h"

struct st_Hero_Upgrade_E {
    int exp = 0;
};

// Keyed by "tempid".
class Hero_Upgrade_E : public KeyedExcel<st_Hero_Upgrade_E> {
  public:
    Hero_Upgrade_E();

  protected:
    void ReadRecord(st_Hero_Upgrade_E* record) override;
};
