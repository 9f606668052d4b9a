// Helpers of the writer's tests: a device root of the test's own, a small
// reader of the box tree the writer made, sample streams made here (AMR-NB
// frames from opencore-amr, H.263 and MPEG-4 elementary streams from ffmpeg
// when it is installed), and a way to run outside tools on a file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "camera/mp4mux.h"
#include "ce/bytes.h"
#include "ce/files.h"

namespace mp4test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class DeviceRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::temp_directory_path() / ("camera_mp4_" + std::to_string(::getpid()) + "_" +
                                         info->test_suite_name() + "_" + info->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    ce::set_device_root(root_.string());
  }
  void TearDown() override {
    ce::fail_file_writes_from(0);
    fs::remove_all(root_);
  }
  std::string Host(const std::string& name) const { return (root_ / name).string(); }
  Bytes Slurp(const std::string& name) const {
    std::ifstream in(Host(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root_;
};

inline uint32_t Be32(const Bytes& b, size_t at) { return ce::get_be32(b.data() + at); }

// A box found in a file: its offset, size and type.
struct Box {
  size_t at = 0;
  uint32_t size = 0;
  std::string type;
  bool found = false;
  Bytes Of(const Bytes& file) const {
    return Bytes(file.begin() + ptrdiff_t(at), file.begin() + ptrdiff_t(at + size));
  }
};

// Children of the box at [begin, end): their types in file order.
inline std::vector<Box> Children(const Bytes& f, size_t begin, size_t end) {
  std::vector<Box> out;
  size_t at = begin;
  while (at + 8 <= end) {
    Box b;
    b.at = at;
    b.size = Be32(f, at);
    b.type.assign(reinterpret_cast<const char*>(f.data() + at + 4), 4);
    b.found = true;
    if (b.size < 8 || at + b.size > end) break;
    out.push_back(b);
    at += b.size;
  }
  return out;
}

inline std::vector<std::string> Types(const std::vector<Box>& boxes) {
  std::vector<std::string> t;
  for (const Box& b : boxes) t.push_back(b.type);
  return t;
}

// Header bytes before the children of a container box of this type.
inline size_t ChildStart(const std::string& type) {
  if (type == "stsd") return 16;
  if (type == "mp4v" || type == "s263" || type == "avc1") return 86;
  if (type == "mp4a" || type == "samr" || type == "sawb") return 36;
  return 8;
}

// Walks a path such as "moov/trak[1]/mdia/minf/stbl/stts" (index among
// boxes of that type, from 0).
inline Box Find(const Bytes& f, const std::string& path) {
  size_t begin = 0, end = f.size();
  Box cur;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(pos, slash - pos);
    int index = 0;
    if (auto br = part.find('['); br != std::string::npos) {
      index = std::stoi(part.substr(br + 1));
      part = part.substr(0, br);
    }
    Box hit;
    for (const Box& b : Children(f, begin, end))
      if (b.type == part && index-- == 0) {
        hit = b;
        break;
      }
    if (!hit.found) return Box{};
    cur = hit;
    begin = cur.at + ChildStart(cur.type);
    end = cur.at + cur.size;
    pos = slash + 1;
  }
  return cur;
}

inline Bytes Hex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

inline std::string ToHex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < b.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
    s += buf;
  }
  return s;
}

inline bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; answers its standard output (stderr joined when
// asked).
inline std::string Shell(const std::string& command, bool withStderr = false) {
  std::string full = command + (withStderr ? " 2>&1" : " 2>/dev/null");
  std::string out;
  if (FILE* p = ::popen(full.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Splits an elementary stream at each start code (00 00 01 xx with xx the
// marker, or H.263's 22-bit picture start code when marker < 0).
inline std::vector<Bytes> SplitFrames(const Bytes& es, int marker) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 < es.size(); ++i) {
    const bool hit = marker < 0 ? (es[i] == 0 && es[i + 1] == 0 && (es[i + 2] & 0xFC) == 0x80)
                                : (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 &&
                                   es[i + 3] == uint8_t(marker));
    if (hit) starts.push_back(i);
  }
  std::vector<Bytes> frames;
  for (size_t k = 0; k < starts.size(); ++k) {
    // The first MPEG-4 frame carries the headers in front of its VOP.
    const size_t from = k == 0 ? 0 : starts[k];
    const size_t to = k + 1 < starts.size() ? starts[k + 1] : es.size();
    frames.emplace_back(es.begin() + ptrdiff_t(from), es.begin() + ptrdiff_t(to));
  }
  return frames;
}

// Intra or not, from the picture header: PSC (22 bits), TR (8), PTYPE
// (8: 1 0 split camera freeze format); format 7 is the extended type,
// where UFEP (3), OPPTYPE (18 bits when UFEP is 1) and then the picture
// type code (3 bits, 0 intra) follow.
inline uint32_t Bits(const Bytes& f, size_t pos, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i, ++pos) v = (v << 1) | ((f[pos / 8] >> (7 - pos % 8)) & 1);
  return v;
}
inline bool IsH263Intra(const Bytes& f) {
  const uint32_t format = Bits(f, 35, 3);
  if (format != 7) return Bits(f, 38, 1) == 0;
  size_t pos = 41;
  if (Bits(f, 38, 3) == 1) pos += 18;
  return Bits(f, pos, 3) == 0;
}
inline bool IsMpeg4Intra(const Bytes& f) {
  for (size_t i = 0; i + 4 < f.size(); ++i)
    if (f[i] == 0 && f[i + 1] == 0 && f[i + 2] == 1 && f[i + 3] == 0xB6)
      return (f[i + 4] >> 6) == 0;
  return false;
}

// An ffmpeg-encoded elementary stream of `frames` test pictures at 15 fps.
inline Bytes FfmpegStream(const std::string& dir, const std::string& codec, int width, int height,
                          int frames) {
  const std::string out = dir + "/es." + codec;
  const std::string format = codec == "mpeg4" ? "m4v" : "h263";
  const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(width) +
                          "x" + std::to_string(height) + ":rate=15 -frames:v " +
                          std::to_string(frames) + " -c:v " + codec + " -g 5 -bf 0 -f " + format +
                          " " + out;
  if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) return {};
  return ReadFile(out);
}

// 20 ms AMR-NB storage-format frames of a tone, from opencore-amr (MR122).
Bytes AmrNbFrames(int count, std::vector<Bytes>* each = nullptr);

}  // namespace mp4test
