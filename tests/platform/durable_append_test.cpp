#include "framework/platform/durable_append.h"

#include <gtest/gtest.h>

#include <string>

#include "support/file_size_limit.h"
#include "support/work_folder.h"

namespace {

using korvath_test::FileSizeLimit;
using korvath_test::WorkFolder;
using Talvik::platform::DurableAppend;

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
        ASSERT_TRUE(out.Commit());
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
        bool committed = true;
        {
            DurableAppend out;
            ASSERT_TRUE(out.Open(folder.Path("unsent.sql")));
            // Room for part of what is added, past what the file held.
            FileSizeLimit limit(earlier.size() + 100);
            const std::string added(row.bytes, 'x');
            for (size_t at = 0; at < added.size(); at += 1000) {
                out.Write(std::string_view(added).substr(at, 1000));
            }
            committed = out.Commit();
        }
        EXPECT_FALSE(committed);
        if (row.existed) {
            EXPECT_EQ(folder.Read("unsent.sql"), earlier);
        } else {
            EXPECT_FALSE(folder.Exists("unsent.sql"));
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
    EXPECT_FALSE(out.Commit());
    EXPECT_FALSE(folder.Exists("no-such-folder"));
}

}  // namespace
