/*
 * Tests the weighted hero draw tables read from XML/GetHeroN.xml. Each GetHero group's ratio
 * becomes a weight of ratio times 10000, truncated, and the group's hero ids are stored in an
 * Index under the running total it reaches. GetRandom rolls against those keys and picks a hero
 * within the chosen group. LoadPool runs the table's Check and Load directly, so tests see both
 * Check's verdict and the index that Load builds. The last test goes through XMLManager to see how
 * a refused pool affects registration and reload.
 */
#include "game/config/get_hero_xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/random.h"
#include "support/expect_assertion.h"
#include "support/output_capture.h"
#include "support/xml_folder.h"

namespace {

using korvath_test::OutputCapture;
using korvath_test::XmlFolderTest;
using Index = HeroDrawXml::Index;

// A group of the given ratio text (left out when null) with one hero element per id.
std::string Group(const char* ratio, const std::vector<int>& heroes) {
    // A null ratio leaves the attribute out, which the missing-ratio cases use; an empty id list
    // gives a group with no heroes.
    std::string group = "<GetHero";
    if (ratio != nullptr)
        group += std::string(" ratio='") + ratio + "'";
    group += ">";
    for (int id : heroes)
        group += "<Hero tempid='" + std::to_string(id) + "'/>";
    return group + "</GetHero>";
}

class GetHeroXmlTest : public XmlFolderTest {
  protected:
    // Loads GetHero1.xml with the given root content through the table's own check.
    void LoadPool(const std::string& groups) {
        WriteXml("GetHero1.xml", "<Root>" + groups + "</Root>");
        table_ = std::make_unique<GetHero1_xml>();
        accepted_ = table_->Check(table_->GetXml()->GetRoot());
        // Load runs even when Check refuses, so tests can see what Load does with a refused pool.
        table_->Load(table_->GetXml()->GetRoot());
    }

    // Made anew on each LoadPool, so a case in a loop never sees an earlier case's index.
    std::unique_ptr<GetHero1_xml> table_;
    bool accepted_ = false;
};

// For example, 0.3, 0.5 and 0.2 give keys 3000, 8000 and 10000. 0.57 gives 5699 because 0.57 times
// 10000 falls just below 5700 in floating point and is cut, not rounded. A negative group's key is
// 5000 - 2000 = 3000, yet the next group still adds onto 5000, the largest key so far, and reaches
// 10000.
TEST_F(GetHeroXmlTest, KeysAreRunningTotalsOfTruncatedWeights) {
    struct Case {
        const char* label;
        std::string groups;
        Index index;
    } cases[] = {
        {"three groups",
         Group("0.3", {101, 102}) + Group("0.5", {201}) + Group("0.2", {301, 302, 303}),
         {{3000, {101, 102}}, {8000, {201}}, {10000, {301, 302, 303}}}},
        {"truncated, not rounded", Group("0.57", {1}), {{5699, {1}}}},
        // A weightless group after others lands on the running total and takes over the
        // list stored there.
        {"zero weight after", Group("0.5", {1}) + Group("0", {2}), {{5000, {2}}}},
        {"missing ratio after", Group("0.5", {1}) + Group(nullptr, {2}), {{5000, {2}}}},
        {"below one unit after", Group("0.5", {1}) + Group("0.00009", {2}), {{5000, {2}}}},
        // As the first group it sits under key 0, which no roll reaches.
        {"zero weight first", Group("0", {2}) + Group("0.5", {1}), {{0, {2}}, {5000, {1}}}},
        {"negative weight",
         Group("0.5", {1}) + Group("-0.2", {2}) + Group("0.5", {3}),
         {{3000, {2}}, {5000, {1}}, {10000, {3}}}},
        {"other children",
         "<Note ratio='0.5'><Hero tempid='9'/></Note><GetHero ratio='1'><Hero tempid='4'/>"
         "<Anything tempid='5'/><Hero/><Hero tempid='x'/></GetHero>",
         {{10000, {4, 5, 0, 0}}}},
        {"largest drawable total",
         Group("32767", {1}) + Group("0.9999", {2}),
         {{327670000, {1}}, {327679999, {2}}}},
    };
    // In the other-children case the Note element is skipped. Every child of a GetHero counts as a
    // hero whatever its name, and a missing or non-numeric tempid counts as 0. The groups 32767
    // and 0.9999 reach 327679999, the largest total accepted.
    for (const Case& c : cases) {
        LoadPool(c.groups);
        EXPECT_TRUE(accepted_) << c.label;
        EXPECT_EQ(table_->GetIndex(), c.index) << c.label;
    }
}

TEST_F(GetHeroXmlTest, DrawsFollowTheSeededGenerator) {
    LoadPool(Group("0.3", {101, 102}) + Group("0.5", {201}) + Group("0.2", {301, 302, 303}));
    // The picks below hold only for this seed and for the exact generator calls each draw makes;
    // changing the number or order of calls changes them.
    Talvik::srand(59);
    std::vector<int> picks;
    for (int i = 0; i < 10; ++i)
        picks.push_back(table_->GetRandom());
    // Each draw rolls 1 to 10000 for the group, then picks within it.
    EXPECT_EQ(picks, (std::vector<int>{102, 201, 201, 302, 101, 301, 302, 303, 302, 102}));
}

TEST_F(GetHeroXmlTest, SingleHeroAlwaysComesOut) {
    LoadPool(Group("1", {42}));
    // Any seed gives 42, since with one group of one hero every roll lands on it.
    Talvik::srand(1);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(table_->GetRandom(), 42);
}

TEST_F(GetHeroXmlTest, PoolWithoutGroupsDrawsZero) {
    LoadPool("<Note/>");
    EXPECT_TRUE(accepted_);
    EXPECT_TRUE(table_->GetIndex().empty());
    EXPECT_EQ(table_->GetRandom(), 0);
}

// Pools are refused for a reachable group without heroes, a total below 1, a total over 327679999
// (here 327670000 + 9999 + 10), or a ratio outside what a weight can hold: 1e300, -40000 and nan.
TEST_F(GetHeroXmlTest, PoolsWhoseDrawsWouldFailAreRefused) {
    struct Case {
        std::string groups;
        const char* message;
    } cases[] = {
        {Group("0.5", {1}) + Group("0.5", {}), "xml=XML/GetHero1.xml 第2个GetHero没有英雄"},
        // The empty list replaces the first group's under the same key.
        {Group("0.5", {1}) + Group("0", {}), "xml=XML/GetHero1.xml 第2个GetHero没有英雄"},
        {Group("0", {1}) + Group(nullptr, {2}), "xml=XML/GetHero1.xml 总权重0小于1"},
        {Group("-0.5", {1}), "xml=XML/GetHero1.xml 总权重-5000小于1"},
        {Group("32767", {1}) + Group("0.9999", {2}) + Group("0.001", {3}),
         "xml=XML/GetHero1.xml 总权重超过327679999"},
        {Group("0.5", {1}) + Group("1e300", {2}),
         "xml=XML/GetHero1.xml 第2个GetHero的ratio超出范围"},
        {Group("-40000", {1}), "xml=XML/GetHero1.xml 第1个GetHero的ratio超出范围"},
        {Group("nan", {1}), "xml=XML/GetHero1.xml 第1个GetHero的ratio超出范围"},
    };
    for (const Case& c : cases) {
        OutputCapture capture;
        LoadPool(c.groups);
        EXPECT_FALSE(accepted_) << c.message;
        // Check and Load both report; a pool refused by Load stays empty and draws 0.
        EXPECT_EQ(capture.ConsoleLines(), (std::vector<std::string>{c.message, c.message}));
        EXPECT_TRUE(table_->GetIndex().empty()) << c.message;
        EXPECT_EQ(table_->GetRandom(), 0) << c.message;
    }
}

TEST_F(GetHeroXmlTest, UnreachableEmptyGroupIsAccepted) {
    // Under key 0 no roll ever lands.
    LoadPool(Group("0", {}) + Group("0.5", {1}));
    // An empty group is refused only where a roll can reach it.
    EXPECT_TRUE(accepted_);
    EXPECT_EQ(table_->GetIndex(), (Index{{0, {}}, {5000, {1}}}));
}

TEST_F(GetHeroXmlTest, EachKindReadsItsOwnFile) {
    WriteXml("GetHero1.xml", "<Root>" + Group("1", {1}) + "</Root>");
    WriteXml("GetHero2.xml", "<Root>" + Group("1", {2}) + "</Root>");
    WriteXml("GetHero3.xml", "<Root>" + Group("1", {3}) + "</Root>");
    GetHero1_xml one;
    GetHero2_xml two;
    GetHero3_xml three;
    // The three kinds are reached through the HeroDrawXml base and share Load and GetRandom; they
    // differ in the file they read, as the path check shows.
    HeroDrawXml* tables[] = {&one, &two, &three};
    for (int i = 0; i < 3; ++i) {
        tables[i]->Load(tables[i]->GetXml()->GetRoot());
        EXPECT_EQ(tables[i]->GetXml()->GetPath(), "XML/GetHero" + std::to_string(i + 1) + ".xml");
        EXPECT_EQ(tables[i]->GetRandom(), i + 1);
    }
}

TEST_F(GetHeroXmlTest, RefusedPoolStopsRegistrationAndKeepsTheOldPoolAtReload) {
    WriteXml("GetHero2.xml", "<Root>" + Group("0.5", {1}) + Group("0.5", {}) + "</Root>");
    {
        GetHero2_xml table;
        Talvik::XMLManager manager;
        OutputCapture capture;
        // Only one copy of the message appears before the load failure, so Add stops after Check
        // refuses; the assertion then throws an int.
        EXPECT_THROW(manager.Add(&table), int);
        EXPECT_EQ(capture.ConsoleLines(),
                  (std::vector<std::string>{"xml=XML/GetHero2.xml 第2个GetHero没有英雄",
                                            "xml=XML/GetHero2.xml读取失败", "SASSERT中断"}));
    }

    WriteXml("GetHero2.xml", "<Root>" + Group("1", {7}) + "</Root>");
    GetHero2_xml table;
    Talvik::XMLManager manager;
    manager.Add(&table);
    // Rewritten after registration, so that only ReLoad reads the refused version.
    WriteXml("GetHero2.xml", "<Root>" + Group("0", {8}) + "</Root>");
    {
        OutputCapture capture;
        EXPECT_FALSE(manager.ReLoad());
        EXPECT_EQ(capture.ConsoleLines(),
                  (std::vector<std::string>{"xml=XML/GetHero2.xml 总权重0小于1",
                                            "xml=XML/GetHero2.xml读取失败"}));
    }
    // ReLoad refused the new file, so the pool loaded at Add stays in place and still draws 7.
    EXPECT_EQ(table.GetIndex(), (Index{{10000, {7}}}));
    EXPECT_EQ(table.GetRandom(), 7);
}

}  // namespace
