#pragma once
// The cost of raising a skill's research level to this level: units of the research
// material and silver.
// Main thread only; no lock.

#include "game/config/keyed_excel.h"

struct st_Skill_Research_E {
    int materialnum = 0;
    int silver = 0;
};

// Keyed by "level"; GetMax is the cap.
class Skill_Research_E : public LevelExcel<st_Skill_Research_E> {
  public:
    Skill_Research_E();

  protected:
    void ReadRecord(st_Skill_Research_E* record) override;
};
