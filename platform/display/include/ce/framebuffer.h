// The one screen: a 240 x 320 (device) or 640 x 480 (PC) RGB565 frame
// buffer under a lock,
// with the rectangles changed since the back end last looked (damage).
// Also the small rectangle and region arithmetic that window clipping uses.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ce {

// Half-open: left and top inside, right and bottom outside.
struct ScreenRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool contains(int32_t x, int32_t y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
  ScreenRect intersect(const ScreenRect& o) const {
    ScreenRect r{left > o.left ? left : o.left, top > o.top ? top : o.top,
                 right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom};
    return r.empty() ? ScreenRect{} : r;
  }
  ScreenRect offset(int32_t dx, int32_t dy) const {
    return {left + dx, top + dy, right + dx, bottom + dy};
  }
  bool operator==(const ScreenRect&) const = default;
};

// A set of disjoint rectangles.
class Region {
 public:
  Region() = default;
  explicit Region(const ScreenRect& r) { add(r); }
  const std::vector<ScreenRect>& rects() const { return rects_; }
  bool empty() const { return rects_.empty(); }
  void clear() { rects_.clear(); }
  void add(const ScreenRect& r);  // union
  void add(const Region& r);
  void subtract(const ScreenRect& r);
  void subtract(const Region& r);
  void intersect(const ScreenRect& r);
  void intersect(const Region& r);
  void offset(int32_t dx, int32_t dy);
  ScreenRect bounds() const;
  bool contains(int32_t x, int32_t y) const;
  int64_t area() const;

 private:
  std::vector<ScreenRect> rects_;
};

constexpr int32_t kScreenWidth = 240;
constexpr int32_t kScreenHeight = 320;
constexpr int32_t kPcScreenWidth = 640;
constexpr int32_t kPcScreenHeight = 480;

// The screen's size: the device's 240 x 320 (or TREK_SCREEN's "WIDTHxHEIGHT",
// e.g. "320x240"), or the PC's 640 x 480 for a PC program that asks before
// its screen is first used (TREK_SCREEN=pc does the same). Fixed from the
// first use on.
void use_pc_screen();
bool pc_screen();
int32_t screen_width();
int32_t screen_height();

// RGB565 pixels, row after row, width() per row. Every reader and writer holds
// lock() while touching pixels(); writers report what they changed with
// damage(), which the window back end picks up to present.
class FrameBuffer {
 public:
  FrameBuffer();
  // Over pixels kept elsewhere (the device's shared screen, of the screen's
  // size), not owned.
  explicit FrameBuffer(uint16_t* external);
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  std::mutex& lock() { return mutex_; }
  uint16_t* pixels() { return data_; }
  const uint16_t* pixels() const { return data_; }
  // Under lock().
  void damage(const ScreenRect& r);
  // Takes the damage gathered so far (under lock()).
  Region take_damage();
  // A copy of the whole screen, taken under the lock.
  std::vector<uint16_t> copy();
  uint16_t pixel(int32_t x, int32_t y);

 private:
  std::mutex mutex_;
  int32_t width_, height_;
  std::vector<uint16_t> pixels_;
  uint16_t* data_;
  Region damage_;
};

// Writes RGB565 pixels as an 8-bit RGB PNG through a temporary file in the
// same folder renamed over the name, so a reader never sees half a file.
// Missing folders are created. False (and no file) on failure.
bool write_png_565(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height);
// Reads a PNG back into RGB565 (for tests and comparisons).
bool read_png_565(const std::string& path, std::vector<uint16_t>* pixels, int32_t* width,
                  int32_t* height);
// Reads a PNG with its alpha into RGB565 for a colour-keyed bitmap: pixels
// less than half covered become `key`, an opaque pixel of the key's own
// value moves one green step so it stays drawn. `keyed` tells whether any
// pixel became the key.
bool read_png_565_keyed(const std::string& path, uint16_t key, std::vector<uint16_t>* pixels,
                        int32_t* width, int32_t* height, bool* keyed);

inline uint16_t rgb_to_565(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

}  // namespace ce
