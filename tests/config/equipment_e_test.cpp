// The equipment templates' attribute columns: a worksheet decides by its columns which
// attributes its items carry, the same way for all four tables.
#include "game/config/equipment_e.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/excel_table_fixture.h"
#include "support/expect_db_error.h"

namespace {

using korvath_test::ExcelRow;
using korvath_test::ExcelTableTest;
using korvath_test::ExpectDbError;

// Typed fixture that runs each test once for each of the four equipment tables. File gives the
// worksheet name for the table under test, and any type not matched earlier falls through to
// Helm_E.
template <class T>
class EquipmentETest : public ExcelTableTest {
  protected:
    static std::string File() {
        if constexpr (std::is_same_v<T, Weapon_E>)
            return "Weapon_E";
        else if constexpr (std::is_same_v<T, Armour_E>)
            return "Armour_E";
        else if constexpr (std::is_same_v<T, Ornament_E>)
            return "Ornament_E";
        else
            return "Helm_E";
    }
};

using Tables = ::testing::Types<Weapon_E, Armour_E, Ornament_E, Helm_E>;
TYPED_TEST_SUITE(EquipmentETest, Tables);

// Only the hp and crit columns exist, so each map holds exactly those two ids. Row 1 fills every
// cell, while row 2 leaves hpup and crit blank and sets critup to 0.
TYPED_TEST(EquipmentETest, EachAttributeColumnGivesOneEntryWithItsGrowth) {
    this->WriteSheet(this->File(), {{"tempid", "name", "rank", "hp", "hpup", "crit", "critup"},
                                    {"1", "a", "2", "100", "10", "5", "1"},
                                    {"2", "b", "3", "-7", "", "", "0"}});
    TypeParam table;
    this->Load(&table);
    // Get yields null for an absent tempid, so the pointer is asserted before it is dereferenced.
    const st_Equipment_E* first = table.Get(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->rank, 2);
    EXPECT_EQ(first->attribute, (AttributeMap{{emAttribute_hp, 100}, {emAttribute_crit, 5}}));
    EXPECT_EQ(first->attributeup, (AttributeMap{{emAttribute_hp, 10}, {emAttribute_crit, 1}}));
    // An empty cell of a present column is an entry of 0, not a missing one.
    const st_Equipment_E* second = table.Get(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->attribute, (AttributeMap{{emAttribute_hp, -7}, {emAttribute_crit, 0}}));
    EXPECT_EQ(second->attributeup, (AttributeMap{{emAttribute_hp, 0}, {emAttribute_crit, 0}}));
}

TYPED_TEST(EquipmentETest, ReadsAllTenAttributesUnderTheirIds) {
    const std::vector<std::pair<std::string, emAttribute>> attributes = {
        {"hp", emAttribute_hp},         {"attack", emAttribute_attack},
        {"defend", emAttribute_defend}, {"magic", emAttribute_magic},
        {"crit", emAttribute_crit},     {"holdcrit", emAttribute_holdcrit},
        {"miss", emAttribute_miss},     {"hit", emAttribute_hit},
        {"shield", emAttribute_shield}, {"brokenshield", emAttribute_brokenshield}};
    // One header carries every attribute column followed by its up column. Each attribute gets the
    // value id*10 and the growth id, so an id read under the wrong column shows as a mismatched
    // number; an id of 3, for example, writes 30 and 3.
    ExcelRow header = {"tempid", "name", "rank"}, row = {"1", "x", "1"};
    AttributeMap attribute, attributeup;
    for (const auto& [name, id] : attributes) {
        header.push_back(name);
        header.push_back(name + "up");
        row.push_back(std::to_string(id * 10));
        row.push_back(std::to_string(id));
        attribute[id] = id * 10;
        attributeup[id] = id;
    }
    this->WriteSheet(this->File(), {header, row});
    TypeParam table;
    this->Load(&table);
    ASSERT_NE(table.Get(1), nullptr);
    EXPECT_EQ(table.Get(1)->attribute, attribute);
    EXPECT_EQ(table.Get(1)->attributeup, attributeup);
}

TYPED_TEST(EquipmentETest, ColumnNamesMatchExactly) {
    // Only exact lower-case names count; a growth column alone adds nothing.
    this->WriteSheet(this->File(), {{"tempid", "name", "rank", "Attack", "attackup", "HPup"},
                                    {"1", "x", "1", "5", "1", "2"}});
    // Here "Attack" and "HPup" miss only by case, and "attackup" has no base column beside it, so
    // none of the three is read.
    TypeParam table;
    this->Load(&table);
    ASSERT_NE(table.Get(1), nullptr);
    EXPECT_TRUE(table.Get(1)->attribute.empty());
    EXPECT_TRUE(table.Get(1)->attributeup.empty());
}

// The crit column is present without critup, so the load fails and names the missing column, and
// the table keeps no rows at all.
TYPED_TEST(EquipmentETest, AnAttributeWithoutItsGrowthColumnFailsAtTheFirstRow) {
    this->WriteSheet(this->File(), {{"tempid", "name", "rank", "hp", "hpup", "crit"},
                                    {"1", "x", "1", "5", "1", "2"}});
    TypeParam table;
    const std::string console = ExpectDbError([&] { this->Load(&table); });
    EXPECT_NE(console.find("no column named \"critup\""), std::string::npos) << console;
    EXPECT_TRUE(table.GetMap().empty());
}

}  // namespace
