// The game's console commands as an operator types them: the server as a child process
// with its stand-in peers, each command a line on its standard input, its answer read
// from its output and its effects at the logic database and the gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/excel_manager.h"
#include "framework/runtime/loaders/lua_sys.h"
#include "framework/runtime/loaders/xml_manager.h"
#include "game/battle/virtual_player_manager.h"
#include "game/config/excel_tables.h"
#include "game/config/game_gate_e.h"
#include "game/config/hero_e.h"
#include "game/config/xml_tables.h"
#include "game/core/net_listener.h"
#include "server_fixture.h"
#include "support/output_capture.h"
#include "support/work_folder.h"

namespace {

using korvath_peers::GateFrame;
using korvath_test::Eventually;
using korvath_test::Shown;
using Talvik::Data;
using Talvik::SSingleton;

class ConsoleCommandsTest : public korvath_test::ServerFixture {
  protected:
    // Types the line and waits for the server's answer.
    bool Typed(const std::string& line, const char* answer) {
        server_->WriteLine(line);
        return Printed(answer);
    }

    // Every statement the logic database received, in order.
    std::vector<std::string> AllStatements() {
        std::vector<std::string> all;
        for (const auto& statement : logicDb_.Statements()) {
            all.push_back(statement.sql);
        }
        return all;
    }

    // Waits until every statement holding the text ran on the database: the stand-in
    // records a statement as it arrives and marks it once it has run. False when one has
    // not run after 20 s (it failed).
    bool AllRan(const std::string& part) {
        return Eventually([&] {
            for (const auto& statement : logicDb_.Statements()) {
                if (statement.sql.find(part) != std::string::npos && !statement.ok) {
                    return false;
                }
            }
            return true;
        });
    }
};

TEST_F(ConsoleCommandsTest, AnswersWithoutEffects) {
    struct Row {
        const char* line;
        const char* answer;
    };
    const Row rows[] = {
        {"test", "完毕"},
        {"hequ 99 5", "QubiaoManager::HeQu 错误1"},
        {"addgm qu8 x", "失败"},
        {"addexp 999", "此玩家未登录"},
        {"addhero 999 1", "此玩家未登录"},
        {"addzhuangbei 999 1 1", "此玩家未登录"},
        {"addskill 999 1", "此玩家未登录"},
        {"usehero 999 1 1", "此玩家未登录"},
        {"ol", "在线:0"},
        {"gg", "完毕"},
        {"addgm admin1", "参数个数错误,应输入2个参数"},
        {"test now", "参数个数错误,应输入0个参数"},
        {"addqu 8 east", "参数个数错误,应输入3个参数"},
    };
    StartServer();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_TRUE(Typed(row.line, row.answer)) << server_->Output();
    }
    // Nothing above changed a zone or an account (the default account aside).
    server_->WriteLine("test");
    ASSERT_TRUE(Printed("完毕"));
    EXPECT_TRUE(StatementsHolding("QuBiao").empty());
    EXPECT_TRUE(StatementsHolding("update Player").empty());
    EXPECT_TRUE(Eventually([&] { return StatementsHolding("insert into GM").size() == 1u; }));
}

TEST_F(ConsoleCommandsTest, ZonesAreAddedFlaggedAndMerged) {
    ExecOnGameDb("delete from QuBiao where yuanshiquhao=7");
    StartServer();

    // Typed in capitals, stored in lower case; saved, told to the gate.
    ASSERT_TRUE(Typed("addqu 7 South 1", "完毕")) << server_->Output();
    const std::string insert =
        "insert into QuBiao(yuanshiquhao,name,xianshibiaozhi,quhao) values(7,'south',1,7)";
    ASSERT_TRUE(Eventually([&] { return !StatementsHolding("insert into QuBiao").empty(); }));
    EXPECT_EQ(StatementsHolding("insert into QuBiao"), std::vector<std::string>{insert});
    EXPECT_TRUE(AllRan("insert into QuBiao"));
    ASSERT_TRUE(Eventually([&] { return !GateFrames(5).empty(); }));
    Data added = GateFrames(5)[0].data;
    EXPECT_EQ(added["quhao"].ToInt(), 7);
    EXPECT_EQ(added["name"].ToString(), "south");
    EXPECT_EQ(added["xianshibiaozhi"].ToInt(), 1);

    // The same number again is refused by the zone table; the command still ends.
    ASSERT_TRUE(Typed("addqu 7 West 1", "QubiaoManager::AddQu 错误1,增加新区,区号重复,7"))
        << server_->Output();
    ASSERT_TRUE(Printed("完毕"));

    // A flag set twice to the same value changes once.
    ASSERT_TRUE(Typed("setxsbz 7 0", "完毕"));
    ASSERT_TRUE(Typed("setxsbz 7 0", "完毕"));
    ASSERT_TRUE(Eventually([&] { return !GateFrames(6).empty(); }));

    // The merge: the zone's row, then its players' rows.
    ASSERT_TRUE(Typed("hequ 7 5", "完毕"));
    const std::string zoneMoved = "update QuBiao set quhao=5 where yuanshiquhao=7";
    const std::string playersMoved = "update Player set quhao=5 where quhao=7";
    ASSERT_TRUE(Eventually([&] { return !StatementsHolding(playersMoved).empty(); }))
        << server_->Output();
    const std::vector<std::string> all = AllStatements();
    const auto zone = std::find(all.begin(), all.end(), zoneMoved);
    ASSERT_NE(zone, all.end());
    ASSERT_NE(zone + 1, all.end());
    EXPECT_EQ(*(zone + 1), playersMoved);
    EXPECT_TRUE(AllRan("update QuBiao"));

    // Everything sent before the merge has arrived by now, on the same links.
    EXPECT_EQ(StatementsHolding("insert into QuBiao").size(), 1u);
    EXPECT_EQ(StatementsHolding("update QuBiao set xianshibiaozhi").size(), 1u);
    EXPECT_EQ(GateFrames(5).size(), 1u);
    ASSERT_EQ(GateFrames(6).size(), 1u);
    Data flagged = GateFrames(6)[0].data;
    EXPECT_EQ(flagged["quhao"].ToInt(), 7);
    EXPECT_EQ(flagged["xianshibiaozhi"].ToInt(), 0);
}

TEST_F(ConsoleCommandsTest, GmAccountsAreAddedInLowerCase) {
    StartServer();
    ASSERT_TRUE(Typed("addgm Admin1 Secret99", "成功")) << server_->Output();
    const std::string insert =
        "insert into GM(id,account,psw) "
        "values(2,'admin1','6qaMaeF1HG5uFBp2rdBhfvGNNuCghz2xXept2nJj1+i3pCfORN5wNTDDgqFwudo=')";
    ASSERT_TRUE(Eventually([&] { return StatementsHolding("insert into GM").size() == 2; }));
    EXPECT_EQ(StatementsHolding("insert into GM").back(), insert);
    EXPECT_TRUE(AllRan("insert into GM"));
    // The name again, in other capitals, is the same account.
    EXPECT_TRUE(Typed("addgm ADMIN1 other99", "失败"));
    const std::string shown = server_->Output();
    StopServer();
    // The password is never shown or logged, in any case.
    const std::string log = folder_.Read("Korvath.txt");
    for (const char* secret : {"Secret99", "secret99", "other99"}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(shown.find(secret), std::string::npos);
        EXPECT_EQ(log.find(secret), std::string::npos);
    }
}

TEST_F(ConsoleCommandsTest, PlayerCommandsFindPlayersInMemory) {
    StartServer();
    ASSERT_TRUE(Typed("ol", "在线:0"));
    Data reply;
    ASSERT_TRUE(LogIn(1, "42", 5, &reply)) << server_->Output();
    ASSERT_TRUE(Typed("ol", "在线:1"));
    // A player in memory passes the lookup. 1000 exp over the bundled levels (100, 300,
    // 600 to rise to 2, 3, 4) ends at level 4 with nothing over, saved with the row.
    ASSERT_TRUE(Typed("addexp 42005", "完毕")) << server_->Output();
    const std::string saved = "update Player set level=4,exp=0,";
    ASSERT_TRUE(Eventually([&] { return !StatementsHolding(saved).empty(); }));
    ASSERT_TRUE(AllRan(saved)) << server_->Output();
    // The bundled long sword; an unknown template says so, and the command is done anyway.
    ASSERT_TRUE(Typed("addzhuangbei 42005 1 101", "完毕")) << server_->Output();
    const std::string itemInserted =
        "insert into EquipmentTable(playerid,id,type,tempid,level,exp,rank,attribute,"
        "attributeup) values(42005,1,1,101,1,0,1,";
    ASSERT_TRUE(Eventually([&] { return !StatementsHolding(itemInserted).empty(); }));
    ASSERT_TRUE(AllRan(itemInserted)) << server_->Output();
    ASSERT_TRUE(
        Typed("addzhuangbei 42005 1 999", "EquipmentTable::Add 未在装备模板找到此装备,1,999"))
        << server_->Output();
    ASSERT_TRUE(Printed("完毕")) << server_->Output();
    // addskill adds the bundled template 2 as the player's first skill; a template the
    // tables lack is said and adds nothing, and the command is done either way.
    ASSERT_TRUE(Typed("addskill 42005 999", "SkillTable::Add 未在技能模板找到此技能,999"))
        << server_->Output();
    ASSERT_TRUE(Printed("完毕")) << server_->Output();
    ASSERT_TRUE(Typed("addskill 42005 2", "完毕")) << server_->Output();
    const std::string skillInserted =
        "insert into SkillTable(playerid,id,tempid,level,exp,rank,"
        "researchlevel,data) values(42005,1,2,1,0,3,0,";
    ASSERT_TRUE(Eventually([&] { return StatementsHolding(skillInserted).size() == 1u; }));
    ASSERT_TRUE(AllRan(skillInserted)) << server_->Output();
    // Gone from the gate, still in memory: no longer online, still found.
    ASSERT_TRUE(gate_.SendClientLeave(1));
    ASSERT_TRUE(Eventually([&] {
        server_->WriteLine("ol");
        return server_->WaitForLine(Shown("在线:0"), 1);
    }));
    ASSERT_TRUE(Typed("addhero 42005 1", "HeroTable::Add 未在英雄模板找到此英雄,1"))
        << server_->Output();
    ASSERT_TRUE(Printed("完毕")) << server_->Output();
    ASSERT_TRUE(Typed("addhero 42005 1001", "完毕")) << server_->Output();
    const std::string heroInserted = "insert into HeroTable(playerid,id,tempid,";
    ASSERT_TRUE(Eventually([&] { return StatementsHolding(heroInserted).size() == 1u; }));
    ASSERT_TRUE(AllRan(heroInserted)) << server_->Output();
    // usehero puts the hero at the position as typed and saves the line-up.
    ASSERT_TRUE(Typed("usehero 42005 2 1", "完毕")) << server_->Output();
    const std::string lineupSaved = "update Player set hero='{[2]=1}',herox=0 where playerid=42005";
    ASSERT_TRUE(Eventually([&] { return StatementsHolding(lineupSaved).size() == 1u; }));
    ASSERT_TRUE(AllRan(lineupSaved)) << server_->Output();
    ASSERT_TRUE(Typed("addexp 42006", "此玩家未登录"));
}

TEST_F(ConsoleCommandsTest, ReloadKeepsWhatFailedToLoad) {
    StartServer();
    const std::string defaults = "values(80005,80,5,5,1,100,10000,50,120)";
    // A workbook that is no workbook: the tables keep their rows, the failure is said.
    folder_.Write("Excel/Hero_E.xlsm", "not a workbook");
    ASSERT_TRUE(Typed("reload", "Hero_E.xlsm读取失败,所有表保留原数据")) << server_->Output();
    ASSERT_TRUE(Printed("重新加载失败,失败的部分保留原有内容")) << server_->Output();

    // Scripts that lose a setting the game reads are refused before they replace the
    // settings in use, even with a change beside it.
    folder_.Write("Lua_Private/zzz_reload.lua", "def_active_gold = nil\ndef_active_silver = 777\n");
    ASSERT_TRUE(Typed("reload", "缺少设置def_active_gold(应为数字)")) << server_->Output();
    ASSERT_TRUE(Printed("Lua未重新加载,保留原有设置"));
    ASSERT_TRUE(Printed("重新加载失败,失败的部分保留原有内容"));
    // The same for settings that only a login or a save reads.
    folder_.Write("Lua_Private/zzz_reload.lua", "def_level_hero_6 = nil\ndef_at_minute = nil\n");
    ASSERT_TRUE(Typed("reload", "缺少设置def_at_minute(应为数字)")) << server_->Output();
    ASSERT_TRUE(Printed("缺少设置def_level_hero_6(应为数字)")) << server_->Output();
    ASSERT_TRUE(Printed("Lua未重新加载,保留原有设置"));
    Data reply;
    ASSERT_TRUE(LogIn(1, "80", 5, &reply)) << server_->Output();
    ASSERT_TRUE(Eventually([&] { return !StatementsHolding("values(80005,").empty(); }));
    EXPECT_NE(StatementsHolding("values(80005,")[0].find(defaults), std::string::npos);

    // Mended, everything reloads and the new setting takes effect at its next read.
    folder_.Write("Lua_Private/zzz_reload.lua", "def_active_silver = 777\n");
    std::filesystem::copy_file(std::filesystem::path(KORVATH_DATA_DIR) / "Excel/Hero_E.xlsm",
                               folder_.Path("Excel/Hero_E.xlsm"),
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(Typed("reload", "完毕")) << server_->Output();
    ASSERT_TRUE(LogIn(2, "81", 5, &reply)) << server_->Output();
    ASSERT_TRUE(Eventually([&] { return !StatementsHolding("values(81005,").empty(); }));
    EXPECT_NE(StatementsHolding("values(81005,")[0].find("values(81005,81,5,5,1,100,777,50,120)"),
              std::string::npos);
}

// In the process, where the tables can be seen: a source that fails keeps every table
// of it as it was, while the sources that loaded take their new contents.
TEST(ConsoleReloadTest, ASourceThatFailsKeepsItsTablesAndTheOthersReload) {
    korvath_test::WorkFolder folder(true);  // the loaders read below the working folder
    for (const char* part : {"Lua", "Lua_Private", "Excel", "XML"}) {
        std::filesystem::copy(std::filesystem::path(KORVATH_DATA_DIR) / part, folder.Path(part),
                              std::filesystem::copy_options::recursive);
    }
    Talvik::LuaSys* lua = SSingleton<Talvik::LuaSys>::Instance();
    lua->Init();
    ASSERT_TRUE(lua->LoadFolder("Lua"));
    ASSERT_TRUE(lua->LoadFolder("Lua_Private"));
    RegisterXmlTables(SSingleton<Talvik::XMLManager>::Instance());
    Talvik::ExcelManager* excel = SSingleton<Talvik::ExcelManager>::Instance();
    excel->SetPath("Excel/");
    RegisterExcelTables(excel);
    const Hero_E* heroes = SSingleton<Hero_E>::Instance();
    ASSERT_FALSE(heroes->GetMap().empty());
    const size_t heroCount = heroes->GetMap().size();
    const auto* firstHero = heroes->GetMap().begin()->second.get();
    const size_t gateCount = SSingleton<GameGate_E>::Instance()->GetList().size();
    NetListener listener;
    std::vector<std::string> none;

    folder.Write("Lua_Private/zzz_reload.lua", "def_active_gold = 999\n");
    folder.Write("Excel/Hero_E.xlsm", "not a workbook");
    folder.Write("Excel/GameGate_E.xlsm", "not a workbook either");
    {
        korvath_test::OutputCapture capture;
        listener.CmdReload(none);
        const std::vector<std::string> lines = capture.ConsoleLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "重新加载失败,失败的部分保留原有内容");
        EXPECT_NE(capture.ConsoleText().find("GameGate_E.xlsm读取失败"), std::string::npos)
            << capture.ConsoleText();
    }
    EXPECT_EQ(heroes->GetMap().size(), heroCount);
    EXPECT_EQ(heroes->GetMap().begin()->second.get(), firstHero) << "the very same rows";
    EXPECT_EQ(SSingleton<GameGate_E>::Instance()->GetList().size(), gateCount);
    EXPECT_EQ(lua->GetGlobal("def_active_gold").ToInt(), 999);

    // Scripts without a setting the game reads: refused, the settings in use stay.
    folder.Write("Lua_Private/zzz_reload.lua", "def_active_gold = nil\ndef_at_max = 1\n");
    std::filesystem::copy_file(std::filesystem::path(KORVATH_DATA_DIR) / "Excel/Hero_E.xlsm",
                               folder.Path("Excel/Hero_E.xlsm"),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(std::filesystem::path(KORVATH_DATA_DIR) / "Excel/GameGate_E.xlsm",
                               folder.Path("Excel/GameGate_E.xlsm"),
                               std::filesystem::copy_options::overwrite_existing);
    {
        korvath_test::OutputCapture capture;
        listener.CmdReload(none);
        EXPECT_EQ(capture.ConsoleLines(),
                  (std::vector<std::string>{"缺少设置def_active_gold(应为数字)",
                                            "Lua未重新加载,保留原有设置",
                                            "重新加载失败,失败的部分保留原有内容"}));
    }
    EXPECT_EQ(lua->GetGlobal("def_active_gold").ToInt(), 999);
    EXPECT_NE(lua->GetGlobal("def_at_max").ToInt(), 1);
    // The workbooks did load this time: new rows.
    EXPECT_EQ(heroes->GetMap().size(), heroCount);
    EXPECT_NE(heroes->GetMap().begin()->second.get(), firstHero);

    folder.Write("Lua_Private/zzz_reload.lua", "def_at_max = 1\n");
    VirtualPlayerManager* opponents = SSingleton<VirtualPlayerManager>::Instance();
    opponents->Clear();
    {
        korvath_test::OutputCapture capture;
        listener.CmdReload(none);
        EXPECT_EQ(capture.ConsoleLines(), std::vector<std::string>{"完毕"});
    }
    EXPECT_EQ(lua->GetGlobal("def_at_max").ToInt(), 1);
    EXPECT_EQ(lua->GetGlobal("def_active_gold").ToInt(), 100);
    // The computer opponents are built again from the reloaded tables.
    EXPECT_NE(opponents->GetPlayer(1), nullptr);
    EXPECT_NE(opponents->GetAdventurePlayer(1, 1), nullptr);
    opponents->Clear();
}

}  // namespace
