// trefoil --terminal on a pseudo-terminal that the test reads (or does not):
// a terminal that stops reading gets frames dropped, not queued, and one that
// reads gets every frame, each in a synchronized update; the picture is
// fitted to the cells' shape in pixels; without UTF-8 no byte of it is one;
// a terminal that answers as a sixel terminal gets sixel images; the end of
// input ends the run; Ctrl-Z's signal gives the terminal back and takes it
// again.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct PtyRun {
    pid_t pid = -1;
    int master = -1;
    std::string output;
    // What the terminal answers when asked for its primary device attributes
    // (with what else it answers before them): a VT100 with advanced video,
    // as a terminal that draws no sixel images answers.
    std::string answers = "\x1b[?1;2c";
    bool answered = false;
};

// What a run's terminal is like besides its 160x50 cells.
struct PtyShape {
    int xPixels = 0, yPixels = 0;  // TIOCGWINSZ's pixel fields
    const char* lang = "C.UTF-8";
    const char* graphics = nullptr;  // --graphics
};

// trefoil --terminal --stats on a new 160x50 pseudo-terminal, in 24-bit
// colour; standard input from /dev/null when noInput. With a shell command,
// that is run instead, with trefoil as $0.
PtyRun Start(bool noInput, const char* shell = nullptr, const PtyShape& shape = {}) {
    PtyRun run;
    struct winsize size {};
    size.ws_col = 160;
    size.ws_row = 50;
    size.ws_xpixel = static_cast<unsigned short>(shape.xPixels);
    size.ws_ypixel = static_cast<unsigned short>(shape.yPixels);
    run.pid = forkpty(&run.master, nullptr, nullptr, &size);
    if (run.pid == 0) {
        setenv("COLORTERM", "truecolor", 1);
        unsetenv("DISPLAY");
        unsetenv("TMUX");
        unsetenv("STY");
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        setenv("LANG", shape.lang, 1);
        setenv("TERM", "xterm-256color", 1);
        if (noInput) {
            freopen("/dev/null", "r", stdin);
        }
        if (shell != nullptr) {
            execl("/bin/sh", "sh", "-c", shell, TREFOIL_EXE, static_cast<char*>(nullptr));
        }
        if (shape.graphics != nullptr) {
            execl(TREFOIL_EXE, TREFOIL_EXE, "--terminal", "--stats", "--graphics", shape.graphics,
                  static_cast<char*>(nullptr));
        }
        execl(TREFOIL_EXE, TREFOIL_EXE, "--terminal", "--stats", static_cast<char*>(nullptr));
        _exit(127);
    }
    return run;
}

// Reads what the terminal is sent for the time given, or until it closes.
void Read(PtyRun& run, std::chrono::milliseconds time) {
    const Clock::time_point end = Clock::now() + time;
    while (Clock::now() < end) {
        struct pollfd p {
            run.master, POLLIN, 0
        };
        if (poll(&p, 1, 20) <= 0) {
            continue;
        }
        char buffer[65536];
        const ssize_t n = read(run.master, buffer, sizeof buffer);
        if (n <= 0) {
            return;  // the other side is closed
        }
        run.output.append(buffer, static_cast<size_t>(n));
        if (!run.answered && run.output.find("\x1b[c") != std::string::npos) {
            run.answered = true;
            EXPECT_EQ(write(run.master, run.answers.data(), run.answers.size()),
                      static_cast<ssize_t>(run.answers.size()));
        }
    }
}

// Reads to the end and returns the exit status (-1 if it did not end within
// ten seconds, when it is killed).
int Finish(PtyRun& run) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (Clock::now() < end) {
        Read(run, std::chrono::milliseconds(50));
        if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
            Read(run, std::chrono::milliseconds(100));
            close(run.master);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    kill(run.pid, SIGKILL);
    waitpid(run.pid, &status, 0);
    close(run.master);
    return -1;
}

long Number(const std::string& text, const std::string& before) {
    const size_t at = text.rfind(before);
    if (at == std::string::npos) {
        return -1;
    }
    size_t start = at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) {
        --start;
    }
    return start == at ? -1 : std::stol(text.substr(start, at - start));
}

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

std::string StatsLine(const std::string& out) {
    const size_t at = out.rfind("trefoil:");
    return at == std::string::npos ? std::string() : out.substr(at);
}

TEST(ProgramTerminal, ATerminalThatStopsReadingGetsFramesDroppedNotQueued) {
    PtyRun run = Start(false);
    ASSERT_GT(run.pid, 0);
    Read(run, std::chrono::milliseconds(700));
    const size_t before = run.output.size();
    ASSERT_GT(before, 20000u) << "the first frames";
    // Two seconds without reading: the kernel's buffer fills and trefoil goes
    // on, dropping the frames the terminal cannot take.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Read(run, std::chrono::milliseconds(300));
    ASSERT_EQ(write(run.master, "q", 1), 1);
    EXPECT_EQ(Finish(run), 0);
    const std::string& out = run.output;
    const long frames = Number(out, " frames drawn in ");
    const long shown = Number(out, " frames shown ");
    const long dropped = Number(out, " dropped");
    EXPECT_GT(dropped, 20) << StatsLine(out);
    // Every frame drawn was shown or dropped: the run did not wait for the
    // terminal for longer than a frame at a time.
    EXPECT_EQ(shown + dropped, frames) << StatsLine(out);
    // The terminal was given back after the last frame, whole.
    EXPECT_NE(out.rfind("\x1b[0m\x1b[?25h\x1b[?1049l\x1b[?2026l"), std::string::npos);
}

// A terminal that has stopped reading holds up no quit: the rest of the frame
// and the bytes that give the terminal back are waited for a little, then
// given up (the terminal's modes are put back all the same).
TEST(ProgramTerminal, ATerminalThatStopsReadingDoesNotHoldUpAQuit) {
    PtyRun run = Start(false, "exec \"$0\" --terminal");
    ASSERT_GT(run.pid, 0);
    Read(run, std::chrono::milliseconds(500));
    // Not read from here on: the kernel's buffer fills.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(write(run.master, "q", 1), 1);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 200 && ended == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ended = waitpid(run.pid, &status, WNOHANG);
    }
    EXPECT_EQ(ended, run.pid) << "still running ten seconds after the key, the terminal unread";
    if (ended == run.pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        struct termios left;
        if (tcgetattr(run.master, &left) == 0) {
            EXPECT_NE(left.c_lflag & ICANON, 0u) << "the modes are put back";
        }
        close(run.master);
    } else {
        EXPECT_EQ(Finish(run), 0);
    }
}

TEST(ProgramTerminal, ATerminalThatReadsGetsEveryFrameEachInOneSynchronizedUpdate) {
    PtyRun run = Start(false);
    ASSERT_GT(run.pid, 0);
    Read(run, std::chrono::milliseconds(1500));
    ASSERT_EQ(write(run.master, "q", 1), 1);
    EXPECT_EQ(Finish(run), 0);
    const std::string& out = run.output;
    const long frames = Number(out, " frames drawn in ");
    const long shown = Number(out, " frames shown ");
    EXPECT_GT(frames, 5) << StatsLine(out);
    EXPECT_EQ(shown + Number(out, " dropped"), frames) << StatsLine(out);
    // Each frame (and the mode set's black one) begins an update and ends
    // it; giving the terminal back ends one more, in case one was cut off.
    const size_t begins = Occurrences(out, "\x1b[?2026h");
    EXPECT_EQ(begins, static_cast<size_t>(shown) + 1);
    EXPECT_EQ(Occurrences(out, "\x1b[?2026l"), begins + 1);
    size_t at = 0;
    for (size_t k = 0; k < begins; ++k) {
        const size_t begin = out.find("\x1b[?2026h", at);
        const size_t end = out.find("\x1b[?2026l", begin);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(out.find("\x1b[?2026h", begin + 1) > end, true) << "updates do not nest";
        at = end;
    }
}

// The cells' shape from TIOCGWINSZ's pixel fields: 8x20-pixel cells (1:2.5)
// get a 4:3 picture of 160x48 cells (1280x960 pixels), not the 133x50 of
// cells taken as 1:2.
TEST(ProgramTerminal, CellsOfOneByTwoAndAHalfGetAFourByThreePicture) {
    PtyShape shape;
    shape.xPixels = 160 * 8;
    shape.yPixels = 50 * 20;
    PtyRun run = Start(false, nullptr, shape);
    ASSERT_GT(run.pid, 0);
    Read(run, std::chrono::milliseconds(800));
    ASSERT_EQ(write(run.master, "q", 1), 1);
    EXPECT_EQ(Finish(run), 0);
    EXPECT_NE(run.output.find("160x48 cells of 2:5"), std::string::npos) << StatsLine(run.output);
}

// LANG=C: no UTF-8 in the terminal, so the picture is background colours of
// spaces, one picture row a cell, and no byte of the output is 0x80 or more.
TEST(ProgramTerminal, WithoutUtf8ThePictureIsSpacesOnColours) {
    PtyShape shape;
    shape.lang = "C";
    PtyRun run = Start(false, nullptr, shape);
    ASSERT_GT(run.pid, 0);
    Read(run, std::chrono::milliseconds(800));
    ASSERT_EQ(write(run.master, "q", 1), 1);
    EXPECT_EQ(Finish(run), 0);
    const std::string& out = run.output;
    const size_t high = std::count_if(out.begin(), out.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    EXPECT_EQ(high, 0u);
    EXPECT_GT(Occurrences(out, "\x1b[48;2;"), 500u) << "a picture in background colours";
    EXPECT_EQ(Occurrences(out, "\x1b[38;2;"), 0u) << "and no foreground";
    EXPECT_NE(out.find("133x50 cells of 1:2"), std::string::npos) << StatsLine(out);
}

// A terminal that answers as a sixel terminal does (DA1 with 4, a private
// palette per image that can be switched off, 256 colour registers, 8x16
// cells): --graphics auto draws sixel images, 960x720 (three times 320x240)
// in a 160x50 terminal of 1280x800 pixels, and defines the colour registers
// once.
TEST(ProgramTerminal, ATerminalThatAnswersAsASixelTerminalGetsSixelImages) {
    PtyShape shape;
    shape.xPixels = 160 * 8;
    shape.yPixels = 50 * 16;
    PtyRun run = Start(false, nullptr, shape);
    ASSERT_GT(run.pid, 0);
    // The answers, as the questions come.
    run.answers = "\x1b[?1070;1$y\x1b[?1;0;256S\x1b[?62;4;22c";
    Read(run, std::chrono::milliseconds(1000));
    ASSERT_EQ(write(run.master, "q", 1), 1);
    EXPECT_EQ(Finish(run), 0);
    const std::string& out = run.output;
    EXPECT_NE(out.find("\x1b[?1070$p"), std::string::npos) << "asks about the palette";
    EXPECT_NE(out.find("sixel, 960x720 (3 times 320x240)"), std::string::npos) << StatsLine(out);
    EXPECT_NE(out.find("\x1b[?1070l"), std::string::npos) << "registers shared by the images";
    EXPECT_NE(out.rfind("\x1b[?1070h"), std::string::npos) << "and private again at the end";
    const size_t images = Occurrences(out, "\x1bP0;1;0q\"1;1;960;720");
    EXPECT_GT(images, 3u);
    EXPECT_EQ(Occurrences(out, "#0;2;0;0;0"), 1u) << "black defined once";
    EXPECT_LE(Occurrences(out, "#65;2;"), 1u) << "a blue defined once at most";
    EXPECT_EQ(Occurrences(out, "\x1b\\"), images) << "every image ended";
}

// The same answers from a terminal that says nothing of its size in pixels,
// or from one too small (160x50 cells of 2x4 pixels leave no room for 320x240
// above the last row): --graphics auto draws cells there; --graphics sixel
// draws the image all the same, at 320x240.
TEST(ProgramTerminal, WhereNoSixelImageFitsAutoDrawsCells) {
    const struct {
        int xPixels, yPixels;
        const char* graphics;
        const char* picture;
    } cases[] = {
        {0, 0, "auto", "truecolor, 133x50 cells of 1:2"},
        {160 * 2, 50 * 4, "auto", "truecolor, 133x50 cells of 1:2"},
        {0, 0, "sixel", "sixel, 320x240 (1 times 320x240)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xPixels << "x" << c.yPixels << " " << c.graphics);
        PtyShape shape;
        shape.xPixels = c.xPixels;
        shape.yPixels = c.yPixels;
        shape.graphics = c.graphics;
        PtyRun run = Start(false, nullptr, shape);
        ASSERT_GT(run.pid, 0);
        run.answers = "\x1b[?1070;1$y\x1b[?1;0;256S\x1b[?62;4;22c";
        Read(run, std::chrono::milliseconds(600));
        ASSERT_EQ(write(run.master, "q", 1), 1);
        EXPECT_EQ(Finish(run), 0);
        EXPECT_NE(run.output.find(c.picture), std::string::npos) << StatsLine(run.output);
    }
}

TEST(ProgramTerminal, TheEndOfInputEndsTheRunLikeAKey) {
    PtyRun run = Start(true);
    ASSERT_GT(run.pid, 0);
    EXPECT_EQ(Finish(run), 0);
    const std::string& out = run.output;
    EXPECT_EQ(out.find("\x1b[?1049h\x1b[?25l"), 0u) << "took the terminal first";
    EXPECT_NE(out.find("\x1b[0m\x1b[?25h\x1b[?1049l"), std::string::npos) << "and gave it back";
    EXPECT_NE(out.find("trefoil: 0 frames drawn in"), std::string::npos) << out;
}

TEST(ProgramTerminal, OneKeyIsReadAndWhatIsTypedAfterItStaysInTheInput) {
    // Typed while the demo runs, and typed while trefoil still waits for a
    // terminal that does not answer its questions.
    for (const bool answering : {true, false}) {
        SCOPED_TRACE(answering ? "answering" : "not answering");
        PtyRun run = Start(false, "\"$0\" --terminal; dd bs=1 count=3 2>/dev/null");
        ASSERT_GT(run.pid, 0);
        if (!answering) {
            run.answered = true;
        }
        Read(run, std::chrono::milliseconds(answering ? 500 : 200));
        if (!answering) {
            ASSERT_NE(run.output.find("\x1b[?1049h"), std::string::npos) << "taken over";
            ASSERT_EQ(run.output.find("\x1b[?2026h"), std::string::npos) << "still asking";
        }
        ASSERT_EQ(write(run.master, "qxyz", 4), 4);
        EXPECT_EQ(Finish(run), 0);
        const size_t left = run.output.rfind("\x1b[?1049l");
        ASSERT_NE(left, std::string::npos);
        EXPECT_NE(run.output.find("xyz", left), std::string::npos)
            << "the shell's next command reads what followed the key";
    }
}

// Started with standard input closed, trefoil finds it at its end (it is
// /dev/null now) and ends at once, instead of taking the descriptor its
// terminal output was given for keys and drawing onto it.
TEST(ProgramTerminal, ClosedStandardInputIsTheEndOfInput) {
    PtyRun run = Start(false, "exec \"$0\" --terminal --stats <&-");
    ASSERT_GT(run.pid, 0);
    EXPECT_EQ(Finish(run), 0);
    const std::string& out = run.output;
    EXPECT_EQ(out.find("\x1b[?1049h\x1b[?25l"), 0u) << "took the terminal first";
    EXPECT_NE(out.find("\x1b[0m\x1b[?25h\x1b[?1049l"), std::string::npos) << "and gave it back";
    EXPECT_NE(out.find("trefoil: 0 frames drawn in"), std::string::npos) << out.substr(0, 200);
}

// A key that types a character of several bytes (UTF-8) is read whole: none
// of its bytes is left for the shell, only what was typed after it.
TEST(ProgramTerminal, AKeyOfSeveralBytesIsReadWhole) {
    for (const char* key : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x99\x82"}) {
        PtyRun run = Start(false, "\"$0\" --terminal; dd bs=1 count=3 2>/dev/null | od -An -c");
        ASSERT_GT(run.pid, 0);
        Read(run, std::chrono::milliseconds(500));
        const std::string typed = std::string(key) + "xyz";
        ASSERT_EQ(write(run.master, typed.data(), typed.size()),
                  static_cast<ssize_t>(typed.size()));
        EXPECT_EQ(Finish(run), 0);
        const size_t left = run.output.rfind("\x1b[?1049l");
        ASSERT_NE(left, std::string::npos);
        EXPECT_NE(run.output.find("x   y   z", left), std::string::npos)
            << "the shell's next command reads what followed the key: " << run.output.substr(left);
    }
}

// Where the bytes sent to the terminal stop making sense: the offset of the
// first byte outside an escape sequence that is not part of a cell (a space, a
// half or full block), or npos. A part of the stream thrown away leaves such
// a byte where the rest resumes, in the middle of an escape sequence.
size_t FirstStrayByte(const std::string& out, size_t from) {
    size_t i = from;
    while (i < out.size()) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
            // A control sequence: parameter bytes, intermediate bytes, a final byte.
            i += 2;
            while (i < out.size() && out[i] >= 0x30 && out[i] <= 0x3f) {
                ++i;
            }
            while (i < out.size() && out[i] >= 0x20 && out[i] <= 0x2f) {
                ++i;
            }
            if (i < out.size() && (out[i] < '@' || out[i] > '~')) {
                return i;
            }
            ++i;
        } else if (c == ' ' || c == 0x18 || c == 0xe2 || c == 0x96 || c == 0x80 || c == 0x84 ||
                   c == 0x88) {
            ++i;
        } else {
            return i;
        }
    }
    return std::string::npos;
}

// A key, then Ctrl-C right after it, on a terminal that has stopped taking
// its output for a moment (a slow link): the interrupt would flush whatever
// the terminal had not taken yet, and the rest of the frame being sent would
// follow from the middle of an escape sequence. The interrupt keys flush
// nothing while the demo runs (NOFLSH): every byte sent arrives, in order, and
// the run ends by the key, status 0, the terminal given back.
TEST(ProgramTerminal, AnInterruptAfterTheKeyThrowsAwayNothingSent) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        PtyRun run = Start(false);
        ASSERT_GT(run.pid, 0);
        Read(run, std::chrono::milliseconds(300));
        struct termios running;
        ASSERT_EQ(tcgetattr(run.master, &running), 0);
        EXPECT_NE(running.c_lflag & NOFLSH, 0u) << "the interrupt keys flush nothing";
        const size_t mark = run.output.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // frames pile up
        ASSERT_EQ(write(run.master, "q", 1), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 5 * attempt));
        ASSERT_EQ(write(run.master, "\x03", 1), 1);
        EXPECT_EQ(Finish(run), 0) << "attempt " << attempt;
        const std::string& out = run.output;
        const size_t taken = out.find("\x1b[?25l");
        ASSERT_NE(taken, std::string::npos);
        const size_t stray = FirstStrayByte(out, taken + 6);
        const size_t givenBack = out.rfind("\x1b[0m\x1b[?25h\x1b[?1049l");
        ASSERT_NE(givenBack, std::string::npos) << "attempt " << attempt;
        EXPECT_GE(stray, givenBack)
            << "attempt " << attempt << ": bytes lost before offset " << stray << " (read up to "
            << mark << " before the pause): " << out.substr(stray, 40);
    }
}

TEST(ProgramTerminal, CtrlZGivesTheTerminalBackAndTakesItAgain) {
    PtyRun run = Start(false);
    ASSERT_GT(run.pid, 0);
    Read(run, std::chrono::milliseconds(500));
    struct termios taken;
    ASSERT_EQ(tcgetattr(run.master, &taken), 0);
    EXPECT_EQ(taken.c_lflag & (ICANON | ECHO), 0u);
    const size_t mark = run.output.size();
    // trefoil leads its own session here, with no shell to stop it for: the
    // stop itself is not carried out, but the terminal is given back first
    // and taken again after, with the picture drawn whole.
    kill(run.pid, SIGTSTP);
    Read(run, std::chrono::milliseconds(500));
    const std::string after = run.output.substr(mark);
    const size_t given = after.find("\x18\x1b[0m\x1b[?25h\x1b[?1049l");
    ASSERT_NE(given, std::string::npos);
    const size_t takenAgain = after.find("\x1b[?1049h\x1b[?25l", given);
    ASSERT_NE(takenAgain, std::string::npos);
    EXPECT_NE(after.find("\x1b[2J", takenAgain), std::string::npos) << "drawn whole";
    ASSERT_EQ(tcgetattr(run.master, &taken), 0);
    EXPECT_EQ(taken.c_lflag & (ICANON | ECHO), 0u) << "the modes are taken again";
    ASSERT_EQ(write(run.master, "\x1b[A", 3), 3);
    EXPECT_EQ(Finish(run), 0);
    struct termios left;
    // The master side shows the terminal's modes even after trefoil ended.
    if (tcgetattr(run.master, &left) == 0) {
        EXPECT_NE(left.c_lflag & ICANON, 0u);
    }
}

}  // namespace
