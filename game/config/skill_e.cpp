#include "game/config/skill_e.h"

#include <cmath>
#include <limits>

Skill_E::Skill_E() : KeyedExcel("Skill_E.xlsm", "tempid") {}

void Skill_E::ReadRecord(st_Skill_E* record) {
    record->name = ToString("name");
    record->rank = static_cast<emRank>(ToNumber<int>("rank"));
    record->type = ToNumber<int>("type");
    record->range = ToNumber<int>("range");
    record->usetype = ToNumber<int>("usetype");
    // Truncated as the product falls in double precision: 0.57 gives 5699.
    const double ratio = std::trunc(ToNumber<double>("ratio") * 10000.0);
    // A product outside int has no defined conversion: refuse the row instead.
    if (!(ratio >= std::numeric_limits<int>::min() && ratio <= std::numeric_limits<int>::max()))
        DataAssert("Skill_E::ReadExcel 错误1,ratio=%g", ratio / 10000.0);
    record->ratio = static_cast<int>(ratio);
    // A research text that does not parse keeps what was stored before the fault; the
    // row is kept either way.
    ParseAttribute(record->research, ToString("research"));
}
