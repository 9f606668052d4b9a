// The shell's artwork: one 16-bit bitmap for each of the shell's 157 image
// names, read from the build's renderings of art/art.manifest
// (ART_DIR/shell/NAME.png), at the size its screens place the name; clear
// pixels take the pack's colour key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/shellimagepack.h"

struct PgfArtSize {
  uint16_t width, height;
};

PgfArtSize PgfArtSizeFor(const std::string& name);
// The RGB565 rows of the named image as rendered into `artDir`; empty with
// a message in `error` when the rendering is missing or of another size.
std::vector<uint8_t> PgfArtPixels(const std::string& artDir, const std::string& name,
                                  std::string* error);
// Every name of the shell's table, in its order; false with a message when
// one is missing.
bool PgfArtPack(const std::string& artDir, ShellImagePackWriter* pack, std::string* error);
// The same from the build's own renderings (the tests' and tools' pack);
// a missing image stops the program with its message.
ShellImagePackWriter PgfArtPack();
