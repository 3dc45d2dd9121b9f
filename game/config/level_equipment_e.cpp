/*
 * Serves as the one reader for all four item-type level tables; each row gives only exp.
 */
#include "game/config/level_equipment_e.h"

Level_Equipment_E::Level_Equipment_E(const char* pFile) : RankedLevelExcel(pFile) {}

void Level_Equipment_E::ReadRecord(st_Level_Equipment_E* record) {
    record->exp = ToNumber<int>("exp");
}
