/*
 * Reads each forging material's row, keeping only its "exp" column.
 */
#include "game/config/equipment_forging_e.h"

Equipment_Forging_E::Equipment_Forging_E() : KeyedExcel("Equipment_Forging_E.xlsm", "tempid") {}

void Equipment_Forging_E::ReadRecord(st_Equipment_Forging_E* record) {
    record->exp = ToNumber<int>("exp");
}
