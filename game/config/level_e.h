#pragma once
// The player's levels: the experience to rise from the level below, and the money paid on
// reaching the level (each amount only when above 0).
// Main thread only; no lock.

#include "game/config/keyed_excel.h"

struct st_Level_E {
    int exp = 0;
    int gold = 0;
    int silver = 0;
    int bindgold = 0;
};

// Keyed by "level"; GetMax is the cap.
class Level_E : public LevelExcel<st_Level_E> {
  public:
    Level_E();

  protected:
    void ReadRecord(st_Level_E* record) override;
};
