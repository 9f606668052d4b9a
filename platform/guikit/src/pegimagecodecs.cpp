// GIF on giflib, JPEG on libjpeg, PNG on libpng, all from bytes in memory.
#include "pegimagecodecs.h"

#include "ce/bytes.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// ---------------------------------------------------------------------------
// GIF: frame 0 placed on the logical screen; what it leaves uncovered is
// transparent when the frame has a transparent index, else the background.

struct MemoryReader {
  // Borrowed, not copied: the caller's bytes must outlive the reader.
  const uint8_t* data;
  size_t size;
  // Next byte to hand out; never above size, so size - at cannot wrap.
  size_t at;
};

// Near the end it hands over what is left and returns that count: asked for 16 with 10 left, it
// copies 10 and returns 10. giflib takes a count shorter than it asked for as a read error.
int ReadGifBytes(GifFileType* gif, GifByteType* out, int count) {
  auto* r = static_cast<MemoryReader*>(gif->UserData);
  const size_t n = std::min<size_t>(static_cast<size_t>(count), r->size - r->at);
  std::memcpy(out, r->data + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

// giflib has no text for some codes.
std::string GifError(int code) {
  const char* text = GifErrorString(code);
  return std::string("GIF: ") + (text ? text : "error " + std::to_string(code));
}

// Lets unique_ptr close the giflib handle on each return path of Decode.
struct GifCloser {
  void operator()(GifFileType* g) const {
    int error = 0;
    DGifCloseFile(g, &error);
  }
};

// ParseHeader only reads the screen size; Decode needs it in m_width and m_height and fills
// m_rgba.
class PegGifConverter : public PegImageConverter {
 public:
  PegGifConverter() : PegImageConverter(kPegImageGif) {}

 protected:
  bool ParseHeader(const uint8_t* d, size_t size) override {
    // 6 signature bytes plus the 7-byte logical screen descriptor.
    if (size < 13) return Fail("truncated header");
    if (std::memcmp(d, "GIF87a", 6) != 0 && std::memcmp(d, "GIF89a", 6) != 0)
      return Fail("not a GIF file");
    // Little-endian 16-bit fields: bytes 0x40 0x01 give a width of 320.
    m_width = ce::get_le16(d + 6);
    m_height = ce::get_le16(d + 8);
    return true;
  }

  bool Decode(const uint8_t* d, size_t size) override {
    // Declared before the handle so that it is destroyed after it; giflib holds a pointer to it
    // until the close.
    MemoryReader reader{d, size, 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadGifBytes, &error));
    if (!gif) return Fail(GifError(error));
    // Reads the entire file, so damage in a later frame fails the decode although only frame 0 is
    // used.
    if (DGifSlurp(gif.get()) != GIF_OK) return Fail(GifError(gif->Error));
    if (gif->ImageCount < 1) return Fail("GIF without an image");
    const SavedImage& frame = gif->SavedImages[0];
    const GifImageDesc& desc = frame.ImageDesc;
    // A frame's own colour table wins over the file's global one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) return Fail("GIF without a colour map");
    if (desc.Width <= 0 || desc.Height <= 0 || !frame.RasterBits) return Fail("empty GIF frame");
    GraphicsControlBlock gcb{};
    // Stays in place when the frame has no graphics control extension, because the call below then
    // leaves the block as it is. The constant is negative, so no pixel index equals it.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif.get(), 0, &gcb);
    const int transparent = gcb.TransparentColor;

    const size_t w = static_cast<size_t>(m_width), h = static_cast<size_t>(m_height);
    m_rgba.assign(w * h * 4, 0);
    // Uncovered pixels: transparent for a keyed frame, else the background.
    const int fill = transparent >= 0 ? transparent : gif->SBackGroundColor;
    // The whole screen is filled first; the frame then overwrites the pixels it covers.
    for (size_t i = 0; i < w * h; ++i) Put(&m_rgba[i * 4], map, fill, transparent);
    for (int y = 0; y < desc.Height; ++y) {
      // The frame may hang over the screen's edge, so each pixel is clipped. On a screen 10 wide,
      // a frame with Left 8 and Width 5 lands its first two columns on 8 and 9 and loses the other
      // three.
      const long sy = static_cast<long>(desc.Top) + y;
      if (sy < 0 || sy >= m_height) continue;
      for (int x = 0; x < desc.Width; ++x) {
        const long sx = static_cast<long>(desc.Left) + x;
        if (sx < 0 || sx >= m_width) continue;
        // Source rows are desc.Width apart, target rows w apart; the two differ when the frame is
        // smaller than the screen.
        const int v = frame.RasterBits[static_cast<size_t>(y) * desc.Width + x];
        Put(&m_rgba[(static_cast<size_t>(sy) * w + sx) * 4], map, v, transparent);
      }
    }
    return true;
  }

 private:
  // Turns one palette index into RGBA. An index outside the colour table gives black instead of
  // reading past the table, and alpha depends on the index alone, so a transparent pixel still
  // keeps its palette colour.
  void Put(uint8_t* dst, const ColorMapObject* map, int v, int transparent) {
    if (v >= 0 && v < map->ColorCount) {
      dst[0] = map->Colors[v].Red, dst[1] = map->Colors[v].Green, dst[2] = map->Colors[v].Blue;
    } else {
      dst[0] = dst[1] = dst[2] = 0;
    }
    dst[3] = v == transparent ? 0 : 255;
    if (v == transparent) m_imageTransparency = true;
  }
};

// ---------------------------------------------------------------------------
// JPEG: libjpeg's default decode, to opaque RGBA. A file that ends early
// is refused rather than shown grey-filled.

struct JpegError {
  // Must stay the first member: the callbacks cast cinfo->err, which points here, back to
  // JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  // Set by a warning or a stalled read, and looked at once the rows are done.
  bool endedEarly;
  char text[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default, which ends the process. libjpeg does not expect this call to return,
// so it jumps back into Run, with the text formatted first because Run reads it after the jump.
void JpegExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->text);
  std::longjmp(e->jump, 1);
}

// Negative levels are warnings. Running out of data is only a warning to libjpeg, which then makes
// up an end marker and carries on, so it is noted here for Run to refuse. Other messages are
// dropped and nothing is printed.
void JpegMessage(j_common_ptr cinfo, int level) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) e->endedEarly = true;
}

class PegJpegConverter : public PegImageConverter {
 public:
  PegJpegConverter() : PegImageConverter(kPegImageJpeg) {}

 protected:
  bool ParseHeader(const uint8_t* d, size_t size) override { return Run(d, size, false); }
  bool Decode(const uint8_t* d, size_t size) override { return Run(d, size, true); }

 private:
  // The decompressor lives in this frame only, so longjmp leaves no C++
  // object half-built; pixels go to m_rgba, sized before the jump point.
  bool Run(const uint8_t* d, size_t size, bool pixels) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    // Fills in the default handlers, two of which are then replaced. This comes before the
    // decompressor is created, since creating it can already report an error.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegExit;
    err.mgr.emit_message = JpegMessage;
    err.endedEarly = false;
    err.text[0] = 0;
    // Returns 0 when first called and 1 when JpegExit jumps here, so it must precede the first
    // libjpeg call that can fail.
    if (setjmp(err.jump)) {
      jpeg_destroy_decompress(&cinfo);
      return Fail(std::string("JPEG: ") + err.text);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, d, static_cast<unsigned long>(size));
    // TRUE makes a file that holds only tables, and no image, an error.
    jpeg_read_header(&cinfo, TRUE);
    m_width = static_cast<int>(cinfo.image_width);
    m_height = static_cast<int>(cinfo.image_height);
    // A header-only run ends here. So does a size out of range, before any pixel memory is asked
    // for.
    if (!pixels || m_width <= 0 || m_height <= 0 || m_width > kPegImageMaxSide ||
        m_height > kPegImageMaxSide) {
      jpeg_destroy_decompress(&cinfo);
      return true;  // sizes are checked by the caller
    }
    // libjpeg-turbo writes the opaque RGBA rows itself, in its SIMD colour
    // conversion, straight into the picture.
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    // The buffer and row pointers are worked out from m_width, m_height and 4 bytes a pixel; any
    // other output shape would write outside them.
    if (cinfo.output_components != 4 || static_cast<int>(cinfo.output_width) != m_width ||
        static_cast<int>(cinfo.output_height) != m_height) {
      jpeg_destroy_decompress(&cinfo);
      return Fail("JPEG: unexpected output");
    }
    const size_t w = static_cast<size_t>(m_width);
    m_rgba.resize(w * static_cast<size_t>(m_height) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
      const size_t y = cinfo.output_scanline;
      JSAMPROW rows[kRowsPerRead];
      // The last batch is cut to the rows that remain: 40 rows are asked for as 16, 16 and 8 when
      // each call fills its batch. A call may return fewer, so the loop goes by output_scanline
      // and not by n.
      const size_t n = std::min<size_t>(kRowsPerRead, cinfo.output_height - y);
      for (size_t i = 0; i < n; ++i) rows[i] = &m_rgba[(y + i) * w * 4];
      // No row means no progress; without the break the loop would never end.
      if (jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n)) == 0) {
        err.endedEarly = true;
        break;
      }
    }
    // Finishing before all rows are read is itself an error in libjpeg, so it is skipped after a
    // break. It may also read on to the end marker and raise the warning, which is why the flag is
    // tested again below.
    if (!err.endedEarly) jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (err.endedEarly) return Fail("JPEG: data ends early");
    return true;
  }

  // Room for a whole row group; libjpeg returns fewer when it has fewer.
  static constexpr size_t kRowsPerRead = 16;
};

// ---------------------------------------------------------------------------
// PNG: libpng's reader with its transformations to 8-bit RGBA, every colour
// type and depth; 16-bit samples are scaled, never treated as linear light.

struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t at;
  // A fixed buffer, so that the error text needs no allocation before the jump.
  char error[128];
};

// Unlike the GIF reader it delivers all n bytes or none: png_error does not return, so the copy
// stays within the data.
void PngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > s->size - s->at) png_error(png, "data ends early");
  std::memcpy(out, s->data + s->at, n);
  s->at += n;
}

// libpng requires that this does not return. The text is cut to 127 characters and its terminator.
void PngError(png_structp png, png_const_charp message) {
  auto* s = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(s->error, sizeof s->error, "%s", message);
  png_longjmp(png, 1);
}

// Given explicitly because libpng's default prints warnings to stderr.
void PngWarning(png_structp, png_const_charp) {}

class PegPngConverter : public PegImageConverter {
 public:
  PegPngConverter() : PegImageConverter(kPegImagePng) {}

 protected:
  bool ParseHeader(const uint8_t* d, size_t size) override {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The 8-byte signature plus the whole IHDR chunk: length 4, type 4, data 13, checksum 4.
    if (size < 33) return Fail("truncated header");
    if (std::memcmp(d, kSignature, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0)
      return Fail("not a PNG file");
    const uint32_t w = ce::get_be32(d + 16);
    const uint32_t h = ce::get_be32(d + 20);
    // A value above the int range would turn negative in the cast. It becomes one more than the
    // largest side instead, so it still reads as too large: 0x80000000 gives kPegImageMaxSide + 1.
    m_width = w > 0x7FFFFFFF ? kPegImageMaxSide + 1 : static_cast<int>(w);
    m_height = h > 0x7FFFFFFF ? kPegImageMaxSide + 1 : static_cast<int>(h);
    return true;
  }

  bool Decode(const uint8_t* d, size_t size) override {
    PngSource src{d, size, 0, {0}};
    // Sized before the jump point so that a longjmp leaves nothing to undo.
    m_rgba.resize(static_cast<size_t>(m_width) * m_height * 4);
    m_rows.resize(static_cast<size_t>(m_height));
    // These point into m_rgba, which must not be resized until the image is read.
    for (size_t y = 0; y < m_rows.size(); ++y) m_rows[y] = &m_rgba[y * m_width * 4];
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, PngError, PngWarning);
    if (!png) return Fail("PNG: out of memory");
    png_infop info = png_create_info_struct(png);
    // One exit for a missing info struct and for each later libpng error, which arrives here
    // through PngError.
    if (!info || setjmp(png_jmpbuf(png))) {
      png_destroy_read_struct(&png, &info, nullptr);
      return Fail(std::string("PNG: ") + src.error);
    }
    png_set_read_fn(png, &src, PngRead);
    png_set_user_limits(png, kPegImageMaxSide, kPegImageMaxSide);
    png_read_info(png, info);
    // Taken before the transformations, because png_read_update_info rewrites the info to describe
    // the output; both values are used again after the structs are gone.
    const int type = png_get_color_type(png, info);
    const bool keyed = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // The rows were sized from ParseHeader's numbers, so libpng must agree with them before it
    // writes.
    if (static_cast<int>(png_get_image_width(png, info)) != m_width ||
        static_cast<int>(png_get_image_height(png, info)) != m_height)
      png_error(png, "size differs from the header");
    // Palette becomes RGB, grey below 8 bits becomes 8 bits, and a tRNS chunk becomes an alpha
    // channel.
    png_set_expand(png);
    if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
    if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    // Only pictures with no alpha of their own get the constant 255; with this each case ends at
    // four bytes a pixel.
    if (!(type & PNG_COLOR_MASK_ALPHA) && !keyed) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Has to come before the update call; it lets png_read_image run all passes of an interlaced
    // file.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(m_width) * 4)
      png_error(png, "unexpected row size");
    png_read_image(png, m_rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    // Only alpha below 128 counts as transparency: a picture whose lowest alpha is 128 leaves the
    // flag alone, one pixel at 127 sets it.
    if ((type & PNG_COLOR_MASK_ALPHA) || keyed)
      for (size_t i = 3; i < m_rgba.size(); i += 4)
        if (m_rgba[i] < 128) {
          m_imageTransparency = true;
          break;
        }
    return true;
  }

 private:
  // A member and not a local, so a longjmp out of libpng skips no destructor of it.
  std::vector<png_bytep> m_rows;
};

}  // namespace

std::unique_ptr<PegImageConverter> PegMakeGifConverter() {
  return std::make_unique<PegGifConverter>();
}
std::unique_ptr<PegImageConverter> PegMakeJpegConverter() {
  return std::make_unique<PegJpegConverter>();
}
std::unique_ptr<PegImageConverter> PegMakePngConverter() {
  return std::make_unique<PegPngConverter>();
}
