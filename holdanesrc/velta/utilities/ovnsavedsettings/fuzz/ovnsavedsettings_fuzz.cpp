// libFuzzer target: a settings file of arbitrary bytes, loaded read-only and
// writable, then a store, a write and a compaction over what was read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ce/files.h"
#include "ovnsavedsettingsutility.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("ssfuzz_" + std::to_string(::getpid()));
  static bool ready = [] {
    std::filesystem::create_directories(root);
    ce::set_device_root(root.string());
    return true;
  }();
  (void)ready;
  FILE* f = std::fopen((root / "S.DAT").c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  {
    ovnCSavedSettingsUtility readOnly(u"\\S.DAT", true);
    readOnly.Load();
  }
  ovnCSavedSettingsUtility u(u"\\S.DAT", false);
  u.Load();
  ovnDataBlob v;
  v.m_ID = 0x0D000001;
  const uint8_t bytes[] = {1, 2, 3};
  v.SetValue(bytes, 3);
  u.StoreSetting(&v);
  u.WriteChanges();
  u.CompactStorage();
  return 0;
}
