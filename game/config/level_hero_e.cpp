/*
 * Reads each hero level-and-rank row's exp and potent columns as ints.
 */
#include "game/config/level_hero_e.h"

Level_Hero_E::Level_Hero_E() : RankedLevelExcel("Level_Hero_E.xlsm") {}

void Level_Hero_E::ReadRecord(st_Level_Hero_E* record) {
    record->exp = ToNumber<int>("exp");
    record->potent = ToNumber<int>("potent");
}
