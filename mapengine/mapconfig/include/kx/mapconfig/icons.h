// Reader of the 4-bit icon files ("bmp4bit.ICS", "bbmp4bit.ICS").
#pragma once

#include <cstdint>
#include <vector>

struct kxIconRecord_t {
  uint32_t first;  // the fields without a meaning here go to the drawing side
  uint16_t second;
  uint16_t third;
  uint32_t fourth;
  uint16_t width;
  uint16_t height;
  uint8_t fifth;
  uint8_t bitsPerPixel;
  std::vector<uint8_t> planeA;
  std::vector<uint8_t> planeB;
};

// Reads one icon from the given file (through the engine's file hooks):
// icon | mapIndex << 16, or -1. Count, offsets and plane sizes are checked
// against the file's size before anything is allocated. Without a path the
// map of the current catalogue names its own icon file ("bmp4bit.ICS", else
// "bbmp4bit.ICS", inside its image or else in its folder).
int32_t kxReadIcon(kxIconRecord_t* out, uint32_t icon, const char* path, int32_t mapIndex);
