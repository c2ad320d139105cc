// terminal_host.h - the demo in a text terminal: over SSH, in tmux, on a
// machine with no display.
//
//   TerminalHostSetRate(30);      // at most 30 frames a second (the default)
//   UseHost(TerminalHost);
//   return DemoMain();
//
// Standard output must be a terminal (TerminalHostUnusable says why not).
// Mode 0x13 puts it in non-canonical mode without echo (Ctrl-C and the other
// signal keys still work), switches to the alternate screen and hides the
// cursor; mode 0x03 undoes all three in the reverse order, and the terminal
// is as it was. The picture is 4:3, centred, each character cell showing two
// pixels (cell_layout.h), downscaled by area averaging (picture_downscale.h),
// in 24-bit colour when COLORTERM is "truecolor" or "24bit" and in the
// 256-colour palette otherwise, and each frame is sent as one write of only
// the cells that changed (cell_encoder.h). Frames are shown at most at the
// rate set, paced by frame_pacer.h; when the terminal has not taken in the
// previous frame yet, the frame is skipped rather than queued. After a resize
// (SIGWINCH) the next frame fits the picture afresh and draws it whole.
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
// frame being sent is sent whole, the key test reports a character waiting,
// the key read returns TerminalNoCharacter), so the exit status is 0. Every
// other signal whose default action ends the process (SIGHUP, SIGQUIT,
// SIGUSR1, SIGPIPE, SIGALRM, ..., the real-time signals and the crash signals
// SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT) puts the terminal
// back from the signal handler (an escape sequence cut off in the middle is
// cancelled first) and then ends the process as that signal does by default;
// one ignored when the host started stays ignored. SIGTSTP (Ctrl-Z) puts the
// terminal back before the process stops and takes it over again, with the
// picture drawn whole, when it goes on. A write error (the terminal is gone)
// ends the run like a key. While the terminal is taken the interrupt keys
// flush nothing (NOFLSH), so no frame and no byte that gives the terminal back
// is thrown away; it is given back once those bytes are sent (TCSADRAIN), and
// Ctrl-C, Ctrl-\ or Ctrl-Z typed meanwhile are held and dropped.
#pragma once

#include "display/host.h"

extern const Host TerminalHost;

// What the key read returns when the run ends without a key: at the end of
// input, after SIGINT or SIGTERM, or when the terminal is gone.
inline constexpr int TerminalNoCharacter = -1;

inline constexpr int TerminalDefaultRate = 30;

// Frames a second at most, from the next time the graphics mode is entered;
// 1 or more.
void TerminalHostSetRate(int framesPerSecond);

// Why the terminal host cannot be used in this process (standard output is
// not a terminal), or null if it can.
const char* TerminalHostUnusable();
