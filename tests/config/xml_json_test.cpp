#include "game/config/xml_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/xml.h"
#include "support/file_size_limit.h"
#include "support/output_capture.h"
#include "support/work_folder.h"

namespace {

using korvath_test::FileSizeLimit;
using korvath_test::OutputCapture;
using korvath_test::WorkFolder;

XML_Json* Tool() {
    return Talvik::SSingleton<XML_Json>::Instance();
}

// The value ToData builds for a document, in the compact JSON-style text.
std::string Converted(const char* xml) {
    Talvik::Xml document;
    EXPECT_TRUE(document.LoadFileByString(xml)) << xml;
    Talvik::Data value;
    Tool()->ToData(value, document.GetRoot());
    return value.IsNil() ? "nil" : Talvik::SSerialize::ToJson(value);
}

TEST(XmlJsonTest, BuildsRecordsFromChildElements) {
    const std::pair<const char*, const char*> cases[] = {
        // A root named "root" gives a list of its children's records.
        {R"(<root><Battle tempid="1"><BattleScene sceneid="3"/></Battle></root>)",
         R"({"1":{"Battle":{"tempid":"1","1":{"BattleScene":{"sceneid":"3"}}}}})"},
        // Any other root puts the list under its name.
        {R"(<Battles><B id="1"/><B id="2" n="007"/></Battles>)",
         R"({"Battles":{"1":{"B":{"id":"1"}},"2":{"B":{"id":"2","n":"007"}}}})"},
        // Below the top, an element named "root" appends its children's records to its
        // own record, without its name; another name keeps the name level.
        {R"(<Top><A x="1"><root><C y="2"/></root></A></Top>)",
         R"({"Top":{"1":{"A":{"x":"1","1":{"1":{"C":{"y":"2"}}}}}}})"},
        {R"(<Top><A x="1"><R><C y="2"/></R></A></Top>)",
         R"({"Top":{"1":{"A":{"x":"1","1":{"R":{"1":{"C":{"y":"2"}}}}}}}})"},
        // An element with neither attributes nor children adds no record, but the list it
        // would have joined exists from then on, even when it stays empty.
        {R"(<root><E/><F a="1"/><G>text</G></root>)", R"({"1":{"F":{"a":"1"}}})"},
        {R"(<root><E/><G>text</G></root>)", "{}"},
        {R"(<Top><E/></Top>)", R"({"Top":{}})"},
        // So a child without attributes whose children are all empty keeps its name level.
        {R"(<Top><A><B/><C/></A></Top>)", R"({"Top":{"1":{"A":{}}}})"},
        {R"(<root><A x="1"><B><C/></B></A></root>)", R"({"1":{"A":{"x":"1","1":{"B":{}}}}})"},
        // The root's attributes, text, comments and the declaration are left out.
        {R"(<?xml version="1.0"?><!--c--><root r="1">t<A a="1">in</A><!--x--></root>)",
         R"({"1":{"A":{"a":"1"}}})"},
        {"<root/>", "nil"},
        {"<Other>text</Other>", "nil"},
    };
    for (const auto& [xml, json] : cases)
        EXPECT_EQ(Converted(xml), json) << xml;
}

TEST(XmlJsonTest, EmptyChildrenLeaveEmptyTablesInTheFile) {
    WorkFolder folder(true);
    folder.Write("XML/Blank.xml", "<root><A/><B></B></root>");
    folder.Write("XML/Nested.xml", R"(<Top><A n="1"/><B><C/></B></Top>)");
    folder.Write("XML/Bare.xml", "<Top>text</Top>");

    EXPECT_TRUE(Tool()->Run());
    EXPECT_EQ(folder.Read("XML_Json/Blank.json"), "{}");
    EXPECT_EQ(folder.Read("XML_Json/Nested.json"),
              "{\r\n"
              "    \"Top\":\r\n"
              "    {\r\n"
              "        \"1\":\r\n"
              "        {\r\n"
              "            \"A\":{\"n\":\"1\"}\r\n"
              "        },\r\n"
              "        \"2\":\r\n"
              "        {\r\n"
              "            \"B\":{}\r\n"
              "        }\r\n"
              "    }\r\n"
              "}");
    // A root without child elements still leaves the value nil, written as NULL.
    EXPECT_EQ(folder.Read("XML_Json/Bare.json"), "NULL");
}

TEST(XmlJsonTest, WritesIndentedUtf8JsonWithEscapedText) {
    WorkFolder folder(true);
    // GBK: "\xC4\xE3" is one character; "\x95\x5C" one whose trail byte is a backslash.
    folder.Write("XML/Hero.xml",
                 "<root><Hero id=\"1\" name=\"\xC4\xE3&quot;a\\b&#9;\x95\x5C\"/></root>");
    OutputCapture capture;
    EXPECT_TRUE(Tool()->Run());
    EXPECT_EQ(folder.Read("XML_Json/Hero.json"),
              "{\r\n"
              "    \"1\":\r\n"
              "    {\r\n"
              "        \"Hero\":\r\n"
              "        {\r\n"
              "            \"id\":\"1\",\r\n"
              "            \"name\":\"\xE4\xBD\xA0\\\"a\\\\b\\t\xE6\x98\x9E\"\r\n"
              "        }\r\n"
              "    }\r\n"
              "}");
    EXPECT_TRUE(capture.ConsoleLines().empty());
}

TEST(XmlJsonTest, NamesOutputsFlatAndLetTheLaterFileWin) {
    WorkFolder folder(true);
    folder.Write("XML_Json/stale.json", "{}");  // an earlier run's file without a source
    folder.Write("XML/Level.old.xml", R"(<root><L n="1"/></root>)");
    folder.Write("XML/a/Same.xml", R"(<root><S from="a"/></root>)");
    folder.Write("XML/b/Same.xml", R"(<root><S from="b"/></root>)");
    folder.Write("XML/Upper.XML", R"(<root><U n="1"/></root>)");  // the suffix is case-sensitive
    folder.Write("XML/Empty.xml", "<root/>");
    folder.Write("XML/notes.txt", "not xml");

    EXPECT_TRUE(Tool()->Run());
    EXPECT_FALSE(folder.Exists("XML_Json/stale.json"));
    EXPECT_TRUE(folder.Exists("XML_Json/Level.json"));
    EXPECT_NE(folder.Read("XML_Json/Same.json").find("\"from\":\"b\""), std::string::npos);
    EXPECT_FALSE(folder.Exists("XML_Json/Upper.json"));
    EXPECT_FALSE(folder.Exists("XML_Json/notes.json"));
    EXPECT_EQ(folder.Read("XML_Json/Empty.json"), "NULL");
}

TEST(XmlJsonTest, ABrokenFileEndsTheRunAfterItsMessage) {
    WorkFolder folder(true);
    folder.Write("XML/a.xml", R"(<root><A n="1"/></root>)");
    folder.Write("XML/b/broken.xml", R"(<root><A n="1"></root>)");
    folder.Write("XML/c.xml", R"(<root><C n="1"/></root>)");

    OutputCapture capture;
    EXPECT_THROW(Tool()->Run(), int);
    EXPECT_EQ(capture.ConsoleLines(),
              (std::vector<std::string>{"xml打开失败,b/broken", "SASSERT中断"}));
    // Listed in this order: a.xml, c.xml, b/broken.xml.
    EXPECT_TRUE(folder.Exists("XML_Json/a.json"));
    EXPECT_TRUE(folder.Exists("XML_Json/c.json"));
    EXPECT_FALSE(folder.Exists("XML_Json/broken.json"));

    folder.Write("XML/d/e.xml", R"(<root><E n="1"/></root>)");
    EXPECT_THROW(Tool()->Run(), int);
    EXPECT_FALSE(folder.Exists("XML_Json/e.json"));  // listed after the broken file
}

TEST(XmlJsonTest, AFileThatCannotBeWrittenIsNamedAndTheRunGoesOn) {
    WorkFolder folder(true);
    folder.Write("XML/a.xml", R"(<root><A n="1"/></root>)");
    folder.Write("XML/b.xml", "<root><B n=\"" + std::string(400, 'x') + "\"/></root>");
    folder.Write("XML/c.xml", R"(<root><C n="1"/></root>)");

    OutputCapture capture;
    bool allWritten = true;
    {
        FileSizeLimit limit(200);
        allWritten = Tool()->Run();
    }
    EXPECT_FALSE(allWritten);
    EXPECT_EQ(capture.ConsoleLines(), std::vector<std::string>{"json写入失败,XML_Json/b.json"});
    EXPECT_NE(folder.Read("XML_Json/a.json").find("\"A\""), std::string::npos);
    EXPECT_NE(folder.Read("XML_Json/c.json").find("\"C\""), std::string::npos);
}

}  // namespace
