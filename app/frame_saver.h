// frame_saver.h - study mode's s key in trefoil: the frame on screen saved as
// trefoil-NNNNNN.png in the current folder, with the palette the demo loaded.
//
//   UseHost(RecordingPalette(*host));   // the same host; the palette is noted on the way
//   choice.save = SaveShownFrame;       // driver/study_run.h
//
// The palette is noted as the demo sets it, entry by entry, since a host
// keeps it in its own form. The file never replaces another (picture/png/png_save.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/host.h"

// A table that forwards every call to host and notes each palette entry set.
const Host& RecordingPalette(const Host& host);

// Saves HostScreen as trefoil-NNNNNN.png (n with at least six digits), and
// says in note which file it wrote, or why it could not.
bool SaveShownFrame(int64_t n, char* note, size_t size);
