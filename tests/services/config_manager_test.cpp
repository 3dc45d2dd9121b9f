/*
 * Tests how ConfigManager builds its type-to-value map. The ConfigManager_E workbook is loaded as
 * defaults and rows are put straight into the game database's ConfigManager table. DBRead then
 * merges the two, keeping each stored value and inserting every workbook type the table lacks. Get
 * reads that map and gives zero for any type it does not hold, and an OnMessage call leaves the
 * player log empty.
 */
#include "game/services/config_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/db/s_connection.h"
#include "game/config/config_manager_e.h"
#include "services/service_fixture.h"
#include "support/player_log.h"

namespace {

using Values = std::map<int, int>;

class ConfigManagerTest : public korvath_test::ServiceTest {};

TEST_F(ConfigManagerTest, StoredValuesWinAndMissingTypesAreSeededFromTheWorkbook) {
    // Each row gives the workbook and stored rows, then the map DBRead must hold and the table
    // read back in rowid order. In the second row type 2 is stored as 7, so the workbook's 5 is
    // ignored and only type 1 is seeded, after the stored row.
    struct Row {
        const char* name;
        std::vector<const char*> stored;  // "(type,value)"
        const char* workbook;             // the rows below the header
        Values held;
        // The table afterwards, in the order its rows were inserted.
        std::string table;
    } rows[] = {
        {"an empty table takes every default, lowest type first",
         {},
         "2\t20\n1\t10\n",
         {{1, 10}, {2, 20}},
         R"({[1]={["type"]=1,["value"]=10},[2]={["type"]=2,["value"]=20}})"},
        {"a stored value is kept over the default",
         {"(2,7)"},
         "1\t10\n2\t5\n",
         {{1, 10}, {2, 7}},
         R"({[1]={["type"]=2,["value"]=7},[2]={["type"]=1,["value"]=10}})"},
        {"a stored type the workbook lacks stays",
         {"(9,4)"},
         "1\t10\n",
         {{1, 10}, {9, 4}},
         R"({[1]={["type"]=9,["value"]=4},[2]={["type"]=1,["value"]=10}})"},
        {"nothing to seed",
         {"(1,0)", "(2,-3)"},
         "1\t10\n2\t20\n",
         {{1, 0}, {2, -3}},
         R"({[1]={["type"]=1,["value"]=0},[2]={["type"]=2,["value"]=-3}})"},
        {"an empty workbook", {"(4,1)"}, "", {{4, 1}}, R"({[1]={["type"]=4,["value"]=1}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The header lines are prepended here, so each row's workbook text is data only, and the
        // empty-workbook row loads a sheet with columns but no entries.
        LoadExcel(Talvik::SSingleton<ConfigManager_E>::Instance(), "ConfigManager_E",
                  std::string("@sheet\tSheet1\ntype\tvalue\n") + row.workbook);
        Talvik::SConnection db;
        OpenGameDatabase(db);
        for (const char* stored : row.stored) {
            db.Exec((std::string("insert into ConfigManager(type,value) values") + stored).c_str());
        }
        ConfigManager settings;
        // The log exists before DBRead, so any output that seeding sent to players would be caught
        // by the check below.
        korvath_test::PlayerLog log;
        settings.DBRead(&db);
        EXPECT_EQ(settings.GetMap(), row.held);
        EXPECT_EQ(Talvik::SSerialize::ToString(
                      db.ExecToData("select type,value from ConfigManager order by rowid")),
                  row.table);
        EXPECT_TRUE(log.Take().empty()) << "the seeds go straight to the database";
    }
}

TEST_F(ConfigManagerTest, GetGivesTheValueOrZero) {
    LoadExcel(Talvik::SSingleton<ConfigManager_E>::Instance(), "ConfigManager_E",
              "@sheet\tSheet1\ntype\tvalue\n1\t10\n3\t-2\n");
    Talvik::SConnection db;
    OpenGameDatabase(db);
    ConfigManager settings;
    settings.DBRead(&db);
    EXPECT_EQ(settings.Get(1), 10);
    EXPECT_EQ(settings.Get(3), -2);
    // Types absent from the workbook, including a negative one, read as zero.
    EXPECT_EQ(settings.Get(2), 0);
    EXPECT_EQ(settings.Get(-1), 0);
    // No client message does anything.
    Talvik::Data request;
    korvath_test::PlayerLog log;
    Player player(42007);
    settings.OnMessage(&player, 0, request);
    EXPECT_TRUE(log.Take().empty());
}

}  // namespace
