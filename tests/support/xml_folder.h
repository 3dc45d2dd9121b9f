#pragma once
// A fixture for tests of the XML tables: each test runs in a fresh working directory
// holding an empty "XML" folder (the tables read "XML/" + name relative to it), and the
// previous working directory comes back afterwards.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace korvath_test {

class XmlFolderTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes XML/name with the content as it stands.
    static void WriteXml(const std::string& name, const std::string& content);

  private:
    std::filesystem::path old_cwd_;
    std::filesystem::path dir_;
};

}  // namespace korvath_test
