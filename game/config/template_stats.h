#pragma once
// The columns heroes and monsters share after their own: the ten flat base attributes
// from "hp" to "brokenshield", then the growth of hp, attack, defend and magic, read in
// that order into the record's fields of the same names. Main thread only.

#include "framework/runtime/excel.h"

template <class Record>
void ReadTemplateStats(Talvik::Excel* table, Record* record) {
    record->hp = table->ToNumber<int>("hp");
    record->attack = table->ToNumber<int>("attack");
    record->defend = table->ToNumber<int>("defend");
    record->magic = table->ToNumber<int>("magic");
    record->crit = table->ToNumber<int>("crit");
    record->holdcrit = table->ToNumber<int>("holdcrit");
    record->miss = table->ToNumber<int>("miss");
    record->hit = table->ToNumber<int>("hit");
    record->shield = table->ToNumber<int>("shield");
    record->brokenshield = table->ToNumber<int>("brokenshield");
    record->hpup = table->ToNumber<int>("hpup");
    record->attackup = table->ToNumber<int>("attackup");
    record->defendup = table->ToNumber<int>("defendup");
    record->magicup = table->ToNumber<int>("magicup");
}
