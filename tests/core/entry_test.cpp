// The three programs built from the entry function, run as an operator runs them: in a
// working folder, their output and exit status read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "framework/foundation/code_page.h"
#include "game/config/json_export_file.h"
#include "support/process_runner.h"
#include "support/work_folder.h"

namespace {

namespace fs = std::filesystem;
using korvath_test::ProcessOptions;
using korvath_test::ProcessResult;
using korvath_test::ProgramPath;
using korvath_test::RunProcess;
using korvath_test::WorkFolder;

// The programs print UTF-8 unless the environment asks for GBK.
std::string Shown(const char* gbk) {
    return Talvik::AnsiToUtf8(gbk);
}

bool Has(const ProcessResult& result, const char* gbk) {
    return result.output.find(Shown(gbk)) != std::string::npos;
}

// Without its settings the server names them and starts nothing, yet the console stays
// until "quit", whose save runs as always.
TEST(EntryTest, TheServerRunsUntilQuit) {
    WorkFolder folder;
    const auto result = RunProcess(ProgramPath("korvath"), folder.Path(), ProcessOptions{"quit\n"});
    EXPECT_TRUE(result.ExitedWith(0)) << result.output;
    // The log file is opened under the program's name with this run's banner.
    EXPECT_NE(folder.Read("Korvath.txt").find("<新进程>"), std::string::npos);
    EXPECT_FALSE(folder.Exists("Dump"));
    EXPECT_FALSE(folder.Exists("Excel_Json"));
    EXPECT_TRUE(Has(result, "服务器启动失败")) << result.output;
    EXPECT_NE(result.output.find(Shown("正在调用GuanFu函数\n完毕\n")), std::string::npos)
        << result.output;
}

TEST(EntryTest, TheServerAnswersOtherCommandsBeforeQuit) {
    WorkFolder folder;
    const auto result =
        RunProcess(ProgramPath("korvath"), folder.Path(), ProcessOptions{"nosuchcommand\nq\n"});
    EXPECT_TRUE(result.ExitedWith(0)) << result.output;
    EXPECT_TRUE(Has(result, "无效命令")) << result.output;
}

TEST(EntryTest, TheXmlExportPrintsDoneOnlyWhenEveryFileWasWritten) {
    WorkFolder folder;
    folder.Write("XML/a.xml", R"(<root><A n="1"/></root>)");
    auto result = RunProcess(ProgramPath("korvath-export-xml"), folder.Path());
    EXPECT_TRUE(result.ExitedWith(0)) << result.output;
    EXPECT_EQ(result.output, Shown("完毕") + "\n");
    EXPECT_TRUE(folder.Exists("XML_Json/a.json"));

    // The later file's output would pass the limit.
    folder.Write("XML/b.xml", "<root><B n=\"" + std::string(400, 'x') + "\"/></root>");
    ProcessOptions limited;
    limited.fileSizeLimit = 200;
    result = RunProcess(ProgramPath("korvath-export-xml"), folder.Path(), limited);
    EXPECT_TRUE(result.ExitedWith(1)) << result.output;
    EXPECT_TRUE(Has(result, "json写入失败,XML_Json/b.json")) << result.output;
    EXPECT_FALSE(Has(result, "完毕"));
    EXPECT_TRUE(folder.Exists("XML_Json/a.json"));
    // No half-written file is left to pass for an export.
    EXPECT_FALSE(folder.Exists("XML_Json/b.json"));
}

TEST(EntryTest, TheXmlExportStopsAtABrokenFile) {
    WorkFolder folder;
    folder.Write("XML/a.xml", R"(<root><A n="1"/></root>)");
    folder.Write("XML/b.xml", R"(<root><B n="1"></root>)");
    folder.Write("XML/c.xml", R"(<root><C n="1"/></root>)");
    const auto result = RunProcess(ProgramPath("korvath-export-xml"), folder.Path());
    EXPECT_TRUE(result.ExitedWith(1)) << result.output;
    EXPECT_EQ(result.output, Shown("xml打开失败,b") + "\n" + Shown("SASSERT中断") + "\n");
    EXPECT_TRUE(folder.Exists("XML_Json/a.json"));
    EXPECT_FALSE(folder.Exists("XML_Json/c.json"));
    EXPECT_FALSE(folder.Exists("Dump"));  // the export modes install no dump handler
}

TEST(EntryTest, TheExcelSwitchComesFirst) {
    WorkFolder folder;
    folder.Write("XML/a.xml", R"(<root><A n="1"/></root>)");
    auto result = RunProcess(ProgramPath("korvath-export-excel"), folder.Path());
    EXPECT_TRUE(result.ExitedWith(0)) << result.output;
    EXPECT_EQ(result.output, Shown("完毕") + "\n");
    EXPECT_TRUE(fs::is_directory(folder.Path("Excel_Json")));
    EXPECT_FALSE(folder.Exists("XML_Json"));

    folder.Write("Excel/Hero_E.xlsm", "not a workbook");
    result = RunProcess(ProgramPath("korvath-export-excel"), folder.Path());
    EXPECT_TRUE(result.ExitedWith(1)) << result.output;
    EXPECT_FALSE(Has(result, "完毕"));
    EXPECT_FALSE(folder.Exists("Dump"));
}

// Runs an export program over a copy of one folder of the bundled data and checks that
// every input has its output and that each output is JSON a real parser reads.
void ExportBundledData(const char* program, const char* input, const char* suffix,
                       const char* output) {
    // The build assembles the bundled data (workbooks generated from their sources).
    const fs::path source = fs::path(KORVATH_DATA_DIR) / input;
    ASSERT_TRUE(fs::is_directory(source)) << source;
    WorkFolder folder;
    fs::copy(source, folder.Path(input), fs::copy_options::recursive);

    const auto result = RunProcess(ProgramPath(program), folder.Path());
    ASSERT_TRUE(result.ExitedWith(0)) << result.output;
    EXPECT_EQ(result.output, Shown("完毕") + "\n");

    int inputs = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path(input))) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || !name.ends_with(suffix))
            continue;
        ++inputs;
        const std::string relative = fs::relative(entry.path(), folder.Path()).string();
        const std::string json = folder.Read(JsonExportPath(output, relative));
        ASSERT_TRUE(folder.Exists(JsonExportPath(output, relative))) << relative;
        // A sheet without rows gives an empty file, an XML root without children "NULL".
        if (json.empty() || json == "NULL")
            continue;
        EXPECT_TRUE(nlohmann::json::accept(json)) << relative;
        EXPECT_TRUE(nlohmann::json::parse(json).is_object()) << relative;
    }
    EXPECT_GT(inputs, 0);
}

TEST(EntryTest, TheExcelExportOfTheBundledData) {
    ExportBundledData("korvath-export-excel", "Excel", "xlsm", "Excel_Json");
}

TEST(EntryTest, TheXmlExportOfTheBundledData) {
    ExportBundledData("korvath-export-xml", "XML", "xml", "XML_Json");
}

}  // namespace
