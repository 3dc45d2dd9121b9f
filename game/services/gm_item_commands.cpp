// A hero, item, skill or material given to one player; an unknown template is refused by
// the module and answered with an empty error text.
#include "framework/foundation/print_sys.h"
#include "game/core/player/player.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/player/material.h"
#include "game/modules/skill/skill_table.h"
#include "game/services/gm_commands.h"
#include "game/services/gm_request.h"

using gm_request::Int;
using gm_request::Int64;

namespace {

// Every hero has the default skill already.
constexpr int kDefaultSkill = 1;

}  // namespace

void addhero::Run(Talvik::Data& request) {
    Player* player = FindPlayer(Int64(request, "playerid"));
    // FindPlayer has already replied, or put the run off until the load, whenever it returns null,
    // so this returns without a reply of its own.
    if (player == nullptr) {
        return;
    }
    // A return of 0 means the hero table refused the template id; the reply carries an empty error
    // text.
    if (player->GetLogic<HeroTable>()->Add(Int(request, "tempid")) == 0) {
        Error("", -1);
        return;
    }
    Success(nullptr);
}

void addequipment::Run(Talvik::Data& request) {
    Player* player = FindPlayer(Int64(request, "playerid"));
    if (player == nullptr) {
        return;
    }
    // The type and template id are both passed on unchecked; the equipment table decides which
    // pairs it takes.
    if (player->GetLogic<EquipmentTable>()->Add(Int(request, "type"), Int(request, "tempid")) ==
        0) {
        Error("", -1);
        return;
    }
    Success(nullptr);
}

void addskill::Run(Talvik::Data& request) {
    Player* player = FindPlayer(Int64(request, "playerid"));
    if (player == nullptr) {
        return;
    }
    const int tempid = Int(request, "tempid");
    // Refused before SkillTable::Add, with a line printed for the operator; the reply is the same
    // empty error as any other refusal.
    if (tempid == kDefaultSkill) {
        Talvik::Printer()->Print("addskill 不能添加默认技能");
        Error("", -1);
        return;
    }
    if (player->GetLogic<SkillTable>()->Add(tempid) == 0) {
        Error("", -1);
        return;
    }
    Success(nullptr);
}

void addmaterial::Run(Talvik::Data& request) {
    Player* player = FindPlayer(Int64(request, "playerid"));
    if (player == nullptr) {
        return;
    }
    // AddMaterial reports success as a bool, unlike the Add calls above, which signal refusal with
    // 0; num is passed on as read, and a missing one reads as 0.
    if (!player->GetLogic<Material>()->AddMaterial(Int(request, "tempid"), Int(request, "num"))) {
        Error("", -1);
        return;
    }
    Success(nullptr);
}
