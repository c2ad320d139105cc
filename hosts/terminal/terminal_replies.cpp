// Recognises the terminal's answers to the host's questions among the bytes
// that arrive on its input.
#include "hosts/terminal/terminal_replies.h"

namespace {

// Reads one escape sequence at the front of the input into a TerminalReply and gathers such
// replies into a TerminalAnswers. ParseReply first scans the bytes into a local Sequence and only
// then compares its markers, final byte and number count with the known shapes, so a well-formed
// key sequence fails at the last step. The caller starts from NoAnswers, hands the parsed replies
// to NoteReply one by one, and drops as many bytes as ParseReply returned.
constexpr uint8_t Esc = 0x1B;

struct Sequence {
    bool question;  // ESC [ ?
    bool dollar;    // an intermediate '$'
    bool other;     // any other intermediate or private byte
    int count;      // numbers kept
    int numbers[MaxReplyNumbers];
    uint8_t final;
};

// A parameter that was not sent reads as -1, which keeps it apart from one sent as 0.
int Number(const Sequence& s, int i) {
    return i < s.count ? s.numbers[i] : -1;
}

}  // namespace

size_t ParseReply(const uint8_t* bytes, size_t count, TerminalReply* reply) {
    *reply = TerminalReply{};
    if (count == 0 || bytes[0] != Esc) {
        return 0;
    }
    // A lone ESC may be a key or the start of a reply; the caller has to decide how long to wait
    // for more.
    if (count == 1) {
        reply->kind = ReplyKind::Incomplete;
        return 0;
    }
    if (bytes[1] != '[') {
        return 0;
    }
    Sequence s{};
    bool inNumber = false;
    size_t i = 2;
    for (;; ++i) {
        if (i == count) {
            // Input that runs out after 127 bytes can still become a reply; at 128 the kind stays
            // None, so the caller does not wait for ever on an endless sequence.
            if (i < MaxReplyBytes) {
                reply->kind = ReplyKind::Incomplete;
            }
            return 0;
        }
        if (i >= MaxReplyBytes) {
            return 0;
        }
        const uint8_t b = bytes[i];
        if (b >= '0' && b <= '9') {
            if (!inNumber) {
                if (s.count < MaxReplyNumbers) {
                    s.numbers[s.count] = 0;
                }
                // The count goes on past MaxReplyNumbers, so the digits of a surplus parameter
                // fall outside the array test below instead of being added to the last number
                // kept.
                ++s.count;
                inNumber = true;
            }
            const int at = s.count - 1;
            if (at < MaxReplyNumbers) {
                // Clamping at each digit keeps v at 655359 or less, so it cannot overflow: 70000
                // becomes 65535, and a further digit leaves it there.
                const int v = s.numbers[at] * 10 + (b - '0');
                s.numbers[at] = v > 65535 ? 65535 : v;
            }
        } else if (b == ';') {
            if (!inNumber) {
                if (s.count < MaxReplyNumbers) {
                    s.numbers[s.count] = 0;  // an empty parameter: 0
                }
                ++s.count;
            }
            inNumber = false;
        } else if (b == '?' && i == 2) {
            s.question = true;
        } else if (b == '$') {
            s.dollar = true;
        } else if (b >= 0x20 && b <= 0x3F) {
            // Another parameter or private byte (':', '<', '=', '>', '?'
            // further on), or another intermediate byte.
            s.other = true;
        } else if (b >= 0x40 && b <= 0x7E) {
            s.final = b;
            break;
        } else {
            return 0;  // a control byte in the middle: not a reply
        }
    }
    // From here on the count is used as a bound on numbers, so it must not exceed the array.
    if (s.count > MaxReplyNumbers) {
        s.count = MaxReplyNumbers;
    }
    const size_t used = i + 1;
    if (s.other) {
        return 0;
    }
    // ESC [ ? 62 ; 4 c gives class 62 with sixel true and uses 8 bytes. The first number is the
    // class, so a 4 there does not count as sixel.
    if (s.question && !s.dollar && s.final == 'c' && s.count >= 1) {
        reply->kind = ReplyKind::DeviceAttributes;
        reply->deviceClass = s.numbers[0];
        for (int k = 1; k < s.count; ++k) {
            reply->sixel = reply->sixel || s.numbers[k] == 4;
        }
        return used;
    }
    if (s.question && s.dollar && s.final == 'y' && s.count == 2) {
        reply->kind = ReplyKind::ModeReport;
        reply->mode = s.numbers[0];
        reply->state = s.numbers[1];
        return used;
    }
    // The height comes before the width: ESC [ 6 ; 16 ; 8 t is a cell 8 wide and 16 high.
    if (!s.question && !s.dollar && s.final == 't' && s.count == 3 &&
        (s.numbers[0] == 4 || s.numbers[0] == 6)) {
        reply->kind = s.numbers[0] == 4 ? ReplyKind::TextAreaPixels : ReplyKind::CellPixels;
        reply->height = s.numbers[1];
        reply->width = s.numbers[2];
        return used;
    }
    if (s.question && !s.dollar && s.final == 'S' && s.count >= 2) {
        reply->kind = ReplyKind::GraphicsAttribute;
        reply->item = s.numbers[0];
        reply->status = s.numbers[1];
        reply->value = Number(s, 2);
        reply->secondValue = Number(s, 3);
        return used;
    }
    return 0;
}

// Unknown is -1 because 0 is itself an answer for a mode: not recognised.
TerminalAnswers NoAnswers() {
    TerminalAnswers a{};
    a.cellWidth = a.cellHeight = a.areaWidth = a.areaHeight = -1;
    a.synchronizedOutput = a.privateRegisters = a.registers = -1;
    a.sixelWidth = a.sixelHeight = -1;
    return a;
}

void NoteReply(TerminalAnswers& a, const TerminalReply& r) {
    switch (r.kind) {
        case ReplyKind::DeviceAttributes:
            a.deviceAttributes = true;
            a.sixel = r.sixel;
            break;
        case ReplyKind::ModeReport:
            if (r.mode == 2026) {
                a.synchronizedOutput = r.state;
            } else if (r.mode == 1070) {
                a.privateRegisters = r.state;
            }
            break;
        case ReplyKind::CellPixels:
            // A size with a zero in it is ignored, so what was known before, or -1, stays.
            if (r.width > 0 && r.height > 0) {
                a.cellWidth = r.width;
                a.cellHeight = r.height;
            }
            break;
        case ReplyKind::TextAreaPixels:
            if (r.width > 0 && r.height > 0) {
                a.areaWidth = r.width;
                a.areaHeight = r.height;
            }
            break;
        case ReplyKind::GraphicsAttribute:
            if (r.status != 0) {
                break;
            }
            if (r.item == 1 && r.value > 0) {
                a.registers = r.value;
            } else if (r.item == 2 && r.value > 0 && r.secondValue > 0) {
                a.sixelWidth = r.value;
                a.sixelHeight = r.secondValue;
            }
            break;
        default:
            break;
    }
}
