#include "game/modules/reward/reward_kinds.h"

#include <algorithm>
#include <climits>

#include "framework/foundation/print_sys.h"
#include "framework/runtime/loaders/xml.h"
#include "game/core/player/player.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/player/base_info.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/level.h"
#include "game/modules/player/material.h"
#include "game/modules/saturate.h"
#include "game/modules/skill/skill_table.h"

namespace {

using Talvik::Xml;

// The record's number under the key; 0 when absent or not a number.
int64_t Field(const Talvik::Data& d, const char* key) {
    for (int i = 0; i < d.GetNum(); ++i) {
        const Talvik::Data* k = d.GetKey(i);
        if (k->IsString() && k->Text() == key) {
            const Talvik::Data* v = d.GetValue(i);
            return v->IsNumber() ? v->ToNumber() : 0;
        }
    }
    return 0;
}

// An int field: out-of-range numbers give the nearest int, never their low 32 bits, so a
// wrong attachment cannot name another template or a negative count.
int IntField(const Talvik::Data& d, const char* key) {
    return saturated::ToInt(Field(d, key));
}

}  // namespace

void ValueReward::ReadXml(tinyxml2::XMLElement* pe) {
    value = Xml::GetAttribInt64(pe, "value");
}

void ValueReward::ReadData(const Talvik::Data& d) {
    value = Field(d, "value");
}

Talvik::Data ValueReward::ToData() {
    Talvik::Data d = Reward::ToData();
    d["value"] = value;
    return d;
}

int ValueReward::Amount() const {
    return saturated::ToInt(value);
}

void Reward_Power::Give(Player* player) {
    player->GetLogic<BaseInfo>()->AddPower(Amount());
}

void Reward_Dex::Give(Player* player) {
    player->GetLogic<BaseInfo>()->AddDex(Amount());
}

void Reward_Exp::Give(Player* player) {
    player->GetLogic<Level>()->AddExp(Amount());
}

void Reward_Gold::Give(Player* player) {
    player->GetLogic<Gold>()->AddGold(Amount());
}

void Reward_Silver::Give(Player* player) {
    player->GetLogic<Gold>()->AddSilver(Amount());
}

void Reward_Bindgold::Give(Player* player) {
    player->GetLogic<Gold>()->AddBindgold(Amount());
}

void Reward_Hero_Exp::Give(Player* player) {
    HeroTable* heros = player->GetLogic<HeroTable>();
    for (const auto& [pos, heroid] : player->GetLogic<BaseInfo>()->GetHero()) {
        // A line-up id can name a hero since removed: nobody to give it to.
        if (Hero* hero = heros->GetHero(heroid))
            hero->AddExp(Amount());
    }
}

void Reward_Hero::ReadXml(tinyxml2::XMLElement* pe) {
    tempid = Xml::GetAttribInt(pe, "tempid");
}

void Reward_Hero::ReadData(const Talvik::Data& d) {
    tempid = IntField(d, "tempid");
}

Talvik::Data Reward_Hero::ToData() {
    Talvik::Data d = Reward::ToData();
    d["tempid"] = tempid;
    return d;
}

void Reward_Hero::Give(Player* player) {
    // A template Hero_E lacks is printed by Add.
    player->GetLogic<HeroTable>()->Add(tempid);
}

void Reward_Equipment::ReadXml(tinyxml2::XMLElement* pe) {
    type = Xml::GetAttribInt(pe, "type");
    tempid = Xml::GetAttribInt(pe, "tempid");
}

void Reward_Equipment::ReadData(const Talvik::Data& d) {
    type = IntField(d, "type");
    tempid = IntField(d, "tempid");
}

Talvik::Data Reward_Equipment::ToData() {
    Talvik::Data d = Reward::ToData();
    d["type"] = type;
    d["tempid"] = tempid;
    return d;
}

void Reward_Equipment::Give(Player* player) {
    // An unknown kind or template prints its own line and gives nothing.
    player->GetLogic<EquipmentTable>()->Add(type, tempid);
}

void Reward_Skill::ReadXml(tinyxml2::XMLElement* pe) {
    tempid = saturated::ToInt(Xml::GetAttribInt64(pe, "tempid"));
}

void Reward_Skill::ReadData(const Talvik::Data& d) {
    tempid = IntField(d, "tempid");
}

Talvik::Data Reward_Skill::ToData() {
    Talvik::Data d = Reward::ToData();
    d["tempid"] = tempid;
    return d;
}

void Reward_Skill::Give(Player* player) {
    player->GetLogic<SkillTable>()->Add(tempid);
}

void Reward_Material::ReadXml(tinyxml2::XMLElement* pe) {
    tempid = Xml::GetAttribInt(pe, "tempid");
    num = Xml::GetAttribInt(pe, "num");
}

void Reward_Material::ReadData(const Talvik::Data& d) {
    tempid = IntField(d, "tempid");
    num = IntField(d, "num");
}

Talvik::Data Reward_Material::ToData() {
    Talvik::Data d = Reward::ToData();
    d["tempid"] = tempid;
    d["num"] = num;
    return d;
}

void Reward_Material::Give(Player* player) {
    // An unknown material is refused by the module, which is all the caller can learn.
    player->GetLogic<Material>()->AddMaterial(tempid, num);
}
