#pragma once
// The hero templates, keyed by template id (9999 and below; monsters lie above): name,
// rank, first skill, race, the ten flat base attributes and the growth of four of them
// per level. Main thread only; no lock.

#include <string>

#include "game/config/config_enums.h"
#include "game/config/keyed_excel.h"

struct st_Hero_E {
    std::string name;
    emRank rank = emRank{};
    int skill = 0;
    int race = 0;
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
class Hero_E : public KeyedExcel<st_Hero_E> {
  public:
    Hero_E();

  protected:
    void ReadRecord(st_Hero_E* record) override;
};
