#include "game/modules/equipment/equipment_strengthen.h"

#include <algorithm>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/tools.h"
#include "game/core/core_settings.h"
#include "game/core/player/player.h"
#include "game/modules/equipment/equipment.h"
#include "game/modules/equipment/equipment_hero.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/player/client_request.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/level.h"
#include "game/modules/saturate.h"

namespace {

int64_t Setting(NumberSettingName name) {
    return SettingNumber(name);
}

}  // namespace

void Equipment_Strengthen::OnMessage(int protocol, Talvik::Data& d) {
    switch (protocol) {
        case kStrengthen:
            C_QZ_ES(d);
            break;
        default:
            break;
    }
}

int Equipment_Strengthen::GetSilverCost(int level) {
    return saturated::ToInt(SilverCost(level));
}

int64_t Equipment_Strengthen::SilverCost(int level) {
    return saturated::AddTimes(Setting("def_strengthen_silver_base"),
                               Setting("def_strengthen_silver_level"), int64_t{level} - 1);
}

void Equipment_Strengthen::C_QZ_ES(Talvik::Data& d) {
    int id = 0;
    HeroEquipment* item =
        client_request::Int(d, "id", &id) ? GetLogic<EquipmentTable>()->GetEquipment(id) : nullptr;
    if (item == nullptr) {
        Talvik::Printer()->Print("Equipment_Strengthen::C_QZ_ES 错误1");
        return;
    }
    if (item->level >= GetLogic<Level>()->GetLevel()) {
        d["code"] = 2;
        SendToClient(kStrengthenReply, d);
        return;
    }
    // At or above the highest level (the table may have shrunk under a stored item), or
    // stopped by a level its table lacks for the item's rank: nothing to rise to, so no
    // silver for nothing.
    const int maxLevel = Equipment::GetMaxLevel(item->type);
    if (item->level >= maxLevel || !item->CanLevelUp()) {
        d["code"] = 3;
        SendToClient(kStrengthenReply, d);
        return;
    }
    const int64_t fewest = Setting("def_strengthen_level_1");
    const int64_t most = Setting("def_strengthen_level_2");
    if (fewest > most) {
        Talvik::Printer()->Print("Equipment_Strengthen::C_QZ_ES 错误2");
        return;
    }
    // The start-up check holds both settings to a range the draw takes.
    int n = Talvik::Tools::RandomInt(static_cast<int>(fewest), static_cast<int>(most));
    n = std::min(n, maxLevel - item->level);
    // The rise ends at the first level the table lacks for the item's rank.
    int reachable = 0;
    while (reachable < n &&
           Equipment::HasLevel(item->type, item->level + reachable + 1, item->rank))
        ++reachable;
    n = reachable;
    // One price whatever n; a price past the int range is more than any purse.
    const int64_t cost = SilverCost(item->level);
    Gold* gold = GetLogic<Gold>();
    if (gold->GetSilver() < cost) {
        d["code"] = 1;
        SendToClient(kStrengthenReply, d);
        return;
    }
    gold->AddSilver(static_cast<int>(-cost));
    for (int i = 0; i < n; ++i)
        item->LevelUp();
    d["code"] = 0;
    d["level"] = n;
    d["attribute"] = item->ToData()["attribute"];
    SendToClient(kStrengthenReply, d);
}
