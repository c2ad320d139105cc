// The platform layer of display/host.h over a POSIX terminal: termios for the
// keyboard, ECMA-48 escape sequences for the picture, one write per frame.
#include "hosts/terminal/terminal_host.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/console_keyboard.h"
#include "hosts/kit/frame_pacer.h"
#include "hosts/kit/mode_request.h"
#include "hosts/terminal/cell_encoder.h"
#include "hosts/terminal/cell_layout.h"
#include "hosts/terminal/key_decoder.h"
#include "hosts/terminal/sixel_encoder.h"
#include "hosts/terminal/terminal_replies.h"
#include "picture/palette.h"
#include "picture/picture_downscale.h"
#include "study/overlay/overlay.h"

namespace {

constexpr int Out = STDOUT_FILENO;
constexpr int In = STDIN_FILENO;

// Taking the terminal over: the alternate screen, the cursor hidden. Giving
// it back: colours reset, the cursor shown, the ordinary screen back.
constexpr char TakeBytes[] = "\x1b[?1049h\x1b[?25l";
constexpr char GiveBackBytes[] = "\x1b[0m\x1b[?25h\x1b[?1049l\x1b[?2026l";
// From a signal handler, a frame may have been cut off in the middle of an
// escape sequence: CAN ends it first (and is ignored otherwise).
constexpr char GiveBackAfterSignalBytes[] = "\x18\x1b[0m\x1b[?25h\x1b[?1049l\x1b[?2026l";
// A frame begins and ends the terminal's synchronized update (mode 2026):
// terminals that have it show the frame whole, the others ignore both.
constexpr char FrameBegins[] = "\x1b[?2026h";
constexpr char FrameEnds[] = "\x1b[?2026l";
constexpr size_t FrameWrapBytes = sizeof FrameBegins - 1 + sizeof FrameEnds - 1;

// The graphics settings the host changed for sixel images, put back when the
// terminal is given back (set while the terminal is taken; empty otherwise).
char graphicsGiveBack[64];
std::atomic<size_t> graphicsGiveBackCount{0};

// What the signal handlers read and write.
std::atomic<int> taken{0};  // the terminal is in our modes; `saved` holds its own
std::atomic<int> stopRequested{0};
std::atomic<int> redrawRequested{0};
struct termios saved;
struct termios raw;

// Every signal whose default action ends the process, but SIGINT and SIGTERM
// (which end the run the ordinary way) and SIGKILL: the terminal is put back
// before it takes effect. The real-time signals are added when installed.
constexpr int FatalSignals[] = {SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS,    SIGFPE,    SIGILL,  SIGABRT,
                                SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU,
                                SIGXFSZ, SIGSYS,  SIGTRAP, SIGSTKFLT, SIGPWR,    SIGIO};
constexpr int OwnSignals[] = {SIGINT, SIGTERM, SIGWINCH, SIGTSTP, SIGCONT};
constexpr int FatalCount = sizeof FatalSignals / sizeof FatalSignals[0];
constexpr int OwnCount = sizeof OwnSignals / sizeof OwnSignals[0];
constexpr int MaxRealTimeSignals = 64;
constexpr int HandledCapacity = OwnCount + FatalCount + MaxRealTimeSignals;

// The keyboard's own signals (Ctrl-C, Ctrl-\, Ctrl-Z).
sigset_t KeyboardSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGQUIT);
    sigaddset(&set, SIGTSTP);
    return set;
}

struct TerminalState {
    bool started;
    bool graphics;
    bool endOfInput;
    bool lost;           // a write failed: the terminal is gone
    bool asked;          // the terminal has been asked what it has
    int frameFd = -1;    // the terminal opened again, non-blocking, for frames; -1 if not
    const char* unsent;  // the end of the frame sent last that the terminal has not taken
    size_t unsentCount;
    int rate = TerminalDefaultRate;
    TerminalGraphics asking = TerminalGraphics::Auto;  // what the user asked for
    ColourMode colours;
    bool utf8;            // the locale's characters are UTF-8: half blocks can be sent
    bool sixelCapable;    // the terminal draws sixel images (or the user says so)
    bool sixel;           // the picture is a sixel image now, not cells
    bool registersSet;    // the host set the number of the terminal's colour registers
    int registersBefore;  // the number it had
    TerminalAnswers answers;
    PicturePalette palette;
    FramePacer pacer;
    KeyDecoder decoder;
    KeyQueue keys;
    long framesShown;    // sent whole to the terminal (or being sent)
    long framesDropped;  // not sent: the terminal was behind for longer than a frame
    long long bytesShown;
    int sixelLeft, sixelTop;  // the image's first cell
    bool ending;  // giving the terminal back at the end: the keyboard's signals are held
    sigset_t maskBeforeEnding;
    int handledCount;
    int handled[HandledCapacity];
    struct sigaction previous[HandledCapacity];
};

TerminalState state;
DownscalePlan plan;
CellEncoder encoder;
SixelEncoder sixel;
uint32_t pixels[DownscaleMaxWidth * DownscaleMaxHeight];
// A frame: its synchronized-update wrapping, a cursor move and a redraw's
// clearing, and the larger of the two pictures.
constexpr size_t OutputBytes =
    FrameWrapBytes + 64 +
    (EncodedFrameMaxBytes > SixelMaxBytes ? EncodedFrameMaxBytes : SixelMaxBytes);
// Study mode's heads-up line, after the picture.
constexpr size_t HudBytes = 1024;
char output[OutputBytes + HudBytes];
bool hudAsked = false;  // StudyShown.hud when the picture was last fitted
bool hudRow = false;    // the picture is fitted above a last row kept for the heads-up line
ErrorText error;

// --- Signal handlers: only async-signal-safe calls from here on to the end
// of the section.

void WriteFromHandler(const char* bytes, size_t count) {
    for (int tries = 0; count > 0 && tries < 8; ++tries) {
        ssize_t n = write(Out, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            return;
        }
    }
}

// Once the bytes have reached the terminal (TCSADRAIN), the modes: from then
// on an interrupt key may flush the output again, and finds nothing of ours.
void GiveBackFromHandler() {
    if (taken.exchange(0) != 0) {
        WriteFromHandler(GiveBackAfterSignalBytes, sizeof GiveBackAfterSignalBytes - 1);
        WriteFromHandler(graphicsGiveBack, graphicsGiveBackCount.load());
        tcsetattr(Out, TCSADRAIN, &saved);
    }
}

void SetDisposition(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

void OnStopRequest(int) {
    stopRequested.store(1);
}

void OnResize(int) {
    redrawRequested.store(1);
}

// The terminal back as it was, then the signal's own ending: it is raised
// again with its default action, which takes effect when the handler returns.
void OnFatal(int signal) {
    const int savedErrno = errno;
    GiveBackFromHandler();
    SetDisposition(signal, SIG_DFL, 0);
    raise(signal);
    errno = savedErrno;
}

void OnSuspend(int) {
    const int savedErrno = errno;
    const bool wasTaken = taken.load() != 0;
    GiveBackFromHandler();
    SetDisposition(SIGTSTP, SIG_DFL, 0);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);  // the process stops here, and goes on from here
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    SetDisposition(SIGTSTP, OnSuspend, SA_RESTART);
    if (wasTaken) {
        tcsetattr(Out, TCSANOW, &raw);
        taken.store(1);
        WriteFromHandler(TakeBytes, sizeof TakeBytes - 1);
        redrawRequested.store(1);
    }
    errno = savedErrno;
}

// Continued after a stop we did not see (SIGSTOP): the shell may have reset
// the terminal's modes meanwhile.
void OnContinue(int) {
    const int savedErrno = errno;
    if (taken.load() != 0) {
        tcsetattr(Out, TCSANOW, &raw);
        redrawRequested.store(1);
    }
    errno = savedErrno;
}

// --- The end of the handlers' section.

void Install(int signal) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    // SIGINT and SIGTERM interrupt a wait for a key; the others restart it.
    action.sa_flags = signal == SIGINT || signal == SIGTERM ? 0 : SA_RESTART;
    if (signal == SIGINT || signal == SIGTERM) {
        action.sa_handler = OnStopRequest;
    } else if (signal == SIGWINCH) {
        action.sa_handler = OnResize;
    } else if (signal == SIGTSTP) {
        action.sa_handler = OnSuspend;
    } else if (signal == SIGCONT) {
        action.sa_handler = OnContinue;
    } else {
        action.sa_handler = OnFatal;
    }
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    // A signal ignored from the start (nohup's SIGHUP, say) stays ignored.
    if (before.sa_handler == SIG_IGN && action.sa_handler == OnFatal) {
        return;
    }
    const int i = state.handledCount++;
    state.handled[i] = signal;
    sigaction(signal, &action, &state.previous[i]);
}

void InstallHandlers() {
    state.handledCount = 0;
    for (int signal : OwnSignals) {
        Install(signal);
    }
    for (int signal : FatalSignals) {
        Install(signal);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX && state.handledCount < HandledCapacity;
         ++signal) {
        Install(signal);
    }
}

void RestoreHandlers() {
    for (int i = 0; i < state.handledCount; ++i) {
        sigaction(state.handled[i], &state.previous[i], nullptr);
    }
    state.handledCount = 0;
}

// The run is ending (mode 0x03): Ctrl-C, Ctrl-\ or Ctrl-Z typed while the
// terminal is given back (which waits for it to take the last bytes) belong
// to that ending; they are held back until it is done, then dropped.
void BeginEnding() {
    if (state.ending) {
        return;
    }
    const sigset_t keyboard = KeyboardSignals();
    sigprocmask(SIG_BLOCK, &keyboard, &state.maskBeforeEnding);
    state.ending = true;
}

void FinishEnding() {
    if (!state.ending) {
        return;
    }
    const sigset_t keyboard = KeyboardSignals();
    const timespec now = {0, 0};
    while (sigtimedwait(&keyboard, nullptr, &now) > 0) {
    }
    sigprocmask(SIG_SETMASK, &state.maskBeforeEnding, nullptr);
    state.ending = false;
}

// Writes all of bytes unless the terminal is gone (false), waiting for the
// terminal to take them.
bool WriteAll(const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = write(Out, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // Someone made the terminal non-blocking: wait for room.
            struct pollfd p {
                Out, POLLOUT, 0
            };
            poll(&p, 1, 100);
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Frames are written without waiting: what the terminal does not take now is
// kept and written before anything else. Standard output itself is shared
// with the shell and stays blocking; frames go through a second, non-blocking
// opening of the same terminal (when that cannot be had, frames wait).
void OpenFrameOutput() {
    char name[256];
    state.frameFd = -1;
    if (ttyname_r(Out, name, sizeof name) == 0) {
        state.frameFd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
}

void CloseFrameOutput() {
    if (state.frameFd >= 0) {
        close(state.frameFd);
        state.frameFd = -1;
    }
}

// Writes what the terminal takes of the unsent bytes now.
void WriteUnsent() {
    if (state.frameFd < 0) {
        if (!WriteAll(state.unsent, state.unsentCount)) {
            state.lost = true;
        }
        state.unsentCount = 0;
        return;
    }
    while (state.unsentCount > 0) {
        ssize_t n = write(state.frameFd, state.unsent, state.unsentCount);
        if (n > 0) {
            state.unsent += n;
            state.unsentCount -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else if (n < 0 && errno != EINTR) {
            state.lost = true;
            state.unsentCount = 0;
            return;
        }
    }
}

bool RunEnds();

// Whether a key (or the end of input) is waiting, or the run is to end.
bool KeyOrStop() {
    if (!KeyQueueEmpty(state.keys) || RunEnds()) {
        return true;
    }
    struct pollfd p {
        In, POLLIN, 0
    };
    return poll(&p, 1, 0) > 0;
}

// Until the time given (on MonotonicNow's clock), writes the unsent bytes as
// the terminal takes them, waiting for it to take more. Returns early, true,
// when all are written and untilTaken; false when a key arrives or the run is
// to end meanwhile (the caller must not wait any longer).
bool WriteUntil(int64_t until, bool untilTaken) {
    for (;;) {
        WriteUnsent();
        if (KeyOrStop()) {
            return false;
        }
        if (state.unsentCount == 0 && untilTaken) {
            return true;
        }
        const int64_t left = until - MonotonicNow();
        if (left <= 0) {
            return true;
        }
        struct pollfd p[2] = {{In, POLLIN, 0}, {state.frameFd, POLLOUT, 0}};
        const int count = state.unsentCount > 0 && state.frameFd >= 0 ? 2 : 1;
        const int ms = static_cast<int>((left + 999999) / 1000000);
        if (poll(p, count, ms) < 0 && errno != EINTR) {
            SleepFor(left);  // cannot wait on the descriptors: sleep instead
            return true;
        }
    }
}

// Writes the unsent bytes as the terminal takes them for at most waitNs,
// whatever arrives meanwhile.
void WriteRestWithin(int64_t waitNs) {
    const int64_t until = MonotonicNow() + waitNs;
    while (state.frameFd >= 0 && state.unsentCount > 0 && !state.lost) {
        WriteUnsent();
        const int64_t left = until - MonotonicNow();
        if (state.unsentCount == 0 || left <= 0) {
            return;
        }
        struct pollfd p {
            state.frameFd, POLLOUT, 0
        };
        poll(&p, 1, static_cast<int>((left + 999999) / 1000000));
    }
    WriteUnsent();
}

// Writes bytes as the terminal takes them, until the time given, through
// the frames' opening of the terminal (which does not wait); false if the
// terminal did not take them all by then. Without that opening, it waits.
bool WriteBefore(const char* bytes, size_t count, int64_t until) {
    if (state.frameFd < 0) {
        return WriteAll(bytes, count);
    }
    state.unsent = bytes;
    state.unsentCount = count;
    WriteRestWithin(until - MonotonicNow());
    const bool all = state.unsentCount == 0;
    state.unsentCount = 0;
    return all;
}

// On the way out the terminal is given the rest of the frame being sent for
// at most QuitWaitNs, and what puts it back for at most that again: a
// terminal that has stopped reading holds up no quit. A frame cut off is
// ended by CAN, which the terminal otherwise ignores.
constexpr int64_t QuitWaitNs = 500000000;

void FinishUnsent(int64_t until) {
    if (state.unsentCount > 0 && !state.lost && state.frameFd >= 0) {
        WriteRestWithin(until - MonotonicNow());
        if (state.unsentCount > 0 && !state.lost) {
            WriteBefore("\x18", 1, until);
        }
    } else if (state.unsentCount > 0 && !state.lost && !WriteAll(state.unsent, state.unsentCount)) {
        state.lost = true;
    }
    state.unsentCount = 0;
}

ColourMode ColoursFromEnvironment() {
    const char* colourterm = std::getenv("COLORTERM");
    if (colourterm != nullptr &&
        (strcasecmp(colourterm, "truecolor") == 0 || strcasecmp(colourterm, "24bit") == 0)) {
        return ColourMode::TrueColour;
    }
    return ColourMode::Palette256;
}

// Whether the locale's characters are UTF-8, as the terminal's should be for
// the block elements: LANG, LC_ALL and LC_CTYPE as the C library reads them.
bool Utf8Locale() {
    const char* before = std::setlocale(LC_CTYPE, nullptr);
    char kept[128];
    std::snprintf(kept, sizeof kept, "%s", before != nullptr ? before : "C");
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* codeset = nl_langinfo(CODESET);
        utf8 = codeset != nullptr &&
               (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
    }
    std::setlocale(LC_CTYPE, kept);
    return utf8;
}

// tmux and screen keep sixel images to themselves (or drop them).
bool InMultiplexer() {
    const char* term = std::getenv("TERM");
    return std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr ||
           (term != nullptr &&
            (std::strncmp(term, "screen", 6) == 0 || std::strncmp(term, "tmux", 4) == 0));
}

// Standard input is the terminal standard output writes to, so that what the
// terminal answers arrives there (and not in the shell's input later).
bool InputIsTheTerminal() {
    struct stat in {};
    struct stat out {};
    return isatty(In) && fstat(In, &in) == 0 && fstat(Out, &out) == 0 && in.st_rdev == out.st_rdev;
}

// How long the terminal has to answer (a slow link included: an answer that
// came later would be taken for typed keys). Every terminal answers DA1,
// asked last, so this is waited for in full only by one that answers nothing.
constexpr int64_t AnswerWaitNs = 1000000000;

// Sends the questions and reads the answers until the DA1 reply arrives or
// AnswerWaitNs has passed. What arrives that is no reply is typed keys, fed
// to the key decoder.
void Ask(const char* questions) {
    if (!WriteAll(questions, std::strlen(questions))) {
        state.lost = true;
        return;
    }
    // Read a byte at a time, so that nothing after the last answer (or after
    // a typed key) is taken from the input.
    uint8_t pending[MaxReplyBytes];
    size_t count = 0;
    const int64_t until = MonotonicNow() + AnswerWaitNs;
    bool answered = false;
    bool typed = false;
    while (!answered && !typed) {
        const int64_t left = until - MonotonicNow();
        struct pollfd p {
            In, POLLIN, 0
        };
        if (left <= 0) {
            break;
        }
        const int ready = poll(&p, 1, static_cast<int>((left + 999999) / 1000000));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0 || read(In, pending + count, 1) != 1) {
            break;
        }
        ++count;
        // Whole answers noted; a byte that begins none is a typed key, and
        // the rest of the answers are not waited for (the key ends the demo).
        while (count > 0) {
            TerminalReply reply;
            const size_t used = ParseReply(pending, count, &reply);
            if (reply.kind == ReplyKind::Incomplete && count < sizeof pending) {
                break;
            }
            if (used > 0) {
                NoteReply(state.answers, reply);
                answered = answered || reply.kind == ReplyKind::DeviceAttributes;
            } else {
                KeyDecoderFeed(state.decoder, pending, 1, MonotonicNow(), state.keys);
                typed = true;
            }
            const size_t taken = used > 0 ? used : 1;
            std::memmove(pending, pending + taken, count - taken);
            count -= taken;
        }
    }
    // An answer cut off: typed keys after all.
    KeyDecoderFeed(state.decoder, pending, static_cast<int>(count), MonotonicNow(), state.keys);
}

// The questions, answered in order, DA1 last: synchronized output, the
// cells' and the text area's size in pixels, and for sixel images the
// private palette mode, the colour registers (as they are) and the largest
// image the terminal draws (its most, not its window's size now, which a
// resize changes).
constexpr char CellQuestions[] = "\x1b[?2026$p\x1b[16t\x1b[14t\x1b[c";
constexpr char SixelQuestions[] =
    "\x1b[?2026$p\x1b[16t\x1b[14t\x1b[?1070$p\x1b[?1;1;0S\x1b[?2;4;0S\x1b[c";

// The colour registers a sixel image of the frame needs: the frame's 256
// indices (the scene uses 127 of them).
constexpr int RegistersWanted = 256;

void AskTerminal() {
    state.answers = NoAnswers();
    if (!InputIsTheTerminal()) {
        return;
    }
    const bool mayDrawSixel = state.asking == TerminalGraphics::Sixel ||
                              (state.asking == TerminalGraphics::Auto && !InMultiplexer());
    Ask(mayDrawSixel ? SixelQuestions : CellQuestions);
    // Too few colour registers for the frame's colours: more, where the
    // terminal lets them be set (and asked again).
    if (mayDrawSixel && state.answers.sixel && state.answers.registers > 0 &&
        state.answers.registers < RegistersWanted) {
        char more[64];
        std::snprintf(more, sizeof more, "\x1b[?1;3;%dS\x1b[c", RegistersWanted);
        state.registersBefore = state.answers.registers;
        Ask(more);
        state.registersSet = true;
    }
}

// The sixel image's settings while the terminal is taken: colour registers
// shared by every image (so each image need not define them again), which
// graphicsGiveBack undoes, in a signal handler too. The number of registers,
// if the host raised it, is set back only on the ordinary way out
// (GiveBackGraphics), which reads the terminal's answer to that: after
// SIGHUP or a crash, or while stopped by Ctrl-Z, the terminal keeps the
// larger number.
void TakeGraphics() {
    size_t back = 0;
    if (state.answers.privateRegisters == 1 || state.answers.privateRegisters == 2) {
        WriteAll("\x1b[?1070l", 8);
        const char* restore = state.answers.privateRegisters == 1 ? "\x1b[?1070h" : "\x1b[?1070l";
        std::memcpy(graphicsGiveBack + back, restore, 8);
        back += 8;
    }
    graphicsGiveBackCount.store(back);
}

// The terminal answers the setting of its colour registers: the answer is
// read here (for at most AnswerWaitNs), so that it does not reach the shell.
void GiveBackGraphics(int64_t until) {
    const size_t back = graphicsGiveBackCount.exchange(0);
    if (back > 0) {
        WriteBefore(graphicsGiveBack, back, until);
    }
    if (!state.sixelCapable || !state.registersSet) {
        return;
    }
    // Back to the number the terminal had.
    char registers[32];
    const int n =
        std::snprintf(registers, sizeof registers, "\x1b[?1;3;%dS", state.registersBefore);
    if (!WriteBefore(registers, static_cast<size_t>(n), until) || !InputIsTheTerminal()) {
        return;
    }
    uint8_t bytes[256];
    size_t count = 0;
    const int64_t answered = MonotonicNow() + AnswerWaitNs;
    for (;;) {
        const int64_t left = answered - MonotonicNow();
        struct pollfd p {
            In, POLLIN, 0
        };
        if (left <= 0 || count == sizeof bytes ||
            poll(&p, 1, static_cast<int>((left + 999999) / 1000000)) <= 0) {
            return;
        }
        // A byte at a time: what is typed after the answer stays for the shell.
        if (read(In, bytes + count, 1) != 1) {
            return;
        }
        ++count;
        for (size_t at = 0; at < count; ++at) {
            TerminalReply reply;
            if (ParseReply(bytes + at, count - at, &reply) > 0 &&
                reply.kind == ReplyKind::GraphicsAttribute) {
                return;
            }
        }
    }
}

// The cells' size in pixels: from the window size where the terminal fills
// in its pixel fields, else from its answer to ESC [ 16 t or ESC [ 14 t.
void CellPixels(const struct winsize& size, int columns, int rows, int* width, int* height) {
    *width = 0;
    *height = 0;
    if (size.ws_xpixel > 0 && size.ws_ypixel > 0) {
        *width = size.ws_xpixel / columns;
        *height = size.ws_ypixel / rows;
    } else if (state.answers.cellWidth > 0) {
        *width = state.answers.cellWidth;
        *height = state.answers.cellHeight;
    } else if (state.answers.areaWidth > 0) {
        *width = state.answers.areaWidth / columns;
        *height = state.answers.areaHeight / rows;
    }
}

// The largest whole-number scale at which the 4:3 image fits the text area
// above its last row (an image that reached the last row would scroll the
// screen), or 0.
int SixelScaleFor(int columns, int rows, int cellWidth, int cellHeight) {
    if (cellWidth <= 0 || cellHeight <= 0 || rows < 2) {
        return 0;
    }
    int width = columns * cellWidth;
    int height = (rows - 1) * cellHeight;
    if (state.answers.sixelWidth > 0) {
        width = std::min(width, state.answers.sixelWidth);
        height = std::min(height, state.answers.sixelHeight);
    }
    const int scale = std::min({width / SixelWidth(1), height / SixelHeight(1), MaxSixelScale});
    return std::max(scale, 0);
}

void Refit() {
    struct winsize size {};
    int columns = 80;
    int rows = 24;
    if (ioctl(Out, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    } else {
        size = {};
    }
    int cellWidth;
    int cellHeight;
    CellPixels(size, columns, rows, &cellWidth, &cellHeight);
    // Study mode's heads-up line takes the last row; the cells the rest.
    hudAsked = StudyShown.hud;
    hudRow = StudyShown.hud && rows > 2;
    CellLayout layout = FitCells(columns, hudRow ? rows - 1 : rows, cellWidth, cellHeight);
    layout.rows = rows;
    EncoderStart(encoder, state.colours, layout);
    // Sixel images where the terminal draws them; with Auto, only where the
    // image fits (the cells' size known, room for 320x240), else cells until
    // a resize makes room.
    const int fitting = SixelScaleFor(columns, rows, cellWidth, cellHeight);
    state.sixel = state.sixelCapable && (state.asking == TerminalGraphics::Sixel || fitting > 0);
    if (state.sixel) {
        const int scale = std::max(fitting, 1);
        const bool kept =
            state.answers.privateRegisters == 1 || state.answers.privateRegisters == 2;
        SixelStart(sixel, scale, kept);
        if (cellWidth > 0 && cellHeight > 0) {
            state.sixelLeft = std::max(columns * cellWidth - SixelWidth(scale), 0) / 2 / cellWidth;
            const int imageRows = (SixelHeight(scale) + cellHeight - 1) / cellHeight;
            state.sixelTop = std::max(rows - 1 - imageRows, 0) / 2;
        } else {
            state.sixelLeft = 0;
            state.sixelTop = 0;
        }
        return;
    }
    // Without UTF-8 a cell shows one pixel, as its background.
    if (layout.width > 0) {
        PlanDownscale(plan, layout.width, (state.utf8 ? 2 : 1) * layout.height);
    }
}

// Study mode's overlays in a sixel image: painted at the frame's own pixels
// onto a copy of it, in colour registers the scene never uses.
uint8_t overlaidFrame[ScreenBytes];
PicturePalette overlaidPalette;

size_t EncodeSixelWithOverlays(char* out) {
    std::memcpy(overlaidFrame, HostScreen, ScreenBytes);
    PaintStudy({overlaidFrame,
                ScreenWidth,
                ScreenHeight,
                ScreenWidth,
                PixelFormat::Index8,
                {0, 0, ScreenWidth, ScreenHeight}},
               StudyView, {StudyShown.overlays, false, false, nullptr});
    overlaidPalette = state.palette;
    for (int i = EdgeColour; i <= StudyColourLast; ++i) {
        uint8_t rgb[3];
        StudyColourRgb(static_cast<uint8_t>(i), rgb);
        // 6-bit intensities, as the palette takes them.
        PaletteSetEntry(overlaidPalette, static_cast<uint8_t>(i), rgb[0] >> 2, rgb[1] >> 2,
                        rgb[2] >> 2);
    }
    return EncodeSixel(sixel, overlaidFrame, overlaidPalette, out);
}

// Study mode's heads-up line on the last row: plain text, as much as fits,
// the rest of the row cleared. The encoder then knows neither where the
// cursor is nor which colours are set.
size_t AppendHud(char* out) {
    // The note first: a row is seldom wide enough for the whole line.
    char text[520] = "";
    if (StudyShown.note != nullptr && StudyShown.note[0] != '\0') {
        std::snprintf(text, sizeof text, "%s  ", StudyShown.note);
    }
    const size_t used = std::strlen(text);
    StudyHudText(StudyView, StudyShown.paused, text + used, sizeof text - used);
    const int room = encoder.layout.columns > 1 ? encoder.layout.columns - 1 : 0;
    const int n = std::snprintf(out, HudBytes, "\x1b[%d;1H\x1b[0m%.*s\x1b[K", encoder.layout.rows,
                                room, text);
    encoder.row = encoder.column = -1;
    encoder.foreground = encoder.background = NoColourSet;
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// The picture of HostScreen as it is now, as the bytes of one frame at out;
// returns their number.
size_t EncodePicture(char* out) {
    char* p = out;
    if (state.sixel) {
        if (encoder.redraw) {
            // Black all round: the image covers only its own part.
            p += std::snprintf(p, 64, "\x1b[0m\x1b[48;5;16m\x1b[2J");
            encoder.redraw = false;
        }
        p += std::snprintf(p, 32, "\x1b[%d;%dH", state.sixelTop + 1, state.sixelLeft + 1);
        if (StudyShown.overlays != 0) {
            return static_cast<size_t>(p - out) + EncodeSixelWithOverlays(p);
        }
        return static_cast<size_t>(p - out) + EncodeSixel(sixel, HostScreen, state.palette, p);
    }
    const CellLayout& layout = encoder.layout;
    if (layout.width > 0) {
        DownscaleFrame(HostScreen, state.palette, plan, pixels);
        if (StudyShown.overlays != 0) {
            // Study mode's overlays over the cells' pixels.
            const int w = layout.width, h = (state.utf8 ? 2 : 1) * layout.height;
            PaintStudy({reinterpret_cast<uint8_t*>(pixels),
                        w,
                        h,
                        static_cast<ptrdiff_t>(w) * 4,
                        PixelFormat::Xrgb8888,
                        {0, 0, w, h}},
                       StudyView, {StudyShown.overlays, false, false, nullptr});
        }
        if (!state.utf8) {
            // One pixel a cell: each row given as both halves of its cells,
            // which the encoder sends as spaces on that colour.
            const int width = layout.width;
            for (int r = layout.height - 1; r >= 0; --r) {
                std::memcpy(pixels + (2 * r + 1) * width, pixels + r * width,
                            width * sizeof(uint32_t));
                std::memcpy(pixels + 2 * r * width, pixels + r * width, width * sizeof(uint32_t));
            }
        }
    }
    return EncodeFrame(encoder, pixels, out);
}

// Sends HostScreen as it is now, or as much of it as the terminal takes.
// counted: a frame the demo drew (not the mode set's black picture).
void Send(bool counted) {
    std::memcpy(output, FrameBegins, sizeof FrameBegins - 1);
    size_t count = sizeof FrameBegins - 1;
    size_t picture = EncodePicture(output + count);
    if (hudRow) {
        picture += AppendHud(output + count + picture);
    }
    if (picture == 0) {
        count = 0;  // nothing changed: nothing to send
    } else {
        count += picture;
        std::memcpy(output + count, FrameEnds, sizeof FrameEnds - 1);
        count += sizeof FrameEnds - 1;
    }
    state.unsent = output;
    state.unsentCount = count;
    if (counted) {
        ++state.framesShown;
        state.bytesShown += static_cast<long long>(count);
    }
    WriteUnsent();
}

bool TakeTerminal() {
    if (tcgetattr(Out, &saved) != 0) {
        SetErrorText(error, "cannot read the terminal's settings: %s", std::strerror(errno));
        return false;
    }
    raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    // The interrupt keys flush nothing while the demo runs: the frame being
    // sent, or the bytes that give the terminal back, would be cut off.
    raw.c_lflag |= NOFLSH;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    taken.store(1);
    if (tcsetattr(Out, TCSANOW, &raw) != 0) {
        taken.store(0);
        SetErrorText(error, "cannot set the terminal's modes: %s", std::strerror(errno));
        return false;
    }
    if (!WriteAll(TakeBytes, sizeof TakeBytes - 1)) {
        tcsetattr(Out, TCSANOW, &saved);
        taken.store(0);
        SetErrorText(error, "cannot write to the terminal: %s", std::strerror(errno));
        return false;
    }
    return true;
}

void GiveBack() {
    if (taken.load() == 0) {
        return;
    }
    FinishUnsent(MonotonicNow() + QuitWaitNs);
    const int64_t until = MonotonicNow() + QuitWaitNs;
    GiveBackGraphics(until);
    const bool sent = WriteBefore(GiveBackBytes, sizeof GiveBackBytes - 1, until);
    // The settings once the bytes have reached the terminal: an interrupt key
    // typed after that may flush the output, and finds nothing of ours. (At
    // once if the terminal has stopped taking them.)
    tcsetattr(Out, sent ? TCSADRAIN : TCSANOW, &saved);
    taken.store(0);
    CloseFrameOutput();
}

void GiveBackAtExit() {
    GiveBack();
}

// Whether standard input has a byte (or its end) to read within timeoutMs
// (-1: as long as it takes); false when interrupted by SIGINT or SIGTERM.
bool InputReady(int timeoutMs) {
    for (;;) {
        struct pollfd p {
            In, POLLIN, 0
        };
        const int ready = poll(&p, 1, timeoutMs);
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            state.endOfInput = true;  // standard input cannot be waited on
            return false;
        }
        if (ready == 0 || stopRequested.load() != 0) {
            return false;
        }
    }
}

// Reads one byte into the decoder (and into got, if given); false at the end
// of input.
bool ReadByte(uint8_t* got = nullptr) {
    for (;;) {
        uint8_t byte;
        const ssize_t n = read(In, &byte, 1);
        if (n == 1) {
            KeyDecoderFeed(state.decoder, &byte, 1, MonotonicNow(), state.keys);
            if (got != nullptr) {
                *got = byte;
            }
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (stopRequested.load() != 0 || !InputReady(100)) {
                return true;
            }
            continue;
        }
        state.endOfInput = true;  // at its end, closed, or the terminal is gone
        KeyDecoderFlush(state.decoder, MonotonicNow(), state.keys, true);
        return false;
    }
}

// Reads the bytes of one key, byte by byte, so that what is typed after it
// stays where it is, for the shell once the demo has ended. An escape
// sequence is read as far as it goes on arriving within KeyEscapeWaitNs.
void ReadOneKey() {
    uint8_t first = 0;
    if (!InputReady(-1) || !ReadByte(&first)) {
        return;
    }
    // The rest of a character typed as several bytes (UTF-8), so that none
    // of it is left behind for the shell.
    for (int rest = KeyCharacterLength(first) - 1; rest > 0; --rest) {
        if (!InputReady(static_cast<int>(KeyEscapeWaitNs / 1000000)) || !ReadByte()) {
            return;
        }
    }
    for (;;) {
        const int64_t wait = KeyDecoderWait(state.decoder, MonotonicNow());
        if (wait < 0) {
            return;
        }
        const int timeout = static_cast<int>((wait + 999999) / 1000000);
        if (wait == 0 || !InputReady(timeout)) {
            KeyDecoderFlush(state.decoder, MonotonicNow(), state.keys, true);
            return;
        }
        if (!ReadByte()) {
            return;
        }
    }
}

bool RunEnds() {
    return state.endOfInput || state.lost || stopRequested.load() != 0;
}

struct Terminal;

}  // namespace

template <>
bool HostEntries<Terminal>::Start() {
    if (state.started) {
        return true;
    }
    if (const char* why = TerminalHostUnusable()) {
        SetErrorText(error, "%s", why);
        return false;
    }
    const int rate = state.rate;
    const TerminalGraphics asking = state.asking;
    state = TerminalState{};
    state.rate = rate;
    state.asking = asking;
    state.colours = ColoursFromEnvironment();
    state.utf8 = Utf8Locale();
    state.answers = NoAnswers();
    stopRequested.store(0);
    redrawRequested.store(0);
    InstallHandlers();
    static bool atExitRegistered = false;
    if (!atExitRegistered) {
        std::atexit(GiveBackAtExit);
        atExitRegistered = true;
    }
    state.started = true;
    return true;
}

template <>
void HostEntries<Terminal>::Stop() {
    GiveBack();
    FinishEnding();
    CloseFrameOutput();
    state.graphics = false;
    if (state.started) {
        RestoreHandlers();
        state.started = false;
    }
}

template <>
bool HostEntries<Terminal>::SetVideoMode(uint8_t mode) {
    switch (RequestMode(mode, state.palette, error, "terminal")) {
        case ModeRequest::Text:
            state.graphics = false;
            BeginEnding();
            GiveBack();
            FinishEnding();
            return true;
        case ModeRequest::Refused:
            return false;
        case ModeRequest::Graphics:
            break;
    }
    // The terminal shows the black picture of the new mode at once.
    if (taken.load() == 0 && !TakeTerminal()) {
        return false;
    }
    if (!state.asked) {
        AskTerminal();
        state.asked = true;
    }
    state.sixelCapable =
        state.asking == TerminalGraphics::Sixel ||
        (state.asking == TerminalGraphics::Auto && state.answers.sixel && !InMultiplexer() &&
         (state.answers.registers < 0 || state.answers.registers >= RegistersWanted));
    if (state.sixelCapable) {
        TakeGraphics();
    }
    if (state.frameFd < 0) {
        OpenFrameOutput();
    }
    state.graphics = true;
    redrawRequested.store(0);
    Refit();
    state.pacer = NewFramePacer(state.rate, false);
    Send(false);
    return true;
}

template <>
void HostEntries<Terminal>::SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green,
                                            uint8_t blue) {
    PaletteSetEntry(state.palette, index, red, green, blue);
}

// Each frame is sent when it is due (at most --fps a second). While it waits,
// the terminal is given the rest of the frame before as fast as it takes it.
// A terminal that has not taken all of it when the frame is due is waited
// for up to one frame's time more, and the frame sent as soon as it has; one
// that stays behind for longer gets the frame dropped (not sent, not
// queued), and the next frame sent is the change from the last one it was
// sent whole. A key, the end of input or a stop request ends every wait at
// once: the frame is then sent if the terminal has room for it, else dropped.
template <>
void HostEntries<Terminal>::ScreenCopied() {
    if (!state.graphics || state.lost) {
        return;
    }
    // A redraw the terminal asked for, or study mode's heads-up line
    // switched, which fits the picture to other rows.
    const bool requested = redrawRequested.exchange(0) != 0;
    if (requested || StudyShown.hud != hudAsked) {
        // Drawn whole from a cleared screen: the rest of the frame before
        // is not needed (an escape sequence or a sixel image it leaves cut
        // off is ended by CAN, which the terminal otherwise ignores).
        if (state.unsentCount > 0) {
            WriteBefore("\x18", 1, MonotonicNow() + state.pacer.periodNs);
        }
        state.unsentCount = 0;
        if (requested && state.sixelCapable) {
            TakeGraphics();  // given back on a stop, taken again
        }
        Refit();
    }
    const int64_t now = MonotonicNow();
    const int64_t due = now + PacerWaitBeforePresent(state.pacer, now);
    if (!WriteUntil(due, false)) {
        // A key: the frame is shown (the last one), if the terminal takes
        // the one before within a frame's time.
        WriteRestWithin(state.pacer.periodNs);
    } else if (state.unsentCount > 0 && !WriteUntil(due + state.pacer.periodNs, true)) {
        WriteRestWithin(state.pacer.periodNs);
    }
    // While study mode stands still, every frame copied (a step, an overlay
    // switched) is shown whole: nothing would come to take its place.
    if (state.unsentCount > 0 && StudyShown.paused) {
        FinishUnsent(MonotonicNow() + QuitWaitNs);
    }
    if (state.unsentCount > 0 || state.lost) {
        ++state.framesDropped;
        return;
    }
    Send(true);
    if (StudyShown.paused) {
        FinishUnsent(MonotonicNow() + QuitWaitNs);
    }
}

// A byte waiting counts as a key waiting, without reading it.
template <>
bool HostEntries<Terminal>::KeyWaiting() {
    return KeyOrStop();
}

template <>
int HostEntries<Terminal>::ReadKey() {
    while (KeyQueueEmpty(state.keys) && !RunEnds()) {
        ReadOneKey();
    }
    if (!KeyQueueEmpty(state.keys)) {
        return KeyQueuePop(state.keys);
    }
    return TerminalNoCharacter;
}

template <>
const char* HostEntries<Terminal>::Error() {
    return error.text;
}

template <>
const char* HostEntries<Terminal>::Describe() {
    static char text[300];
    const CellLayout& layout = encoder.layout;
    const double perFrame =
        state.framesShown > 0 ? static_cast<double>(state.bytesShown) / state.framesShown : 0.0;
    char picture[120];
    if (state.sixel) {
        std::snprintf(picture, sizeof picture, "sixel, %dx%d (%d times 320x240)",
                      SixelWidth(sixel.scale), SixelHeight(sixel.scale), sixel.scale);
    } else {
        std::snprintf(picture, sizeof picture, "%s%s, %dx%d cells of %d:%d",
                      state.colours == ColourMode::TrueColour ? "truecolor" : "256-colour",
                      state.utf8 ? "" : " spaces", layout.width, layout.height, layout.cellWidth,
                      layout.cellHeight);
    }
    std::snprintf(text, sizeof text,
                  "terminal, %s, at most %d frames/s; %ld frames shown (%.1f KB each), "
                  "%ld dropped",
                  picture, state.rate, state.framesShown, perFrame / 1000.0, state.framesDropped);
    return text;
}

const Host TerminalHost = HostTable<Terminal>("terminal");

void TerminalHostSetGraphics(TerminalGraphics graphics) {
    state.asking = graphics;
}

void TerminalHostSetRate(int framesPerSecond) {
    state.rate = framesPerSecond > 0 ? framesPerSecond : 1;
}

const char* TerminalHostUnusable() {
    if (!isatty(Out)) {
        return "standard output is not a terminal";
    }
    return nullptr;
}
