#include "framework/platform/durable_append.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "support/faulty_file_calls.h"
#include "support/file_size_limit.h"
#include "support/work_folder.h"

namespace Talvik::platform {

// Failures name the outcome, not its bytes.
void PrintTo(DurableAppend::Outcome outcome, std::ostream* out) {
    switch (outcome) {
        case DurableAppend::Outcome::kOnDisk:
            *out << "kOnDisk";
            return;
        case DurableAppend::Outcome::kUndone:
            *out << "kUndone";
            return;
        case DurableAppend::Outcome::kFolderNotSynced:
            *out << "kFolderNotSynced";
            return;
        case DurableAppend::Outcome::kNotCutBack:
            *out << "kNotCutBack";
            return;
    }
}

}  // namespace Talvik::platform

namespace {

using korvath_test::FaultyFileCalls;
using korvath_test::FileSizeLimit;
using korvath_test::WorkFolder;
using Talvik::platform::DurableAppend;
using Outcome = DurableAppend::Outcome;

constexpr size_t kLarge = 200 * 1024;  // written out in several pieces

// What a committed append leaves: the earlier content, then every byte added, whether the
// file was there before or not, and however many pieces it took.
TEST(DurableAppendTest, ACommittedAppendFollowsTheEarlierContent) {
    struct Row {
        const char* name;
        bool existed;
        size_t bytes;
    };
    const Row rows[] = {
        {"a new file", false, 10},
        {"an earlier file", true, 10},
        {"a new file, several pieces", false, kLarge},
        {"an earlier file, several pieces", true, kLarge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFolder folder;
        const std::string earlier = row.existed ? "earlier\nGO\n" : "";
        if (row.existed) {
            folder.Write("unsent.sql", earlier);
        }
        const std::string added(row.bytes, 'x');
        DurableAppend out;
        ASSERT_TRUE(out.Open(folder.Path("unsent.sql")));
        ASSERT_TRUE(out.Write(added.substr(0, row.bytes / 2)));
        ASSERT_TRUE(out.Write(added.substr(row.bytes / 2)));
        ASSERT_EQ(out.Commit(), Outcome::kOnDisk);
        EXPECT_EQ(folder.Read("unsent.sql"), earlier + added);
    }
}

// A disk that takes only part of the append (here a file-size limit): the commit fails
// and the file holds exactly what it held before, or is gone when the append made it,
// whether the failure came at the commit or at a write before it.
TEST(DurableAppendTest, AnAppendTheDiskTookOnlyInPartLeavesTheFileAsItWas) {
    struct Row {
        const char* name;
        bool existed;
        size_t bytes;
    };
    const Row rows[] = {
        {"a new file, cut at the commit", false, 1000},
        {"an earlier file, cut at the commit", true, 1000},
        {"a new file, cut at a write", false, kLarge},
        {"an earlier file, cut at a write", true, kLarge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFolder folder;
        const std::string earlier = "earlier\nGO\n";
        if (row.existed) {
            folder.Write("unsent.sql", earlier);
        }
        Outcome outcome = Outcome::kOnDisk;
        {
            DurableAppend out;
            ASSERT_TRUE(out.Open(folder.Path("unsent.sql")));
            // Room for part of what is added, past what the file held.
            FileSizeLimit limit(earlier.size() + 100);
            const std::string added(row.bytes, 'x');
            for (size_t at = 0; at < added.size(); at += 1000) {
                out.Write(std::string_view(added).substr(at, 1000));
            }
            outcome = out.Commit();
        }
        EXPECT_EQ(outcome, Outcome::kUndone);
        if (row.existed) {
            EXPECT_EQ(folder.Read("unsent.sql"), earlier);
        } else {
            EXPECT_FALSE(folder.Exists("unsent.sql"));
        }
    }
}

// The disk misbehaving as real file systems do, one system call at a time: a file synced
// whole is never undone (it is the only copy), nothing partial stays under its name, and
// nothing is cut back to a size that was never read. Only a disk that refuses the cut-back
// as well leaves part of the append, and Commit says so.
TEST(DurableAppendTest, EachFailingCallLeavesTheFileWholeOrAsItWas) {
    // kPart: what the file held before, then the first bytes of the append, not all.
    enum class Left { kAsItWas, kWhole, kEmpty, kPart };
    struct Fault {
        const char* kind;  // open, write, fsync, fstat, ftruncate (back to the size before), unlink
        bool onFolder;     // on the folder that holds the file's name
        int error;
        int after;  // calls of that name that go through first
    };
    struct Row {
        const char* name;
        bool existed;
        std::vector<Fault> faults;
        bool opens;
        Outcome outcome;
        Left left;
    };
    const Row rows[] = {
        {"a committed append to a new file", false, {}, true, Outcome::kOnDisk, Left::kWhole},
        {"a committed append to an earlier file", true, {}, true, Outcome::kOnDisk, Left::kWhole},
        {"a file system that syncs no folders",
         false,
         {{"fsync", true, EINVAL, 0}},
         true,
         Outcome::kOnDisk,
         Left::kWhole},
        {"a folder sync refused as a descriptor of the wrong kind",
         false,
         {{"fsync", true, EBADF, 0}},
         true,
         Outcome::kOnDisk,
         Left::kWhole},
        {"a folder that cannot be opened for reading",
         false,
         {{"open", true, EACCES, 0}},
         true,
         Outcome::kOnDisk,
         Left::kWhole},
        {"a folder sync that fails with an I/O error",
         false,
         {{"fsync", true, EIO, 0}},
         true,
         Outcome::kFolderNotSynced,
         Left::kWhole},
        {"a folder that cannot be opened for lack of descriptors",
         false,
         {{"open", true, EMFILE, 0}},
         true,
         Outcome::kFolderNotSynced,
         Left::kWhole},
        {"an earlier file whose size cannot be read",
         true,
         {{"fstat", false, EIO, 0}},
         false,
         Outcome::kUndone,
         Left::kAsItWas},
        {"a new file whose size cannot be read",
         false,
         {{"fstat", false, EIO, 0}},
         false,
         Outcome::kUndone,
         Left::kAsItWas},
        {"a new file whose name cannot be removed after a failed write",
         false,
         {{"write", false, EIO, 1}, {"unlink", false, EACCES, 0}},
         true,
         Outcome::kUndone,
         Left::kEmpty},
        {"a new file whose own sync fails",
         false,
         {{"fsync", false, EIO, 0}},
         true,
         Outcome::kUndone,
         Left::kAsItWas},
        {"an earlier file whose own sync fails",
         true,
         {{"fsync", false, EIO, 0}},
         true,
         Outcome::kUndone,
         Left::kAsItWas},
        {"an earlier file that cannot be cut back after a failed write",
         true,
         {{"write", false, EIO, 1}, {"ftruncate", false, EIO, 0}},
         true,
         Outcome::kNotCutBack,
         Left::kPart},
        {"a new file whose removal and cut are both refused after a failed write",
         false,
         {{"write", false, EIO, 1}, {"unlink", false, EACCES, 0}, {"ftruncate", false, EIO, 0}},
         true,
         Outcome::kNotCutBack,
         Left::kPart},
        {"an earlier file whose own sync fails and that cannot be cut back",
         true,
         {{"fsync", false, EIO, 0}, {"ftruncate", false, EIO, 0}},
         true,
         Outcome::kNotCutBack,
         Left::kWhole},
        {"an earlier file that cannot be cut back after its first write failed",
         true,
         {{"write", false, EIO, 0}, {"ftruncate", false, EIO, 0}},
         true,
         Outcome::kUndone,
         Left::kAsItWas},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkFolder folder;
        const std::string file = folder.Path("unsent.sql");
        const std::string earlier = "earlier\nGO\n";
        if (row.existed) {
            folder.Write("unsent.sql", earlier);
        }
        const std::string before = row.existed ? earlier : "";
        FaultyFileCalls calls;
        for (const Fault& fault : row.faults) {
            std::string call =
                std::string(fault.kind) + " " + (fault.onFolder ? folder.Path() : file);
            if (call.starts_with("ftruncate ")) {
                call += " " + std::to_string(before.size());
            }
            calls.Fail(call, fault.error, fault.after);
        }
        const std::string added(kLarge, 'x');
        Outcome outcome = Outcome::kOnDisk;
        // Where the last write and the syncs stood when Commit returned.
        int lastWrite = -1;
        int fileSync = -1;
        int folderSync = -1;
        {
            DurableAppend out(calls);
            EXPECT_EQ(out.Open(file), row.opens);
            for (size_t at = 0; at < added.size(); at += 1000) {
                out.Write(std::string_view(added).substr(at, 1000));
            }
            outcome = out.Commit();
            lastWrite = calls.LastIndexOf("write " + file);
            fileSync = calls.LastIndexOf("fsync " + file);
            folderSync = calls.LastIndexOf("fsync " + folder.Path());
        }
        EXPECT_EQ(outcome, row.outcome);
        const std::string left = folder.Read("unsent.sql");
        EXPECT_EQ(folder.Exists("unsent.sql"), row.existed || row.left != Left::kAsItWas);
        if (row.left == Left::kPart) {
            // Cut somewhere inside the append: what the disk took before it failed.
            EXPECT_GT(left.size(), before.size());
            EXPECT_LT(left.size(), before.size() + added.size());
            EXPECT_TRUE(left == (before + added).substr(0, left.size()))
                << "the file holds " << left.size() << " bytes, starting \"" << left.substr(0, 20)
                << "\"";
            continue;
        }
        const std::string expected = row.left == Left::kWhole     ? before + added
                                     : row.left == Left::kAsItWas ? before
                                                                  : "";
        // Compared whole, reported by size: the appended bytes are too many to print.
        EXPECT_TRUE(left == expected) << "the file holds " << left.size() << " bytes, starting \""
                                      << left.substr(0, 20) << "\"; expected " << expected.size()
                                      << " bytes, starting \"" << expected.substr(0, 20) << "\"";
        if (row.left == Left::kWhole && row.outcome != Outcome::kNotCutBack) {
            // Synced after the last byte went out, before Commit said so; a new file's
            // folder after the file.
            EXPECT_GT(fileSync, lastWrite);
            if (!row.existed && row.faults.empty()) {
                EXPECT_GT(folderSync, fileSync);
            }
        }
    }
}

// An append dropped before its commit (an error on the caller's way) is undone too.
TEST(DurableAppendTest, AnAppendNeverCommittedIsUndone) {
    WorkFolder folder;
    folder.Write("old.sql", "earlier");
    {
        DurableAppend old;
        ASSERT_TRUE(old.Open(folder.Path("old.sql")));
        old.Write(std::string(kLarge, 'x'));
        DurableAppend fresh;
        ASSERT_TRUE(fresh.Open(folder.Path("new.sql")));
        fresh.Write(std::string(kLarge, 'x'));
    }
    EXPECT_EQ(folder.Read("old.sql"), "earlier");
    EXPECT_FALSE(folder.Exists("new.sql"));
}

TEST(DurableAppendTest, AFileThatCannotBeMadeIsRefusedAtOpen) {
    WorkFolder folder;
    DurableAppend out;
    EXPECT_FALSE(out.Open(folder.Path("no-such-folder/unsent.sql")));
    EXPECT_FALSE(out.Write("x"));
    EXPECT_EQ(out.Commit(), Outcome::kUndone);
    EXPECT_FALSE(folder.Exists("no-such-folder"));
}

}  // namespace
