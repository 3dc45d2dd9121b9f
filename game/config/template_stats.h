#pragma once
// The values heroes and monsters share: the ten flat base attributes (attribute ids 1 to
// 19, odd) and the growth of hp, attack, defend and magic that a level-up adds. Main
// thread only.

namespace Talvik {
class Excel;
}

struct st_TemplateStats {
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

// Reads the columns "hp" to "brokenshield", then "hpup" to "magicup", in that order, from
// the table's current row.
void ReadTemplateStats(Talvik::Excel* table, st_TemplateStats* stats);
