/*
 * Tests RiZhi, the log file writer. Open creates or appends to <name>.txt and writes a banner
 * line, and Write appends each message with a tab, tab, "--" time suffix and CRLF. WriteFile
 * replaces the content of a file that already exists. Each test works in its own folder, named by
 * process id and test name, with the Clock fixed so the suffix is known. Name gives the log's base
 * name, and ReadLog returns the whole file.
 */
#include "framework/foundation/ri_zhi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/foundation/clock.h"

namespace {

using Talvik::Clock;
using Talvik::RiZhi;

class RiZhiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep tests and parallel runs apart. The folder is removed
        // first in case an earlier run left it behind.
        dir_ = std::filesystem::temp_directory_path() /
               ("korvath_rizhi_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // 2024-03-05 09:07:02 in Asia/Shanghai (UTC+8).
        Clock::SetForTest(1709600822000);
    }
    void TearDown() override {
        Clock::ResetForTest();
        std::filesystem::remove_all(dir_);
    }

    std::string Name() const { return (dir_ / "Korvath").string(); }
    std::string ReadLog() const {
        std::ifstream in(dir_ / "Korvath.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path dir_;
};

// This is the banner line each successful Open writes first: the marker text and 95 dashes,
// followed by the usual suffix.
const std::string kBanner = "<新进程>" + std::string(95, '-');

TEST_F(RiZhiTest, LinesCarryTheLocalTimeWithoutLeadingZeros) {
    // The date and time fields are not zero-padded, as the expected text shows. Suffix is static
    // and can be called without an open log.
    EXPECT_EQ(RiZhi::Suffix(), "\t\t--2024-3-5 9:7:2\r\n");
    RiZhi log;
    log.Open(Name().c_str());
    log.Write("hello");
    // A newline inside a message is kept as it is; only the end of the message gets the suffix.
    log.Write("two\nlines");
    EXPECT_EQ(ReadLog(), kBanner + "\t\t--2024-3-5 9:7:2\r\n" + "hello\t\t--2024-3-5 9:7:2\r\n" +
                             "two\nlines\t\t--2024-3-5 9:7:2\r\n");
}

// Reopening a log that is already open writes nothing. A new object appends behind the old content
// with a banner of its own.
TEST_F(RiZhiTest, ASecondRunAppendsBehindTheFirst) {
    {
        RiZhi first;
        first.Open(Name().c_str());
        first.Write("run one");
        first.Open(Name().c_str());  // already open: no second banner
    }
    Clock::SetForTest(1709600822000 + 3661000);  // 10:08:03
    // The clock moved by 3661000 ms, which is one hour, one minute and one second. So the hour,
    // minute and second of the second banner's suffix are each one higher.
    RiZhi second;
    second.Open(Name().c_str());
    const std::string s = "\t\t--2024-3-5 9:7:2\r\n";
    EXPECT_EQ(ReadLog(), kBanner + s + "run one" + s + kBanner + "\t\t--2024-3-5 10:8:3\r\n");
}

// Writes before Open, writes of a null message, and writes after a failed Open are all dropped
// without creating any file.
TEST_F(RiZhiTest, WritesBeforeOpeningOrAfterAFailedOpenAreDropped) {
    RiZhi log;
    log.Write("lost");
    log.Write(nullptr);
    const std::string missing = (dir_ / "no_such_folder" / "Korvath").string();
    // Open does not make missing folders; it fails and leaves IsOpen false.
    log.Open(missing.c_str());
    EXPECT_FALSE(log.IsOpen());
    log.Write("lost too");
    // Open with a null name does nothing.
    log.Open(nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Korvath.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "no_such_folder"));
}

// A 96-character file name, on top of the folder path, is longer than the buffer Open keeps, so
// the name is refused rather than cut.
TEST_F(RiZhiTest, NamesLongerThanTheBufferAreRefused) {
    RiZhi log;
    const std::string longName = (dir_ / std::string(96, 'x')).string();
    log.Open(longName.c_str());
    EXPECT_FALSE(log.IsOpen());
}

// WriteFile never creates a file. On an existing file, the longer old content is removed entirely
// rather than overwritten at the front.
TEST_F(RiZhiTest, WriteFileReplacesOnlyAnExistingFile) {
    RiZhi log;
    const std::string missing = (dir_ / "missing.txt").string();
    log.WriteFile(missing.c_str(), "x=%d", 1);
    EXPECT_FALSE(std::filesystem::exists(missing));

    const std::filesystem::path existing = dir_ / "existing.txt";
    std::ofstream(existing) << "old content that is longer";
    // The text is formatted like printf and gets the same time suffix as log lines.
    log.WriteFile(existing.c_str(), "x=%d", 7);
    std::ifstream in(existing, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "x=7\t\t--2024-3-5 9:7:2\r\n");
}

}  // namespace
