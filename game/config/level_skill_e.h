#pragma once
// A skill's levels at each rank: the experience to rise from the level below.
// Main thread only; no lock.

#include "game/config/ranked_level_excel.h"

struct st_Level_Skill_E {
    int exp = 0;
};

// Keyed by "level", then "rank"; GetMax is the cap.
class Level_Skill_E : public RankedLevelExcel<st_Level_Skill_E> {
  public:
    Level_Skill_E();

  protected:
    void ReadRecord(st_Level_Skill_E* record) override;
};
