/*
 * Tests the class-id scheme behind Logic modules. LogicCast returns the same pointer when the
 * object is of the asked class or derives from it, and null otherwise. IsKindOf and ClassId answer
 * for the login and managers, ClassIdCounter hands out ids, a PLogicManager finds a player's
 * modules by class, and MakeKey builds underscore-joined keys. Each test that builds a Player
 * first builds a TestGame.
 */
#include "game/core/logic/logic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "core/test_logics.h"
#include "game/core/player/player.h"

namespace {

using korvath_test::TestAbsent;
using korvath_test::TestBaseInfo;
using korvath_test::TestConfigManager;
using korvath_test::TestGame;
using korvath_test::TestHeroTable;
using korvath_test::TestLevel;
using korvath_test::TestLogin;
using korvath_test::TestMail;
using korvath_test::TestSnatch;

TEST(LogicCast, FollowsTheInheritanceChains) {
    TestGame game;
    Player player(1001);
    Logic* hero = player.GetLogic<TestHeroTable>();
    Logic* base = player.GetLogic<TestBaseInfo>();
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(base, nullptr);
    TestSnatch snatch;
    TestLogin login;
    TestConfigManager manager;

    struct Case {
        const char* name;
        // Each case casts to a different type, so the result is held as const void* to let one
        // field and one EXPECT_EQ compare them all; the lambda defers the cast until SCOPED_TRACE
        // has named the case.
        std::function<const void*()> cast;
        const void* expected;
    };
    // By these expectations the hero table is a TableLogic and so a PlayerLogic. Base info is a
    // PlayerLogic but no TableLogic, so the two siblings cast to each other as null. Snatch, login
    // and manager are outside the PlayerLogic branch, and a null input gives null.
    const Case cases[] = {
        {"hero table to base info", [&] { return LogicCast<TestBaseInfo>(hero); }, nullptr},
        {"hero table to table logic", [&] { return LogicCast<TableLogic>(hero); }, hero},
        {"base info to table logic", [&] { return LogicCast<TableLogic>(base); }, nullptr},
        {"hero table to player logic", [&] { return LogicCast<PlayerLogic>(hero); }, hero},
        {"hero table to logic", [&] { return LogicCast<Logic>(hero); }, hero},
        {"hero table to itself", [&] { return LogicCast<TestHeroTable>(hero); }, hero},
        {"hero table to mail", [&] { return LogicCast<TestMail>(hero); }, nullptr},
        {"base info to itself", [&] { return LogicCast<TestBaseInfo>(base); }, base},
        {"null", [&] { return LogicCast<TableLogic>(static_cast<Logic*>(nullptr)); }, nullptr},
        {"snatch to itself", [&] { return LogicCast<TestSnatch>(&snatch); }, &snatch},
        {"snatch to player logic", [&] { return LogicCast<PlayerLogic>(&snatch); }, nullptr},
        {"login to logic", [&] { return LogicCast<Logic>(&login); }, &login},
        {"login to player logic", [&] { return LogicCast<PlayerLogic>(&login); }, nullptr},
        {"manager to player logic", [&] { return LogicCast<PlayerLogic>(&manager); }, nullptr},
        {"manager to snatch", [&] { return LogicCast<TestSnatch>(&manager); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.cast(), c.expected);
    }
}

TEST(LogicCast, ManagersAndTheLoginAnswerOnlyForLogic) {
    TestLogin login;
    TestConfigManager manager;
    for (Logic* logic : {static_cast<Logic*>(&login), static_cast<Logic*>(&manager)}) {
        SCOPED_TRACE(logic->GetName());
        EXPECT_TRUE(logic->IsKindOf(Logic::StaticClassId()));
        EXPECT_FALSE(logic->IsKindOf(PlayerLogic::StaticClassId()));
        EXPECT_FALSE(logic->IsKindOf(TableLogic::StaticClassId()));
        // The login and the config manager report Logic's own id as their ClassId, which is why
        // only the Logic cast succeeds for them.
        EXPECT_EQ(logic->ClassId(), Logic::StaticClassId());
    }
}

TEST(LogicCast, EveryClassHasItsOwnId) {
    const int ids[] = {Logic::StaticClassId(),         PlayerLogic::StaticClassId(),
                       TableLogic::StaticClassId(),    TestBaseInfo::StaticClassId(),
                       TestHeroTable::StaticClassId(), TestLevel::StaticClassId(),
                       TestMail::StaticClassId(),      TestSnatch::StaticClassId()};
    // Compares every pair i<j once: the eight ids give 28 checks, and the indices are printed so a
    // clash names both classes.
    for (size_t i = 0; i < std::size(ids); ++i) {
        for (size_t j = i + 1; j < std::size(ids); ++j)
            EXPECT_NE(ids[i], ids[j]) << i << " and " << j;
    }
    // Taken once: asking again gives the same id.
    EXPECT_EQ(TestMail::StaticClassId(), ids[6]);
}

TEST(ClassIdCounter, ReturnsTheValueBeforeTheAddition) {
    const int first = ClassIdCounter::Instance()->Next();
    // Only the step between two calls is checked, so the test holds whatever ids earlier calls
    // have already taken.
    EXPECT_EQ(ClassIdCounter::Instance()->Next(), first + 1);
}

TEST(GetLogic, FindsTheModuleOfAClassOrNull) {
    TestGame game;
    Player player(7);
    PLogicManager& registry = *player.GetPLogicManager();
    // The map key is the number MakeKey writes first: 5 for the hero table and 15 for mail, as in
    // "5_..._17" and "15_..._-3".
    EXPECT_EQ(registry.GetLogic<TestHeroTable>(), registry.GetMap().at(5));
    EXPECT_EQ(registry.GetLogic<TestMail>(), registry.GetMap().at(15));
    EXPECT_EQ(registry.GetLogic<TestAbsent>(), nullptr);
    // The first in number order of a branch.
    EXPECT_EQ(registry.GetLogic<TableLogic>(), registry.GetMap().at(5));
    // Base info sits under key 4, below the hero table's 5, so asking for PlayerLogic returns it
    // and not the hero table.
    EXPECT_EQ(registry.GetLogic<PlayerLogic>(), registry.GetMap().at(4));
    // A module reaches its siblings through its owner.
    TestLevel* level = player.GetLogic<TestLevel>();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetLogic<TestBaseInfo>(), player.GetLogic<TestBaseInfo>());
    EXPECT_EQ(level->GetPlayer(), &player);
    EXPECT_EQ(level->GetPlayerID(), 7);
}

TEST(MakeKey, WritesLogicPlayerAndRow) {
    TestGame game;
    // The value is above 2^32, so a key that printed the player id through a 32-bit type would
    // show a different number.
    const int64_t big = 123456789012345LL;
    Player player(big);
    Player negative(-42);
    // A manager has no player, so its MakeKey takes the id as its first argument, and its keys
    // start with 3.
    TestConfigManager manager;
    struct Case {
        const char* name;
        std::string key;
        const char* expected;
    };
    const Case cases[] = {
        {"player row", player.GetLogic<TestBaseInfo>()->MakeKey(0), "4_123456789012345_0"},
        {"hero row", player.GetLogic<TestHeroTable>()->MakeKey(17), "5_123456789012345_17"},
        {"negative row", player.GetLogic<TestMail>()->MakeKey(-3), "15_123456789012345_-3"},
        {"negative player", negative.GetLogic<TestLevel>()->MakeKey(1), "11_-42_1"},
        {"manager", manager.MakeKey(5003, 9), "3_5003_9"},
        {"widest",
         manager.MakeKey(std::numeric_limits<int64_t>::min(), std::numeric_limits<int>::min()),
         "3_-9223372036854775808_-2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.key, c.expected);
    }
}

}  // namespace
