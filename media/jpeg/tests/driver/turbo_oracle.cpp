// libjpeg-turbo oracle and synthetic planes of the JPEG tests.
#include "turbo_oracle.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <type_traits>

#include <jpeglib.h>
#include <unistd.h>

// The pointers refer to the buffers of this object's own vectors, so call this again after a plane
// is resized or the struct is copied. An empty plane, such as chroma in a grey picture, gives
// null.
void TestPlanes::Finish() {
  for (int32_t i = 0; i < 3; ++i) ptr[i] = plane[i].empty() ? nullptr : plane[i].data();
}

namespace {

// Xorshift step: a zero state would stay zero for good, which is why MakePlanes adds 1 to the
// scaled seed, so that seed 0 starts at 1.
uint32_t Next(uint32_t* s) {
  *s ^= *s << 13;
  *s ^= *s >> 17;
  *s ^= *s << 5;
  return *s;
}

// Patterns 2 and 3 leave the generator untouched; the other patterns draw once per call, so their
// result depends on the order in which samples are requested.
uint8_t Sample(int32_t pattern, int32_t c, int32_t x, int32_t y, uint32_t* rng) {
  switch (pattern) {
    case 1: return static_cast<uint8_t>(Next(rng) >> 24);
    case 2: return ((x + y) & 1) ? 255 : 0;
    case 3: return 128;
    default: {
      // For c = 0, x = 10, y = 5 the base is 40, the texture lies in -8..7 and the patch step is
      // (1 + 1) % 3 * 12 = 24, giving 56 to 71. Larger coordinates can run past 0 or 255, hence
      // the clamp.
      const int32_t base = c == 0 ? (x * 3 + y * 2) : c == 1 ? 128 + (x - y) : 200 - y;
      const int32_t texture = static_cast<int32_t>(Next(rng) >> 28) - 8;
      const int32_t v = base + texture + ((x / 7 + y / 5) % 3) * 12;
      return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
}

// libjpeg's own size type, as its memory destination takes it.
template <typename T>
struct ThirdArgument;
// Takes the pointee type from the declaration of jpeg_mem_dest, because libjpeg builds differ in
// the integer type used there and the address of a variable of another type would not compile.
template <typename R, typename A, typename B, typename C>
struct ThirdArgument<R (*)(A, B, C)> {
  using type = std::remove_pointer_t<C>;
};
using JpegSize = ThirdArgument<decltype(&jpeg_mem_dest)>::type;

struct ErrorMgr {
  // Must stay the first member: OnError casts the jpeg_error_mgr pointer back to ErrorMgr.
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// libjpeg does not expect error_exit to return, and its default handler ends the process. The jump
// goes back to the setjmp of the function that is running the codec.
void OnError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorMgr*>(cinfo->err)->jump, 1); }

// Gives the luma factors; chroma stays at 1x1. Kind 4 and unknown kinds fall to the default, 1x1.
void Sampling(int32_t kind, int32_t* h, int32_t* v) {
  switch (kind) {
    case 1: *h = 2, *v = 2; break;
    case 2: *h = 2, *v = 1; break;
    case 3: *h = 1, *v = 2; break;
    default: *h = 1, *v = 1; break;
  }
}

void SetUp(jpeg_compress_struct* c, const TestPlanes& p, int32_t quality) {
  c->image_width = p.width;
  c->image_height = p.height;
  c->input_components = p.components;
  c->in_color_space = p.components == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
  // Needs the input colour space set above, and resets many parameters, so everything chosen by
  // the caller has to follow it.
  jpeg_set_defaults(c);
  // Stored and input colour spaces are equal, so samples are not converted. This call also writes
  // default sampling factors, so the loop that sets them comes last.
  jpeg_set_colorspace(c, p.components == 1 ? JCS_GRAYSCALE : JCS_YCbCr);
  jpeg_set_quality(c, quality, TRUE);
  c->dct_method = JDCT_IFAST;
  c->optimize_coding = FALSE;
  for (int32_t i = 0; i < p.components; ++i) {
    c->comp_info[i].h_samp_factor = p.h[i];
    c->comp_info[i].v_samp_factor = p.v[i];
  }
}

}  // namespace

TestPlanes MakePlanes(int32_t kind, int32_t width, int32_t height, int32_t pattern, uint32_t seed) {
  TestPlanes p;
  p.kind = kind;
  p.width = width;
  p.height = height;
  p.components = kind == 0 ? 1 : 3;
  int32_t mh = 1, mv = 1;
  if (kind != 0) Sampling(kind, &mh, &mv);
  p.h[0] = mh;
  p.v[0] = mv;
  // Rounds up to whole MCUs: 4:2:0 at width 17 gives (17 + 15) / 16 = 2 columns, hence a luma
  // pitch of 32 and a chroma pitch of 16.
  const int32_t cols = (width + 8 * mh - 1) / (8 * mh), rows = (height + 8 * mv - 1) / (8 * mv);
  uint32_t rng = seed * 2654435761u + 1;
  for (int32_t c = 0; c < p.components; ++c) {
    p.pitch[c] = cols * p.h[c] * 8;
    p.rows[c] = rows * p.v[c] * 8;
    p.plane[c].assign(static_cast<size_t>(p.pitch[c]) * p.rows[c], 0);
    // Visible size of the component, rounded up: width 17 at half resolution has (17 + 1) / 2 = 9
    // visible samples, and columns 9 to 15 are padding.
    const int32_t vw = (width * p.h[c] + mh - 1) / mh, vh = (height * p.v[c] + mv - 1) / mv;
    for (int32_t y = 0; y < p.rows[c]; ++y)
      for (int32_t x = 0; x < p.pitch[c]; ++x) {
        // Padding repeats the last visible sample, as an encoder would.
        const int32_t sx = x < vw ? x : vw - 1, sy = y < vh ? y : vh - 1;
        // Raster order matters here: sx <= x and sy <= y, so the sample that padding copies has
        // already been written. Padding draws nothing from the generator.
        p.plane[c][static_cast<size_t>(y) * p.pitch[c] + x] =
            (x < vw && y < vh) ? Sample(pattern, c, x, y, &rng)
                               : p.plane[c][static_cast<size_t>(sy) * p.pitch[c] + sx];
      }
  }
  p.Finish();
  return p;
}

std::vector<uint8_t> TurboEncodeRaw(const TestPlanes& p, int32_t quality) {
  jpeg_compress_struct c;
  ErrorMgr err;
  c.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  // A null buffer with size 0 makes libjpeg allocate the output itself and leaves the caller to
  // free it.
  unsigned char* out = nullptr;
  JpegSize size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, &size);
  SetUp(&c, p, quality);
  // Set after SetUp, since jpeg_set_defaults clears it, and before the start call, which picks the
  // pipeline. Raw input skips colour conversion and downsampling.
  c.raw_data_in = TRUE;
  jpeg_start_compress(&c, TRUE);
  const int32_t mcuRows = p.rows[0] / (8 * p.v[0]);
  std::vector<JSAMPROW> rows[3];
  for (int32_t i = 0; i < p.components; ++i) rows[i].resize(8 * p.v[i]);
  for (int32_t m = 0; m < mcuRows; ++m) {
    JSAMPARRAY arrays[3];
    for (int32_t i = 0; i < p.components; ++i) {
      for (int32_t r = 0; r < 8 * p.v[i]; ++r)
        rows[i][r] =
            const_cast<JSAMPROW>(p.ptr[i] + static_cast<size_t>(m * 8 * p.v[i] + r) * p.pitch[i]);
      arrays[i] = rows[i].data();
    }
    // Takes exactly one MCU row per call, counted in luma lines: 16 for 4:2:0, while each chroma
    // array supplies 8.
    jpeg_write_raw_data(&c, arrays, 8 * p.v[0]);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // Only valid after jpeg_finish_compress, which flushes the last bytes and stores the final
  // pointer and size.
  std::vector<uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

std::vector<uint8_t> TurboEncodeScanlines(const TestPlanes& p, int32_t quality,
                                          int32_t restartInterval) {
  jpeg_compress_struct c;
  ErrorMgr err;
  c.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  unsigned char* out = nullptr;
  JpegSize size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, &size);
  SetUp(&c, p, quality);
  // Counted in MCUs; 0 writes no restart markers. It follows SetUp because the defaults reset it.
  c.restart_interval = restartInterval;
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(p.width) * p.components);
  for (int32_t y = 0; y < p.height; ++y) {
    for (int32_t x = 0; x < p.width; ++x)
      for (int32_t i = 0; i < p.components; ++i) {
        // Chroma is repeated to full resolution: with factors 1 and 2, pixels 4 and 5 both read
        // sample 2. libjpeg's downsampling then averages equal values.
        const int32_t sx = x * p.h[i] / p.h[0], sy = y * p.v[i] / p.v[0];
        row[static_cast<size_t>(x) * p.components + i] =
            p.plane[i][static_cast<size_t>(sy) * p.pitch[i] + sx];
      }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

std::vector<uint8_t> TurboEncodeCoefficients(int32_t widthBlocks, int32_t heightBlocks,
                                             const std::vector<std::vector<int16_t>>& blocks,
                                             bool optimise) {
  jpeg_compress_struct c;
  ErrorMgr err;
  c.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  unsigned char* out = nullptr;
  JpegSize size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(widthBlocks * 8);
  c.image_height = static_cast<JDIMENSION>(heightBlocks * 8);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  // Also installs default quantisation tables. They are written to the file but not applied, as
  // the coefficients are already quantised.
  jpeg_set_defaults(&c);
  c.optimize_coding = optimise ? TRUE : FALSE;
  jvirt_barray_ptr arrays[1];
  // Has to be requested before jpeg_write_coefficients, which allocates the memory behind all
  // requested arrays; access is possible only after that.
  arrays[0] = (*c.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, TRUE,
                                            static_cast<JDIMENSION>(widthBlocks),
                                            static_cast<JDIMENSION>(heightBlocks), 1);
  // Entropy coding of the blocks waits until jpeg_finish_compress, so the array can still be
  // filled below.
  jpeg_write_coefficients(&c, arrays);
  for (int32_t y = 0; y < heightBlocks; ++y) {
    JBLOCKARRAY row = (*c.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&c), arrays[0],
                                                   static_cast<JDIMENSION>(y), 1, TRUE);
    for (int32_t x = 0; x < widthBlocks; ++x) {
      const std::vector<int16_t>& b = blocks[static_cast<size_t>(y) * widthBlocks + x];
      // Each block needs at least 64 entries.
      for (int32_t i = 0; i < 64; ++i) row[0][x][i] = b[static_cast<size_t>(i)];
    }
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

TurboRaw TurboDecodeRaw(const std::vector<uint8_t>& bytes, bool fast) {
  TurboRaw r;
  jpeg_decompress_struct d;
  ErrorMgr err;
  d.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    r.ok = false;
    return r;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, bytes.data(), bytes.size());
  jpeg_read_header(&d, TRUE);
  // Set between reading the header, which resets the decoding defaults, and starting
  // decompression, which fixes the output path.
  d.raw_data_out = TRUE;
  d.dct_method = fast ? JDCT_IFAST : JDCT_ISLOW;
  jpeg_start_decompress(&d);
  r.width = d.image_width;
  r.height = d.image_height;
  r.components = d.num_components;
  const int32_t mh = d.max_h_samp_factor, mv = d.max_v_samp_factor;
  const int32_t cols = (r.width + 8 * mh - 1) / (8 * mh), rows = (r.height + 8 * mv - 1) / (8 * mv);
  std::vector<JSAMPROW> ptrs[3];
  for (int32_t i = 0; i < r.components; ++i) {
    const jpeg_component_info& ci = d.comp_info[i];
    // Visible size, without padding; the pitch below covers whole MCUs. At width 17 in 4:2:0,
    // chroma has 9 visible samples in a pitch of 16.
    r.compWidth[i] = ci.downsampled_width;
    r.compHeight[i] = ci.downsampled_height;
    r.pitch[i] = cols * ci.h_samp_factor * 8;
    r.plane[i].assign(static_cast<size_t>(r.pitch[i]) * rows * ci.v_samp_factor * 8, 0);
    ptrs[i].resize(8 * ci.v_samp_factor);
  }
  for (int32_t m = 0; m < rows; ++m) {
    JSAMPARRAY arrays[3];
    for (int32_t i = 0; i < r.components; ++i) {
      const int32_t vs = d.comp_info[i].v_samp_factor;
      for (int32_t k = 0; k < 8 * vs; ++k)
        ptrs[i][k] = r.plane[i].data() + static_cast<size_t>(m * 8 * vs + k) * r.pitch[i];
      arrays[i] = ptrs[i].data();
    }
    // The buffer must hold a full MCU row, 8 * mv luma lines. Every row has to be read before
    // jpeg_finish_decompress, which otherwise raises an error.
    jpeg_read_raw_data(&d, arrays, 8 * mv);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  r.ok = true;
  return r;
}

// The output also carries stderr, through the appended redirection. In a pipeline or command list
// that redirection applies to the last command only.
int32_t RunTool(const std::string& command, std::string* out) {
  FILE* f = popen((command + " 2>&1").c_str(), "r");
  if (!f) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const int status = pclose(f);
  if (out) *out = text;
  // A shell ended by a signal has no exit code and yields -1, the same as a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const char* name) {
  // RunTool's suffix lands after the redirection to /dev/null, so both streams are dropped and
  // only the exit code counts.
  return RunTool(std::string("command -v ") + name + " >/dev/null", nullptr) == 0;
}

namespace {

std::filesystem::path TempFolder() {
  // The process id keeps test processes running at the same time out of each other's folder.
  return std::filesystem::temp_directory_path() / ("media_jpeg_" + std::to_string(::getpid()));
}

void RemoveTempFolder() {
  // The error_code overload reports failure without throwing, which matters in an exit handler,
  // where an escaping exception would terminate the process.
  std::error_code ignored;
  std::filesystem::remove_all(TempFolder(), ignored);
}

}  // namespace

std::string TempPath(const std::string& name) {
  // A function-local static is initialised once, so the clean-up is registered on the first call
  // only.
  static const bool registered = std::atexit(RemoveTempFolder) == 0;
  (void)registered;
  std::filesystem::create_directories(TempFolder());
  return (TempFolder() / name).string();
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  // A file that cannot be opened reads as empty, just like one of zero length; ReferenceImage
  // relies on this to detect an absent image.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes *missing only when it returns an empty string, so the pointer must be valid and the text
// is meaningful only then.
std::string ReferenceImagesFolder(std::string* missing) {
  const char* root = std::getenv("TREK_REFDATA_DIR");
  if (!root || !*root) {
    *missing = "TREK_REFDATA_DIR is not set (ctest sets it)";
    return {};
  }
  const std::filesystem::path folder = std::filesystem::path(root) / "libjpeg-turbo";
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    *missing = folder.string() + " is absent (scripts/test.sh fetches libjpeg-turbo's test images)";
    return {};
  }
  return folder.string();
}

std::vector<uint8_t> ReferenceImage(const std::string& name, std::string* missing) {
  const std::string folder = ReferenceImagesFolder(missing);
  if (folder.empty()) return {};
  const std::string path = folder + "/" + name;
  std::vector<uint8_t> bytes = ReadFile(path);
  if (bytes.empty()) *missing = path + " is missing";
  return bytes;
}
