/*
 * Tests XMLManager, which registers table objects derived from XML and reloads them together. A
 * table is built with a file name; its constructor reads "XML/" plus that name and asserts if the
 * file cannot be read, while registration runs Check and then Load with the document's root.
 * ReLoad reads and checks every file before any table is touched; only when all succeed does it
 * Clear and Load each table, keeping the same objects in the same order. Any failure prints and
 * leaves every table and the documents its element pointers point into unchanged. KeyedTable keeps
 * raw element pointers, so Values also proves those documents are still alive.
 */
#include "framework/runtime/loaders/xml_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/foundation/print_sys.h"
#include "support/expect_assertion.h"
#include "support/output_capture.h"
#include "support/xml_folder.h"

namespace {

namespace fs = std::filesystem;
using korvath_test::ExpectAssertion;
using korvath_test::OutputCapture;
using Talvik::XML;
using Talvik::Xml;
using Talvik::XMLManager;
using tinyxml2::XMLElement;

// A keyed table as the game's tables are: root children indexed by "id".
class KeyedTable : public XML {
  public:
    explicit KeyedTable(const char* name) : XML(name) {}

    // Rows are keyed by their "id" attribute; a later row with the same id replaces an earlier
    // one.
    void Load(XMLElement* root) override {
        ++loads_;
        for (XMLElement* row : Xml::GetChildren(root))
            rows_[Xml::GetAttribInt(row, "id")] = row;
    }
    // ReLoad calls Clear before Load, which the counters let the tests see.
    void Clear() override {
        ++clears_;
        rows_.clear();
    }

    // Every row's "v" in key order, read through the element pointers the table holds.
    std::string Values() const {
        // std::map iterates keys in ascending order, so rows written as id 2 then 1 read back as
        // "1=one;2=two;".
        std::string values;
        for (const auto& [id, row] : rows_)
            values += std::to_string(id) + "=" + Xml::GetAttribString(row, "v") + ";";
        return values;
    }

    int loads_ = 0;
    int clears_ = 0;

  private:
    // Pointers into the document the base object holds; each stays valid only while that document
    // lives.
    std::map<int, XMLElement*> rows_;
};

// Refuses any document holding a row marked "bad", as a table refuses data it could not
// serve.
class CheckedTable : public KeyedTable {
  public:
    explicit CheckedTable(const char* name) : KeyedTable(name) {}

    // The first row carrying a "bad" attribute prints the file's path and refuses the whole
    // document.
    bool Check(XMLElement* root) override {
        for (XMLElement* row : Xml::GetChildren(root)) {
            if (Xml::HaveAttrib(row, "bad")) {
                Talvik::SSingleton<Talvik::PrintSys>::Instance()->Print("refused %s",
                                                                        xml_.GetPath().c_str());
                return false;
            }
        }
        return true;
    }
};

class SingletonTable : public KeyedTable {
  public:
    // A default constructor lets SSingleton build the instance that Add<SingletonTable>()
    // registers.
    SingletonTable() : KeyedTable("Single.xml") {}
};

// Each test runs in a fresh working directory holding an "XML" folder, since the tables
// read "XML/" + name relative to it.
class XMLManagerTest : public korvath_test::XmlFolderTest {
  protected:
    static void Write(const std::string& name, const std::string& content) {
        // Writes into the fixture's XML folder, where the tables look for their files.
        WriteXml(name, content);
    }
    static std::string Rows(const std::string& rows) { return "<Root>" + rows + "</Root>"; }
};

TEST_F(XMLManagerTest, ConstructorReadsTheFileAndAddLoadsIt) {
    Write("A.xml", Rows("<R id='2' v='two'/><R id='1' v='one'/>"));
    KeyedTable table("A.xml");
    EXPECT_EQ(table.GetXml()->GetPath(), "XML/A.xml");
    // Loading belongs to Add, not to the constructor.
    EXPECT_EQ(table.loads_, 0);  // rows are loaded on registration, not by the constructor

    XMLManager manager;
    manager.Add(&table);
    EXPECT_EQ(table.loads_, 1);
    EXPECT_EQ(table.Values(), "1=one;2=two;");
    // GetTables lists the registered tables in registration order.
    EXPECT_EQ(manager.GetTables(), (std::vector<XML*>{&table}));
}

TEST_F(XMLManagerTest, AddOfAClassRegistersItsSingleton) {
    Write("Single.xml", Rows("<R id='5' v='five'/>"));
    XMLManager manager;
    manager.Add<SingletonTable>();
    SingletonTable* table = Talvik::SSingleton<SingletonTable>::Instance();
    EXPECT_EQ(manager.GetTables(), (std::vector<XML*>{table}));
    EXPECT_EQ(table->Values(), "5=five;");
}

TEST_F(XMLManagerTest, UnreadableFileIsAnAssertionAtConstruction) {
    Write("Broken.xml", "<Root><R></Root>");
    // A missing file, malformed XML and a null name all assert when the table is constructed.
    ExpectAssertion([] { KeyedTable table("Missing.xml"); }, "xml=XML/Missing.xml读取失败");
    ExpectAssertion([] { KeyedTable table("Broken.xml"); }, "xml=XML/Broken.xml读取失败");
    ExpectAssertion([] { KeyedTable table(nullptr); }, "XML::XML 参数错误:pName==NULL");
}

TEST_F(XMLManagerTest, ReloadSwapsNewDocumentsIntoTheSameTables) {
    Write("A.xml", Rows("<R id='1' v='a1'/>"));
    Write("B.xml", Rows("<R id='1' v='b1'/>"));
    KeyedTable a("A.xml");
    KeyedTable b("B.xml");
    XMLManager manager;
    manager.Add(&a);
    manager.Add(&b);

    Write("A.xml", Rows("<R id='1' v='a2'/><R id='3' v='a3'/>"));
    // A root with no rows loads as an empty table.
    Write("B.xml", Rows(""));
    OutputCapture capture;
    EXPECT_TRUE(manager.ReLoad());
    EXPECT_TRUE(capture.ConsoleLines().empty());
    EXPECT_EQ(a.Values(), "1=a2;3=a3;");
    EXPECT_EQ(b.Values(), "");
    // Clear ran once, on the reload, and Load twice, on Add and on ReLoad.
    EXPECT_EQ(a.clears_, 1);
    EXPECT_EQ(a.loads_, 2);
    EXPECT_EQ(a.GetXml()->GetPath(), "XML/A.xml");
    EXPECT_EQ(manager.GetTables(), (std::vector<XML*>{&a, &b}));
}

TEST_F(XMLManagerTest, FailedReloadKeepsEveryTableAsItWas) {
    struct Case {
        const char* label;
        bool remove;  // else the file is overwritten with broken XML
    } cases[] = {{"deleted", true}, {"malformed", false}};
    for (const Case& c : cases) {
        Write("A.xml", Rows("<R id='1' v='a1'/>"));
        Write("B.xml", Rows("<R id='1' v='b1'/>"));
        Write("C.xml", Rows("<R id='1' v='c1'/>"));
        KeyedTable a("A.xml");
        KeyedTable b("B.xml");
        KeyedTable cc("C.xml");
        XMLManager manager;
        manager.Add(&a);
        manager.Add(&b);
        manager.Add(&cc);

        Write("A.xml", Rows("<R id='1' v='a2'/>"));
        // B becomes unreadable either by deletion or by an unclosed element.
        if (c.remove)
            fs::remove("XML/B.xml");
        else
            Write("B.xml", "<Root><R id='1' v='b2'></Root>");
        Write("C.xml", Rows("<R id='1' v='c2'/>"));
        {
            OutputCapture capture;
            EXPECT_FALSE(manager.ReLoad()) << c.label;
            // Only B's failure is printed, and A, read before it, is never cleared, so nothing is
            // applied until every file has been read.
            EXPECT_EQ(capture.ConsoleLines(), (std::vector<std::string>{"xml=XML/B.xml读取失败"}))
                << c.label;
        }
        // The old rows and the documents they point into are untouched, before and after
        // the broken file.
        EXPECT_EQ(a.Values(), "1=a1;") << c.label;
        EXPECT_EQ(b.Values(), "1=b1;") << c.label;
        EXPECT_EQ(cc.Values(), "1=c1;") << c.label;
        EXPECT_EQ(a.clears_ + b.clears_ + cc.clears_, 0) << c.label;

        // Once the file is mended, the next reload takes every change.
        Write("B.xml", Rows("<R id='1' v='b3'/>"));
        EXPECT_TRUE(manager.ReLoad()) << c.label;
        // After B is mended, all three tables take their new rows, including A and C, which had
        // changed all along.
        EXPECT_EQ(a.Values() + b.Values() + cc.Values(), "1=a2;1=b3;1=c2;") << c.label;
    }
}

TEST_F(XMLManagerTest, RefusedDocumentAtRegistrationIsAnAssertion) {
    Write("A.xml", Rows("<R id='1' v='a1' bad='1'/>"));
    CheckedTable table("A.xml");
    XMLManager manager;
    OutputCapture capture;
    // A refused document at registration ends in an assertion, which here throws an int.
    EXPECT_THROW(manager.Add(&table), int);
    EXPECT_EQ(
        capture.ConsoleLines(),
        (std::vector<std::string>{"refused XML/A.xml", "xml=XML/A.xml读取失败", "SASSERT中断"}));
    // Neither loaded nor listed, so a refused table is never half-registered.
    EXPECT_EQ(table.loads_, 0);
    EXPECT_TRUE(manager.GetTables().empty());
}

TEST_F(XMLManagerTest, RefusedDocumentAtReloadKeepsEveryTableAsItWas) {
    Write("A.xml", Rows("<R id='1' v='a1'/>"));
    Write("B.xml", Rows("<R id='1' v='b1'/>"));
    CheckedTable a("A.xml");
    CheckedTable b("B.xml");
    XMLManager manager;
    manager.Add(&a);
    manager.Add(&b);

    Write("A.xml", Rows("<R id='1' v='a2'/>"));
    Write("B.xml", Rows("<R id='1' v='b2' bad='1'/>"));
    {
        OutputCapture capture;
        // A refusal during ReLoad prints without asserting and returns false.
        EXPECT_FALSE(manager.ReLoad());
        EXPECT_EQ(capture.ConsoleLines(),
                  (std::vector<std::string>{"refused XML/B.xml", "xml=XML/B.xml读取失败"}));
    }
    EXPECT_EQ(a.Values() + b.Values(), "1=a1;1=b1;");
    EXPECT_EQ(a.clears_ + b.clears_, 0);

    Write("B.xml", Rows("<R id='1' v='b3'/>"));
    EXPECT_TRUE(manager.ReLoad());
    EXPECT_EQ(a.Values() + b.Values(), "1=a2;1=b3;");
}

}  // namespace
