// Test images for the transform library: owned planar and packed buffers
// with guard bytes around them, the drawn test frames, an independent
// RGB565 formula, PSNR, and running outside tools (ImageMagick, ffmpeg).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imageproc/imgplanes.h"

// A planar image whose planes sit in one buffer with guard bytes before,
// between and after them; `extra` pixels of padding end every row.
struct TestPlanar {
  std::vector<uint8_t> buf;
  ImgPlanes img;
  int32_t chroma_rows = 0;
  size_t y_off = 0, u_off = 0, v_off = 0;

  // yuv422 gives the chroma planes one row per luma row. `shift` moves
  // the planes off 4-byte alignment by that many bytes.
  TestPlanar(int32_t w, int32_t h, int32_t pitch, bool yuv422 = false, int32_t shift = 0);
  int32_t cpitch() const { return (img.pitch + 1) / 2; }
  uint8_t& Y(int32_t x, int32_t y) { return img.y[y * img.pitch + x]; }
  uint8_t& U(int32_t x, int32_t y) { return img.u[y * cpitch() + x]; }
  uint8_t& V(int32_t x, int32_t y) { return img.v[y * cpitch() + x]; }
  // Every byte outside width x height (and the chroma size) still 0xA5.
  bool GuardsIntact(bool yuv422) const;
};

// A packed image of `bpp` bytes a pixel, guard bytes around it.
struct TestPacked {
  std::vector<uint8_t> buf;
  ImgPlanes img;
  int32_t bpp;
  size_t off;
  TestPacked(int32_t w, int32_t h, int32_t pitch, int32_t bpp, int32_t shift = 0);
  uint16_t Pixel565(int32_t x, int32_t y) const;
  bool GuardsIntact() const;
};

// Hashed samples: every position distinct enough for an index oracle,
// luma in 32 levels so equal horizontal pairs occur often.
void DrawNoise(TestPlanar& f, uint32_t seed);
// Smooth luma and chroma (gentle gradients and waves) for PSNR checks.
void DrawSmooth(TestPlanar& f);

// RGB565 of one sample by the BT.601 formula, with the row's carries.
struct RefCarry {
  int32_t b = 0, g = 0, r = 0;
};
uint16_t Ref565(int32_t y, int32_t cb, int32_t cr, RefCarry& k);
// Luma of an RGB565 pixel, widened by replication, BT.601 video range.
uint8_t LumaOf565(uint16_t p);

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// Outside tools.
bool HaveTool(const std::string& name);           // runs "name -version"
int RunTool(const std::string& command);          // exit status; output to a log
std::string ScratchDir(const std::string& name);  // fresh folder under the test's working folder
void WriteFile(const std::string& path, const std::vector<uint8_t>& data);
std::vector<uint8_t> ReadFile(const std::string& path);
