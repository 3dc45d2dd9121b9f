/*
 * Tests Xml, a wrapper over tinyxml2 documents with static helpers for elements, attributes and
 * element text. It covers the breadth-first search, child listing that skips text and comments,
 * integer attribute readers that refuse values outside their type's range, how numbers are
 * written, creating and deleting elements, failed loads, and saving and reloading with bytes and
 * whitespace kept. Documents held only in memory come from LoadFileByString; XmlFileTest gives the
 * file tests a temporary folder of their own, removed afterwards. Null arguments assert with a
 * message naming the method and the argument.
 */
#include "framework/runtime/loaders/xml.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "support/expect_assertion.h"

namespace {

namespace fs = std::filesystem;
using korvath_test::ExpectAssertion;
using Talvik::Xml;
using tinyxml2::XMLElement;

// GBK text whose trail bytes include '@' (0x40), '\' (0x5C), '[' (0x5B), '|' (0x7C) and
// '~' (0x7E): ASCII punctuation a byte-wise parser could mistake for markup.
const std::string kGbk =
    "\xC4\xE3\xBA\xC3"  // 你好
    "\x81\x40"
    "\x95\x5C"
    "\x81\x5B"
    "\x81\x7C"
    "\x81\x7E";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Binary mode and stream iterators read every byte unchanged, for a byte-for-byte comparison
    // with what was written.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class XmlFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "korvath_xml_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Returns the full path so each test can load the file it just wrote.
    std::string Write(const std::string& name, const std::string& content) const {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::string dir_;
};

TEST(XmlTest, SearchIsBreadthFirstThenDocumentOrder) {
    struct Case {
        const char* document;
        const char* name;
        const char* found;  // the "id" of the element found; NULL for none
    } cases[] = {
        // x inside b is as shallow as the x inside c, and comes first
        {"<a><b><x id='b'/></b><c><x id='c'><x id='cc'/></x></c></a>", "x", "b"},
        // a's own child x wins over an earlier but deeper x
        {"<a><b><d><x id='deep'/></d></b><x id='child'/></a>", "x", "child"},
        // the start element itself is never tested
        {"<a id='self'><b><a id='inner'/></b></a>", "a", "inner"},
        {"<a><b/><c><d/></c></a>", "x", nullptr},
        {"<a/>", "a", nullptr},
        // names compare exactly, byte by byte
        {"<a><X id='upper'/><x id='lower'/></a>", "x", "lower"},
    };
    for (const Case& c : cases) {
        Xml xml;
        ASSERT_TRUE(xml.LoadFileByString(c.document)) << c.document;
        // The static search never tests its start element; it visits descendants level by level,
        // and within a level in document order.
        XMLElement* found = Xml::GetElement(xml.GetRoot(), c.name);
        if (c.found == nullptr) {
            EXPECT_EQ(found, nullptr) << c.document;
        } else {
            ASSERT_NE(found, nullptr) << c.document;
            EXPECT_EQ(Xml::GetAttribString(found, "id"), c.found) << c.document;
        }
    }
}

TEST(XmlTest, DocumentSearchTestsTheRootFirst) {
    Xml xml;
    ASSERT_TRUE(xml.LoadFileByString("<a><b><a id='inner'/></b></a>"));
    // The member search tests the root first, so it returns the outer a rather than the inner one.
    EXPECT_EQ(xml.GetElement("a"), xml.GetRoot());
    // Element b has no id, and a missing attribute reads as an empty string.
    EXPECT_EQ(Xml::GetAttribString(xml.GetElement("b"), "id"), "");
    EXPECT_EQ(xml.GetElement("missing"), nullptr);
}

TEST(XmlTest, RootIsCreatedWhenTheDocumentHasNone) {
    for (const char* text : {"<?xml version=\"1.0\"?>", "<!-- only a comment -->"}) {
        SCOPED_TRACE(text);
        Xml xml;
        ASSERT_TRUE(xml.LoadFileByString(text)) << text;
        // With no element in the document, GetRoot creates one named "root".
        XMLElement* root = xml.GetRoot();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(Xml::GetName(root), "root");
        EXPECT_TRUE(Xml::GetChildren(root).empty());
        EXPECT_EQ(xml.GetRoot(), root);  // made once
        // The created root is part of the document, so it appears in the text form.
        EXPECT_NE(xml.ToString().find("<root/>"), std::string::npos);
    }
}

TEST(XmlTest, ChildrenInDocumentOrder) {
    Xml xml;
    ASSERT_TRUE(
        xml.LoadFileByString("<r><a i='1'/>text<b i='2'><a i='x'/></b><!--c--><a i='3'/></r>"));
    std::vector<std::string> all;
    for (XMLElement* e : Xml::GetChildren(xml.GetRoot()))
        all.push_back(Xml::GetAttribString(e, "i"));
    // Text, comments and the grandchild a inside b are not listed: only direct child elements.
    EXPECT_EQ(all, (std::vector<std::string>{"1", "2", "3"}));
    std::vector<std::string> named;
    for (XMLElement* e : Xml::GetChildren(xml.GetRoot(), "a"))
        named.push_back(Xml::GetAttribString(e, "i"));
    EXPECT_EQ(named, (std::vector<std::string>{"1", "3"}));
}

TEST(XmlTest, IntegerAttributesNeverWrap) {
    struct Case {
        const char* value;  // NULL: the attribute is absent
        int as_int;
        int64_t as_int64;
    } cases[] = {
        {nullptr, 0, 0},
        {"", 0, 0},
        {"12", 12, 12},
        {"12abc", 12, 12},  // the leading number, as the parser reads it
        {"abc", 0, 0},
        {" 7", 7, 7},
        {"+5", 5, 5},
        {"1.9", 1, 1},
        {"-2.9", -2, -2},
        {"0x1F", 31, 31},  // hexadecimal, as the parser reads numbers
        {"2147483647", 2147483647, 2147483647},
        {"-2147483648", std::numeric_limits<int>::min(), -2147483648LL},
        // outside int's range: refused, never wrapped to a negative number
        {"3000000000", 0, 3000000000LL},
        {"-3000000000", 0, -3000000000LL},
        {"99999999999999999999", 0, 0},  // beyond 64 bits as well
        {"1234567890123", 0, 1234567890123LL},
        {"1e300", 1, 0},
        {"nan", 0, 0},
        {"inf", 0, 0},
    };
    for (const Case& c : cases) {
        Xml xml;
        ASSERT_TRUE(xml.LoadFileByString("<r/>"));
        XMLElement* root = xml.GetRoot();
        // In the absent case no attribute is set, so HaveAttrib is false and both readers give 0.
        if (c.value != nullptr)
            Xml::SetAttrib(root, "v", c.value);
        const char* label = c.value != nullptr ? c.value : "(absent)";
        EXPECT_EQ(Xml::HaveAttrib(root, "v"), c.value != nullptr) << label;
        // Out of int's range (3000000000, -3000000000, 1234567890123) the int reader gives 0
        // rather than a wrapped value, while the 64-bit reader still reads them; "1e300" reads as
        // 1 through the int reader and as 0 through the 64-bit one.
        EXPECT_EQ(Xml::GetAttribInt(root, "v"), c.as_int) << label;
        EXPECT_EQ(Xml::GetAttribInt64(root, "v"), c.as_int64) << label;
    }
}

TEST(XmlTest, DoubleAndStringAttributes) {
    Xml xml;
    ASSERT_TRUE(xml.LoadFileByString("<r d='0.57' s='abc' n='x1'/>"));
    XMLElement* root = xml.GetRoot();
    EXPECT_DOUBLE_EQ(Xml::GetAttribDouble(root, "d"), 0.57);
    EXPECT_EQ(Xml::GetAttribDouble(root, "missing"), 0.0);
    // "x1" does not start with a number, so it reads as 0.
    EXPECT_EQ(Xml::GetAttribDouble(root, "n"), 0.0);
    EXPECT_EQ(Xml::GetAttribString(root, "s"), "abc");
    EXPECT_EQ(Xml::GetAttribString(root, "missing"), "");

    Xml::SetAttrib(root, "d", 1.5);
    // A double attribute is written with six decimals, so 1.5 becomes "1.500000".
    EXPECT_EQ(Xml::GetAttribString(root, "d"), "1.500000");
    Xml::SetAttrib(root, "neg", -0.25);
    EXPECT_EQ(Xml::GetAttribString(root, "neg"), "-0.250000");
    // A large value keeps every digit, so it reads back as the same number.
    Xml::SetAttrib(root, "big", 1e300);
    EXPECT_EQ(Xml::GetAttribDouble(root, "big"), 1e300);
    Xml::SetAttrib(root, "max", std::numeric_limits<double>::max());
    EXPECT_EQ(Xml::GetAttribDouble(root, "max"), std::numeric_limits<double>::max());

    Xml::DeleteAttrib(root, "s");
    EXPECT_FALSE(Xml::HaveAttrib(root, "s"));
    // Deleting an attribute that is not there leaves the others as they are.
    Xml::DeleteAttrib(root, "missing");  // nothing to delete: no effect
    EXPECT_TRUE(Xml::HaveAttrib(root, "d"));
}

TEST(XmlTest, ElementText) {
    Xml xml;
    ASSERT_TRUE(xml.LoadFileByString("<r><a>42abc</a><b/><c>3000000000</c><d><e/></d></r>"));
    XMLElement* root = xml.GetRoot();
    // The leading number of the text is read: "42abc" gives 42.
    EXPECT_EQ(Xml::GetValueInt(xml.GetElement("a")), 42);
    EXPECT_EQ(Xml::GetValueString(xml.GetElement("a")), "42abc");
    EXPECT_EQ(Xml::GetValueInt(xml.GetElement("b")), 0);
    EXPECT_EQ(Xml::GetValueString(xml.GetElement("b")), "");
    // 3000000000 is out of int's range and reads as 0; d has only a child element and no text, so
    // its text reads as "".
    EXPECT_EQ(Xml::GetValueInt(xml.GetElement("c")), 0);
    EXPECT_EQ(Xml::GetValueString(xml.GetElement("d")), "");

    Xml::SetValue(xml.GetElement("b"), "new");
    EXPECT_EQ(Xml::GetValueString(xml.GetElement("b")), "new");
    Xml::SetValue(xml.GetElement("b"), 2.5);
    // Unlike a double attribute, a double element text is written in short form: 2.5 becomes
    // "2.5", not "2.500000".
    EXPECT_EQ(Xml::GetValueString(xml.GetElement("b")), "2.5");
    EXPECT_EQ(Xml::GetName(root), "r");
}

TEST(XmlTest, CreatesAndDeletesElements) {
    Xml xml;
    ASSERT_TRUE(xml.LoadFileByString("<r><a><x id='deep'/></a><b/></r>"));
    XMLElement* root = xml.GetRoot();
    XMLElement* created = xml.CreateElement(root, "c");
    ASSERT_NE(created, nullptr);
    // CreateElement appends the new element as the last child.
    EXPECT_EQ(Xml::GetChildren(root).back(), created);
    EXPECT_EQ(Xml::GetName(created), "c");

    // An element deeper than the parent's children is removed from its own parent.
    Xml::DeleteElement(root, "x");
    EXPECT_EQ(xml.GetElement("x"), nullptr);
    EXPECT_NE(xml.GetElement("a"), nullptr);
    Xml::DeleteElement(root, "missing");
    // Deleting a missing name changes nothing: a, b and c remain.
    EXPECT_EQ(Xml::GetChildren(root).size(), 3u);
    Xml::DeleteElement(root, "b");
    EXPECT_EQ(Xml::GetChildren(root).size(), 2u);

    Xml::DeleteAllElement(root);
    EXPECT_TRUE(Xml::GetChildren(root).empty());
    // With every child gone the root is written in its empty form.
    EXPECT_EQ(xml.ToString(), "<r/>\n");
}

TEST_F(XmlFileTest, LoadFailuresReturnFalse) {
    const std::string broken = Write("broken.xml", "<r><a></r>");
    const std::string missing = dir_ + "/missing.xml";
    Xml xml;
    EXPECT_FALSE(xml.LoadFile(missing.c_str()));
    // The path is remembered even when the load fails.
    EXPECT_EQ(xml.GetPath(), missing);
    EXPECT_FALSE(xml.LoadFile(broken.c_str()));
    // A folder cannot be read as a file.
    EXPECT_FALSE(xml.LoadFile(dir_.c_str()));  // a folder
    EXPECT_FALSE(xml.LoadFileByString("<r>"));
    EXPECT_FALSE(xml.LoadFileByString(""));
    EXPECT_EQ(xml.GetPath(), dir_);  // parsing a string keeps the path
}

TEST_F(XmlFileTest, SaveAndReloadRoundTrip) {
    const std::string path = dir_ + "/out.xml";
    Xml xml;
    ASSERT_TRUE(xml.LoadFileByString("<Table/>"));
    XMLElement* row = xml.CreateElement(xml.GetRoot(), "Row");
    Xml::SetAttrib(row, "tempid", "7");
    Xml::SetAttrib(row, "ratio", 0.5);
    // The characters with special meaning in XML must be escaped on save and restored on load,
    // next to raw multibyte text.
    Xml::SetAttrib(row, "name", (kGbk + "&<>\"'").c_str());
    Xml::SetValue(row, (kGbk + " & <").c_str());
    // SaveFile returns 0 on success and non-zero when the folder does not exist.
    EXPECT_EQ(xml.SaveFile(path.c_str()), 0);
    EXPECT_NE(xml.SaveFile((dir_ + "/no/such/folder.xml").c_str()), 0);

    Xml loaded;
    ASSERT_TRUE(loaded.LoadFile(path.c_str()));
    // The reloaded document prints exactly like the one that was saved.
    EXPECT_EQ(loaded.ToString(), xml.ToString());
    XMLElement* again = loaded.GetElement("Row");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Xml::GetAttribInt(again, "tempid"), 7);
    EXPECT_EQ(Xml::GetAttribDouble(again, "ratio"), 0.5);
    EXPECT_EQ(Xml::GetAttribString(again, "name"), kGbk + "&<>\"'");
    EXPECT_EQ(Xml::GetValueString(again), kGbk + " & <");

    // SaveFile(NULL) writes to the remembered path, and ReLoad reads it back.
    Xml::SetAttrib(again, "tempid", "8");
    EXPECT_EQ(loaded.SaveFile(nullptr), 0);
    Xml::SetAttrib(again, "tempid", "9");
    ASSERT_TRUE(loaded.ReLoad());
    // ReLoad rereads the file, so the unsaved 9 is discarded and the saved 8 comes back.
    EXPECT_EQ(Xml::GetAttribInt(loaded.GetElement("Row"), "tempid"), 8);
}

TEST_F(XmlFileTest, GbkBytesPassThroughUnchanged) {
    // Element text, attribute values and a comment in GBK, as the data files hold them.
    const std::string content = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<Root>\n    <!--" +
                                kGbk + "-->\n    <Hero tempid=\"1\" name=\"" + kGbk + "\">" + kGbk +
                                "</Hero>\n</Root>\n";
    const std::string path = Write("gbk.xml", content);
    Xml xml;
    ASSERT_TRUE(xml.LoadFile(path.c_str()));
    XMLElement* hero = xml.GetElement("Hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(Xml::GetAttribString(hero, "name"), kGbk);
    EXPECT_EQ(Xml::GetValueString(hero), kGbk);

    // Whitespace is preserved, so an unchanged document is written back byte for byte.
    EXPECT_EQ(xml.ToString(), content);
    const std::string copy = dir_ + "/copy.xml";
    ASSERT_EQ(xml.SaveFile(copy.c_str()), 0);
    // Saving writes the same bytes as the file that was read.
    EXPECT_EQ(ReadAll(copy), content);
}

TEST(XmlTest, NullArgumentsAreAssertions) {
    Xml xml;
    ASSERT_TRUE(xml.LoadFileByString("<r/>"));
    XMLElement* e = xml.GetRoot();
    struct Case {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { xml.LoadFile(nullptr); }, "Xml::LoadFile 参数错误:pPath==NULL"},
        {[&] { xml.LoadFileByString(nullptr); }, "Xml::LoadFileByString 参数错误:pStr==NULL"},
        {[&] { xml.GetElement(nullptr); }, "Xml::GetElement 参数错误:pName==NULL"},
        {[&] { Xml::GetElement(e, nullptr); }, "Xml::GetElement 参数错误:pName==NULL"},
        // the static search tests the name first, then meets the element in GetChildren
        {[&] { Xml::GetElement(nullptr, nullptr); }, "Xml::GetElement 参数错误:pName==NULL"},
        {[&] { Xml::GetElement(nullptr, "x"); }, "Xml::GetChildren 参数错误:pe==NULL"},
        {[&] { Xml::GetChildren(nullptr); }, "Xml::GetChildren 参数错误:pe==NULL"},
        {[&] { Xml::GetChildren(nullptr, "x"); }, "Xml::GetChildren 参数错误:pe==NULL"},
        {[&] { Xml::GetChildren(e, nullptr); }, "Xml::GetChildren 参数错误:pName==NULL"},
        {[&] { Xml::GetName(nullptr); }, "Xml::GetName 参数错误:pe==NULL"},
        {[&] { xml.CreateElement(nullptr, nullptr); }, "Xml::CreateElement 参数错误:pParent==NULL"},
        {[&] { xml.CreateElement(e, nullptr); }, "Xml::CreateElement 参数错误:pName==NULL"},
        {[&] { Xml::DeleteElement(nullptr, nullptr); },
         "Xml::DeleteElement 参数错误:pParent==NULL"},
        {[&] { Xml::DeleteElement(e, nullptr); }, "Xml::DeleteElement 参数错误:pName==NULL"},
        {[&] { Xml::DeleteAllElement(nullptr); }, "Xml::DeleteAllElement 参数错误:pParent==NULL"},
        {[&] { Xml::GetValueInt(nullptr); }, "Xml::GetValueInt 参数错误:pe==NULL"},
        {[&] { Xml::GetValueString(nullptr); }, "Xml::GetValueString 参数错误:pe==NULL"},
        {[&] { Xml::SetValue(nullptr, 1.0); }, "Xml::SetValue 参数错误:pe==NULL"},
        {[&] { Xml::SetValue(nullptr, static_cast<const char*>(nullptr)); },
         "Xml::SetValue 参数错误:pe==NULL"},
        {[&] { Xml::SetValue(e, static_cast<const char*>(nullptr)); },
         "Xml::SetValue 参数错误:p==NULL"},
        {[&] { Xml::HaveAttrib(nullptr, nullptr); }, "Xml::HaveAttrib 参数错误:pe==NULL"},
        {[&] { Xml::HaveAttrib(e, nullptr); }, "Xml::HaveAttrib 参数错误:pName==NULL"},
        {[&] { Xml::GetAttribInt(nullptr, nullptr); }, "Xml::GetAttribInt 参数错误:pe==NULL"},
        {[&] { Xml::GetAttribInt(e, nullptr); }, "Xml::GetAttribInt 参数错误:pName==NULL"},
        {[&] { Xml::GetAttribInt64(nullptr, nullptr); }, "Xml::GetAttribInt64 参数错误:pe==NULL"},
        {[&] { Xml::GetAttribInt64(e, nullptr); }, "Xml::GetAttribInt64 参数错误:pName==NULL"},
        {[&] { Xml::GetAttribDouble(nullptr, nullptr); }, "Xml::GetAttribDouble 参数错误:pe==NULL"},
        {[&] { Xml::GetAttribDouble(e, nullptr); }, "Xml::GetAttribDouble 参数错误:pName==NULL"},
        {[&] { Xml::GetAttribString(nullptr, nullptr); }, "Xml::GetAttribString 参数错误:pe==NULL"},
        {[&] { Xml::GetAttribString(e, nullptr); }, "Xml::GetAttribString 参数错误:pName==NULL"},
        {[&] { Xml::SetAttrib(nullptr, nullptr, 1.0); }, "Xml::SetAttrib 参数错误:pe==NULL"},
        {[&] { Xml::SetAttrib(e, nullptr, 1.0); }, "Xml::SetAttrib 参数错误:pName==NULL"},
        {[&] { Xml::SetAttrib(nullptr, nullptr, static_cast<const char*>(nullptr)); },
         "Xml::SetAttrib 参数错误:pe==NULL"},
        {[&] { Xml::SetAttrib(e, nullptr, static_cast<const char*>(nullptr)); },
         "Xml::SetAttrib 参数错误:pName==NULL"},
        {[&] { Xml::SetAttrib(e, "a", static_cast<const char*>(nullptr)); },
         "Xml::SetAttrib 参数错误:p==NULL"},
        {[&] { Xml::DeleteAttrib(nullptr, nullptr); }, "Xml::DeleteAttrib 参数错误:pe==NULL"},
        {[&] { Xml::DeleteAttrib(e, nullptr); }, "Xml::DeleteAttrib 参数错误:pName==NULL"},
    };
    // Each call must assert with exactly its text; the messages show the order in which each
    // method checks its arguments.
    for (const Case& c : cases)
        ExpectAssertion(c.call, c.text);
}

}  // namespace
