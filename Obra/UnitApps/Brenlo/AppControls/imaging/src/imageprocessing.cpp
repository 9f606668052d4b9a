// Image buffers, decoding into them, scaling, turning and blending. The
// pixels move through the engine: decode sessions (media/imgsession.h),
// the display cache's blend and rectangle blit (media/imageoverlay.h).
#include "imaging/imageprocessing.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "media/imageoverlay.h"
#include "media/imgsession.h"
#include "media/imgtype.h"
#include "media/pixfmt.h"

namespace {

// Statuses that each kind of operation may hand on through Pass. A status that an operation should
// newly answer needs an entry here, or its caller sees 2 instead: 0x1008 comes through from a
// decode but would turn into 2 in ImageGetInfo.
constexpr int32_t kDecodeCodes[] = {2, 4, 3, 0x1005, 0x1006, 0x1008};
constexpr int32_t kInfoCodes[] = {2, 4, 3, 0x1005, 0x1006};
constexpr int32_t kBlitCodes[] = {2, 4, 3};

template <size_t N>
int32_t Pass(int32_t status, const int32_t (&allowed)[N]) {
  if (status == 0) return 0;
  for (int32_t a : allowed)
    if (a == status) return status;
  return kImgBadArgument;
}

// Pitches, rows of planes 1 and 2 and the allocation of a format, as the
// allocator lays them out.
struct Layout {
  int32_t pitch[3];
  int32_t chromaRows;
  int32_t rows16;  // rows of plane 0 before plane 1 starts
  int64_t bytes;
};

// Rows are padded to whole 32-bit words: 5 pixels of 16 bits give (80 + 31) / 32 = 3 words, so 12
// bytes for 10 bytes of pixels.
int32_t RowPitch(int32_t width, int32_t bits) { return (width * bits + 31) / 32 * 4; }

bool LayoutOf(uint32_t format, int32_t width, int32_t height, Layout* out) {
  // The upper bound keeps the rounding sums and width times 32 bits below within 32-bit range; the
  // sizes of whole planes are worked out in 64 bits.
  if (width <= 0 || height <= 0 || width > 0x7FFF0 || height > 0x7FFF0) return false;
  const int32_t w16 = (width + 15) & ~15, h16 = (height + 15) & ~15;
  // These come out as half of w16 and h16, so the chroma planes add up to the totals in the table
  // below: width 20 gives w16 = 32 and w2 = (35 / 2) & ~7 = 16.
  const int32_t w2 = ((width + 15) / 2) & ~7, h2 = ((height + 15) / 2) & ~7;
  const int64_t plane = int64_t{w16} * h16;
  *out = Layout{{0, 0, 0}, 0, h16, 0};
  // Packed formats use the real height, not the one rounded up to 16, and leave pitches 1 and 2 at
  // zero, from which ImageBufferAlloc knows that there are no further planes.
  auto single = [&](int32_t bits) {
    out->pitch[0] = RowPitch(width, bits);
    out->rows16 = height;
    out->bytes = int64_t{out->pitch[0]} * height;
    return true;
  };
  auto planar = [&](int32_t p1, int32_t rows, int64_t bytes) {
    *out = Layout{{w16, p1, p1}, rows, h16, bytes};
    return true;
  };
  switch (format) {
    case 0x15000454:
    case 0x15001454: return single(16);
    case 0x16000555:
    case 0x16001555:
    case 0x16000777:
    case 0x16001777: return single(24);
    case 0x17000777:
    case 0x17001777:
    case 0x37000777:
    case 0x37001777: return single(32);
    case 0x44000000: return single(8);
    case 0x50000800:
    case 0x50001800: return planar(w16, h16, 3 * plane);
    case 0x50000801:
    case 0x50001801: return planar(w16, h2, 2 * plane);
    case 0x50000810:
    case 0x50001810: return planar(w2, h16, 2 * plane);
    case 0x50000811:
    case 0x50001811:
    // The mask code shares the layout with two quarter-size planes, so its pitch is rounded to 16
    // pixels: a 20 x 10 mask has a plane 0 of 32 x 16 = 512 bytes and takes 768 in all.
    case 0x64000000:
    case 0x64001000: return planar(w2, h2, plane * 3 / 2);
    default: return false;
  }
}

// Answers 1 for an unlisted or multi-plane format, so that the offsets in DecodeRows then count a
// plane 0 sample as one byte.
int32_t BytesPerPixel(uint32_t format) {
  ImageFormatDetails d{};
  if (ImageFormatInfo(format, &d) != 0 || d.planes != 1) return 1;
  return d.bits / 8;
}

}  // namespace

int32_t ImageFormatInfo(uint32_t format, ImageFormatDetails* out) {
  if (!out) return kImgBadArgument;
  *out = ImageFormatDetails{};
  // The display cache also knows a packed 4:2:0 code; this table does not.
  if (format == 0x70000002) return kImgUnsupported;
  ImageGeometry g{};
  if (ImageFormatGeometry(format, &g) != 0) return kImgUnsupported;
  *out = ImageFormatDetails{g.bitsPerSample, g.planes, g.hDivision, g.vDivision};
  return kImgOk;
}

// Looks at format and size only. A buffer with wider pitches of the caller's own takes more than
// this answer.
int64_t ImageBufferBytes(const ImageBuffer* b) {
  Layout l{};
  return b && LayoutOf(b->format, b->width, b->height, &l) ? l.bytes : 0;
}

// A pointer already in planes[0] is overwritten, not freed, so the record must not own an
// allocation when it comes in. The planes are set only on success; the pitches may have been
// filled in before a failure.
int32_t ImageBufferAlloc(ImageBuffer* b) {
  if (!b) return kImgBadArgument;
  Layout l{};
  if (!LayoutOf(b->format, b->width, b->height, &l)) return kImgUnsupported;
  // Pitch 0 decides for all three. Once the caller has set it, a pitch 1 or 2 of zero is kept too,
  // and that plane stays null.
  if (b->strides[0] == 0) {
    for (int i = 0; i < 3; ++i) b->strides[i] = l.pitch[i];
  }
  // Pitches the caller chose may be wider than the table's: the planes
  // then need more than the table's size, and get it.
  int64_t end = int64_t{b->strides[0]} * l.rows16;
  if (b->strides[1]) end += int64_t{b->strides[1]} * l.chromaRows;
  if (b->strides[2]) end += int64_t{b->strides[2]} * l.chromaRows;
  if (b->strides[0] < 0 || b->strides[1] < 0 || b->strides[2] < 0) return kImgBadArgument;
  // The larger size wins: RGB565 at 100 x 50 has a table pitch of 200 and 10000 bytes, but a
  // caller's pitch of 256 makes end 12800, and that is allocated. A narrower pitch still gets the
  // table's size.
  const int64_t bytes = std::max(l.bytes, end);
  if (bytes <= 0 || bytes > (int64_t{1} << 30)) return kImgOutOfMemory;
  auto* p = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
  if (!p) return kImgOutOfMemory;
  std::memset(p, 0, static_cast<size_t>(bytes));
  b->planes[0] = p;
  b->planes[1] = b->strides[1] ? p + int64_t{l.rows16} * b->strides[0] : nullptr;
  b->planes[2] = b->strides[2] && b->planes[1]
                     ? b->planes[1] + int64_t{b->strides[1]} * l.chromaRows
                     : nullptr;
  return kImgOk;
}

// Planes 1 and 2 point into plane 0's block and must not be freed on their own. Plane 0 has to
// come from new[], as in ImageBufferAlloc. Format and size are cleared too, so they must be set
// again before the record is reused.
int32_t ImageBufferFree(ImageBuffer* b) {
  if (!b) return kImgBadArgument;
  delete[] b->planes[0];
  std::memset(b, 0, sizeof *b);
  return kImgOk;
}

int32_t ImageBufferFill(uint8_t value, ImageBuffer* b) {
  if (!b) return kImgBadArgument;
  ImageFormatDetails d{};
  if (ImageFormatInfo(b->format, &d) != 0) return kImgUnsupported;
  // A bottom-up buffer has a negative height; its row count is the magnitude.
  const int32_t h = std::abs(b->height);
  if (b->planes[0]) std::memset(b->planes[0], value, static_cast<size_t>(b->strides[0]) * h);
  for (int i = 1; i < 3 && d.planes == 3; ++i)
    if (b->planes[i])
      std::memset(b->planes[i], value, static_cast<size_t>(b->strides[i]) * (h / d.vSubsampling));
  return kImgOk;
}

int32_t ImageGetInfo(SysCompMgr* manager, SysFile* stream, ImageInfo* info) {
  (void)manager;
  if (!info) return kImgBadArgument;
  *info = ImageInfo{};
  const int32_t st =
      ImgProbeFile(stream, &info->type, &info->width, &info->height, &info->depth, &info->jpegKind);
  return Pass(st, kInfoCodes);
}

namespace {

// Rows of the session into the destination. With `oneByOne` (an
// interlaced frame or a frame placed off the origin) a row at a time
// through a row buffer, put at (x, y + the row's index); otherwise all
// rows straight into the destination's planes. Once per pass.
int32_t DecodeRows(ImgDecSession* s, int32_t passes, bool oneByOne, int32_t width, int32_t rows,
                   ImageBuffer* dst, int32_t x, int32_t y) {
  const int32_t bpp = BytesPerPixel(dst->format);
  if (!oneByOne) {
    // Each pass asks for all rows again into the same planes, so later passes build on or replace
    // what earlier ones left. The arguments are set up afresh because the call takes the row
    // numbers by address.
    for (int32_t p = 0; p < passes; ++p) {
      int32_t first = 0, count = rows;
      int32_t strides[3] = {dst->strides[0], dst->strides[1], dst->strides[2]};
      uint8_t* planes[3] = {dst->planes[0], dst->planes[1], dst->planes[2]};
      if (int32_t st = ImgDecDecodeFrame(s, planes, strides, &first, &count)) return st;
    }
    return kImgOk;
  }
  // Only what lies inside the destination is copied, whatever the frame
  // record says.
  const int32_t copyWidth = std::min(width, dst->width - x);
  if (x < 0 || y < 0 || copyWidth <= 0) return kImgOk;
  const int32_t pitch = RowPitch(width, bpp * 8);
  auto* row = new (std::nothrow) uint8_t[static_cast<size_t>(pitch)];
  if (!row) return kImgOutOfMemory;
  int32_t st = kImgOk;
  for (int32_t p = 0; p < passes && st == kImgOk; ++p) {
    // A failure ends both loops through their conditions instead of returning, so the row buffer
    // is always freed below.
    for (int32_t i = 0; i < rows && st == kImgOk; ++i) {
      int32_t index = -1, count = 1;
      uint8_t* planes[3] = {row, nullptr, nullptr};
      const int32_t strides[3] = {pitch, 0, 0};
      st = ImgDecDecodeFrame(s, planes, strides, &index, &count);
      // The row goes where the decoder's index says, not where the loop counter stands, because
      // interlaced rows arrive out of order. An index outside the frame or below the destination's
      // last row is dropped.
      if (st == kImgOk && count > 0 && index >= 0 && index < rows && y + index < dst->height)
        std::memcpy(dst->planes[0] + int64_t{y + index} * dst->strides[0] + int64_t{x} * bpp, row,
                    static_cast<size_t>(copyWidth) * bpp);
    }
  }
  delete[] row;
  return st;
}

// Sets up the session's properties, then decodes. The destination must already have its planes and
// a positive size, which ImageDecodeToBuffer sees to; its format picks the session's output
// format.
int32_t DecodeSession(SysCompMgr* manager, ImgDecSession* s, int32_t type, ImageBuffer* dst) {
  int32_t out[2] = {dst->width, dst->height};
  if (type == kImgTypeJpeg) {
    const int32_t region[4] = {0, 0, out[0], out[1]};
    if (int32_t st = ImgDecSetProp(s, kImgPropSessionRegion, region, 16)) return st;
    if (int32_t st = ImgDecSetProp(s, kImgPropOutputSize, out, 8)) return st;
  } else {
    if (int32_t st = ImgDecSetProp(s, kImgPropOutputSize, out, 8)) return st;
    if (type == kImgTypeGif) {
      // The frame may cover only part of the picture, so what it leaves out keeps this fill. It
      // has to come before the rows are decoded.
      ImageBufferFill(255, dst);
      ImgScreenRecord screen{};
      // Only the success of this query matters here: a failure ends the decode, while the record's
      // contents are not used. The same goes for the header query below.
      if (int32_t st = ImgDecGetProp(s, kImgPropScreen, &screen, sizeof screen)) return st;
    } else if (type == kImgTypeBmp || type == kImgTypePng) {
      ImgInfoHeader header{};
      if (int32_t st = ImgDecGetProp(s, kImgPropInfoHeader, &header, sizeof header)) return st;
    }
  }
  const int32_t resampling = 2;
  // The status is dropped on purpose of no consequence to the flow: a session that refuses this
  // setting still decodes.
  ImgDecSetProp(s, kImgPropResampling, &resampling, 4);
  const uint32_t formatId = PixFmtCodeToId(dst->format);
  if (int32_t st = ImgDecSetProp(s, kImgPropOutFormat, &formatId, 4)) return st;
  int32_t passes = 1;
  if (type == kImgTypePng) {
    int32_t n = 0;
    if (ImgDecGetProp(s, kImgPropPasses, &n, 4) == 0 && n > 0) passes = n;
    const uint8_t opaque = 255;
    ImgDecSetProp(s, kImgPropAlpha, &opaque, 1);
    // The size in force is read back, as it can differ from the one asked for. A failed or empty
    // answer leaves the requested size in place.
    int32_t granted[2] = {0, 0};
    if (ImgDecGetProp(s, kImgPropOutputSize, granted, 8) == 0 && granted[0] > 0 && granted[1] > 0)
      out[0] = granted[0], out[1] = granted[1];
  } else if (type == kImgTypeBmp) {
    const uint8_t none = 0;
    const int32_t topFirst = 1;
    ImgDecSetProp(s, kImgPropAlpha, &none, 1);
    ImgDecSetProp(s, kImgPropRowOrder, &topFirst, 4);
  }
  auto decodeInto = [&](ImageBuffer* target) {
    if (type == kImgTypeGif) {
      ImgFrameRecord frame{};
      if (int32_t st = ImgDecGetProp(s, kImgPropFrame, &frame, sizeof frame)) return st;
      const bool oneByOne = frame.interlaced != 0 || frame.left != 0 || frame.top != 0;
      return DecodeRows(s, passes, oneByOne, frame.width, frame.height, target, frame.left,
                        frame.top);
    }
    return DecodeRows(s, passes, false, target->width, target->height, target, 0, 0);
  };
  // Only the PNG branch changes out, so the detour below is taken when a PNG session settles on
  // another size: asked for 50 x 50 and granted 100 x 100, it decodes into a 100 x 100 buffer that
  // ImageScale then brings to 50 x 50.
  if (out[0] == dst->width && out[1] == dst->height) return decodeInto(dst);
  ImageBuffer middle{};
  middle.format = dst->format;
  middle.width = out[0], middle.height = out[1];
  if (int32_t st = ImageBufferAlloc(&middle)) return st;
  if (type == kImgTypeGif) ImageBufferFill(255, &middle);
  int32_t st = decodeInto(&middle);
  if (st == kImgOk) st = ImageScale(manager, &middle, dst);
  ImageBufferFree(&middle);
  return st;
}

}  // namespace

int32_t ImageDecodeToBuffer(SysCompMgr* manager, SysFile* stream, int32_t type, ImageBuffer* dst) {
  if (!manager || !stream || !dst || type == 0 || dst->format == 0) return kImgBadArgument;
  // The top four bits tell the 0x5 family of three-plane codes apart: 0x50000811 >> 28 is 5, while
  // 0x15000454 >> 28 is 1.
  if ((dst->format >> 28) == 5 && type != kImgTypeJpeg) return kImgUnsupported;
  // Taken before the rewind, since decoding starts at byte 0 wherever the caller's position was. A
  // negative answer means there is no position to go back to.
  const int64_t position = SysFileTell(stream);
  if (SysFileSeek(stream, 0, 0) != 0) return kImgStreamSeekFailed;
  ImgDecSession* s = nullptr;
  int32_t st = ImgDecOpen(manager, stream, 0, &s);
  bool allocated = false;
  if (st == kImgOk) {
    int32_t size[2] = {0, 0};
    st = ImgDecGetProp(s, kImgPropSize, size, 8);
    if (st == kImgOk && (size[0] <= 0 || size[1] <= 0)) st = kImgUnsupported;
    // One missing side is enough to replace both: a destination of 100 x 0 takes the image's own
    // width and height.
    if (st == kImgOk && (dst->width <= 0 || dst->height <= 0)) {
      dst->width = size[0];
      dst->height = size[1];
    }
    if (st == kImgOk && !dst->planes[0]) {
      st = ImageBufferAlloc(dst);
      allocated = st == kImgOk;
    }
    if (st == kImgOk) st = DecodeSession(manager, s, type, dst);
  }
  // The session is closed while the stream is still open, and the position is put back after that,
  // on success and failure alike.
  if (s) ImgDecClose(s);
  if (position >= 0) SysFileSeek(stream, 0, position);
  // This clears the whole record, format and size included, so a caller that retries has to fill
  // them in again.
  if (st != kImgOk && allocated) ImageBufferFree(dst);
  // The session's 1 is its decoder's failure.
  return Pass(st == 1 ? kImgDecoderFailure : st, kDecodeCodes);
}

int32_t ImageRotateScale(SysCompMgr* manager, const ImageBuffer* source, ImageBuffer* destination,
                         const ImageRect* sourceRect, const ImageRect* destinationRect,
                         int32_t rotation, uint32_t flags) {
  if (!source || !destination || !sourceRect || !destinationRect) return kImgBadArgument;
  if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) return kImgBadArgument;
  // Negative heights are refused here as well, so bottom-up buffers cannot be scaled or turned.
  if (source->width <= 0 || source->height <= 0 || destination->width <= 0 ||
      destination->height <= 0)
    return kImgUnsupported;
  const int32_t sr[4] = {sourceRect->left, sourceRect->top, sourceRect->right, sourceRect->bottom};
  const int32_t dr[4] = {destinationRect->left, destinationRect->top, destinationRect->right,
                         destinationRect->bottom};
  if (!RectFitsImage(sr, source->width, source->height) ||
      !RectFitsImage(dr, destination->width, destination->height))
    return kImgBadArgument;
  // Bit 0 keeps the picture as it is; bit 1 mirrors its rows.
  const uint32_t mirror = flags & 2 ? 2 : 0;
  return Pass(ImageBlitRect(manager, source, destination, sr, dr, rotation, mirror), kBlitCodes);
}

int32_t ImageScale(SysCompMgr* manager, const ImageBuffer* source, ImageBuffer* destination) {
  // Checked here already because the rectangles below read both records. They cover each image
  // completely, so differing proportions stretch the picture.
  if (!source || !destination) return kImgBadArgument;
  const ImageRect from{0, 0, source->width, source->height};
  const ImageRect to{0, 0, destination->width, destination->height};
  return ImageRotateScale(manager, source, destination, &from, &to, 0, 0);
}

int32_t ImageBlend(SysCompMgr* manager, ImageBuffer* destination, const ImageBuffer* source,
                   const int32_t* sourcePosition, const ImageBuffer* mask,
                   const int32_t* maskPosition, int32_t opacity) {
  (void)manager;
  if (!destination || !source) return kImgBadArgument;
  if (mask && mask->format != kFormatMask8) return kImgUnsupported;
  if (destination->width <= 0 || destination->height <= 0 || source->width <= 0 ||
      source->height <= 0)
    return kImgUnsupported;
  if (!sourcePosition || sourcePosition[0] < 0 || sourcePosition[1] < 0) return kImgBadArgument;
  if (mask && (!maskPosition || maskPosition[0] < 0 || maskPosition[1] < 0)) return kImgBadArgument;
  // A mask stored bottom-up is read through a top-down view of its rows,
  // so its top row lies at the mask position whatever part is covered.
  ImageBuffer view{};
  if (mask && mask->height < 0) {
    // With height -4 and a pitch of 8, plane 0 of the view starts at byte 24 and its pitch is -8,
    // so row 0 is the last stored row and row 3 the first. The view borrows the mask's pixels and
    // must never be freed; it is declared outside this block so that it outlives the blend call.
    view = *mask;
    view.height = -mask->height;
    view.planes[0] = mask->planes[0] + int64_t{view.height - 1} * mask->strides[0];
    view.strides[0] = -mask->strides[0];
    mask = &view;
  }
  return Pass(ImageBlendOverlay(destination, source, sourcePosition, mask, maskPosition, opacity),
              kBlitCodes);
}
