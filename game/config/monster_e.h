#pragma once
// The monster templates (the computer's heroes), keyed by template id above 9999: a
// hero template without rank and race. Main thread only; no lock.

#include <string>

#include "game/config/keyed_excel.h"

struct st_Monster_E {
    std::string name;
    int skill = 0;
    int hp = 0;
    int attack = 0;
    int defend = 0;
    int magic = 0;
    int crit = 0;
    int holdcrit = 0;
    int miss = 0;
    int hit = 0;
    int shield = 0;
    int brokenshield = 0;
    int hpup = 0;
    int attackup = 0;
    int defendup = 0;
    int magicup = 0;
};

// Keyed by "tempid".
class Monster_E : public KeyedExcel<st_Monster_E> {
  public:
    Monster_E();

  protected:
    void ReadRecord(st_Monster_E* record) override;
};
