#pragma once
// An item's levels at each rank, one table per item type (1 weapon, 2 armour, 3 ornament,
// 4 helm): the experience to rise from the level below. Main thread only; no lock.

#include "game/config/ranked_level_excel.h"

struct st_Level_Equipment_E {
    int exp = 0;
};

// Keyed by "level", then "rank"; GetMax is the cap.
class Level_Equipment_E : public RankedLevelExcel<st_Level_Equipment_E> {
  protected:
    explicit Level_Equipment_E(const char* pFile);

    void ReadRecord(st_Level_Equipment_E* record) override;
};

class Level_Weapon_E : public Level_Equipment_E {
  public:
    Level_Weapon_E() : Level_Equipment_E("Level_Weapon_E.xlsm") {}
};

class Level_Armour_E : public Level_Equipment_E {
  public:
    Level_Armour_E() : Level_Equipment_E("Level_Armour_E.xlsm") {}
};

class Level_Ornament_E : public Level_Equipment_E {
  public:
    Level_Ornament_E() : Level_Equipment_E("Level_Ornament_E.xlsm") {}
};

class Level_Helm_E : public Level_Equipment_E {
  public:
    Level_Helm_E() : Level_Equipment_E("Level_Helm_E.xlsm") {}
};
