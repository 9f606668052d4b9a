// Pictures written by the reference tools (libpng's writer, ImageMagick's
// convert; our own writers only where convert cannot write the layout),
// opened the way the photo viewer opens a file (by content, the whole
// picture at scale 1 into 24-bit rows over white) and compared pixel for
// pixel with the reference decoders: libpng's own read for PNG,
// ImageMagick's for GIF and BMP. Where the line converters fix another
// widening than the reference's, the expected pixel follows that rule, and
// the case names it. Broken files are refused with an error.
#include <png.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "codectest.h"
#include "testimages/writers.h"
#include "media/gifcompositor.h"
#include "media/pixfmt.h"

// Named: the unity build puts this file beside the other codec tests.
namespace refdecode {
namespace {

using codectest::Bytes;
using codectest::CodecTest;
using codectest::MemStream;

constexpr uint32_t kRgb24 = 0x16000777;  // the photo viewer's display format
constexpr char kConvert[] = "/usr/bin/convert";

// ---- the viewer's path ------------------------------------------------------------

struct Picture {
  int32_t open = -1, decode = -1;
  int32_t w = 0, h = 0;
  Bytes rgb;  // R, G, B, top row first
};

// R, G, B of a row of the session's 24-bit output format.
void AppendRgb(Bytes* out, const uint8_t* row, int32_t w, bool blueFirst) {
  for (int32_t x = 0; x < w; ++x) {
    const uint8_t* p = row + 3 * x;
    if (blueFirst)
      out->insert(out->end(), {p[2], p[1], p[0]});
    else
      out->insert(out->end(), {p[0], p[1], p[2]});
  }
}

Picture ViewerDecode(SysCompMgr* manager, const Bytes& file) {
  Picture p;
  MemStream s(file);
  ImgDecSession* session = nullptr;
  p.open = ImgDecOpen(manager, s.get(), 0, &session);
  if (p.open != kSysOk) return p;
  int32_t size[2] = {};
  ImgDecGetProp(session, kImgPropSize, size, 8);
  p.w = size[0], p.h = size[1];
  const uint32_t id = PixFmtCodeToId(kRgb24);
  ImgDecSetProp(session, kImgPropOutFormat, &id, 4);
  if (p.w > 0 && p.h > 0 && int64_t{p.w} * p.h < (int64_t{1} << 24)) {
    const int32_t stride = (24 * p.w + 31) / 32 * 4;
    Bytes buffer(static_cast<size_t>(stride) * p.h, 0xFF);
    p.decode = ImgDecDecodeRegion(session, 1.0, nullptr, buffer.data(), stride, buffer.size());
    for (int32_t y = 0; y < p.h; ++y)
      AppendRgb(&p.rgb, &buffer[static_cast<size_t>(y) * stride], p.w, id == 2);
  }
  ImgDecClose(session);
  return p;
}

// The first mismatching pixel, for a short message instead of a dump.
std::string FirstDifference(const Bytes& got, const Bytes& want, int32_t w) {
  if (got.size() != want.size())
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      const size_t px = i / 3;
      return "pixel (" + std::to_string(px % w) + ", " + std::to_string(px / w) + ") channel " +
             std::to_string(i % 3) + ": " + std::to_string(got[i]) + " where the reference has " +
             std::to_string(want[i]);
    }
  return "";
}

// ---- ImageMagick -------------------------------------------------------------------

bool HaveMagick() {
  if (access(kConvert, X_OK) != 0) return false;
  FILE* f = popen((std::string(kConvert) + " -version 2>/dev/null").c_str(), "r");
  if (!f) return false;
  char line[256] = {};
  const bool ok = std::fgets(line, sizeof line, f) && std::strstr(line, "ImageMagick");
  pclose(f);
  return ok;
}

class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "refdecode.XXXXXX").string();
    if (mkdtemp(pattern.data())) dir_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  bool ok() const { return !dir_.empty(); }

 private:
  std::string dir_;
};

bool WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(f);
}

Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Runs convert with the arguments (paths in the scratch folder already
// quoted by the caller's choice of plain names); its standard output.
Bytes Convert(const std::string& args, int* status) {
  const std::string command = std::string(kConvert) + " " + args + " 2>/dev/null";
  FILE* f = popen(command.c_str(), "r");
  Bytes out;
  if (!f) {
    *status = -1;
    return out;
  }
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
    out.insert(out.end(), chunk, chunk + n);
  *status = pclose(f);
  return out;
}

// A PPM (or, with alpha, a PAM) of w x h R, G, B (, A) samples.
Bytes Netpbm(int w, int h, const Bytes& samples, bool alpha) {
  std::string head = alpha ? "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                                 "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                           : "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  Bytes b(head.begin(), head.end());
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}

uint32_t Next(uint32_t* seed) {
  *seed = *seed * 1103515245u + 12345u;
  return *seed >> 16;
}

// A picture of `colours` distinct colours in blotches (so LZW and RLE
// have runs), R, G, B (, A: 0 where `holes`) samples.
Bytes Blotches(int w, int h, int colours, uint32_t seed, bool alpha = false, bool holes = false) {
  std::vector<imgw::Rgb8> palette;
  for (int i = 0; i < colours; ++i)
    palette.push_back({static_cast<uint8_t>(Next(&seed)), static_cast<uint8_t>(Next(&seed)),
                       static_cast<uint8_t>(Next(&seed))});
  Bytes b;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int i = ((x / 3) * 7 + (y / 2) * 5 + static_cast<int>(Next(&seed) % 3)) % colours;
      b.insert(b.end(), {palette[i].r, palette[i].g, palette[i].b});
      if (alpha) b.push_back(holes && (x + 2 * y) % 7 == 0 ? 0 : 255);
    }
  return b;
}

class ReferenceDecode : public CodecTest {
 protected:
  void SetUp() override {
    CodecTest::SetUp();
    if (!HaveMagick())
      GTEST_SKIP() << "ImageMagick's convert is not installed at " << kConvert
                   << " (scripts/test.sh installs imagemagick)";
    ASSERT_TRUE(scratch_.ok());
  }
  // The file `name` written by convert from a picture, then read back.
  // `format` ("BMP3:") names the writer where the name's suffix is not enough.
  Bytes MagickWrite(const std::string& from, const Bytes& source, const std::string& options,
                    const std::string& name, const std::string& format = "") {
    EXPECT_TRUE(WriteFile(scratch_.Path(from), source));
    int status = 0;
    Convert(Quoted(from) + " " + options + " '" + format + scratch_.Path(name) + "'", &status);
    EXPECT_EQ(status, 0) << "convert " << options;
    return ReadFile(scratch_.Path(name));
  }
  // ImageMagick's decode of `file`: R, G, B of `w` x `h` pixels.
  Bytes MagickRgb(const Bytes& file, const std::string& name, const std::string& options,
                  const std::string& frame = "") {
    EXPECT_TRUE(WriteFile(scratch_.Path(name), file));
    int status = 0;
    Bytes out = Convert(Quoted(name, frame) + " " + options + " -depth 8 rgb:-", &status);
    EXPECT_EQ(status, 0) << "convert " << name;
    return out;
  }
  std::string Quoted(const std::string& name, const std::string& suffix = "") const {
    return "'" + scratch_.Path(name) + suffix + "'";
  }
  Scratch scratch_;
};

// ---- PNG: libpng's writer and libpng's read ----------------------------------------

int Channels(int colourType) {
  return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
}

imgw::PngImage PngNoise(int w, int h, int colourType, int depth, uint32_t seed) {
  imgw::PngImage p;
  p.w = w, p.h = h, p.colourType = colourType, p.depth = depth;
  const size_t rowBytes = (static_cast<size_t>(w) * Channels(colourType) * depth + 7) / 8;
  for (int y = 0; y < h; ++y) {
    Bytes row(rowBytes);
    for (auto& b : row) b = static_cast<uint8_t>(Next(&seed));
    p.rows.push_back(row);
  }
  if (colourType == 3)
    for (int i = 0; i < (1 << depth); ++i)
      p.palette.push_back({static_cast<uint8_t>(Next(&seed)), static_cast<uint8_t>(Next(&seed)),
                           static_cast<uint8_t>(Next(&seed))});
  return p;
}

struct PngReader {
  const Bytes* bytes;
  size_t at;
};

// libpng's own picture: every colour type expanded to 8-bit R, G, B, A
// (palettes and low depths scaled by libpng, tRNS turned into alpha, 16
// bits stripped to their high byte, opaque pixels alpha 255).
Bytes LibpngRgba(const Bytes& file, int* w, int* h) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngReader r{&file, 0};
  Bytes out;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_set_read_fn(png, &r, [](png_structp p, png_bytep data, png_size_t n) {
    auto* rd = static_cast<PngReader*>(png_get_io_ptr(p));
    if (rd->at + n > rd->bytes->size()) png_error(p, "short");
    std::memcpy(data, rd->bytes->data() + rd->at, n);
    rd->at += n;
  });
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *w = static_cast<int>(png_get_image_width(png, info));
  *h = static_cast<int>(png_get_image_height(png, info));
  out.resize(static_cast<size_t>(*w) * *h * 4);
  std::vector<png_bytep> rows;
  for (int y = 0; y < *h; ++y) rows.push_back(&out[static_cast<size_t>(y) * *w * 4]);
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

// A 32-bit pixel blended with white by its alpha, alpha 255 opaque.
uint8_t OverWhite(uint8_t c, uint8_t a) {
  if (a == 255) return c;
  if (a == 0) return 255;
  return static_cast<uint8_t>(255 + ((a * (c - 255)) >> 8));
}

// How the viewer shows what libpng decodes.
enum class PngRule {
  kSame,        // libpng's colours as they are
  kGrey4Shift,  // 4-bit grey widens as v << 4 (libpng: v x 17)
  kNoAlpha,     // grey with alpha and tRNS: the colour without its alpha
  kOverWhite,   // 32-bit colour with alpha: blended with white
};

Bytes ExpectedPng(const Bytes& rgba, PngRule rule) {
  Bytes out;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c) {
      const uint8_t v = rgba[i + c], a = rgba[i + 3];
      switch (rule) {
        case PngRule::kSame:
        case PngRule::kNoAlpha: out.push_back(v); break;
        case PngRule::kGrey4Shift: out.push_back(static_cast<uint8_t>(v & 0xF0)); break;
        case PngRule::kOverWhite: out.push_back(OverWhite(v, a)); break;
      }
    }
  return out;
}

using ReferencePng = CodecTest;

TEST_F(ReferencePng, EveryColourTypeAndDepthEqualsLibpngsRead) {
  struct Case {
    int colourType, depth;
    PngRule rule;
    const char* trns;  // "palette", "key" or null
  } cases[] = {
      {0, 1, PngRule::kSame, nullptr},       {0, 2, PngRule::kSame, nullptr},
      {0, 4, PngRule::kGrey4Shift, nullptr}, {0, 8, PngRule::kSame, nullptr},
      {0, 16, PngRule::kSame, nullptr},      {2, 8, PngRule::kSame, nullptr},
      {2, 16, PngRule::kSame, nullptr},      {3, 1, PngRule::kSame, nullptr},
      {3, 2, PngRule::kSame, nullptr},       {3, 4, PngRule::kSame, nullptr},
      {3, 8, PngRule::kSame, nullptr},       {4, 8, PngRule::kNoAlpha, nullptr},
      {4, 16, PngRule::kNoAlpha, nullptr},   {6, 8, PngRule::kOverWhite, nullptr},
      {6, 16, PngRule::kOverWhite, nullptr}, {3, 4, PngRule::kNoAlpha, "palette"},
      {3, 8, PngRule::kNoAlpha, "palette"},  {0, 2, PngRule::kNoAlpha, "key"},
      {0, 8, PngRule::kNoAlpha, "key"},      {2, 8, PngRule::kNoAlpha, "key"},
      {2, 16, PngRule::kNoAlpha, "key"},
  };
  const char* ruleNames[] = {"libpng's own colours", "4-bit grey widened as v << 4",
                             "the colour without its alpha",
                             "blended with white: 255 + floor(a x (c - 255) / 256)"};
  uint32_t seed = 5;
  for (const Case& c : cases)
    for (bool interlace : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "colour type " << c.colourType << ", depth " << c.depth
                   << (interlace ? ", interlaced" : "") << (c.trns ? ", tRNS " : "")
                   << (c.trns ? c.trns : "") << "; rule: " << ruleNames[static_cast<int>(c.rule)]);
      imgw::PngImage p = PngNoise(13, 11, c.colourType, c.depth, seed++);
      p.interlace = interlace;
      if (c.trns && std::string(c.trns) == "palette") {
        for (size_t i = 0; i < p.palette.size() / 2; ++i)
          p.paletteAlpha.push_back(static_cast<uint8_t>(i * 37));
      } else if (c.trns) {
        // The key is the first pixel's value, so some pixels match it.
        p.keyed = true;
        const Bytes& row = p.rows[0];
        if (c.colourType == 0) {
          p.key.gray = c.depth == 2 ? row[0] >> 6 : row[0];
        } else if (c.depth == 8) {
          p.key.red = row[0], p.key.green = row[1], p.key.blue = row[2];
        } else {
          p.key.red = ce::get_be16(&row[0]);
          p.key.green = ce::get_be16(&row[2]);
          p.key.blue = ce::get_be16(&row[4]);
        }
      }
      const Bytes file = imgw::Png(p);
      ASSERT_FALSE(file.empty());
      int w = 0, h = 0;
      const Bytes rgba = LibpngRgba(file, &w, &h);
      ASSERT_EQ(rgba.size(), static_cast<size_t>(13 * 11 * 4));
      if (c.trns) {
        size_t see = 0;  // the case shows nothing unless libpng sees transparency
        for (size_t i = 3; i < rgba.size(); i += 4) see += rgba[i] != 255;
        EXPECT_GT(see, 0u);
      }
      const Picture got = ViewerDecode(manager_, file);
      ASSERT_EQ(got.open, kSysOk);
      EXPECT_EQ(got.decode, kSysOk);
      ASSERT_EQ(got.w, w);
      ASSERT_EQ(got.h, h);
      const Bytes want = ExpectedPng(rgba, c.rule);
      EXPECT_EQ(FirstDifference(got.rgb, want, w), "");
    }
}

// ---- GIF: ImageMagick's writer (and giflib's for a table-less first frame)

// ImageMagick shows the first frame on the logical screen over white:
// `-background white -flatten`, as the viewer's canvas is white.
constexpr char kOnWhite[] = "-background white -flatten";

TEST_F(ReferenceDecode, GifsEqualImageMagicksDecodeOnWhite) {
  struct Case {
    const char* legend;
    bool alpha, holes;
    const char* options;
  } cases[] = {
      {"plain", false, false, ""},
      {"interlaced", false, false, "-interlace GIF"},
      {"transparent", true, true, ""},
      {"interlaced and transparent", true, true, "-interlace GIF"},
      {"at an offset in a larger screen", false, false, "-page 40x31+7+5"},
      {"interlaced, transparent, at an offset", true, true, "-interlace GIF -page 33x30+3+9"},
      {"two colours", false, false, "-colors 2"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const std::string src = "src" + std::to_string(n) + (c.alpha ? ".pam" : ".ppm");
    const std::string gif = "pic" + std::to_string(n++) + ".gif";
    const Bytes file = MagickWrite(
        src, Netpbm(23, 19, Blotches(23, 19, 40, n, c.alpha, c.holes), c.alpha), c.options, gif);
    ASSERT_GT(file.size(), 13u);
    const Bytes want = MagickRgb(file, "ref-" + gif, kOnWhite);
    const Picture got = ViewerDecode(manager_, file);
    ASSERT_EQ(got.open, kSysOk);
    EXPECT_EQ(got.decode, kSysOk);
    ASSERT_EQ(want.size(), static_cast<size_t>(got.w) * got.h * 3);
    EXPECT_EQ(FirstDifference(got.rgb, want, got.w), "");
  }
}

TEST_F(ReferenceDecode, AFirstFrameWithOnlyALocalTableEqualsImageMagicksDecode) {
  const std::vector<imgw::Rgb8> local = {{250, 10, 10},  {10, 250, 10},  {10, 10, 250},
                                         {200, 200, 20}, {20, 200, 200}, {90, 40, 140},
                                         {0, 0, 0},      {255, 255, 255}};
  struct Case {
    const char* legend;
    imgw::GifFrame frame;
  } cases[] = {
      {"whole screen", {0, 0, 17, 12, {}, local, 3}},
      {"interlaced, transparent, at an offset", {4, 3, 11, 9, {}, local, 3, 5, 0, 0, true}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.legend);
    uint32_t seed = 11;
    c.frame.indexes.resize(static_cast<size_t>(c.frame.w) * c.frame.h);
    for (auto& i : c.frame.indexes) i = static_cast<uint8_t>(Next(&seed) % 8);
    const Bytes file = imgw::GifFrames(17, 12, 0, {}, {c.frame});
    ASSERT_FALSE(file.empty());
    const Bytes want = MagickRgb(file, "local.gif", kOnWhite);
    const Picture got = ViewerDecode(manager_, file);
    ASSERT_EQ(got.open, kSysOk);
    EXPECT_EQ(got.decode, kSysOk);
    ASSERT_EQ(want.size(), static_cast<size_t>(got.w) * got.h * 3);
    EXPECT_EQ(FirstDifference(got.rgb, want, got.w), "");
  }
}

// Several frames (offsets, local tables, transparency, each disposal): the
// still picture is the first frame, and the player's compositor gives each
// frame as ImageMagick coalesces them over white (disposal 2 leaves white,
// ImageMagick's background clearing leaves transparency, which the white
// takes).
TEST_F(ReferenceDecode, SeveralFramesComposeAsImageMagickCoalescesThem) {
  const int w = 30, h = 22;
  Bytes frames[4] = {Blotches(w, h, 30, 1), Blotches(12, 9, 60, 2, true, true),
                     Blotches(17, 14, 200, 3), Blotches(9, 20, 5, 4, true, true)};
  ASSERT_TRUE(WriteFile(scratch_.Path("f0.ppm"), Netpbm(w, h, frames[0], false)));
  ASSERT_TRUE(WriteFile(scratch_.Path("f1.pam"), Netpbm(12, 9, frames[1], true)));
  ASSERT_TRUE(WriteFile(scratch_.Path("f2.ppm"), Netpbm(17, 14, frames[2], false)));
  ASSERT_TRUE(WriteFile(scratch_.Path("f3.pam"), Netpbm(9, 20, frames[3], true)));
  int status = 0;
  Convert("-dispose None -delay 12 -page 30x22+0+0 " + Quoted("f0.ppm") +
              " -dispose Background -delay 5 -page +3+4 " + Quoted("f1.pam") +
              " -dispose Previous -page +10+6 -interlace GIF " + Quoted("f2.ppm") +
              " -dispose None -page +20+1 " + Quoted("f3.pam") + " " + Quoted("anim.gif"),
          &status);
  ASSERT_EQ(status, 0);
  const Bytes file = ReadFile(scratch_.Path("anim.gif"));
  ASSERT_GT(file.size(), 13u);
  const Bytes coalesced =
      MagickRgb(file, "anim-ref.gif", "-coalesce -background white -alpha remove");
  const size_t frameBytes = static_cast<size_t>(w) * h * 3;
  ASSERT_EQ(coalesced.size(), 4 * frameBytes);

  {
    // The file holds what the case is about: frames at offsets with local
    // tables and transparency, an interlaced one, and the three disposals.
    MemStream s(file);
    ImgDecSession* session = nullptr;
    ASSERT_EQ(ImgDecOpen(manager_, s.get(), 0, &session), kSysOk);
    int32_t local = 0, transparent = 0, interlaced = 0, offset = 0, disposals = 0;
    for (int32_t i = 0; i < 4; ++i) {
      ImgFrameRecord f{};
      ASSERT_EQ(ImgDecSetProp(session, kImgPropFrameIndex, &i, 4), kSysOk);
      ASSERT_EQ(ImgDecGetProp(session, kImgPropFrame, &f, sizeof f), kSysOk);
      local += f.localTable != 0, transparent += f.transparency != 0;
      interlaced += f.interlaced != 0, offset += f.left != 0 || f.top != 0;
      disposals |= 1 << f.disposal;
    }
    ImgDecClose(session);
    EXPECT_GE(local, 1);
    EXPECT_GE(transparent, 2);
    EXPECT_GE(interlaced, 1);
    EXPECT_EQ(offset, 3);
    EXPECT_EQ(disposals, 0b1110) << "disposals 1, 2 and 3";
  }
  const Picture still = ViewerDecode(manager_, file);
  ASSERT_EQ(still.open, kSysOk);
  EXPECT_EQ(still.decode, kSysOk);
  EXPECT_EQ(FirstDifference(still.rgb, Bytes(coalesced.begin(), coalesced.begin() + frameBytes), w),
            "");

  MemStream s(file);
  GifFrameCompositor* comp = nullptr;
  ASSERT_EQ(GifCompCreate(manager_, s.get(), &comp), kSysOk);
  int32_t cw = 0, ch = 0;
  ASSERT_EQ(GifCompPrepare(comp, kRgb24, 0, &cw, &ch), kSysOk);
  ASSERT_EQ(cw, w);
  ASSERT_EQ(ch, h);
  const int32_t stride = (24 * w + 31) / 32 * 4;
  Bytes canvas(static_cast<size_t>(stride) * h);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i);
    ASSERT_EQ(GifCompRenderNext(comp, canvas.data(), stride), kSysOk);
    Bytes rgb;
    for (int32_t y = 0; y < h; ++y)
      AppendRgb(&rgb, &canvas[static_cast<size_t>(y) * stride], w, PixFmtCodeToId(kRgb24) == 2);
    EXPECT_EQ(
        FirstDifference(
            rgb,
            Bytes(coalesced.begin() + i * frameBytes, coalesced.begin() + (i + 1) * frameBytes), w),
        "");
  }
  EXPECT_EQ(GifCompRenderNext(comp, canvas.data(), stride), kSysFail) << "after the last frame";
  GifCompDestroy(comp);
}

// Indexes kept below `count`.
std::vector<uint32_t> Below(const std::vector<uint32_t>& v, uint32_t count) {
  std::vector<uint32_t> out;
  for (uint32_t i : v) out.push_back(i % count);
  return out;
}

// ---- BMP: ImageMagick's writer, our own for the layouts it never writes ----------

// 5- and 6-bit fields widen by shifting to the top of the byte, the bits
// below 0 (ImageMagick scales them: their top bits agree).
Bytes TopBits(const Bytes& rgb, const std::array<int, 3>& bits) {
  Bytes out = rgb;
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<uint8_t>(out[i] & (0xFF << (8 - bits[i % 3])));
  return out;
}

class ReferenceBmp : public ReferenceDecode {
 protected:
  // The viewer's picture of `file` equals ImageMagick's decode, each field
  // kept to its `bits` top bits.
  void ExpectAsMagick(const Bytes& file, const std::array<int, 3>& bits) {
    const Bytes want = TopBits(MagickRgb(file, "ref.bmp", ""), bits);
    const Picture got = ViewerDecode(manager_, file);
    ASSERT_EQ(got.open, kSysOk);
    EXPECT_EQ(got.decode, kSysOk);
    ASSERT_EQ(want.size(), static_cast<size_t>(got.w) * got.h * 3);
    EXPECT_EQ(FirstDifference(got.rgb, want, got.w), "");
  }
};

constexpr std::array<int, 3> kEightBits = {8, 8, 8};

TEST_F(ReferenceBmp, EveryDepthImageMagickWritesEqualsItsDecode) {
  struct Case {
    const char* legend;
    int colours;
    bool alpha;
    const char* options;
    int depth, compression;
  } cases[] = {
      {"1 bit", 2, false, "-type Palette -compress None", 1, 0},
      {"4 bits", 14, false, "-type Palette -compress None", 4, 0},
      {"8 bits", 200, false, "-type Palette -compress None", 8, 0},
      {"8 bits RLE8", 200, false, "-type Palette -compress RLE", 8, 1},
      {"24 bits", 300, false, "-type TrueColor", 24, 0},
      {"32 bits with alpha (the colour as stored)", 300, true, "-define bmp3:alpha=true", 32, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ++n;
    const Bytes file =
        MagickWrite(c.alpha ? "src.pam" : "src.ppm",
                    Netpbm(21, 13, Blotches(21, 13, c.colours, 40 + n, c.alpha, c.alpha), c.alpha),
                    c.options, "pic.bmp", "BMP3:");
    ASSERT_GT(file.size(), 54u);
    // The file is the layout the case names.
    EXPECT_EQ(ce::get_le16(&file[28]), c.depth);
    EXPECT_EQ(file[30], c.compression);
    ExpectAsMagick(file, kEightBits);
  }
}

TEST_F(ReferenceBmp, Rle4TopDownAndBitFieldLayoutsEqualImageMagicksDecode) {
  const int w = 19, h = 11;
  uint32_t seed = 3;
  std::vector<imgw::Rgb8> palette;
  for (int i = 0; i < 16; ++i)
    palette.push_back({static_cast<uint8_t>(Next(&seed)), static_cast<uint8_t>(Next(&seed)),
                       static_cast<uint8_t>(Next(&seed))});
  Bytes indexes;
  for (int i = 0; i < w * h; ++i)
    indexes.push_back(static_cast<uint8_t>((i / 3 + Next(&seed) % 2) % 16));
  const std::vector<uint32_t> values(indexes.begin(), indexes.end());
  std::vector<uint32_t> colours;
  std::vector<imgw::Rgb8> pixels;
  Bytes alpha;
  for (int i = 0; i < w * h; ++i) {
    const uint32_t v = (Next(&seed) << 8 ^ Next(&seed)) & 0xFFFFFF;
    colours.push_back(v);
    pixels.push_back(
        {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    alpha.push_back(static_cast<uint8_t>(Next(&seed)));
  }
  struct Case {
    const char* legend;
    imgw::BmpImage image;
  } cases[] = {
      {"RLE4", {w, h, 4, false, false, 2, {}, palette, -1, {}, imgw::Rle4(w, h, indexes)}},
      {"RLE8 of 16 colours",
       {w, h, 8, false, false, 1, {}, palette, -1, {}, imgw::Rle8(w, h, indexes)}},
      {"1 bit top down", {w, h, 1, true, false, 0, {}, palette, 2, Below(values, 2), {}}},
      {"4 bits top down", {w, h, 4, true, false, 0, {}, palette, -1, values, {}}},
      {"8 bits top down", {w, h, 8, true, false, 0, {}, palette, -1, values, {}}},
      {"24 bits top down", {w, h, 24, true, false, 0, {}, {}, -1, colours, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ExpectAsMagick(imgw::BmpFile(c.image), kEightBits);
  }
  // ImageMagick writes 16-bit and bit-field files only with a 124-byte
  // header, which the decoder refuses: these have the 40- and 56-byte ones.
  struct Layout {
    const char* legend;
    int bpp;
    bool topDown, fields;
    std::array<int, 3> bits;
  } layouts[] = {
      {"16 bits 5-5-5 (widened v << 3)", 16, false, false, {5, 5, 5}},
      {"16 bits 5-5-5 top down (widened v << 3)", 16, true, false, {5, 5, 5}},
      {"16 bits 5-6-5 bit fields (widened v << 3, v << 2)", 16, false, true, {5, 6, 5}},
      {"32 bits with alpha (the colour as stored)", 32, false, false, kEightBits},
      {"32 bits bit fields with an alpha mask, top down (the colour as stored)", 32, true, true,
       kEightBits},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.legend);
    ExpectAsMagick(imgw::Bmp(w, h, l.bpp, l.topDown, {}, {}, pixels, alpha, l.fields), l.bits);
  }
}

// ---- broken files --------------------------------------------------------------

Bytes Cut(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + std::min(n, b.size())); }

using BrokenFiles = CodecTest;

TEST_F(BrokenFiles, AreRefusedWithAnErrorThroughTheViewersPath) {
  imgw::PngImage p = PngNoise(40, 30, 2, 8, 9);
  const Bytes png = imgw::Png(p);
  std::vector<imgw::Rgb8> palette = {{1, 2, 3}, {200, 100, 0}, {0, 50, 250}, {9, 9, 9}};
  Bytes idx(64 * 40);
  uint32_t seed = 1;
  for (auto& i : idx) i = static_cast<uint8_t>(Next(&seed) % 4);
  const Bytes gif = imgw::Gif(64, 40, 2, palette, 0, 0, 64, 40, idx);
  std::vector<uint32_t> values(idx.begin(), idx.end());
  const Bytes bmp = imgw::BmpFile({64, 40, 8, false, false, 0, {}, palette, -1, values, {}});
  const Bytes rle =
      imgw::BmpFile({64, 40, 8, false, false, 1, {}, palette, -1, {}, imgw::Rle8(64, 40, idx)});

  struct Case {
    const char* legend;
    Bytes file;
  } cases[] = {
      {"PNG cut in its header", Cut(png, 20)},
      {"PNG cut in its data", Cut(png, png.size() / 2)},
      {"PNG with a damaged header checksum", png},
      {"PNG with damaged image data", png},
      {"GIF cut after the screen", Cut(gif, 13)},
      {"GIF cut in its data", Cut(gif, gif.size() / 2)},
      {"GIF with an LZW code size of 12", gif},
      {"GIF frame beyond its screen", gif},
      {"BMP cut in its header", Cut(bmp, 30)},
      {"BMP cut in its rows", Cut(bmp, bmp.size() / 2)},
      {"BMP of 0 x 40", bmp},
      {"BMP of 5 bits", bmp},
      {"RLE8 cut in its runs", Cut(rle, rle.size() / 2)},
  };
  cases[2].file[29] ^= 0x40;  // the header chunk's checksum
  {
    Bytes& f = cases[3].file;  // the first IDAT chunk's first data bytes
    const char tag[] = "IDAT";
    const size_t at =
        static_cast<size_t>(std::search(f.begin(), f.end(), tag, tag + 4) - f.begin());
    for (size_t i = at + 6; i < at + 40 && i < f.size(); ++i) f[i] ^= 0x5A;
  }
  {
    // The minimum code size byte follows the 10-byte image descriptor.
    Bytes& f = cases[6].file;
    const size_t at = 13 + 3 * 4;
    ASSERT_EQ(f[at], 0x2C);
    f[at + 10] = 12;
  }
  {
    Bytes& f = cases[7].file;
    const size_t at = 13 + 3 * 4;
    f[at + 1] = 0xFF;  // left 255 on a 64-wide screen
  }
  cases[10].file[18] = cases[10].file[19] = 0;  // width 0
  cases[11].file[28] = 5;                       // 5 bits per pixel
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const Picture got = ViewerDecode(manager_, c.file);
    EXPECT_TRUE(got.open != kSysOk || got.decode != kSysOk)
        << "open " << got.open << ", decode " << got.decode;
  }
}

}  // namespace
}  // namespace refdecode
