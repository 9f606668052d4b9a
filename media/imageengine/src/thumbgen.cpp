// The still-picture thumbnail generator: probe, decode session set up for
// the fitted size, bands timed on the platform tick, and the finish that
// expands palettes, fits and converts to the target and encodes a JPEG.
#include "media/thumbgen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "media/frameroutines.h"
#include "media/imgtype.h"
#include "media/pixfmt.h"
#include "media/sys.h"

namespace {

constexpr uint32_t kRgb24 = 0x16000777;
constexpr uint32_t kArgbA = 0x37000777;
constexpr uint32_t kArgbB = 0x37001777;
constexpr int32_t kChunk = 4096;

bool TargetAccepted(uint32_t f) {
  return f == 0x16000777 || f == 0x16001777 || f == 0x15000454 || f == 0x15001454 ||
         f == 0x50000811 || f == 0x50001811;
}

bool HalfHeightChroma(uint32_t f) {
  return f == 0x50000801 || f == 0x50001801 || f == 0x50000811 || f == 0x50001811 ||
         f == 0x64000000 || f == 0x64001000;
}

ImageFrame* NewFrame(uint32_t format, int32_t width, int32_t height) {
  auto* f = new (std::nothrow) ImageFrame{};
  if (!f) return nullptr;
  f->format = format;
  f->width = width;
  f->height = height;
  if (FrameAllocPlanes(f) != kSysOk) {
    delete f;
    return nullptr;
  }
  return f;
}

// A growable memory stream of 4096-byte chunks, empty.
SysFile* NewMemoryStream() {
  SysFile* s = SysMemFileOpen(nullptr, kChunk);
  if (s) SysMemFileSetSize(s, 0);
  return s;
}

int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

// Decodes every row of the session's output into the frame.
int32_t DecodeAll(ImgDecSession* s, ImageFrame* f) {
  int32_t done = 0;
  while (done < f->height) {
    uint8_t* planes[3] = {f->planes[0] + static_cast<size_t>(done) * f->strides[0], nullptr,
                          nullptr};
    int32_t first = 0, count = f->height - done;
    const int32_t st = ImgDecDecodeFrame(s, planes, f->strides, &first, &count);
    if (st) return st;
    if (count <= 0) return kImgReadFailed;
    done += count;
  }
  return kSysOk;
}

const char16_t kExtensions[] = u".jpeg;.jpg;.png;.bmp;.wbmp;.gif;";
constexpr int32_t kExtensionsLength = 33;  // with the terminator

}  // namespace

int32_t TGBandFactor(uint32_t elapsed) {
  const double t = elapsed < 1 ? 1.0 : static_cast<double>(elapsed);
  return static_cast<int32_t>((t + 80 - 1) / t);
}

CTEImageTG::CTEImageTG(SysCompMgr* manager) : manager_(manager) {}

CTEImageTG::~CTEImageTG() {
  CloseSession();
  std::free(palette_);
  FrameDestroy(frame_);
  SysFileClose(source_);
  SysFileClose(encoded_);
}

void CTEImageTG::CloseSession() {
  if (session_) ImgDecClose(session_);
  session_ = nullptr;
}

int32_t CTEImageTG::IsKindSupported(int32_t kind, int32_t* supported) {
  if (!supported) return kSysBadArg;
  *supported = kind == 1 || kind == 2 || kind == 4 || kind == 8 || kind == 32;
  return kSysOk;
}

int32_t CTEImageTG::IsFileSupported(const WCHAR* path, int32_t* supported) {
  if (supported) *supported = 0;
  if (!path || !*path || !supported) return kSysBadArg;
  const WCHAR* dot = SysWcsRChr(path, u'.');
  if (!dot) return kSysBadArg;
  const size_t n = SysWcsLen(dot);
  if (n > 31) return kSysOk;
  char ext[32] = {};
  for (size_t i = 0; i < n; ++i) {
    const WCHAR c = dot[i];
    ext[i] = c >= u'A' && c <= u'Z' ? static_cast<char>(c - u'A' + 'a')
             : c < 128              ? static_cast<char>(c)
                                    : '?';
  }
  static const char* const kKnown[] = {".jpeg", ".jpg", ".png", ".bmp", ".wbmp", ".gif"};
  for (const char* k : kKnown)
    if (std::strcmp(ext, k) == 0) *supported = 1;
  return kSysOk;
}

int32_t CTEImageTG::GetExtensions(WCHAR* buffer, int32_t* length) {
  if (!buffer || !length) return kSysBadArg;
  if (*length < kExtensionsLength) {
    *length = kExtensionsLength;
    return kSysNoMemory;
  }
  std::memcpy(buffer, kExtensions, sizeof(kExtensions));
  *length = kExtensionsLength;
  return kSysOk;
}

int32_t CTEImageTG::Begin(const TGRequest* request, const TGOptions* options) {
  if (!request) return kSysBadArg;
  // The stream is ours from here on, even when it is refused.
  if (request->source != source_) SysFileClose(source_);
  source_ = request->source;
  if (!TargetAccepted(request->format)) return kSysCompFail;
  targetFormat_ = request->format;
  targetWidth_ = request->width;
  targetHeight_ = request->height;
  wholeImage_ = request->wholeImage != 0;
  keepAlpha_ = request->keepAlpha != 0;
  const bool small = options && options->smallThumb;
  encodeJpeg_ = options && options->encodeJpeg;
  currentLine_ = 0;
  CloseSession();
  bandMode_ = 1, passes_ = 0, done_ = false, exifUsed_ = false, palettePath_ = false;
  if (!source_) return kTGNoSource;
  int32_t w = 0, h = 0;
  if (const int32_t st = ImgDetectType(source_, &kind_, &w, &h, nullptr)) return st;
  if (kind_ == 0 || w <= 0 || h <= 0) return kSysCompFail;
  sourceWidth_ = w, sourceHeight_ = h;
  if (targetWidth_ <= 0 || targetHeight_ <= 0) return kSysBadArg;
  // A portrait source in a landscape box (or the other way) turns the box.
  if (!small &&
      ((w > h && targetWidth_ < targetHeight_) || (w < h && targetWidth_ > targetHeight_)))
    std::swap(targetWidth_, targetHeight_);
  if (kind_ == kImgTypeJpeg && small) {
    fitExif_ = options->fitExif != 0;
    if (ExifPath()) {
      exifUsed_ = true;
      done_ = true;
      return kSysOk;
    }
  }
  SysFileSeek(source_, 0, 0);
  if (const int32_t st =
          ImgDecOpen(manager_, source_, kind_ == kImgTypeJpeg ? kClassJpegDecoder : 0, &session_))
    return st;
  const int32_t whole[4] = {0, 0, w, h};
  ImgDecSetProp(session_, kImgPropRegion, whole, 16);
  uint32_t resultFormat = targetFormat_;
  int32_t rw = targetWidth_, rh = targetHeight_;
  uint32_t nativeId = 0;
  if (kind_ == kImgTypeJpeg) {
    rw = w, rh = h;
    ImgFitInside(targetWidth_, targetHeight_, &rw, &rh, nullptr);
    const int32_t region[4] = {0, 0, rw, rh};
    const int32_t size[2] = {rw, rh};
    ImgDecSetProp(session_, kImgPropSessionRegion, region, 16);
    ImgDecSetProp(session_, kImgPropOutputSize, size, 8);
  } else {
    // GIF frames are placed at the output scale: the picture is fitted
    // into the box rather than stretched onto it.
    int32_t size[2] = {targetWidth_, targetHeight_};
    if (kind_ == kImgTypeGif) {
      size[0] = w, size[1] = h;
      ImgFitInside(targetWidth_, targetHeight_, &size[0], &size[1], nullptr);
      rw = size[0], rh = size[1];
    }
    ImgDecSetProp(session_, kImgPropOutputSize, size, 8);
    if (targetFormat_ == 0x50000811 || targetFormat_ == 0x50001811) {
      resultFormat = kRgb24;
    } else if (keepAlpha_) {
      int32_t st = kSysOk;
      int32_t flag = 0;
      if (kind_ == kImgTypePng) {
        st = ImgDecGetProp(session_, kImgPropHasTransparency, &flag, 4);
        pngPaletteAlpha_ = st == kSysOk && flag;
      }
      if (kind_ == kImgTypeGif) {
        ImgFrameRecord frame{};
        st = ImgDecGetProp(session_, kImgPropFrame, &frame, sizeof(frame));
        gifTransparency_ = st == kSysOk && frame.transparency;
        transparentIndex_ = frame.transparentIndex;
      }
      if (st == kSysOk) st = ImgDecGetProp(session_, kImgPropOutFormat, &nativeId, 4);
      const uint32_t nativeCode = PixFmtIdToCode(nativeId);
      if (st == kSysOk && nativeId == 25 && (pngPaletteAlpha_ || gifTransparency_)) {
        int32_t bytes = 0;
        palettePath_ =
            ImgDecGetProp(session_, kImgPropPaletteSize, &bytes, 4) == kSysOk && bytes > 0;
        if (palettePath_) {
          paletteBytes_ = std::max(bytes, 1024);
          std::free(palette_);
          palette_ = static_cast<uint8_t*>(std::calloc(4, static_cast<size_t>(paletteBytes_)));
          if (!palette_) return kSysNoMemory;
          ImgDecGetProp(session_, kImgPropPalette, palette_, paletteBytes_);
        }
      }
      if (st == kSysOk && (nativeCode == kArgbA || nativeCode == kArgbB || palettePath_))
        resultFormat = palettePath_ ? PixFmtIdToCode(nativeId) : nativeCode;
    }
    if (kind_ == kImgTypeBmp) {
      const int32_t one = 1;
      ImgDecSetProp(session_, kImgPropRowOrder, &one, 4);
    }
    if (kind_ == kImgTypeGif) {
      ImgDecGetProp(session_, kImgPropFrame, &gifFrame_, sizeof(gifFrame_));
    } else {
      int32_t granted[2] = {targetWidth_, targetHeight_};
      if (ImgDecGetProp(session_, kImgPropOutputSize, granted, 8) == kSysOk && granted[0] > 0 &&
          granted[1] > 0)
        rw = granted[0], rh = granted[1];
    }
  }
  const int32_t resampling = 2;
  ImgDecSetProp(session_, kImgPropResampling, &resampling, 4);
  const bool keepNative =
      keepAlpha_ && (resultFormat == kArgbA || resultFormat == kArgbB || palettePath_);
  if (!keepNative) {
    const uint32_t id = PixFmtCodeToId(resultFormat);
    ImgDecSetProp(session_, kImgPropOutFormat, &id, 4);
  }
  FrameDestroy(frame_);
  frame_ = NewFrame(resultFormat, rw, rh);
  if (!frame_) {
    CloseSession();
    return kSysNoMemory;
  }
  if (kind_ == kImgTypePng) {
    const uint8_t opaque = 255;
    ImgDecSetProp(session_, kImgPropAlpha, &opaque, 1);
  }
  bandWidth_ = rw, bandHeight_ = rh;
  const int64_t pixels = static_cast<int64_t>(w) * h;
  if (kind_ == kImgTypeGif)
    linesPerBand_ = std::max<int32_t>(gifFrame_.height, 1);
  else if (wholeImage_)
    linesPerBand_ = rh;
  else
    linesPerBand_ = pixels > 9000000 ? 4 : pixels > 4000000 ? 8 : 16;
  timing_ = true;
  if (kind_ == kImgTypePng) {
    int32_t passes = 1;
    if (const int32_t st = ImgDecGetProp(session_, kImgPropPasses, &passes, 4)) {
      Finish(true, nullptr);
      return st;
    }
    bandMode_ = std::max(passes, 1);
    timing_ = false;
  }
  return kSysOk;
}

bool CTEImageTG::ExifPath() {
  SysFileSeek(source_, 0, 0);
  uint8_t* thumb = nullptr;
  int32_t length = 0;
  if (ExifThumbnailLocate(source_, &thumb, &length) != kSysOk || !thumb || length <= 0)
    return false;
  bool made = false;
  if (encodeJpeg_) {
    // The camera's bytes as they are: no decode, no cut.
    SysFile* out = NewMemoryStream();
    if (out && SysFileWrite(out, thumb, length) == length) {
      SysFileSeek(out, 0, 0);
      SysFileClose(encoded_);
      encoded_ = out;
      made = true;
    } else {
      SysFileClose(out);
    }
    ExifThumbnailFree(thumb);
    return made;
  }
  SysFile* mem = SysMemFileOpen(thumb, length);
  ImgDecSession* s = nullptr;
  ImageFrame* decoded = nullptr;
  ImageFrame* cut = nullptr;
  int32_t tw = 0, th = 0;
  if (mem && ImgDecOpen(manager_, mem, kClassJpegDecoder, &s) == kSysOk) {
    int32_t size[2] = {};
    ImgDecGetProp(s, kImgPropSize, size, 8);
    tw = size[0], th = size[1];
    const bool turned = (tw > th) != (sourceWidth_ > sourceHeight_);
    int32_t dw = tw, dh = th;
    bool ok = tw > 0 && th > 0;
#if TREK_NAV_IMAGE_BUILD
    // The navigation build searches the scale whatever the thumbnail's
    // orientation; a turned one is cut from the reduced picture.
    if (ok && fitExif_ && tw >= 16 && th >= 16) {
#else
    if (ok && !turned && fitExif_ && tw >= 16 && th >= 16) {
#endif
      int32_t g = 1;
      for (int32_t c : {8, 4, 2})
        if (CeilDiv(tw, c) >= targetWidth_ || CeilDiv(th, c) >= targetHeight_) {
          g = c;
          break;
        }
      if (g >= 2) {
        dw = CeilDiv(tw, g), dh = CeilDiv(th, g);
        const int32_t whole[4] = {0, 0, tw, th};
        const int32_t out[2] = {dw, dh};
        ok = ImgDecSetProp(s, kImgPropRegion, whole, 16) == kSysOk &&
             ImgDecSetProp(s, kImgPropOutputSize, out, 8) == kSysOk;
      }
    }
    // Decoded as 24-bit RGB: the cut and the finish work on one plane.
    const uint32_t id = PixFmtCodeToId(kRgb24);
    ok = ok && ImgDecSetProp(s, kImgPropOutFormat, &id, 4) == kSysOk;
    if (ok) decoded = NewFrame(kRgb24, dw, dh);
    ok = ok && decoded && DecodeAll(s, decoded) == kSysOk;
    if (ok && turned) {
      // The centred part with the photo's aspect ratio.
      const int32_t w = sourceWidth_, h = sourceHeight_;
      ImgRect r{0, 0, dw, dh};
      if (w > dw || h > dh) {
        const int32_t sx = static_cast<int32_t>(static_cast<int64_t>(dw) * 1000 / w);
        const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(dh) * 1000 / h);
        if (sy < sx) {
          const int32_t cw = static_cast<int32_t>((static_cast<int64_t>(w) * sy / 500) / 2);
          const int32_t left =
              static_cast<int32_t>((dw - static_cast<int64_t>(w) * sy / 1000 + 1) / 2);
          r = {left, 0, left + std::max(cw, 1), dh};
        } else {
          const int32_t ch = static_cast<int32_t>((static_cast<int64_t>(h) * sx / 500) / 2);
          const int32_t top =
              static_cast<int32_t>((dh - static_cast<int64_t>(h) * sx / 1000 + 1) / 2);
          r = {0, top, dw, top + std::max(ch, 1)};
        }
      } else {
        r = {(dw - w) / 2, (dh - h) / 2, (dw - w) / 2 + w, (dh - h) / 2 + h};
      }
      cut = NewFrame(kRgb24, r.right - r.left, r.bottom - r.top);
      ok = cut && FrameCopyToRect(manager_, decoded, cut, &r) == kSysOk;
      FrameDestroy(decoded);
      decoded = ok ? cut : nullptr;
      if (!ok) FrameDestroy(cut);
    }
    if (!ok) {
      FrameDestroy(decoded);
      decoded = nullptr;
    }
  }
  if (s) ImgDecClose(s);
  SysFileClose(mem);
  ExifThumbnailFree(thumb);
  if (!decoded) return false;
  FrameDestroy(frame_);
  frame_ = decoded;
  return true;
}

int32_t CTEImageTG::DecodeGifBand() {
  ImageFrame* f = frame_;
  const int32_t bpp = f->width > 0 ? f->strides[0] / f->width : 0;
  if (gifFrame_.transparency)
    std::memset(f->planes[0], keepAlpha_ ? transparentIndex_ : 255,
                static_cast<size_t>(f->strides[0]) * f->height);
  uint8_t* row = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(f->strides[0]) + 4));
  if (!row) return kSysNoMemory;
  int32_t st = kSysOk;
  for (int32_t n = 0; n < gifFrame_.height; ++n) {
    uint8_t* planes[3] = {row, nullptr, nullptr};
    int32_t first = 0, count = 1;
    st = ImgDecDecodeFrame(session_, planes, f->strides, &first, &count);
    if (st || count <= 0) break;
    const int32_t y = first + gifFrame_.top;
    const int32_t x = gifFrame_.left;
    if (y < 0 || y >= f->height || x >= f->width) continue;
    const int32_t width = std::min<int32_t>(gifFrame_.width, f->width - x);
    std::memcpy(f->planes[0] + static_cast<size_t>(y) * f->strides[0] + x * bpp, row,
                static_cast<size_t>(width) * bpp);
  }
  std::free(row);
  return st;
}

int32_t CTEImageTG::Step() {
  if (!frame_ && !encoded_) return 1;
  if (exifUsed_ && done_) {
    int32_t st = kSysOk;
    Finish(false, &st);
    return st ? st : kTGDone;
  }
  if (!session_) return 1;
  const bool timed = timing_;
  if (timed) startTick_ = SysGetTickCount();
  int32_t st = kSysOk;
  ImageFrame* f = frame_;
  if (kind_ == kImgTypeGif) {
    st = DecodeGifBand();
    done_ = true;
  } else if (bandMode_ == 1) {
    const int32_t band = std::min(linesPerBand_, f->height - currentLine_);
    if (kind_ == kImgTypeJpeg) {
      const int32_t region[4] = {0, currentLine_, bandWidth_,
                                 std::min(bandHeight_, currentLine_ + band)};
      st = ImgDecSetProp(session_, kImgPropSessionRegion, region, 16);
    }
    uint8_t* planes[3] = {};
    const int32_t chromaLine = HalfHeightChroma(f->format) ? currentLine_ / 2 : currentLine_;
    for (int i = 0; i < 3; ++i)
      if (f->planes[i])
        planes[i] =
            f->planes[i] + static_cast<size_t>(i ? chromaLine : currentLine_) * f->strides[i];
    int32_t first = 0, count = band;
    if (st == kSysOk) st = ImgDecDecodeFrame(session_, planes, f->strides, &first, &count);
    if (st == kSysOk && count <= 0) st = kImgReadFailed;
    if (st == kSysOk) currentLine_ += count;
    done_ = currentLine_ >= f->height;
  } else {
    // An interlaced PNG: every output line once per pass.
    int32_t first = 0, count = f->height;
    st = ImgDecDecodeFrame(session_, f->planes, f->strides, &first, &count);
    ++passes_;
    currentLine_ = f->height;
    done_ = passes_ >= bandMode_;
  }
  if (st != kSysOk) {
    Finish(true, nullptr);
    return st;
  }
  if (timed && !done_) {
    linesPerBand_ *= TGBandFactor(SysGetTickCount() - startTick_);
    timing_ = false;
  }
  if (!done_) return kSysOk;
  // A JPEG cut inside its scan decodes with its rest black: no thumbnail
  // of it (viewers still show what decoded).
  int32_t cut = 0;
  if (kind_ == kImgTypeJpeg && ImgDecGetProp(session_, kImgPropDataCut, &cut, 4) == kSysOk && cut) {
    Finish(true, nullptr);
    return kImgReadFailed;
  }
  Finish(false, &st);
  return st ? st : kTGDone;
}

void CTEImageTG::Finish(bool abort, int32_t* status) {
  CloseSession();
  SysFileClose(source_);
  source_ = nullptr;
  if (abort) {
    FrameDestroy(frame_);
    frame_ = nullptr;
    return;
  }
  if (!encoded_ && frame_ && palettePath_) {
    ImageFrame* x = NewFrame(kArgbB, frame_->width, frame_->height);
    if (!x) {
      FrameDestroy(frame_);
      frame_ = nullptr;
      if (status) *status = kSysNoMemory;
      return;
    }
    for (int32_t y = 0; y < frame_->height; ++y) {
      const uint8_t* in = frame_->planes[0] + static_cast<size_t>(y) * frame_->strides[0];
      uint8_t* out = x->planes[0] + static_cast<size_t>(y) * x->strides[0];
      for (int32_t i = 0; i < frame_->width; ++i) {
        const uint8_t index = in[i];
        const uint8_t* e = palette_ + 4 * static_cast<size_t>(index);
        out[4 * i] = e[0], out[4 * i + 1] = e[1], out[4 * i + 2] = e[2];
        out[4 * i + 3] = pngPaletteAlpha_ ? e[3] : index == transparentIndex_ ? 0 : 255;
      }
    }
    FrameDestroy(frame_);
    frame_ = x;
  }
  if (encoded_) {
    SysFileSeek(encoded_, 0, 0);
    return;
  }
  if (!frame_) return;
  const int32_t w = frame_->width, h = frame_->height;
  const uint32_t f = frame_->format;
  const bool fit = fitExif_ || !exifUsed_;
  if ((fit && (w > targetWidth_ || h > targetHeight_)) ||
      (f != targetFormat_ && f != kArgbA && f != kArgbB)) {
    int32_t nw = w, nh = h;
    if (fit) ImgFitInside(targetWidth_, targetHeight_, &nw, &nh, nullptr);
    ImageFrame* n = NewFrame(targetFormat_, nw, nh);
    int32_t st = n ? FrameConvert(n, frame_, 0) : kSysNoMemory;
    FrameDestroy(frame_);
    frame_ = nullptr;
    if (st == kSysOk) {
      frame_ = n;
    } else {
      FrameDestroy(n);
      if (status) *status = st;
      return;
    }
  }
  if (encodeJpeg_ && frame_ && EncodeFrame() == kSysOk) {
    FrameDestroy(frame_);
    frame_ = nullptr;
  }
  if (encoded_) SysFileSeek(encoded_, 0, 0);
}

int32_t CTEImageTG::EncodeFrame() {
  SysFile* out = NewMemoryStream();
  if (!out) return kSysNoMemory;
  ImgEncParams params{out, frame_->width, frame_->height, PixFmtCodeToId(frame_->format)};
  ImgDecSession* s = nullptr;
  int32_t st = ImgEncOpenFor(manager_, &params, kImgTypeJpeg, 0, &s);
  int32_t rows = frame_->height;
  if (st == kSysOk) st = ImgEncEncodeRows(s, frame_->planes, frame_->strides, &rows);
  if (s) ImgDecClose(s);
  if (st != kSysOk) {
    SysFileClose(out);
    return st;
  }
  SysFileClose(encoded_);
  encoded_ = out;
  return kSysOk;
}

int32_t CTEImageTG::GetResult(TGResult* result) {
  if (!result || (!frame_ && !encoded_)) return kSysBadArg;
  result->sourceWidth = sourceWidth_;
  result->sourceHeight = sourceHeight_;
  result->exifUsed = exifUsed_;
  if (encodeJpeg_ && encoded_) {
    result->result = encoded_;
    result->isStream = 1;
    encoded_ = nullptr;
  } else {
    result->result = frame_;
    result->isStream = 0;
    frame_ = nullptr;
  }
  return kSysOk;
}

// ---- ThumbGeneratorComponent ---------------------------------------------------

namespace {

struct TGComponent {
  const SysEntry* entries;
  SysCompMgr* manager;
  CTEImageTG* generator;
  SysPool pool;
};

CTEImageTG* Of(void* o) { return static_cast<TGComponent*>(o)->generator; }

int32_t TGInit(void*, const void*) { return 0; }
int32_t TGUninit(void* o) {
  if (!o) return 2;
  auto* c = static_cast<TGComponent*>(o);
  delete c->generator;
  SysMemFree(c->pool, c);
  return 0;
}
int32_t TGClassId(void*, uint32_t* id) {
  if (!id) return 2;
  *id = kClassThumbGenerator;
  return 0;
}
int32_t TGVersion(void*, int32_t* major, int32_t* minor, int32_t* build, WCHAR* text,
                  int32_t capacity) {
  if (major) *major = 1;
  if (minor) *minor = 0;
  if (build) *build = 0;
  if (text && capacity > 0) SysFormatVersion(1, 0, 0, u"Nov 20 2007", text, capacity);
  return 0;
}
int32_t TGBeginEntry(void* o, const TGRequest* r, const TGOptions* opt) {
  return o ? Of(o)->Begin(r, opt) : 2;
}
int32_t TGStepEntry(void* o) { return o ? Of(o)->Step() : 2; }
int32_t TGResultEntry(void* o, TGResult* r) { return o ? Of(o)->GetResult(r) : 2; }
int32_t TGKindEntry(void* o, int32_t kind, int32_t* out) {
  return o ? CTEImageTG::IsKindSupported(kind, out) : 2;
}
int32_t TGFileEntry(void* o, const WCHAR* path, int32_t* out) {
  return o ? CTEImageTG::IsFileSupported(path, out) : 2;
}
int32_t TGExtEntry(void* o, WCHAR* buffer, int32_t* length) {
  return o ? CTEImageTG::GetExtensions(buffer, length) : 2;
}

const SysEntry kTGEntries[] = {
    reinterpret_cast<SysEntry>(&TGInit),        reinterpret_cast<SysEntry>(&TGUninit),
    reinterpret_cast<SysEntry>(&TGClassId),     reinterpret_cast<SysEntry>(&TGVersion),
    reinterpret_cast<SysEntry>(&TGBeginEntry),  reinterpret_cast<SysEntry>(&TGStepEntry),
    reinterpret_cast<SysEntry>(&TGResultEntry), reinterpret_cast<SysEntry>(&TGKindEntry),
    reinterpret_cast<SysEntry>(&TGFileEntry),   reinterpret_cast<SysEntry>(&TGExtEntry)};

int32_t TGFactory(SysCompMgr* manager, void** object) {
  if (!manager || !object) return 2;
  const SysPool pool = SysCompMgrPool(manager);
  auto* c = static_cast<TGComponent*>(SysMemAlloc(pool, sizeof(TGComponent)));
  if (!c) return 4;
  std::memset(c, 0, sizeof(*c));
  c->generator = new (std::nothrow) CTEImageTG(manager);
  if (!c->generator) {
    SysMemFree(pool, c);
    return 4;
  }
  c->entries = kTGEntries;
  c->manager = manager;
  c->pool = pool;
  *object = c;
  return 0;
}

}  // namespace

int32_t TGRegister(SysCompMgr* manager) {
  if (!manager) return 2;
  return SysCompMgrRegister(manager, kClassThumbGenerator, kTypeThumbGenerator, 255, 3, &TGFactory);
}
