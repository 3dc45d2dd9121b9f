#include "game/modules/skill/skill_enlightenment.h"

#include <algorithm>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "game/config/level_skill_e.h"
#include "game/config/skill_enlightenment_e.h"
#include "game/core/player/player.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/player/client_request.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/material.h"
#include "game/modules/saturate.h"
#include "game/modules/skill/hero_skill.h"
#include "game/modules/skill/skill_table.h"

namespace {

void Refuse(int number) {
    Talvik::Printer()->Print("Skill_Enlightenment::C_QZ_SE_USE 错误%d", number);
}

void Reply(Skill_Enlightenment* logic, Talvik::Data& d, int code) {
    d["code"] = code;
    logic->SendToClient(Skill_Enlightenment::kUseReply, d);
}

}  // namespace

void Skill_Enlightenment::OnMessage(int protocol, Talvik::Data& d) {
    if (protocol == kUse)
        C_QZ_SE_USE(d);
}

int64_t Skill_Enlightenment::EmbodiedExp(const HeroSkill& skill) {
    const Level_Skill_E* levels = Talvik::SSingleton<Level_Skill_E>::Instance();
    const Skill* values = skill.GetSkill();
    int64_t exp = values->exp;
    // No level past the table's highest has a row: a stored level far above it adds
    // nothing more, and the loop stays short.
    const int top = std::min(values->level, levels->GetMax());
    for (int level = 2; level <= top; ++level) {
        if (const st_Level_Skill_E* row = levels->Get(level, static_cast<emRank>(values->rank)))
            exp = saturated::Add(exp, static_cast<int64_t>(row->exp));
    }
    return exp;
}

void Skill_Enlightenment::C_QZ_SE_USE(Talvik::Data& d) {
    SkillTable* skills = GetLogic<SkillTable>();
    int skillid = 0;
    HeroSkill* skill =
        client_request::Int(d, "skillid", &skillid) ? skills->GetSkill(skillid) : nullptr;
    if (skill == nullptr) {
        Refuse(1);
        return;
    }
    if (skill->IsMaxLevel()) {
        Reply(this, d, 1);
        return;
    }
    const bool book = d["iscanwubook"].IsNumber() && d["iscanwubook"].ToNumber() != 0;
    int id = 0;
    const bool haveId = client_request::Int(d, "id", &id);

    Material* materials = GetLogic<Material>();
    int64_t gain = 0;
    HeroSkill* fed = nullptr;
    if (book) {
        const st_Skill_Enlightenment_E* row =
            haveId ? Talvik::SSingleton<Skill_Enlightenment_E>::Instance()->Get(id) : nullptr;
        // A book of negative exp would take exp and pay silver for it: it is no book.
        if (row == nullptr || row->exp < 0) {
            Refuse(2);
            return;
        }
        if (materials->GetMaterial(id) == 0) {
            Refuse(3);
            return;
        }
        gain = row->exp;
    } else {
        fed = haveId ? skills->GetSkill(id) : nullptr;
        // The raised skill cannot feed itself (it would be gone before it gains), and a
        // skill a hero uses, its own first skill included, would leave that hero holding
        // a skill that no longer exists.
        HeroTable* heros = GetLogic<HeroTable>();
        if (fed == nullptr || fed == skill || (heros != nullptr && heros->GetSkillOwner(id) != 0)) {
            Refuse(4);
            return;
        }
        gain = EmbodiedExp(*fed);
    }
    // One silver a point; silver never passes the int range, so a dearer price is
    // always too much.
    const int64_t price = gain;
    Gold* gold = GetLogic<Gold>();
    if (gold->GetSilver() < price) {
        Reply(this, d, 2);
        return;
    }

    if (book) {
        materials->AddMaterial(id, -1);
    } else {
        skills->Delete(id);
    }
    gold->AddSilver(saturated::ToInt(-price));
    skill->AddExp(saturated::ToInt(gain));
    skill->Save();
    d["code"] = 0;
    d["level"] = skill->GetSkill()->level;
    d["exp"] = skill->GetSkill()->exp;
    SendToClient(kUseReply, d);
}
