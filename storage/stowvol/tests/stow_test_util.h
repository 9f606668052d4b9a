// Helpers of the Stowvol tests: a device root in a per-test folder and the
// track point schema of the object store's Trail table.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <ce/files.h>
#include <ce/utf.h>

namespace stowtest {

// Supplies the property values and the temporary file tree that the Stowvol tests share. Pid packs
// an ordinal and a type into one id, ordinal in the high half, so ordinal 1 with CEVT_I4 is
// 0x00010003; the value builders and TrailProps all rely on it. DeviceRootTest maps device paths
// into a host folder for the length of one test, and its file helpers take paths relative to that
// folder.
inline CEPROPID Pid(WORD ordinal, WORD type) { return static_cast<CEPROPID>(ordinal) << 16 | type; }

inline CEPROPVAL I4(WORD ordinal, int32_t v) {
  CEPROPVAL p{};
  p.propid = Pid(ordinal, CEVT_I4);
  p.val.lVal = v;
  return p;
}

inline CEPROPVAL R8(WORD ordinal, double v) {
  CEPROPVAL p{};
  p.propid = Pid(ordinal, CEVT_R8);
  p.val.dblVal = v;
  return p;
}

// The 64-bit time is split in two halves: 0x100000002 gives low 2 and high 1.
inline CEPROPVAL Time(WORD ordinal, uint64_t v) {
  CEPROPVAL p{};
  p.propid = Pid(ordinal, CEVT_FILETIME);
  p.val.filetime.dwLowDateTime = static_cast<DWORD>(v);
  p.val.filetime.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return p;
}

// TSID, Lat, Lon, Alt, Speed, TimeStamp: the Trail table's properties.
inline const std::vector<CEPROPID>& TrailProps() {
  static const std::vector<CEPROPID> props = {Pid(1, CEVT_I4), Pid(2, CEVT_R8),
                                              Pid(3, CEVT_R8), Pid(4, CEVT_R8),
                                              Pid(5, CEVT_R8), Pid(6, CEVT_FILETIME)};
  return props;
}

struct Point {
  double lat, lon, alt, speed;
  uint64_t time;
};

// Same ordinals, types and order as TrailProps, so a value's index is its ordinal minus one.
inline std::vector<CEPROPVAL> PointProps(int32_t key, const Point& p) {
  return {I4(1, key), R8(2, p.lat), R8(3, p.lon), R8(4, p.alt), R8(5, p.speed), Time(6, p.time)};
}

// A device root of its own for each test.
class DeviceRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite, test name and process id keep parallel runs out of each other's folders.
    root_ = std::filesystem::temp_directory_path() /
            (std::string("stow_") + info->test_suite_name() + "_" + info->name() + "_" +
             std::to_string(::getpid()));
    // An aborted run may have left files under the same name.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "Data");
    ce::set_device_root(root_.string());
  }
  void TearDown() override {
    // The root is reset before the folder goes, so no device path maps into a deleted tree.
    ce::set_device_root("");
    std::filesystem::remove_all(root_);
  }
  std::string Host(const std::string& relative) const { return (root_ / relative).string(); }
  // A missing file also gives 0, so use Exists to tell it from an empty one.
  uintmax_t SizeOf(const std::string& relative) const {
    std::error_code ec;
    const uintmax_t n = std::filesystem::file_size(root_ / relative, ec);
    return ec ? 0 : n;
  }
  // A file that cannot be opened yields an empty vector; check the size before indexing.
  std::vector<uint8_t> Bytes(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // The stream closes on return, so the bytes are in the file before the next call opens it.
  void Append(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(root_ / relative, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  void Put(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(root_ / relative, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(root_ / relative);
  }

  std::filesystem::path root_;
};

}  // namespace stowtest
