// Files made durable in batches: nothing shows under a final name before its
// commit, a dropped or closed batch leaves what was there, and the temporary
// names fit however long the final one is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/capture/capture_support.h"
#include "tools/capture/durable_folder.h"

namespace {

typedef std::vector<std::string> Names;

// A folder that holds "out.bin" with "old" in it, opened for durable writes.
class DurableFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFileBytes(scratch / "out.bin", "old");
        ASSERT_TRUE(DurableFolderOpen(scratch.path, "", &folder, &error)) << error;
    }
    void TearDown() override { DurableFolderClose(&folder); }

    // Begins name and writes text to it.
    void Write(const char* name, const std::string& text) {
        int fd = -1;
        ASSERT_TRUE(DurableFileBegin(&folder, name, &fd, &error)) << error;
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    ScratchFolder scratch;
    static DurableFolder folder;
    std::string error;
};

DurableFolder DurableFolderTest::folder;

TEST_F(DurableFolderTest, FilesAppearOnlyWhenCommitted) {
    Write("out.bin", "new contents");
    DurableFileEnd(&folder);
    Write("second.bin", "2");
    DurableFileEnd(&folder);
    // Finished but not committed: the final names show what was there before.
    EXPECT_EQ(ReadFileText(scratch / "out.bin"), "old");
    EXPECT_FALSE(PathExists(scratch / "second.bin"));
    EXPECT_EQ(HiddenEntries(scratch.path).size(), 2u);
    ASSERT_TRUE(DurableCommit(&folder, &error)) << error;
    EXPECT_EQ(ReadFileText(scratch / "out.bin"), "new contents");
    EXPECT_EQ(ReadFileText(scratch / "second.bin"), "2");
    EXPECT_EQ(FolderEntries(scratch.path), (Names{"out.bin", "second.bin"}));
    struct stat info;
    ASSERT_EQ(stat((scratch / "out.bin").c_str(), &info), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(DurableFolderTest, DroppedOrUncommittedFilesLeaveTheOldOnesAlone) {
    Write("out.bin", "half");
    DurableFileDrop(&folder);
    EXPECT_EQ(FolderEntries(scratch.path), Names{"out.bin"});
    Write("out.bin", "whole but never committed");
    DurableFileEnd(&folder);
    Write("other.bin", "still being written");
    DurableFolderClose(&folder);
    EXPECT_EQ(FolderEntries(scratch.path), Names{"out.bin"});
    EXPECT_EQ(ReadFileText(scratch / "out.bin"), "old");
}

TEST_F(DurableFolderTest, CommitIsDueAfterABatchOfFilesOrHalfASecond) {
    EXPECT_FALSE(DurableCommitDue(&folder));
    char name[32];
    for (int i = 0; i < DurableBatchFiles; ++i) {
        std::snprintf(name, sizeof name, "f%03d", i);
        Write(name, "x");
        DurableFileEnd(&folder);
        EXPECT_EQ(DurableCommitDue(&folder), i == DurableBatchFiles - 1) << i;
    }
    // A file begun on a full batch commits the batch first.
    Write("one-more", "y");
    EXPECT_EQ(FolderEntries(scratch.path).size(), 1u + DurableBatchFiles + 1u);
    EXPECT_EQ(HiddenEntries(scratch.path).size(), 1u);
    DurableFileEnd(&folder);
    EXPECT_FALSE(DurableCommitDue(&folder));
    std::this_thread::sleep_for(std::chrono::duration<double>(DurableBatchSeconds + 0.05));
    EXPECT_TRUE(DurableCommitDue(&folder));
    ASSERT_TRUE(DurableCommit(&folder, &error)) << error;
    EXPECT_FALSE(DurableCommitDue(&folder));
    EXPECT_EQ(HiddenEntries(scratch.path), Names{});
}

// Several files begun before the first is ended, as the capture's writer does
// while its encoders fill them: each end finishes the oldest, a commit
// renames only the finished ones and keeps the others being written, and a
// drop removes every one still being written.
TEST_F(DurableFolderTest, FilesBeingWrittenSideBySideEndOldestFirst) {
    Write("a", "first");
    Write("b", "second");
    Write("c", "third");
    DurableFileEnd(&folder);
    ASSERT_TRUE(DurableCommit(&folder, &error)) << error;
    EXPECT_EQ(FolderEntries(scratch.path).size(), 2u + 2u);  // out.bin, a, two temporaries
    EXPECT_EQ(ReadFileText(scratch / "a"), "first");
    EXPECT_EQ(HiddenEntries(scratch.path).size(), 2u);
    DurableFileEnd(&folder);
    DurableFileEnd(&folder);
    ASSERT_TRUE(DurableCommit(&folder, &error)) << error;
    EXPECT_EQ(FolderEntries(scratch.path), (Names{"a", "b", "c", "out.bin"}));
    EXPECT_EQ(ReadFileText(scratch / "b"), "second");
    EXPECT_EQ(ReadFileText(scratch / "c"), "third");

    Write("d", "never");
    Write("e", "never");
    DurableFileDrop(&folder);
    EXPECT_EQ(HiddenEntries(scratch.path), Names{});
    ASSERT_TRUE(DurableCommit(&folder, &error)) << error;
    EXPECT_EQ(FolderEntries(scratch.path), (Names{"a", "b", "c", "out.bin"}));

    char name[32];
    for (int i = 0; i < DurableWritingFiles; ++i) {
        std::snprintf(name, sizeof name, "w%d", i);
        Write(name, "x");
    }
    int fd = -1;
    EXPECT_FALSE(DurableFileBegin(&folder, "one-too-many", &fd, &error));
    EXPECT_EQ(error, "cannot write " + (scratch / "one-too-many") + ": Too many open files");
    DurableFileDrop(&folder);
    EXPECT_EQ(HiddenEntries(scratch.path), Names{});
}

TEST_F(DurableFolderTest, NamesThatAreNotRegularFilesAreRefused) {
    ASSERT_EQ(mkfifo((scratch / "pipe").c_str(), 0600), 0);
    int fd = -1;
    EXPECT_FALSE(DurableFileBegin(&folder, "pipe", &fd, &error));
    EXPECT_EQ(error, "cannot write " + (scratch / "pipe") + ": it is a FIFO, left as it is");
    std::string tooLong(NAME_MAX + 1, 'n');
    EXPECT_FALSE(DurableFileBegin(&folder, tooLong.c_str(), &fd, &error));
    EXPECT_EQ(error, "cannot write " + (scratch / tooLong) + ": File name too long");
    EXPECT_EQ(HiddenEntries(scratch.path), Names{});
}

TEST(DurableFolderNames, TemporaryNamesFitAndKeepWholeCharacters) {
    char prefix[NAME_MAX + 1];
    EXPECT_EQ(TemporaryPrefix("frame-000012.raw", prefix), 22u);
    EXPECT_STREQ(prefix, ".frame-000012.raw.tmp-");
    // Six random characters follow the prefix; the whole must fit NAME_MAX.
    const size_t room = NAME_MAX - 6;
    std::string longest(NAME_MAX, 'k');
    EXPECT_EQ(TemporaryPrefix(longest.c_str(), prefix), room);
    EXPECT_EQ(std::string(prefix), "." + std::string(room - 6, 'k') + ".tmp-");
    // Cut before a two-byte character that would not fit whole.
    for (size_t lead : {size_t{0}, size_t{1}}) {
        std::string name(lead, 'a');
        while (name.size() < NAME_MAX - 1) {
            name += "\xc3\xa9";
        }
        size_t length = TemporaryPrefix(name.c_str(), prefix);
        EXPECT_LE(length, room);
        std::string kept(prefix + 1, length - 1 - 5);
        EXPECT_EQ(kept, name.substr(0, kept.size()));
        EXPECT_EQ((kept.size() - lead) % 2, 0u) << "a character was cut in two";
        EXPECT_GE(kept.size(), room - 6 - 1);
    }
}

TEST(DurableFolderNames, PathsInAFolder) {
    EXPECT_EQ(PathInFolder("shots", "a.png"), "shots/a.png");
    EXPECT_EQ(PathInFolder("shots/", "a.png"), "shots/a.png");
    EXPECT_EQ(PathInFolder(".", "a.png"), "./a.png");
    EXPECT_EQ(PathInFolder("", "a.png"), "a.png");
}

}  // namespace
