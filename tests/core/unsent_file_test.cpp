#include "game/core/peers/unsent_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "game/core/peers/db_interface.h"
#include "support/faulty_file_calls.h"
#include "support/output_capture.h"
#include "support/work_folder.h"

namespace {

using korvath_test::FaultyFileCalls;

// What "quit" reports of the statements it writes out, and what it leaves held, for each
// way the disk can answer: only a file and a name both on disk count as done.
TEST(UnsentFileTest, OnlyAFileAndANameOnDiskCountAsDone) {
    struct Row {
        const char* name;
        // Calls that fail, each with its errno: "{file}" and "{folder}" stand for their paths.
        std::vector<std::pair<std::string, int>> faults;
        bool done;
        bool inFile;  // the file holds the three statements (else it is not there)
        bool held;    // the statements stay held
        std::vector<std::string> lines;  // %s stands for the file's path
    };
    const std::string written = "LogicDBServer未发出3条语句,已按顺序写入文件%s";
    const std::string failed = "LogicDBServer未发出3条语句,写入文件%s失败";
    const std::string folderLine =
        "LogicDBServer未发出语句的文件%s已完整写入,但其所在文件夹未能同步到磁盘,"
        "断电后该文件可能丢失";
    const std::string notCutBackLine =
        "LogicDBServer未发出语句的文件%s写入失败后未能截回原样,文件可能止于一条语句的中间,"
        "只有以GO行结束的语句是完整的";
    const Row rows[] = {
        {"on disk", {}, true, true, false, {written}},
        {"a file system that syncs no folders",
         {{"fsync {folder}", EINVAL}},
         true,
         true,
         false,
         {written}},
        {"a folder that cannot be synced",
         {{"fsync {folder}", EIO}},
         false,
         true,
         false,
         {written, folderLine}},
        {"a file that cannot be written", {{"write {file}", EIO}}, false, false, true, {failed}},
        {"a file that cannot be synced, removed or cut back",
         {{"fsync {file}", EIO}, {"unlink {file}", EACCES}, {"ftruncate {file} 0", EIO}},
         false,
         true,
         true,
         {failed, notCutBackLine}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        korvath_test::WorkFolder folder;
        const std::string path = folder.Path("unsent.sql");
        DBInterface db(nullptr, nullptr, nullptr, nullptr);
        db.Exec("update Player set gold=1 where playerid=1");
        db.Exec("update Player set gold=2 where playerid=1");
        db.Exec("update Player set gold=3 where playerid=1");
        FaultyFileCalls calls;
        for (const auto& [call, error] : row.faults) {
            std::string named = call;
            const size_t file = named.find("{file}");
            if (file != std::string::npos) {
                named.replace(file, 6, path);
            }
            const size_t dir = named.find("{folder}");
            if (dir != std::string::npos) {
                named.replace(dir, 8, folder.Path());
            }
            calls.Fail(named, error);
        }
        korvath_test::OutputCapture capture;
        EXPECT_EQ(WriteUnsentFile(db, path, calls), row.done);

        std::vector<std::string> expected;
        for (const std::string& line : row.lines) {
            expected.push_back(line.substr(0, line.find("%s")) + path +
                               line.substr(line.find("%s") + 2));
        }
        EXPECT_EQ(capture.ConsoleLines(), expected);
        if (row.inFile) {
            EXPECT_EQ(folder.Read("unsent.sql"),
                      "update Player set gold=1 where playerid=1\nGO\n"
                      "update Player set gold=2 where playerid=1\nGO\n"
                      "update Player set gold=3 where playerid=1\nGO\n");
        } else {
            EXPECT_FALSE(folder.Exists("unsent.sql"));
        }
        EXPECT_EQ(db.Backlog().Count(), row.held ? 3u : 0u);
    }
}

}  // namespace
