/*
 * Reads each skill book row's exp column: the experience one book gives.
 */
#include "game/config/skill_enlightenment_e.h"

Skill_Enlightenment_E::Skill_Enlightenment_E()
    : KeyedExcel("Skill_Enlightenment_E.xlsm", "tempid") {}

void Skill_Enlightenment_E::ReadRecord(st_Skill_Enlightenment_E* record) {
    record->exp = ToNumber<int>("exp");
}
