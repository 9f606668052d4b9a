// The shell's stand-in artwork: one generated 16-bit bitmap for each of the
// shell's 157 image names, sized by what the name is (full-screen
// backgrounds, bars, buttons, icons, animation frames, pop-ups), a frame
// and a fill coloured from the name, lighter for the pressed and highlighted
// faces ("_d", "_h", "_s"), rounded corners in the colour key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/shellimagepack.h"

struct PgfArtSize {
  uint16_t width, height;
};

PgfArtSize PgfArtSizeFor(const std::string& name);
// The RGB565 rows of the named image.
std::vector<uint8_t> PgfArtPixels(const std::string& name);
// Every name of the shell's table, in its order.
ShellImagePackWriter PgfArtPack();
