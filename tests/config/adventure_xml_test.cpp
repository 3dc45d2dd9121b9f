/*
 * Checks how Adventure_xml indexes a chapter file. Each test writes kAdventure into the fixture's
 * folder, makes a fresh table and loads it from the root of the table's document, then reads
 * chapters, stages, scenes, rewards, battle counts and boxes. Results are compared through the "v"
 * attribute of the element returned. The expectations follow kAdventure: a chapter is any child of
 * the root carrying "n", whatever its tag name, and the later of two such children wins. Stages
 * are the direct children of a chapter only. Boxes are found in a chapter's first "BoxList",
 * searched below grandchildren as well.
 */
#include "game/config/adventure_xml.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/runtime/loaders/xml.h"
#include "support/xml_folder.h"

namespace {

using korvath_test::XmlFolderTest;
using Talvik::Xml;
using tinyxml2::XMLElement;

// Turns a found element into its "v" text and a missing one into "null", so a single string
// comparison covers both outcomes.
std::string V(XMLElement* element) {
    return element != nullptr ? Xml::GetAttribString(element, "v") : "null";
}

// Chapters 1, 2 and 5 (5 written twice: the later element is the chapter, the stages of
// both count), boxes with stars 3, 6 and 9 plus duplicates, a box without "star", a stage
// nested too deep to be a stage, a chapter without stages and a grandchild "BoxList".
const char kAdventure[] =
    "<Adventure>"
    "<Chapter n='1' v='c1'>"
    "<Stage n='1' battlenum='3' v='s1'>"
    "<Wrap><BattleScene v='deep'/></Wrap><BattleScene v='scene11'/>"
    "<Reward v='reward11'><Item type='Gold' num='10'/></Reward><Player/>"
    "</Stage>"
    "<Stage n='2' v='s2'><Reward v='reward12'/></Stage>"
    "<Group><Stage n='7' v='nested'/></Group>"
    "<BoxList>"
    "<Box star='3' id='1' v='b3'/><Box star='9' id='2' v='b9'/><Box star='6' id='3' v='b6'/>"
    "<Box star='6' id='4' v='b6later'/><Box star='3' id='1' v='b3dup'/>"
    "</BoxList>"
    "<BoxList><Box star='0' id='99' v='second list'/></BoxList>"
    "</Chapter>"
    "<Chapter n='2' v='c2'><Inner><BoxList><Box id='5' v='nostar'/></BoxList></Inner></Chapter>"
    "<Chapter n='5' v='c5a'><Stage n='1' v='s51'/><Stage n='10' v='s510a'/></Chapter>"
    "<Other n='5' v='c5b'><Stage n='2' v='s52'/><Stage n='10' v='s510b'/></Other>"
    "</Adventure>";

class AdventureXmlTest : public XmlFolderTest {
  protected:
    void SetUp() override {
        XmlFolderTest::SetUp();
        WriteXml("Adventure.xml", kAdventure);
        // The file is written before the table is made, and the table is then loaded from its own
        // document's root, so Load reads the fixture text.
        table_ = std::make_unique<Adventure_xml>();
        table_->Load(table_->GetXml()->GetRoot());
    }
    void TearDown() override {
        // The table is released before the base fixture's teardown runs.
        table_.reset();
        XmlFolderTest::TearDown();
    }

    // The boxes of a star list as "star:v" pairs.
    std::string Boxes(int chapter, int star) const {
        std::string text;
        // Pairs come back in ascending star order. For chapter 1 at star 6 this gives
        // "3:b3dup;6:b6later;", because a later box at the same star replaces the earlier one.
        for (const auto& [s, box] : table_->GetBoxList(chapter, star))
            text += std::to_string(s) + ":" + V(box) + ";";
        return text;
    }

    std::unique_ptr<Adventure_xml> table_;
};

// Chapter 5 resolves to the "Other" element ("c5b"), yet its stages merge with the first
// element's: 1 and 10 come from "c5a", 2 comes from "c5b", and the repeated 10 ends as "s510b".
// Stage 7 sits inside "Group", so it is not a stage.
TEST_F(AdventureXmlTest, ChaptersAndStagesAreIndexedByTheirNumbers) {
    EXPECT_EQ(V(table_->GetChapter(1)), "c1");
    EXPECT_EQ(V(table_->GetChapter(5)), "c5b");
    EXPECT_EQ(V(table_->GetChapter(3)), "null");

    struct Case {
        int chapter, stage;
        const char* v;
    } cases[] = {{1, 1, "s1"},  {1, 2, "s2"},     {1, 7, "null"}, {5, 1, "s51"},
                 {5, 2, "s52"}, {5, 10, "s510b"}, {2, 1, "null"}, {3, 1, "null"}};
    for (const Case& c : cases)
        EXPECT_EQ(V(table_->GetStage(c.chapter, c.stage)), c.v) << c.chapter << "-" << c.stage;

    // The walk runs in chapter order, then stage order. Chapter 2 is missing from it because it
    // has no stages, not because it is absent.
    std::vector<std::string> walk;
    for (const auto& [chapter, stages] : table_->GetStages())
        for (const auto& [stage, element] : stages)
            walk.push_back(std::to_string(chapter) + "-" + std::to_string(stage) + ":" +
                           V(element));
    EXPECT_EQ(walk,
              (std::vector<std::string>{"1-1:s1", "1-2:s2", "5-1:s51", "5-2:s52", "5-10:s510b"}));
}

// The highest chapter is 5 because the keys are 1, 2 and 5. The highest stage of chapter 5 is 10,
// taken from either of the two "n='10'" stages.
TEST_F(AdventureXmlTest, HighestChapterAndStage) {
    EXPECT_EQ(table_->GetMaxChapter(), 5);
    EXPECT_EQ(table_->GetMaxStage(1), 2);
    EXPECT_EQ(table_->GetMaxStage(5), 10);
    EXPECT_EQ(table_->GetMaxStage(2), 0);  // a chapter without stages
    EXPECT_EQ(table_->GetMaxStage(4), 0);

    // Clear empties every index, so each lookup then falls back to its empty answer.
    table_->Clear();
    EXPECT_EQ(table_->GetMaxChapter(), 0);
    EXPECT_EQ(table_->GetMaxStage(1), 0);
    EXPECT_EQ(table_->GetStage(1, 1), nullptr);
    EXPECT_EQ(table_->GetChapter(1), nullptr);
}

TEST_F(AdventureXmlTest, StageSceneRewardAndBattleCount) {
    // Stage 1-1 also holds a BattleScene inside "Wrap", and that one ("deep") is not the one
    // returned.
    EXPECT_EQ(V(table_->GetBattleScene(1, 1)), "scene11");  // the shallowest wins
    EXPECT_EQ(V(table_->GetReward(1, 1)), "reward11");
    EXPECT_EQ(V(table_->GetBattleScene(1, 2)), "null");
    EXPECT_EQ(V(table_->GetReward(1, 2)), "reward12");
    // A missing chapter and stage give null for both scene and reward rather than failing.
    EXPECT_EQ(V(table_->GetBattleScene(9, 9)), "null");
    EXPECT_EQ(V(table_->GetReward(9, 9)), "null");

    EXPECT_EQ(table_->GetBattleNum(1, 1), 3);
    EXPECT_EQ(table_->GetBattleNum(1, 2), 0);  // no "battlenum"
    EXPECT_EQ(table_->GetBattleNum(9, 9), 0);  // no stage
}

// A box list holds each box whose star is at most the given total. At star 6 that means boxes 3
// and 6 but not 9. A box with no "star" counts as star 0, so it shows at 0 but not at -1. The
// second "BoxList" of chapter 1 (star 0) never appears, even at star 0.
TEST_F(AdventureXmlTest, BoxListHoldsTheBoxesAStarTotalReaches) {
    struct Case {
        int chapter, star;
        const char* boxes;
    } cases[] = {
        {1, 0, ""},
        {1, 2, ""},
        {1, 6, "3:b3dup;6:b6later;"},
        {1, 100, "3:b3dup;6:b6later;9:b9;"},
        {2, 0, "0:nostar;"},  // the first "BoxList", found below a grandchild
        {2, -1, ""},
        {3, 100, ""},  // no chapter
        {5, 100, ""},  // no "BoxList"
    };
    for (const Case& c : cases)
        EXPECT_EQ(Boxes(c.chapter, c.star), c.boxes) << c.chapter << " star " << c.star;
}

// GetBox returns the first box with the id, unlike GetBoxList, where the later box at a star wins.
// So id 1 gives "b3", not "b3dup". Id 99 exists only in the second list and is not found.
TEST_F(AdventureXmlTest, BoxByIdIsTheFirstInDocumentOrder) {
    struct Case {
        int chapter, id;
        const char* v;
    } cases[] = {{1, 1, "b3"},     {1, 3, "b6"},   {1, 4, "b6later"}, {1, 99, "null"},
                 {2, 5, "nostar"}, {3, 1, "null"}, {5, 1, "null"}};
    for (const Case& c : cases)
        EXPECT_EQ(V(table_->GetBox(c.chapter, c.id)), c.v) << c.chapter << " id " << c.id;
}

using EmptyAdventureXmlTest = XmlFolderTest;

TEST_F(EmptyAdventureXmlTest, AnswersNothing) {
    // The document has a declaration and a comment but no element, so Load gets a root holding
    // nothing, and every query must come back empty.
    WriteXml("Adventure.xml", "<?xml version='1.0'?><!-- nothing yet -->");
    Adventure_xml table;
    table.Load(table.GetXml()->GetRoot());
    EXPECT_EQ(table.GetMaxChapter(), 0);
    EXPECT_TRUE(table.GetStages().empty());
    EXPECT_TRUE(table.GetBoxList(1, 100).empty());
}

}  // namespace
