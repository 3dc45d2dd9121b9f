/*
 * SetUp saves the working directory, makes a fresh folder holding an empty XML folder under the
 * test's temporary directory, and enters it. TearDown goes back and removes the folder, so
 * WriteXml's relative path lands in this test's own folder.
 */
#include "support/xml_folder.h"

#include <stdlib.h>

#include <fstream>

namespace korvath_test {

namespace fs = std::filesystem;

void XmlFolderTest::SetUp() {
    old_cwd_ = fs::current_path();
    std::string pattern = (fs::path(::testing::TempDir()) / "korvath_xml_tables_XXXXXX").string();
    // On failure ASSERT ends SetUp before the working directory changes.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "XML");
    fs::current_path(dir_);
}

void XmlFolderTest::TearDown() {
    fs::current_path(old_cwd_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void XmlFolderTest::WriteXml(const std::string& name, const std::string& content) {
    std::ofstream(fs::path("XML") / name, std::ios::binary) << content;
}

}  // namespace korvath_test
