// capture_support.h - helpers for the capture tool's tests.
//
//   ScratchFolder folder;                          // empty, removed with its contents
//   ToolRun run = RunCaptureTool(folder.path, {"--count", "2"});
//   // run.status, run.signal, run.out, run.err; the tool ran with folder.path
//   // as its current folder
//   ToolStart how;  how.ignored = {SIGHUP};      // as nohup leaves it
//   ToolProcess tool = StartCaptureTool(folder.path, args, how);
//   ... kill(tool.pid, SIGINT) ...;  ToolRun ended = FinishCaptureTool(&tool);
//   std::vector<std::string> names = FolderEntries(folder.path);  // hidden ones too
//   DemoFrames frames = DrawDemoFrames(10);        // Setup, then DrawFrame x 10
//
// DrawDemoFrames calls the demo's own Setup and DrawFrame directly, independent
// of the capture tool, and keeps every frame and the palette it loaded.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/screen.h"
#include "driver/demo.h"
#include "hosts/headless/headless_host.h"
#include "scene/scene_tables.h"

typedef std::vector<uint8_t> Bytes;

inline Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline bool PathExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Names in a folder, "." and ".." left out, sorted.
inline std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline void RemoveTree(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        chmod(path.c_str(), 0700);
        for (const std::string& name : FolderEntries(path)) {
            RemoveTree(path + "/" + name);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/capture-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a scratch folder: " << std::strerror(errno);
        }
        path = pattern;
    }
    ~ScratchFolder() { RemoveTree(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

struct ToolRun {
    int status = -1;  // exit status, or -1 if the tool did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// How to start the tool: where its standard output goes (a file that
// ToolRun.out is read from, unless a descriptor is given), and signals it
// starts with ignored, as nohup or a background job would leave them.
struct ToolStart {
    int standardOutput = -1;
    std::vector<int> ignored;
    uid_t user = static_cast<uid_t>(-1);  // run as this user and group (from root)
    gid_t group = static_cast<gid_t>(-1);
    rlim_t fileSizeLimit = RLIM_INFINITY;  // bytes a file may grow to (SIGXFSZ ignored)
};

struct ToolProcess {
    pid_t pid = -1;
    std::string outPath;  // empty when standard output went to a given descriptor
    std::string errPath;
};

inline std::string ReadFileText(const std::string& path) {
    Bytes bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Starts the built trefoil-capture in folder. Its standard error (and output,
// unless given) go to files outside folder, so the folder sees only what the
// tool itself writes.
inline ToolProcess StartCaptureTool(const std::string& folder, const std::vector<std::string>& args,
                                    const ToolStart& how = {}) {
    static int runs = 0;
    std::string log = folder + ".run" + std::to_string(getpid()) + "-" + std::to_string(++runs);
    ToolProcess tool;
    tool.errPath = log + ".err";
    if (how.standardOutput < 0) {
        tool.outPath = log + ".out";
    }
    std::vector<const char*> argv = {TREFOIL_CAPTURE_EXE};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    argv.push_back(nullptr);
    tool.pid = fork();
    if (tool.pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = how.standardOutput >= 0
                      ? how.standardOutput
                      : open(tool.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(tool.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(folder.c_str()) != 0) {
            _exit(97);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // A run ended by SIGQUIT must not leave a core file in the folder.
        rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        for (int number : how.ignored) {
            ::signal(number, SIG_IGN);
        }
        if (how.user != static_cast<uid_t>(-1) &&
            (setgroups(0, nullptr) != 0 || setgid(how.group) != 0 || setuid(how.user) != 0)) {
            _exit(96);
        }
        if (how.fileSizeLimit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_IGN);  // so a write past the limit fails with EFBIG
            rlimit size = {how.fileSizeLimit, how.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &size);
        }
        execv(argv[0], const_cast<char* const*>(argv.data()));
        _exit(98);
    }
    EXPECT_GT(tool.pid, 0) << "fork failed";
    return tool;
}

inline ToolRun FinishCaptureTool(ToolProcess* tool) {
    ToolRun run;
    int raw = 0;
    if (tool->pid > 0 && waitpid(tool->pid, &raw, 0) == tool->pid) {
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    }
    tool->pid = -1;
    if (!tool->outPath.empty()) {
        run.out = ReadFileText(tool->outPath);
        unlink(tool->outPath.c_str());
    }
    run.err = ReadFileText(tool->errPath);
    unlink(tool->errPath.c_str());
    return run;
}

// Runs the built trefoil-capture in folder with the given arguments, to the end.
inline ToolRun RunCaptureTool(const std::string& folder, const std::vector<std::string>& args,
                              const ToolStart& how = {}) {
    ToolProcess tool = StartCaptureTool(folder, args, how);
    return FinishCaptureTool(&tool);
}

// Waits up to seconds for ready() to hold, checking every few milliseconds.
template <typename Ready>
bool WaitFor(double seconds, Ready ready) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Names in folder that start with '.': the tool's temporaries.
inline std::vector<std::string> HiddenEntries(const std::string& folder) {
    std::vector<std::string> hidden;
    for (const std::string& name : FolderEntries(folder)) {
        if (name[0] == '.') {
            hidden.push_back(name);
        }
    }
    return hidden;
}

struct DemoFrames {
    std::vector<Bytes> frames;  // frames[n]: frame n, 64000 indices
    Bytes palette;              // 768 bytes, 6-bit
    float anglesBeforeFirstFrame[2];
};

inline DemoFrames DrawDemoFrames(int count) {
    DemoFrames result;
    ResetSceneTables();
    HeadlessReset();
    EXPECT_TRUE(Setup()) << SetupFailure();
    result.anglesBeforeFirstFrame[0] = XAngle;
    result.anglesBeforeFirstFrame[1] = YAngle;
    result.palette.assign(HeadlessPalette(), HeadlessPalette() + 768);
    for (int n = 0; n < count; ++n) {
        DrawFrame();
        result.frames.emplace_back(HostScreen, HostScreen + ScreenBytes);
    }
    HeadlessQueueKeys(" ");
    Shutdown();
    return result;
}
