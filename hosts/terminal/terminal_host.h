// terminal_host.h - the demo in a text terminal: over SSH, in tmux, on a
// machine with no display.
//
//   TerminalHostSetRate(30);      // at most 30 frames a second (the default)
//   TerminalHostSetGraphics(TerminalGraphics::Auto);   // sixel where it can be
//   UseHost(TerminalHost);
//   return DemoMain();
//
// Standard output must be a terminal (TerminalHostUnusable says why not).
// Mode 0x13 puts it in non-canonical mode without echo (Ctrl-C and the other
// signal keys still work), switches to the alternate screen and hides the
// cursor; mode 0x03 undoes all three in the reverse order, and the terminal
// is as it was.
//
// The first time, when standard input is the same terminal, it is asked what
// it has (terminal_replies.h), for at most a second, primary device attributes
// last: whether it draws sixel images, its cells' and text area's size in
// pixels, synchronized output, and for sixel images its colour registers.
//
// The picture, as TerminalHostSetGraphics chooses:
//   - cells: 4:3 on the cells' real shape (their size in pixels from
//     TIOCGWINSZ or the terminal's answer; 1:2 when neither says), centred
//     (cell_layout.h), downscaled by area averaging (picture_downscale.h),
//     two pixels a cell as half blocks, or, where the locale is not UTF-8,
//     one pixel a cell as the background of a space; in 24-bit colour when
//     COLORTERM is "truecolor" or "24bit" and in the 256-colour palette
//     otherwise; each frame only the cells that changed (cell_encoder.h).
//   - sixel (with Auto, where the terminal draws them and an image of
//     320x240 fits, else cells until a resize makes room): the frame's own
//     pixels at the largest whole-number scale of 320x240 that fits above
//     the last row, centred (sixel_encoder.h), with
//     the terminal's colour registers shared by every image and raised to 256
//     where it has fewer and lets them be set (both put back at the end; the
//     number of registers not after SIGHUP or a crash).
// Each frame is one synchronized update (ESC [ ? 2026 h ... l), which
// terminals that have it show whole and the others ignore.
//
// Frames are shown at most at the rate set, paced by frame_pacer.h, and each
// waits for the terminal to take the one before: within the frame's time and
// one frame's time more. A terminal that stays behind longer gets frames
// dropped, not queued; the next one sent is the change from what it was sent
// last. A key, the end of input or a stop request ends every wait at once (the
// frame is still shown if the terminal takes the one before within a frame's
// time). After a resize (SIGWINCH) the next frame fits the picture afresh and
// draws it whole. On the way out the rest of a frame is waited for at most
// half a second.
//
// Keys are read from standard input, every byte a character, the escape
// sequences of cursor and function keys as the PC console's extended keys
// (key_decoder.h). The key test looks without reading; the key read reads the
// bytes of one key only, so that what is typed after it is left for the
// shell, as the console leaves it. End of input (standard input at its end,
// or not open) counts as a key: the demo ends, and the key read returns
// TerminalNoCharacter when nothing typed is left.
//
// Signals: SIGINT and SIGTERM end the run through the ordinary shut-down (the
// frame being sent is sent whole where the terminal takes it, the key test
// reports a character waiting, the key read returns TerminalNoCharacter), so
// the exit status is 0. Every other signal whose default action ends the
// process (SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM, ..., the real-time
// signals and the crash signals SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
// SIGSYS, SIGABRT) puts the terminal back from the signal handler (an escape
// sequence cut off in the middle is cancelled first) and then ends the
// process as that signal does by default; one ignored when the host started
// stays ignored. SIGTSTP (Ctrl-Z) puts the terminal back before the process
// stops and takes it over again, with the picture drawn whole, when it goes
// on. A write error (the terminal is gone) ends the run like a key. While the
// terminal is taken the interrupt keys flush nothing (NOFLSH), so no frame and
// no byte that gives the terminal back is thrown away; its settings are given
// back once those bytes are sent (TCSADRAIN), and Ctrl-C, Ctrl-\ or Ctrl-Z
// typed meanwhile are held and dropped.
#pragma once

#include "display/host.h"

extern const Host TerminalHost;

// What the key read returns when the run ends without a key: at the end of
// input, after SIGINT or SIGTERM, or when the terminal is gone.
inline constexpr int TerminalNoCharacter = -1;

inline constexpr int TerminalDefaultRate = 30;

// How the picture is drawn: as character cells, as a sixel image, or (Auto)
// as a sixel image where the terminal says it draws them and is not tmux or
// screen (which do not pass them on), as cells elsewhere.
enum class TerminalGraphics : uint8_t { Cells, Sixel, Auto };

// From the next time the terminal is taken over.
void TerminalHostSetGraphics(TerminalGraphics graphics);

// Frames a second at most, from the next time the graphics mode is entered;
// 1 or more.
void TerminalHostSetRate(int framesPerSecond);

// Why the terminal host cannot be used in this process (standard output is
// not a terminal), or null if it can.
const char* TerminalHostUnusable();
