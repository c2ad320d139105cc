// output_target.h - what --output names, and so how the frames reach it.
//
//   CaptureTarget target;
//   if (!OpenCaptureTarget(options, &target, &error)) { ... }   // error: one line
//   switch (target.kind) { ... }
//   CloseCaptureTarget(&target);
//
// Kinds:
//   Folder  png, raw: a folder (the path as given): a file per frame. A missing
//           folder whose parent folder exists is to be made (makeFolder):
//           MakeCaptureFolder makes it when the writing starts, and
//           RemoveCaptureFolder removes it again if the run left it empty.
//   File    a regular file, or a name not taken yet: one file, written under a
//           temporary name and renamed into place. A symbolic link is followed,
//           so the link stays and the file it points at is replaced; folder and
//           name are then those of that file. Not a link of another user's in
//           a sticky folder that anyone may write, such as /tmp (unless that
//           user owns the folder): that is refused. png and raw are written to a
//           file only under a name with their own extension.
//   Stream  "-" (standard output), a FIFO or a character device, perhaps
//           through a symbolic link: opened here (before any frame is drawn)
//           and written straight, in order, never replaced. A terminal is
//           refused: the bytes are binary.
// Anything else (a block device, a socket, a link to nothing) is refused and
// left as it is. Messages name the path as given, or "standard output".
#pragma once

#include <string>

#include "tools/capture/capture_options.h"

enum class TargetKind { Folder, File, Stream };

struct CaptureTarget {
    TargetKind kind = TargetKind::Folder;
    std::string shown;   // for messages
    std::string folder;  // Folder, File: where the files go
    std::string name;    // File: the file's name in folder
    int fd = -1;         // Stream: open for writing
    bool standardOutput = false;
    bool makeFolder = false;  // Folder: missing, to be made by MakeCaptureFolder
};

bool OpenCaptureTarget(const CaptureOptions& options, CaptureTarget* target, std::string* error);
void CloseCaptureTarget(CaptureTarget* target);

// For a Folder target with makeFolder: makes the folder and forces its entry
// in the parent to the disk; clears makeFolder when someone else made it
// first. RemoveCaptureFolder removes a folder this run made, if it holds
// nothing.
bool MakeCaptureFolder(CaptureTarget* target, std::string* error);
void RemoveCaptureFolder(const CaptureTarget& target);
