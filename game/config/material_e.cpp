/*
 * Reads a material row's name and type, and checks the type against kMinType to kMaxType.
 */
#include "game/config/material_e.h"

Material_E::Material_E() : KeyedExcel("Material_E.xlsm", "tempid") {}

void Material_E::ReadRecord(st_Material_E* record) {
    record->name = ToString("name");
    record->type = ToNumber<int>("type");
    if (record->type < kMinType || record->type > kMaxType)
        DataAssert("Material_E::ReadExcel 错误1");
}
