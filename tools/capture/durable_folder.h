// durable_folder.h - files written in one folder under temporary names, then
// made durable and renamed into place in batches.
//
//   static DurableFolder folder;    // holds a batch of names: keep it off small stacks
//   if (!DurableFolderOpen("shots", "", &folder, &error)) { ... }
//   for each file:
//       int fd;
//       if (!DurableFileBegin(&folder, "frame-000012.raw", &fd, &error)) { ... }
//       ... write to fd ...
//       written ? DurableFileEnd(&folder) : DurableFileDrop(&folder);
//   (Several files may be begun before the first is ended: DurableFileEnd
//   finishes the oldest file being written, DurableFileDrop drops them all.)
//       if (DurableCommitDue(&folder) && !DurableCommit(&folder, &error)) { ... }
//   if (!DurableCommit(&folder, &error)) { ... }   // the rest
//   DurableFolderClose(&folder);                  // drops anything not committed
//
// Each file is written to a hidden temporary beside its final name
// (".<name>.tmp-XXXXXX", the name shortened if need be so that it fits in
// NAME_MAX). A finished file waits, open, with its write-back already started.
// DurableCommit forces every waiting file to the disk (fdatasync), renames
// each one that made it over its final name and then forces the folder itself
// to the disk, so the renames last too. Whatever is visible under a final
// name is therefore complete, even after a power cut. A commit is due every
// DurableBatchFiles files or DurableBatchSeconds after the first waiting one.
//
// A final name that exists and is not a regular file (a folder, a FIFO, a
// device, a socket, or a symbolic link to one of those) is refused rather than
// replaced; so is a regular file this user may not write (access(W_OK)). A
// regular file, or a symbolic link to one, is replaced: a file by one with its
// permissions, and its owner and group where the system permits.
//
// Errors are one line, "cannot write PATH: REASON", PATH being the file as the
// folder was given ("shots/frame-000012.raw"), or shownAs when the folder holds
// one file that was named some other way (a path through a symbolic link, say,
// or "knot.gif" for "./knot.gif"). Nothing here handles signals:
// the caller holds them back while temporaries exist (see stop_signals.h).
// At most DurableWritingFiles files are being written at a time; the folder
// keeps no other state.
#pragma once

#include <chrono>
#include <climits>
#include <string>

inline constexpr int DurableBatchFiles = 256;
inline constexpr int DurableWritingFiles = 8;
inline constexpr double DurableBatchSeconds = 0.5;

struct DurableFile {
    int fd = -1;
    char temporary[NAME_MAX + 1];
    char final[NAME_MAX + 1];
};

struct DurableFolder {
    std::string path;     // as given
    std::string shownAs;  // see above; empty for a folder of many files
    int fd = -1;
    int waiting = 0;  // finished files in files[0 .. waiting - 1]
    int writing = 0;  // files being written, oldest first, in files[waiting ..]
    std::chrono::steady_clock::time_point firstWaiting;
    DurableFile files[DurableBatchFiles + DurableWritingFiles];
};

bool DurableFolderOpen(const std::string& path, const std::string& shownAs, DurableFolder* folder,
                       std::string* error);
void DurableFolderClose(DurableFolder* folder);

bool DurableFileBegin(DurableFolder* folder, const char* name, int* fd, std::string* error);
void DurableFileEnd(DurableFolder* folder);
void DurableFileDrop(DurableFolder* folder);

// From a signal handler, in a process about to end: removes every temporary
// the folder has made and not yet renamed or removed. Only async-signal-safe
// calls; it changes nothing in the folder's state.
void DurableFolderRemoveTemporaries(const DurableFolder* folder);

bool DurableCommitDue(const DurableFolder* folder);
bool DurableCommit(DurableFolder* folder, std::string* error);

// "shots/frame-000012.raw" from "shots" (or "shots/") and "frame-000012.raw";
// a folder "" gives the name alone.
std::string PathInFolder(const std::string& folder, const std::string& name);

// The hidden temporary's name for a final name, before its random suffix:
// ".<name>.tmp-", the name cut (at a character boundary) so that the whole,
// with its six suffix characters, fits in NAME_MAX bytes. Writes it to out
// (NAME_MAX + 1 bytes) and returns its length.
size_t TemporaryPrefix(const char* name, char* out);
