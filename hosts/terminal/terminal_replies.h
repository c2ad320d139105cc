// terminal_replies.h - what a terminal answers to the questions the terminal
// host asks when it takes the terminal over, one reply at a time.
//
//   TerminalReply reply;
//   size_t used = ParseReply(bytes, count, &reply);
//   if (reply.kind == ReplyKind::Incomplete) { /* wait for more bytes */ }
//   else if (used > 0) { /* a reply of reply.kind, used bytes long */ }
//   else { /* bytes[0] is not the start of a reply: a key, or noise */ }
//
// The replies read (ESC is 0x1B, Ps a decimal number):
//   ESC [ ? Ps ; ... c          primary device attributes (DA1); 4 among the
//                               attributes: the terminal draws sixel graphics
//   ESC [ ? Pd ; Ps $ y         the state of private mode Pd (DECRPM), the
//                               answer to DECRQM (ESC [ ? Pd $ p)
//   ESC [ 4 ; height ; width t  the text area's size in pixels (ESC [ 14 t)
//   ESC [ 6 ; height ; width t  one cell's size in pixels (ESC [ 16 t)
//   ESC [ ? Pi ; Ps ; Pv... S   a graphics attribute (XTSMGRAPHICS): Pi 1 the
//                               colour registers, 2 the largest sixel image
// Anything else that starts with ESC [ and ends within MaxReplyBytes, keys
// included, is not a reply (used 0, kind None), as are bytes that cannot
// start or continue one. A reply cut off before its final byte is Incomplete.
// Numbers larger than 65535 are taken as 65535; at most MaxReplyNumbers
// parameters are kept, the rest read and dropped.
//
// A pure function of the bytes: nothing is kept between calls.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t MaxReplyBytes = 128;
inline constexpr int MaxReplyNumbers = 16;

enum class ReplyKind : uint8_t {
    None,
    Incomplete,
    DeviceAttributes,
    ModeReport,
    TextAreaPixels,
    CellPixels,
    GraphicsAttribute,
};

struct TerminalReply {
    ReplyKind kind;
    // DeviceAttributes: the first number (the terminal's class) and whether 4
    // is among the rest.
    int deviceClass;
    bool sixel;
    // ModeReport: the mode, and its state: 0 not recognised, 1 set, 2 reset,
    // 3 permanently set, 4 permanently reset.
    int mode, state;
    // TextAreaPixels and CellPixels.
    int width, height;
    // GraphicsAttribute: the item (1 colour registers, 2 sixel geometry), the
    // status (0 success) and the values (a count, or a width and a height).
    int item, status, value, secondValue;
};

size_t ParseReply(const uint8_t* bytes, size_t count, TerminalReply* reply);

// What the terminal said, reply by reply: -1 (or false) where it said nothing.
struct TerminalAnswers {
    bool deviceAttributes;  // it answered DA1 (the last question, asked last)
    bool sixel;
    int cellWidth, cellHeight;
    int areaWidth, areaHeight;
    int synchronizedOutput;       // the state of mode 2026, as in ModeReport
    int privateRegisters;         // the state of mode 1070: a private palette per image
    int registers;                // the colour registers a sixel image has
    int sixelWidth, sixelHeight;  // the largest sixel image
};

TerminalAnswers NoAnswers();

// Adds what reply says; replies of other kinds and failed ones change nothing.
void NoteReply(TerminalAnswers& answers, const TerminalReply& reply);
