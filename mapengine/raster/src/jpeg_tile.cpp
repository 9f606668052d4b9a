// Tile decoding through libjpeg with an error manager that returns to the
// decoder (setjmp / longjmp) and a memory source that ends a short tile with
// a fake end-of-image marker, as libjpeg's own memory source does.
#include "kx/raster/jpeg_tile.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
// jpeglib.h first: jerror.h needs its types.
#include <jerror.h>

namespace {

// Pixels of `step` bytes, red, green, blue first. The row and the pixels
// never overlap; saying so lets the compiler vectorise the loop. Green levels
// 252-255 give 63 from the shift and are held at 62.
template <size_t step>
void RowTo565(const uint8_t* rgb, uint16_t* out, uint32_t width) {
  const uint8_t* __restrict in = rgb;
  uint16_t* __restrict to = out;
  // In 8- and 16-bit lanes: twice the pixels a vector step of 32-bit ones.
  for (size_t i = 0; i < width; ++i) {
    const uint8_t r = in[step * i], g = in[step * i + 1], b = in[step * i + 2];
    const uint8_t g6 = std::min<uint8_t>(static_cast<uint8_t>(g >> 2), 62);
    to[i] = static_cast<uint16_t>(static_cast<uint16_t>((r >> 3) << 11) |
                                  static_cast<uint16_t>(g6 << 5) | static_cast<uint16_t>(b >> 3));
  }
}

// libjpeg-turbo can deliver the same RGB values padded to four bytes a
// pixel, which converts several times faster.
#ifdef JCS_EXTENSIONS
constexpr J_COLOR_SPACE kRowSpace = JCS_EXT_RGBX;
constexpr size_t kRowStep = 4;
#else
constexpr J_COLOR_SPACE kRowSpace = JCS_RGB;
constexpr size_t kRowStep = 3;
#endif

}  // namespace

void kxJpegRowTo565(const uint8_t* rgb, uint16_t* out, uint32_t width) {
  RowTo565<3>(rgb, out, width);
}

void kxJpegRowXTo565(const uint8_t* rgbx, uint16_t* out, uint32_t width) {
  RowTo565<4>(rgbx, out, width);
}

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  int damage;  // warnings that mean the data is damaged or short
};

void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  switch (err->pub.msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_TOO_MUCH_DATA: ++err->damage; break;
    default: break;
  }
}

void OutputMessage(j_common_ptr) {}

struct MemorySource {
  jpeg_source_mgr pub;
  const uint8_t* data;
  size_t length;
};

void InitSource(j_decompress_ptr cinfo) {
  MemorySource* src = reinterpret_cast<MemorySource*>(cinfo->src);
  src->pub.next_input_byte = src->data;
  src->pub.bytes_in_buffer = src->length;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  // There is never more data: end the stream so that libjpeg stops reading.
  static const JOCTET kEoi[2] = {0xFF, JPEG_EOI};
  WARNMS(cinfo, JWRN_JPEG_EOF);
  cinfo->src->next_input_byte = kEoi;
  cinfo->src->bytes_in_buffer = 2;
  return TRUE;
}

// The count's type is libjpeg's own (a platform long), taken from the callback.
template <class Count>
void SkipInputData(j_decompress_ptr cinfo, Count n) {
  jpeg_source_mgr* src = cinfo->src;
  if (n > 0 && static_cast<size_t>(n) < src->bytes_in_buffer) {
    src->next_input_byte += n;
    src->bytes_in_buffer -= static_cast<size_t>(n);
  }
}

void TermSource(j_decompress_ptr) {}

}  // namespace

bool kxDecodeJpegTile(const uint8_t* data, uint32_t length, kxBitmap_t* bitmap, size_t capacity,
                      bool* allocated) {
  if (allocated != nullptr) *allocated = false;
  if (data == nullptr || length == 0 || length > kMaxTileBytes || bitmap == nullptr) return false;
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  MemorySource src;
  // Written after setjmp and read after a longjmp back.
  uint8_t* volatile row = nullptr;
  uint16_t* volatile own = nullptr;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.emit_message = EmitMessage;
  err.pub.output_message = OutputMessage;
  err.damage = 0;
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    std::free(row);
    std::free(own);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  src.pub.init_source = InitSource;
  src.pub.fill_input_buffer = FillInputBuffer;
  src.pub.skip_input_data = SkipInputData;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = TermSource;
  src.pub.next_input_byte = nullptr;
  src.pub.bytes_in_buffer = 0;
  src.data = data;
  src.length = length;
  cinfo.src = &src.pub;
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) ERREXIT(&cinfo, JERR_NO_IMAGE);
  cinfo.out_color_space = kRowSpace;
  cinfo.dct_method = JDCT_IFAST;
  jpeg_calc_output_dimensions(&cinfo);
  const uint32_t w = cinfo.output_width, h = cinfo.output_height;
  if (w == 0 || h == 0 || w > 0xFFFF || h > 0xFFFF || uint64_t{w} * h > kMaxTilePixels ||
      cinfo.output_components != static_cast<int>(kRowStep)) {
    ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);
  }
  uint16_t* pixels = static_cast<uint16_t*>(bitmap->pixels);
  if (pixels == nullptr || capacity < size_t{w} * h) {
    own = static_cast<uint16_t*>(std::malloc(size_t{w} * h * 2));
    if (own == nullptr) ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
    pixels = own;
  }
  jpeg_start_decompress(&cinfo);
  // Rows are decoded a band at a time and converted after: a row converted
  // just as it was written can make each of the conversion's reads wait
  // for the decoder's stores to it (or to wherever the processor takes it
  // for), several times slower, depending on where the buffers lie.
  // A band is 64 rows of a 256-pixel tile; wider tiles take fewer rows.
  constexpr uint32_t kMostRows = 64;
  constexpr size_t kBandBytes = 65536;
  const size_t stride = size_t{w} * kRowStep;
  const uint32_t band =
      static_cast<uint32_t>(std::clamp<size_t>(kBandBytes / stride, 1, kMostRows));
  row = static_cast<uint8_t*>(std::malloc(stride * band));
  if (row == nullptr) ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
  JSAMPROW lines[kMostRows];
  for (uint32_t i = 0; i < band; ++i) lines[i] = row + stride * i;
  bool shortRead = false;
  while (cinfo.output_scanline < h && !shortRead) {
    const uint32_t first = cinfo.output_scanline;
    const uint32_t want = std::min(band, h - first);
    uint32_t got = 0;
    while (got < want) {
      const JDIMENSION n = jpeg_read_scanlines(&cinfo, lines + got, want - got);
      if (n == 0) break;
      got += n;
    }
    for (uint32_t i = 0; i < got; ++i)
      RowTo565<kRowStep>(lines[i], pixels + size_t{first + i} * w, w);
    shortRead = got < want;
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::free(row);
  if (err.damage != 0) {
    std::free(own);
    return false;
  }
  bitmap->width = static_cast<uint16_t>(w);
  bitmap->height = static_cast<uint16_t>(h);
  bitmap->bitsPerPixel = 16;
  if (own != nullptr) {
    bitmap->pixels = own;
    if (allocated != nullptr) *allocated = true;
  }
  return true;
}
