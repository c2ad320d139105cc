// Fuzzes the parser of what a terminal answers: whatever the bytes, every
// reply is read within them, the numbers kept within bounds, and walking them
// reply by reply (a byte at a time where none starts) comes to their end.
#include <cstdlib>

#include "hosts/terminal/terminal_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TerminalAnswers answers = NoAnswers();
    size_t at = 0;
    while (at < size) {
        TerminalReply reply{};
        const size_t used = ParseReply(data + at, size - at, &reply);
        if (used > size - at || used > MaxReplyBytes) {
            std::abort();
        }
        const int numbers[] = {reply.deviceClass, reply.mode,   reply.state,
                               reply.width,       reply.height, reply.item,
                               reply.status,      reply.value,  reply.secondValue};
        for (int n : numbers) {
            if (n < -1 || n > 65535) {
                std::abort();
            }
        }
        if (reply.kind == ReplyKind::Incomplete) {
            break;  // the rest would come later
        }
        NoteReply(answers, reply);
        at += used > 0 ? used : 1;
    }
    if (answers.cellWidth > 65535 || answers.sixelWidth > 65535) {
        std::abort();
    }
    return 0;
}
