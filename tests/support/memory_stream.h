// memory_stream.h - a stdio stream that writes into memory, for tests of code
// that prints to a FILE*.
//
//   MemoryStream out;
//   PrintSomething(out.file());
//   std::string text = out.Take();  // closes the stream; everything written
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

class MemoryStream {
  public:
    MemoryStream() : file_(open_memstream(&text_, &size_)) {}
    ~MemoryStream() {
        Close();
        std::free(text_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::FILE* file() const { return file_; }

    // Closes the stream and gives what was written to it.
    std::string Take() {
        Close();
        return text_ != nullptr ? std::string(text_, size_) : std::string();
    }

  private:
    void Close() {
        if (file_ != nullptr) {
            std::fclose(file_);
            file_ = nullptr;
        }
    }

    char* text_ = nullptr;
    size_t size_ = 0;
    std::FILE* file_;
};
