/*
 * Reads a hero template row: its name, rank, skill and race, then the base and growth columns it
 * shares with monsters.
 */
#include "game/config/hero_e.h"

#include "game/config/template_stats.h"

Hero_E::Hero_E() : KeyedExcel("Hero_E.xlsm", "tempid") {}

void Hero_E::ReadRecord(st_Hero_E* record) {
    record->name = ToString("name");
    record->rank = static_cast<emRank>(ToNumber<int>("rank"));
    record->skill = ToNumber<int>("skill");
    record->race = ToNumber<int>("race");
    ReadTemplateStats(this, record);
}
