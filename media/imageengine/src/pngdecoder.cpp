// PNG decoder component (class 0x81001004) through libpng: rows in the
// native format that follows the file's colour type with as few
// transforms as possible (16-bit channels stripped to 8, colour bytes blue
// first), the palette with the tRNS alphas, interlaced files as seven
// passes of every row, and shrinking by picking rows and columns.
//
// libpng reports errors by longjmp to the guard of the call in progress,
// so every function that sets a guard holds only plain locals, and the
// reader is a plain record with malloc'ed buffers: no destructor is
// skipped by the jump.
//
// Header fields probed (big-endian): 0 signature 0x89 "PNG", 16 width,
// 20 height, 24 bit depth, 25 colour type.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>

#include "codecbase.h"

namespace {

using namespace imgcodec;

// State of one decode, zeroed by calloc. `line` chooses the path: when null, rows go straight into
// the caller's buffer; when set, read_scaled reads into it and pick copies the chosen columns out.
struct PngReader {
  png_structp png;
  png_infop info;
  SysFile* stream;
  int32_t xRes, yRes;
  double scale;
  int32_t outRow;   // scaled: output row within the pass
  int32_t passRow;  // rows read in the current pass
  int32_t lineSize;
  uint8_t* line;      // one source row (scaled reads)
  uint16_t* columns;  // source column per output column
  uint16_t* rows;     // source row per output row
  int32_t byteOrder;  // 0: blue first
  int32_t passes;
  int32_t passCounter;
  // Set by the first row read; from then on png_set refuses a new output size.
  int32_t started;
  int32_t outW, outH;
  int32_t width, height;
  int32_t pixelDepth;  // after the transforms
  // Counted over all passes: an interlaced image 100 rows high has 700 rows in total.
  int64_t rowsRead, rowsTotal;
};

// The component around the reader. `reader` stays null after a failed open, and the get, set and
// decode entries then answer kSysNotAvailable. `bits` comes from the file header through probe.
struct PngDecoder {
  CodecHead head;
  PngReader* reader;
  SysFile* stream;
  int32_t outW, outH;
  int32_t width, height;
  int32_t bits;
};

// libpng requires that an error handler does not return. The jump lands in the most recent setjmp
// on this png structure, so each function that calls into code that may fail sets its own guard
// first.
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// SysFileRead takes a 32-bit length, hence the first test. A short read counts as an error, and
// png_error leaves by the jump rather than returning.
void read_data(png_structp png, png_bytep data, png_size_t length) {
  auto* stream = static_cast<SysFile*>(png_get_io_ptr(png));
  if (length > INT32_MAX ||
      SysFileRead(stream, data, static_cast<int32_t>(length)) != static_cast<int32_t>(length))
    png_error(png, "Read Error");
}

// Clearing the pointers allows repeated calls and, as `line` becomes null, puts the reader back on
// the unscaled path.
void free_maps(PngReader* r) {
  std::free(r->line);
  std::free(r->columns);
  std::free(r->rows);
  r->line = nullptr;
  r->columns = r->rows = nullptr;
}

// Also takes a partly built reader, as build_reader leaves one behind when it fails.
void destroy_reader(PngReader* r) {
  if (!r) return;
  if (r->png) {
    png_structp png = r->png;
    png_infop info = r->info;
    // A fresh guard is needed, because the function that set the previous one has returned and its
    // frame is gone.
    if (setjmp(png_jmpbuf(png)) == 0)
      png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
  free_maps(r);
  std::free(r);
}

// Checks the signature and works out the bits per pixel without libpng. On success the stream is
// back where it began, because build_reader reads the signature again; a failure after the read
// does not seek back.
int32_t probe(SysFile* s, int32_t* width, int32_t* height, int32_t* bits) {
  const int64_t start = SysFileTell(s);
  if (SysFileGetSize(s) - start < 26) return kSysCompFail;
  uint8_t b[26];
  if (SysFileRead(s, b, 26) != 26) return kImgReadFailed;
  if (b[0] != 0x89 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return kSysCompFail;
  *width = static_cast<int32_t>(Be32(b + 16));
  *height = static_cast<int32_t>(Be32(b + 20));
  // 16-bit channels count as 8, matching the png_set_strip_16 call in build_reader.
  const int32_t depth = b[24] == 16 ? 8 : b[24];
  const int32_t type = b[25];
  // Grey and palette have one channel, grey with alpha two, RGB with alpha four and the rest
  // three. Type 6 at depth 16 therefore gives 4 * 8 = 32 bits.
  const int32_t channels = type == 0 || type == 3 ? 1 : type == 4 ? 2 : type == 6 ? 4 : 3;
  *bits = channels * depth;
  if (SysFileSeek(s, 0, start) != 0) return kImgSeekFailed;
  return kSysOk;
}

// Builds libpng's structures and reads the header chunks. 0; 3 not a PNG;
// 4 out of memory; 1 a libpng error.
int32_t build_reader(PngReader* r) {
  png_byte sig[4];
  if (SysFileRead(r->stream, sig, 4) != 4) return kImgReadFailed;
  if (png_sig_cmp(sig, 0, 4) != 0) return kSysCompFail;
  r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  // Failures from here on leave the structures in `r`; png_open hands them to destroy_reader.
  if (!r->png) return kSysNoMemory;
  r->info = png_create_info_struct(r->png);
  if (!r->info) return kSysNoMemory;
  png_structp png = r->png;
  png_infop info = r->info;
  // Errors in the calls below come back here. `png` and `info` are set before the guard and not
  // changed after it, so they are still valid after a jump.
  if (setjmp(png_jmpbuf(png))) return kSysFail;
  png_set_read_fn(png, r->stream, read_data);
  // Four signature bytes are already consumed; without this call libpng would expect them again
  // and reject the file.
  png_set_sig_bytes(png, 4);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
  png_uint_32 xr = 0, yr = 0;
  int unit = 0;
  // Without a pHYs chunk both resolutions keep the zero from calloc.
  if (png_get_pHYs(png, info, &xr, &yr, &unit)) {
    if (unit == 2) xr = yr = 72;
    r->xRes = static_cast<int32_t>(xr), r->yRes = static_cast<int32_t>(yr);
  }
  // Transforms must be requested before png_read_update_info, which works out the channel count
  // and bit depth that `pixelDepth` is built from.
  if (depth == 16) png_set_strip_16(png);
  int intent = 0;
  if (png_get_sRGB(png, info, &intent)) png_set_sRGB(png, info, intent);
  // Gives 7 for an interlaced file and 1 otherwise. With this handling on, libpng expects every
  // image row to be read once per pass.
  r->passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  r->width = static_cast<int32_t>(w);
  r->height = static_cast<int32_t>(h);
  if (r->width <= 0 || r->height <= 0) return kSysCompFail;
  r->pixelDepth = png_get_channels(png, info) * png_get_bit_depth(png, info);
  r->outW = r->width, r->outH = r->height;
  r->scale = 1.0;
  r->rowsTotal = static_cast<int64_t>(r->passes) * r->height;
  return kSysOk;
}

// Chooses the format code from the bits per pixel; up to 8 bits, the presence of a palette
// separates indexed from grey images. An unsupported depth stores 0 and fails.
int32_t native_format(PngDecoder* d, int32_t* format) {
  const bool palette = png_get_valid(d->reader->png, d->reader->info, PNG_INFO_PLTE) != 0;
  switch (d->bits) {
    case 1: *format = palette ? 22 : 26; break;
    case 2: *format = palette ? 23 : 27; break;
    case 4: *format = palette ? 24 : 28; break;
    case 8: *format = palette ? 25 : 29; break;
    case 16: *format = 30; break;
    case 24: *format = 2; break;
    case 32: *format = 37; break;
    default: *format = 0; return kSysFail;
  }
  return kSysOk;
}

// Reads one row of the current pass into `row`: 0, or 1 on a libpng error.
int32_t read_one(PngReader* r, uint8_t* row) {
  // Each row needs its own guard, because the one set in build_reader ended with that function.
  png_structp png = r->png;
  if (setjmp(png_jmpbuf(png))) return kSysFail;
  if (!r->started) {
    png_set_bgr(png);
    r->started = 1;
  }
  // The buffer is passed as libpng's first row argument, so in an interlaced file only the pixels
  // of the current pass are written. An unscaled caller must therefore bring back the same image
  // rows, unchanged, for each pass.
  png_read_rows(png, &row, nullptr, 1);
  ++r->rowsRead;
  // `passRow` wraps to 0 at the end of a pass, which read_scaled takes as the sign that a new pass
  // begins.
  if (++r->passRow == r->height) {
    r->passRow = 0;
    ++r->passCounter;
  }
  return kSysOk;
}

// Copies the mapped columns of `line` into an output row. Below 8 bits, and for pixels of 1, 3 or
// 4 bytes, it adds to what is there, so that passes build up; the output must be zeroed before the
// first pass.
void pick(const PngReader* r, uint8_t* out) {
  const int32_t bits = r->pixelDepth;
  if (bits < 8) {
    const int perByte = 8 / bits, mask = (1 << bits) - 1;
    for (int32_t i = 0; i < r->outW; ++i) {
      const int32_t s = r->columns[i];
      // Pixels are packed from the high bits down. At 2 bits, column 5 lies in byte 1 at position
      // 1, so the shift is 8 - 2 * 2 = 4. The shift binds tighter than the mask.
      const int v = r->line[s / perByte] >> (8 - bits * (s % perByte + 1)) & mask;
      out[i / perByte] |= static_cast<uint8_t>(v << (8 - bits * (i % perByte + 1)));
    }
    return;
  }
  const int32_t n = bits / 8;
  for (int32_t i = 0; i < r->outW; ++i) {
    const uint8_t* s = r->line + static_cast<size_t>(r->columns[i]) * n;
    uint8_t* o = out + static_cast<size_t>(i) * n;
    if (n == 2) {
      std::memcpy(o, s, 2);
    } else {
      // A zero byte may just mean that the pixel is not in this pass, so it is skipped and the
      // value from an earlier pass survives. A true zero relies on the cleared output.
      for (int32_t k = 0; k < n; ++k)
        if (s[k]) o[k] = s[k];
    }
  }
}

// One scaled output row: source rows are read into the line buffer until
// it holds the row the row map names; the rest of a pass past the scaled
// height is read and dropped.
int32_t read_scaled(PngReader* r, uint8_t* out, int32_t* firstRow, bool* produced) {
  *produced = false;
  if (r->passRow == 0) r->outRow = 0;
  // The output rows of this pass are done, but libpng still has to be taken through the remaining
  // source rows before the next pass can start. After the last pass nothing is produced.
  if (r->outRow >= r->outH) {
    while (r->passRow != 0 && r->rowsRead < r->rowsTotal)
      if (int32_t st = read_one(r, r->line)) return st;
    r->outRow = 0;
    if (r->rowsRead >= r->rowsTotal) return kSysOk;
  }
  // The scale is below 1 whenever maps exist, so the map rises and `want` is not behind the
  // current row. With 100 rows shrunk to 40, output row 1 names source row int(1 / 0.4) = 2, so
  // rows 1 and 2 are read and row 2 is kept.
  const int32_t want = r->rows[r->outRow];
  for (;;) {
    const int32_t index = r->passRow;
    // In an interlaced pass libpng leaves other pixels untouched; clearing them stops pick from
    // copying remains of the previous row.
    std::memset(r->line, 0, static_cast<size_t>(r->lineSize));
    if (int32_t st = read_one(r, r->line)) return st;
    if (index >= want || r->rowsRead >= r->rowsTotal) break;
  }
  pick(r, out);
  if (firstRow) *firstRow = r->outRow;
  ++r->outRow;
  *produced = true;
  return kSysOk;
}

// ---- entries ------------------------------------------------------------------

int32_t png_open(void* o, const void* stream) {
  // The stream pointer is kept, not owned: it must stay open until png_close, which may still read
  // from it. The cheap probe runs first, so a file that is not a PNG is refused before anything is
  // allocated.
  auto* d = static_cast<PngDecoder*>(o);
  if (!d || !stream) return kSysBadArg;
  d->stream = static_cast<SysFile*>(const_cast<void*>(stream));
  int32_t w = 0, h = 0, bits = 0;
  if (int32_t st = probe(d->stream, &w, &h, &bits)) return st;
  d->reader = static_cast<PngReader*>(std::calloc(1, sizeof(PngReader)));
  if (!d->reader) return kSysNoMemory;
  d->reader->stream = d->stream;
  const int32_t st = build_reader(d->reader);
  if (st != kSysOk) {
    destroy_reader(d->reader);
    d->reader = nullptr;
    return st;
  }
  d->width = d->reader->width, d->height = d->reader->height;
  d->bits = bits;
  d->outW = d->width, d->outH = d->height;
  return kSysOk;
}

// Reads the chunks after the image data. An error there is swallowed, since the rows have already
// been delivered.
void end_read(PngReader* r) {
  png_structp png = r->png;
  png_infop info = r->info;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) png_read_end(png, nullptr);
}

int32_t png_close(void* o) {
  auto* d = static_cast<PngDecoder*>(o);
  if (!d) return kSysBadArg;
  if (d->reader) {
    // Only a reader that read every row may look for the trailing chunks;
    // libpng would otherwise read image data as chunks.
    if (d->reader->rowsRead >= d->reader->rowsTotal) end_read(d->reader);
    destroy_reader(d->reader);
  }
  Free(d);
  return kSysOk;
}

int32_t png_class(void*, uint32_t* id) {
  if (!id) return kSysBadArg;
  *id = kClassPngDecoder;
  return kSysOk;
}

int32_t png_get(void* o, uint32_t id, void* buffer, int32_t size) {
  auto* d = static_cast<PngDecoder*>(o);
  if (!d || !buffer) return kSysBadArg;
  if (!d->reader) return kSysNotAvailable;
  PngReader* r = d->reader;
  png_colorp palette = nullptr;
  int entries = 0;
  // Without a palette the entry count is 0, so the size property answers 0 and the palette copy
  // writes nothing.
  if (id == kImgPropPaletteSize || id == kImgPropPalette)
    if (!png_get_PLTE(r->png, r->info, &palette, &entries)) entries = 0;
  switch (id) {
    case kImgPropOrganisation: return AnswerWord(buffer, size, 1);
    case kImgPropSize: return AnswerPair(buffer, size, d->width, d->height);
    case kImgPropPaletteSize: return AnswerWord(buffer, size, entries * 4);
    case kImgPropPalette: {
      if (size < 4) return kSysBadArg;
      png_bytep alphas = nullptr;
      int alphaCount = 0;
      if (!png_get_tRNS(r->png, r->info, &alphas, &alphaCount, nullptr)) alphaCount = 0;
      auto* out = static_cast<uint8_t*>(buffer);
      // Four bytes per entry, cut to what the buffer holds: 10 bytes take two entries.
      const int n = std::min(entries, size / 4);
      for (int i = 0; i < n; ++i) {
        out[4 * i] = palette[i].blue;
        out[4 * i + 1] = palette[i].green;
        out[4 * i + 2] = palette[i].red;
        // tRNS may list fewer alphas than the palette has colours; the remaining entries are
        // opaque.
        out[4 * i + 3] = alphas && i < alphaCount ? alphas[i] : 255;
      }
      return kSysOk;
    }
    case kImgPropBitsPerPixel:
      // A buffer that is too short is left untouched and still reported as success, unlike the
      // palette and native format cases.
      if (size < 4) return kSysOk;
      return AnswerWord(buffer, size, r->pixelDepth);
    case kImgPropOutputSize: return AnswerPair(buffer, size, r->outW, r->outH);
    case kImgPropNativeFormat: {
      if (size < 4) return kSysBadArg;
      int32_t format = 0;
      const int32_t st = native_format(d, &format);
      // Stored even when native_format fails, so the caller then sees format 0 next to the error.
      std::memcpy(buffer, &format, 4);
      return st;
    }
    case kImgPropAlwaysOne: return AnswerWord(buffer, size, 1);
    case kImgPropInfoHeader: {
      // Row size is rounded up to four bytes: 5 pixels of 24 bits give (120 + 31) / 32 * 4 = 16.
      const int32_t w = std::max(r->outW, 1), h = std::max(r->outH, 1);
      ImgInfoHeader hd{
          40,
          w,
          h,
          1,
          static_cast<uint16_t>(r->pixelDepth),
          0,
          static_cast<uint32_t>(static_cast<int64_t>(r->height) *
                                ((static_cast<int64_t>(w) * r->pixelDepth + 31) / 32 * 4)),
          r->xRes,
          r->yRes,
          0,
          0};
      return Answer(buffer, size, &hd, sizeof hd);
    }
    case kImgPropPasses: return AnswerWord(buffer, size, r->passes);
    case kImgPropHasTransparency:
      if (size < 4) return kSysOk;
      return AnswerWord(buffer, size, png_get_valid(r->png, r->info, PNG_INFO_tRNS) ? 1 : 0);
    case kImgPropProgress:
    case kImgPropRegion: return kSysCompFail;
    default: return kSysBadArg;
  }
}

// Output size is the one property that can be set. Other known ids give kSysCompFail, unknown ones
// kSysBadArg.
int32_t png_set(void* o, uint32_t id, const void* value, int32_t size) {
  auto* d = static_cast<PngDecoder*>(o);
  if (!d || !value || size < 4) return kSysBadArg;
  if (!d->reader) return kSysNotAvailable;
  PngReader* r = d->reader;
  switch (id) {
    case kImgPropOutputSize: {
      if (size != 8) return kSysBadArg;
      // The maps and the line buffer must not change in the middle of a pass, so the size is fixed
      // once a row has been read.
      if (r->started) return kSysNotAvailable;
      // Used for both input and output: the size actually chosen is written back, so the caller's
      // memory must be writable.
      auto* wh = static_cast<int32_t*>(const_cast<void*>(value));
      int32_t w = wh[0], h = wh[1];
      free_maps(r);
      // A zero, or a box at least as large as the image in both directions, selects full size; the
      // decoder does not enlarge.
      if (w == 0 || h == 0 || (w >= r->width && h >= r->height)) {
        r->outW = r->width, r->outH = r->height, r->scale = 1.0;
      } else {
        // The maps hold 16-bit source indices.
        if (r->width > 65535 || r->height > 65535) return kSysCompFail;
        w = std::clamp(w, 1, r->width);
        h = std::clamp(h, 1, r->height);
        // One scale for both axes keeps the proportions. An image of 400 by 200 asked to fit 100
        // by 100 gets min(0.25, 0.5) = 0.25 and comes out as 100 by 50.
        r->scale = std::min(static_cast<double>(w) / r->width, static_cast<double>(h) / r->height);
        r->outW = std::max(1, static_cast<int32_t>(std::floor(r->width * r->scale + 0.5)));
        r->outH = std::max(1, static_cast<int32_t>(std::floor(r->height * r->scale + 0.5)));
        r->outW = std::min(r->outW, r->width);
        r->outH = std::min(r->outH, r->height);
        r->columns = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * r->outW));
        r->rows = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * r->outH));
        r->lineSize =
            static_cast<int32_t>((static_cast<int64_t>(r->pixelDepth) * r->width + 31) / 32 * 4);
        r->line = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(r->lineSize)));
        // Any one of the three may have failed; the others are released and the reader returns to
        // full size, so it remains usable.
        if (!r->columns || !r->rows || !r->line) {
          free_maps(r);
          r->outW = r->width, r->outH = r->height, r->scale = 1.0;
          return kSysNoMemory;
        }
        // Maps each output column to a source column: at scale 0.25, column 99 reads source column
        // 396. The limit keeps the index inside the line.
        for (int32_t i = 0; i < r->outW; ++i)
          r->columns[i] =
              static_cast<uint16_t>(std::min(static_cast<int32_t>(i / r->scale), r->width - 1));
        for (int32_t j = 0; j < r->outH; ++j)
          r->rows[j] =
              static_cast<uint16_t>(std::min(static_cast<int32_t>(j / r->scale), r->height - 1));
      }
      d->outW = r->outW, d->outH = r->outH;
      wh[0] = r->outW, wh[1] = r->outH;
      return kSysOk;
    }
    case kImgPropOrganisation:
    case kImgPropSize:
    case kImgPropPaletteSize:
    case kImgPropPalette:
    case kImgPropProgress:
    case kImgPropBitsPerPixel:
    case kImgPropRegion:
    case kImgPropNativeFormat: return kSysCompFail;
    default: return kSysBadArg;
  }
}

// On entry `count` is the number of rows wanted, on return the number delivered, also after an
// error. Zero rows with kSysOk means the image is finished.
int32_t png_decode(void* o, uint8_t** planes, const int32_t* strides, int32_t* firstRow,
                   int32_t* count) {
  auto* d = static_cast<PngDecoder*>(o);
  if (!d || !planes || !planes[0] || !strides || !count) return kSysBadArg;
  if (!d->reader) return kSysNotAvailable;
  PngReader* r = d->reader;
  const int32_t wanted = *count;
  int32_t delivered = 0;
  uint8_t* out = planes[0];
  // `out` keeps advancing when a pass ends, so for an interlaced file a request should not go past
  // the rows left in the current pass.
  for (int32_t i = 0; i < wanted && r->rowsRead < r->rowsTotal; ++i) {
    int32_t st;
    bool produced = true;
    if (r->line) {
      st = read_scaled(r, out, firstRow, &produced);
    } else {
      if (firstRow) *firstRow = r->passRow;
      st = read_one(r, out);
    }
    if (st != kSysOk) {
      *count = delivered;
      return st;
    }
    // Happens when read_scaled has used up the final pass without another output row; that turn is
    // not counted.
    if (!produced) break;
    ++delivered;
    out += strides[0];
  }
  *count = delivered;
  return kSysOk;
}

}  // namespace

int32_t PngDecoderCreate(SysCompMgr* manager, void** object) {
  // The slots have the same meaning as in JpegEncoderCreate, with open in place of start and
  // decode in place of encode.
  const SysEntry entries[kImgCodecEntries] = {
      Entry(png_open), Entry(png_close), Entry(png_class), Entry(ImgCodecVersion),
      Entry(png_get),  Entry(png_set),   Entry(png_decode)};
  return Create<PngDecoder>(manager, object, entries);
}
