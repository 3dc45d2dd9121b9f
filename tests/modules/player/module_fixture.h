#pragma once
// The player modules on the process's singletons, as the server runs them: the game's
// own lists of modules, the settings in the process's Lua state, the clock set to
// 2015-01-01 10:00:00 (Shanghai), the zone table with main zones 301 and 303 and zone 302
// merged into 303. The logic database link is never up here, so every message for it
// waits in the backlog in order and Sent() takes them out.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/test_logics.h"
#include "framework/foundation/clock.h"
#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/excel.h"
#include "framework/runtime/loaders/excel_manager.h"
#include "framework/runtime/loaders/lua_sys.h"
#include "framework/runtime/loaders/xml_manager.h"
#include "game/core/peers/db_interface.h"
#include "game/core/zone/qubiao_manager.h"
#include "game/services/registration.h"
#include "support/player_log.h"
#include "support/settings_check.h"
#include "support/work_folder.h"
#include "tools/xlsm_writer/xlsm_writer.h"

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
        ASSERT_TRUE(StartUpAccepts(Lua()));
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
        for (Talvik::Excel* table : excelTables_)
            table->Clear();
        for (Talvik::XML* table : xmlTables_)
            table->Clear();
        Talvik::Clock::ResetForTest();
        Lua()->Close();
    }

    // The points' push (module 13, kind 0) on these settings. Below the cap it shows the
    // clock at its start: the next point a whole 360 seconds away, and the seconds until
    // the cap.
    static std::string AtPushed(int at) {
        const std::string clock =
            at < 33 ? R"(,["1"]=360,["2"]=)" + std::to_string((33 - at) * 360 + 360) : "";
        return PlayerLog::Client(
            13, 0, R"({["at"]=)" + std::to_string(at) + R"(,["maxat"]=33)" + clock + "}");
    }

    // The bundled values, apart from the money, the cap and a training unit's pills, so a
    // test sees them used. Each is one start-up accepts: action points come back one
    // every 6 minutes, so a player below the cap has a clock running in its saves.
    static const char* Settings() {
        return R"(
def_nameminlength = 2
def_namemaxlength = 16
def_active_gold = 7
def_active_silver = 8000
def_active_bindgold = 9
def_at_max = 33
def_at_minute = 6
def_baseinfo_max_power = 100
def_adventure_at = 6
def_adventure_reset = 20
def_level_hero_4 = 5
def_level_hero_5 = 10
def_level_hero_6 = 15
def_level_herox = 20
def_mail_title_length = 60
def_mail_text_length = 600
def_mail_max_num = 50
def_mail_max_day = 7
def_strengthen_silver_base = 1000
def_strengthen_silver_level = 200
def_strengthen_level_1 = 1
def_strengthen_level_2 = 3
def_forging_Weapon = 20
def_forging_Armour = 15
def_forging_Ornament = 15
def_forging_Helm = 30
def_material_peiyangdan = 3102
def_train_peiyangdan_num = 2
def_train_gold_num = 5
def_train_potent_1 = 1
def_train_potent_2 = 5
def_train_attribute_1 = 1
def_train_attribute_2 = 10
def_material_breachstone = 3101
def_gethero1_freenum = 3
def_gethero1_interval = 10
def_gethero2_hour = 24
def_gethero3_hour = 72
def_gethero1_money = 10
def_gethero2_money = 100
def_gethero3_money = 300
def_gethero1_material = 9001
def_gethero1_materia2 = 9002
def_gethero1_materia3 = 9003
def_gethero2_material = 9002
def_gethero3_material = 9003
def_research_material = 8001
)";
    }

    // The workbook table holds exactly the rows of the tab-separated text (a header line,
    // then one line a row) until the test ends; name is the workbook's, e.g. "Level_E".
    void LoadExcel(Talvik::Excel* table, const std::string& name, const std::string& source) {
        korvath_test::WorkFolder folder;
        xlsm_writer::Workbook workbook;
        std::string error;
        ASSERT_TRUE(xlsm_writer::ParseSource(source, &workbook, &error)) << error;
        std::filesystem::create_directories(folder.Path("Excel"));
        ASSERT_TRUE(
            xlsm_writer::WriteWorkbook(workbook, folder.Path("Excel/" + name + ".xlsm"), &error))
            << error;
        Talvik::ExcelManager* excel = Talvik::SSingleton<Talvik::ExcelManager>::Instance();
        const std::string oldPath = excel->GetPath();
        excel->SetPath((folder.Path("Excel") + "/").c_str());
        table->Clear();
        table->Open();
        table->ReadExcel();
        table->Close();
        excel->SetPath(oldPath.c_str());
        excelTables_.push_back(table);
    }
    // The XML table T, read from "XML/<file>", holds exactly the entries of the document
    // text until the test ends.
    template <class T>
    void LoadXml(const char* file, const char* text) {
        T* table = nullptr;
        {
            // A table reads its file when it is first made.
            korvath_test::WorkFolder folder(true);
            folder.Write(std::string("XML/") + file, text);
            table = Talvik::SSingleton<T>::Instance();
        }
        Talvik::Xml fresh;
        ASSERT_TRUE(fresh.LoadFileByString(text)) << text;
        table->Replace(&fresh);
        xmlTables_.push_back(table);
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
    std::vector<Talvik::Excel*> excelTables_;
    std::vector<Talvik::XML*> xmlTables_;
};

}  // namespace korvath_test
