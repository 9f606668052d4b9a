// A canvas that draws nothing and logs every call, one line per call, for
// the primitive tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/raster/canvas.h"

namespace kx_mapview_test {

// Turns each drawing call into one line of text in calls: a tag, points as x,y and values behind
// letters such as c for colour, so that a test can check what was drawn and in which order. The
// tag is often not the method's name: DrawThinLineBold writes Alt and DrawTickLine writes Railway.
// Tests read calls directly or filter it through Only and Count, and clear it when just the later
// calls matter. Clip, opacity and pixel access leave no line.
class RecordingCanvas final : public kxCCanvas {
 public:
  RecordingCanvas(int32_t width = 480, int32_t height = 272) : w_(width), h_(height) {}
  std::vector<std::string> calls;

  // Calls whose text starts with the prefix.
  std::vector<std::string> Only(const std::string& prefix) const {
    std::vector<std::string> out;
    // rfind from position 0 can match at the start of the text and nowhere else. "Dot" therefore
    // skips DoubleDotted lines but takes Dotted ones, and "Fill" takes FillClip, FillPattern and
    // FillShaded too unless the prefix goes on, as in "Fill [".
    for (const std::string& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  size_t Count(const std::string& prefix) const { return Only(prefix).size(); }

  // Log returns nothing, so the comma operator supplies the 0 after the line is written.
  int AdvancePatterns() override { return Log("AdvancePatterns"), 0; }
  int RetreatPatterns() override { return Log("RetreatPatterns"), 0; }
  // Colours are logged in decimal: a test that draws with 0x39E7 has to look for c14823.
  void FillClip(uint32_t c) override { Log("FillClip " + S(c)); }
  void DrawDot(int32_t x, int32_t y, int32_t d, uint32_t c) override {
    Log("Dot " + P(x, y) + " d" + S(d) + " c" + S(c));
  }
  void DrawThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c) override {
    Log("Thin " + P(x0, y0) + " " + P(x1, y1) + " c" + S(c));
  }
  void DrawThinLineBold(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c) override {
    Log("Alt " + P(x0, y0) + " " + P(x1, y1) + " c" + S(c));
  }
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w, uint32_t c) override {
    Log("Wide " + P(x0, y0) + " " + P(x1, y1) + " w" + S(w) + " c" + S(c));
  }
  void DrawLineFixed(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w,
                     uint32_t c) override {
    Log("Fixed " + P(x0, y0) + " " + P(x1, y1) + " w" + S(w) + " c" + S(c));
  }
  void DrawPatternLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c,
                       uint32_t pattern) override {
    Log("Pattern " + P(x0, y0) + " " + P(x1, y1) + " c" + S(c) + " p" + S(pattern));
  }
  void DrawTickLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c,
                    int32_t style) override {
    // The style goes behind w, the letter that holds the width in Wide and Fixed lines.
    Log("Railway " + P(x0, y0) + " " + P(x1, y1) + " c" + S(c) + " w" + S(style));
  }
  void DrawDoubleLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c) override {
    Log("DoubleDotted " + P(x0, y0) + " " + P(x1, y1) + " c" + S(c));
  }
  void DrawZigzagLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c) override {
    Log("Zigzag " + P(x0, y0) + " " + P(x1, y1) + " c" + S(c));
  }
  void DrawDashedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w, uint32_t c,
                      uint32_t pattern, uint8_t) override {
    // A search for "Pattern" finds these lines as well. The last argument is not logged, so a test
    // cannot tell two calls apart by it.
    Log("PatternWide " + P(x0, y0) + " " + P(x1, y1) + " w" + S(w) + " c" + S(c) + " p" +
        S(pattern));
  }
  void DrawDottedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t d, uint32_t c,
                      int32_t spacing) override {
    Log("Dotted " + P(x0, y0) + " " + P(x1, y1) + " d" + S(d) + " c" + S(c) + " s" + S(spacing));
  }
  void FillPolygon(const kxPoint_t* pts, int32_t n, uint32_t c) override {
    Log("Fill " + Ring(pts, n) + " c" + S(c));
  }
  void FillPolygonPattern(const kxPoint_t* pts, int32_t n, const kxFillPattern_t*, uint32_t c,
                          uint8_t mode) override {
    Log("FillPattern " + Ring(pts, n) + " c" + S(c) + " m" + S(mode));
  }
  void FillPolygonGradient(const kxPoint_t* pts, int32_t n, uint32_t a, uint32_t b, uint8_t,
                           int32_t from, int32_t to) override {
    // Both colours share one c field and the row range follows, as in "c1/2 rows0..9".
    Log("FillShaded " + Ring(pts, n) + " c" + S(a) + "/" + S(b) + " rows" + S(from) + ".." + S(to));
  }
  void DrawThinLineGradient(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t a, uint32_t b,
                            uint8_t, int32_t from, int32_t to) override {
    Log("Shaded " + P(x0, y0) + " " + P(x1, y1) + " c" + S(a) + "/" + S(b) + " rows" + S(from) +
        ".." + S(to));
  }
  void DrawBitmap(int32_t x, int32_t y, const kxBitmap_t*) override { Log("Bitmap " + P(x, y)); }
  void DrawBitmapBlended(int32_t x, int32_t y, const kxBitmap_t*, int32_t) override {
    Log("BitmapBlended " + P(x, y));
  }
  // The order is left, right, top, bottom. The whole canvas is reported whatever SetClip was
  // given.
  void GetClip(int32_t* l, int32_t* r, int32_t* t, int32_t* b) override {
    *l = 0, *r = w_, *t = 0, *b = h_;
  }
  int SetClip(int32_t, int32_t, int32_t, int32_t) override { return 1; }
  void SetOpacity(int32_t) override {}
  uint16_t* GetPixels() override { return nullptr; }
  int32_t GetHeight() override { return h_; }
  int32_t GetWidth() override { return w_; }
  int RestartPatterns() override { return 0; }
  void DrawText(const char* text, const kxFont_t*, int32_t x, int32_t y, uint32_t c,
                uint32_t) override {
    // The text must not be null, since it is appended as a C string; the font is ignored and may
    // be null.
    Log(std::string("Text ") + text + " " + P(x, y) + " c" + S(c));
  }
  void DrawRotatedText(const char* text, const kxFont_t*, int32_t x, int32_t y, int32_t, int32_t,
                       uint32_t c, uint32_t) override {
    Log(std::string("RotatedText ") + text + " " + P(x, y) + " c" + S(c));
  }
  uint16_t ColorFromColorRef(uint32_t ref) override { return static_cast<uint16_t>(ref); }
  uint16_t ColorFromRGB(int32_t r, int32_t g, int32_t b) override {
    // Packs 5, 6 and 5 bits: 197, 206, 156 become 24, 51, 19 and together 0xC673. Channels are not
    // clamped, so a green of 256 would spill into red.
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
  }
  kxBitmap_t* ConvertBitmap(const kxBitmap_t*, int32_t) override { return nullptr; }

 private:
  // The 64-bit parameter holds both signed coordinates and unsigned 32-bit colours without
  // changing their value.
  static std::string S(int64_t v) { return std::to_string(v); }
  static std::string P(int32_t x, int32_t y) { return S(x) + "," + S(y); }
  // Two points give "[0,0 10,0]"; a count of zero gives "[]" without reading pts.
  static std::string Ring(const kxPoint_t* pts, int32_t n) {
    std::string out = "[";
    for (int32_t i = 0; i < n; ++i) out += (i ? " " : "") + P(pts[i].x, pts[i].y);
    return out + "]";
  }
  void Log(std::string s) { calls.push_back(std::move(s)); }
  int32_t w_, h_;
};

}  // namespace kx_mapview_test
