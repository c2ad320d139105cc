// The platform layer of display/host.h over a POSIX terminal: termios for the
// keyboard, ECMA-48 escape sequences for the picture, one write per frame.
#include "hosts/terminal/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/console_keyboard.h"
#include "hosts/kit/frame_pacer.h"
#include "hosts/kit/mode_request.h"
#include "hosts/terminal/cell_encoder.h"
#include "hosts/terminal/cell_layout.h"
#include "hosts/terminal/key_decoder.h"
#include "picture/palette.h"
#include "picture/picture_downscale.h"
#include "study/overlay/overlay.h"

namespace {

constexpr int Out = STDOUT_FILENO;
constexpr int In = STDIN_FILENO;

// Taking the terminal over: the alternate screen, the cursor hidden. Giving
// it back: colours reset, the cursor shown, the ordinary screen back.
constexpr char TakeBytes[] = "\x1b[?1049h\x1b[?25l";
constexpr char GiveBackBytes[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
// From a signal handler, a frame may have been cut off in the middle of an
// escape sequence: CAN ends it first (and is ignored otherwise).
constexpr char GiveBackAfterSignalBytes[] = "\x18\x1b[0m\x1b[?25h\x1b[?1049l";

// What the signal handlers read and write.
std::atomic<int> taken{0};  // the terminal is in our modes; `saved` holds its own
std::atomic<int> stopRequested{0};
std::atomic<int> redrawRequested{0};
struct termios saved;
struct termios raw;

constexpr int FatalSignals[] = {SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int HandledSignals[] = {SIGINT,  SIGTERM, SIGWINCH, SIGTSTP, SIGCONT, SIGHUP,
                                  SIGQUIT, SIGSEGV, SIGBUS,   SIGFPE,  SIGILL,  SIGABRT};
constexpr int HandledCount = sizeof HandledSignals / sizeof HandledSignals[0];

struct TerminalState {
    bool started;
    bool graphics;
    bool endOfInput;
    bool lost;           // a write failed: the terminal is gone
    int frameFd = -1;    // the terminal opened again, non-blocking, for frames; -1 if not
    const char* unsent;  // the end of the frame sent last that the terminal has not taken
    size_t unsentCount;
    int rate = TerminalDefaultRate;
    ColourMode colours;
    PicturePalette palette;
    FramePacer pacer;
    KeyDecoder decoder;
    KeyQueue keys;
    long framesSent;
    long framesSkipped;
    long long bytesSent;
    struct sigaction previous[HandledCount];
};

TerminalState state;
DownscalePlan plan;
CellEncoder encoder;
uint32_t pixels[DownscaleMaxWidth * DownscaleMaxHeight];
// A frame, and study mode's heads-up line after it.
constexpr size_t HudBytes = 1024;
char output[EncodedFrameMaxBytes + HudBytes];
bool hudRow = false;  // the picture is fitted above a last row kept for the heads-up line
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

void GiveBackFromHandler() {
    if (taken.exchange(0) != 0) {
        WriteFromHandler(GiveBackAfterSignalBytes, sizeof GiveBackAfterSignalBytes - 1);
        tcsetattr(Out, TCSANOW, &saved);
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

void InstallHandlers() {
    for (int i = 0; i < HandledCount; ++i) {
        const int signal = HandledSignals[i];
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
        sigaction(signal, &action, &state.previous[i]);
    }
}

void RestoreHandlers() {
    for (int i = 0; i < HandledCount; ++i) {
        sigaction(HandledSignals[i], &state.previous[i], nullptr);
    }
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

// The frame being sent is sent whole, however long the terminal takes.
void FinishUnsent() {
    if (state.unsentCount > 0 && !state.lost && !WriteAll(state.unsent, state.unsentCount)) {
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

void Refit() {
    struct winsize size {};
    int columns = 80;
    int rows = 24;
    if (ioctl(Out, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    }
    // Study mode's heads-up line takes the last row; the picture the rest.
    hudRow = StudyShown.hud && rows > 2;
    CellLayout layout = FitCells(columns, hudRow ? rows - 1 : rows);
    layout.rows = rows;
    if (layout.width > 0) {
        PlanDownscale(plan, layout.width, 2 * layout.height);
    }
    EncoderStart(encoder, state.colours, layout);
}

// Study mode's heads-up line on the last row, after the frame's bytes: plain
// text, as much as fits, the rest of the row cleared. The encoder then knows
// neither where the cursor is nor which colours are set.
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

// Sends HostScreen as it is now, or as much of it as the terminal takes, with
// study mode's overlays painted over the picture.
void Send() {
    if (encoder.layout.width > 0) {
        DownscaleFrame(HostScreen, state.palette, plan, pixels);
        if (StudyShown.overlays != 0) {
            const int w = encoder.layout.width, h = 2 * encoder.layout.height;
            PaintStudy({reinterpret_cast<uint8_t*>(pixels),
                        w,
                        h,
                        static_cast<ptrdiff_t>(w) * 4,
                        PixelFormat::Xrgb8888,
                        {0, 0, w, h}},
                       StudyView, {StudyShown.overlays, false, false, nullptr});
        }
    }
    size_t count = EncodeFrame(encoder, pixels, output);
    if (hudRow) {
        count += AppendHud(output + count);
    }
    state.unsent = output;
    state.unsentCount = count;
    ++state.framesSent;
    state.bytesSent += static_cast<long long>(count);
    WriteUnsent();
}

bool TakeTerminal() {
    if (tcgetattr(Out, &saved) != 0) {
        SetErrorText(error, "cannot read the terminal's settings: %s", std::strerror(errno));
        return false;
    }
    raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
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
    FinishUnsent();
    WriteAll(GiveBackBytes, sizeof GiveBackBytes - 1);
    tcsetattr(Out, TCSANOW, &saved);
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

// Reads one byte into the decoder; false at the end of input.
bool ReadByte() {
    for (;;) {
        uint8_t byte;
        const ssize_t n = read(In, &byte, 1);
        if (n == 1) {
            KeyDecoderFeed(state.decoder, &byte, 1, MonotonicNow(), state.keys);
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
    if (!InputReady(-1) || !ReadByte()) {
        return;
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
    state = TerminalState{};
    state.rate = rate;
    state.colours = ColoursFromEnvironment();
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
            GiveBack();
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
    if (state.frameFd < 0) {
        OpenFrameOutput();
    }
    state.graphics = true;
    redrawRequested.store(0);
    Refit();
    state.pacer = NewFramePacer(state.rate, false);
    Send();
    return true;
}

template <>
void HostEntries<Terminal>::SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green,
                                            uint8_t blue) {
    PaletteSetEntry(state.palette, index, red, green, blue);
}

template <>
void HostEntries<Terminal>::ScreenCopied() {
    if (!state.graphics || state.lost) {
        return;
    }
    if (redrawRequested.exchange(0) != 0 || StudyShown.hud != hudRow) {
        // Drawn whole from a cleared screen: the rest of the frame before
        // is not needed (an escape sequence it leaves cut off is ended by
        // the first one of the next frame).
        state.unsentCount = 0;
        Refit();
    }
    SleepFor(PacerWaitBeforePresent(state.pacer, MonotonicNow()));
    // The terminal has not taken all of the frame before yet: this one is
    // not shown at all rather than late.
    WriteUnsent();
    // While study mode stands still, every frame copied (a step, an overlay
    // switched) is shown: nothing would come to take its place.
    if (state.unsentCount > 0 && StudyShown.paused) {
        FinishUnsent();
    }
    if (state.unsentCount > 0) {
        ++state.framesSkipped;
        return;
    }
    Send();
    if (StudyShown.paused) {
        FinishUnsent();
    }
}

// A byte waiting counts as a key waiting, without reading it.
template <>
bool HostEntries<Terminal>::KeyWaiting() {
    if (!KeyQueueEmpty(state.keys) || RunEnds()) {
        return true;
    }
    struct pollfd p {
        In, POLLIN, 0
    };
    return poll(&p, 1, 0) > 0;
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
    static char text[200];
    const CellLayout& layout = encoder.layout;
    const double perFrame =
        state.framesSent > 0 ? static_cast<double>(state.bytesSent) / state.framesSent : 0.0;
    std::snprintf(text, sizeof text,
                  "terminal, %s, %dx%d cells, at most %d frames/s; %ld frames sent "
                  "(%.1f KB each), %ld skipped",
                  state.colours == ColourMode::TrueColour ? "truecolor" : "256-colour",
                  layout.width, layout.height, state.rate, state.framesSent, perFrame / 1000.0,
                  state.framesSkipped);
    return text;
}

const Host TerminalHost = HostTable<Terminal>("terminal");

void TerminalHostSetRate(int framesPerSecond) {
    state.rate = framesPerSecond > 0 ? framesPerSecond : 1;
}

const char* TerminalHostUnusable() {
    if (!isatty(Out)) {
        return "standard output is not a terminal";
    }
    return nullptr;
}
