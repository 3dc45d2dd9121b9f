/*
 * Checks SFile's static file helpers. The first test covers argument refusals by their assertion
 * texts. The others cover creating, reading and sizing files, making nested folders, deleting
 * trees and symlinks, and listing files and folders. Every test after the first creates a
 * WorkFolder and works with paths relative to it.
 */
#include "game/config/s_file.h"

#include <errno.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/expect_assertion.h"
#include "support/output_capture.h"
#include "support/work_folder.h"

namespace {

namespace fs = std::filesystem;
using korvath_test::ExpectAssertion;
using korvath_test::WorkFolder;
using Strings = std::vector<std::string>;

// Each call breaks one precondition and must raise the matching message. ReadFile checks pFile
// before pBuffer: a null file with a null buffer still names pFile, and a zero size is refused
// even with a valid buffer.
TEST(SFileTest, RefusesNullArgumentsWithItsOwnTexts) {
    char buffer[4];
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[] { SFile::GetFileSize(nullptr); }, "SFile::GetFileSize 参数错误:pFile==NULL"},
        {[&] { SFile::ReadFile(nullptr, buffer, 4); }, "SFile::ReadFile 参数错误:pFile==NULL"},
        {[] { SFile::ReadFile(nullptr, nullptr, 0); }, "SFile::ReadFile 参数错误:pFile==NULL"},
        {[] { SFile::ReadFile("f", nullptr, 0); }, "SFile::ReadFile 参数错误:pBuffer==NULL"},
        {[&] { SFile::ReadFile("f", buffer, 0); }, "SFile::ReadFile 参数错误:nSize==NULL"},
        {[] { SFile::Create(nullptr, "x", 1); }, "SFile::Create 参数错误:pFile==NULL"},
        {[] { SFile::Create("f", nullptr, 1); },
         "SFile::Create 参数错误:(nSize>0)&&(pBuffer==NULL)"},
        {[] { SFile::CreateFolder(nullptr); }, "SFile::CreateFolder 参数错误:pFile==NULL"},
        {[] { SFile::Delete(nullptr); }, "SFile::Delete 参数错误:pFile==NULL"},
        {[] { SFile::GetAllFile(nullptr, "xml"); }, "SFile::GetAllFile 参数错误:pFile==NULL"},
        {[] { SFile::GetAllFolder(nullptr); }, "SFile::GetAllFolder 参数错误:pFile==NULL"},
        {[] { SFile::GetFirstFolder(nullptr); }, "SFile::GetFirstFolder 参数错误:pFile==NULL"},
    };
    for (const auto& [call, text] : cases)
        ExpectAssertion(call, text);
}

TEST(SFileTest, CreatesReadsAndSizesFiles) {
    WorkFolder folder(true);
    SFile::Create("a.txt", "hello", 5);
    SFile::Create("a.txt", "hey", 3);  // an existing file is emptied first
    // A zero size with a null buffer is allowed and still creates an empty file.
    SFile::Create("empty.txt", nullptr, 0);
    EXPECT_EQ(folder.Read("a.txt"), "hey");
    EXPECT_TRUE(folder.Exists("empty.txt"));
    EXPECT_EQ(SFile::GetFileSize("a.txt"), 3u);
    // A missing file reports size 0 instead of failing.
    EXPECT_EQ(SFile::GetFileSize("missing"), 0u);

    char buffer[8] = {};
    EXPECT_EQ(SFile::ReadFile("a.txt", buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "hey");
    // Missing and empty files both read as 0 bytes, so a zero result alone does not tell them
    // apart.
    EXPECT_EQ(SFile::ReadFile("missing", buffer, 8), 0u);
    EXPECT_EQ(SFile::ReadFile("empty.txt", buffer, 8), 0u);
    // A buffer smaller than the file is refused rather than filled in part: the 3-byte file does
    // not fit in 2.
    ExpectAssertion([&] { SFile::ReadFile("a.txt", buffer, 2); },
                    "SFile::ReadFile 错误:nFileSize>nSize");

    // A file that cannot be opened: Create passes it over without a word, Write says so.
    korvath_test::OutputCapture capture;
    SFile::Create("no_such_folder/a.txt", "x", 1);
    EXPECT_FALSE(SFile::Write("no_such_folder/a.txt", "x", 1));
    EXPECT_TRUE(SFile::Write("b.txt", "xy", 2));
    // Write reports its failure only through its return value; nothing reaches the console from
    // either call.
    EXPECT_TRUE(capture.ConsoleLines().empty());
    EXPECT_EQ(folder.Read("b.txt"), "xy");
}

TEST(SFileTest, MakesFoldersAlongThePath) {
    WorkFolder folder(true);
    SFile::CreateFolder("a/b/c");
    SFile::CreateFolder("a/b/c");  // exists: ignored
    EXPECT_TRUE(fs::is_directory(folder.Path("a/b/c")));
    // GetCurrentPath must agree with the standard library's working directory.
    EXPECT_EQ(SFile::GetCurrentPath(), fs::current_path().string());
}

// Delete removes a tree that contains a directory symlink without touching the link's target, and
// removes a link given directly in the same way. It returns 0 on success and ENOENT for a missing
// path.
TEST(SFileTest, DeletesTreesAndLinksWithoutFollowingThem) {
    WorkFolder folder(true);
    folder.Write("out/sub/a.json", "a");
    folder.Write("keep/b.json", "b");
    fs::create_directory_symlink(folder.Path("keep"), folder.Path("out/link"));
    EXPECT_EQ(SFile::Delete("out"), 0);
    EXPECT_FALSE(folder.Exists("out"));
    EXPECT_EQ(folder.Read("keep/b.json"), "b");

    fs::create_directory_symlink(folder.Path("keep"), folder.Path("link"));
    EXPECT_EQ(SFile::Delete("link"), 0);
    EXPECT_FALSE(folder.Exists("link"));
    EXPECT_EQ(folder.Read("keep/b.json"), "b");
    EXPECT_EQ(SFile::Delete("missing"), ENOENT);
}

// The suffix is matched without the dot and with case, so Heroxlsm matches and c.XLSM does not. A
// folder's files come first in byte order, uppercase A before lowercase b, and then each subfolder
// in turn, depth first.
TEST(SFileTest, ListsFilesByteWiseFilesBeforeSubFolders) {
    WorkFolder folder(true);
    for (const char* name : {"Excel/b.xlsm", "Excel/A.xlsm", "Excel/Heroxlsm", "Excel/c.XLSM",
                             "Excel/z/d.xlsm", "Excel/a/e.xlsm", "Excel/a/f/g.xlsm"})
        folder.Write(name, "x");
    EXPECT_EQ(SFile::GetAllFile("Excel", "xlsm"),
              (Strings{"Excel/A.xlsm", "Excel/Heroxlsm", "Excel/b.xlsm", "Excel/a/e.xlsm",
                       "Excel/a/f/g.xlsm", "Excel/z/d.xlsm"}));
    // A null suffix lists all seven files.
    EXPECT_EQ(SFile::GetAllFile("Excel", nullptr).size(), 7u);
    // GetAllFolder lists the first-level folders before deeper ones, while GetFirstFolder lists
    // only the direct subfolders.
    EXPECT_EQ(SFile::GetAllFolder("Excel"), (Strings{"Excel/a", "Excel/z", "Excel/a/f"}));
    EXPECT_EQ(SFile::GetFirstFolder("Excel"), (Strings{"Excel/a", "Excel/z"}));
    // A missing folder gives an empty list, not an assertion.
    EXPECT_TRUE(SFile::GetAllFile("Missing", "xlsm").empty());
}

}  // namespace
