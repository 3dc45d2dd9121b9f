/*
 * Tests how JSON export files are named and written. JsonExportStem drops the leading folder and
 * the last extension, and JsonExportPath keeps only the file name, cut at its first dot, under the
 * given folder. WriteJsonExport writes the text and reports a failure on the console.
 */
#include "game/config/json_export_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/output_capture.h"
#include "support/work_folder.h"

namespace {

struct Name {
    const char* input;
    const char* stem;
    const char* output;
};

TEST(JsonExportFileTest, NamesEachOutputAfterItsInputAlone) {
    const Name cases[] = {
        {"Excel/Hero_E.xlsm", "Hero_E", "Excel_Json/Hero_E.json"},
        {"Excel/sub/Hero_E.xlsm", "sub/Hero_E", "Excel_Json/Hero_E.json"},  // flattened
        {"Excel/a/b/Hero_E.xlsm", "a/b/Hero_E", "Excel_Json/Hero_E.json"},
        {"XML/Level.old.xml", "Level.old", "Excel_Json/Level.json"},
        {"XML/a.b.xml", "a.b", "Excel_Json/a.json"},
        {"Excel/Heroxlsm", "Heroxlsm", "Excel_Json/Heroxlsm.json"},  // no dot to cut at
        {"XML/\xC4\xE3\xBA\xC3.xml", "\xC4\xE3\xBA\xC3", "Excel_Json/\xC4\xE3\xBA\xC3.json"},
    };
    // Level.old.xml shows that the two cuts differ: the stem keeps Level.old, while the output
    // name keeps Level.
    for (const Name& name : cases) {
        EXPECT_EQ(JsonExportStem(name.input), name.stem) << name.input;
        EXPECT_EQ(JsonExportPath("Excel_Json", name.input), name.output) << name.input;
    }
}

TEST(JsonExportFileTest, WritesUtf8AndNamesAFileItCannotWrite) {
    korvath_test::WorkFolder folder(true);
    korvath_test::OutputCapture capture;
    EXPECT_TRUE(WriteJsonExport("out.json", "{\"\xC4\xE3\":\"a\"}"));
    // Two input bytes come out as three, so the writer re-encodes the text instead of copying it.
    EXPECT_EQ(folder.Read("out.json"), "{\"\xE4\xBD\xA0\":\"a\"}");
    EXPECT_TRUE(WriteJsonExport("empty.json", ""));
    EXPECT_TRUE(folder.Exists("empty.json"));
    EXPECT_TRUE(capture.ConsoleLines().empty());

    // The missing folder is not created, so the write fails and one console line names the path.
    EXPECT_FALSE(WriteJsonExport("missing/out.json", "{}"));
    EXPECT_EQ(capture.ConsoleLines(), std::vector<std::string>{"json写入失败,missing/out.json"});
}

}  // namespace
