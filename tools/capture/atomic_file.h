// atomic_file.h - writing a file so that it appears whole or not at all.
//
//   AtomicFile file;
//   std::string error;
//   if (!AtomicOpen("shots/frame-000000.png", &file, &error)) { ... }
//   std::fwrite(bytes, 1, n, file.stream);     // or hand file.stream to a library
//   if (!AtomicCommit(&file, &error)) { ... }  // or AtomicAbandon(&file)
//
// The bytes go to a hidden temporary file in the same folder as the final path
// (".<name>.tmp-XXXXXX"); AtomicCommit flushes it, forces it to the disk and
// renames it over the final name. Any failure removes the temporary, so neither
// a partial file under the final name nor a stray temporary is left behind.
// Errors are one line naming the final path and the reason.
//
// RemoveTemporaryOnSignal() makes SIGINT, SIGTERM and SIGHUP remove the
// temporary that is open at that moment before the program dies. One atomic
// file is open at a time.
#pragma once

#include <cstdio>
#include <string>

struct AtomicFile {
    FILE* stream = nullptr;
    std::string finalPath;
    std::string temporaryPath;
};

bool AtomicOpen(const std::string& path, AtomicFile* file, std::string* error);
bool AtomicCommit(AtomicFile* file, std::string* error);
void AtomicAbandon(AtomicFile* file);

void RemoveTemporaryOnSignal();
