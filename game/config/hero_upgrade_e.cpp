/*
 * Reads each experience item row's single exp column into its record.
 */
#include "game/config/hero_upgrade_e.h"

Hero_Upgrade_E::Hero_Upgrade_E() : KeyedExcel("Hero_Upgrade_E.xlsm", "tempid") {}

void Hero_Upgrade_E::ReadRecord(st_Hero_Upgrade_E* record) {
    record->exp = ToNumber<int>("exp");
}
