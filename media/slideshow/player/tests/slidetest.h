// Shared fixture of the slideshow tests: a fresh device root with pictures
// the tests write, a component manager with the decoders, a 24-bit surface
// that counts and keeps its presented frames, a picture list over device
// paths and a fake animation player that ends a pass every 1000 ms.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ce/clock.h"
#include "ce/files.h"
#include "ce/winuser.h"
#include "media/frameroutines.h"
#include "media/imgcodec.h"
#include "media/slideshow.h"
#include "media/thumbgen.h"
#include "testimages/writers.h"

namespace st {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// Advances the virtual clock in 5 ms steps, delivering the timers.
inline void Run(int32_t ms) {
  for (int32_t t = 0; t < ms; t += 5) {
    ce::virtual_clock_advance(5);
    Pump();
  }
}

inline fs::path SnapshotDir(const std::string& name) {
  const char* env = std::getenv("TREK_SNAPSHOT_DIR");
  const fs::path dir = fs::path(env && *env ? env : SLIDESHOW_SNAPSHOT_DIR) / "slideshow" / name;
  fs::create_directories(dir);
  return dir;
}

// Colour blocks: each picture its own hue, with a bright top-left corner
// so turns show.
inline Bytes Pixels(int w, int h, int hue) {
  Bytes p(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * 3];
      const bool corner = x < w / 4 && y < h / 4;
      q[0] = corner ? 250 : static_cast<uint8_t>((hue * 80 + x * 100 / w) % 256);
      q[1] = corner ? 250 : static_cast<uint8_t>((hue * 50 + y * 100 / h) % 256);
      q[2] = corner ? 250 : static_cast<uint8_t>(hue * 40 % 256);
    }
  return p;
}

inline Bytes Jpeg(int w, int h, int hue) { return imgw::Jpeg(w, h, 3, Pixels(w, h, hue), 90); }

inline Bytes Gif(int w, int h) {
  const std::vector<imgw::Rgb8> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  std::vector<uint8_t> idx(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint8_t>(1 + (i / w) % 3);
  return imgw::Gif(w, h, 2, palette, 0, 0, w, h, idx);
}

// A 24-bit surface; frames presented are counted and the last kept.
struct Surface {
  explicit Surface(int32_t w, int32_t h, uint32_t format = 0x16000777) {
    frame.format = format;
    frame.width = w;
    frame.height = h;
    FrameAllocPlanes(&frame);
    record = SlideSurface{w, h, format, 0, &Present, &Lock, &Unlock, this};
  }
  ~Surface() { FrameFreePlanes(&frame); }
  static int32_t Present(ImageFrame*, const int32_t*, void* u) {
    auto* s = static_cast<Surface*>(u);
    s->presents += 1;
    if (!s->dumpDir.empty() && s->presents % s->dumpEvery == 0) s->Save(s->presents);
    return 0;
  }
  static int32_t Lock(ImageFrame** out, int32_t, int32_t, void* u) {
    auto* s = static_cast<Surface*>(u);
    if (s->failLock) return 7;
    *out = &s->frame;
    return 0;
  }
  static int32_t Unlock(ImageFrame*, void*) { return 0; }
  // Blue, green, red bytes at (x, y) for the 24-bit surface.
  const uint8_t* At(int32_t x, int32_t y) const {
    return frame.planes[0] + static_cast<size_t>(y) * frame.strides[0] + x * 3;
  }
  bool Save(int32_t n) const {
    imgw::PngImage img;
    img.w = frame.width, img.h = frame.height, img.colourType = PNG_COLOR_TYPE_RGB;
    for (int32_t y = 0; y < frame.height; ++y) {
      std::vector<uint8_t> row;
      for (int32_t x = 0; x < frame.width; ++x) {
        const uint8_t* p = At(x, y);
        row.insert(row.end(), {p[2], p[1], p[0]});
      }
      img.rows.push_back(std::move(row));
    }
    const Bytes png = imgw::Png(img);
    char name[32];
    std::snprintf(name, sizeof(name), "frame%04d.png", n);
    std::ofstream o(dumpDir / name, std::ios::binary);
    o.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return o.good();
  }
  ImageFrame frame{};
  SlideSurface record{};
  int32_t presents = 0;
  bool failLock = false;
  fs::path dumpDir;
  int32_t dumpEvery = 1;
};

// The fake animation player: draws a red frame at play and sends the end
// of a pass every 1000 ms of play.
struct FakeAnimation {
  const SysEntry* entries;
  SysCompMgr* manager;
  SysEntry table[15];
  SlideNotifyFn notify;
  void* user;
  const SlideSurface* surface;
  SysTimer* timer;
  int32_t plays, pauses, stops, opened;
  static FakeAnimation* last;
  static int32_t created;

  static int32_t Pass(void* self) {
    auto* a = static_cast<FakeAnimation*>(self);
    if (a->notify) a->notify(kAnimationPassEnd, 0, a->user);
    return 0;
  }
  static int32_t Init(void*, const void*) { return 0; }
  static int32_t Uninit(void* o) {
    auto* a = static_cast<FakeAnimation*>(o);
    SysTimerDestroy(a->timer);
    if (last == a) last = nullptr;
    delete a;
    return 0;
  }
  static int32_t Id(void*, uint32_t* id) { return *id = kClassAnimationPlayer, 0; }
  static int32_t Prop(void*, uint32_t, const void*, int32_t) { return 0; }
  static int32_t Notify(void* o, SlideNotifyFn fn, void* user) {
    auto* a = static_cast<FakeAnimation*>(o);
    a->notify = fn, a->user = user;
    return 0;
  }
  static int32_t SetSurface(void* o, const SlideSurface* s) {
    static_cast<FakeAnimation*>(o)->surface = s;
    return 0;
  }
  static int32_t Redraw(void*, int32_t) { return 0; }
  static int32_t Source(void* o, int32_t kind, int32_t, const WCHAR* path) {
    if (kind != 1 || !path) return 2;
    static_cast<FakeAnimation*>(o)->opened = 1;
    return 0;
  }
  static int32_t Play(void* o) {
    auto* a = static_cast<FakeAnimation*>(o);
    a->plays += 1;
    SysTimerStart(a->timer, 1000, &Pass, a);
    ImageFrame* b = nullptr;
    if (a->surface &&
        a->surface->lock(&b, a->surface->width, a->surface->height, a->surface->user) == 0) {
      for (int32_t y = 0; y < a->surface->height; ++y)
        for (int32_t x = 0; x < a->surface->width; ++x) {
          uint8_t* p = b->planes[0] + static_cast<size_t>(y) * b->strides[0] + x * 3;
          p[0] = 0, p[1] = static_cast<uint8_t>(a->plays * 40), p[2] = 220;
        }
      const int32_t full[4] = {0, 0, a->surface->width, a->surface->height};
      a->surface->present(b, full, a->surface->user);
      a->surface->unlock(b, a->surface->user);
    }
    return 0;
  }
  static int32_t Pause(void* o, int32_t, int32_t) {
    auto* a = static_cast<FakeAnimation*>(o);
    a->pauses += 1;
    SysTimerStop(a->timer);
    return 0;
  }
  static int32_t Stop(void* o, int32_t, int32_t) {
    auto* a = static_cast<FakeAnimation*>(o);
    a->stops += 1;
    SysTimerStop(a->timer);
    return 0;
  }
  static int32_t Create(SysCompMgr* m, void** out) {
    auto* a = new FakeAnimation{};
    a->manager = m;
    const SysEntry t[15] = {reinterpret_cast<SysEntry>(&Init),
                            reinterpret_cast<SysEntry>(&Uninit),
                            reinterpret_cast<SysEntry>(&Id),
                            nullptr,
                            nullptr,
                            nullptr,
                            nullptr,
                            reinterpret_cast<SysEntry>(&Prop),
                            reinterpret_cast<SysEntry>(&Notify),
                            reinterpret_cast<SysEntry>(&SetSurface),
                            reinterpret_cast<SysEntry>(&Redraw),
                            reinterpret_cast<SysEntry>(&Source),
                            reinterpret_cast<SysEntry>(&Play),
                            reinterpret_cast<SysEntry>(&Pause),
                            reinterpret_cast<SysEntry>(&Stop)};
    for (int i = 0; i < 15; ++i) a->table[i] = t[i];
    a->entries = a->table;
    SysTimerCreate(&a->timer);
    last = a;
    created += 1;
    *out = a;
    return 0;
  }
};
inline FakeAnimation* FakeAnimation::last = nullptr;
inline int32_t FakeAnimation::created = 0;

class SlideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("media_slides_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "pics");
    ce::set_device_root(root_.string());
    ASSERT_EQ(SysCompMgrCreate(nullptr, &manager_), 0);
    ASSERT_EQ(ImgRegisterDecoders(manager_), 0);
    ASSERT_EQ(ImgRegisterEncoders(manager_), 0);
    ASSERT_EQ(SysCompMgrRegister(manager_, kClassAnimationPlayer, 0, 0, 0, &FakeAnimation::Create),
              0);
    ASSERT_EQ(SlidePlayerRegister(manager_), 0);
    FakeAnimation::created = 0;
  }
  void TearDown() override {
    SysCompMgrDestroy(manager_);
    fs::remove_all(root_);
  }
  void Put(const std::string& name, const Bytes& b) {
    fs::create_directories((root_ / name).parent_path());
    std::ofstream o(root_ / name, std::ios::binary);
    o.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  void AddPicture(const std::string& name, const Bytes& b) {
    Put("pics/" + name, b);
    paths_.push_back(u"/pics/" + std::u16string(name.begin(), name.end()));
  }
  static int32_t Count(int32_t* n, void* u) {
    *n = static_cast<int32_t>(static_cast<SlideTest*>(u)->paths_.size());
    return 0;
  }
  static int32_t Start(int32_t* i, void* u) {
    *i = static_cast<SlideTest*>(u)->start_;
    return 0;
  }
  static int32_t PathAt(int32_t i, WCHAR* out, void* u) {
    auto* t = static_cast<SlideTest*>(u);
    if (i < 0 || i >= static_cast<int32_t>(t->paths_.size())) return 1;
    const std::u16string& p = t->paths_[i];
    std::copy(p.begin(), p.end(), out);
    out[p.size()] = 0;
    return 0;
  }
  static void Notified(uint32_t event, int32_t value, void* u) {
    auto* t = static_cast<SlideTest*>(u);
    t->events_.push_back({event, value});
    t->presentsAt_.push_back(t->surface_ ? t->surface_->presents : 0);
  }
  SlideSource Source() { return SlideSource{&Count, &Start, &PathAt, this}; }

  fs::path root_;
  SysCompMgr* manager_ = nullptr;
  std::vector<std::u16string> paths_;
  int32_t start_ = 0;
  std::vector<std::pair<uint32_t, int32_t>> events_;
  std::vector<int32_t> presentsAt_;
  Surface* surface_ = nullptr;
};

}  // namespace st
