#pragma once
// The VIP money needed to rise from the VIP level below to this one.
// Main thread only; no lock.

#include "game/config/keyed_excel.h"

struct st_Level_Vip_E {
    int money = 0;
};

// Keyed by "level"; GetMax is the cap.
class Level_Vip_E : public LevelExcel<st_Level_Vip_E> {
  public:
    Level_Vip_E();

  protected:
    void ReadRecord(st_Level_Vip_E* record) override;
};
