/*
 * Tests the Material player logic against a four-row material table built in SetUp. The tests
 * cover adding and removing counts, the keyed save of the whole map as quoted text after each real
 * change, reading that text back on load, failing the load on text that does not parse, and the
 * two queries answered in place in the request Data. Each case makes a fresh Player 42301, loads
 * it from a Data row, acts, then checks the map and the messages drained from the database
 * backlog. Messages() empties the backlog, so each check sees only what the case itself sent.
 */
#include "game/modules/player/material.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/excel_manager.h"
#include "game/config/material_e.h"
#include "game/core/player/player.h"
#include "modules/player/module_fixture.h"
#include "support/output_capture.h"
#include "support/work_folder.h"
#include "tools/xlsm_writer/xlsm_writer.h"

namespace {

using Counts = std::map<int, int>;
using Strings = std::vector<std::string>;
using Talvik::Data;

// The material table holds 1001 and 1002 (category 1), 2005 (category 2) and 3001
// (category 3); 9999 is a material the table has lost since it was stored.
class MaterialTest : public korvath_test::ModuleTest {
  protected:
    // The table is a process singleton, so the .xlsm is written to a work folder and read fresh.
    // The ExcelManager path points at that folder only while the table reads, then the old path is
    // put back for other loaders.
    void SetUp() override {
        ModuleTest::SetUp();
        korvath_test::WorkFolder folder;
        xlsm_writer::Workbook workbook;
        std::string error;
        ASSERT_TRUE(
            xlsm_writer::ParseSource("tempid\tname\ttype\n"
                                     "1001\ta\t1\n"
                                     "1002\tb\t1\n"
                                     "2005\tc\t2\n"
                                     "3001\td\t3\n",
                                     &workbook, &error))
            << error;
        std::filesystem::create_directories(folder.Path("Excel"));
        ASSERT_TRUE(
            xlsm_writer::WriteWorkbook(workbook, folder.Path("Excel/Material_E.xlsm"), &error))
            << error;
        Talvik::ExcelManager* excel = Talvik::SSingleton<Talvik::ExcelManager>::Instance();
        const std::string oldPath = excel->GetPath();
        excel->SetPath((folder.Path("Excel") + "/").c_str());
        Material_E* table = Talvik::SSingleton<Material_E>::Instance();
        // Clear comes before Open so that rows left by an earlier test cannot stay in the map.
        table->Clear();
        table->Open();
        table->ReadExcel();
        table->Close();
        excel->SetPath(oldPath.c_str());
        // Four rows confirm every line of the source was read: 1001, 1002, 2005 and 3001.
        ASSERT_EQ(table->GetMap().size(), 4u);
    }

    static Material* Of(Player& player) { return player.GetLogic<Material>(); }

    // Player 42301 loaded from a row whose "material" column holds the text; null for a
    // row without the column.
    static void Load(Player& player, const char* stored) {
        Data data;
        data["player"]["playerid"] = 42301;
        // 301 is one of the main zones the fixture registers.
        data["player"]["quhao"] = 301;
        if (stored != nullptr)
            data["player"]["material"] = stored;
        player.DBRead(data);
    }

    // The keyed save of the materials' column, as the logic database server receives it.
    static Message Saved(const std::string& quotedText) {
        const std::string sql =
            "update Player set material=" + quotedText + " where playerid=42301";
        // The key joins the logic id 10, which test 97 checks GetLogicId returns, with the player
        // id 42301.
        return {DBInterface::QZ_DB_SQL_KEY, Talvik::SSerialize::ToString(DBInterface::KeyMessage(
                                                "10_42301_0", 0, sql.c_str()))};
    }

    // The size is asserted first so the loop never indexes past the shorter list, and each
    // mismatch is tagged with its index.
    static void ExpectMessages(const std::vector<Message>& expected) {
        const std::vector<Message> sent = Messages();
        ASSERT_EQ(sent.size(), expected.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].id, expected[i].id) << i;
            EXPECT_EQ(sent[i].data, expected[i].data) << i;
        }
    }
};

TEST_F(MaterialTest, EveryPlayerHasTheModuleWithNoMaterials) {
    Player player(42301);
    const Material* material = Of(player);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetLogicId(), 10);
    EXPECT_TRUE(material->GetMaterials().empty());
    EXPECT_EQ(material->GetMaterial(1001), 0);
}

TEST_F(MaterialTest, AddMaterialChangesTheCountAndSavesTheWholeMap) {
    struct Case {
        const char* name;
        const char* stored;
        int tempid;
        int num;
        bool added;
        Counts after;
        std::vector<const char*> saved;  // the quoted texts written, in order
    };
    // A count that ends at zero or below erases its key, so -7 of 5 and INT_MIN both remove it. An
    // empty map saves as ''. A sum past the top clamps: 2147483646 + 5 stays at 2147483647. A
    // change of 0 returns true but sends nothing. A tempid with no table row, such as 4242 or
    // 9999, is refused, and the stored count is left as it was.
    const Case cases[] = {
        {"5 of a material the player lacks", "", 1001, 5, true, {{1001, 5}}, {"'{[1001]=5}'"}},
        {"to a count held",
         "{[1001]=3,[2005]=12}",
         2005,
         4,
         true,
         {{1001, 3}, {2005, 16}},
         {"'{[1001]=3,[2005]=16}'"}},
        {"-5 of 5 removes it", "{[1001]=5}", 1001, -5, true, {}, {"''"}},
        {"-7 of 5 removes it too", "{[1001]=5}", 1001, -7, true, {}, {"''"}},
        {"-2 of 5 leaves 3", "{[1001]=5}", 1001, -2, true, {{1001, 3}}, {"'{[1001]=3}'"}},
        {"taking one the player lacks creates nothing",
         "{[1001]=5}",
         2005,
         -3,
         true,
         {{1001, 5}},
         {"'{[1001]=5}'"}},
        {"0 writes nothing", "{[1001]=5}", 1001, 0, true, {{1001, 5}}, {}},
        {"0 of one the table lacks is refused", "{[1001]=5}", 4242, 0, false, {{1001, 5}}, {}},
        {"one the table lacks", "{[1001]=5}", 4242, 5, false, {{1001, 5}}, {}},
        {"one the table lost since it was stored", "{[9999]=2}", 9999, 1, false, {{9999, 2}}, {}},
        {"a sum past the int range stays at its top",
         "{[1001]=2147483646}",
         1001,
         5,
         true,
         {{1001, INT_MAX}},
         {"'{[1001]=2147483647}'"}},
        {"the top plus the top never wraps to a removal",
         "{[1001]=2147483647}",
         1001,
         INT_MAX,
         true,
         {{1001, INT_MAX}},
         {"'{[1001]=2147483647}'"}},
        {"the lowest int removes without wrapping", "{[1001]=5}", 1001, INT_MIN, true, {}, {"''"}},
    };
    // A new Player per case keeps one case's map from carrying into the next, and SCOPED_TRACE
    // names the failing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, c.stored);
        EXPECT_EQ(Of(player)->AddMaterial(c.tempid, c.num), c.added);
        EXPECT_EQ(Of(player)->GetMaterials(), c.after);
        std::vector<Message> expected;
        for (const char* text : c.saved)
            expected.push_back(Saved(text));
        // Draining the backlog here also leaves it empty for the next case.
        ExpectMessages(expected);
    }
}

// The saved text lists keys in ascending order whatever the order of adding: 2005 is added first,
// yet the second save reads {[1001]=3,[2005]=12}.
TEST_F(MaterialTest, TheStoredTextFollowsEveryChangeAndReadsBack) {
    Player player(42301);
    Load(player, nullptr);
    Material* material = Of(player);
    EXPECT_TRUE(material->AddMaterial(2005, 12));
    EXPECT_TRUE(material->AddMaterial(1001, 3));
    ExpectMessages({Saved("'{[2005]=12}'"), Saved("'{[1001]=3,[2005]=12}'")});

    // The second player loads the text the first one saved, so the map survives a round trip;
    // loading sends nothing, so only the removals below show up.
    Player again(42301);
    Load(again, "{[1001]=3,[2005]=12}");
    EXPECT_EQ(Of(again)->GetMaterials(), material->GetMaterials());
    EXPECT_EQ(Of(again)->GetMaterial(2005), 12);

    // Removing 1001 saves '{[2005]=12}', and removing the last material then saves the empty text
    // ''.
    EXPECT_TRUE(material->AddMaterial(1001, -3));
    EXPECT_TRUE(material->AddMaterial(2005, -12));
    ExpectMessages({Saved("'{[2005]=12}'"), Saved("''")});
}

// A text that does not read back fails the player's load with a line naming it, so that
// no empty map is ever saved over the stock it holds.
TEST_F(MaterialTest, ATextThatDoesNotReadBackFailsTheLoad) {
    // This is the one console line a failed load prints, naming the player, table, row and column.
    const std::string line =
        "玩家数据无法读取,playerid=42301,table=Player,row=42301,column=material";
    struct Case {
        const char* name;
        const char* stored;
        Counts read;
        bool failed;
    };
    // A missing column, an empty text and {} all load as an empty map without failing. A cut-short
    // table, a bare number, text keys or counts, and a count beyond int all fail and leave the map
    // empty.
    const Case cases[] = {
        {"no column", nullptr, {}, false},
        {"empty text", "", {}, false},
        {"an empty table", "{}", {}, false},
        {"pairs", "{[2005]=12,[1001]=3}", {{1001, 3}, {2005, 12}}, false},
        {"cut short", "{[1001]=3", {}, true},
        {"not a table", "12", {}, true},
        {"a text count", "{[1001]=\"3\"}", {}, true},
        {"a text key", "{[\"a\"]=3}", {}, true},
        {"a count past the int range", "{[1001]=4294967296}", {}, true},
        {"garbage", "material", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        // The capture collects what the load prints so the line can be compared exactly.
        korvath_test::OutputCapture capture;
        Load(player, c.stored);
        EXPECT_EQ(player.LoadFailed(), c.failed);
        EXPECT_EQ(Of(player)->GetMaterials(), c.read);
        EXPECT_EQ(capture.ConsoleLines(), c.failed ? Strings{line} : Strings{});
        EXPECT_TRUE(Messages().empty()) << "a load writes nothing";
    }
}

// The reply is written back into the request itself. "list" holds the asked category's materials
// in key order and is left out when the player has none. A text "1" is echoed but matches nothing,
// and 9999 is skipped because it has no row.
TEST_F(MaterialTest, TheListHoldsTheMaterialsOfTheCategoryAsked) {
    struct Case {
        const char* name;
        Data type;
        const char* reply;
    };
    const Case cases[] = {
        {"category 1", 1, R"({["type"]=1,["list"]={[1001]=3,[1002]=7}})"},
        {"category 2", 2, R"({["type"]=2,["list"]={[2005]=12}})"},
        {"a category the player has none of", 3, R"({["type"]=3})"},
        {"a category no material has", 0, R"({["type"]=0})"},
        {"a text for the category", "1", R"({["type"]="1"})"},
        {"no category", Data(), "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        // 9999 has no row any more: left out of every list.
        Load(player, "{[1002]=7,[9999]=4,[1001]=3,[2005]=12}");
        Data request;
        // The request is a table from the start, so even with no field set the handler has a table
        // to write into; the "no category" case shows it stays {}.
        request.SetType(Talvik::DATA_TABLE);
        if (!c.type.IsNil())
            request["type"] = c.type;
        // Module 10 is the material logic's id; answering a query sends nothing to the database.
        EXPECT_TRUE(player.OnMessage(10, Material::kGetMaterialList, request));
        EXPECT_EQ(Talvik::SSerialize::ToString(request), c.reply);
        EXPECT_TRUE(Messages().empty());
    }
}

// The count comes from the player's map alone, so 9999 reports 4 even without a table row. A
// tempid past int, a text tempid or no tempid at all get num 0.
TEST_F(MaterialTest, TheCountOfOneMaterialIsZeroWhenThePlayerHasNone) {
    struct Case {
        const char* name;
        Data tempid;
        const char* reply;
    };
    const Case cases[] = {
        {"held", 2005, R"({["tempid"]=2005,["num"]=12})"},
        {"held but gone from the table", 9999, R"({["tempid"]=9999,["num"]=4})"},
        {"not held", 1002, R"({["tempid"]=1002,["num"]=0})"},
        {"past the int range", int64_t{4294969301}, R"({["tempid"]=4294969301,["num"]=0})"},
        {"a text", "2005", R"({["tempid"]="2005",["num"]=0})"},
        {"none", Data(), R"({["num"]=0})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, "{[9999]=4,[2005]=12}");
        Data request;
        request.SetType(Talvik::DATA_TABLE);
        if (!c.tempid.IsNil())
            request["tempid"] = c.tempid;
        EXPECT_TRUE(player.OnMessage(10, Material::kGetMaterial, request));
        EXPECT_EQ(Talvik::SSerialize::ToString(request), c.reply);
        EXPECT_TRUE(Messages().empty());
    }
}

// For any other kind the request is left exactly as sent and no message goes out; the return value
// is not checked here.
TEST_F(MaterialTest, OtherKindsAreIgnored) {
    Player player(42301);
    Load(player, "{[1001]=3}");
    for (int kind : {-1, 1, 3, 4, 1000}) {
        SCOPED_TRACE(kind);
        Data request;
        request["type"] = 1;
        request["tempid"] = 1001;
        player.OnMessage(10, kind, request);
        EXPECT_EQ(Talvik::SSerialize::ToString(request), R"({["type"]=1,["tempid"]=1001})");
        EXPECT_TRUE(Messages().empty());
    }
}

}  // namespace
