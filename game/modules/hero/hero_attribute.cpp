/*
 * Adds up one attribute of a hero as a flat part and a ratio part, then applies the ratio once in
 * Total. Both entry points start from the hero's own value through _Hero::GetAttribute, drugs
 * included. Items then go through AddItem, and skills are added directly. The two differ in where
 * items and skills come from, and in reading the skill's GetAttribute or its GetResearch.
 */
#include "game/modules/hero/hero_attribute.h"

#include <cmath>

#include "game/battle/skill.h"
#include "game/core/player/player.h"
#include "game/modules/equipment/equipment.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/hero/hero.h"
#include "game/modules/saturate.h"
#include "game/modules/skill/hero_skill.h"
#include "game/modules/skill/skill_table.h"

namespace {

// The flat and ratio sums of one attribute as they are gathered.
struct Sum {
    emAttribute id;
    // The paired ratio attribute, or 0 when there is none; 0 skips every ratio read.
    int ratioId;
    int64_t flat = 0;
    int64_t ratio = 0;

    Sum(const _Hero& hero, emAttribute attribute)
        : id(attribute),
          ratioId(GetRatioAttribute(attribute)),
          flat(hero.GetAttribute(attribute)) {}

    void AddItem(const Equipment& item) {
        flat = saturated::Add(flat, item.GetAttribute(id));
        if (ratioId != 0)
            ratio = saturated::Add(ratio, item.GetAttribute(static_cast<emAttribute>(ratioId)));
    }

    // flat + flat × ratio / 10000 in floating point, truncated toward zero and held to
    // the 64-bit range: items and skills read from data files can be any size.
    int64_t Total() const {
        const double f = static_cast<double>(flat);
        // Example: flat 1000 with ratio 2500 gives 1000 + 1000 × 0.25 = 1250.
        const double total = std::trunc(f + f * (static_cast<double>(ratio) / 10000.0));
        // 2^63 is the first double past the range; -2^63 is its last.
        if (total >= 9223372036854775808.0)
            return INT64_MAX;
        if (total <= -9223372036854775808.0)
            return INT64_MIN;
        return static_cast<int64_t>(total);
    }
};

}  // namespace

int64_t GetHeroAttribute(Player* player, const Hero& hero, emAttribute id) {
    Sum sum(hero, id);
    const EquipmentTable* items = player != nullptr ? player->GetLogic<EquipmentTable>() : nullptr;
    if (items != nullptr) {
        // Empty positions (0) and ids the player no longer owns add nothing.
        for (int item : {hero.weapon, hero.armour, hero.ornament, hero.helm}) {
            if (item == 0)
                continue;
            if (const Equipment* equipment = items->GetEquipment(item))
                sum.AddItem(*equipment);
        }
    }
    SkillTable* skills = player != nullptr ? player->GetLogic<SkillTable>() : nullptr;
    if (skills != nullptr) {
        for (const auto& [pos, skillId] : hero.skill) {
            (void)pos;
            // A skill id of 0, an id the table lacks, or a held skill without a battle skill is
            // skipped.
            const HeroSkill* held = skillId != 0 ? skills->GetSkill(skillId) : nullptr;
            Skill* skill = held != nullptr ? held->GetSkill() : nullptr;
            if (skill == nullptr)
                continue;
            sum.flat = saturated::Add(sum.flat, skill->GetAttribute(id));
            if (sum.ratioId != 0)
                sum.ratio = saturated::Add(sum.ratio, skill->GetAttribute(sum.ratioId));
        }
    }
    return sum.Total();
}

int64_t GetBattleHeroAttribute(const _Hero& hero, const std::vector<const Equipment*>& items,
                               const std::map<int, const Skill*>& skills, emAttribute id) {
    Sum sum(hero, id);
    for (const Equipment* item : items) {
        if (item != nullptr)
            sum.AddItem(*item);
    }
    for (const auto& [pos, skill] : skills) {
        (void)pos;
        if (skill == nullptr)
            continue;
        // The research bonus replaces GetAttribute here, so the two totals can differ for the same
        // hero.
        sum.flat = saturated::Add(sum.flat, skill->GetResearch(id));
        if (sum.ratioId != 0)
            sum.ratio = saturated::Add(sum.ratio, skill->GetResearch(sum.ratioId));
    }
    return sum.Total();
}
