#include "game/core/peers/unsent_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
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
        const char* call;  // failed on the file ("write") or its folder ("fsync"), or none
        int error;
        bool done;
        bool inFile;
        std::vector<std::string> lines;  // %s stands for the file's path
    };
    const std::string written = "LogicDBServer未发出3条语句,已按顺序写入文件%s";
    const std::string folderLine =
        "LogicDBServer未发出语句的文件%s已完整写入,但其所在文件夹未能同步到磁盘,"
        "断电后该文件可能丢失";
    const Row rows[] = {
        {"on disk", nullptr, 0, true, true, {written}},
        {"a file system that syncs no folders", "fsync", EINVAL, true, true, {written}},
        {"a folder that cannot be synced", "fsync", EIO, false, true, {written, folderLine}},
        {"a file that cannot be written",
         "write",
         EIO,
         false,
         false,
         {"LogicDBServer未发出3条语句,写入文件%s失败"}},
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
        if (row.call != nullptr) {
            const std::string target = std::string(row.call) == "fsync" ? folder.Path() : path;
            calls.Fail(std::string(row.call) + " " + target, row.error);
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
            EXPECT_TRUE(db.Backlog().Empty());
        } else {
            EXPECT_FALSE(folder.Exists("unsent.sql"));
            EXPECT_EQ(db.Backlog().Count(), 3u);
        }
    }
}

}  // namespace
