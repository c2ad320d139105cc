// terminal_study_keys_test.cpp - the study keys as a terminal sends them, through the terminal's
// key decoder and the study's key table.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hosts/terminal/key_decoder.h"
#include "tests/study/study_key_cases.h"

namespace {

// The bytes an xterm-like terminal sends for each key; each key alone, with
// the decoder's wait for a lone Escape let run out.
std::vector<int> Characters(const std::vector<std::string>& keys) {
    const std::map<std::string, std::string> bytes = {
        {"Space", " "},        {"Right", "\x1b[C"}, {"Left", "\x1bOD"}, {"PageDown", "\x1b[6~"},
        {"PageUp", "\x1b[5~"}, {"Home", "\x1b[H"},  {"Enter", "\r"},    {"Escape", "\x1b"},
    };
    KeyDecoder decoder{};
    KeyQueue queue{};
    std::vector<int> characters;
    int64_t now = 0;
    for (const std::string& key : keys) {
        const std::string sent = bytes.count(key) ? bytes.at(key) : key;
        KeyDecoderFeed(decoder, reinterpret_cast<const uint8_t*>(sent.data()),
                       static_cast<int>(sent.size()), now, queue);
        now += 2 * KeyEscapeWaitNs;
        KeyDecoderFlush(decoder, now, queue);
        while (!KeyQueueEmpty(queue)) {
            characters.push_back(KeyQueuePop(queue));
        }
    }
    return characters;
}

TEST(TerminalStudyKeys, EveryStudyKeyAsTheTerminalSendsIt) {
    for (const StudyKeyCase& c : StudyKeyCases) {
        ExpectStudyKeyCase(c, Characters(c.keys));
    }
}

}  // namespace
