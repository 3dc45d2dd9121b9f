/*
 * Reads a fragment row: the target hero template, the count that makes one hero, and the rank,
 * whose int is cast to emRank.
 */
#include "game/config/hero_fragment_e.h"

Hero_Fragment_E::Hero_Fragment_E() : KeyedExcel("Hero_Fragment_E.xlsm", "tempid") {}

void Hero_Fragment_E::ReadRecord(st_Hero_Fragment_E* record) {
    record->hero_tempid = ToNumber<int>("hero_tempid");
    record->num = ToNumber<int>("num");
    record->rank = static_cast<emRank>(ToNumber<int>("rank"));
}
