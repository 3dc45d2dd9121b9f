/*
 * Runs the crash_probe helper in a fresh work folder under one fault mode, then reads back what
 * the dump handler left. The parameterized test checks three things: the probe's hook printed
 * first, the process still ended by the fault's own signal, and exactly one timestamp-named dump
 * holds the signal head line, a mode-specific detail, the thread, a non-empty backtrace and a
 * memory map. Two plain tests cover a Dump folder that already exists and a run with no fault.
 */
#include "game/core/dump_handler.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/work_folder.h"

namespace {

namespace fs = std::filesystem;
using korvath_test::ProcessOptions;
using korvath_test::RunProcess;
using korvath_test::TestProgramPath;
using korvath_test::WorkFolder;

// "YYYY.MM.DD_HH.MM.SS.dmp": digits where the pattern has 9.
bool IsDumpName(const std::string& name) {
    // The pattern is 23 characters; sizeof also counts the terminator, hence the minus one.
    static constexpr char kPattern[] = "9999.99.99_99.99.99.dmp";
    if (name.size() != sizeof kPattern - 1)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        // A '9' in the pattern demands a digit, and any other pattern character must match
        // exactly, so the dots, the underscore and ".dmp" are fixed.
        if (kPattern[i] == '9' ? !digit : name[i] != kPattern[i])
            return false;
    }
    return true;
}

// The dump files in folder/Dump.
std::vector<std::string> DumpFiles(const WorkFolder& folder) {
    std::vector<std::string> names;
    // With the error_code overload, a missing Dump folder ends the loop at once and yields an
    // empty list instead of throwing.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder.Path("Dump"), ec))
        names.push_back(entry.path().filename().string());
    return names;
}

// One fault case: the mode word passed to the probe, the signal that must end it, and two texts
// the dump must contain.
struct Fault {
    const char* mode;
    int signal;
    const char* head;    // the dump's first line
    const char* detail;  // a line the dump must hold beside it
};

// Lets gtest print a parameter by its mode name instead of dumping the struct's bytes.
void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.mode;
}

class DumpHandlerFault : public ::testing::TestWithParam<Fault> {};

TEST_P(DumpHandlerFault, WritesTheDumpThenEndsAsTheFaultWould) {
    const Fault& fault = GetParam();
    WorkFolder folder;
    const auto result =
        RunProcess(TestProgramPath("crash_probe"), folder.Path(), ProcessOptions{fault.mode});

    // The hook ran, and the process ended by the signal itself.
    EXPECT_EQ(result.output.substr(0, 5), "hook\n") << result.output;
    EXPECT_EQ(result.Signal(), fault.signal) << result.output;

    const std::vector<std::string> dumps = DumpFiles(folder);
    // One crash must produce exactly one dump file, not zero and not several.
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_TRUE(IsDumpName(dumps[0])) << dumps[0];
    const std::string dump = folder.Read("Dump/" + dumps[0]);
    // If the dump has no newline, find gives npos and substr compares the whole file.
    EXPECT_EQ(dump.substr(0, dump.find('\n')), fault.head);
    EXPECT_NE(dump.find(fault.detail), std::string::npos) << dump.substr(0, 400);
    EXPECT_NE(dump.find("\nthread: "), std::string::npos);
    // A backtrace with at least one frame, then the memory map naming the program.
    const size_t backtrace = dump.find("\nbacktrace:\n");
    const size_t maps = dump.find("\nmaps:\n");
    ASSERT_NE(backtrace, std::string::npos);
    ASSERT_NE(maps, std::string::npos);
    // "\nbacktrace:\n" is 12 characters, so maps beyond backtrace + 13 leaves at least two
    // characters of frame text between the header and the maps section.
    EXPECT_GT(maps, backtrace + 13);
    // The search starts at the maps header, so the program's name must appear in the map, not in
    // an earlier section.
    EXPECT_NE(dump.find("crash_probe", maps), std::string::npos);
}

// "abort" and "throw" both expect SIGABRT and are told apart only by their detail lines; the last
// argument names each instance after its mode.
INSTANTIATE_TEST_SUITE_P(
    Faults, DumpHandlerFault,
    ::testing::Values(
        Fault{"segv", SIGSEGV, "signal: 11 SIGSEGV", "\naddress: 0x0000000000000010\n"},
        Fault{"fpe", SIGFPE, "signal: 8 SIGFPE", "\ncode: 1\n"},  // FPE_INTDIV
        Fault{"ill", SIGILL, "signal: 4 SIGILL", "\naddress: 0x"},
        Fault{"abort", SIGABRT, "signal: 6 SIGABRT", "\naddress: none\n"},
        Fault{"throw", SIGABRT, "signal: 6 SIGABRT", "\nreason: uncaught exception int\n"},
        Fault{"overflow", SIGSEGV, "signal: 11 SIGSEGV", "\naddress: 0x"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.mode); });

TEST(DumpHandlerTest, WritesIntoAnExistingDumpFolder) {
    WorkFolder folder;
    // A file already there must survive, so the handler has to add to the folder rather than
    // recreate it.
    folder.Write("Dump/earlier.txt", "kept");
    const auto result =
        RunProcess(TestProgramPath("crash_probe"), folder.Path(), ProcessOptions{"segv"});
    EXPECT_EQ(result.Signal(), SIGSEGV);
    // Two files: the earlier one plus the new dump.
    EXPECT_EQ(DumpFiles(folder).size(), 2u);
    EXPECT_EQ(folder.Read("Dump/earlier.txt"), "kept");
}

TEST(DumpHandlerTest, NoFaultNoDump) {
    WorkFolder folder;
    const auto result =
        RunProcess(TestProgramPath("crash_probe"), folder.Path(), ProcessOptions{"none"});
    EXPECT_TRUE(result.ExitedWith(0)) << result.output;
    // Without a fault the handler must not even create the Dump folder.
    EXPECT_FALSE(folder.Exists("Dump"));
}

}  // namespace
