// png_save.h - one frame saved as a new PNG file beside the others, never
// replacing one: what study mode's s key does.
//
//   std::string saved, error;
//   if (SaveNewPng("trefoil-001234", HostScreen, palette8, &saved, &error)) ...
//       // saved: "trefoil-001234.png", or "trefoil-001234-2.png" when that was taken
//
// The picture is the frame as it stands, 320x200 indices with the 256-entry
// palette (png_writer.h, scale 1). It is written under a temporary name in the
// same folder, forced to the disk, and then linked to the first free name of
// stem.png, stem-2.png, ... stem-99.png, which no other program can take
// meanwhile; a file under the final name is always whole. Its mode is 0666
// less the umask, like any new file.
#pragma once

#include <cstdint>
#include <string>

bool SaveNewPng(const std::string& stem, const uint8_t* frame, const uint8_t* palette8,
                std::string* saved, std::string* error);
