#pragma once
// A forging material and the forging experience one of them gives to an item.
// Main thread only; no lock.

#include "game/config/keyed_excel.h"

struct st_Equipment_Forging_E {
    int exp = 0;
};

// Keyed by "tempid".
class Equipment_Forging_E : public KeyedExcel<st_Equipment_Forging_E> {
  public:
    Equipment_Forging_E();

  protected:
    void ReadRecord(st_Equipment_Forging_E* record) override;
};
