// The terminal's answers: a table of bytes in, the reply read (or none) out;
// replies in pieces are incomplete, and keys are not replies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hosts/terminal/terminal_replies.h"

namespace {

// Checks the parser that finds terminal replies in input bytes, and the record that collects them.
// Parse wraps ParseReply and hands back both the reply and the count of bytes used. The tests go
// from single replies, through bytes that are none, cut-off starts and overlong input, to
// NoteReply, which adds parsed replies to one TerminalAnswers. None and Incomplete both use 0
// bytes, so only the kind tells a caller whether more input could complete the reply.
struct Case {
    const char* bytes;
    // Bytes after the reply are not counted: with a q typed behind an 8-byte reply, used stays 8
    // and the q is left for the caller.
    size_t used;
    ReplyKind kind;
    int a, b, c, d;  // per kind, as below
};

TerminalReply Parse(const std::string& bytes, size_t* used) {
    TerminalReply reply;
    *used = ParseReply(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &reply);
    return reply;
}

TEST(TerminalReplies, EachReplyAsTheTerminalSendsIt) {
    // a, b, c, d: DA1 class and sixel; DECRPM mode and state; sizes width and
    // height; graphics item, status, value and second value.
    const Case cases[] = {
        {"\x1b[?63;1;2;4;6;9;15;22c", 22, ReplyKind::DeviceAttributes, 63, 1, 0, 0},
        {"\x1b[?62;22c", 9, ReplyKind::DeviceAttributes, 62, 0, 0, 0},
        {"\x1b[?1;2c", 7, ReplyKind::DeviceAttributes, 1, 0, 0, 0},     // vt100 with options
        {"\x1b[?64;4cq", 8, ReplyKind::DeviceAttributes, 64, 1, 0, 0},  // a key after it
        {"\x1b[?2026;2$y", 11, ReplyKind::ModeReport, 2026, 2, 0, 0},
        {"\x1b[?1070;1$y", 11, ReplyKind::ModeReport, 1070, 1, 0, 0},
        {"\x1b[?2026;0$y", 11, ReplyKind::ModeReport, 2026, 0, 0, 0},
        {"\x1b[4;312;484t", 12, ReplyKind::TextAreaPixels, 484, 312, 0, 0},
        {"\x1b[6;20;8t", 9, ReplyKind::CellPixels, 8, 20, 0, 0},
        {"\x1b[?1;0;256S", 11, ReplyKind::GraphicsAttribute, 1, 0, 256, -1},
        {"\x1b[?2;0;1000;1000S", 17, ReplyKind::GraphicsAttribute, 2, 0, 1000, 1000},
        {"\x1b[?1;3;0S", 9, ReplyKind::GraphicsAttribute, 1, 3, 0, -1},     // failed
        {"\x1b[6;99999999;8t", 15, ReplyKind::CellPixels, 8, 65535, 0, 0},  // capped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        size_t used;
        const TerminalReply r = Parse(c.bytes, &used);
        EXPECT_EQ(used, c.used);
        // Must stop on a mismatch, since the switch below chooses the fields to compare by the
        // expected kind.
        ASSERT_EQ(r.kind, c.kind);
        switch (c.kind) {
            case ReplyKind::DeviceAttributes:
                EXPECT_EQ(r.deviceClass, c.a);
                EXPECT_EQ(r.sixel, c.b != 0);
                break;
            case ReplyKind::ModeReport:
                EXPECT_EQ(r.mode, c.a);
                EXPECT_EQ(r.state, c.b);
                break;
            case ReplyKind::TextAreaPixels:
            case ReplyKind::CellPixels:
                // The reply sends the height first, so 4;312;484t must give width 484 and height
                // 312.
                EXPECT_EQ(r.width, c.a);
                EXPECT_EQ(r.height, c.b);
                break;
            default:
                // Only graphics replies reach this branch. One that carries a single value, such
                // as ?1;0;256S, has -1 as its second value, which keeps it apart from a real 0.
                EXPECT_EQ(r.item, c.a);
                EXPECT_EQ(r.status, c.b);
                EXPECT_EQ(r.value, c.c);
                EXPECT_EQ(r.secondValue, c.d);
        }
    }
}

TEST(TerminalReplies, KeysNoiseAndOtherSequencesAreNoReplies) {
    const char* cases[] = {
        "q",
        "\x1b[A",
        "\x1b[1;5A",
        "\x1bOP",
        "\x1b[15~",
        "\x1b[2026;2$y",   // no '?'
        "\x1b[?2026$y",    // one number
        "\x1b[>0;276;0c",  // secondary attributes
        "\x1b[5;1;2t",     // not a size report
        "\x1b[?1;2\x07c",  // a control byte inside
        "\x1b[?1:2c",      // a colon
        "\x1b]11;rgb:0000/0000/0000\x07",
    };
    for (const char* bytes : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
        size_t used;
        const TerminalReply r = Parse(bytes, &used);
        EXPECT_EQ(used, 0u);
        EXPECT_EQ(r.kind, ReplyKind::None);
    }
}

TEST(TerminalReplies, EveryCutOffStartOfAReplyIsIncomplete) {
    const std::string whole = "\x1b[?63;1;2;4c";
    // The starts run from the lone Escape to everything but the final c, 1 to 11 of the 12 bytes.
    for (size_t n = 1; n < whole.size(); ++n) {
        size_t used;
        EXPECT_EQ(Parse(whole.substr(0, n), &used).kind, ReplyKind::Incomplete) << n;
        EXPECT_EQ(used, 0u);
    }
    size_t used;
    EXPECT_EQ(Parse("", &used).kind, ReplyKind::None);
    // A sequence that never ends is not waited for beyond MaxReplyBytes.
    const std::string endless = "\x1b[?" + std::string(MaxReplyBytes * 2, '1');
    EXPECT_EQ(Parse(endless, &used).kind, ReplyKind::None);
    EXPECT_EQ(Parse(endless.substr(0, MaxReplyBytes - 1), &used).kind, ReplyKind::Incomplete);
}

TEST(TerminalReplies, ManyParametersAreReadAndTheFirstOnesKept) {
    std::string bytes = "\x1b[?65";
    for (int i = 0; i < 40; ++i) {
        // The 4 is the 32nd number, after the 65 and thirty 1s, so the test holds while fewer than
        // 32 are kept. The rest are still read past, which is why all 86 bytes count as used.
        bytes += i == 30 ? ";4" : ";1";
    }
    bytes += "c";
    size_t used;
    const TerminalReply r = Parse(bytes, &used);
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(r.kind, ReplyKind::DeviceAttributes);
    EXPECT_FALSE(r.sixel) << "the 4 came after the numbers kept";
}

TEST(TerminalReplies, AnswersAddUpReplyByReply) {
    TerminalAnswers a = NoAnswers();
    EXPECT_FALSE(a.deviceAttributes);
    EXPECT_EQ(a.registers, -1);
    // The order matters: the failed ?1;3;0S and the zero size 6;0;0t come after good answers to
    // the same questions, so a wrong overwrite would show. Each string is one whole reply, so used
    // is not needed to step on.
    const char* replies[] = {"\x1b[?2026;2$y", "\x1b[6;16;8t",    "\x1b[4;800;1280t",
                             "\x1b[?1070;1$y", "\x1b[?1;0;1024S", "\x1b[?2;0;1000;900S",
                             "\x1b[?1;3;0S",   "\x1b[6;0;0t",     "\x1b[?62;4c"};
    for (const char* bytes : replies) {
        size_t used;
        NoteReply(a, Parse(bytes, &used));
    }
    EXPECT_TRUE(a.deviceAttributes);
    EXPECT_TRUE(a.sixel);
    EXPECT_EQ(a.synchronizedOutput, 2);
    EXPECT_EQ(a.privateRegisters, 1);
    EXPECT_EQ(a.cellWidth, 8) << "a size of 0 changes nothing";
    EXPECT_EQ(a.cellHeight, 16);
    EXPECT_EQ(a.areaWidth, 1280);
    EXPECT_EQ(a.areaHeight, 800);
    EXPECT_EQ(a.registers, 1024) << "a failed setting changes nothing";
    EXPECT_EQ(a.sixelWidth, 1000);
    EXPECT_EQ(a.sixelHeight, 900);
}

}  // namespace
