/*
 * Reads a monster row: its name and skill, then the shared base and growth columns through
 * ReadTemplateStats.
 */
#include "game/config/monster_e.h"

#include "game/config/template_stats.h"

Monster_E::Monster_E() : KeyedExcel("Monster_E.xlsm", "tempid") {}

void Monster_E::ReadRecord(st_Monster_E* record) {
    record->name = ToString("name");
    record->skill = ToNumber<int>("skill");
    ReadTemplateStats(this, record);
}
