// The synthetic camera.
#include "ce/synthcam.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "ce/clock.h"
#include "ce/framebuffer.h"
#include "ce/screenhost.h"
#include "ce/kernel.h"

namespace ce::synthcam {
namespace {

// A single device record holds the format, the preview and capture state and the buffers handed
// out, and g_mu guards it. Frame numbers are worked out from the clock time since captureStart,
// and make_frame turns a number into a picture, so capture and preview show the same frame at the
// same moment. A format has to be set before there are frames to capture or paint, and a preview
// rectangle before the preview can be enabled. The painter thread starts once the preview is both
// enabled and shown, and is joined when either ends.
struct Device {
  Switches sw;
  bool open = false;
  bool refusedOnce = false;
  int32_t width = 0, height = 0, fps = 15, format = kYuv420;
  int32_t frameWidth = 0, frameHeight = 0;  // what frames really come at
  int32_t previewRect[4] = {0, 0, 0, 0};
  int32_t rotation = 0;                // degrees clockwise the preview is turned
  int32_t showRect[4] = {0, 0, 0, 0};  // on the screen
  bool previewSet = false, enabled = false, shown = false, capturing = false;
  // While one of these is set, a caller has a pointer into `frame` or `preview`, so that buffer
  // must not be refilled.
  bool frameHeld = false, previewHeld = false;
  uint64_t captureStart = 0;
  int32_t lastFrame = -1;
  int32_t params[16] = {};
  int32_t paints = 0;
  std::vector<uint8_t> frame;
  std::vector<uint16_t> preview;
  std::vector<std::string> log;
  // Not null exactly while a painter is meant to run; StartPainterLocked relies on this to avoid a
  // second thread.
  HANDLE stop = nullptr;
  std::thread painter;
};

// Functions whose names end in Locked expect this to be held. It lies outside Device because reset
// rebuilds that object while holding it.
std::mutex g_mu;
Device g_dev;

bool KnownSize(int32_t w, int32_t h) {
  for (const auto& s : kSizes)
    if (s[0] == w && s[1] == h) return true;
  return false;
}

uint8_t Clamp(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

int32_t FrameNumberLocked() {
  // With neither capture nor preview running the number stands still at the last frame handed out,
  // or 0 before the first.
  if (!g_dev.capturing && !g_dev.enabled) return std::max(g_dev.lastFrame, 0);
  const uint64_t ms = ce::clock_now_ms() - g_dev.captureStart;
  // Multiplies before dividing, to keep the fraction of a frame: at 15 frames a second 66 ms still
  // gives 0, and 67 ms gives 1.
  return int32_t(ms * uint64_t(std::max(g_dev.fps, 1)) / 1000u);
}

// Paints the preview buffer from the current frame, nearest sample,
// BT.601 full range, turned clockwise by the preview's rotation so that
// the turned picture fills the rectangle.
void PaintLocked() {
  const int32_t pw = g_dev.previewRect[2] - g_dev.previewRect[0];
  const int32_t ph = g_dev.previewRect[3] - g_dev.previewRect[1];
  if (pw <= 0 || ph <= 0 || g_dev.frameWidth <= 0 || g_dev.frameHeight <= 0) return;
  const int32_t fw = g_dev.frameWidth, fh = g_dev.frameHeight;
  std::vector<uint8_t> f(size_t(fw) * fh * 3 / 2);
  make_frame(FrameNumberLocked(), fw, fh, f.data());
  g_dev.preview.assign(size_t(pw) * ph, 0);
  const uint8_t* u = f.data() + size_t(fw) * fh;
  // The planes follow one another: Y at full size, then U and V at half the width and height.
  const uint8_t* v = u + size_t(fw / 2) * (fh / 2);
  for (int32_t y = 0; y < ph; ++y)
    for (int32_t x = 0; x < pw; ++x) {
      int32_t sx, sy;
      // Goes from a target pixel back to its source. At 90 degrees the top left target pixel reads
      // column 0 of the last source row, which is where a clockwise turn brings the bottom left
      // corner.
      switch (g_dev.rotation) {
        case 90: sx = y * fw / ph, sy = (pw - 1 - x) * fh / pw; break;
        case 180: sx = (pw - 1 - x) * fw / pw, sy = (ph - 1 - y) * fh / ph; break;
        case 270: sx = (ph - 1 - y) * fw / ph, sy = x * fh / pw; break;
        default: sx = x * fw / pw, sy = y * fh / ph; break;
      }
      const int32_t Y = f[size_t(sy) * fw + sx];
      const int32_t U = u[size_t(sy / 2) * (fw / 2) + sx / 2] - 128;
      const int32_t V = v[size_t(sy / 2) * (fw / 2) + sx / 2] - 128;
      // The factors are scaled by 65536, so 91881 stands for 1.402. Clamp is needed because strong
      // colours leave the range 0 to 255.
      const uint8_t r = Clamp(Y + ((91881 * V) >> 16));
      const uint8_t g = Clamp(Y - ((22554 * U + 46802 * V) >> 16));
      const uint8_t b = Clamp(Y + ((116130 * U) >> 16));
      g_dev.preview[size_t(y) * pw + x] = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    }
  ++g_dev.paints;
  if (!g_dev.shown) return;
  // Onto the screen in the shown rectangle, as the camera's overlay does.
  ce::FrameBuffer& fb = ce::screen_host().frame_buffer();
  // The screen lock is taken while g_mu is held, so code that holds the screen lock must not call
  // into the camera.
  std::lock_guard<std::mutex> screen(fb.lock());
  // Position comes from the shown rectangle, size from the preview rectangle; the right and bottom
  // of showRect are not used.
  const ce::ScreenRect r = ce::ScreenRect{g_dev.showRect[0], g_dev.showRect[1],
                                          g_dev.showRect[0] + pw, g_dev.showRect[1] + ph}
                               .intersect(ce::ScreenRect{0, 0, fb.width(), fb.height()});
  if (r.empty()) return;
  // Clipped rows start inside the preview: shown at left -10, copying begins at preview column 10
  // and screen column 0.
  for (int32_t y = r.top; y < r.bottom; ++y)
    std::memcpy(
        fb.pixels() + size_t(y) * fb.width() + r.left,
        g_dev.preview.data() + size_t(y - g_dev.showRect[1]) * pw + (r.left - g_dev.showRect[0]),
        size_t(r.width()) * 2);
  fb.damage(r);
}

// Lets go of the lock for the join, because the painter takes g_mu for each picture and could
// otherwise never finish. The thread and event are moved out of the device first, and the event is
// closed only after the thread that waits on it has ended. Callers must expect that other calls
// ran in between.
void StopPainterLocked(std::unique_lock<std::mutex>& lock) {
  if (!g_dev.stop) return;
  SetEvent(g_dev.stop);
  std::thread t = std::move(g_dev.painter);
  HANDLE stop = g_dev.stop;
  g_dev.stop = nullptr;
  lock.unlock();
  if (t.joinable()) t.join();
  CloseHandle(stop);
  lock.lock();
}

// Called when the preview is enabled and when it is shown; whichever comes second starts the
// thread.
void StartPainterLocked() {
  if (g_dev.stop || !g_dev.enabled || !g_dev.shown) return;
  g_dev.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE stop = g_dev.stop;
  // Fixed for the life of the thread: 15 frames a second give 66 ms, and a format set later
  // changes the pace only after a restart.
  const DWORD period = DWORD(1000 / std::max(g_dev.fps, 1));
  g_dev.painter = std::thread([stop, period] {
    for (;;) {
      {
        std::lock_guard<std::mutex> l(g_mu);
        // A preview held by a caller is left as it is, since painting would overwrite the pixels
        // being read.
        if (!g_dev.previewHeld) PaintLocked();
      }
      // One wait serves as the pause between pictures and as the stop signal, so stopping need not
      // wait out the period.
      if (WaitForSingleObject(stop, period) == WAIT_OBJECT_0) return;
    }
  });
}

}  // namespace

void reset() {
  std::unique_lock<std::mutex> l(g_mu);
  // Must come before the destructor: destroying a std::thread that is still joinable ends the
  // program.
  StopPainterLocked(l);
  g_dev.~Device();
  new (&g_dev) Device();
}

void set_switches(const Switches& s) {
  std::lock_guard<std::mutex> l(g_mu);
  g_dev.sw = s;
  // Makes the refusal of refuseOnce available again for the new switches.
  g_dev.refusedOnce = false;
}

std::vector<std::string> call_log() {
  std::lock_guard<std::mutex> l(g_mu);
  return g_dev.log;
}

void log_call(const std::string& line) {
  std::lock_guard<std::mutex> l(g_mu);
  g_dev.log.push_back(line);
}

// Values wrap at 256: in frame 2, Y at column 100, row 50 is 300 + 100 + 14 = 414, stored as 158.
// U varies by column and V by row.
void make_frame(int32_t n, int32_t w, int32_t h, uint8_t* out) {
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) out[size_t(y) * w + x] = uint8_t(x * 3 + y * 2 + n * 7);
  uint8_t* u = out + size_t(w) * h;
  uint8_t* v = u + size_t(w / 2) * (h / 2);
  for (int32_t y = 0; y < h / 2; ++y)
    for (int32_t x = 0; x < w / 2; ++x) {
      u[size_t(y) * (w / 2) + x] = uint8_t(64 + x * 2 + n * 11);
      v[size_t(y) * (w / 2) + x] = uint8_t(192 - y * 2 + n * 13);
    }
}

bool open() {
  std::lock_guard<std::mutex> l(g_mu);
  if (g_dev.sw.openFails || g_dev.open) return false;
  g_dev.open = true;
  return true;
}

void close() {
  std::unique_lock<std::mutex> l(g_mu);
  StopPainterLocked(l);
  g_dev.open = g_dev.enabled = g_dev.shown = g_dev.capturing = false;
  g_dev.frameHeld = g_dev.previewHeld = g_dev.previewSet = false;
}

int32_t set_format(int32_t* w, int32_t* h, int32_t* fps, int32_t* format) {
  std::lock_guard<std::mutex> l(g_mu);
  if (!g_dev.open) return 1;
  if (g_dev.sw.refuseAlways) return 3;
  if (g_dev.sw.refuseOnce && !g_dev.refusedOnce) return g_dev.refusedOnce = true, 3;
  // The test for nonzero keeps a requested format of 0 from matching when no compressed code is
  // set.
  const bool compressed = g_dev.sw.compressed != 0 && uint32_t(*format) == g_dev.sw.compressed;
  if ((*format != kYuv420 && !compressed) || !KnownSize(*w, *h) || *fps <= 0 || *fps > 30) return 3;
  g_dev.width = *w, g_dev.height = *h, g_dev.fps = *fps, g_dev.format = *format;
  g_dev.frameWidth = *w, g_dev.frameHeight = *h;
  if (g_dev.sw.otherSize) {
    // Frames come at the next size up (the largest goes down): the record
    // says so, as the driver promises.
    int32_t i = 0;
    while (kSizes[i][0] != *w) ++i;
    // 800 x 600 becomes 1024 x 768, and 1600 x 1200 becomes 1280 x 1024.
    const int32_t j = i == 5 ? 4 : i + 1;
    g_dev.frameWidth = kSizes[j][0], g_dev.frameHeight = kSizes[j][1];
    *w = g_dev.frameWidth, *h = g_dev.frameHeight;
  }
  return 0;
}

void query_format(int32_t* w, int32_t* h, int32_t* fps, int32_t* format) {
  std::lock_guard<std::mutex> l(g_mu);
  // What the camera can do for the request: its size when it has it, else
  // the current one; YUV 4:2:0 at up to 30 frames a second.
  if (!KnownSize(*w, *h)) {
    *w = g_dev.width ? g_dev.width : 160;
    *h = g_dev.height ? g_dev.height : 120;
  }
  *fps = std::clamp(*fps, 1, 30);
  *format = kYuv420;
}

int32_t set_preview(const int32_t rect[4], int32_t rotation) {
  std::lock_guard<std::mutex> l(g_mu);
  const bool turn = rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270;
  if (!g_dev.open || rect[2] <= rect[0] || rect[3] <= rect[1] || !turn) return 2;
  std::memcpy(g_dev.previewRect, rect, sizeof g_dev.previewRect);
  g_dev.rotation = rotation;
  g_dev.previewSet = true;
  return 0;
}

int32_t enable_preview(bool on) {
  std::unique_lock<std::mutex> l(g_mu);
  if (!g_dev.open || (on && !g_dev.previewSet)) return 2;
  // A capture already running keeps its start time, so enabling the preview does not set its frame
  // numbers back.
  if (on && !g_dev.enabled && !g_dev.capturing) g_dev.captureStart = ce::clock_now_ms();
  g_dev.enabled = on;
  if (on)
    StartPainterLocked();
  else
    StopPainterLocked(l);
  return 0;
}

int32_t show_preview(bool on, const int32_t rect[4]) {
  std::unique_lock<std::mutex> l(g_mu);
  if (!g_dev.open) return 2;
  g_dev.shown = on;
  if (on) std::memcpy(g_dev.showRect, rect, sizeof g_dev.showRect);
  if (on) {
    g_dev.paints = 0;
    StartPainterLocked();
  } else {
    StopPainterLocked(l);
  }
  return 0;
}

int32_t start_capture() {
  std::lock_guard<std::mutex> l(g_mu);
  if (!g_dev.open || g_dev.frameWidth == 0) return 2;
  // Counts from now even if the preview was running, whose numbers then start over too.
  if (!g_dev.capturing) g_dev.captureStart = ce::clock_now_ms();
  g_dev.capturing = true;
  g_dev.lastFrame = -1;
  return 0;
}

int32_t stop_capture() {
  std::lock_guard<std::mutex> l(g_mu);
  if (!g_dev.open) return 2;
  g_dev.capturing = false;
  return 0;
}

int32_t get_frame(uint8_t** out) {
  std::unique_lock<std::mutex> l(g_mu);
  if (!out) return 2;
  *out = nullptr;
  if (!g_dev.open || !g_dev.capturing) return 2;
  if (g_dev.frameHeld) return 5;
  // One frame per period: a caller faster than the frame rate waits for
  // the next one on the platform clock.
  int32_t n = FrameNumberLocked();
  // This number was already handed out. The time of the next is rounded up: after frame 0 at 15
  // frames a second it is 67 ms, as 66 would still give frame 0. The lock is released for the
  // sleep so that other calls can go on.
  if (n <= g_dev.lastFrame) {
    const uint64_t next =
        g_dev.captureStart + (uint64_t(g_dev.lastFrame + 1) * 1000u + g_dev.fps - 1) / g_dev.fps;
    const uint64_t now = ce::clock_now_ms();
    l.unlock();
    if (next > now) Sleep(DWORD(next - now));
    l.lock();
    // Raises the number by at least one, even if the clock still gives the old one after the
    // sleep.
    n = std::max(FrameNumberLocked(), g_dev.lastFrame + 1);
  }
  // Leaves no frame held and the last number unchanged, so nothing has to be released.
  if (g_dev.sw.empty) return kNoFrame;
  const size_t bytes = size_t(g_dev.frameWidth) * g_dev.frameHeight * 3 / 2;
  g_dev.frame.assign(bytes, 0);
  if (g_dev.format != kYuv420) {
    // Runs with g_mu held, so the function supplied by the test must not call back into the
    // camera.
    std::vector<uint8_t> c = g_dev.sw.frames ? g_dev.sw.frames(n) : std::vector<uint8_t>();
    if (c.size() > bytes - 4) c.resize(bytes - 4);
    // Only the word is skewed: 100 bytes with a skew of 5 announce 105, while 100 are copied and
    // the rest of the buffer stays zero.
    const uint32_t word = uint32_t(int64_t(c.size()) + g_dev.sw.lengthSkew);
    for (int i = 0; i < 4; ++i) g_dev.frame[size_t(i)] = uint8_t(word >> (8 * i));
    std::copy(c.begin(), c.end(), g_dev.frame.begin() + 4);
  } else {
    make_frame(n, g_dev.frameWidth, g_dev.frameHeight, g_dev.frame.data());
  }
  g_dev.lastFrame = n;
  g_dev.frameHeld = true;
  *out = g_dev.frame.data();
  return 0;
}

int32_t release_frame() {
  std::lock_guard<std::mutex> l(g_mu);
  if (!g_dev.open) return 2;
  g_dev.frameHeld = false;
  return 0;
}

int32_t get_preview_frame(uint16_t** out) {
  std::lock_guard<std::mutex> l(g_mu);
  if (!out) return 2;
  *out = nullptr;
  if (!g_dev.open || !g_dev.enabled || !g_dev.shown || g_dev.previewHeld) return 2;
  // Paints at once if the painter has not had its first turn. The buffer stays empty when no
  // format has been set, and the call then fails.
  if (g_dev.preview.empty()) PaintLocked();
  if (g_dev.preview.empty()) return 2;
  g_dev.previewHeld = true;
  *out = g_dev.preview.data();
  return 0;
}

int32_t release_preview_frame() {
  std::lock_guard<std::mutex> l(g_mu);
  if (!g_dev.open) return 2;
  g_dev.previewHeld = false;
  return 0;
}

int32_t set_param(int32_t id, int32_t value) {
  std::lock_guard<std::mutex> l(g_mu);
  if (!g_dev.open) return 2;
  // Parameter 2 takes 0, 21 to 23 and 27 to 41.
  if (id == 2 && value != 0 && (value < 21 || value > 41 || (value >= 24 && value <= 26))) return 3;
  // Ids outside 0 to 15 are accepted but not kept; get_param gives 0 for them.
  if (id >= 0 && id < 16) g_dev.params[id] = value;
  return 0;
}

int32_t get_param(int32_t id, int32_t* value) {
  std::lock_guard<std::mutex> l(g_mu);
  if (!g_dev.open || !value) return 2;
  *value = id >= 0 && id < 16 ? g_dev.params[id] : 0;
  return 0;
}

int32_t current_frame_number() {
  std::lock_guard<std::mutex> l(g_mu);
  return FrameNumberLocked();
}

int32_t last_frame_number() {
  std::lock_guard<std::mutex> l(g_mu);
  return g_dev.lastFrame;
}

int32_t preview_paints() {
  std::lock_guard<std::mutex> l(g_mu);
  return g_dev.paints;
}

}  // namespace ce::synthcam
