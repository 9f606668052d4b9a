/*
 * Builds the frames, reference formulas and tool helpers that image tests share. An image keeps
 * its planes in one vector filled with 0xA5, and the drawing functions write visible samples only,
 * so a later guard check shows whether a conversion wrote outside them. Ref565 and LumaOf565 work
 * out values by formula, and Psnr reduces two sample arrays to one score. The tool and scratch
 * helpers use the shell and the current folder, so their results depend on where the test runs.
 */
#include "imgframes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGap = 64;

// Each step can be undone modulo 2^32 (a shift-xor or an odd multiplier), so different inputs give
// different results; equal samples arise only when a caller cuts the result down.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}
}  // namespace

TestPlanar::TestPlanar(int32_t w, int32_t h, int32_t pitch, bool yuv422, int32_t shift) {
  chroma_rows = yuv422 ? h : (h + 1) / 2;
  const size_t ysize = static_cast<size_t>(pitch) * h;
  const size_t csize = static_cast<size_t>((pitch + 1) / 2) * chroma_rows;
  // Provisional size; the exact one follows once v_off is known. A 3 x 3 image of pitch 3 gets
  // offsets 64, 140 and 208 and ends at 276 bytes.
  buf.assign(kGap * 4 + ysize + 2 * csize + 16, kGuard);
  y_off = kGap + shift;
  u_off = (y_off + ysize + kGap + 3) / 4 * 4 + shift;
  v_off = (u_off + csize + kGap + 3) / 4 * 4 + shift;
  buf.resize(v_off + csize + kGap, kGuard);
  // img holds raw pointers into buf, so buf must have its final size by now and must not be
  // resized later.
  img = ImgPlanes::Planar(buf.data() + y_off, buf.data() + u_off, buf.data() + v_off, w, h, pitch);
}

bool TestPlanar::GuardsIntact(bool yuv422) const {
  const int32_t w = img.width, h = img.height, cw = (w + 1) / 2;
  const int32_t ch = yuv422 ? h : (h + 1) / 2;
  // Padding at the end of a row is left unmarked, so it is checked like the gaps between planes.
  std::vector<bool> inside(buf.size(), false);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) inside[y_off + static_cast<size_t>(y) * img.pitch + x] = true;
  for (size_t off : {u_off, v_off})
    for (int32_t y = 0; y < ch; ++y)
      for (int32_t x = 0; x < cw; ++x) inside[off + static_cast<size_t>(y) * cpitch() + x] = true;
  for (size_t i = 0; i < buf.size(); ++i)
    if (!inside[i] && buf[i] != kGuard) return false;
  return true;
}

TestPacked::TestPacked(int32_t w, int32_t h, int32_t pitch, int32_t bpp_, int32_t shift)
    : bpp(bpp_) {
  off = kGap + shift;
  buf.assign(off + static_cast<size_t>(pitch) * h * bpp + kGap, kGuard);
  img = ImgPlanes::Packed(buf.data() + off, w, h, pitch);
}

uint16_t TestPacked::Pixel565(int32_t x, int32_t y) const {
  const uint8_t* p = img.pixels + (static_cast<size_t>(y) * img.pitch + x) * 2;
  return static_cast<uint16_t>(p[0] | p[1] << 8);  // byteorder-ok: in-memory pixel
}

bool TestPacked::GuardsIntact() const {
  for (size_t i = 0; i < buf.size(); ++i) {
    const bool before = i < off;
    // Wraps to a huge value while i < off; `before` keeps that value from counting.
    const size_t rel = i - off;
    const size_t row_bytes = static_cast<size_t>(img.pitch) * bpp;
    const bool after = !before && rel >= row_bytes * img.height;
    const bool pad = !before && !after && rel % row_bytes >= static_cast<size_t>(img.width) * bpp;
    if ((before || after || pad) && buf[i] != kGuard) return false;
  }
  return true;
}

void DrawNoise(TestPlanar& f, uint32_t seed) {
  const int32_t w = f.img.width, h = f.img.height;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      f.Y(x, y) = static_cast<uint8_t>((Hash(seed * 7919u + y * 4099u + x) & 31) * 8);
  for (int32_t y = 0; y < f.chroma_rows; ++y)
    for (int32_t x = 0; x < (w + 1) / 2; ++x) {
      f.U(x, y) = static_cast<uint8_t>(Hash(seed * 31u + 0x10000u + y * 977u + x));
      f.V(x, y) = static_cast<uint8_t>(Hash(seed * 131u + 0x20000u + y * 983u + x));
    }
}

void DrawSmooth(TestPlanar& f) {
  const int32_t w = f.img.width, h = f.img.height;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Luma depends on the relative position, so frames of different sizes show the same picture.
      const double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
      // Kept inside 40..200 so RGB565 output never saturates a channel.
      const double v = 115 + 55 * std::sin(6.0 * fx + 1.0) * std::cos(4.0 * fy) + 25 * fy;
      f.Y(x, y) = static_cast<uint8_t>(std::lround(std::clamp(v, 40.0, 200.0)));
    }
  for (int32_t y = 0; y < f.chroma_rows; ++y)
    for (int32_t x = 0; x < (w + 1) / 2; ++x) {
      f.U(x, y) = static_cast<uint8_t>(128 + 20 * std::sin(0.1 * x + 0.07 * y));
      f.V(x, y) = static_cast<uint8_t>(128 + 20 * std::cos(0.08 * x - 0.05 * y));
    }
}

uint16_t Ref565(int32_t y, int32_t cb, int32_t cr, RefCarry& k) {
  // Eight fraction bits. The carry is the low bits of the previous sum before clamping: Y 0 with
  // neutral chroma gives -19, whose low three bits are 5, so the next pixel starts from -14 and
  // still clamps to 0.
  const int32_t l = 298 * (y - 16);
  const int32_t vb = ((l + 517 * (cb - 128)) >> 8) + (k.b & 7);
  const int32_t vg = ((l - 100 * (cb - 128) - 208 * (cr - 128)) >> 8) + (k.g & 3);
  const int32_t vr = ((l + 409 * (cr - 128)) >> 8) + (k.r & 7);
  k = {vb, vg, vr};
  auto c = [](int32_t v) { return std::clamp(v, 0, 255); };
  return static_cast<uint16_t>((c(vr) >> 3) << 11 | (c(vg) >> 2) << 5 | (c(vb) >> 3));
}

uint8_t LumaOf565(uint16_t p) {
  const int32_t r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
  // Replication maps the full field to 255 (31 gives 248 | 7), so white comes out as 235 and black
  // as 16.
  const double r = (r5 << 3 | r5 >> 2), g = (g6 << 2 | g6 >> 4), b = (b5 << 3 | b5 >> 2);
  const double y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0;
  return static_cast<uint8_t>(std::lround(std::clamp(y, 0.0, 255.0)));
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Unequal or empty inputs score 0, so a missing file fails a minimum-score check.
  if (a.size() != b.size() || a.empty()) return 0;
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) se += (a[i] - b[i]) * (a[i] - b[i]);
  // Identical data would divide by zero; 99 stands for a perfect match.
  if (se == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * a.size() / se);
}

bool HaveTool(const std::string& name) {
  return std::system((name + " -version > /dev/null 2>&1").c_str()) == 0;
}

int RunTool(const std::string& command) {
  const int rc = std::system((command + " >> imageproc_tools.log 2>&1").c_str());
  // -1 means no child process could be started; otherwise the exit code is unpacked from the wait
  // status.
  return rc == -1 ? -1 : WEXITSTATUS(rc);
}

std::string ScratchDir(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::current_path() / "imageproc_scratch" / name;
  // Emptied first, so output left by an earlier run cannot pass for a new result.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  // The temporary stream closes at the end of this statement, so a tool started next finds the
  // data flushed.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
