// The PC's "C:" drive under PC_ROOT; see pcpaths.h.
#include "ce/pcpaths.h"

#include <ce/error.h>
#include <ce/files.h>
#include <ce/registry.h>
#include <ce/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>

namespace ce {

namespace {

std::mutex g_lock;
std::string g_root;
bool g_set = false;

std::string Trimmed(std::string folder) {
  if (folder.empty()) folder = "./pc";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

}  // namespace

std::string pc_root() {
  std::lock_guard lk(g_lock);
  if (!g_set) {
    const char* env = std::getenv("PC_ROOT");
    g_root = Trimmed(env ? env : "");
    g_set = true;
  }
  return g_root;
}

void set_pc_root(const std::string& hostFolder) {
  {
    std::lock_guard lk(g_lock);
    g_root = Trimmed(hostFolder);
    g_set = true;
  }
  enable_pc_drive();
}

void enable_pc_drive() { set_drive_root_source('C', &pc_root); }

namespace {
std::atomic<bool> g_pcRegistry{false};
}  // namespace

bool pnp_store_on() { return g_pcRegistry; }

void enable_pc_registry() {
  enable_pc_drive();
  g_pcRegistry = true;
  registry_use_own_hive(u"C:\\Windows", u"C:\\Windows\\Registry.hiv", u"C:\\Windows\\Registry.seed",
                        &pc_root);
}

}  // namespace ce

namespace {

// Where the search for a free number starts, moved on by every search so
// that threads and quick successive calls rarely meet the same names.
std::atomic<uint32_t> g_nextUnique{0};

std::u16string TempName(std::u16string_view folder, LPCWSTR prefix, uint32_t unique) {
  std::u16string name(folder);
  if (name.empty() || (name.back() != u'\\' && name.back() != u'/')) name += u'\\';
  for (int i = 0; prefix && i < 3 && prefix[i]; ++i) name += prefix[i];
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string digits;
  do {
    digits.insert(digits.begin(), kHex[unique & 15u]);
    unique >>= 4;
  } while (unique);
  return name + digits + u".tmp";
}

UINT Give(const std::u16string& text, LPWSTR out, UINT result) {
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return result;
}

}  // namespace

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) {
  static constexpr std::u16string_view kWindows = u"C:\\Windows";
  const UINT length = static_cast<UINT>(kWindows.size());
  if (!buffer || size <= length) return length + 1;
  std::copy(kWindows.begin(), kWindows.end(), buffer);
  buffer[length] = 0;
  return length;
}

UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name) {
  if (!folder || !name) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  const std::u16string_view dir(folder);
  // Room for '\', three prefix characters, four digits, ".tmp" and the NUL.
  if (dir.size() > MAX_PATH - 14) return SetLastError(ERROR_BUFFER_OVERFLOW), 0;
  if (unique) return Give(TempName(dir, prefix, unique & 0xFFFFu), name, unique & 0xFFFFu);
  const DWORD attributes = GetFileAttributesW(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return SetLastError(ERROR_DIRECTORY), 0;
  if (g_nextUnique == 0) g_nextUnique = (GetTickCount() ^ static_cast<uint32_t>(::getpid())) | 1u;
  for (uint32_t tries = 0; tries < 0xFFFFu; ++tries) {
    uint32_t n = g_nextUnique.fetch_add(1) & 0xFFFFu;
    if (n == 0) n = g_nextUnique.fetch_add(1) & 0xFFFFu;
    const std::u16string candidate = TempName(dir, prefix, n);
    HANDLE h = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return Give(candidate, name, n);
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return 0;
  }
  return SetLastError(ERROR_FILE_EXISTS), 0;
}
