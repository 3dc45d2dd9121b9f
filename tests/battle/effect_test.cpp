// Effects: the six outcomes of an attack's bands, each its own kind with its text, and none
// changing the hero it names.
#include "game/battle/effect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/battle_fixture.h"
#include "game/battle/battle_group.h"
#include "game/battle/battle_hero.h"
#include "support/data_text.h"

namespace {

using korvath_test::BattleTest;

// Each of the six effects reports its own label and a tempid from 2 to 7. Each also reports its
// target's groupid and pos.
TEST_F(BattleTest, EachBandOutcomeIsItsOwnKindAndChangesNothing) {
    struct Row {
        std::unique_ptr<Effect> effect;
        const char* text;
    };
    std::vector<Row> rows;
    rows.push_back({std::make_unique<Effect_Cirt>(), R"({调试="暴击",tempid=2,groupid=2,pos=3})"});
    rows.push_back(
        {std::make_unique<Effect_Holdcrit>(), R"({调试="防暴",tempid=3,groupid=2,pos=3})"});
    rows.push_back({std::make_unique<Effect_Miss>(), R"({调试="闪避",tempid=4,groupid=2,pos=3})"});
    rows.push_back({std::make_unique<Effect_Hit>(), R"({调试="命中",tempid=5,groupid=2,pos=3})"});
    rows.push_back(
        {std::make_unique<Effect_Shield>(), R"({调试="格挡",tempid=6,groupid=2,pos=3})"});
    rows.push_back(
        {std::make_unique<Effect_Brokenshield>(), R"({调试="破招",tempid=7,groupid=2,pos=3})"});
    // The group id 2 and the hero's position 3 are what every effect's text repeats as groupid and
    // pos.
    BattleGroup group(nullptr, 2);
    for (Row& row : rows) {
        SCOPED_TRACE(row.text);
        BattleHero hero(&group, 3);
        hero.hpmax = 500;
        hero.hp = 300;
        hero.anger = 10;
        // The target is set before Apply because the text reads its group and position from it.
        // Apply leaves hp, hpmax and anger as they were.
        row.effect->target = &hero;
        row.effect->Apply();
        EXPECT_EQ(korvath_test::DataText(row.effect->ToData()), row.text);
        EXPECT_EQ(hero.hp, 300);
        EXPECT_EQ(hero.hpmax, 500);
        EXPECT_EQ(hero.anger, 10);
    }
}

}  // namespace
