/*
 * Builds the battle copy of one hero from a player's hero or a virtual hero, then computes its
 * battle values and keeps its battle state. FromHero and FromVirtualHero copy the base fields,
 * copy each worn item and clone each skill into the hero's own containers, then call
 * CalcAttributes. CalcAttributes writes each flat attribute through the member pointer that Field
 * returns. GetAttribute layers the attribute buffs on top of those values. ChangeHp and
 * ChangeAnger clamp every change and return the amount actually applied. AddBuff numbers the buffs
 * so that they can later be removed by id.
 */
#include "game/battle/battle_hero.h"

#include <algorithm>
#include <cinttypes>
#include <climits>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "game/battle/battle_math.h"
#include "game/battle/battle_settings.h"
#include "game/battle/virtual_player.h"
#include "game/core/player/player.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/hero/hero.h"
#include "game/modules/hero/hero_attribute.h"
#include "game/modules/saturate.h"
#include "game/modules/skill/skill_table.h"

namespace {

using IntField = int _Hero::*;

// The field of the flat attribute id (1, 3, ..., 19).
IntField Field(int id) {
    // The member pointer lets CalcAttributes and GetAttribute write and read any flat attribute
    // through one code path; every other id gives null, so callers keep to the odd ids listed.
    switch (id) {
        case emAttribute_hp:
            return &_Hero::hp;
        case emAttribute_attack:
            return &_Hero::attack;
        case emAttribute_defend:
            return &_Hero::defend;
        case emAttribute_magic:
            return &_Hero::magic;
        case emAttribute_crit:
            return &_Hero::crit;
        case emAttribute_holdcrit:
            return &_Hero::holdcrit;
        case emAttribute_miss:
            return &_Hero::miss;
        case emAttribute_hit:
            return &_Hero::hit;
        case emAttribute_shield:
            return &_Hero::shield;
        case emAttribute_brokenshield:
            return &_Hero::brokenshield;
        default:
            return nullptr;
    }
}

}  // namespace

// The setting is read when the hero is built, so a script reload changes only heroes built after
// it.
BattleHero::BattleHero(BattleGroup* group, int position)
    : pos(position), anger(battle_settings::AngleInit()), group_(group) {}

void BattleHero::FromHero(Player* player, Hero* hero) {
    hero->CopyTo(*this);
    name = hero->GetName();
    EquipmentTable* items = player->GetLogic<EquipmentTable>();
    // The four worn slots; a slot holding 0 is empty and is neither looked up nor printed.
    for (const int id : {hero->weapon, hero->armour, hero->ornament, hero->helm}) {
        if (id == 0)
            continue;
        // A player without an equipment table is treated like one missing each item.
        const HeroEquipment* item = items != nullptr ? items->GetEquipment(id) : nullptr;
        if (item == nullptr) {
            Talvik::Printer()->Print("BattleHero::FromHero 装备不存在,playerid=%" PRId64
                                     ",heroid=%d,id=%d",
                                     player->GetPlayerID(), hero->id, id);
            continue;
        }
        // The battle keeps its own Equipment copy, so the player's item is not touched by anything
        // the battle does.
        items_.push_back(std::make_unique<Equipment>(static_cast<const Equipment&>(*item)));
    }
    SkillTable* skills = player->GetLogic<SkillTable>();
    for (const auto& [slot, id] : hero->skill) {
        // A hero whose template has no skill keeps its first slot holding 0: no skill,
        // not a missing one (skill rows are numbered from 1).
        if (id == 0)
            continue;
        HeroSkill* owned = skills != nullptr ? skills->GetSkill(id) : nullptr;
        if (owned == nullptr || owned->GetSkill() == nullptr) {
            Talvik::Printer()->Print("BattleHero::FromHero 技能不存在,playerid=%" PRId64
                                     ",heroid=%d,id=%d",
                                     player->GetPlayerID(), hero->id, id);
            continue;
        }
        // The clone is stored under the hero's slot number, so the slot order decides the order in
        // which skills are found later.
        skills_[slot] = owned->GetSkill()->Clone();
    }
    // Runs last because the totals depend on the items and skills collected above.
    CalcAttributes();
}

void BattleHero::FromVirtualHero(VirtualHero* hero) {
    hero->CopyTo(*this);
    name = hero->name;
    for (const std::unique_ptr<Equipment>& item : hero->GetEquipment())
        items_.push_back(std::make_unique<Equipment>(*item));
    for (const auto& [key, skill] : hero->GetSkills())
        skills_[key] = skill->Clone();
    CalcAttributes();
}

void BattleHero::CalcAttributes() {
    std::vector<const Equipment*> items;
    for (const std::unique_ptr<Equipment>& item : items_)
        items.push_back(item.get());
    std::map<int, const Skill*> skills;
    for (const auto& [slot, skill] : skills_)
        skills[slot] = skill.get();
    // Only the odd ids are flat values; GetAttribute reads id + 1 as the ratio of id, so even ids
    // are never written here.
    for (int id = emAttribute_hp; id <= emAttribute_brokenshield; id += 2) {
        const int64_t total =
            GetBattleHeroAttribute(*this, items, skills, static_cast<emAttribute>(id));
        this->*Field(id) = saturated::ToInt(total);
    }
    // A hero whose sum is below 0 starts dead rather than with hit points it could
    // never lose.
    hp = std::max(hp, 0);
    // Setting the maximum after the clamp means a hero that starts at 0 has a maximum of 0, and
    // ChangeHp can never heal it.
    hpmax = hp;
}

int64_t BattleHero::GetAttribute(int id) const {
    // hp is excluded here; callers read hp directly.
    if (id < emAttribute_attack || id > emAttribute_brokenshield || id % 2 == 0)
        return 0;
    int64_t v = this->*Field(id);
    for (const auto& [buffId, buff] : buffs_) {
        (void)buffId;
        // Only type 1 buffs change attributes; the cast skips a type 1 buff that is not an
        // Attribute_Buff.
        if (buff->type != 1)
            continue;
        const auto* attribute = dynamic_cast<const Attribute_Buff*>(buff.get());
        if (attribute == nullptr)
            continue;
        // A buff counts only where its attributetype matches, either as the flat id or as the
        // ratio id + 1. Buffs apply in id order: base 100, then buff 1 on id 3 with value 20, then
        // buff 2 on id 4 with value 5000, gives 120 and then 180; the reverse order gives 150 and
        // then 170.
        v = saturated::Add(v, attribute->GetValue(id));
        // The whole sum is truncated, not the product alone: 100 with a ratio of -50
        // gives 99.5 and so 99.
        const double f = static_cast<double>(v);
        v = battle_math::Truncate(f + f * static_cast<double>(attribute->GetValue(id + 1)) / 10000);
    }
    return v;
}

int64_t BattleHero::ChangeHp(int64_t delta) {
    // The top is held within [0, INT_MAX] so that the cast back to int stays in range. For
    // example, hp 30, hpmax 100 and a delta of -50 gives 0 and returns -30.
    const int64_t top = std::min<int64_t>(std::max<int64_t>(hpmax, 0), INT_MAX);
    const int64_t next =
        std::clamp<int64_t>(saturated::Add(static_cast<int64_t>(hp), delta), 0, top);
    const int64_t change = next - hp;
    hp = static_cast<int>(next);
    return change;
}

int BattleHero::ChangeAnger(int delta) {
    const int max = battle_settings::AngleMax();
    // The sum saturates instead of wrapping. For example, with a maximum of 100, anger 90 plus 30
    // gives 100 and returns 10.
    int next = saturated::Add(anger, delta);
    if (next < 0)
        next = 0;
    else if (next > max)
        next = max;
    const int change = next - anger;
    anger = next;
    return change;
}

int BattleHero::AddBuff(std::unique_ptr<Buff> buff) {
    // The ids of buffs still held never change. After the highest id is removed, that id is handed
    // out again: with {1, 3} the next is 4; removing 4 and adding again gives 4.
    const int id = buffs_.empty() ? 1 : buffs_.rbegin()->first + 1;
    buffs_[id] = std::move(buff);
    return id;
}

bool BattleHero::IsStunned() const {
    // Any buff whose type is 3 counts, whatever its class.
    for (const auto& [id, buff] : buffs_) {
        (void)id;
        if (buff->type == 3)
            return true;
    }
    return false;
}

// Items, skills and buffs are not part of this record.
Talvik::Data BattleHero::ToData() {
    Talvik::Data d;
    d["tempid"] = tempid;
    d["pos"] = pos;
    d["name"] = name;
    d["hp"] = hp;
    d["rank"] = rank;
    return d;
}
