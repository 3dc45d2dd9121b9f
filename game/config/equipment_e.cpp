#include "game/config/equipment_e.h"

#include <cstdint>
#include <string>

namespace {

struct OptionalAttribute {
    const char* column;
    emAttribute id;
};

// The flat attributes an item may carry, in the order their columns are read.
const OptionalAttribute kAttributes[] = {
    {"hp", emAttribute_hp},         {"attack", emAttribute_attack},
    {"defend", emAttribute_defend}, {"magic", emAttribute_magic},
    {"crit", emAttribute_crit},     {"holdcrit", emAttribute_holdcrit},
    {"miss", emAttribute_miss},     {"hit", emAttribute_hit},
    {"shield", emAttribute_shield}, {"brokenshield", emAttribute_brokenshield},
};

}  // namespace

Equipment_E::Equipment_E(const char* pFile) : KeyedExcel(pFile, "tempid") {}

void Equipment_E::ReadRecord(st_Equipment_E* record) {
    record->name = ToString("name");
    record->rank = static_cast<emRank>(ToNumber<int>("rank"));
    for (const OptionalAttribute& attribute : kAttributes) {
        if (!HaveColumn(attribute.column))
            continue;
        record->attribute[attribute.id] = int64_t{ToNumber<int>(attribute.column)};
        // A present attribute needs its growth column: a missing one fails the row.
        const std::string up = std::string(attribute.column) + "up";
        record->attributeup[attribute.id] = int64_t{ToNumber<int>(up)};
    }
}
