/*
 * Reads each skill fragment row's skill_tempid: the skill the fragment belongs to.
 */
#include "game/config/skill_fragment_e.h"

Skill_Fragment_E::Skill_Fragment_E() : KeyedExcel("Skill_Fragment_E.xlsm", "tempid") {}

void Skill_Fragment_E::ReadRecord(st_Skill_Fragment_E* record) {
    record->skill_tempid = ToNumber<int>("skill_tempid");
}
