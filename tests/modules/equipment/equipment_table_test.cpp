/*
 * Checks the player's equipment module: how EquipmentTable numbers, stores, deletes and lists
 * items, how a HeroEquipment gains levels and exp and reads back its stored row, how Equipment
 * builds itself from an XML element, and how the equipment reward adds an item. Each case builds
 * player 42301 from rows shaped as the logic database server sends them. It then compares the
 * statements and client messages that PlayerLog records in order, and the console lines that
 * OutputCapture collects. The fixture's tables leave a gap at weapon level 4 and stop armours at
 * level 2, so rises stopped by a missing row can be seen.
 */
#include "game/modules/equipment/equipment_table.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/config/equipment_e.h"
#include "game/config/level_equipment_e.h"
#include "game/core/player/player.h"
#include "game/modules/equipment/equipment.h"
#include "game/modules/equipment/equipment_hero.h"
#include "game/modules/reward/reward.h"
#include "modules/player/module_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using Strings = std::vector<std::string>;
using Talvik::Data;
using Talvik::SSingleton;

// Weapon 101 (rank 2, attack 10 growing 2), armour 201 (rank 1, defend 8 growing 1, hp 50
// growing 5) and helm 401; no ornaments. Weapons rise to level 5 at rank 2, but the
// table skips level 4; armours stop at level 2.
class EquipmentTableTest : public korvath_test::ModuleTest {
  protected:
    // Armour 201 carries both hp and defend, so an armour's attribute text shows the order in
    // which attributes are written.
    void SetUp() override {
        ModuleTest::SetUp();
        LoadExcel(SSingleton<Weapon_E>::Instance(), "Weapon_E",
                  "tempid\tname\trank\tattack\tattackup\n101\tsword\t2\t10\t2\n");
        LoadExcel(SSingleton<Armour_E>::Instance(), "Armour_E",
                  "tempid\tname\trank\tdefend\tdefendup\thp\thpup\n201\tmail\t1\t8\t1\t50\t5\n");
        LoadExcel(SSingleton<Helm_E>::Instance(), "Helm_E",
                  "tempid\tname\trank\thp\thpup\n401\thelm\t1\t30\t3\n");
        LoadExcel(SSingleton<Level_Weapon_E>::Instance(), "Level_Weapon_E",
                  "level\trank\texp\n1\t2\t0\n2\t2\t100\n3\t2\t200\n5\t2\t400\n");
        LoadExcel(SSingleton<Level_Armour_E>::Instance(), "Level_Armour_E",
                  "level\trank\texp\n1\t1\t0\n2\t1\t50\n");
    }

    static EquipmentTable* Of(Player& player) { return player.GetLogic<EquipmentTable>(); }

    // One stored row of player 42301, as the logic database server sends it.
    static Data Row(int id, int type, int tempid, int level, int rank,
                    const char* attribute = "attack=10", const char* attributeup = "attack=2",
                    const char* forging = "") {
        Data row;
        row["playerid"] = 42301;
        row["id"] = id;
        row["type"] = type;
        row["tempid"] = tempid;
        row["level"] = level;
        row["exp"] = 0;
        row["rank"] = rank;
        row["value"] = 0;
        row["attribute"] = attribute;
        row["attributeup"] = attributeup;
        row["forging"] = forging;
        row["forginglevel"] = 0;
        row["forgingexp"] = 0;
        return row;
    }
    // Player 42301 on a connection, loaded with these rows.
    static void Load(Player& player, const std::vector<Data>& rows) {
        Data data;
        data["player"]["playerid"] = 42301;
        data["player"]["quhao"] = 301;
        data["player"]["level"] = 1;
        for (const Data& row : rows)
            data[static_cast<int>(emLogic_EquipmentTable)].Push(row);
        // Unlike the growth fixture, this helper does not assert on a load failure, so the test of
        // bad stored text can load with it and then check LoadFailed.
        player.DBRead(data);
        player.SetSocketID(0x01000001u);
    }
    // Ids come in the order GetEquipments yields them, and the tests expect that order to be
    // ascending.
    static std::vector<int> Ids(Player& player) {
        std::vector<int> ids;
        for (const auto& [id, item] : Of(player)->GetEquipments())
            ids.push_back(id);
        return ids;
    }

    // A new item's insert names only the columns up to attributeup, with level 1 and exp 0; value
    // and the forging columns are not written.
    static std::string Insert(int id, int type, int tempid, int rank, const std::string& attribute,
                              const std::string& attributeup) {
        return PlayerLog::Sql(
            "insert into EquipmentTable(playerid,id,type,tempid,level,exp,rank,attribute,"
            "attributeup) values(42301," +
            std::to_string(id) + "," + std::to_string(type) + "," + std::to_string(tempid) +
            ",1,0," + std::to_string(rank) + ",'" + attribute + "','" + attributeup + "')");
    }
    // The save of item id with the columns from level to forgingexp, e.g.
    // "level=2,exp=0,rank=2,value=0,attribute='attack=12',...".
    static std::string Saved(int id, const std::string& columns) {
        return PlayerLog::Key("6_42301_" + std::to_string(id),
                              "update EquipmentTable set " + columns +
                                  " where playerid=42301 and id=" + std::to_string(id));
    }
    // The client push of one item's new level, sent once for each level gained.
    static std::string Pushed(int id, int level) {
        return PlayerLog::Client(
            6, 4,
            "{[\"id\"]=" + std::to_string(id) + ",[\"level\"]=" + std::to_string(level) + "}");
    }
    static std::string Text(const Data& d) { return Talvik::SSerialize::ToString(d); }
};

TEST_F(EquipmentTableTest, AddNumbersItemsAndRefusesUnknownTemplates) {
    const std::string refused = "EquipmentTable::Add 未在装备模板找到此装备,";
    struct Case {
        const char* name;
        std::vector<Data> rows;
        int type;
        int tempid;
        int id;
        Strings printed;
        Strings log;
    };
    // A new id is one above the largest held id, so after 1, 2 and 5 it is 6. A refusal returns 0,
    // prints the kind and template, and writes nothing. Attributes are written in key order, hp
    // (1) before defend (5). Kind 3 is a known kind whose table is empty, and a held INT_MAX
    // leaves no next id.
    const Case cases[] = {
        {"the first item", {}, 1, 101, 1, {}, {Insert(1, 1, 101, 2, "attack=10", "attack=2")}},
        {"after 1, 2 and 5",
         {Row(1, 1, 101, 1, 2), Row(2, 1, 101, 1, 2), Row(5, 1, 101, 1, 2)},
         2,
         201,
         6,
         {},
         {Insert(6, 2, 201, 1, "hp=50,defend=8", "hp=5,defend=1")}},
        {"a helm", {}, 4, 401, 1, {}, {Insert(1, 4, 401, 1, "hp=30", "hp=3")}},
        {"kind 0", {}, 0, 101, 0, {refused + "0,101"}, {}},
        {"kind 5", {}, 5, 101, 0, {refused + "5,101"}, {}},
        {"kind -1", {}, -1, 101, 0, {refused + "-1,101"}, {}},
        {"a template its kind lacks", {}, 1, 999, 0, {refused + "1,999"}, {}},
        {"another kind's template", {}, 2, 101, 0, {refused + "2,101"}, {}},
        {"a kind whose table is empty", {}, 3, 101, 0, {refused + "3,101"}, {}},
        {"no id after the last int",
         {Row(INT_MAX, 1, 101, 1, 2)},
         1,
         101,
         0,
         {"EquipmentTable::Add 装备id已用尽,1,101"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, c.rows);
        // The count is taken before Add, so a refusal can be checked as no change.
        const size_t before = Of(player)->GetEquipments().size();
        PlayerLog log;
        korvath_test::OutputCapture capture;
        EXPECT_EQ(Of(player)->Add(c.type, c.tempid), c.id);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        EXPECT_EQ(log.Take(), c.log);
        // The map grows by one only when an id came back.
        EXPECT_EQ(Of(player)->GetEquipments().size(), before + (c.id != 0 ? 1 : 0));
        if (c.id != 0) {
            const HeroEquipment* item = Of(player)->GetEquipment(c.id);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->id, c.id);
            EXPECT_EQ(item->type, c.type);
            EXPECT_EQ(item->tempid, c.tempid);
        }
    }
}

TEST_F(EquipmentTableTest, DeleteDropsTheKeyThenTheRowWhetherOrNotTheItemIsHeld) {
    Player player(42301);
    Load(player, {Row(1, 1, 101, 1, 2), Row(2, 1, 101, 1, 2), Row(5, 1, 101, 1, 2)});
    PlayerLog log;
    ASSERT_EQ(Of(player)->Add(1, 101), 6);
    log.Take();
    // A delete drops the save key first and then runs the delete, and it does the same for an id
    // no longer held.
    const Strings deleted = {"db 2 {[\"key\"]=\"6_42301_6\"}",
                             PlayerLog::Sql("delete from EquipmentTable where playerid=42301 and "
                                            "id=6")};
    Of(player)->Delete(6);
    EXPECT_EQ(log.Take(), deleted);
    EXPECT_EQ(Ids(player), (std::vector<int>{1, 2, 5}));
    Of(player)->Delete(6);
    EXPECT_EQ(log.Take(), deleted);
    EXPECT_EQ(Ids(player), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(Of(player)->GetEquipment(6), nullptr);
    // Ids below the largest are not reused; the largest is.
    Of(player)->Delete(2);
    log.Take();
    // Ids 1 and 5 are held, so the next id is 6 although 2 is free.
    EXPECT_EQ(Of(player)->Add(1, 101), 6);
    Of(player)->Delete(5);
    Of(player)->Delete(6);
    log.Take();
    // Only 1 is left, so the next id is 2.
    EXPECT_EQ(Of(player)->Add(1, 101), 2);
}

TEST_F(EquipmentTableTest, TheListShowsTheAskedKindInIdOrder) {
    struct Case {
        const char* name;
        Data request;
        std::string reply;
    };
    const std::string weapon = "{[\"tempid\"]=101,[\"level\"]=3,[\"rank\"]=2,[\"heroid\"]=0}";
    const std::string armour = "{[\"tempid\"]=201,[\"level\"]=1,[\"rank\"]=1,[\"heroid\"]=0}";
    Data all;
    all["type"] = 0;
    Data armours;
    armours["type"] = 2;
    armours["page"] = 7;
    Data ornaments;
    ornaments["type"] = 3;
    // The reply is the request with a list keyed by id added. Type 0 and a missing type both list
    // every kind, and page and other fields come back as sent. A kind the player lacks gets no
    // list key at all.
    const Case cases[] = {
        {"every kind", all,
         "{[\"type\"]=0,[\"list\"]={[2]=" + armour + ",[7]=" + weapon + ",[9]=" + armour + "}}"},
        {"armours, the rest of the request kept", armours,
         "{[\"type\"]=2,[\"page\"]=7,[\"list\"]={[2]=" + armour + ",[9]=" + armour + "}}"},
        {"a kind the player has none of", ornaments, "{[\"type\"]=3}"},
        {"no kind named", Data(),
         "{[\"list\"]={[2]=" + armour + ",[7]=" + weapon + ",[9]=" + armour + "}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, {Row(9, 2, 201, 1, 1), Row(7, 1, 101, 3, 2), Row(2, 2, 201, 1, 1)});
        PlayerLog log;
        Data request = c.request;
        player.OnMessage(6, EquipmentTable::kGetEquipmentList, request);
        EXPECT_EQ(log.Take(), Strings{PlayerLog::Client(6, 1, c.reply)});
    }
}

TEST_F(EquipmentTableTest, OneItemIsShownWholeAndAnUnknownIdIsRefused) {
    Player player(42301);
    Load(player, {Row(3, 1, 101, 1, 2, "attack=10", "attack=2", "attack=4"),
                  Row(4, 1, 101, 5, 2, "attack=18", "attack=2")});
    struct Case {
        const char* name;
        Data id;
        Strings printed;
        Strings log;
    };
    // The placeholders %L, %A and %F stand for level, attack and forging and are filled by shown;
    // maxlevel is 5, the highest weapon level of rank 2, despite the gap at 4.
    const std::string common =
        "{[\"type\"]=1,[\"tempid\"]=101,[\"level\"]=%L,[\"exp\"]=0,[\"rank\"]=2,[\"value\"]=0,"
        "[\"attribute\"]={[3]=%A},[\"attributeup\"]={[3]=2},[\"forging\"]={%F},"
        "[\"forginglevel\"]=0,[\"forgingexp\"]=0,[\"maxlevel\"]=5,";
    auto shown = [&](const char* level, const char* attack, const char* forging,
                     const std::string& tail) {
        std::string text = common;
        text.replace(text.find("%L"), 2, level);
        text.replace(text.find("%A"), 2, attack);
        text.replace(text.find("%F"), 2, forging);
        return PlayerLog::Client(6, 3, text + tail);
    };
    const std::string refused = "EquipmentTable::C_QZ_GET_EQUIPMENT 错误1";
    // Below the top the reply adds expup, the exp of the next level (100 for level 2); at the top
    // it is left out. The stored forging attack=4 shows under key 3, the attack key. A missing,
    // non-number or unknown id prints the same line and sends nothing.
    const Case cases[] = {
        {"below the top: the exp to the next level",
         Data(3),
         {},
         {shown("1", "10", "[3]=4", "[\"expup\"]=100,[\"id\"]=3}")}},
        {"at the top: no next level", Data(4), {}, {shown("5", "18", "", "[\"id\"]=4}")}},
        {"an id the player lacks", Data(5), {refused}, {}},
        {"an id that is no number", Data("3"), {refused}, {}},
        {"no id", Data(), {refused}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Data request;
        if (!c.id.IsNil())
            request["id"] = c.id;
        player.OnMessage(6, EquipmentTable::kGetEquipment, request);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        EXPECT_EQ(log.Take(), c.log);
    }
}

TEST_F(EquipmentTableTest, LevelUpStopsAtTheTopAboveItAndAtAMissingLevel) {
    const std::string tail =
        ",value=0,attribute='attack=12',attributeup='attack=2',forging='',"
        "forginglevel=0,forgingexp=0";
    struct Case {
        const char* name;
        int level;
        int rank;
        int after;
        Strings log;
    };
    // Only the next level's row is looked up: level 3 stays because level 4 has no row, yet level
    // 4 rises to 5. A rise pushes the new level before saving it and adds the growth of 2 to
    // attack 10; when there is no rise, nothing is logged.
    const Case cases[] = {
        {"level 1 rises", 1, 2, 2, {Pushed(1, 2), Saved(1, "level=2,exp=0,rank=2" + tail)}},
        {"level 4 rises to the top",
         4,
         2,
         5,
         {Pushed(1, 5), Saved(1, "level=5,exp=0,rank=2" + tail)}},
        {"no row for level 4", 3, 2, 3, {}},
        {"no rows for the rank", 1, 3, 1, {}},
        {"at the top", 5, 2, 5, {}},
        {"above the top after the table shrank", 7, 2, 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, {Row(1, 1, 101, c.level, c.rank)});
        HeroEquipment* item = Of(player)->GetEquipment(1);
        PlayerLog log;
        item->LevelUp();
        EXPECT_EQ(item->level, c.after);
        // Attack is 12 after one growth of 2, and 10 when the level did not change.
        EXPECT_EQ(item->GetAttribute(emAttribute_attack), c.after != c.level ? 12 : 10);
        EXPECT_EQ(log.Take(), c.log);
    }
}

TEST_F(EquipmentTableTest, LevelUpGrowsOnlyTheAttributesTheItemHas) {
    Player player(42301);
    // Attributeup lists hp but the item's attribute does not, so hp is not added. Forging attack 3
    // stays out of attribute but counts in GetAttribute: 12 + 3 = 15.
    Load(player, {Row(1, 1, 101, 1, 2, "attack=10", "attack=2,hp=5", "attack=3")});
    HeroEquipment* item = Of(player)->GetEquipment(1);
    PlayerLog log;
    item->LevelUp();
    EXPECT_EQ(item->attribute, (AttributeMap{{emAttribute_attack, 12}}));
    EXPECT_EQ(item->GetAttribute(emAttribute_attack), 15);
    EXPECT_EQ(item->GetAttribute(emAttribute_hp), 0);
    // Values stop at the end of their range.
    item->SetAttribute(emAttribute_attack, INT64_MAX - 1);
    item->LevelUp();
    EXPECT_EQ(item->attribute.at(emAttribute_attack), INT64_MAX);
    EXPECT_EQ(item->GetAttribute(emAttribute_attack), INT64_MAX);
}

TEST_F(EquipmentTableTest, AddExpRisesWhileTheExpCoversTheNextLevel) {
    struct Case {
        const char* name;
        int level;
        int exp;
        int add;
        int afterLevel;
        int afterExp;
        int pushes;
        int saves;
    };
    // Each level's exp is spent on reaching that level. From level 1 with 10 exp, adding 340 makes
    // 350: 100 buys level 2 and 200 buys level 3; the 50 left stays because level 4 has no row,
    // with one save per level plus one at the end. Adding 0 saves nothing, and adding 1000 at
    // level 4 buys level 5 for 400, after which the 600 left is dropped at the top.
    const Case cases[] = {
        {"short of level 2", 1, 0, 99, 1, 99, 0, 1},
        {"two levels, stopped by the missing level 4", 1, 10, 340, 3, 50, 2, 3},
        {"nothing", 1, 10, 0, 1, 10, 0, 0},
        {"exp stops at the int range", 3, 10, INT_MAX, 3, INT_MAX, 0, 1},
        {"at the top", 5, 0, 100, 5, 0, 0, 0},
        {"reaching the top empties the exp", 4, 0, 1000, 5, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Data row = Row(1, 1, 101, c.level, 2);
        row["exp"] = c.exp;
        Load(player, {row});
        HeroEquipment* item = Of(player)->GetEquipment(1);
        PlayerLog log;
        item->AddExp(c.add);
        EXPECT_EQ(item->level, c.afterLevel);
        EXPECT_EQ(item->exp, c.afterExp);
        int pushes = 0;
        int saves = 0;
        std::string last;
        for (const std::string& line : log.Take()) {
            // Pushes and item saves are counted by their prefixes, and the last line must be the
            // final save carrying the item's exp.
            pushes += line.rfind("client 6.4 ", 0) == 0 ? 1 : 0;
            saves += line.rfind("key 6_42301_1 ", 0) == 0 ? 1 : 0;
            last = line;
        }
        EXPECT_EQ(pushes, c.pushes);
        EXPECT_EQ(saves, c.saves);
        if (c.saves > 0) {
            EXPECT_NE(last.find("exp=" + std::to_string(c.afterExp) + ","), std::string::npos)
                << last;
        }
    }
}

TEST_F(EquipmentTableTest, StoredRowsReadBackAsStored) {
    // Armour 201 with the row's rank 4, a value past 32 bits, and a defend_ratio of 0.25 that
    // reads back as 2500.
    Data full = Row(3, 2, 201, 2, 4, "hp=60,defend_ratio=0.25", "hp=5", "defend=7");
    full["exp"] = 17;
    full["value"] = int64_t{5000000000};
    full["forginglevel"] = 2;
    full["forgingexp"] = 30;
    // A new row as the insert leaves it: the other columns are absent.
    Data bare;
    bare["id"] = 1;
    bare["type"] = 1;
    bare["tempid"] = 101;
    bare["level"] = 1;
    bare["rank"] = 2;
    bare["attribute"] = "attack=10";
    Player player(42301);
    // Three rows give two ids, and the bare row of id 1 loads without failing the load.
    Load(player, {full, bare, Row(1, 1, 101, 2, 2, "attack=99")});
    EXPECT_FALSE(player.LoadFailed());
    EXPECT_EQ(Ids(player), (std::vector<int>{1, 3}));
    const HeroEquipment* item = Of(player)->GetEquipment(3);
    // The row's rank stands, not the template's.
    EXPECT_EQ(item->rank, 4);
    // maxlevel 2 matches the top of armour rank 1, the template's rank, and not the row's rank 4,
    // which has no rows.
    EXPECT_EQ(Text(Of(player)->GetEquipment(3)->ToData()),
              "{[\"type\"]=2,[\"tempid\"]=201,[\"level\"]=2,[\"exp\"]=17,[\"rank\"]=4,"
              "[\"value\"]=5000000000,[\"attribute\"]={[1]=60,[6]=2500},[\"attributeup\"]={[1]=5},"
              "[\"forging\"]={[5]=7},[\"forginglevel\"]=2,[\"forgingexp\"]=30,[\"maxlevel\"]=2,"
              "[\"id\"]=3}");
    // The later row of id 1 replaced the earlier one.
    EXPECT_EQ(Of(player)->GetEquipment(1)->attribute, (AttributeMap{{emAttribute_attack, 99}}));
}

TEST_F(EquipmentTableTest, AStoredAttributeTextThatDoesNotReadBackFailsTheLoad) {
    struct Case {
        const char* name;
        std::vector<Data> rows;
        Strings printed;
    };
    const std::string line = "玩家数据无法读取,playerid=42301,table=EquipmentTable,row=";
    // Each bad column prints the item's error line and then the load's line naming the table, row
    // id and column. Both of two broken rows are reported, and no statement is written.
    const Case cases[] = {
        {"attribute that is no text form",
         {Row(1, 1, 101, 1, 2), Row(2, 1, 101, 1, 2, "attack")},
         {"HeroEquipment::DBRead attribute错误,id=2", line + "2,column=attribute"}},
        {"attributeup naming an unknown key",
         {Row(3, 1, 101, 1, 2, "attack=1", "speed=3")},
         {"HeroEquipment::DBRead attributeup错误,id=3", line + "3,column=attributeup"}},
        {"forging out of range",
         {Row(4, 1, 101, 1, 2, "attack=1", "", "attack=1e30")},
         {"HeroEquipment::DBRead forging错误,id=4", line + "4,column=forging"}},
        {"two broken rows, each named",
         {Row(5, 1, 101, 1, 2, "x"), Row(6, 1, 101, 1, 2, "attack=1", "=")},
         {"HeroEquipment::DBRead attribute错误,id=5", line + "5,column=attribute",
          "HeroEquipment::DBRead attributeup错误,id=6", line + "6,column=attributeup"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        // The log and capture are opened before the load, so anything written or printed while
        // loading shows.
        Load(player, c.rows);
        EXPECT_TRUE(player.LoadFailed());
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        EXPECT_TRUE(log.Take().empty());
    }
}

TEST_F(EquipmentTableTest, FromXmlLevelsTheTemplateThenAppliesTheElement) {
    struct Case {
        const char* name;
        const char* xml;
        int level;
        int exp;
        int rank;
        AttributeMap attribute;
        AttributeMap attributeup;
    };
    const AttributeMap up = {{emAttribute_attack, 2}};
    // The template sets rank 2 and attack 10. A level attribute then levels up from 1, 2 attack
    // per level, so level 3 gives attack 14, and a level of 5 stops at 3 because level 4 is
    // missing. Exp and rank from the element are applied after the levelling. Attribute and
    // Attributeup elements replace their whole maps, which drops attack.
    const Case cases[] = {
        {"the bare template",
         R"(<Equipment type="1" tempid="101"/>)",
         1,
         0,
         2,
         {{emAttribute_attack, 10}},
         up},
        // Levelled at the template's rank: rank 4 has no rows.
        {"level 3, then exp and rank",
         R"(<Equipment type="1" tempid="101" level="3" exp="7" rank="4"/>)",
         3,
         7,
         4,
         {{emAttribute_attack, 14}},
         up},
        {"a level past the gap stops at it",
         R"(<Equipment type="1" tempid="101" level="5"/>)",
         3,
         0,
         2,
         {{emAttribute_attack, 14}},
         up},
        {"the elements replace what the levels made, found at any depth",
         R"(<Equipment type="1" tempid="101" level="3"><Attribute hp="40"/>
            <Extra><Attributeup hp="4"/></Extra></Equipment>)",
         3,
         0,
         2,
         {{emAttribute_hp, 40}},
         {{emAttribute_hp, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(c.xml), tinyxml2::XML_SUCCESS);
        Equipment item;
        item.FromXml(doc.RootElement());
        EXPECT_EQ(item.type, 1);
        EXPECT_EQ(item.tempid, 101);
        EXPECT_EQ(item.level, c.level);
        EXPECT_EQ(item.exp, c.exp);
        EXPECT_EQ(item.rank, c.rank);
        EXPECT_EQ(item.attribute, c.attribute);
        EXPECT_EQ(item.attributeup, c.attributeup);
    }
}

TEST_F(EquipmentTableTest, TheEquipmentRewardAddsAnItem) {
    struct Case {
        const char* name;
        int type;
        int tempid;
        Strings printed;
        Strings log;
    };
    // The Equipment reward reads type and tempid and adds the item through EquipmentTable::Add, so
    // it writes the same insert and prints the same refusal; weapon 102 is not in this fixture's
    // table.
    const Case cases[] = {
        {"a known template", 1, 101, {}, {Insert(1, 1, 101, 2, "attack=10", "attack=2")}},
        {"an unknown one", 1, 102, {"EquipmentTable::Add 未在装备模板找到此装备,1,102"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, {});
        const std::unique_ptr<Reward> reward(Reward::Create("Equipment"));
        ASSERT_NE(reward, nullptr);
        Data d;
        d["type"] = c.type;
        d["tempid"] = c.tempid;
        reward->ReadData(d);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        reward->Give(&player);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        EXPECT_EQ(log.Take(), c.log);
    }
}

}  // namespace
