// How the capture tool's files come into being: the same bytes on every run,
// whole files or none, durable before they appear, and a clear failure where
// nothing can be written.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/capture/capture_support.h"
#include "tools/capture/capture_run.h"

namespace {

typedef std::vector<std::string> Names;

TEST(CaptureOutputTest, SameArgumentsGiveIdenticalBytes) {
    const std::vector<std::vector<std::string>> runs = {
        {"--format", "png", "--first", "30", "--count", "3", "--every", "7", "--scale", "2",
         "--aspect"},
        {"--format", "gif", "--count", "5", "--every", "2", "--aspect", "--output", "knot.gif"},
        {"--format", "raw", "--first", "9", "--count", "2"},
        {"--format", "rgb24", "--count", "2", "--scale", "2", "--aspect"},
    };
    for (const auto& args : runs) {
        ScratchFolder a, b;
        ToolRun first = RunCaptureTool(a.path, args);
        ToolRun second = RunCaptureTool(b.path, args);
        ASSERT_EQ(first.status, 0) << args[1] << ": " << first.err;
        ASSERT_EQ(second.status, 0) << args[1] << ": " << second.err;
        // Not a terminal: nothing at all on standard error or output.
        EXPECT_EQ(first.err, "");
        EXPECT_EQ(first.out, "");
        Names names = FolderEntries(a.path);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(FolderEntries(b.path), names);
        for (const std::string& name : names) {
            EXPECT_EQ(name[0] == '.', false) << "temporary left: " << name;
            Bytes bytes = ReadFileBytes(a / name);
            EXPECT_FALSE(bytes.empty()) << name;
            EXPECT_EQ(ReadFileBytes(b / name), bytes) << args[1] << " " << name;
        }
    }
}

TEST(CaptureOutputTest, EachFormatWritesTheFilesItPromises) {
    struct Case {
        std::vector<std::string> args;
        std::string folder;  // where the files go, made before the run if not "."
        Names files;
    };
    const Case cases[] = {
        {{}, ".", {"frame-000000.png"}},
        {{"--format", "gif"}, ".", {"trefoil.gif"}},
        {{"--format=raw", "--first=3", "--count=2"},
         ".",
         {"frame-000003.raw", "frame-000004.raw", "palette.raw"}},
        {{"--output", "shots/", "--count", "2"}, "shots", {"frame-000000.png", "frame-000001.png"}},
        {{"--output", "shots", "--format", "gif"}, ".", {"shots"}},
        {{"--format", "rgb24", "--count", "2"}, ".", {"trefoil.rgb"}},
        {{"--output", "hero.png", "--first", "4"}, ".", {"hero.png"}},
        {{"--output", "frames.raw", "--count", "2"}, ".", {"frames.raw"}},
        {{"--output", "video.rgb"}, ".", {"video.rgb"}},
        {{"--output", "shots.png/", "--count", "2"},
         "shots.png",
         {"frame-000000.png", "frame-000001.png"}},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        if (c.folder != ".") {
            mkdir((scratch / c.folder).c_str(), 0755);
        }
        ToolRun run = RunCaptureTool(scratch.path, c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(FolderEntries(scratch / c.folder), c.files);
    }
}

TEST(CaptureOutputTest, FrameNumbersKeepAtLeastSixDigits) {
    EXPECT_EQ(CaptureFrameFileName(CaptureFormat::Png, 0), "frame-000000.png");
    EXPECT_EQ(CaptureFrameFileName(CaptureFormat::Raw, 999999), "frame-999999.raw");
    EXPECT_EQ(CaptureFrameFileName(CaptureFormat::Png, 1000000), "frame-1000000.png");
    EXPECT_EQ(CaptureFrameFileName(CaptureFormat::Raw, 2147483647), "frame-2147483647.raw");
}

struct Unwritable {
    std::vector<std::string> args;
    std::string message;
};

// Every case exits with status 1 and one line naming the path and the reason,
// and leaves the folder as it was: a plain file "file" and an empty folder
// "folder", nothing else, no temporary.
TEST(CaptureOutputTest, UnwritablePathFailsWithStatusOneAndLeavesNothing) {
    const Unwritable cases[] = {
        {{"--output", "file"}, "cannot write into file: it is not a folder"},
        {{"--format", "raw", "--output", "missing/deeper"},
         "cannot write into missing/deeper: there is no folder missing to make it in"},
        {{"--output", "missing/deeper/"},
         "cannot write into missing/deeper/: there is no folder missing to make it in"},
        {{"--output", "file/shots"}, "cannot write into file/shots: Not a directory"},
        {{"--format", "gif", "--output", "missing/knot.gif"},
         "cannot write missing/knot.gif: No such file or directory"},
        {{"--format", "gif", "--output", "file/knot.gif"},
         "cannot write file/knot.gif: Not a directory"},
        {{"--format", "gif", "--output", "folder"}, "cannot write folder: it is a folder"},
        {{"--format", "gif", "--output", "folder/"},
         "cannot write folder/: the path names a folder, not a file"},
        {{"--format", "rgb24", "--output", "folder"}, "cannot write folder: it is a folder"},
        {{"--output", "missing/hero.png"},
         "cannot write missing/hero.png: No such file or directory"},
        {{"--output", "file/frames.raw"}, "cannot write file/frames.raw: Not a directory"},
    };
    for (const Unwritable& c : cases) {
        ScratchFolder scratch;
        WriteFileBytes(scratch / "file", "keep");
        mkdir((scratch / "folder").c_str(), 0755);
        ToolRun run = RunCaptureTool(scratch.path, c.args);
        std::string what = c.args.back();
        EXPECT_EQ(run.status, 1) << what;
        EXPECT_EQ(run.err, "trefoil-capture: " + c.message + "\n") << what;
        EXPECT_EQ(FolderEntries(scratch.path), (Names{"file", "folder"})) << what;
        EXPECT_EQ(FolderEntries(scratch / "folder"), Names{}) << what;
        EXPECT_EQ(ReadFileBytes(scratch / "file"), (Bytes{'k', 'e', 'e', 'p'})) << what;
    }
}

// A png or raw folder that is missing is made, when the folder it goes in
// exists, and holds only the frames.
TEST(CaptureOutputTest, MissingFolderIsMadeInAFolderThatExists) {
    struct Case {
        std::vector<std::string> args;
        std::string folder;
        Names files;
    };
    const Case cases[] = {
        {{"--first", "100", "--count", "2", "--output", "shots", "--scale", "2"},
         "shots",
         {"frame-000100.png", "frame-000101.png"}},
        {{"--format", "raw", "--count", "2", "--every", "50", "--output", "raw-frames/"},
         "raw-frames",
         {"frame-000000.raw", "frame-000050.raw", "palette.raw"}},
        {{"--output", "there/shots.png/"}, "there/shots.png", {"frame-000000.png"}},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        mkdir((scratch / "there").c_str(), 0755);
        ToolRun run = RunCaptureTool(scratch.path, c.args);
        ASSERT_EQ(run.status, 0) << c.folder << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.folder;
        EXPECT_EQ(FolderEntries(scratch / c.folder), c.files) << c.folder;
        struct stat info;
        ASSERT_EQ(lstat((scratch / c.folder).c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
    }
}

// A folder made by a run that then fails before its first file is removed
// again; one that already existed stays, and so does a link to nothing.
TEST(CaptureOutputTest, FolderMadeByAFailedRunIsRemovedAgain) {
    ToolStart small;
    small.fileSizeLimit = 1000;  // less than any PNG frame
    for (bool existed : {false, true}) {
        ScratchFolder scratch;
        if (existed) {
            mkdir((scratch / "shots").c_str(), 0755);
        }
        ToolRun run = RunCaptureTool(scratch.path, {"--output", "shots"}, small);
        EXPECT_EQ(run.status, 1) << existed;
        EXPECT_EQ(run.err,
                  "trefoil-capture: cannot write shots/frame-000000.png: File too large\n");
        EXPECT_EQ(FolderEntries(scratch.path), existed ? Names{"shots"} : Names{});
        if (existed) {
            EXPECT_EQ(FolderEntries(scratch / "shots"), Names{});
        }
    }
    ScratchFolder scratch;
    ASSERT_EQ(symlink("nowhere", (scratch / "link").c_str()), 0);
    ToolRun run = RunCaptureTool(scratch.path, {"--output", "link"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "trefoil-capture: cannot write into link: it is a symbolic link to nothing, left as "
              "it is\n");
    EXPECT_EQ(FolderEntries(scratch.path), Names{"link"});
}

// A folder nothing may be written into, for every user: as root, whom
// permissions do not stop, a read-only tmpfs.
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const std::string& path) : path_(path) {
        if (geteuid() != 0) {
            ready_ = mkdir(path.c_str(), 0555) == 0;
            reason_ = "Permission denied";
            return;
        }
        ready_ = mkdir(path.c_str(), 0755) == 0 &&
                 mount("trefoil-capture-test", path.c_str(), "tmpfs",
                       MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k") == 0;
        mounted_ = ready_;
        if (!ready_) {
            why_ = std::string("cannot mount a read-only tmpfs as root (") + std::strerror(errno) +
                   ")";
        }
        reason_ = "Read-only file system";
    }
    ~ReadOnlyFolder() {
        if (mounted_) {
            umount2(path_.c_str(), MNT_DETACH);
        }
    }
    bool ready() const { return ready_; }
    const std::string& why() const { return why_; }
    const std::string& reason() const { return reason_; }  // the system's, in messages

  private:
    std::string path_, why_, reason_;
    bool ready_ = false, mounted_ = false;
};

TEST(CaptureOutputTest, ReadOnlyFolderFailsWithStatusOneAndLeavesNothing) {
    const std::vector<std::string> outputs[] = {
        {"--format", "png", "--output", "locked"},
        {"--format", "gif", "--output", "locked/k.gif"},
        {"--format", "raw", "--output", "locked"},
        {"--format", "png", "--output", "locked/new"},
    };
    for (const auto& args : outputs) {
        ScratchFolder scratch;
        ReadOnlyFolder locked(scratch / "locked");
        if (!locked.ready()) {
            GTEST_SKIP() << locked.why();
        }
        ToolRun run = RunCaptureTool(scratch.path, args);
        EXPECT_EQ(run.status, 1) << args.back();
        EXPECT_NE(run.err.find(": " + locked.reason() + "\n"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(FolderEntries(scratch / "locked"), Names{}) << args.back();
    }
}

// Names up to the longest a folder entry may have work, for the file and for
// its hidden temporary, whose name is cut to fit; a longer one fails cleanly.
TEST(CaptureOutputTest, LongNamesUpToTheLimitAreWritten) {
    struct Case {
        std::string name;
        int status;
    };
    std::string accented;  // 248 bytes of two-byte characters, then ".gif"
    for (int i = 0; i < 124; ++i) {
        accented += "\xc3\xa9";
    }
    const Case cases[] = {
        {std::string(246, 'k') + ".gif", 0},
        {std::string(NAME_MAX - 4, 'k') + ".gif", 0},
        {accented + ".gif", 0},
        {std::string(NAME_MAX - 3, 'k') + ".gif", 1},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        ToolRun run =
            RunCaptureTool(scratch.path, {"--format", "gif", "--count", "2", "--output", c.name});
        EXPECT_EQ(run.status, c.status) << c.name.size() << ": " << run.err;
        if (c.status == 0) {
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(FolderEntries(scratch.path), Names{c.name});
            Bytes gif = ReadFileBytes(scratch / c.name);
            ASSERT_GT(gif.size(), 6u);
            EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
        } else {
            EXPECT_EQ(run.err,
                      "trefoil-capture: cannot write " + c.name + ": File name too long\n");
            EXPECT_EQ(FolderEntries(scratch.path), Names{});
        }
    }
}

// What strace saw a run do to its files, in order.
struct SyncTrace {
    int files = 0;              // temporaries renamed into place
    int renamedBeforeSync = 0;  // renames of a file whose bytes were not yet forced to disk
    int folderSyncs = 0;        // fsyncs of the output folder
    int renamedSinceFolderSync = 0;
};

std::string BaseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// One line of strace's log, "PID name(arguments) = result".
struct Syscall {
    std::string name;
    std::vector<std::string> quoted;  // the quoted arguments, in order
    long firstNumber = -1;            // the first argument, if it is a number
    long result = -1;
};

bool ParseSyscall(const std::string& line, Syscall* call) {
    size_t open = line.find('(');
    size_t equals = line.rfind(" = ");
    size_t close = equals == std::string::npos ? std::string::npos : line.rfind(')', equals);
    size_t space = line.find(' ');
    if (open == std::string::npos || close == std::string::npos || close < open || space > open) {
        return false;  // a signal, an exit, or a call strace split in two
    }
    *call = Syscall{};
    size_t name = line.find_first_not_of(' ', space);
    call->name = line.substr(name, open - name);
    call->result = std::strtol(line.c_str() + equals + 3, nullptr, 10);
    std::string arguments = line.substr(open + 1, close - open - 1);
    if (!arguments.empty() && std::isdigit(static_cast<unsigned char>(arguments[0]))) {
        call->firstNumber = std::strtol(arguments.c_str(), nullptr, 10);
    }
    for (size_t at = arguments.find('"'); at != std::string::npos;) {
        size_t quote = arguments.find('"', at + 1);
        if (quote == std::string::npos) {
            break;
        }
        call->quoted.push_back(arguments.substr(at + 1, quote - at - 1));
        at = arguments.find('"', quote + 1);
    }
    call->quoted.push_back(arguments);  // the whole, for flags
    return true;
}

SyncTrace ReadSyncTrace(const std::string& log) {
    SyncTrace trace;
    struct Open {
        std::string name;
        bool folder;
    };
    std::map<long, Open> open;
    std::set<std::string> synced;
    std::map<std::string, std::string> unfinished;  // by thread: the first half of a split call
    std::string text = ReadFileText(log);
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        std::string line = text.substr(from, end == std::string::npos ? end : end - from);
        from = end == std::string::npos ? text.size() : end + 1;
        // With several threads strace splits a call that another interrupts:
        // "PID fsync(5 <unfinished ...>", later "PID <... fsync resumed>) = 0".
        // The call is taken where it ended, whole.
        const std::string thread = line.substr(0, line.find(' '));
        const size_t cut = line.find(" <unfinished ...>");
        if (cut != std::string::npos) {
            unfinished[thread] = line.substr(0, cut);
            continue;
        }
        const size_t resumed = line.find(" resumed>");
        if (line.find("<... ") != std::string::npos && resumed != std::string::npos) {
            auto first = unfinished.find(thread);
            if (first == unfinished.end()) {
                continue;
            }
            line = first->second + line.substr(resumed + std::strlen(" resumed>"));
            unfinished.erase(first);
        }
        Syscall call;
        if (!ParseSyscall(line, &call)) {
            continue;
        }
        const std::string& whole = call.quoted.back();
        if ((call.name == "open" || call.name == "openat") && call.quoted.size() >= 2 &&
            call.result >= 0) {
            open[call.result] = {BaseName(call.quoted[0]),
                                 whole.find("O_DIRECTORY") != std::string::npos};
        } else if ((call.name == "fsync" || call.name == "fdatasync") && call.result == 0) {
            auto it = open.find(call.firstNumber);
            if (it != open.end() && it->second.folder) {
                ++trace.folderSyncs;
                trace.renamedSinceFolderSync = 0;
            } else if (it != open.end()) {
                synced.insert(it->second.name);
            }
        } else if (call.name == "close" && call.result == 0) {
            open.erase(call.firstNumber);
        } else if (call.name.rfind("rename", 0) == 0 && call.quoted.size() >= 3 &&
                   call.result == 0) {
            ++trace.files;
            ++trace.renamedSinceFolderSync;
            if (synced.count(BaseName(call.quoted[0])) == 0) {
                ++trace.renamedBeforeSync;
            }
        }
    }
    return trace;
}

// The reading of strace's log itself: a sync that another thread's call split
// in two still counts, where it ended; a rename before any sync is caught.
TEST(CaptureOutputTest, SyncTraceJoinsCallsThatThreadsSplit) {
    const std::string opened =
        "100 openat(AT_FDCWD, \"/s/shots/.part\", O_WRONLY|O_CREAT|O_EXCL, 0644) = 5\n"
        "101 openat(AT_FDCWD, \"/s/shots\", O_RDONLY|O_DIRECTORY) = 6\n";
    const std::string renamed =
        "100 rename(\"/s/shots/.part\", \"/s/shots/frame.raw\") = 0\n"
        "101 fsync(6) = 0\n";
    const struct {
        const char* what;
        std::string log;
        int renamedBeforeSync;
    } cases[] = {
        {"whole", opened + "100 fsync(5) = 0\n100 close(5) = 0\n" + renamed, 0},
        {"split",
         opened +
             "100 fsync(5 <unfinished ...>\n101 close(7) = 0\n"
             "100 <... fsync resumed>) = 0\n100 close(5) = 0\n" +
             renamed,
         0},
        {"never synced", opened + "100 close(5) = 0\n" + renamed, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        WriteFileBytes(scratch / "log", c.log);
        const SyncTrace trace = ReadSyncTrace(scratch / "log");
        EXPECT_EQ(trace.files, 1);
        EXPECT_EQ(trace.renamedBeforeSync, c.renamedBeforeSync);
        EXPECT_EQ(trace.folderSyncs, 1);
        EXPECT_EQ(trace.renamedSinceFolderSync, 0);
    }
}

// Every file's bytes reach the disk before its name appears, and the folder
// itself is forced to disk after the renames, so the names last too; the
// folder is synced once a batch, not once a file.
TEST(CaptureOutputTest, FilesAreDurableBeforeTheyAppearAndTheirNamesAfter) {
    ScratchFolder scratch;
    std::string log = scratch.path + ".strace";
    mkdir((scratch / "shots").c_str(), 0755);
    // LeakSanitizer's own use of ptrace at exit fails under strace: no leak
    // check for this one run when the tests are built with the sanitizers.
    std::string command =
        "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o '" + log +
        "' -e trace=open,openat,close,fsync,fdatasync,rename,renameat,renameat2 '" +
        TREFOIL_CAPTURE_EXE + "' --format raw --count 600 --output '" + (scratch / "shots") +
        "' >/dev/null 2>&1";
    int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        ReadFileText(log).empty()) {
        unlink(log.c_str());
        GTEST_SKIP() << "strace cannot trace the tool here (not installed, or ptrace refused)";
    }
    SyncTrace trace = ReadSyncTrace(log);
    unlink(log.c_str());
    EXPECT_EQ(trace.files, 601);  // the palette and 600 frames
    EXPECT_EQ(trace.renamedBeforeSync, 0);
    EXPECT_GE(trace.folderSyncs, 1);
    EXPECT_EQ(trace.renamedSinceFolderSync, 0) << "renames after the last sync of the folder";
    EXPECT_LE(trace.folderSyncs * 10, trace.files) << "the folder is synced too often";
    EXPECT_EQ(FolderEntries(scratch / "shots").size(), 601u);
}

}  // namespace
