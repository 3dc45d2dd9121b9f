/*
 * Implements the effect kinds. The shared code fills the report record and takes the display id
 * from the XML config, and each kind's Apply changes the target hero. The target must be set
 * before Apply, which dereferences it; SetSkill and SetBuff both set it. ToData runs later and
 * reads hero values as they stand at that time.
 */
#include "game/battle/effect.h"

#include <cstring>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/xml.h"
#include "game/battle/battle_group.h"
#include "game/battle/battle_hero.h"
#include "game/config/effect_xml.h"
#include "game/config/skill_xml.h"
#include "game/modules/saturate.h"

Talvik::Data Effect::ToData() {
    Talvik::Data d;
    if (const char* text = DebugText())
        d["调试"] = text;
    d["tempid"] = tempid;
    if (target != nullptr) {
        d["groupid"] = target->GetGroup()->groupid;
        d["pos"] = target->pos;
    }
    return d;
}

void Effect::SetSkill(int skill, BattleHero* hero) {
    // The target is set before the lookup, so it holds even when the entry is missing and tempid
    // keeps the kind number.
    target = hero;
    tinyxml2::XMLElement* entry = Talvik::SSingleton<Skill_xml>::Instance()->Get(skill);
    if (entry == nullptr) {
        Talvik::Printer()->Print("Effect::SetSkill Skill.xml没有技能,tempid=%d", skill);
        return;
    }
    ReadTempId(entry);
}

void Effect::SetBuff(int effect, BattleHero* hero) {
    target = hero;
    tinyxml2::XMLElement* entry = Talvik::SSingleton<Effect_xml>::Instance()->Get(effect);
    if (entry == nullptr) {
        Talvik::Printer()->Print("Effect::SetBuff Effect.xml没有效果,tempid=%d", effect);
        return;
    }
    ReadTempId(entry);
}

void Effect::ReadTempId(tinyxml2::XMLElement* element) {
    for (tinyxml2::XMLElement* child = element->FirstChildElement("Effect"); child != nullptr;
         child = child->NextSiblingElement("Effect")) {
        // Only the first child whose type matches this effect's kind counts.
        if (Talvik::Xml::GetAttribInt(child, "type") == type) {
            tempid = Talvik::Xml::GetAttribInt(child, "tempid");
            return;
        }
    }
}

void Effect_Hp::Apply() {
    target->ChangeHp(hp);
}

Talvik::Data Effect_Hp::ToData() {
    Talvik::Data d = Effect::ToData();
    d["hptype"] = hptype;
    d["hp"] = hp;
    return d;
}

void Effect_Death::Apply() {
    target->ClearBuffs();
}

Effect_AddBuff::Effect_AddBuff(std::unique_ptr<Buff> buff) : Effect(9), buff_(std::move(buff)) {
    // The buff's Effect.xml entry number becomes the display id directly, with no ReadTempId
    // lookup.
    tempid = buff_->effect;
}

void Effect_AddBuff::Apply() {
    for (auto& [buffId, held] : target->GetBuffs()) {
        if (held->IsSame(buff_.get())) {
            // Resetting count restarts the countdown of a bufftime 4 buff, so a renewed buff lasts
            // num full turn ends again.
            held->count = 0;
            held->Merge(buff_.get());
            // The search stops at the first match: the template is not added, and id reports the
            // held buff's id.
            id = buffId;
            return;
        }
    }
    // The template stays with this effect and the hero gets its own clone, so a later Merge
    // changes only the hero's copy.
    id = target->AddBuff(buff_->Clone());
}

Talvik::Data Effect_AddBuff::ToData() {
    Talvik::Data d = Effect::ToData();
    d["id"] = id;
    return d;
}

const char* Effect_AddBuff::DebugText() const {
    switch (buff_->type) {
        case 1:
            return "增加改变属性buff";
        case 2:
            return "增加改变血量buff";
        default:
            return nullptr;
    }
}

void Effect_Resurrection::Apply() {
    // This is half of hpmax, rounded toward zero by integer division: hpmax 101 gives 50.
    target->ChangeHp(target->hpmax / 2);
}

Talvik::Data Effect_Resurrection::ToData() {
    Talvik::Data d = Effect::ToData();
    // The value is recomputed from hpmax at write time, so it equals the applied amount only while
    // hpmax is unchanged.
    d["hp"] = target->hpmax / 2;
    return d;
}

void Effect_Anger::Apply() {
    target->ChangeAnger(anger);
}

Talvik::Data Effect_Anger::ToData() {
    Talvik::Data d = Effect::ToData();
    d["anger"] = anger;
    return d;
}

void Effect_HpMax::Apply() {
    // The maximum changes before the hit points, so the hit point change is made against the new
    // maximum.
    target->hpmax = saturated::Add(target->hpmax, change);
    target->ChangeHp(change);
}

Talvik::Data Effect_HpMax::ToData() {
    Talvik::Data d = Effect::ToData();
    d["hpmax"] = target->hpmax;
    d["hp"] = target->hp;
    return d;
}
