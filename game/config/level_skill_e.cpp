/*
 * Reads each skill level-and-rank row's exp column.
 */
#include "game/config/level_skill_e.h"

Level_Skill_E::Level_Skill_E() : RankedLevelExcel("Level_Skill_E.xlsm") {}

void Level_Skill_E::ReadRecord(st_Level_Skill_E* record) {
    record->exp = ToNumber<int>("exp");
}
