// capture_support.h - helpers for the capture tool's tests.
//
//   ScratchFolder folder;                          // empty, removed with its contents
//   ToolRun run = RunCaptureTool(folder.path, {"--count", "2"});
//   // run.status, run.out, run.err; the tool ran with folder.path as its
//   // current folder
//   std::vector<std::string> names = FolderEntries(folder.path);  // hidden ones too
//   DemoFrames frames = DrawDemoFrames(10);        // Setup, then DrawFrame x 10
//
// DrawDemoFrames calls the demo's own Setup and DrawFrame directly, independent
// of the capture tool, and keeps every frame and the palette it loaded.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/headless/headless_host.h"
#include "display/host.h"
#include "driver/demo.h"
#include "driver/scene_tables.h"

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
    std::string out;
    std::string err;
};

inline std::string ShellQuoted(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs the built trefoil-capture in folder with the given arguments. Its
// standard output and error go to files outside folder, so the folder sees
// only what the tool itself writes.
inline ToolRun RunCaptureTool(const std::string& folder, const std::vector<std::string>& args) {
    static int runs = 0;
    std::string log = folder + ".run" + std::to_string(++runs);
    std::string command = "cd " + ShellQuoted(folder) + " && " + ShellQuoted(TREFOIL_CAPTURE_EXE);
    for (const std::string& arg : args) {
        command += " " + ShellQuoted(arg);
    }
    command += " >" + ShellQuoted(log + ".out") + " 2>" + ShellQuoted(log + ".err") + " </dev/null";
    int raw = std::system(command.c_str());
    ToolRun run;
    run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    Bytes out = ReadFileBytes(log + ".out");
    Bytes err = ReadFileBytes(log + ".err");
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    unlink((log + ".out").c_str());
    unlink((log + ".err").c_str());
    return run;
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
