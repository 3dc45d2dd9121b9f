// The skill templates' two conversions: the ratio in units of 1/10000, truncated toward
// zero, and the research bonus text.
#include "game/config/skill_e.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/excel_table_fixture.h"
#include "support/expect_assertion.h"

namespace {

using korvath_test::ExcelRow;
using korvath_test::ExcelTableTest;
using korvath_test::ExpectAssertion;

// The other columns of each row hold fixed values, so a failure can only come from the ratio or
// research cell.
class SkillETest : public ExcelTableTest {
  protected:
    // One skill per cell pair, tempids 1, 2, ...
    static void Write(const std::vector<std::pair<std::string, std::string>>& ratioResearch) {
        std::vector<ExcelRow> rows = {
            {"tempid", "name", "rank", "type", "range", "usetype", "ratio", "research"}};
        // Tempids start at 1, so the i-th pair is looked up as i + 1.
        int tempid = 0;
        for (const auto& [ratio, research] : ratioResearch)
            rows.push_back({std::to_string(++tempid), "s", "1", "1", "1", "1", ratio, research});
        WriteSheet("Skill_E", rows);
    }
};

TEST_F(SkillETest, TheRatioIsTimesTenThousandTruncatedTowardZero) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"0.15", 1500},   {"0.57", 5699}, {"1", 10000},  {"-0.25", -2500},
        {"-0.57", -5699}, {"", 0},        {"0.00009", 0}};
    std::vector<std::pair<std::string, std::string>> cells;
    for (const auto& [ratio, expected] : cases)
        cells.push_back({ratio, ""});
    Write(cells);
    Skill_E table;
    Load(&table);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("ratio \"" + cases[i].first + "\"");
        const st_Skill_E* skill = table.Get(static_cast<int>(i) + 1);
        ASSERT_NE(skill, nullptr);
        EXPECT_EQ(skill->ratio, cases[i].second) << cases[i].first;
    }
}

// 300000 times 10000 exceeds the int range, so row 2 raises the assertion naming its cell, and
// only row 1 stays in the map.
TEST_F(SkillETest, ARatioBeyondTheIntegerRangeFailsTheLoad) {
    Write({{"0.5", ""}, {"300000", ""}});
    Skill_E table;
    ExpectAssertion([&] { Load(&table); }, "Skill_E::ReadExcel 错误1,ratio=300000");
    EXPECT_NE(table.Get(1), nullptr);
    EXPECT_EQ(table.GetMap().size(), 1u);
}

// Research text is name=value pairs, with ratio attributes scaled like ratio (0.05 becomes 500). A
// fault, an unknown name or a missing value, drops the pairs not yet stored but never the row.
TEST_F(SkillETest, TheResearchTextKeepsWhatParsedBeforeAFault) {
    const std::vector<std::pair<std::string, AttributeMap>> cases = {
        {"", {}},
        {"hp=100,attack_ratio=0.05", {{emAttribute_hp, 100}, {emAttribute_attack_ratio, 500}}},
        // Names are taken in byte order: attack, foo (no attribute: stop), hp.
        {"attack=3,foo=1,hp=5", {{emAttribute_attack, 3}}},
        {"hp=5,foo=1", {}},
        {"hp=", {}},
    };
    std::vector<std::pair<std::string, std::string>> cells;
    for (const auto& [text, expected] : cases)
        cells.push_back({"0", text});
    Write(cells);
    Skill_E table;
    Load(&table);
    ASSERT_EQ(table.GetMap().size(), cases.size());  // every row is kept
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(table.Get(static_cast<int>(i) + 1)->research, cases[i].second) << cases[i].first;
}

}  // namespace
