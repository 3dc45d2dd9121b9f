/*
 * Fills one hero breakthrough step per row: the stones, same-template heroes and silver it costs,
 * each read as an int.
 */
#include "game/config/hero_breach_e.h"

Hero_Breach_E::Hero_Breach_E() : KeyedExcel("Hero_Breach_E.xlsm", "num") {}

void Hero_Breach_E::ReadRecord(st_Hero_Breach_E* record) {
    record->breachstone = ToNumber<int>("breachstone");
    record->heronum = ToNumber<int>("heronum");
    record->silver = ToNumber<int>("silver");
}
