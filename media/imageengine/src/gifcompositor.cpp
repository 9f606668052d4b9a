// The GIF frame compositor over the GIF decoder's properties: screen
// (4866), loop limit (4868), frame selection (4865) and record (4869),
// palettes (4096, 4097) and one row per decode call.
#include "media/gifcompositor.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "media/imgcodec.h"
#include "media/imgconvert.h"
#include "media/pixfmt.h"

namespace {
// Ceiling of 67108864 bytes for one canvas at three bytes per pixel: 4096 × 4096 takes 50331648
// and passes, 8192 × 8192 is refused by GifCompPrepare.
constexpr int64_t kMaxCanvasBytes = int64_t{1} << 26;
}  // namespace

// State carried from call to call. GifCompCreate opens the decoder through GifCompReset,
// GifCompPrepare then fixes size and byte order, and each GifCompRenderNext draws one more frame
// over the canvas the earlier ones left. The decoder is owned here; the stream is only borrowed
// and must outlive the object.
struct GifFrameCompositor {
  SysCompMgr* manager;
  void* decoder;
  SysFile* stream;
  // Number of rewinds allowed after the first pass; -1 rewinds without end.
  int32_t loopLimit;
  // 256 entries of four bytes: blue, green, red and one that paste never reads.
  uint8_t globalPalette[1024];
  int32_t frameIndex;
  int32_t loopsDone;
  // Disposal of the frame drawn last, applied only when the next one is drawn: 2 whitens prevRect,
  // 3 brings back saved.
  int32_t prevDisposal;
  ImgBox prevRect;  // on the canvas
  int32_t canvasW, canvasH, canvasStride;
  int32_t blueFirst;  // canvas byte order
  int32_t bottomUp;
  std::vector<uint8_t> canvas, saved;
  bool hasSaved;
  ImgBox frameArea;  // on the canvas
  // Palette indices of the current frame's visible part, stored top row first even when the canvas
  // is bottom-up.
  std::vector<uint8_t> frameIndexes;
  int32_t frameStride;
  uint8_t framePalette[1024];
  std::vector<int32_t> frameRowMap;  // frame row -> canvas row, -1 dropped
  int32_t transparentIndex;
  // Both stay empty at full size, and clip_frame and decode_frame take that as the sign that
  // canvas and screen coordinates are equal.
  std::vector<int32_t> columnMap, rowMap;  // canvas -> screen, when shrunk
  int32_t fittedW, fittedH;
  uint32_t outputId;
  int32_t screenW, screenH;
  bool prepared;
};

// Answers the scale in thousandths, never above 1000, and centres the scaled picture in the box. A
// 400 × 300 picture in a 100 × 100 box gives min(250, 333) = 250, hence 100 × 75 at left 0, top
// 13.
int32_t ImgFitPerMille(const ImgBox* box, int32_t pw, int32_t ph, ImgBox* fitted) {
  // On this path fitted is left untouched, so a caller that reads it must check the sizes first.
  if (!box || pw <= 0 || ph <= 0) return 1000;
  int64_t factor = 1000;
  if (pw > box->width || ph > box->height)
    factor = std::min(int64_t{1000} * box->width / pw, int64_t{1000} * box->height / ph);
  if (fitted) {
    const int32_t w = std::max<int32_t>(1, static_cast<int32_t>((pw * factor + 500) / 1000));
    const int32_t h = std::max<int32_t>(1, static_cast<int32_t>((ph * factor + 500) / 1000));
    *fitted =
        ImgBox{box->left + (box->width - w + 1) / 2, box->top + (box->height - h + 1) / 2, w, h};
  }
  return static_cast<int32_t>(factor);
}

namespace {

void release_decoder(GifFrameCompositor* c) {
  if (c->decoder) SysCompUninit(c->decoder);
  c->decoder = nullptr;
}

// Takes y counted from the top of the picture. With bottomUp and a height of 100, row 0 is stored
// as row 99, so drawing code need not know the direction.
uint8_t* canvas_row(GifFrameCompositor* c, int32_t y) {
  const int32_t stored = c->bottomUp ? c->canvasH - 1 - y : y;
  return c->canvas.data() + static_cast<size_t>(stored) * c->canvasStride;
}

void fill_white(GifFrameCompositor* c, const ImgBox& r) {
  // The rectangle may date from before another GifCompPrepare with a larger canvas, so both ends
  // are clamped. An empty prevRect fills nothing.
  const int32_t x0 = std::clamp(r.left, 0, c->canvasW),
                x1 = std::clamp(r.left + r.width, 0, c->canvasW);
  const int32_t y0 = std::clamp(r.top, 0, c->canvasH),
                y1 = std::clamp(r.top + r.height, 0, c->canvasH);
  for (int32_t y = y0; y < y1; ++y)
    std::memset(canvas_row(c, y) + 3 * x0, 255, static_cast<size_t>(x1 - x0) * 3);
}

// Where the frame lands on the canvas and which frame rows show.
bool clip_frame(GifFrameCompositor* c, const ImgFrameRecord& f) {
  c->frameRowMap.assign(static_cast<size_t>(std::max<int32_t>(f.height, c->screenH)), -1);
  if (c->columnMap.empty()) {
    c->frameArea = ImgBox{f.left, f.top, std::min<int32_t>(f.width, c->screenW - f.left),
                          std::min<int32_t>(f.height, c->screenH - f.top)};
    c->frameArea.width = std::min(c->frameArea.width, c->canvasW - f.left);
    c->frameArea.height = std::min(c->frameArea.height, c->canvasH - f.top);
    // A frame may start exactly at the screen's right or bottom edge, which leaves a width or
    // height of 0.
    if (c->frameArea.width <= 0 || c->frameArea.height <= 0) return false;
    for (int32_t r = 0; r < c->frameArea.height; ++r) c->frameRowMap[r] = f.top + r;
    return true;
  }
  // The maps never decrease, so the matching columns form one run that a start and a count
  // describe. With a map of 0, 4, 8, 12 and a frame covering columns 5 to 10, only canvas column 2
  // matches: first 2, count 1.
  int32_t first = -1, count = 0;
  for (int32_t i = 0; i < c->canvasW; ++i)
    if (c->columnMap[i] >= f.left && c->columnMap[i] < f.left + f.width) {
      if (first < 0) first = i;
      ++count;
    }
  int32_t top = -1, rows = 0;
  for (int32_t j = 0; j < c->canvasH; ++j)
    if (c->rowMap[j] >= f.top && c->rowMap[j] < f.top + f.height) {
      if (top < 0) top = j;
      ++rows;
      c->frameRowMap[c->rowMap[j] - f.top] = j;
    }
  if (count == 0 || rows == 0) return false;
  c->frameArea = ImgBox{first, top, count, rows};
  return true;
}

int32_t decode_frame(GifFrameCompositor* c, const ImgFrameRecord& f) {
  // The palette must be fetched while this frame is the decoder's current one and before its rows
  // are decoded, because the decoder answers with the global table once the frame is finished.
  if (f.localTable) {
    int32_t bytes = 0;
    if (int32_t st = ImgCodecGetProp(c->decoder, kImgPropPaletteSize, &bytes, 4)) return st;
    if (bytes < 0 || bytes > 1024) return kSysCompFail;
    // The decoder fills only the entries the table has, so an index beyond a short table paints
    // black.
    std::memset(c->framePalette, 0, sizeof c->framePalette);
    if (int32_t st = ImgCodecGetProp(c->decoder, kImgPropPalette, c->framePalette, 1024)) return st;
  } else {
    std::memcpy(c->framePalette, c->globalPalette, sizeof c->framePalette);
  }
  // No byte index equals -1, so without transparency paste skips nothing.
  c->transparentIndex = f.transparency ? f.transparentIndex : -1;
  // Rows are padded to four bytes: a width of 5 gives (40 + 31) / 32 * 4 = 8.
  c->frameStride = (c->frameArea.width * 8 + 31) / 32 * 4;
  // Rows that never arrive, as when the data ends early, keep index 0.
  c->frameIndexes.assign(static_cast<size_t>(c->frameStride) * c->frameArea.height, 0);
  std::vector<uint8_t> row((f.width * 8 + 31) / 32 * 4 + 4, 0);
  const bool shrunk = !c->columnMap.empty();
  // One row is asked for per call, and interlaced rows come out of order, so the returned index
  // and not a counter decides where each one goes. A count of 0 ends the frame.
  for (;;) {
    uint8_t* planes[3] = {row.data(), nullptr, nullptr};
    const int32_t strides[3] = {static_cast<int32_t>(row.size()), 0, 0};
    int32_t index = -1, count = 1;
    if (int32_t st = ImgCodecDecode(c->decoder, planes, strides, &index, &count)) return st;
    if (count == 0) break;
    if (index < 0 || index >= static_cast<int32_t>(c->frameRowMap.size())) continue;
    const int32_t canvasRow = c->frameRowMap[index];
    if (canvasRow < 0) continue;
    // The map holds canvas rows while the buffer starts at the frame's first visible row, hence
    // the subtraction.
    uint8_t* out =
        &c->frameIndexes[static_cast<size_t>(canvasRow - c->frameArea.top) * c->frameStride];
    if (!shrunk) {
      std::memcpy(out, row.data(), static_cast<size_t>(c->frameArea.width));
    } else {
      for (int32_t j = 0; j < c->frameArea.width; ++j) {
        // Canvas column to screen column to frame column: column 2 mapped to 8, with the frame at
        // left 5, reads row[3].
        const int32_t x = c->columnMap[c->frameArea.left + j] - f.left;
        out[j] = x >= 0 && x < f.width ? row[x] : 0;
      }
    }
  }
  return kSysOk;
}

void paste(GifFrameCompositor* c) {
  for (int32_t y = 0; y < c->frameArea.height; ++y) {
    const uint8_t* in = &c->frameIndexes[static_cast<size_t>(y) * c->frameStride];
    uint8_t* out = canvas_row(c, c->frameArea.top + y) + 3 * c->frameArea.left;
    for (int32_t x = 0; x < c->frameArea.width; ++x, out += 3) {
      // Leaving the pixel alone lets the earlier frames show through.
      if (in[x] == c->transparentIndex) continue;
      const uint8_t* p = c->framePalette + 4 * in[x];  // blue, green, red
      if (c->blueFirst) {
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
      } else {
        out[0] = p[2], out[1] = p[1], out[2] = p[0];
      }
    }
  }
}

}  // namespace

// Starts playback over with a fresh decoder, then reloads the screen size, loop limit and global
// palette. The size and format chosen in GifCompPrepare are not changed.
int32_t GifCompReset(GifFrameCompositor* c) {
  if (!c) return kSysBadArg;
  release_decoder(c);
  SysFileSeek(c->stream, 0, 0);
  c->frameIndex = 0;
  c->loopsDone = 0;
  c->prevDisposal = 0;
  c->prevRect = ImgBox{0, 0, 0, 0};
  void* decoder = nullptr;
  if (int32_t st = SysCompMgrCreateInstance(c->manager, kClassGifDecoder, &decoder)) return st;
  if (int32_t st = SysCompInit(decoder, c->stream)) {
    // The instance is not yet stored in c, so nothing else would release it.
    SysCompUninit(decoder);
    return st;
  }
  c->decoder = decoder;
  ImgScreenRecord screen{};
  if (int32_t st = ImgCodecGetProp(decoder, kImgPropScreen, &screen, sizeof screen)) return st;
  c->screenW = screen.width;
  c->screenH = screen.height;
  ImgCodecGetProp(decoder, kImgPropLoopCount, &c->loopLimit, 4);
  // These defaults serve a file without a global table whose frames bring no table of their own.
  std::memset(c->globalPalette, 0, sizeof c->globalPalette);
  std::memset(c->globalPalette + 4, 255, 3);  // entry 0 black, entry 1 white
  if (screen.globalTable) {
    int32_t bytes = 0;
    if (int32_t st = ImgCodecGetProp(decoder, kImgPropPaletteSize, &bytes, 4)) return st;
    if (bytes < 1 || bytes > 1024) return kSysCompFail;
    if (int32_t st = ImgCodecGetProp(decoder, kImgPropPalette, c->globalPalette, 1024)) return st;
  }
  return kSysOk;
}

int32_t GifCompCreate(SysCompMgr* manager, SysFile* stream, GifFrameCompositor** out) {
  if (!manager || !stream || !out) return kSysBadArg;
  *out = nullptr;
  // The braces zero every field, so release_decoder finds a null decoder on the first reset and
  // prepared starts out false.
  auto* c = new (std::nothrow) GifFrameCompositor{};
  if (!c) return kSysNoMemory;
  c->manager = manager;
  c->stream = stream;
  if (int32_t st = GifCompReset(c)) {
    GifCompDestroy(c);
    return st;
  }
  *out = c;
  return kSysOk;
}

int32_t GifCompDestroy(GifFrameCompositor* c) {
  if (!c) return kSysOk;
  release_decoder(c);
  delete c;
  return kSysOk;
}

int32_t GifCompFrameCount(GifFrameCompositor* c, int32_t* count) {
  if (!c || !c->decoder || !count) return kSysBadArg;
  return ImgCodecGetProp(c->decoder, kImgPropFrameCount, count, 4);
}

// Width and height carry the box in and the fitted size out. If either is 0, both are replaced by
// the picture's own size. A picture smaller than the box is not enlarged.
int32_t GifCompPrepare(GifFrameCompositor* c, uint32_t format, int32_t bottomUp, int32_t* width,
                       int32_t* height) {
  if (!c || !c->decoder || !width || !height) return kSysBadArg;
  int32_t box[2] = {*width, *height};
  if (box[0] == 0 || box[1] == 0)
    if (int32_t st = ImgCodecGetProp(c->decoder, kImgPropSize, box, 8)) return st;
  const uint32_t id = PixFmtCodeToId(format);
  if (id != 1 && id != 2 && id != 5 && id != 6) return kSysCompFail;
  if (c->screenW <= 0 || c->screenH <= 0) return kSysCompFail;  // no picture to fit
  c->outputId = id;
  c->blueFirst = id == 2 || id == 6;
  c->bottomUp = bottomUp ? 1 : 0;
  const ImgBox boxRect{0, 0, box[0], box[1]};
  ImgBox fitted{};
  const int32_t factor = ImgFitPerMille(&boxRect, c->screenW, c->screenH, &fitted);
  c->fittedW = fitted.width;
  c->fittedH = fitted.height;
  *width = fitted.width;
  *height = fitted.height;
  try {
    c->columnMap.clear();
    c->rowMap.clear();
    if (factor < 1000) {
      c->columnMap.resize(static_cast<size_t>(c->fittedW));
      c->rowMap.resize(static_cast<size_t>(c->fittedH));
      // A very thin picture can round the factor down to 0 (a 1-pixel side).
      const int64_t by = std::max(factor, 1);
      // Each canvas column samples one screen column: at factor 250, column 3 reads 3 * 1000 / 250
      // = 12.
      for (int32_t i = 0; i < c->fittedW; ++i)
        c->columnMap[i] =
            static_cast<int32_t>(std::min<int64_t>(i * int64_t{1000} / by, c->screenW - 1));
      for (int32_t j = 0; j < c->fittedH; ++j)
        c->rowMap[j] =
            static_cast<int32_t>(std::min<int64_t>(j * int64_t{1000} / by, c->screenH - 1));
    }
    c->canvasW = c->fittedW;
    c->canvasH = c->fittedH;
    // Ten pixels need 30 bytes and get a stride of (240 + 31) / 32 * 4 = 32.
    c->canvasStride = (c->canvasW * 24 + 31) / 32 * 4;
    // A screen of 65535 × 65535 asked at its own size would need 12 GB.
    if (static_cast<int64_t>(c->canvasStride) * c->canvasH > kMaxCanvasBytes) return kSysNoMemory;
    c->canvas.assign(static_cast<size_t>(c->canvasStride) * c->canvasH, 255);
    // A copy kept from an earlier size would no longer match the new canvas when restored.
    c->saved.clear();
    c->hasSaved = false;
    // Indices never need more room than the canvas, so decode_frame can refill this buffer without
    // growing it.
    c->frameIndexes.reserve(static_cast<size_t>(c->canvasStride) * c->canvasH);
  } catch (const std::bad_alloc&) {
    return kSysNoMemory;
  }
  c->prepared = true;
  return kSysOk;
}

// Draws the next frame and copies the whole canvas to dst. kSysFail also reports a rewind or a
// frame with nothing visible; in both cases the next call carries on.
int32_t GifCompRenderNext(GifFrameCompositor* c, uint8_t* dst, int32_t dstStride) {
  if (!c || !c->decoder || !dst || !c->prepared) return kSysBadArg;
  ImgFrameRecord f{};
  ImgCodecSetProp(c->decoder, kImgPropFrameIndex, &c->frameIndex, 4);
  if (ImgCodecGetProp(c->decoder, kImgPropFrame, &f, sizeof f) != kSysOk) {
    // With a limit of 2 the rewind happens twice, which makes three passes. After that frameIndex
    // stays past the end and further calls keep failing.
    if (c->loopsDone < c->loopLimit || c->loopLimit == -1) {
      c->frameIndex = 0;
      c->prevDisposal = 2;
      ++c->loopsDone;
      ImgCodecSetProp(c->decoder, kImgPropFrameIndex, &c->frameIndex, 4);
    }
    return kSysFail;
  }
  if (!clip_frame(c, f)) {
    // Nothing of it shows; the next call goes on with the frame after it.
    ++c->frameIndex;
    return kSysFail;
  }
  try {
    // Decoding comes before any change to the canvas, so a failure leaves the last picture and
    // frameIndex as they were.
    if (int32_t st = decode_frame(c, f)) return st;
    // The previous frame's disposal must be settled before the copy below is taken, or the copy
    // would hold pixels due to vanish.
    if (c->prevDisposal == 3 && c->hasSaved) c->canvas = c->saved;
    if (c->prevDisposal == 2) fill_white(c, c->prevRect);
    if (f.disposal == 3) {
      // In a run of disposal 3 frames the canvas has just been restored from saved, so the first
      // copy still serves.
      if (!c->hasSaved) {
        c->saved = c->canvas;
        c->hasSaved = true;
      }
    } else {
      c->saved.clear();
      c->hasSaved = false;
    }
  } catch (const std::bad_alloc&) {
    return kSysNoMemory;
  }
  paste(c);
  c->prevRect = c->frameArea;
  c->prevDisposal = f.disposal;
  for (int32_t y = 0; y < c->fittedH; ++y) {
    // Rows are read in stored order, since canvas_row already applied the direction; using it here
    // would flip the picture back.
    const uint8_t* row = c->canvas.data() + static_cast<size_t>(y) * c->canvasStride;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstStride;
    // Ids 5 and 6 share one conversion below because the canvas already has the byte order
    // blueFirst chose.
    if (c->outputId == 1 || c->outputId == 2)
      std::memcpy(out, row, static_cast<size_t>(c->fittedW) * 3);
    else
      ImgConvLine(row, out, 1, 5, c->fittedW);
  }
  ++c->frameIndex;
  return kSysOk;
}
