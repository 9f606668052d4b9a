// Test helpers of the tag readers: reading a byte buffer through a memory
// stream, texts of a record, and a fresh device root with files in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ce/bytes.h"
#include "ce/files.h"
#include "media/tagreader.h"
#include "tagbuilders.h"

namespace tagtest {

struct InfoDeleter {
  void operator()(MediaTagInfo* p) const { MediaTagInfoFree(p); }
};
using Info = std::unique_ptr<MediaTagInfo, InfoDeleter>;

struct Result {
  int32_t status;
  Info info;
};

inline Result ReadBytes(int32_t type, Bytes bytes) {
  Info info(MediaTagInfoCreate());
  // A stream without a buffer is a growable one that starts a chunk long:
  // an empty file is a stream over one byte cut to none.
  static uint8_t one = 0;
  SysFile* f = SysMemFileOpen(bytes.empty() ? &one : bytes.data(),
                              static_cast<int32_t>(bytes.empty() ? 1 : bytes.size()));
  if (bytes.empty()) SysMemFileSetSize(f, 0);
  const int32_t status = TagReadStream(f, type, info.get());
  SysFileClose(f);
  return {status, std::move(info)};
}

// The text of a field as UTF-8 (UTF-16 narrowed to ASCII; others as bytes).
inline std::string Text(const TagText& t) {
  if (t.length <= 0 || !t.data) return "";
  std::string s;
  if (t.encoding == kTagUtf16) {
    for (int32_t i = 0;; i += 2) {
      const uint16_t c = ce::get_le16(t.data + i);
      if (!c) break;
      s += c < 0x80 ? static_cast<char>(c) : '#';
    }
    return s;
  }
  return std::string(reinterpret_cast<const char*>(t.data));
}

// A device root in a fresh temporary folder, removed afterwards.
class DeviceRoot {
 public:
  DeviceRoot() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ =
        std::filesystem::temp_directory_path() / ("tagtest_" + std::to_string(::getpid()) + "_" +
                                                  test->test_suite_name() + "_" + test->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    ce::set_device_root(path_.string());
  }
  ~DeviceRoot() { std::filesystem::remove_all(path_); }
  std::filesystem::path Write(const std::string& name, const Bytes& bytes) const {
    const auto p = path_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Output of a shell command (empty when it fails to start).
inline std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}
inline bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace tagtest
