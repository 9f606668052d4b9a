// pixconv IN.png OUTDIR [--mode1]: converts the rows of a PNG from each
// pixel format it can be read in (grey and palette depths as stored; RGB as
// 1 and 2; RGBA as 37 and 34) to every destination the line converters
// have a routine for, and writes each result as "<src>-<dst>.png" (grey for
// 29, RGB otherwise, 16-bit results widened back for viewing). With
// --mode1 only the pairs with a transparent-skipping routine are written,
// over a white destination.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "media/lineconv.h"

namespace {

// After a successful read_png, rows holds one byte vector per scanline in the layout the requested
// transforms produced, and palette is 1024 bytes, four per index.
struct Image {
  uint32_t w = 0, h = 0;
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> palette;  // B G R 0
  int colourType = 0, depth = 0;
};

// Decodes the whole file in one go with the given libpng transforms. Rows and palette entries are
// appended, so out must be a fresh Image.
bool read_png(const char* path, int transforms, Image& out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here with a non-zero value, so this one block cleans up
  // for every later libpng call in the function.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_png(png, info, transforms, nullptr);
  out.w = png_get_image_width(png, info);
  out.h = png_get_image_height(png, info);
  out.colourType = png_get_color_type(png, info);
  out.depth = png_get_bit_depth(png, info);
  png_bytepp rows = png_get_rows(png, info);
  const size_t bytes = png_get_rowbytes(png, info);
  // The row pointers belong to png and die with it, so the bytes are copied out first. Depths
  // below 8 stay packed: 10 pixels at 1 bit take 2 bytes.
  for (uint32_t y = 0; y < out.h; ++y) out.rows.emplace_back(rows[y], rows[y] + bytes);
  png_colorp pal = nullptr;
  int n = 0;
  if (png_get_PLTE(png, info, &pal, &n))
    for (int i = 0; i < n; ++i)
      out.palette.insert(out.palette.end(), {pal[i].blue, pal[i].green, pal[i].red, 0});
  out.palette.resize(4 * 256, 0);  // entries past the file's count read as black
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

// Each row must hold w bytes for grey or 3 * w for RGB, and rows must have h entries, because
// libpng reads by the header's dimensions.
bool write_png(const std::string& path, uint32_t w, uint32_t h, bool grey,
               const std::vector<std::vector<uint8_t>>& rows) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (const auto& r : rows) png_write_row(png, r.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered data may only reach the disk at close, so a failed close counts as a failed write.
  return std::fclose(f) == 0;
}

// One destination row as 8-bit R G B (or grey) for the output file.
std::vector<uint8_t> viewable(uint32_t dst, const std::vector<uint8_t>& row, uint32_t w) {
  if (dst == 29) return std::vector<uint8_t>(row.begin(), row.begin() + w);
  std::vector<uint8_t> out(3 * w);
  for (uint32_t x = 0; x < w; ++x) {
    uint32_t r, g, b;
    if (dst == 1 || dst == 2) {
      r = row[3 * x + (dst == 1 ? 0 : 2)], g = row[3 * x + 1], b = row[3 * x + (dst == 1 ? 2 : 0)];
    } else {
      // 16-bit pixels are little-endian with 5, 6 and 5 bits. Shifting leaves the low bits zero,
      // so 0xFFFF shows as 248, 252, 248. Red is the high field for 5 and the low one for 6:
      // 0xF800 gives red 248 for 5 but blue 248 for 6.
      const uint32_t v = ce::get_le16(&row[2 * x]);
      const uint32_t lo = (v & 31) << 3, hi = (v >> 11) << 3;
      g = ((v >> 5) & 63) << 2;
      r = dst == 5 ? hi : lo, b = dst == 5 ? lo : hi;
    }
    out[3 * x] = static_cast<uint8_t>(r), out[3 * x + 1] = static_cast<uint8_t>(g),
            out[3 * x + 2] = static_cast<uint8_t>(b);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pixconv IN.png OUTDIR [--mode1]\n");
    return 2;
  }
  const bool mode1 = argc > 3 && std::strcmp(argv[3], "--mode1") == 0;
  Image raw;
  // This first pass only finds the stored colour type and depth, which decide the source formats;
  // the pixels are decoded again for each source.
  if (!read_png(argv[1], PNG_TRANSFORM_IDENTITY, raw)) {
    std::fprintf(stderr, "pixconv: cannot read %s as PNG\n", argv[1]);
    return 1;
  }
  struct Source {
    uint32_t id;
    int transforms;
  };
  // For RGBA files the transforms set the byte order: BGR alone yields B G R A for 37, and adding
  // SWAP_ALPHA moves alpha to the front, A B G R, for 34.
  std::vector<Source> sources;
  // Both tables are indexed by bit depth, and 0 marks a depth with no format: grey at 8 bits gives
  // 29, at 16 bits 30.
  const int greyIds[17] = {0, 26, 27, 0, 28, 0, 0, 0, 29, 0, 0, 0, 0, 0, 0, 0, 30};
  const int paletteIds[9] = {0, 22, 23, 0, 24, 0, 0, 0, 25};
  if (raw.colourType == PNG_COLOR_TYPE_GRAY && greyIds[raw.depth])
    sources.push_back({static_cast<uint32_t>(greyIds[raw.depth]), PNG_TRANSFORM_IDENTITY});
  else if (raw.colourType == PNG_COLOR_TYPE_PALETTE && raw.depth <= 8)
    sources.push_back({static_cast<uint32_t>(paletteIds[raw.depth]), PNG_TRANSFORM_IDENTITY});
  else if (raw.colourType == PNG_COLOR_TYPE_RGB && raw.depth == 8)
    sources = {{1, PNG_TRANSFORM_IDENTITY}, {2, PNG_TRANSFORM_BGR}};
  else if (raw.colourType == PNG_COLOR_TYPE_RGBA && raw.depth == 8)
    sources = {{37, PNG_TRANSFORM_BGR}, {34, PNG_TRANSFORM_BGR | PNG_TRANSFORM_SWAP_ALPHA}};
  if (sources.empty()) {
    std::fprintf(stderr, "pixconv: unsupported PNG layout (colour type %d, %d bits)\n",
                 raw.colourType, raw.depth);
    return 1;
  }
  int failures = 0;
  for (const Source& s : sources) {
    Image in;
    if (!read_png(argv[1], s.transforms, in)) return 1;
    for (uint32_t dst : {1u, 2u, 5u, 6u, 29u}) {
      LineConv* conv = nullptr;
      // A pair without a converter is skipped and not counted as a failure.
      if (LineConvCreate(LineConvPair(s.id, dst), &conv) != 0) continue;
      if (mode1 && LineConvSelectMode1(conv, 1) != 0) {
        LineConvDestroy(conv);
        continue;
      }
      LineConvSetPalettes(conv, in.palette.data(), nullptr);
      // Rows are tightly packed: a width of 5 needs 5 bytes for 29, 15 for 1 or 2, and 10 for 5 or
      // 6.
      const size_t bytes = dst == 29 ? in.w : (dst == 1 || dst == 2 ? 3 : 2) * size_t{in.w};
      std::vector<std::vector<uint8_t>> out;
      for (const auto& row : in.rows) {
        // All-ones bytes are white in each destination format, so pixels a mode 1 routine skips
        // stay white.
        std::vector<uint8_t> d(bytes, 0xFF);
        LineConvRow(row.data(), d.data(), static_cast<int32_t>(in.w), conv);
        out.push_back(viewable(dst, d, in.w));
      }
      LineConvDestroy(conv);
      const std::string name =
          std::string(argv[2]) + "/" + std::to_string(s.id) + "-" + std::to_string(dst) + ".png";
      if (write_png(name, in.w, in.h, dst == 29, out)) {
        std::printf("%u -> %u: %s\n", s.id, dst, name.c_str());
      } else {
        std::fprintf(stderr, "pixconv: cannot write %s\n", name.c_str());
        // A failed write does not stop the remaining pairs; it only turns the final exit status
        // into 1.
        ++failures;
      }
    }
  }
  return failures ? 1 : 0;
}
