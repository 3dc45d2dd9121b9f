/*
 * Checks hero attribute totals against values worked out by hand from the hero's own numbers, the
 * items it wears and its skills, both for a player's stored hero and for a battle hero built in
 * memory. The player case loads one weapon and one skill row from Others and finds them by the ids
 * the hero holds. The battle case passes items and skills directly, including null entries and
 * values whose sums leave the 64-bit range.
 */
#include "game/modules/hero/hero_attribute.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "framework/foundation/data.h"
#include "game/battle/skill.h"
#include "game/core/logic/em_logic.h"
#include "game/core/player/player.h"
#include "game/modules/equipment/equipment.h"
#include "game/modules/hero/hero.h"
#include "game/modules/hero/hero_base.h"
#include "game/modules/hero/hero_table.h"
#include "modules/hero/hero_fixture.h"

namespace {

using korvath_test::StoredHero;
using Talvik::Data;

class HeroAttributeTest : public korvath_test::HeroTest {
  protected:
    // Item 7, a weapon of attack 20 and attack ratio 15 %; skill 3, a resurrection whose
    // research gives hp 7 and hp ratio 10 %.
    static Data Others() {
        // Rows keyed by logic id, in the form the player's load reads them; here the attribute
        // strings give ratios as fractions.
        Data others;
        Data item;
        item["playerid"] = 42301;
        item["id"] = 7;
        item["type"] = 1;
        item["tempid"] = 101;
        item["level"] = 1;
        item["exp"] = 0;
        item["rank"] = 1;
        item["attribute"] = "attack=20,attack_ratio=0.15";
        item["attributeup"] = "attack=2";
        others[static_cast<int>(emLogic_EquipmentTable)].Push(item);
        Data skill;
        skill["playerid"] = 42301;
        skill["id"] = 3;
        skill["tempid"] = 4;
        skill["level"] = 1;
        skill["exp"] = 0;
        skill["rank"] = 4;
        skill["researchlevel"] = 1;
        skill["research"] = "hp=7,hp_ratio=0.1";
        others[static_cast<int>(emLogic_SkillTable)].Push(skill);
        return others;
    }
};

// The player's hero: its own value (hp 500, attack 100), what it wears and what its skills
// give; ids naming nothing the player owns add nothing.
TEST_F(HeroAttributeTest, AHerosTotalsAddItsItemsAndSkillsAndSkipWhatThePlayerLacks) {
    struct Case {
        const char* name;
        int weapon;
        const char* skill;
        int64_t hp;
        int64_t attack;
    };
    // Weapon: 100 + 20 = 120, then 120 × 1.15 = 138. Skill: 500 + 7 = 507, then 507 × 1.1 = 557.7,
    // held as 557. Weapon 99 and skill 42 name nothing the player owns and add nothing.
    const Case cases[] = {
        {"nothing worn or held", 0, "", 500, 100},
        {"the weapon: 120 and 15 % of it", 7, "", 500, 138},
        {"a weapon the player lacks", 99, "", 500, 100},
        {"the skill: 507 and 10 % of it", 0, "{[1]=0,[2]=3}", 557, 100},
        {"a skill the player lacks", 0, "{[1]=0,[2]=42}", 500, 100},
        {"both", 7, "{[1]=3}", 557, 138},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, {StoredHero{.id = 1, .skill = c.skill, .weapon = c.weapon}}, Others());
        ASSERT_FALSE(player.LoadFailed());
        Hero* hero = Of(player)->GetHero(1);
        ASSERT_NE(hero, nullptr);
        EXPECT_EQ(GetHeroAttribute(&player, *hero, emAttribute_hp), c.hp);
        EXPECT_EQ(GetHeroAttribute(&player, *hero, emAttribute_attack), c.attack);
        // ToData must show the same totals, and defend, which nothing here raises, stays at the
        // hero's own 50.
        Data shown = hero->ToData();
        EXPECT_EQ(shown["hp"].ToNumber(), c.hp);
        EXPECT_EQ(shown["attack"].ToNumber(), c.attack);
        EXPECT_EQ(shown["defend"].ToNumber(), 50);
    }
}

// A battle hero's copies: skills give their research only, so the max-hp skill's value
// stays out; null entries add nothing; totals stop at the ends of the 64-bit range.
TEST_F(HeroAttributeTest, ABattleHerosTotalsTakeTheSkillsResearchOnly) {
    _Hero hero;
    hero.hp = 500;
    hero.attack = 100;
    Equipment weapon;
    weapon.attribute[emAttribute_attack] = 20;
    // In memory a ratio is in ten-thousandths: 1500 is the 15 % written as 0.15 in Others, and
    // 10000 adds the whole value again.
    weapon.attribute[emAttribute_attack_ratio] = 1500;
    Equipment huge;
    huge.attribute[emAttribute_attack] = INT64_MAX;
    huge.attribute[emAttribute_attack_ratio] = 10000;
    Equipment sunk;
    sunk.attribute[emAttribute_attack] = INT64_MIN;
    sunk.attribute[emAttribute_attack_ratio] = 10000;
    // The max-hp kind at level 1 (value 1000), with research hp 7 and hp ratio 10 %.
    std::unique_ptr<Skill> hpMax = FromXml(R"(<Skill tempid="5" level="1"/>)");
    ASSERT_NE(hpMax, nullptr);
    hpMax->research[emAttribute_hp] = 7;
    hpMax->research[emAttribute_hp_ratio] = 1000;
    ASSERT_EQ(hpMax->GetAttribute(emAttribute_hp), 1007) << "its own part holds the value";

    struct Case {
        const char* name;
        std::vector<const Equipment*> items;
        std::map<int, const Skill*> skills;
        emAttribute id;
        int64_t total;
    };
    // The max-hp skill gives 500 + 7 = 507, then 507 × 1.1 = 557, leaving out its own 1000. Two
    // huge or two sunk items push the sum past the 64-bit range, and the total is held at that
    // end.
    const Case cases[] = {
        {"own attack", {}, {}, emAttribute_attack, 100},
        {"attack 20 and 15 %", {&weapon}, {}, emAttribute_attack, 138},
        {"a null item and skill", {nullptr}, {{2, nullptr}}, emAttribute_attack, 100},
        {"the max-hp skill: research only", {}, {{1, hpMax.get()}}, emAttribute_hp, 557},
        {"the max-hp skill adds no attack", {}, {{1, hpMax.get()}}, emAttribute_attack, 100},
        {"past the top", {&huge, &huge}, {}, emAttribute_attack, INT64_MAX},
        {"past the bottom", {&sunk, &sunk}, {}, emAttribute_attack, INT64_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetBattleHeroAttribute(hero, c.items, c.skills, c.id), c.total);
    }
}

}  // namespace
