/*
 * Reads each forging level row's exp column; LevelExcel supplies the "level" key and the cap.
 */
#include "game/config/level_equipment_forging_e.h"

Level_Equipment_Forging_E::Level_Equipment_Forging_E()
    : LevelExcel("Level_Equipment_Forging_E.xlsm") {}

void Level_Equipment_Forging_E::ReadRecord(st_Level_Equipment_Forging_E* record) {
    record->exp = ToNumber<int>("exp");
}
