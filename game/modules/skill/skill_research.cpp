/*
 * Handles the research request. It finds the skill and the research table row for the next
 * research level. It then checks that the player holds that row's count of the material named by
 * the setting def_research_material, and enough silver. Only then does it take both and call
 * HeroSkill::ResearchUp, which adds the template bonus and saves. The reply reuses the request,
 * with the new level and the skill's whole research map.
 */
#include "game/modules/skill/skill_research.h"

#include <cstdint>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "game/config/skill_research_e.h"
#include "game/core/core_settings.h"
#include "game/core/player/player.h"
#include "game/modules/player/client_request.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/material.h"
#include "game/modules/saturate.h"
#include "game/modules/skill/hero_skill.h"
#include "game/modules/skill/skill_table.h"

namespace {

void Refuse(int number) {
    Talvik::Printer()->Print("Skill_Research::C_QZ_RESEARCH_USE 错误%d", number);
}

}  // namespace

void Skill_Research::OnMessage(int protocol, Talvik::Data& d) {
    if (protocol == kUse)
        C_QZ_RESEARCH_USE(d);
}

void Skill_Research::C_QZ_RESEARCH_USE(Talvik::Data& d) {
    int skillid = 0;
    HeroSkill* skill = client_request::Int(d, "skillid", &skillid)
                           ? GetLogic<SkillTable>()->GetSkill(skillid)
                           : nullptr;
    if (skill == nullptr) {
        Refuse(1);
        return;
    }
    const Skill_Research_E* table = Talvik::SSingleton<Skill_Research_E>::Instance();
    const int researchlevel = skill->GetSkill()->researchlevel;
    // At or past the table's highest level, or with no row for the next one, there is
    // nothing to research toward: a table cut shorter by a reload holds a skill there.
    const st_Skill_Research_E* row =
        researchlevel < table->GetMax() ? table->Get(researchlevel + 1) : nullptr;
    if (row == nullptr) {
        Refuse(2);
        return;
    }
    const int material = SettingInt("def_research_material");
    Material* materials = GetLogic<Material>();
    // Material and silver are both checked before either is taken, so a refusal for silver leaves
    // the material untouched.
    if (materials->GetMaterial(material) < row->materialnum) {
        Refuse(3);
        return;
    }
    Gold* gold = GetLogic<Gold>();
    // Only this refusal answers the client; the other refusals are just printed.
    if (gold->GetSilver() < row->silver) {
        Refuse(4);
        d["code"] = 1;
        SendToClient(kUseReply, d);
        return;
    }

    // The negation is done in 64 bits, so negating a row value cannot overflow int before ToInt
    // holds it to range.
    materials->AddMaterial(material, saturated::ToInt(-static_cast<int64_t>(row->materialnum)));
    gold->AddSilver(saturated::ToInt(-static_cast<int64_t>(row->silver)));
    skill->ResearchUp();
    Talvik::Data research;
    // The explicit type makes research a table even when the skill has no research attributes, so
    // the client gets an empty table.
    research.SetType(Talvik::DATA_TABLE);
    for (const auto& [attribute, value] : skill->GetSkill()->research)
        research[static_cast<int>(attribute)] = value;
    d["code"] = 0;
    d["researchlevel"] = skill->GetSkill()->researchlevel;
    d["research"] = research;
    SendToClient(kUseReply, d);
}
