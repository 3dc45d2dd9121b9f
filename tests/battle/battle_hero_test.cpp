// Battle heroes: attributes with buffs compounding in id order, hit points and anger held
// to their ranges, buff ids, the stun, and copies that leave their sources alone.
#include "game/battle/battle_hero.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "battle/battle_fixture.h"
#include "game/battle/battle_group.h"
#include "support/data_text.h"

namespace {

using korvath_test::BattleTest;

// The group has no owner and id 1. Heroes built on it take their group from here.
class BattleHeroTest : public BattleTest {
  protected:
    BattleGroup group_{nullptr, 1};

    // Each hero sits at position 1 of group_. Only its attack is set, so every other attribute
    // keeps its constructed value.
    std::unique_ptr<BattleHero> Hero(int attack) {
        auto hero = std::make_unique<BattleHero>(&group_, 1);
        hero->attack = attack;
        return hero;
    }
    // Type 1 makes the factory's buff an attribute buff. attributetype picks the attribute, and
    // value is either a flat amount or a ratio.
    static std::unique_ptr<Buff> AttributeBuff(int attributetype, int64_t value) {
        auto buff = std::make_unique<Attribute_Buff>();
        buff->type = 1;
        buff->attributetype = attributetype;
        buff->value = value;
        return buff;
    }
};

TEST_F(BattleHeroTest, AttributeBuffsAddThenScaleInIdOrder) {
    struct Row {
        const char* name;
        std::vector<std::pair<int, int64_t>> buffs;  // attributetype, value
        int id;
        int64_t expected;
    };
    // Flat ids add, and ratio 4 scales in units of 10000, in the order the buffs were added. Flat
    // 20 then 50 % gives (100+20)*1.5 = 180, while 50 % then flat 20 gives 100*1.5+20 = 170. Two
    // 10 % ratios compound to 100*1.1*1.1 = 121, and -20000 gives 100*(1-2) = -100. -50 gives
    // 99.5, cut to 99. Ids 1, 4 and 21 read 0.
    const std::vector<Row> rows = {
        {"no buff", {}, 3, 100},
        {"flat 20 then ratio 5000", {{3, 20}, {4, 5000}}, 3, 180},
        {"ratio 5000 then flat 20", {{4, 5000}, {3, 20}}, 3, 170},
        {"two ratios of 10 %", {{4, 1000}, {4, 1000}}, 3, 121},
        {"a buff of another attribute", {{5, 1000}}, 3, 100},
        {"a negative ratio", {{4, -20000}}, 3, -100},
        {"a ratio of -50 truncates the whole sum", {{4, -50}}, 3, 99},
        {"hp is never asked in battle", {{1, 50}, {2, 5000}}, 1, 0},
        {"a ratio id", {{4, 5000}}, 4, 0},
        {"outside the flat ids", {}, 21, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto hero = Hero(100);
        for (const auto& [type, value] : row.buffs)
            hero->AddBuff(AttributeBuff(type, value));
        EXPECT_EQ(hero->GetAttribute(row.id), row.expected);
    }
}

TEST_F(BattleHeroTest, HitPointsAndAngerStayInTheirRanges) {
    struct HpRow {
        int hp;
        int64_t delta;
        int64_t applied;
        int after;
    };
    // ChangeHp keeps hp within 0 to hpmax and returns the change actually made. From 300, -500
    // applies only -300. At 500, +1000 applies 0. INT64_MIN from 100 applies -100 without
    // overflow, and INT64_MAX applies only 400 up to hpmax.
    for (const HpRow& row : std::vector<HpRow>{{300, -500, -300, 0},
                                               {500, 1000, 0, 500},
                                               {100, 50, 50, 150},
                                               {100, INT64_MIN, -100, 0},
                                               {100, INT64_MAX, 400, 500}}) {
        SCOPED_TRACE(std::to_string(row.hp) + " + " + std::to_string(row.delta));
        auto hero = Hero(0);
        hero->hpmax = 500;
        hero->hp = row.hp;
        EXPECT_EQ(hero->ChangeHp(row.delta), row.applied);
        EXPECT_EQ(hero->hp, row.after);
        EXPECT_EQ(hero->IsDead(), row.after == 0);
    }
    struct AngerRow {
        int anger;
        int delta;
        int applied;
        int after;
    };
    // ChangeAnger keeps anger within 0 to 100. From 90, +20 applies only 10. From 0, -5 applies 0.
    // From 10, INT32_MAX applies 90 without overflow.
    for (const AngerRow& row : std::vector<AngerRow>{
             {0, -5, 0, 0}, {90, 20, 10, 100}, {50, -20, -20, 30}, {10, INT32_MAX, 90, 100}}) {
        SCOPED_TRACE(std::to_string(row.anger) + " + " + std::to_string(row.delta));
        auto hero = Hero(0);
        EXPECT_EQ(hero->anger, 0) << "def_battle_angle_init";
        hero->anger = row.anger;
        EXPECT_EQ(hero->ChangeAnger(row.delta), row.applied);
        EXPECT_EQ(hero->anger, row.after);
    }
}

// A new buff id is one past the largest id in use. After erasing 3, the largest is 2, so 3 is
// given again. After erasing 1, the largest is still 3, so 4 comes next and the gap at 1 stays
// empty.
TEST_F(BattleHeroTest, BuffIdsFollowTheLargestInUseAndAStunStopsTheHero) {
    auto hero = Hero(0);
    EXPECT_EQ(hero->AddBuff(AttributeBuff(3, 1)), 1);
    EXPECT_EQ(hero->AddBuff(AttributeBuff(3, 1)), 2);
    EXPECT_EQ(hero->AddBuff(AttributeBuff(3, 1)), 3);
    hero->GetBuffs().erase(3);
    EXPECT_EQ(hero->AddBuff(AttributeBuff(3, 1)), 3);
    hero->GetBuffs().erase(1);
    EXPECT_EQ(hero->AddBuff(AttributeBuff(3, 1)), 4);
    EXPECT_FALSE(hero->IsStunned());
    std::unique_ptr<Buff> stun = Buff::Create(3);
    // The factory leaves type at 0, so the stun's type is set by hand before it is added.
    stun->type = 3;
    hero->AddBuff(std::move(stun));
    EXPECT_TRUE(hero->IsStunned());
    hero->ClearBuffs();
    EXPECT_FALSE(hero->IsStunned());
}

TEST_F(BattleHeroTest, ACopyLeavesTheComputerHeroAlone) {
    auto side = Side(R"(<Player><Hero tempid="101" hp="300" attack="7">
        <Equipment type="1" tempid="999"><Attribute attack="5"/></Equipment>
        <Skill tempid="29"/></Hero></Player>)");
    VirtualHero* source = side->GetHero(1);
    BattleHero hero(&group_, 1);
    hero.FromVirtualHero(source);
    // The copy's attack is the hero's 7 plus the item's 5.
    EXPECT_EQ(hero.attack, 12) << "the item's attack counts";
    EXPECT_EQ(hero.hp, 300);
    EXPECT_EQ(hero.hpmax, 300);
    EXPECT_EQ(hero.name, "h");
    EXPECT_EQ(korvath_test::DataText(hero.ToData()),
              R"({tempid=101,pos=1,name="h",hp=300,rank=1})");
    // The copy's skill and item are changed. The source still shows level 1 and attack 5, so
    // FromVirtualHero copied them instead of sharing them.
    hero.GetSkills().at(1)->LevelUp();
    hero.GetItems()[0]->attribute[emAttribute_attack] = 99;
    EXPECT_EQ(source->GetSkills().at(1)->level, 1);
    EXPECT_EQ(source->GetEquipment()[0]->attribute.at(emAttribute_attack), 5);
}

}  // namespace
