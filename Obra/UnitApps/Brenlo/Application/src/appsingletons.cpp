// The application's process-wide records. Each singleton lives until the
// process exits.
#include "brenlo/appsingletons.h"

#include <cctype>
#include <cstring>

#include "ce/codepage.h"
#include "ce/files.h"
#include "ce/wstr.h"
#include "ovnmanager.h"

namespace {

// Stays 0, the answer for an unknown product, until SetProductVariant is called.
int32_t g_productVariant = 0;
bool g_customPosition = false;

std::u16string Wide(const char* text) {
  // Room for one unit per byte plus the terminator; the resize then cuts the string to the
  // converted length.
  std::u16string out(std::strlen(text) + 1, u'\0');
  out.resize(ce_mbstowcs(out.data(), text, out.size()));
  return out;
}

}  // namespace

UdsLimits* UdsLimits::Instance() {
  static auto* limits = new UdsLimits;
  return limits;
}

int32_t GetProductVariant() { return g_productVariant; }
void SetProductVariant(int32_t variant) { g_productVariant = variant; }

// The variant is the name's place in the list plus one: "WBQ0" is 1, "BRENLO1" is 5. The order is
// therefore fixed, as the flow map tests for 3 and 5. The match is exact, including case; null or
// an unknown name gives 0.
int32_t ProductVariantOf(const char* productName) {
  static const char* const kNames[] = {"WBQ0", "WBQ1", "WBQ2", "BRENLO0", "BRENLO1"};
  if (productName == nullptr) return 0;
  for (int32_t i = 0; i < 5; ++i) {
    if (std::strcmp(productName, kNames[i]) == 0) return i + 1;
  }
  return 0;
}

AppPaths* AppPaths::Instance() {
  static auto* paths = new AppPaths;
  return paths;
}

bool AppPaths::Load() {
  auto value = [](const char* section, const char* key) {
    return std::string(ovnCManager::GetIniValue(section, key));
  };
  graphics = value("PATH", "Graphics");
  mediaRoot = value("PATH", "BrenloMediaRoot");
  appRoot = value("PATH", "BrenloAppRoot");
  // The parts are joined without adding a separator, so the ini folders used this way must end in
  // one.
  marineIndex = value("PATH", "MarineMaps") + "marine.imi";
  factoryCalib = mediaRoot + "SensFactoryCalib.ini";
  userCalib = mediaRoot + "SensUserCalib.ini";
  mapData = value("PATH", "MapData");
  iconsRoot = Wide(ovnCManager::GetIniValue("PATH", "IconsRoot"));
  baseMapName = Wide(ovnCManager::GetIniValue("SARVIK_IMAGES", "BaseMapName"));
  emptyMapName = Wide(ovnCManager::GetIniValue("SARVIK_IMAGES", "EmptyMapName"));
  // Only these four values are required. The fields are filled in even when the result is false.
  return !graphics.empty() && !mediaRoot.empty() && !iconsRoot.empty() && !appRoot.empty();
}

bool GetCustomPositionEnabled() { return g_customPosition; }
void SetCustomPositionEnabled(bool on) { g_customPosition = on; }

// An empty string becomes a single backslash.
void EnsureTrailingBackslash(std::u16string& text) {
  if (text.empty() || text.back() != u'\\') text.push_back(u'\\');
}

int32_t IniDecimal(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  // Digits stop being read once the value passes INT32_MAX, so the 64-bit value cannot overflow
  // however long the text is. " 12abc" gives 12, text without digits 0, "9999999999" gives
  // 2147483647 and "-9999999999" gives -2147483647.
  while (std::isdigit(static_cast<unsigned char>(*text)) && value <= INT32_MAX) {
    value = value * 10 + (*text++ - '0');
  }
  if (value > INT32_MAX) value = INT32_MAX;  // out of range: the largest count
  return static_cast<int32_t>(negative ? -value : value);
}

bool IsMediaRootPresent() {
  const std::string& root = AppPaths::Instance()->mediaRoot;
  if (root.empty()) return false;
  const DWORD a = GetFileAttributesW(Wide(root.c_str()).c_str());
  // A plain file of that name does not count, only a directory.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsOnMediaRoot(const WCHAR* path) {
  const std::u16string root = Wide(AppPaths::Instance()->mediaRoot.c_str());
  if (path == nullptr || root.empty()) return false;
  const std::u16string p(path);
  // Compares the leading characters without regard to case and does not touch the disk; the root
  // itself counts as on it.
  return p.size() >= root.size() && _wcsnicmp(p.c_str(), root.c_str(), root.size()) == 0;
}
