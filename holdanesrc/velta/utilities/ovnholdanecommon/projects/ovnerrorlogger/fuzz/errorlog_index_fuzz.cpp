// libFuzzer target: an error-log index file of arbitrary bytes beside a
// small log; the log starts over it, reads entries back and posts one.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/files.h"
#include "ovnerrorlog.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  // Indexes that point at the start, the middle and past the end of the log.
  for (uint32_t next : {0u, 3u, 1000u, 0xFFFFFFFFu}) {
    std::vector<uint8_t> index(OVN_ERRORLOG_INDEX_SIZE, 0);
    for (size_t at = 0; at + 4 <= 16; at += 4) ce::put_le32(index.data() + at, next);
    seeds.add(index);
  }
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("errlogfuzz_" + std::to_string(::getpid()));
  static bool ready = [] {
    std::filesystem::create_directories(root / "HDD" / "USER");
    ce::set_device_root(root.string());
    return true;
  }();
  (void)ready;
  const std::filesystem::path user = root / "HDD" / "USER";
  if (FILE* f = std::fopen((user / OVN_ERRORLOG_INDEX_NAME).c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  if (FILE* f = std::fopen((user / OVN_ERRORLOG_FILE_NAME).c_str(), "wb")) {
    std::vector<uint8_t> entries(3 * OVN_ERRORLOG_ENTRY_SIZE, 'x');
    std::fwrite(entries.data(), 1, entries.size(), f);
    std::fclose(f);
  }
  if (ovnErrorLogInit("\\HDD\\USER\\", 4) == 0) {
    const int32_t count = ovnErrorLogQuery();
    std::vector<uint8_t> buffer(4 * OVN_ERRORLOG_ENTRY_SIZE);
    for (int32_t first : {0, count - 1, count}) ovnErrorLogRead(first, 1, buffer.data());
    ovnErrorLogPost("fuzz.cpp", 1, "fuzzed index");
    ovnErrorLogTerminate();
  }
  ovnErrorLogForgetForTests();
  return 0;
}
