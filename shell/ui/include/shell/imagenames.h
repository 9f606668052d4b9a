// The shell's 157 bitmap names ("b_Back1.bmp" ... the sixteen progress
// indicator frames), by index: the screens name their images through it and
// the image pack is written from it. The names are 8-bit texts.
#pragma once

#include <cstdint>

constexpr uint32_t kShellImageCount = 157;

// The name at the low 16 bits of `index`; null past the table.
const char* ShellImageName(uint32_t index);
