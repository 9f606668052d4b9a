// Test pictures, an encode loop that keeps the encoder's reconstruction,
// the outside decoders (ffmpeg, libxvidcore) and a bit reader.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "camera/venc.h"
#include "venc_internal.h"

namespace venctest {

enum class Scene { Gradient, MovingSquare, Noise, Static, Texture };

inline const char* SceneName(Scene s) {
  switch (s) {
    case Scene::Gradient: return "gradient";
    case Scene::MovingSquare: return "square";
    case Scene::Noise: return "noise";
    case Scene::Texture: return "texture";
    // Scene::Static has no case of its own, so a new enumerator without one would also be reported
    // as "static".
    default: return "static";
  }
}

// One YUV 4:2:0 picture of the scene at picture number n.
inline std::vector<uint8_t> MakePicture(Scene s, int w, int h, int n) {
  // The planes lie back to back without padding, Y then Cb then Cr. At 176 x 144 that is 25344 +
  // 6336 + 6336 = 38016 bytes. Both dimensions must be even for the halved chroma planes to fit
  // this layout.
  std::vector<uint8_t> p(size_t(w * h * 3 / 2));
  uint8_t* y = p.data();
  uint8_t* cb = y + w * h;
  uint8_t* cr = cb + w * h / 4;
  // Seeded from the picture number alone, so asking for picture n again yields identical noise.
  uint32_t seed = 12345u + uint32_t(n) * 7919u;
  auto rnd = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0xFF;
  };
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      int v = 0;
      switch (s) {
        // The sum passes 255 near the bottom-right corner even at n = 0 (253 + 127 at 176 x 144).
        // The mask wraps it, which leaves a hard edge that shifts as the brightness rises by 2 per
        // picture.
        case Scene::Gradient: v = (c * 255 / w + r * 128 / h + n * 2) & 0xFF; break;
        case Scene::MovingSquare: {
          // The square stays wholly inside the picture: at w = 176, x0 runs 0..143 and returns to
          // 0 at n = 48. Width and height must both exceed 32, or the remainder divides by zero or
          // a negative number.
          const int x0 = (n * 3) % (w - 32), y0 = (n * 2) % (h - 32);
          const bool in = c >= x0 && c < x0 + 32 && r >= y0 && r < y0 + 32;
          v = in ? 220 : 40 + (c + r) / 8;
          break;
        }
        case Scene::Noise: v = int(rnd()); break;
        case Scene::Texture: {  // a fine texture panning right and down
          // Halving makes cells of 2 x 2 samples. One picture step moves the pattern 2 samples
          // across but only 1 down, half a cell. The c / 8 ramp below stays fixed to the frame, so
          // a displaced block matches closely, not exactly.
          uint32_t x = uint32_t(c + 2 * n) / 2, yy = uint32_t(r + n) / 2;
          uint32_t hsh = (x * 73856093u) ^ (yy * 19349663u);
          hsh = (hsh ^ (hsh >> 13)) * 1274126177u;
          v = 60 + int((hsh >> 24) & 0x7F) + c / 8;
          break;
        }
        // n is not used, so successive pictures are identical. The peak at 176 x 144 is 64 + 95 +
        // 47 + 12 = 218, so nothing wraps.
        case Scene::Static: v = 64 + c * 96 / w + r * 48 / h + ((c / 16 + r / 16) & 1) * 12; break;
      }
      y[r * w + c] = uint8_t(v);
    }
  for (int r = 0; r < h / 2; ++r)
    for (int c = 0; c < w / 2; ++c) {
      int u = 128, v = 128;
      if (s == Scene::Gradient) {
        u = 64 + c * 128 / (w / 2);
        v = 64 + r * 128 / (h / 2);
      } else if (s == Scene::Noise) {
        // These draws continue the sequence the luma loop left off, so changing the loop order or
        // the draw order changes the picture.
        u = int(rnd());
        v = int(rnd());
      } else if (s == Scene::MovingSquare) {
        u = 100 + (n % 20);
        v = 150;
      }
      cb[r * (w / 2) + c] = uint8_t(u);
      cr[r * (w / 2) + c] = uint8_t(v);
    }
  return p;
}

// Entry k of each filled vector belongs to picture k, whose bytes start at the sum of the sizes
// before it. recon stays empty when Encode is told not to keep it.
struct Stream {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> sizes;
  std::vector<int32_t> types;
  std::vector<std::vector<uint8_t>> recon;  // what a decoder shows, w x h 4:2:0
  std::vector<bool> skipped;                // replaced by an empty picture
};

// The reconstruction a decoder should show after the last call.
inline std::vector<uint8_t> Reconstruction(const VideoEncoder* e) {
  // Reference rows are refStride apart, chroma rows half that, while the output is packed to w.
  // The copy stays valid after the encoder moves on or is destroyed.
  const int w = e->width, h = e->height, rs = e->refStride, cs = rs / 2;
  std::vector<uint8_t> out(size_t(w * h * 3 / 2));
  const Planes& p = e->frames.reference;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) out[size_t(r * w + c)] = p.y[r * rs + c];
  for (int r = 0; r < h / 2; ++r)
    for (int c = 0; c < w / 2; ++c) {
      out[size_t(w * h + r * (w / 2) + c)] = p.cb[r * cs + c];
      out[size_t(w * h * 5 / 4 + r * (w / 2) + c)] = p.cr[r * cs + c];
    }
  return out;
}

struct Settings {
  int w = 176, h = 144;
  uint32_t syntax = VENC_SYNTAX_MPEG4;
  uint32_t bitRate = 256000, frameRate = 15, intraPeriod = 30, quantMode = 0;
};

inline VideoEncoder* Create(const Settings& s) {
  // Filled by position, so this list must follow the declaration order of VideoEncoderParams. The
  // caller checks the result for null and releases it with VideoEncoderDestroy.
  VideoEncoderParams p{s.w,       s.h, s.intraPeriod, s.frameRate, 0,
                       s.bitRate, 0,   s.quantMode,   s.syntax};
  return VideoEncoderCreate(&p);
}

inline Stream Encode(const Settings& s, Scene scene, int pictures, bool keepRecon = true) {
  Stream out;
  VideoEncoder* e = Create(s);
  // A gtest ASSERT needs a function returning void, hence EXPECT and an explicit return of an
  // empty Stream.
  EXPECT_NE(e, nullptr);
  if (!e) return out;
  std::vector<uint8_t> buf(size_t(s.w * s.h * 4 + 4096));
  for (int n = 0; n < pictures; ++n) {
    const std::vector<uint8_t> pic = MakePicture(scene, s.w, s.h, n);
    VideoEncoderFrame f{pic.data(), nullptr, buf.data(), uint32_t(buf.size()), 0};
    // An unchanged reference pointer after the call is taken as the sign of a replaced picture.
    // The first picture is excluded from that test.
    const uint8_t* referenceBefore = e->frames.reference.y;
    EXPECT_EQ(VideoEncoderEncode(e, &f), 0);
    out.skipped.push_back(n > 0 && e->frames.reference.y == referenceBefore);
    out.bytes.insert(out.bytes.end(), buf.begin(), buf.begin() + f.bytesWritten);
    out.sizes.push_back(f.bytesWritten);
    out.types.push_back(f.pictureType);
    if (keepRecon) out.recon.push_back(Reconstruction(e));
  }
  VideoEncoderDestroy(e);
  return out;
}

inline std::filesystem::path TempDir() {
  std::string t = (std::filesystem::temp_directory_path() / "venc_XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so it needs the writable string.
  char* d = mkdtemp(t.data());
  return d ? std::filesystem::path(d) : std::filesystem::temp_directory_path();
}

inline bool HaveTool(const char* tool) {
  const std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// stderr is merged into the returned text. The status is the raw value from pclose, so an exit
// code of 1 shows as 256 on Linux; compare it only with zero. It is left untouched if popen fails.
inline std::string Run(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* f = popen((cmd + " 2>&1").c_str(), "r");
  if (!f) return "popen failed";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const int rc = pclose(f);
  if (status) *status = rc;
  return out;
}

inline void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  // The temporary stream is closed at the end of this statement, so the data is on file before a
  // decoder is started on it.
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  // A file that cannot be opened reads as an empty vector.
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)),
                              std::istreambuf_iterator<char>());
}

// Decodes the elementary stream with ffmpeg; `messages` gets what it said.
inline std::vector<uint8_t> FfmpegDecode(const Stream& s, uint32_t syntax, std::string* messages) {
  const auto dir = TempDir();
  const auto in = dir / (syntax == VENC_SYNTAX_MPEG4 ? "v.m4v" : "v.h263");
  const auto out = dir / "out.yuv";
  WriteFile(in, s.bytes);
  // The raw stream has no container, so the format is named explicitly. Passthrough keeps ffmpeg
  // from duplicating or dropping pictures to fit a frame rate, so output pictures can be compared
  // one to one.
  const std::string fmt = syntax == VENC_SYNTAX_MPEG4 ? "m4v" : "h263";
  int rc = 0;
  *messages = Run("ffmpeg -nostdin -v error -xerror -f " + fmt + " -i " + in.string() +
                      " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p -y " + out.string(),
                  &rc);
  // Guarantees some text on failure, so a caller can test the messages alone.
  if (rc != 0 && messages->empty()) *messages = "ffmpeg failed";
  std::vector<uint8_t> yuv = ReadFile(out);
  std::filesystem::remove_all(dir);
  return yuv;
}

inline double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = double(a[i]) - double(b[i]);
    se += d * d;
  }
  // Identical input, or n = 0, would divide by zero; 99 stands for a perfect match. For scale,
  // every sample off by 1 gives about 48.1 dB.
  if (se == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * double(n) / se);
}

// MSB-first reader for header checks.
struct BitReader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;  // bits
  // n may be at most 32, since earlier bits are shifted out beyond that. Past the end it yields
  // zeros while pos keeps advancing. With the first byte 0xA1, Get(4) returns 10 and the next
  // Get(4) returns 1.
  uint32_t Get(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++pos) {
      const size_t byte = pos / 8;
      const uint32_t bit = byte < size ? (data[byte] >> (7 - pos % 8)) & 1 : 0;
      v = (v << 1) | bit;
    }
    return v;
  }
  void Skip(int n) { pos += size_t(n); }
};

}  // namespace venctest
