/*
 * Gives each test a fresh temporary folder with an Excel subfolder, made the working directory in
 * SetUp and removed in TearDown. The helpers use paths relative to it, so they only work between
 * those two calls.
 */
#include "support/excel_folder.h"

#include <stdlib.h>

#include <fstream>

#include "tools/xlsm_writer/xlsm_writer.h"

namespace korvath_test {

namespace fs = std::filesystem;

void ExcelFolderTest::SetUp() {
    old_cwd_ = fs::current_path();
    std::string pattern = (fs::path(::testing::TempDir()) / "korvath_excel_XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, which is why the pattern is a writable string; a null
    // return stops the setup.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "Excel");
    fs::current_path(dir_);
}

void ExcelFolderTest::TearDown() {
    // The old directory comes back first, so later tests do not run inside the deleted folder; the
    // error_code keeps a failed removal from throwing.
    fs::current_path(old_cwd_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void ExcelFolderTest::WriteWorkbook(const std::string& name, const std::string& source) {
    xlsm_writer::Workbook workbook;
    std::string error;
    ASSERT_TRUE(xlsm_writer::ParseSource(source, &workbook, &error)) << error;
    ASSERT_TRUE(xlsm_writer::WriteWorkbook(workbook, (fs::path("Excel") / name).string(), &error))
        << error;
}

void ExcelFolderTest::WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(fs::path("Excel") / name, std::ios::binary) << bytes;
}

void ExcelFolderTest::RemoveWorkbook(const std::string& name) {
    fs::remove(fs::path("Excel") / name);
}

// Keeps the bytes of a u8 literal unchanged in a plain std::string.
std::string U8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

}  // namespace korvath_test
