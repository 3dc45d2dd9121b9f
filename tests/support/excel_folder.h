#pragma once
// A fixture for tests of the workbook tables: each test runs in a fresh working
// directory holding an empty "Excel" folder, where it writes workbooks from the
// writer's text source (tools/xlsm_writer/xlsm_writer.h); the previous working
// directory comes back afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace korvath_test {

class ExcelFolderTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes Excel/name from a UTF-8 source: rows of tab-separated cells.
    static void WriteWorkbook(const std::string& name, const std::string& source);
    // Writes Excel/name with the bytes as they stand (a broken workbook).
    static void WriteFile(const std::string& name, const std::string& bytes);
    static void RemoveWorkbook(const std::string& name);

  private:
    std::filesystem::path old_cwd_;
    std::filesystem::path dir_;
};

// A plain literal of a test is GBK; workbook sources are UTF-8.
std::string U8(const char8_t* text);

}  // namespace korvath_test
