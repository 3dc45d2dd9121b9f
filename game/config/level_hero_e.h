#pragma once
// A hero's levels at each rank: the experience to rise from the level below, and the
// potential points gained on reaching the level. Main thread only; no lock.

#include "game/config/ranked_level_excel.h"

struct st_Level_Hero_E {
    int exp = 0;
    int potent = 0;
};

// Keyed by "level", then "rank"; GetMax is the cap.
class Level_Hero_E : public RankedLevelExcel<st_Level_Hero_E> {
  public:
    Level_Hero_E();

  protected:
    void ReadRecord(st_Level_Hero_E* record) override;
};
