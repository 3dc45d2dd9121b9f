#pragma once
// The forging experience an item needs to rise from the forging level below to this one.
// Main thread only; no lock.

#include "game/config/keyed_excel.h"

struct st_Level_Equipment_Forging_E {
    int exp = 0;
};

// Keyed by "level"; GetMax is the cap.
class Level_Equipment_Forging_E : public LevelExcel<st_Level_Equipment_Forging_E> {
  public:
    Level_Equipment_Forging_E();

  protected:
    void ReadRecord(st_Level_Equipment_Forging_E* record) override;
};
