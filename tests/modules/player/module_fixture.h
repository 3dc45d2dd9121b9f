#pragma once
// The player modules on the process's singletons, as the server runs them: the game's
// own lists of modules, the settings in the process's Lua state, the clock set to
// 2015-01-01 10:00:00 (Shanghai), the zone table with main zones 301 and 303 and zone 302
// merged into 303. The logic database link is never up here, so every message for it
// waits in the backlog in order and Sent() takes them out.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "core/test_logics.h"
#include "framework/foundation/clock.h"
#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/lua_sys.h"
#include "game/core/peers/db_interface.h"
#include "game/core/zone/qubiao_manager.h"
#include "game/services/registration.h"

namespace korvath_test {

class ModuleTest : public ::testing::Test {
  protected:
    // Seconds since 1970 of the clock's time, 2015-01-01 10:00:00 local.
    static constexpr int64_t kNow = 1420077600;
    static constexpr const char* kNowText = "2015-01-01 10:00:00";

    // One message for the logic database server: its id and its Data as text.
    struct Message {
        unsigned int id;
        std::string data;
    };

    void SetUp() override {
        Lua()->Init();
        ASSERT_EQ(luaL_dostring(Lua()->State(), Settings()), 0);
        Talvik::Clock::SetForTest(kNow * 1000);
        Db()->Backlog().SetLimit(StatementBacklog::kDefaultLimitBytes);
        QubiaoManager* zones = Talvik::SSingleton<QubiaoManager>::Instance();
        if (!zones->IsExist(301)) {
            ASSERT_EQ(zones->AddQu(301, "z301", 0), 0);
            ASSERT_EQ(zones->AddQu(302, "z302", 0), 0);
            ASSERT_EQ(zones->AddQu(303, "z303", 0), 0);
            ASSERT_EQ(zones->HeQu(302, 303), 0);
        }
        Db()->Backlog().TakeAll();
    }
    void TearDown() override {
        Talvik::Clock::ResetForTest();
        Lua()->Close();
    }

    // The bundled values, apart from the money and the cap, so a test sees them used, and
    // no regeneration of action points, so that no clock starts in other modules' saves.
    static const char* Settings() {
        return R"(
def_nameminlength = 2
def_namemaxlength = 16
def_active_gold = 7
def_active_silver = 8000
def_active_bindgold = 9
def_at_max = 33
def_at_minute = 0
def_baseinfo_max_power = 100
)";
    }

    static Talvik::LuaSys* Lua() { return Talvik::SSingleton<Talvik::LuaSys>::Instance(); }
    static DBInterface* Db() { return Talvik::SSingleton<DBInterface>::Instance(); }

    // Every message sent since the last call, in order.
    static std::vector<Message> Messages() {
        std::vector<Message> out;
        for (const StatementBacklog::Entry& entry : Db()->Backlog().TakeAll()) {
            Talvik::Data data;
            EXPECT_TRUE(Talvik::SSerialize::FromBinary(
                data, entry.payload.data(), static_cast<unsigned int>(entry.payload.size())));
            out.push_back({entry.id, Talvik::SSerialize::ToString(data)});
        }
        return out;
    }
    // The statements of the plain SQL messages sent since the last call, in order.
    static std::vector<std::string> Sent() {
        std::vector<std::string> out;
        for (const StatementBacklog::Entry& entry : Db()->Backlog().TakeAll()) {
            EXPECT_EQ(entry.id, DBInterface::QZ_DB_SQL);
            out.push_back(BacklogEntryText(entry));
        }
        return out;
    }

    // The common save of player 42301's shared Player-row values ("level=1,exp=0,..."),
    // as the logic database server receives it.
    static Message RowSaved(const std::string& values) {
        const std::string sql = "update Player set " + values + " where playerid=42301";
        return {DBInterface::QZ_DB_SQL_KEY,
                Talvik::SSerialize::ToString(DBInterface::KeyMessage("4_42301_0", 0, sql.c_str()))};
    }
    // The messages sent since the last call are these, in order.
    static void ExpectMessages(const std::vector<Message>& expected) {
        const std::vector<Message> sent = Messages();
        ASSERT_EQ(sent.size(), expected.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].id, expected[i].id) << i;
            EXPECT_EQ(sent[i].data, expected[i].data) << i;
        }
    }

  private:
    static const LogicLists* GameLists() {
        static const GameLogicLists lists;
        return &lists;
    }

    TestGame game_{GameLists()};
};

}  // namespace korvath_test
