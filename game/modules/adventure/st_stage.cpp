#include "game/modules/adventure/st_stage.h"

#include <cstdint>
#include <vector>

#include "framework/foundation/tools.h"
#include "game/modules/saturate.h"

void st_Stage::FromString(const std::string& text) {
    const std::vector<int64_t> list = Talvik::Tools::StringToInt64List(text);
    // A text cut short (written by hand, or by an older server) must not read past the
    // list: what it lacks is 0.
    star = list.size() > 0 ? saturated::ToInt(list[0]) : 0;
    battlenum = list.size() > 1 ? saturated::ToInt(list[1]) : 0;
}

std::string st_Stage::ToString() const {
    return Talvik::Tools::Int64ListToString({star, battlenum});
}
