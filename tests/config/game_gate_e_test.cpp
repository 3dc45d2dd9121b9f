/*
 * Tests the gate address table read from the GameGate_E sheet. Each test writes a sheet with
 * WriteSheet, loads a new table with Load, and reads it back through GetList or Have. Texts
 * flattens the list into ip:port strings in list order, so a whole table compares in one
 * assertion, and Gate builds the record that Have is asked about. The last test checks that the
 * singleton accessor hands every caller the same table.
 */
#include "game/config/game_gate_e.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/singleton.h"
#include "support/excel_table_fixture.h"
#include "support/expect_db_error.h"

namespace {

using korvath_test::ExcelTableTest;
using korvath_test::ExpectDbError;

using GameGateETest = ExcelTableTest;

st_GameGate_E Gate(const std::string& ip, int port) {
    st_GameGate_E gate;
    gate.ip = ip;
    gate.port = port;
    return gate;
}

std::vector<std::string> Texts(const GameGate_E& table) {
    std::vector<std::string> texts;
    for (const st_GameGate_E& gate : table.GetList())
        texts.push_back(gate.ip + ":" + std::to_string(gate.port));
    return texts;
}

TEST_F(GameGateETest, KeepsEveryRowInSheetOrder) {
    WriteSheet("GameGate_E", {{"ip", "port"},
                              {"10.0.0.1", "8001"},
                              {"10.0.0.2", "8002"},
                              {"10.0.0.1", "8001"},
                              {"", ""},
                              {"'10.0.0.3", "8003"}});
    GameGate_E table;
    Load(&table);
    // The wholly empty row is no row; equal rows stay two rows.
    EXPECT_EQ(Texts(table), (std::vector<std::string>{"10.0.0.1:8001", "10.0.0.2:8002",
                                                      "10.0.0.1:8001", "10.0.0.3:8003"}));
}

TEST_F(GameGateETest, AnEmptyCellGivesAnEmptyAddressOrPortZero) {
    WriteSheet("GameGate_E", {{"ip", "port"}, {"", "8001"}, {"10.0.0.1", ""}});
    GameGate_E table;
    Load(&table);
    EXPECT_EQ(Texts(table), (std::vector<std::string>{":8001", "10.0.0.1:0"}));
}

TEST_F(GameGateETest, HaveComparesTheAddressByteForByteAndThePort) {
    WriteSheet("GameGate_E", {{"ip", "port"}, {"10.0.0.1", "8001"}, {"10.0.0.2", "8002"}});
    GameGate_E table;
    Load(&table);
    EXPECT_TRUE(table.Have(Gate("10.0.0.1", 8001)));
    EXPECT_TRUE(table.Have(Gate("10.0.0.2", 8002)));
    EXPECT_FALSE(table.Have(Gate("10.0.0.1", 8002)));
    // Addresses are compared as strings, not parsed, so a trailing space or a zero-padded octet
    // matches nothing.
    EXPECT_FALSE(table.Have(Gate("10.0.0.1 ", 8001)));
    EXPECT_FALSE(table.Have(Gate("10.0.0.01", 8001)));
    // Clear empties the list that Have searches, so a row found before is no longer found.
    table.Clear();
    EXPECT_TRUE(table.GetList().empty());
    EXPECT_FALSE(table.Have(Gate("10.0.0.1", 8001)));
}

TEST_F(GameGateETest, AMissingColumnKeepsTheRowsBeforeIt) {
    WriteSheet("GameGate_E", {{"ip"}, {"10.0.0.1"}});
    GameGate_E table;
    // The captured console text is kept so the next line can check that the error names the absent
    // column.
    const std::string console = ExpectDbError([&] { Load(&table); });
    EXPECT_NE(console.find("no column named \"port\""), std::string::npos) << console;
    // The column is absent from the first row on, so no row is kept.
    EXPECT_TRUE(table.GetList().empty());
}

TEST(GameGateESingleton, IsOneTableForEveryCaller) {
    GameGate_E* table = Talvik::SSingleton<GameGate_E>::Instance();
    EXPECT_EQ(table, Talvik::SSingleton<GameGate_E>::Instance());
}

}  // namespace
