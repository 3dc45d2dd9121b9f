/*
 * Reads each research level row's material count and silver as ints, keyed by level.
 */
#include "game/config/skill_research_e.h"

Skill_Research_E::Skill_Research_E() : LevelExcel("Skill_Research_E.xlsm") {}

void Skill_Research_E::ReadRecord(st_Skill_Research_E* record) {
    record->materialnum = ToNumber<int>("materialnum");
    record->silver = ToNumber<int>("silver");
}
