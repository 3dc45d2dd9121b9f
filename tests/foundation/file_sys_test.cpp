/*
 * Tests FileSys against real files in a temporary folder that each test gets for itself. The areas
 * covered are listing files and folders, reading and sizing files, creating files and folders,
 * deleting, and the assertions raised on null arguments. SetUp makes the folder with mkdtemp and
 * keeps its name in root_. Path and Write build and fill paths under it, Read loads a file back
 * whole, and TearDown removes the whole tree. Listings are compared as whole vectors, so the order
 * FileSys returns is part of what is checked. Several tests wrap calls in an OutputCapture to
 * prove that failures print nothing to the console.
 */
#include "framework/foundation/file_sys.h"

#include <errno.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/expect_assertion.h"

namespace {

namespace fs = std::filesystem;
using korvath_test::ExpectAssertion;
using Talvik::FileSys;
using Strings = std::vector<std::string>;

// Each test works in a fresh folder of its own under the system's temporary folder.
class FileSysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp needs a writable buffer ending in six X's, which it replaces in place. Writing
        // through pattern.data() lets root_ take the unique name the call chose.
        std::string pattern = (fs::temp_directory_path() / "korvath_file_sys_XXXXXX").string();
        // If this fatal check fails, gtest ends SetUp and skips the test body, so no test runs
        // against an empty root_.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(root_, ec);
    }

    // Paths are joined with a plain "/". This is the same form in which the tests write their
    // expected listings, such as t + "/B.lua".
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

    void Write(const std::string& relative, const std::string& content = "x") const {
        // Missing parent folders are made first, so a single call like Write("t/sub/deep/d.lua")
        // works on an empty root.
        fs::create_directories(fs::path(Path(relative)).parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // any later call reads it. Binary mode keeps 0 and 0xFF bytes unchanged.
        std::ofstream(Path(relative), std::ios::binary) << content;
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // Reads every byte, 0 bytes included. A file that cannot be opened yields an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string root_;
};

// Within a folder, files come in byte order: "B.lua" sorts before "a.lua", and the name with bytes
// above 0x7F sorts after all the ASCII names. Files of subfolders come after that, with "Sub2"
// before "sub".
TEST_F(FileSysTest, ListsFilesLevelByLevelInByteOrder) {
    Write("t/b.txt");
    Write("t/a.lua");
    Write("t/B.lua");
    Write("t/xlua");  // ends in "lua" without a dot: matches the suffix "lua"
    Write("t/\xC4\xE3.lua");
    Write("t/sub/c.lua");
    Write("t/sub/deep/d.lua");
    Write("t/Sub2/e.lua");
    Write("outside/f.lua");
    // The folder link leads outside t, and nothing from "outside" may show up in the listing. The
    // dangling link is also absent, while the link to a real file is listed like a file.
    fs::create_directory_symlink(Path("outside"), Path("t/link_to_folder"));
    fs::create_symlink(Path("t/a.lua"), Path("t/link_to_file.lua"));
    fs::create_symlink(Path("missing"), Path("t/dangling.lua"));
    const std::string t = Path("t");

    // The suffix is a plain ending match: "xlua" counts, "b.txt" does not, and "dangling.lua" is
    // left out because its target is missing.
    EXPECT_EQ(
        FileSys::GetAllFile(t.c_str(), "lua"),
        (Strings{t + "/B.lua", t + "/a.lua", t + "/link_to_file.lua", t + "/xlua",
                 t + "/\xC4\xE3.lua", t + "/Sub2/e.lua", t + "/sub/c.lua", t + "/sub/deep/d.lua"}));
    // A null suffix lists every file, "b.txt" included, in the same order.
    EXPECT_EQ(
        FileSys::GetAllFile(t.c_str(), nullptr),
        (Strings{t + "/B.lua", t + "/a.lua", t + "/b.txt", t + "/link_to_file.lua", t + "/xlua",
                 t + "/\xC4\xE3.lua", t + "/Sub2/e.lua", t + "/sub/c.lua", t + "/sub/deep/d.lua"}));
    // A suffix given with its dot matches the same way.
    EXPECT_EQ(FileSys::GetAllFile(t.c_str(), ".txt"), (Strings{t + "/b.txt"}));
    EXPECT_EQ(FileSys::GetAllFile(t.c_str(), "LUA"), Strings{});  // case-sensitive
}

// Direct files are listed before files in subfolders.
TEST_F(FileSysTest, ListsDirectFilesBeforeSubFolderFiles) {
    Write("folder/a.lua");
    Write("folder/b.txt");
    Write("folder/sub/c.lua");
    const std::string folder = Path("folder");
    EXPECT_EQ(FileSys::GetAllFile(folder.c_str(), "lua"),
              (Strings{folder + "/a.lua", folder + "/sub/c.lua"}));
    EXPECT_EQ(FileSys::GetAllFile(folder.c_str(), nullptr),
              (Strings{folder + "/a.lua", folder + "/b.txt", folder + "/sub/c.lua"}));
}

// Folders are listed breadth-first, in byte order at each level: both x and y come before x/z and
// y/w. Links to folders are neither listed nor entered, so the loop link back to r cannot recurse.
// The plain file is never listed as a folder.
TEST_F(FileSysTest, ListsFoldersWithoutFollowingLinks) {
    fs::create_directories(Path("r/y/w"));
    fs::create_directories(Path("r/x/z"));
    Write("r/file");
    fs::create_directories(Path("outside/inner"));
    fs::create_directory_symlink(Path("outside"), Path("r/a_link"));
    fs::create_directory_symlink(Path("r"), Path("r/x/loop"));
    const std::string r = Path("r");

    // GetAllFolder expects the whole tree, while GetFirstFolder on the next line expects only the
    // top level.
    EXPECT_EQ(FileSys::GetAllFolder(r.c_str()),
              (Strings{r + "/x", r + "/y", r + "/x/z", r + "/y/w"}));
    EXPECT_EQ(FileSys::GetFirstFolder(r.c_str()), (Strings{r + "/x", r + "/y"}));
}

// A path that is missing and a path that is a file both give empty results from all three listing
// calls, and neither may print anything.
TEST_F(FileSysTest, ListingAFolderThatDoesNotExistGivesNothing) {
    korvath_test::OutputCapture capture;
    const std::string missing = Path("missing");
    Write("plain_file");
    const std::string file = Path("plain_file");
    // The trace labels any failure with the path being tried.
    for (const std::string& folder : {missing, file}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(FileSys::GetAllFile(folder.c_str(), nullptr).empty());
        EXPECT_TRUE(FileSys::GetAllFolder(folder.c_str()).empty());
        EXPECT_TRUE(FileSys::GetFirstFolder(folder.c_str()).empty());
    }
    EXPECT_TRUE(capture.ConsoleLines().empty());
}

// ReadFile returns the number of bytes read into the buffer. Content with 0 and 0xFF bytes must
// come back unchanged.
TEST_F(FileSysTest, ReadsWholeFiles) {
    const std::string content("ab\0c\xFF", 5);
    Write("five", content);
    Write("empty", "");
    char buffer[8] = {};

    // A buffer exactly as large as the file is enough, and a larger one still returns the file's
    // size, 5.
    EXPECT_EQ(FileSys::ReadFile(Path("five").c_str(), buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), content);
    EXPECT_EQ(FileSys::ReadFile(Path("five").c_str(), buffer, sizeof buffer), 5u);
    EXPECT_EQ(FileSys::GetFileSize(Path("five").c_str()), 5u);

    // From here on, an empty file, a missing file and a folder must each give 0 from both calls,
    // and print nothing.
    korvath_test::OutputCapture capture;
    EXPECT_EQ(FileSys::ReadFile(Path("empty").c_str(), buffer, sizeof buffer), 0u);
    EXPECT_EQ(FileSys::ReadFile(Path("missing").c_str(), buffer, sizeof buffer), 0u);
    EXPECT_EQ(FileSys::ReadFile(root_.c_str(), buffer, sizeof buffer), 0u);  // a folder
    EXPECT_EQ(FileSys::GetFileSize(Path("empty").c_str()), 0u);
    EXPECT_EQ(FileSys::GetFileSize(Path("missing").c_str()), 0u);
    EXPECT_EQ(FileSys::GetFileSize(root_.c_str()), 0u);
    EXPECT_TRUE(capture.ConsoleLines().empty());

    // A buffer one byte smaller than the 5-byte file has to raise the assertion with the size
    // message, and must not truncate the read.
    ExpectAssertion([&] { FileSys::ReadFile(Path("five").c_str(), buffer, 4); },
                    "FileSys::ReadFile 错误:nFileSize>nSize");
}

TEST_F(FileSysTest, FileSizesAreSixtyFourBit) {
    const std::string big = Path("big");
    Write("big", "");
    // (5 << 30) + 3 = 5368709123, which is above 4294967295. A size kept in 32 bits would come
    // back wrong.
    const uint64_t size = (uint64_t{5} << 30) + 3;  // sparse: takes no space
    fs::resize_file(big, size);
    EXPECT_EQ(FileSys::GetFileSize(big.c_str()), size);
}

// Create writes every byte, 0 and 0xFE included. A second call replaces the file, and a null
// buffer with size 0 still leaves an empty file.
TEST_F(FileSysTest, CreateWritesTheWholeContent) {
    const std::string file = Path("out.bin");
    const std::string content("x\0y\xFE", 4);
    EXPECT_TRUE(FileSys::Create(file.c_str(), content.data(), content.size()));
    EXPECT_EQ(Read(file), content);

    EXPECT_TRUE(FileSys::Create(file.c_str(), "ab", 2));  // replaces, never appends
    EXPECT_EQ(Read(file), "ab");

    EXPECT_TRUE(FileSys::Create(file.c_str(), nullptr, 0));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(FileSysTest, CreateReportsAFailure) {
    // Create does not make missing parent folders: it returns false and leaves no partial folders
    // behind.
    EXPECT_FALSE(FileSys::Create(Path("no/such/folder/file").c_str(), "ab", 2));
    EXPECT_FALSE(fs::exists(Path("no")));
    // /dev/full opens fine but fails every write, so it checks that a failed write, and not only a
    // failed open, gives false.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full to fail a write";
    EXPECT_FALSE(FileSys::Create("/dev/full", "ab", 2));  // the write fails: no space
}

// CreateFolder makes every missing level down to c.
TEST_F(FileSysTest, CreatesFoldersWithTheirParents) {
    const std::string path = Path("a/b/c");
    FileSys::CreateFolder(path.c_str());
    EXPECT_TRUE(fs::is_directory(Path("a")));
    EXPECT_TRUE(fs::is_directory(Path("a/b")));
    EXPECT_TRUE(fs::is_directory(Path("a/b/c")));

    Write("a/b/c/keep");
    korvath_test::OutputCapture capture;
    // Repeating the call on an existing folder, with or without a trailing slash, keeps what is
    // inside and prints nothing.
    FileSys::CreateFolder(path.c_str());
    FileSys::CreateFolder((path + "/").c_str());
    EXPECT_TRUE(fs::exists(Path("a/b/c/keep")));
    EXPECT_TRUE(capture.ConsoleLines().empty());
}

// Delete returns 0 on success and removes a whole tree. For a link it removes only the link, not
// the folder the link points to.
TEST_F(FileSysTest, DeletesFilesAndTreesButNotWhatLinksPointTo) {
    Write("tree/a/b/file");
    Write("single");
    Write("target/kept");
    fs::create_directory_symlink(Path("target"), Path("link"));

    EXPECT_EQ(FileSys::Delete(Path("single").c_str()), 0);
    EXPECT_FALSE(fs::exists(Path("single")));
    EXPECT_EQ(FileSys::Delete(Path("tree").c_str()), 0);
    EXPECT_FALSE(fs::exists(Path("tree")));
    EXPECT_EQ(FileSys::Delete(Path("link").c_str()), 0);
    // symlink_status is used because fs::exists on the path would follow the link to "target",
    // which still exists.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("link"))));
    EXPECT_TRUE(fs::exists(Path("target/kept")));

    // Failure is reported as an errno value: ENOENT for a missing path and for an empty one.
    EXPECT_EQ(FileSys::Delete(Path("missing").c_str()), ENOENT);
    EXPECT_EQ(FileSys::Delete(""), ENOENT);
}

TEST_F(FileSysTest, NamesTheWorkingFolderAndTheProgram) {
    // The expected program name is the test binary's name, without its folder.
    EXPECT_EQ(FileSys::GetCurrentPath(), fs::current_path().string());
    EXPECT_EQ(FileSys::GetExeName(), "foundation_tests");
}

// Each public call given a null argument must raise its own assertion message. For ReadFile, a
// size of 0 is checked the same way as a null buffer.
TEST_F(FileSysTest, AssertsOnNullArguments) {
    char buffer[4];
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // Lambdas that pass buffer capture it by reference. The rest capture nothing.
    const Case cases[] = {
        {[] { FileSys::GetFileSize(nullptr); }, "FileSys::GetFileSize 参数错误:pFile==NULL"},
        {[&] { FileSys::ReadFile(nullptr, buffer, 4); }, "FileSys::ReadFile 参数错误:pFile==NULL"},
        {[] { FileSys::ReadFile("f", nullptr, 4); }, "FileSys::ReadFile 参数错误:pBuffer==NULL"},
        {[&] { FileSys::ReadFile("f", buffer, 0); }, "FileSys::ReadFile 参数错误:nSize==NULL"},
        {[] { FileSys::Create(nullptr, "a", 1); }, "FileSys::Create 参数错误:pFile==NULL"},
        {[] { FileSys::Create("f", nullptr, 1); },
         "FileSys::Create 参数错误:(nSize>0)&&(pBuffer==NULL)"},
        {[] { FileSys::CreateFolder(nullptr); }, "FileSys::CreateFolder 参数错误:pFile==NULL"},
        {[] { FileSys::Delete(nullptr); }, "FileSys::Delete 参数错误:pFile==NULL"},
        {[] { FileSys::GetAllFile(nullptr, "lua"); }, "FileSys::GetAllFile 参数错误:pFile==NULL"},
        {[] { FileSys::GetAllFolder(nullptr); }, "FileSys::GetAllFolder 参数错误:pFile==NULL"},
        {[] { FileSys::GetFirstFolder(nullptr); }, "FileSys::GetFirstFolder 参数错误:pFile==NULL"},
    };
    for (const Case& c : cases) {
        ExpectAssertion(c.call, c.message);
    }
    // None of the calls on "f" may leave a file in the working folder; the assertion has to stop
    // them before they touch the disk.
    EXPECT_FALSE(fs::exists("f"));
}

}  // namespace
