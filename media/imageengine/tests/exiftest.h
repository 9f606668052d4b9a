// Photos for the Exif and thumbnail tests: JPEGs written by libjpeg in a
// fresh device root, Exif added by exiftool (IFD0 tags, an IFD1
// thumbnail, GPS fields), and the bytes of an APP1 segment found again.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/files.h"
#include "jpegtest.h"
#include "testimages/writers.h"
#include "turbo_oracle.h"

namespace exiftest {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// A fresh device root per test.
class PhotoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("media_exif_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    ce::set_device_root(root_.string());
  }
  void TearDown() override {
    ce::fail_file_writes_from(0);
    fs::remove_all(root_);
  }
  std::string Host(const std::string& name) const { return (root_ / name).string(); }
  static std::u16string Device(const std::string& name) {
    return u"/" + std::u16string(name.begin(), name.end());
  }
  void Put(const std::string& name, const Bytes& b) const { WriteFile(Host(name), b); }
  Bytes Get(const std::string& name) const { return ReadFile(Host(name)); }
  bool Exists(const std::string& name) const { return fs::exists(root_ / name); }
  // Files in the root other than `keep`.
  std::vector<std::string> Others(const std::string& keep) const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(root_))
      if (e.path().filename() != keep) v.push_back(e.path().filename().string());
    return v;
  }
  fs::path root_;
};

inline Bytes Photo(int w, int h, uint32_t seed = 7) {
  return imgw::Jpeg(w, h, 3, jpegtest::Pixels(w, h, 3, seed), 85);
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

// exiftool over the file with the arguments; its status.
inline int32_t Exiftool(const std::string& args, const std::string& path) {
  std::string out;
  return RunTool("exiftool -q -q -overwrite_original " + args + " " + Quote(path), &out);
}

// Ten IFD0 entries (with the Exif IFD pointer), a DateTimeOriginal and an
// IFD1 thumbnail of the given file.
inline int32_t AddCameraExif(const std::string& path, const std::string& thumbPath) {
  return Exiftool(
      "-Make=Trekker -Model=T1 -Software=fw1 -Artist=me "
      "-ModifyDate='2026:01:02 03:04:05' -DateTimeOriginal='2026:01:02 03:04:05' "
      "'-ThumbnailImage<=" +
          thumbPath + "'",
      path);
}

// The position of the first APP1 in the bytes (0 when none before DQT).
inline size_t App1At(const Bytes& f) {
  size_t at = 2;
  while (at + 4 <= f.size() && f[at] == 0xFF && f[at + 1] != 0xDB && f[at + 1] != 0xDA) {
    if (f[at + 1] == 0xE1) return at;
    at += 2 + static_cast<size_t>(ce::get_be16(&f[at + 2]));
  }
  return 0;
}

inline Bytes App1(const Bytes& f) {
  const size_t at = App1At(f);
  if (!at) return {};
  const size_t n = 2 + static_cast<size_t>(ce::get_be16(&f[at + 2]));
  return Bytes(f.begin() + at, f.begin() + at + n);
}

// TIFF reads of a segment in its own byte order.
inline uint32_t T16(const Bytes& s, size_t at) {
  return s[10] == 'M' ? ce::get_be16(&s[at]) : ce::get_le16(&s[at]);
}
inline uint32_t T32(const Bytes& s, size_t at) {
  return s[10] == 'M' ? ce::get_be32(&s[at]) : ce::get_le32(&s[at]);
}
inline size_t Ifd0(const Bytes& s) { return 10 + T32(s, 14); }
// The value of an IFD's tag (~0u when absent).
inline uint32_t TagValue(const Bytes& s, size_t ifd, uint32_t tag) {
  const uint32_t n = T16(s, ifd);
  for (uint32_t i = 0; i < n; ++i)
    if (T16(s, ifd + 2 + 12 * i) == tag) return T32(s, ifd + 2 + 12 * i + 8);
  return ~0u;
}

}  // namespace exiftest
