/*
 * Handles the client's forge request: it finds the item and a forging material, checks that the
 * item can still rise, takes one unit of the material and adds its exp to the item's forging exp.
 * A loop then turns that exp into forging levels along the forging level table. Each level adds
 * the kind's step, read from the settings, to one attribute of the item's forging map. The item is
 * then saved, and the reply carries its forging state.
 */
#include "game/modules/equipment/equipment_forging.h"

#include <cstdint>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "game/config/equipment_forging_e.h"
#include "game/config/level_equipment_forging_e.h"
#include "game/core/core_settings.h"
#include "game/core/player/player.h"
#include "game/modules/attribute.h"
#include "game/modules/equipment/equipment.h"
#include "game/modules/equipment/equipment_hero.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/player/client_request.h"
#include "game/modules/player/material.h"
#include "game/modules/saturate.h"

namespace {

// Get(n) is the row for forging level n, and its exp is what reaching n costs, as the loop in
// C_QZ_EF spends it.
const Level_Equipment_Forging_E* Levels() {
    return Talvik::SSingleton<Level_Equipment_Forging_E>::Instance();
}

// The attribute a kind's forging raises and its step, read now; false for a kind outside
// 1-4.
bool ForgingStep(int type, emAttribute* attribute, int64_t* step) {
    switch (type) {
        case Equipment::kWeapon:
            *attribute = emAttribute_attack;
            *step = SettingNumber("def_forging_Weapon");
            return true;
        case Equipment::kArmour:
            *attribute = emAttribute_defend;
            *step = SettingNumber("def_forging_Armour");
            return true;
        case Equipment::kOrnament:
            *attribute = emAttribute_magic;
            *step = SettingNumber("def_forging_Ornament");
            return true;
        case Equipment::kHelm:
            *attribute = emAttribute_hp;
            *step = SettingNumber("def_forging_Helm");
            return true;
        default:
            return false;
    }
}

// One forging level more on the item's kind's bonus.
void GrowForging(HeroEquipment* item) {
    emAttribute attribute{};
    int64_t step = 0;
    // For a kind outside 1-4 the item keeps the level it has just gained but gets no bonus.
    if (!ForgingStep(item->type, &attribute, &step))
        return;
    const auto found = item->forging.find(attribute);
    // A missing entry counts as 0. For example, attack 20 with a step of 10 becomes 30, and the
    // saturated add stops at the ends of the 64-bit range.
    item->forging[attribute] =
        saturated::Add(found != item->forging.end() ? found->second : 0, step);
}

}  // namespace

void Equipment_Forging::OnMessage(int protocol, Talvik::Data& d) {
    switch (protocol) {
        case kForge:
            C_QZ_EF(d);
            break;
        default:
            break;
    }
}

void Equipment_Forging::C_QZ_EF(Talvik::Data& d) {
    int id = 0;
    HeroEquipment* item =
        client_request::Int(d, "id", &id) ? GetLogic<EquipmentTable>()->GetEquipment(id) : nullptr;
    if (item == nullptr) {
        Talvik::Printer()->Print("Equipment_Forging::C_QZ_EF 错误1");
        return;
    }
    // A next level the table lacks is a top as well: the material would feed an item
    // that cannot rise.
    const int maxLevel = Levels()->GetMax();
    // Refused before the material is taken, so a refused request costs nothing.
    if (item->forginglevel >= maxLevel || Levels()->Get(item->forginglevel + 1) == nullptr) {
        Talvik::Printer()->Print("Equipment_Forging::C_QZ_EF 错误2");
        return;
    }
    int materialid = 0;
    const st_Equipment_Forging_E* feed =
        client_request::Int(d, "materialid", &materialid)
            ? Talvik::SSingleton<Equipment_Forging_E>::Instance()->Get(materialid)
            : nullptr;
    if (feed == nullptr) {
        Talvik::Printer()->Print("Equipment_Forging::C_QZ_EF 错误3");
        return;
    }
    Material* material = GetLogic<Material>();
    if (material->GetMaterial(materialid) <= 0) {
        Talvik::Printer()->Print("Equipment_Forging::C_QZ_EF 错误4");
        return;
    }
    // The count was at least 1 just above, so taking one never leaves it negative.
    material->AddMaterial(materialid, -1);
    item->forgingexp = saturated::Add(item->forgingexp, feed->exp);
    // One feed can cross several levels. For example, at level 2 with exp 5, a feed of 30 gives
    // 35; if level 3 needs 20, the item reaches level 3 with 15 left, and if level 4 needs 40 the
    // loop stops there.
    for (;;) {
        // A level missing below the top stops the rise; the experience waits for it.
        const st_Level_Equipment_Forging_E* next = Levels()->Get(item->forginglevel + 1);
        if (next == nullptr || item->forgingexp < next->exp)
            break;
        // forgingexp is at least next->exp here, so the 64-bit difference is never negative.
        item->forgingexp = saturated::ToInt(int64_t{item->forgingexp} - next->exp);
        ++item->forginglevel;
        GrowForging(item);
        if (item->forginglevel >= maxLevel) {
            // At the top, leftover exp is dropped because nothing is left to spend it on.
            item->forgingexp = 0;
            break;
        }
    }
    // Saved even when no level was gained, since the exp changed.
    item->Save();
    Talvik::Data reply;
    reply["id"] = item->id;
    reply["forginglevel"] = item->forginglevel;
    reply["forgingexp"] = item->forgingexp;
    reply["forging"] = item->ToData()["forging"];
    SendToClient(kForgeReply, reply);
}
