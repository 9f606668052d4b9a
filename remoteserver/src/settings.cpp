// Device settings: eight device folders and names with built-in defaults,
// overridden by "\HDD\App\RlxSettings.ini".
#include <ce/codepage.h>
#include <ce/files.h>
#include <iniparser.h>

#include <cstring>

#include "server.h"

namespace farhand {

namespace {

struct Setting {
  const char* key;
  const char16_t* fallback;
};

// In loading order; the index is the SettingKey.
constexpr Setting kSettings[kSettingCount] = {
    {"UDS:Folder", u"\\HDD\\USER"},
    {"UDS:VolumeName", u"user1.uds"},
    {"UDS:ShemaName", u"uds.bin"},
    {"MAP:BaseMapPath", u"\\HDD\\MAP_DATA"},
    {"MAP:DetailMapPath", u"\\SDMMC\\MAP_DATA"},
    {"APPLICATION:Update", u"\\HDD\\USBTRANS"},
    {"APPLICATION:Folder", u"\\HDD"},
    {"APPLICATION:Data", u"\\HDD\\App"},
};

void Copy(WCHAR* out, const char16_t* text) {
  size_t n = std::char_traits<char16_t>::length(text);
  if (n >= MAX_PATH) n = MAX_PATH - 1;
  std::memcpy(out, text, 2 * n);
  out[n] = 0;
}

}  // namespace

DeviceSettings::DeviceSettings() {
  for (int i = 0; i < kSettingCount; ++i) Copy(m_Values[i], kSettings[i].fallback);
}

void DeviceSettings::Load() {
  for (int i = 0; i < kSettingCount; ++i) Copy(m_Values[i], kSettings[i].fallback);
  std::string host;
  if (!ce::resolve_device_path(u"\\HDD\\App\\RlxSettings.ini", host)) return;
  if (std::FILE* probe = std::fopen(host.c_str(), "r"))
    std::fclose(probe);
  else
    return;
  dictionary* ini = iniparser_load(host.c_str());
  if (!ini) return;
  for (int i = 0; i < kSettingCount; ++i) {
    const char* value = iniparser_getstring(ini, kSettings[i].key, nullptr);
    if (!value) continue;
    WCHAR wide[MAX_PATH];
    // A value that does not fit keeps the default.
    int n = MultiByteToWideChar(CP_ACP, 0, value, -1, wide, MAX_PATH);
    if (n > 0) Copy(m_Values[i], wide);
  }
  iniparser_freedict(ini);
}

}  // namespace farhand
