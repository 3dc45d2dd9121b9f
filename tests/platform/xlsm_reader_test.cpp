// The workbook reader over workbooks written at run time by the project's writer.
#include "framework/platform/xlsm_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/xlsm_writer/xlsm_writer.h"

namespace {

namespace fs = std::filesystem;
using Talvik::platform::ReadXlsmSheet;
using Talvik::platform::ReadXlsmSheetFromMemory;
using Talvik::platform::XlsmCellKind;
using Talvik::platform::XlsmColumnKind;
using Talvik::platform::XlsmError;
using Talvik::platform::XlsmOptions;
using Talvik::platform::XlsmSheet;

// Sources are UTF-8, as the writer wants them; plain literals here are GBK.
std::string U8(const char8_t* text) {
    // The bytes pass through unchanged; only the pointer type changes from char8_t to char.
    return reinterpret_cast<const char*>(text);
}

// Each test gets its own directory, made by mkdtemp under the gtest temp dir and removed with all
// its contents in TearDown. Every workbook is written fresh by the project's writer from a
// tab-separated source, so the tests never depend on stored files.
class XlsmReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "xlsm_reader_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A parse or write failure fails the test but still returns the path, so the load that follows
    // fails as well instead of reading a stale file.
    std::string Write(const std::string& source, const std::string& name = "Table_E.xlsm") {
        xlsm_writer::Workbook workbook;
        std::string error;
        EXPECT_TRUE(xlsm_writer::ParseSource(source, &workbook, &error)) << error;
        const std::string path = (dir_ / name).string();
        EXPECT_TRUE(xlsm_writer::WriteWorkbook(workbook, path, &error)) << error;
        return path;
    }

    // Loads Sheet1 of the source, failing the test when the load fails.
    XlsmSheet Load(const std::string& source, XlsmOptions options = {}) {
        XlsmSheet sheet;
        XlsmError error;
        EXPECT_TRUE(ReadXlsmSheet(Write(source), "Sheet1", options, &sheet, &error))
            << error.message;
        return sheet;
    }

    // The error of a load that must fail.
    std::string LoadError(const std::string& path, const char* sheet_name = "Sheet1",
                          XlsmOptions options = {}) {
        XlsmSheet sheet;
        XlsmError error;
        EXPECT_FALSE(ReadXlsmSheet(path, sheet_name, options, &sheet, &error));
        return error.message;
    }

    fs::path dir_;
};

// The source's markers pick how each cell is stored: a leading ' for text, {inline}, {runs} with |
// between runs, {phonetic} and {bool}. Every one of these forms must read back as plain text.
TEST_F(XlsmReaderTest, HeaderKindsAndStringForms) {
    const XlsmSheet sheet = Load(
        "id\tname\tnote\tflag\n"
        "1\t'Alpha\t{inline}inline text\t{bool}1\n"
        "2\t{runs}Be|ta\t{phonetic}Kan|kana\t{bool}0\n");
    ASSERT_EQ(sheet.ColumnCount(), 4u);
    EXPECT_EQ(sheet.ColumnName(0), "id");
    EXPECT_EQ(sheet.ColumnName(2), "note");
    EXPECT_EQ(sheet.ColumnKind(0), XlsmColumnKind::kNumber);
    EXPECT_EQ(sheet.ColumnKind(1), XlsmColumnKind::kText);
    // The {bool} column counts as a number column, and its values read back as 1 and 0.
    EXPECT_EQ(sheet.ColumnKind(3), XlsmColumnKind::kNumber);
    EXPECT_EQ(sheet.FindColumn("note"), 2);
    // Column lookup is case-sensitive: "Note" finds nothing and gives -1.
    EXPECT_EQ(sheet.FindColumn("Note"), -1);
    ASSERT_EQ(sheet.RowCount(), 2u);
    EXPECT_EQ(sheet.ToText(0, 1), "Alpha");
    EXPECT_EQ(sheet.ToText(0, 2), "inline text");
    EXPECT_EQ(sheet.ToText(1, 1), "Beta");  // runs joined
    EXPECT_EQ(sheet.ToText(1, 2), "Kan");   // the phonetic run is no part of the value
    EXPECT_EQ(sheet.ToText(0, 3), "1");
    EXPECT_EQ(sheet.ToText(1, 3), "0");
    // The header is sheet row 1 and data starts at row 2, so data row 1 is sheet row 3, and column
    // 2 is C.
    EXPECT_EQ(sheet.CellReference(1, 2), "C3");
}

TEST_F(XlsmReaderTest, ChineseTextIsConvertedToGbk) {
    const XlsmSheet sheet = Load(U8(u8"名字\t说明\n英雄\t{inline}攻击力\n"));
    EXPECT_EQ(sheet.ColumnName(0), "名字");
    EXPECT_EQ(sheet.ColumnName(1), "说明");
    EXPECT_EQ(sheet.ToText(0, 0), "英雄");
    // The same cell is checked against its raw bytes as well, so the result is shown to be GBK and
    // not UTF-8 that merely compares equal in this source.
    EXPECT_EQ(sheet.ToText(0, 0), "\xD3\xA2\xD0\xDB");
    EXPECT_EQ(sheet.ToText(0, 1), "攻击力");
}

TEST_F(XlsmReaderTest, NumbersReadAsTextAndTextAsNumbers) {
    const XlsmSheet sheet = Load(
        "port\tmixed\tratio\n"
        "8001\t'8002\t0.25\n"
        "8003\t12.5\t1e3\n"
        "65535\t' 42 \t-7\n"
        "1\t'abc\t1234567890123456789\n");
    EXPECT_EQ(sheet.ColumnKind(0), XlsmColumnKind::kNumber);
    // One text cell ('abc) in the column is enough to make it a text column, even though the
    // others hold numbers.
    EXPECT_EQ(sheet.ColumnKind(1), XlsmColumnKind::kText);  // mixed is text
    EXPECT_EQ(sheet.ToText(0, 0), "8001");
    EXPECT_EQ(sheet.ToText(1, 1), "12.5");  // a number in a text column reads as %.15g
    EXPECT_EQ(sheet.ToText(1, 2), "1000");
    // 1234567890123456789 is stored as a double, and %.15g keeps 15 significant digits, which
    // gives 1.23456789012346e+18.
    EXPECT_EQ(sheet.ToText(3, 2), "1.23456789012346e+18");
    XlsmError error;
    int32_t i = 0;
    double d = 0;
    // Text cells in a text column still parse as numbers when they hold one.
    ASSERT_TRUE(sheet.ToInt32(0, 1, &i, &error)) << error.message;
    EXPECT_EQ(i, 8002);
    ASSERT_TRUE(sheet.ToInt32(2, 1, &i, &error)) << error.message;
    EXPECT_EQ(i, 42);  // the trimmed text
    ASSERT_TRUE(sheet.ToDouble(0, 2, &d, &error));
    EXPECT_EQ(d, 0.25);

    EXPECT_FALSE(sheet.ToInt32(3, 1, &i, &error));
    // A failure message is the file path, then the sheet name and cell reference, then the reason.
    EXPECT_EQ(error.message, (dir_ / "Table_E.xlsm").string() +
                                 ": sheet \"Sheet1\", cell B5: the text \"abc\" is not a number");
    // 1.23456789012346e+18 is far past the int32 range, so ToInt32 fails on C5 while ToInt64 below
    // succeeds.
    EXPECT_FALSE(sheet.ToInt32(3, 2, &i, &error));
    EXPECT_NE(error.message.find("cell C5"), std::string::npos) << error.message;
    int64_t wide = 0;
    ASSERT_TRUE(sheet.ToInt64(3, 2, &wide, &error));
    EXPECT_EQ(wide, 1234567890123456768);  // the nearest double
}

TEST_F(XlsmReaderTest, IntegersRoundHalfToEven) {
    struct Case {
        const char* cell;
        int64_t expected;
        const char* text;
    };
    // Each case gives the source cell, the int64 it must round to, and the text it must read as.
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2. Quoted cells
    // are text but round the same way after trimming, so ' -3.5 gives -4. The value
    // 2.9999999999999996 shows as 3 under %.15g and rounds to 3.
    const std::vector<Case> cases = {
        {"0.5", 0, "0.5"},
        {"1.5", 2, "1.5"},
        {"2.5", 2, "2.5"},
        {"-2.5", -2, "-2.5"},
        {"3.5", 4, "3.5"},
        {"2.4999", 2, "2.4999"},
        {"2.9999999999999996", 3, "3"},
        {"'2.5", 2, "2.5"},
        {"' -3.5 ", -4, " -3.5 "},
    };
    // The header is v, then one row per case in order, so each row index equals its case index.
    std::string source = "v\n";
    for (const Case& c : cases)
        source += std::string(c.cell) + "\n";
    const XlsmSheet sheet = Load(source);
    ASSERT_EQ(sheet.RowCount(), cases.size());
    for (size_t row = 0; row < cases.size(); ++row) {
        XlsmError error;
        int64_t value = 0;
        ASSERT_TRUE(sheet.ToInt64(row, 0, &value, &error)) << cases[row].cell;
        EXPECT_EQ(value, cases[row].expected) << cases[row].cell;
        EXPECT_EQ(sheet.ToText(row, 0), cases[row].text) << cases[row].cell;
    }
}

TEST_F(XlsmReaderTest, EmptyCellsAndEmptyRows) {
    // Empty rows before the header are skipped, and the header lands on sheet row 3. Rows 4 and 7
    // are blank and make no data rows. Only sheet rows 5 and 6 count, which is why RowCount is 2.
    const XlsmSheet sheet = Load(
        "\n"
        "\n"
        "a\tb\tnothing\n"
        "\n"
        "1\t\n"
        "\t'x\t{empty}\n"
        "\n");
    ASSERT_EQ(sheet.RowCount(), 2u);
    EXPECT_EQ(sheet.CellReference(0, 0), "A5");
    EXPECT_EQ(sheet.CellReference(1, 1), "B6");
    EXPECT_EQ(sheet.Cell(0, 1).kind, XlsmCellKind::kEmpty);
    EXPECT_EQ(sheet.ToText(0, 1), "");
    XlsmError error;
    int32_t value = -1;
    // An empty cell converts to 0 and the conversion succeeds; here that is column A of sheet row
    // 6.
    ASSERT_TRUE(sheet.ToInt32(1, 0, &value, &error));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(sheet.ColumnKind(0), XlsmColumnKind::kNumber);  // empty cells do not count
    EXPECT_EQ(sheet.ColumnKind(2), XlsmColumnKind::kText);    // no value below the header
}

TEST_F(XlsmReaderTest, HeaderNamesFromNumbersAndGaps) {
    // Column A is dropped, so the table runs from B to E. C has no header and is named F2 by its
    // 1-based place in the table, not by sheet column 3. D's numeric header 2024 becomes its name
    // as text. E lies past the header and becomes F4.
    const XlsmSheet sheet = Load("\tid\t\t2024\n\t1\t2\t3\t4\n");
    ASSERT_EQ(sheet.ColumnCount(), 4u);  // column A holds nothing
    EXPECT_EQ(sheet.ColumnName(0), "id");
    EXPECT_EQ(sheet.ColumnName(1), "F2");
    EXPECT_EQ(sheet.ColumnName(2), "2024");
    EXPECT_EQ(sheet.ColumnName(3), "F4");
    EXPECT_EQ(sheet.CellReference(0, 0), "B2");
    EXPECT_EQ(sheet.ToText(0, 3), "4");
}

TEST_F(XlsmReaderTest, WithoutHeaderRowColumnsAreNamedByPosition) {
    XlsmOptions options;
    options.header_row = false;
    // With header_row off, the first row is data and columns are named F plus their 1-based place.
    // The text id then makes column 0 a text column.
    const XlsmSheet sheet = Load("id\tname\n1\t'one\n", options);
    ASSERT_EQ(sheet.RowCount(), 2u);
    EXPECT_EQ(sheet.ColumnName(0), "F1");
    EXPECT_EQ(sheet.ColumnName(1), "F2");
    EXPECT_EQ(sheet.ToText(0, 0), "id");
    EXPECT_EQ(sheet.ColumnKind(0), XlsmColumnKind::kText);
}

TEST_F(XlsmReaderTest, FormulaCachedValues) {
    // In the source, = starts a formula and -> gives its cached value. Column kinds and values
    // come from the cached values only. Column C's formulas have no cached value, so they read as
    // empty cells.
    const XlsmSheet sheet = Load(
        "sum\tlabel\tlater\n"
        "=1+2->3\t=\"a\"&\"b\"->'ab\t=A2*2\n"
        "=A2/3->2.9999999999999996\t=B2->'cd\t=A3*2\n");
    EXPECT_EQ(sheet.ColumnKind(0), XlsmColumnKind::kNumber);
    EXPECT_EQ(sheet.ColumnKind(1), XlsmColumnKind::kText);
    EXPECT_EQ(sheet.ColumnKind(2), XlsmColumnKind::kText);  // never computed: no value
    EXPECT_EQ(sheet.ToText(0, 0), "3");
    EXPECT_EQ(sheet.ToText(0, 1), "ab");
    EXPECT_EQ(sheet.ToText(1, 1), "cd");
    EXPECT_EQ(sheet.Cell(0, 2).kind, XlsmCellKind::kEmpty);
    XlsmError error;
    int32_t value = 0;
    // The cached 2.9999999999999996 converts to the integer 3.
    ASSERT_TRUE(sheet.ToInt32(1, 0, &value, &error));
    EXPECT_EQ(value, 3);
}

TEST_F(XlsmReaderTest, CellsWithoutReferencesTakeTheirPosition) {
    // With cells written without references, the reader places them by position. The blank source
    // line still takes sheet row 2, so the data lands on rows 3 and 4. The empty middle cell keeps
    // the 3 in column C.
    const XlsmSheet sheet = Load(
        "@sheet\tSheet1\tnorefs\n"
        "a\tb\tc\n"
        "\n"
        "1\t\t3\n"
        "\t'x\n");
    ASSERT_EQ(sheet.RowCount(), 2u);
    EXPECT_EQ(sheet.CellReference(0, 2), "C3");
    EXPECT_EQ(sheet.ToText(0, 2), "3");
    EXPECT_EQ(sheet.ToText(0, 1), "");
    EXPECT_EQ(sheet.ToText(1, 1), "x");
    EXPECT_EQ(sheet.CellReference(1, 1), "B4");
}

TEST_F(XlsmReaderTest, EscapesAndSpecialText) {
    // {raw} stores the XML as written. _x000D_ decodes to a carriage return, and _x005F_ escapes
    // the underscore so the _x0041_ after it stays literal. &amp; is an XML entity. _x41_ does not
    // have four hex digits and is left as it is. Text written through the writer keeps such
    // sequences, escaped newlines and padding unchanged.
    const XlsmSheet sheet = Load(
        "t\n"
        "{raw}<t>a_x000D_b_x005F_x0041_ &amp; _x41_</t>\n"
        "'line\\none\n"
        "'_x0041_ stays\n"
        "'  padded  \n");
    EXPECT_EQ(sheet.ToText(0, 0), "a\rb_x0041_ & _x41_");
    EXPECT_EQ(sheet.ToText(1, 0), "line\none");
    EXPECT_EQ(sheet.ToText(2, 0), "_x0041_ stays");
    EXPECT_EQ(sheet.ToText(3, 0), "  padded  ");
}

TEST_F(XlsmReaderTest, FindsTheSheetByNameThroughRelationships) {
    // Other comes before Sheet1 in the workbook, so taking the first sheet would give "wrong". The
    // lookup must go by name, and "other" finding Other shows that the name match ignores case.
    const std::string path = Write(
        "@sheet\tOther\n"
        "x\n"
        "'wrong\n"
        "@sheet\tSheet1\n"
        "x\n"
        "'right\n");
    XlsmSheet sheet;
    XlsmError error;
    ASSERT_TRUE(ReadXlsmSheet(path, "Sheet1", {}, &sheet, &error)) << error.message;
    EXPECT_EQ(sheet.ToText(0, 0), "right");
    ASSERT_TRUE(ReadXlsmSheet(path, "other", {}, &sheet, &error)) << error.message;
    EXPECT_EQ(sheet.ToText(0, 0), "wrong");
}

TEST_F(XlsmReaderTest, LoadsFromMemory) {
    xlsm_writer::Workbook workbook;
    std::string error_text;
    ASSERT_TRUE(xlsm_writer::ParseSource("a\n5\n", &workbook, &error_text));
    std::string bytes;
    // BuildWorkbook gives the archive's bytes in memory. The name passed to
    // ReadXlsmSheetFromMemory becomes the sheet's File(), as checked below.
    ASSERT_TRUE(xlsm_writer::BuildWorkbook(workbook, true, &bytes, &error_text));
    XlsmSheet sheet;
    XlsmError error;
    ASSERT_TRUE(ReadXlsmSheetFromMemory(bytes.data(), bytes.size(), "mem.xlsm", "Sheet1", {},
                                        &sheet, &error))
        << error.message;
    EXPECT_EQ(sheet.ToText(0, 0), "5");
    EXPECT_EQ(sheet.File(), "mem.xlsm");
}

TEST_F(XlsmReaderTest, FailuresNameTheFileSheetAndCell) {
    // Every failure starts with the path. A missing file and a file that is not a valid zip share
    // the "cannot open the workbook" prefix. An error value, whether stored directly or cached
    // from a formula, fails the whole load at its cell.
    const std::string data = Write("@sheet\tData\na\n1\n", "Data.xlsm");
    EXPECT_EQ(LoadError(data), data + ": the workbook has no sheet \"Sheet1\"");

    const std::string missing = (dir_ / "Missing_E.xlsm").string();
    EXPECT_EQ(LoadError(missing).rfind(missing + ": cannot open the workbook: ", 0), 0u)
        << LoadError(missing);

    const std::string broken = (dir_ / "Broken_E.xlsm").string();
    std::ofstream(broken) << "PK\x03\x04 this is not a zip archive";
    EXPECT_EQ(LoadError(broken).rfind(broken + ": cannot open the workbook: ", 0), 0u)
        << LoadError(broken);

    const std::string truncated = Write("a\n1\n", "Truncated_E.xlsm");
    // Halving the file damages the archive; only the path prefix of the message is checked here.
    fs::resize_file(truncated, fs::file_size(truncated) / 2);
    EXPECT_EQ(LoadError(truncated).rfind(truncated + ": ", 0), 0u);

    const std::string error_cell = Write("a\tb\tc\n1\t2\t{error}#DIV/0!\n", "Error_E.xlsm");
    EXPECT_EQ(LoadError(error_cell),
              error_cell + ": sheet \"Sheet1\", cell C2: the cell holds the error value #DIV/0!");
    const std::string cached_error = Write("a\n=1/0->{error}#DIV/0!\n", "Cached_E.xlsm");
    EXPECT_NE(LoadError(cached_error).find("cell A2: the cell holds the error value #DIV/0!"),
              std::string::npos);
}

TEST_F(XlsmReaderTest, TextWithoutGbkFormFailsNamingTheCell) {
    // Text with no GBK form fails the load and names its cell, whether the text is shared, inline,
    // or written as two escaped surrogate halves. An escaped NUL fails too. Strings used only by
    // another sheet are not checked against this one.
    const std::string shared = Write(U8(u8"a\tb\n1\t'smile 😀\n"), "Shared_E.xlsm");
    EXPECT_EQ(LoadError(shared), shared +
                                     ": sheet \"Sheet1\", cell B2: the text holds U+1F600, which "
                                     "has no GBK form");
    const std::string inline_text = Write(U8(u8"a\n{inline}😀\n"), "Inline_E.xlsm");
    EXPECT_NE(LoadError(inline_text).find("cell A2: the text holds U+1F600"), std::string::npos);
    const std::string escaped = Write("a\n{raw}<t>_xD83D__xDE00_</t>\n", "Escaped_E.xlsm");
    EXPECT_NE(LoadError(escaped).find("cell A2: the text holds U+1F600"), std::string::npos);
    const std::string nul = Write("a\n{raw}<t>x_x0000_y</t>\n", "Nul_E.xlsm");
    EXPECT_NE(LoadError(nul).find("cell A2: the text holds a NUL character"), std::string::npos);

    // A string that only another sheet uses does not matter to this one.
    const std::string other =
        Write(U8(u8"@sheet\tSheet1\na\n'ok\n@sheet\tOther\n'😀\n"), "Other_E.xlsm");
    XlsmSheet sheet;
    XlsmError error;
    EXPECT_TRUE(ReadXlsmSheet(other, "Sheet1", {}, &sheet, &error)) << error.message;
}

TEST_F(XlsmReaderTest, LargePartsAreRefused) {
    std::string source = "a\n";
    for (int i = 0; i < 200; ++i)
        source += "'some text " + std::to_string(i) + "\n";
    const std::string path = Write(source);
    XlsmOptions options;
    // With max_part_bytes at 1024, the 200 text rows make a part of the workbook larger than the
    // limit, and the load is refused with that reason.
    options.max_part_bytes = 1024;
    EXPECT_NE(LoadError(path, "Sheet1", options).find(" is larger than "), std::string::npos);
}

}  // namespace
