// libFuzzer target: any bytes as a settings file. A file that opens takes a
// write and is rewritten; the rewrite must open again and read the value
// back, and a file that does not open must be left as it was.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ce/files.h"
#include "media/sysprofile.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  const std::u16string text = u"\uFEFF[Player]\r\nVolume = 5\r\n; note\r\n[B]\r\nx=1";
  seeds.add(std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
}

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("profile_fuzz_" + std::to_string(::getpid()));
  static const bool made = [] {
    std::filesystem::create_directories(root);
    ce::set_device_root(root.string());
    return true;
  }();
  (void)made;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(root / "s.ini", std::ios::binary) << bytes;
  SysProfile* p = SysProfileOpen(u"\\s.ini");
  if (!p) {
    if (read_all(root / "s.ini") != bytes) std::abort();
    return 0;
  }
  int32_t value = 1234;
  SysProfileItem item{u"Fuzz", u"Key", &value, kSysProfileInteger, 4};
  SysProfileWrite(p, &item);
  SysProfileClose(p);
  p = SysProfileOpen(u"\\s.ini");
  if (!p) std::abort();
  value = 0;
  if (!SysProfileRead(p, &item) || value != 1234) std::abort();
  SysProfileClose(p);
  return 0;
}
