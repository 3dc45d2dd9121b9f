/*
 * Reads each fragment row's three columns and answers the item-type query, treating an absent
 * tempid as type 0.
 */
#include "game/config/equipment_fragment_e.h"

Equipment_Fragment_E::Equipment_Fragment_E() : KeyedExcel("Equipment_Fragment_E.xlsm", "tempid") {}

int Equipment_Fragment_E::GetEquipmentType(int tempid) const {
    const st_Equipment_Fragment_E* record = Get(tempid);
    return record != nullptr ? record->equipment_type : 0;
}

void Equipment_Fragment_E::ReadRecord(st_Equipment_Fragment_E* record) {
    record->equipment_type = ToNumber<int>("equipment_type");
    // The template id is stored unchecked against the equipment tables.
    record->equipment_tempid = ToNumber<int>("equipment_tempid");
    record->num = ToNumber<int>("num");
}
