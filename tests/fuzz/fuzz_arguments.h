// fuzz_arguments.h - a fuzzer's bytes as a command line: the words between
// NUL bytes, after the program's name.
//
//   FuzzArguments words(data, size, "trefoil");
//   Parse(words.count(), words.argv());
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FuzzArguments {
  public:
    FuzzArguments(const uint8_t* data, size_t size, const char* program) {
        words_.emplace_back(program);
        std::string word;
        for (size_t i = 0; i < size; ++i) {
            if (data[i] == 0) {
                words_.push_back(word);
                word.clear();
            } else {
                word.push_back(static_cast<char>(data[i]));
            }
        }
        if (!word.empty()) {
            words_.push_back(word);
        }
        for (const std::string& w : words_) {
            pointers_.push_back(w.c_str());
        }
        pointers_.push_back(nullptr);
    }
    int count() const { return static_cast<int>(words_.size()); }
    const char* const* argv() const { return pointers_.data(); }

  private:
    std::vector<std::string> words_;
    std::vector<const char*> pointers_;
};
