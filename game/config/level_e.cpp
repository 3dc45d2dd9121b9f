/*
 * Reads each player level row's experience and three money columns as ints.
 */
#include "game/config/level_e.h"

Level_E::Level_E() : LevelExcel("Level_E.xlsm") {}

void Level_E::ReadRecord(st_Level_E* record) {
    record->exp = ToNumber<int>("exp");
    record->gold = ToNumber<int>("gold");
    record->silver = ToNumber<int>("silver");
    record->bindgold = ToNumber<int>("bindgold");
}
