/*
 * Reads each VIP level row's money column as an int.
 */
#include "game/config/level_vip_e.h"

Level_Vip_E::Level_Vip_E() : LevelExcel("Level_Vip_E.xlsm") {}

void Level_Vip_E::ReadRecord(st_Level_Vip_E* record) {
    record->money = ToNumber<int>("money");
}
