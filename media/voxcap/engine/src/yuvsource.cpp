// The YUV file camera: frames from a file beside the program, handed out
// from memory, and a preview thread that paints them into a window.
#include "voxcap/yuvsource.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "ce/process.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"
#include "media/sysfile.h"

// Plays a raw YUV file as if it were a camera. Open loads the file for the current size into
// memory, allocates the work buffers and the picture, and starts PreviewThread; Close ends that
// thread and frees what Open made, except the frames. Capture steps through the frames by cursor
// and the preview by nextPaint, so neither paces the other. A paint converts a frame to BGR, flips
// it, shrinks it to the window rectangle and draws it. paintLock guards the file handle, the
// picture and the painting; captureLock guards the hand-out of frames.
struct YuvFileSource {
  SysFile* file = nullptr;
  uint8_t* frames = nullptr;
  int32_t frameCount = 0;
  int32_t cursor = 0;
  bool captureStopped = true;
  int32_t width = 320, height = 240, frameRate = 15, pictureFormat = 15;
  std::atomic<bool> preview{true};
  YuvSourceWindow window{0, 0, 0, 320, 240, 0};
  uint8_t* work[3] = {};
  size_t workBytes = 0;
  struct Dib {
    uint32_t window;
    BITMAPINFO info;
  };
  Dib* dib = nullptr;
  uint8_t* picture = nullptr;
  int32_t stride = 0;
  SysThread thread = nullptr;
  SysEvent exited = nullptr;
  std::atomic<bool> running{false}, stop{false};
  bool frameHeld = false;
  SysMutex captureLock = nullptr, paintLock = nullptr;
  int32_t nextPaint = 0;
};

namespace {

struct Tables {
  int32_t y[256], ub[256], ug[256], vg[256], vr[256];
  uint8_t clampStore[2048];
  // Points into this same object, so a copied Tables would still read the original's store.
  const uint8_t* clamp = clampStore + 512;  // index -512 .. 1535
};

// Built on first use and kept for the life of the process. The preview thread and a caller's paint
// may both arrive first; initialization of a function's static runs once even then.
const Tables& YuvTables() {
  static const Tables* t = [] {
    auto* n = new Tables;
    for (int i = 0; i < 256; ++i) {
      // Fixed point with 8 fraction bits: 298 * (i - 16) here, and the chroma tables are centred
      // on 128 in the same way. Luma 16 gives 0, and luma 235 with neutral chroma gives 65262 >> 8
      // = 254.
      n->y[i] = 298 * i - 4768;
      n->ub[i] = 517 * i - 66176;
      n->ug[i] = 100 * i - 12800;
      n->vg[i] = 208 * i - 26624;
      n->vr[i] = 409 * i - 52352;
    }
    for (int i = -512; i < 1536; ++i)
      n->clampStore[i + 512] = uint8_t(i < 0 ? 0 : i > 255 ? 255 : i);
    return n;
  }();
  return *t;
}

// Byte input stays well inside the table: blue, the widest channel, runs from -278 to 534 after
// the shift. The two bounds keep the index valid for other values.
uint8_t Clamp(const Tables& t, int32_t v) {
  if (v < -512) v = -512;
  if (v > 1535) v = 1535;
  return t.clamp[v];
}

// Bitmap rows are padded to whole 32-bit words. A width of 320 gives 7711 / 32 = 240 words, or 960
// bytes; a width of 2 gives 79 / 32 = 2 words, or 8 bytes for 6 bytes of pixels.
int32_t StrideOf(int32_t width) { return ((width * 24 + 31) / 32) * 4; }

// A 4:2:0 frame takes width * height * 3 / 2 bytes. Zero means the size has no file, and LoadFile
// and YuvSourceSetFormat use that as their size check.
int32_t FrameBytes(int32_t width, int32_t height) {
  if (width == 176 && height == 144) return 38016;
  if (width == 320 && height == 240) return 115200;
  return 0;
}

void FreeWork(YuvFileSource* s) {
  for (uint8_t*& w : s->work) {
    delete[] w;
    w = nullptr;
  }
  s->workBytes = 0;
}

void FreePicture(YuvFileSource* s) {
  SysMutexLock(s->paintLock);
  delete[] s->picture;
  s->picture = nullptr;
  delete s->dib;
  s->dib = nullptr;
  SysMutexUnlock(s->paintLock);
}

void CloseFile(YuvFileSource* s) {
  SysMutexLock(s->paintLock);
  if (s->file) SysFileClose(s->file);
  s->file = nullptr;
  SysMutexUnlock(s->paintLock);
}

int32_t LoadFile(YuvFileSource* s) {
  CloseFile(s);
  const int32_t frameBytes = FrameBytes(s->width, s->height);
  if (!frameBytes) return kYuvNoFile;
  WCHAR program[260] = {};
  GetModuleFileNameW(nullptr, program, 260);
  std::u16string path(program);
  // Cuts the program's name off its path and puts the file's name in place, so the file is looked
  // for in the program's folder.
  const size_t cut = path.rfind(u'\\');
  path = cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
  path += s->width == 176 ? u"\\176X144.yuv" : u"\\320X240.yuv";
  SysMutexLock(s->paintLock);
  s->file = SysFileOpen(path.c_str(), 1);
  SysFile* f = s->file;
  SysMutexUnlock(s->paintLock);
  if (!f) return kYuvNoFile;
  const int64_t size = SysFileGetSize(f);
  // A partial frame at the end is dropped: 250000 bytes at 320x240 give 2 frames and leave 19600
  // bytes unread.
  const int32_t count = size > 0 ? int32_t(size / frameBytes) : 0;
  // The extra byte keeps the allocation non-empty for a count of 0, and the zero fill gives
  // defined contents to whatever a short read leaves out.
  auto* data = new (std::nothrow) uint8_t[size_t(count) * size_t(frameBytes) + 1]();
  if (!data) {
    CloseFile(s);
    return kYuvNoMemory;
  }
  const int64_t want = int64_t(count) * frameBytes;
  int64_t got = 0;
  while (got < want) {
    const int32_t n =
        SysFileRead(f, data + got, int32_t(want - got > (1 << 20) ? (1 << 20) : want - got));
    if (n < 1) break;
    got += n;
  }
  delete[] s->frames;
  s->frames = data;
  s->frameCount = count;
  s->cursor = 0;
  CloseFile(s);
  return 0;
}

DWORD PreviewThread(void* p) {
  auto* s = static_cast<YuvFileSource*>(p);
  while (!s->stop) {
    if (s->frameCount > 0) {
      YuvSourcePaintFrame(s, s->nextPaint);
      // Steps even when the paint fails, so one bad frame does not hold the preview in place.
      s->nextPaint = (s->nextPaint + 1) % s->frameCount;
    }
    SysSleep(nullptr, YuvSourceFrameInterval(s->frameRate));
  }
  // Must stay the thread's last use of the source: once this is set, Close goes on to free what
  // the thread was using.
  SysEventSet(s->exited);
  return 0;
}

// Must not run on the preview thread, since it waits without limit for that thread to end. The
// thread looks at stop once per frame, so the wait can last a paint and a sleep. The loaded frames
// and the capture state are left alone.
int32_t Close(YuvFileSource* s) {
  if (s->running || s->thread) {
    s->stop = true;
    s->running = false;
    if (s->thread) {
      // The wait comes before the buffers are freed, because a paint in progress still reads the
      // work buffers and the picture.
      if (s->exited) SysEventWait(s->exited, 0xFFFFFFFFu);
      SysThreadClose(s->thread);
      s->thread = nullptr;
    }
    if (s->exited) SysEventClose(s->exited);
    s->exited = nullptr;
  }
  FreePicture(s);
  CloseFile(s);
  FreeWork(s);
  return 0;
}

// Its callers come here with running false. The steps build on each other through rc, and a
// failure in one skips the rest and frees the picture, the file and the work buffers at the end.
int32_t Open(YuvFileSource* s) {
  int32_t rc = LoadFile(s);
  if (rc == 0) {
    FreeWork(s);
    s->workBytes = size_t(s->width) * size_t(s->height) * 3 / 2;
    for (uint8_t*& w : s->work) {
      w = new (std::nothrow) uint8_t[s->workBytes]();
      if (!w) rc = kYuvNoMemory;
    }
  }
  if (rc == 0) {
    FreePicture(s);
    SysMutexLock(s->paintLock);
    s->stride = StrideOf(s->width);
    s->dib = new (std::nothrow) YuvFileSource::Dib{};
    s->picture = new (std::nothrow) uint8_t[size_t(s->stride) * size_t(s->height)]();
    if (s->dib) {
      s->dib->window = s->window.window;
      BITMAPINFOHEADER& h = s->dib->info.bmiHeader;
      // The positive height declares a bottom-up bitmap, which is why YuvSourcePaintFrame flips
      // the rows before drawing.
      h.biSize = 40, h.biWidth = s->width, h.biHeight = s->height, h.biPlanes = 1;
      h.biBitCount = 24;
    }
    const bool made = s->dib && s->picture;
    SysMutexUnlock(s->paintLock);
    if (!made) {
      s->preview = false;
      rc = kYuvNoPicture;
    }
  }
  if (rc == 0 && !s->running) {
    s->exited = SysEventCreate(TRUE);
    if (!s->exited) {
      rc = kYuvNoEvent;
    } else {
      // Close leaves stop set, so it is cleared before a new thread can read it.
      s->stop = false;
      s->thread = SysThreadCreate(&PreviewThread, s);
      // Without a thread rc stays 0 and running stays false, so the next YuvSourceStart or
      // YuvSourceSetPreview goes through Open again, file load included.
      if (s->thread) {
        s->running = true;
        SysThreadResume(s->thread);
      } else {
        // No painting, frames still handed out.
        SysEventClose(s->exited);
        s->exited = nullptr;
      }
    }
  }
  if (rc != 0) {
    FreePicture(s);
    CloseFile(s);
    FreeWork(s);
  }
  return rc;
}

}  // namespace

// Milliseconds between paints, rounded down: 15 frames a second give 66. A rate of zero or less
// gives 30, and a rate above 1000 gives no pause.
uint32_t YuvSourceFrameInterval(int32_t frameRate) {
  return frameRate > 0 ? uint32_t(1000 / frameRate) : 30;
}

// Each chroma sample serves a block of 2 by 2 pixels, hence the halved row and column. A negative
// height writes the rows in reverse order. Output bytes are blue, green, red, and the padding up
// to the stride is zeroed.
void Yuv420ToBgr24(uint8_t* picture, int32_t stride, const uint8_t* yp, const uint8_t* up,
                   const uint8_t* vp, int32_t yStride, int32_t chromaStride, int32_t width,
                   int32_t height) {
  const Tables& t = YuvTables();
  const bool bottomUp = height < 0;
  const int32_t rows = bottomUp ? -height : height;
  for (int32_t row = 0; row < rows; ++row) {
    const int32_t out = bottomUp ? rows - 1 - row : row;
    uint8_t* d = picture + size_t(out) * size_t(stride);
    const uint8_t* yr = yp + size_t(row) * size_t(yStride);
    const uint8_t* ur = up + size_t(row / 2) * size_t(chromaStride);
    const uint8_t* vr = vp + size_t(row / 2) * size_t(chromaStride);
    int32_t x = 0;
    for (; x < width; ++x) {
      const int32_t y = t.y[yr[x]], b = t.ub[ur[x / 2]];
      const int32_t g = t.vg[vr[x / 2]] + t.ug[ur[x / 2]], r = t.vr[vr[x / 2]];
      d[3 * x] = Clamp(t, (y + b) >> 8);
      d[3 * x + 1] = Clamp(t, (y - g) >> 8);
      d[3 * x + 2] = Clamp(t, (y + r) >> 8);
    }
    for (int32_t p = 3 * width; p < stride; ++p) d[p] = 0;
  }
}

// Takes the nearest source pixel, rounding down: from 320 to 160 columns, column 1 reads source
// column 2. When the target is at least as large both ways nothing is enlarged; the source rows go
// to its start and the remainder is not written. Source and target must not overlap.
void ScaleBgr24(uint8_t* dst, int32_t dw, int32_t dh, const uint8_t* src, int32_t sw, int32_t sh) {
  const int32_t ds = StrideOf(dw), ss = StrideOf(sw);
  if (dw >= sw && dh >= sh) {
    for (int32_t j = 0; j < sh; ++j)
      std::memcpy(dst + size_t(j) * ds, src + size_t(j) * ss, size_t(ss));
    return;
  }
  const double step = double(sh) / dh;
  double rowPos = 0;
  for (int32_t j = 0; j < dh; ++j, rowPos += step) {
    const uint8_t* sr = src + size_t(int32_t(rowPos)) * ss;
    uint8_t* dr = dst + size_t(j) * ds;
    for (int32_t i = 0; i < dw; ++i) {
      const int32_t c = int32_t(double(i) * sw / dw);
      std::memcpy(dr + 3 * i, sr + 3 * c, 3);
    }
  }
}

// Shrinks to fit and centres, but never enlarges. For 320x240 in a 200x200 box, 64000 > 48000
// makes the width the limit: 200x150 at offset 0, 25. In a 240x100 box the height is the limit:
// 320 * 100 / 240 = 133, cut to 132, at offset 54, 0.
YuvFit FitPicture(int32_t width, int32_t height, int32_t bw, int32_t bh) {
  YuvFit f{width, height, 0, 0};
  if (width > bw || height > bh) {
    // The limiting direction fills the box; the width stays a multiple of 4.
    if (int64_t(width) * bh > int64_t(height) * bw) {
      f.width = bw;
      f.height = height * bw / width;
    } else {
      f.height = bh;
      f.width = width * bh / height;
    }
    // With a multiple of 4 the three-byte pixels fill whole 32-bit words, so the scaled rows carry
    // no padding.
    f.width &= ~3;
  }
  f.x = (bw - f.width) >> 1;
  f.y = (bh - f.height) >> 1;
  return f;
}

// Makes only the object and its locks; the file is not touched until the first Open.
YuvFileSource* YuvSourceCreate() {
  auto* s = new (std::nothrow) YuvFileSource;
  if (!s) return nullptr;
  s->captureLock = SysMutexCreate();
  s->paintLock = SysMutexCreate();
  if (!s->captureLock || !s->paintLock) {
    if (s->captureLock) SysMutexDestroy(s->captureLock);
    if (s->paintLock) SysMutexDestroy(s->paintLock);
    delete s;
    return nullptr;
  }
  return s;
}

int32_t YuvSourceDestroy(YuvFileSource* s) {
  if (!s) return 2;
  // Close goes first because it uses paintLock and waits for a thread that still reads the source.
  Close(s);
  SysMutexDestroy(s->captureLock);
  SysMutexDestroy(s->paintLock);
  delete[] s->frames;
  delete s;
  return 0;
}

int32_t YuvSourceGetFormat(YuvFileSource* s, YuvSourceFormat* out) {
  if (!s || !out) return 2;
  *out = {s->width, s->height, s->frameRate, s->pictureFormat};
  return 0;
}

int32_t YuvSourceSetFormat(YuvFileSource* s, const YuvSourceFormat* f) {
  if (!s || !f) return 2;
  if (!FrameBytes(f->width, f->height)) return 2;
  if (f->pictureFormat != 15) return kYuvBadFormat;
  // The size may not change under a running preview thread, so the source is closed, changed and
  // opened again. A source that is not running just stores the values for its next Open.
  if (s->running) {
    const bool preview = s->preview;
    Close(s);
    s->width = f->width, s->height = f->height, s->frameRate = f->frameRate;
    s->pictureFormat = f->pictureFormat;
    s->preview = preview;
    return Open(s);
  }
  s->width = f->width, s->height = f->height, s->frameRate = f->frameRate;
  s->pictureFormat = f->pictureFormat;
  return 0;
}

int32_t YuvSourceSetPreviewWindow(YuvFileSource* s, const YuvSourceWindow* w) {
  if (!s || !w) return 2;
  if (w->left < 0 || w->top < 0 || w->left >= w->right || w->top >= w->bottom) return 2;
  if (w->rotation != 0 && w->rotation != 90 && w->rotation != 180 && w->rotation != 270) return 2;
  const bool preview = s->preview;
  s->preview = false;
  SysMutexLock(s->paintLock);
  s->window = *w;
  // DrawBgr24 takes the window handle from the bitmap record, so a live record is updated along
  // with the rectangle under one lock. With no record yet, Open copies the handle later.
  if (s->dib) s->dib->window = w->window;
  SysMutexUnlock(s->paintLock);
  s->preview = preview;
  return 0;
}

int32_t YuvSourceSetPreview(YuvFileSource* s, int32_t on) {
  if (!s) return 2;
  s->preview = on != 0;
  // A source that is not running is opened here even when on is 0.
  return s->running ? 0 : Open(s);
}

int32_t YuvSourceStart(YuvFileSource* s) {
  if (!s) return 2;
  s->captureStopped = false;
  s->frameHeld = false;
  s->cursor = 0;
  // A thread already started by the preview means the file is loaded, so capture only rewinds to
  // the first frame.
  if (s->running) return 0;
  const int32_t rc = Open(s);
  if (rc) {
    Close(s);
    s->captureStopped = true;
  }
  return rc;
}

// Ends only the hand-out: the preview thread runs on and the frames stay in memory, so a later
// start is cheap.
int32_t YuvSourceStop(YuvFileSource* s) {
  if (!s) return 2;
  s->captureStopped = true;
  s->cursor = 0;
  return 0;
}

// Hands out a pointer into the loaded frames, not a copy, so it lasts until the file is loaded
// again or the source is destroyed. After the last frame the cursor wraps, so three frames come as
// 0, 1, 2, 0.
int32_t YuvSourceNextFrame(YuvFileSource* s, uint8_t** frame) {
  if (!s || !frame) return 2;
  if (s->captureStopped) return kYuvStopped;
  if (s->frameCount <= 0) return kYuvNoFile;
  SysMutexLock(s->captureLock);
  *frame = s->frames + size_t(s->cursor) * size_t(FrameBytes(s->width, s->height));
  s->frameHeld = true;
  if (++s->cursor >= s->frameCount) s->cursor = 0;
  SysMutexUnlock(s->captureLock);
  return 0;
}

int32_t YuvSourceReleaseFrame(YuvFileSource* s) {
  if (!s || !s->captureLock) return 2;
  SysMutexLock(s->captureLock);
  s->frameHeld = false;
  SysMutexUnlock(s->captureLock);
  return 0;
}

int32_t YuvSourceNoOp(YuvFileSource*, const void* a, const void* b) { return a && b ? 0 : 2; }

int32_t YuvSourceFrameCount(const YuvFileSource* s) { return s ? s->frameCount : 0; }

namespace {

int32_t DrawBgr24(YuvFileSource::Dib* dib, const uint8_t* picture, int32_t width, int32_t height,
                  int32_t x, int32_t y) {
  if (!dib || !picture) return 2;
  const HWND window = reinterpret_cast<HWND>(uintptr_t(dib->window));
  HDC dc = GetDC(window);
  if (!dc) return kYuvNoDc;
  // The header follows the size on each draw, since a shrunk picture has another width and height
  // than the frame. SetDIBitsToDevice does not stretch, so the scaling must already be done.
  dib->info.bmiHeader.biWidth = width;
  dib->info.bmiHeader.biHeight = height;
  SetDIBitsToDevice(dc, x, y, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), picture,
                    &dib->info, DIB_RGB_COLORS);
  ReleaseDC(window, dc);
  return 0;
}

}  // namespace

int32_t YuvSourcePaintFrame(YuvFileSource* s, int32_t index) {
  if (!s || s->frameCount <= 0 || !s->work[0] || index < 0) return 2;
  const int32_t w = s->width, h = s->height;
  const size_t frameBytes = size_t(FrameBytes(w, h));
  int32_t rc = 0;
  // The work buffer is shared by the preview thread and a caller's paint.
  SysMutexLock(s->paintLock);
  // The modulo keeps the index in range if a reload left fewer frames than nextPaint had reached.
  std::memcpy(s->work[0], s->frames + size_t(index % s->frameCount) * frameBytes, frameBytes);
  if (s->preview && s->picture) {
    const uint8_t* y = s->work[0];
    const uint8_t* u = y + size_t(w) * size_t(h);
    const uint8_t* v = u + size_t(w / 2) * size_t(h / 2);
    Yuv420ToBgr24(s->picture, s->stride, y, u, v, w, w / 2, w, h);
    // Bottom-up, as the bitmap header says.
    uint8_t* row = new (std::nothrow) uint8_t[size_t(s->stride)];
    if (row) {
      // Swaps rows from both ends toward the middle: for 240 rows, 0 with 239 up to 119 with 120.
      for (int32_t i = 0; i < h / 2; ++i) {
        uint8_t* a = s->picture + size_t(i) * s->stride;
        uint8_t* b = s->picture + size_t(h - 1 - i) * s->stride;
        std::memcpy(row, a, size_t(s->stride));
        std::memcpy(a, b, size_t(s->stride));
        std::memcpy(b, row, size_t(s->stride));
      }
      delete[] row;
    }
  }
  if (s->dib && s->picture) {
    const YuvSourceWindow r = s->window;
    const YuvFit fit = FitPicture(w, h, r.right - r.left, r.bottom - r.top);
    bool paint = true;
    if (fit.width != w || fit.height != h) {
      const size_t need = size_t(StrideOf(fit.width)) * size_t(fit.height);
      // The work buffer has 1.5 bytes a pixel and the picture 3, so it serves smaller targets
      // only. At 320x240 it holds 115200 bytes: a 200x150 target needs 90000 and fits, while
      // 300x225 needs 202500 and gets its own buffer.
      uint8_t* target = s->workBytes >= need ? s->work[1] : new (std::nothrow) uint8_t[need]();
      if (target) {
        ScaleBgr24(target, fit.width, fit.height, s->picture, w, h);
        // FitPicture shrinks both directions or neither, so the scaled rows fit in the picture's
        // allocation.
        std::memcpy(s->picture, target, need);
        if (target != s->work[1]) delete[] target;
      } else {
        paint = false;  // this frame only
      }
    }
    if (paint)
      rc = DrawBgr24(s->dib, s->picture, fit.width, fit.height, r.left + fit.x, r.top + fit.y);
  }
  SysMutexUnlock(s->paintLock);
  return rc;
}
