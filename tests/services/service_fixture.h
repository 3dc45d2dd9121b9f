#pragma once
// The server-wide managers on the process's singletons, as the modules' tests run them
// (korvath_test::ModuleTest: the game's lists, the clock at 2015-01-01 10:00:00 Shanghai,
// the logic database link never up), plus online players of chosen zones for the pushes,
// and the game database's tables, made by its schema script, in SQLite in memory for the
// start-up reads.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/foundation/ri_zhi.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/db/s_connection.h"
#include "game/core/player/player.h"
#include "game/core/player/player_manager.h"
#include "game/modules/player/base_info.h"
#include "modules/player/module_fixture.h"
#include "tools/peers/sql_script.h"

namespace korvath_test {

class ServiceTest : public ModuleTest {
  protected:
    // The process's log file, opened once for this program in a folder of its own, so the
    // lines written only to the log can be read.
    static void SetUpTestSuite() {
        std::filesystem::create_directories(LogFolder());
        Talvik::SSingleton<Talvik::RiZhi>::Instance()->Open((LogFolder() / "Korvath").c_str());
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(LogFolder(), ignored);
    }
    static std::filesystem::path LogFolder() {
        return std::filesystem::temp_directory_path() /
               ("korvath_services_" + std::to_string(::getpid()));
    }
    // The lines written to the log, without their time stamps.
    static std::vector<std::string> Unstamped(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& line : lines) {
            out.push_back(line.substr(0, line.find("\t\t--")));
        }
        return out;
    }

    void TearDown() override {
        // Players stay in the process's registry; only their connections end here, so
        // the next test's pushes reach only its own players.
        for (unsigned key : keys_) {
            Players()->OnClientLeave(key);
        }
        ModuleTest::TearDown();
    }

    static PlayerManager* Players() { return Talvik::SSingleton<PlayerManager>::Instance(); }

    // Runs Lua text in the process's state (settings).
    static void RunLua(const std::string& text) {
        ASSERT_EQ(luaL_dostring(Lua()->State(), text.c_str()), 0) << text;
    }

    // The player with that id, online in zone quhao on client key; made the first time.
    Player* Online(int64_t playerid, int quhao, unsigned key) {
        Player* player = Players()->GetPlayer(playerid);
        if (player == nullptr) {
            player = new Player(playerid);
            player->GetLogic<BaseInfo>()->SetQuhao(quhao);
            player->GetPLogicManager()->DBReadEmpty();
            Players()->AddPlayer(player);
        }
        player->GetLogic<BaseInfo>()->SetQuhao(quhao);
        player->SetSocketID(key);
        Players()->SetSocketPlayer(key, player);
        player->SetState(1);
        keys_.push_back(key);
        return player;
    }

    // An empty game database in memory: every table of the schema script.
    static void OpenGameDatabase(Talvik::SConnection& connection) {
        connection.SetOdbcDriver("SQLite3");
        ASSERT_TRUE(connection.OpenSqlServer("", ":memory:", "sa", "unused", 2));
        std::ifstream file(std::string(KORVATH_SQL_DIR) + "/korvath.sql");
        ASSERT_TRUE(file.good());
        std::stringstream script;
        script << file.rdbuf();
        for (const std::string& statement : korvath_peers::SplitSqlScript(script.str())) {
            connection.Exec(statement.c_str());
        }
    }

  private:
    std::vector<unsigned> keys_;
};

}  // namespace korvath_test
