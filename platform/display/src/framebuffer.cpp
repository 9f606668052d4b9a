// Rectangles, regions and the frame buffer.
#include "ce/framebuffer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace ce {

namespace {

// The parts of a that b does not cover: at most four bands.
void cut(const ScreenRect& a, const ScreenRect& b, std::vector<ScreenRect>* out) {
  ScreenRect i = a.intersect(b);
  if (i.empty()) {
    out->push_back(a);
    return;
  }
  if (a.top < i.top) out->push_back({a.left, a.top, a.right, i.top});
  if (i.bottom < a.bottom) out->push_back({a.left, i.bottom, a.right, a.bottom});
  if (a.left < i.left) out->push_back({a.left, i.top, i.left, i.bottom});
  if (i.right < a.right) out->push_back({i.right, i.top, a.right, i.bottom});
}

}  // namespace

void Region::add(const ScreenRect& r) {
  if (r.empty()) return;
  if (rects_.empty()) {  // nothing to cut it by
    rects_.push_back(r);
    return;
  }
  std::vector<ScreenRect> pieces{r};
  for (const auto& have : rects_) {
    std::vector<ScreenRect> next;
    for (const auto& p : pieces) cut(p, have, &next);
    pieces.swap(next);
    if (pieces.empty()) return;
  }
  rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void Region::add(const Region& r) {
  for (const auto& x : r.rects_) add(x);
}

void Region::subtract(const ScreenRect& r) {
  if (r.empty()) return;
  std::vector<ScreenRect> next;
  for (const auto& have : rects_) cut(have, r, &next);
  rects_.swap(next);
}

void Region::subtract(const Region& r) {
  for (const auto& x : r.rects_) subtract(x);
}

void Region::intersect(const ScreenRect& r) {
  // In place: every drawing call cuts its clip this way.
  size_t kept = 0;
  for (const auto& have : rects_) {
    ScreenRect i = have.intersect(r);
    if (!i.empty()) rects_[kept++] = i;
  }
  rects_.resize(kept);
}

void Region::intersect(const Region& r) {
  std::vector<ScreenRect> next;
  for (const auto& have : rects_)
    for (const auto& o : r.rects_) {
      ScreenRect i = have.intersect(o);
      if (!i.empty()) next.push_back(i);
    }
  rects_.swap(next);
}

void Region::offset(int32_t dx, int32_t dy) {
  for (auto& r : rects_) r = r.offset(dx, dy);
}

ScreenRect Region::bounds() const {
  if (rects_.empty()) return {};
  ScreenRect b = rects_[0];
  for (const auto& r : rects_) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

bool Region::contains(int32_t x, int32_t y) const {
  for (const auto& r : rects_)
    if (r.contains(x, y)) return true;
  return false;
}

int64_t Region::area() const {
  int64_t a = 0;
  for (const auto& r : rects_) a += int64_t{r.width()} * r.height();
  return a;
}

namespace {

std::atomic<int> g_pc{-1};  // -1 not settled yet, 0 device, 1 PC

bool PcScreen() {
  int v = g_pc.load();
  if (v < 0) {
    const char* env = std::getenv("TREK_SCREEN");
    int want = env && std::strcmp(env, "pc") == 0 ? 1 : 0;
    g_pc.compare_exchange_strong(v, want);
    v = g_pc.load();
  }
  return v == 1;
}

// The device screen: TREK_SCREEN as "WIDTHxHEIGHT" (the toolbar's 320x240),
// else the portrait 240 x 320.
ScreenRect DeviceScreen() {
  static const ScreenRect size = [] {
    const char* v = std::getenv("TREK_SCREEN");
    int a = 0, b = 0;
    char x = 0;
    if (v && std::sscanf(v, "%d%c%d", &a, &x, &b) == 3 && (x == 'x' || x == 'X') && a > 0 &&
        b > 0 && a <= 4096 && b <= 4096)
      return ScreenRect{0, 0, a, b};
    return ScreenRect{0, 0, kScreenWidth, kScreenHeight};
  }();
  return size;
}

}  // namespace

void use_pc_screen() {
  int unset = -1;
  g_pc.compare_exchange_strong(unset, 1);
}
bool pc_screen() { return PcScreen(); }
int32_t screen_width() { return PcScreen() ? kPcScreenWidth : DeviceScreen().right; }
int32_t screen_height() { return PcScreen() ? kPcScreenHeight : DeviceScreen().bottom; }

FrameBuffer::FrameBuffer()
    : width_(screen_width()),
      height_(screen_height()),
      pixels_(size_t(width_) * size_t(height_), 0),
      data_(pixels_.data()) {}

FrameBuffer::FrameBuffer(uint16_t* external)
    : width_(screen_width()), height_(screen_height()), data_(external) {}

void FrameBuffer::damage(const ScreenRect& r) {
  ScreenRect c = r.intersect({0, 0, width_, height_});
  if (c.empty()) return;
  // A full-screen rectangle swallows the rest; keep the list short otherwise.
  if (damage_.rects().size() > 32) {
    ScreenRect b = damage_.bounds();
    damage_.clear();
    damage_.add(b);
  }
  damage_.add(c);
}

Region FrameBuffer::take_damage() {
  Region r = std::move(damage_);
  damage_.clear();
  return r;
}

std::vector<uint16_t> FrameBuffer::copy() {
  std::lock_guard lk(mutex_);
  return {data_, data_ + size_t(width_) * size_t(height_)};
}

uint16_t FrameBuffer::pixel(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  std::lock_guard lk(mutex_);
  return data_[size_t(y) * size_t(width_) + size_t(x)];
}

}  // namespace ce
