// The shell paths file, folder usage and touch calibration.
#include "shell/shellpathsfile.h"
#include "shell/storagevolume.h"

#include <ce/bytes.h>
#include <ce/codepage.h>
#include <ce/files.h>
#include <ce/registry.h>

#include <atomic>
#include <cstdio>

#include "shell/shelldatafile.h"
#include "shell/shellpaths.h"

namespace {

// A longer line is parsed as separate pieces. Of a 300-character line, the last 46 characters
// become a line of their own, which Load skips unless it holds its own '='.
constexpr size_t kLinePiece = 254;

// Folds only A to Z; other letters must match exactly.
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// The file's text: UTF-16 after a little-endian mark, else 8-bit text in
// the ANSI code page.
std::u16string ReadText(const std::u16string& path) {
  // A file that cannot be opened reads as empty text, so Load then adds no entries.
  FILE* f = _wfopen(path.c_str(), u"rb");
  if (!f) return {};
  std::string bytes;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
  std::fclose(f);
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
      static_cast<uint8_t>(bytes[1]) == 0xFE) {
    std::u16string text;
    // Starts after the two mark bytes and takes whole pairs, so an odd last byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(ce::get_le16(reinterpret_cast<const uint8_t*>(bytes.data()) + i));
    return text;
  }
  // Passed as a C string, so 8-bit text ends at the first zero byte.
  return ce::from_ansi(bytes.c_str());
}

// Sums the sizes of the files that match the pattern. Folder and pattern are joined without a
// separator, so the pattern must begin with a slash. With deep set, a subfolder is entered only
// when its own name matches the pattern as well.
int64_t FolderUsageKB(const std::u16string& folder, const std::u16string& pattern, bool deep,
                      int depth) {
  if (depth > 64) return 0;  // a loop of folders cannot recurse for ever
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int64_t total = 0;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (deep) total += FolderUsageKB(folder + u"/" + data.cFileName, pattern, deep, depth + 1);
    } else {
      // The high half is widened before the shift, since shifting a 32-bit value by 32 is
      // undefined.
      const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
      // Each file is rounded down on its own: 1500 bytes count as 1 KB and 1023 bytes as 0.
      total += static_cast<int64_t>(size / 1024);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return total;
}

// Points at the guard constructed last and owns nothing. The destruction of a guard sets it back
// to null, so callers of Current must expect null.
std::atomic<CTouchCalibrationGuard*> g_current{nullptr};

}  // namespace

CShellPaths::CShellPaths() { Load(ShellFilePath(u"/Hubdeck/HubdeckPaths.dat")); }

// Adds to the lists without clearing them, so a second call extends what the first one read.
// Entries keep the order of the file.
void CShellPaths::Load(const std::u16string& path) {
  static const struct {
    const char16_t* key;
    bool card;
    ShellPathKind kind;
  } kKeys[] = {
      {u"HDDMap", false, ShellPathKind::Map},     {u"HDDUser", false, ShellPathKind::User},
      {u"HDDPhoto", false, ShellPathKind::Photo}, {u"HDDMusic", false, ShellPathKind::Music},
      {u"HDDVideo", false, ShellPathKind::Video}, {u"SDMap", true, ShellPathKind::Map},
      {u"SDUser", true, ShellPathKind::User},     {u"SDPhoto", true, ShellPathKind::Photo},
      {u"SDMusic", true, ShellPathKind::Music},   {u"SDVideo", true, ShellPathKind::Video},
  };
  const std::u16string text = ReadText(path);
  // Lines, each cut in pieces of 254 characters as the line buffer reads them.
  std::vector<std::u16string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(u'\n', at);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string line = text.substr(at, end - at);
    for (size_t p = 0; p < line.size(); p += kLinePiece)
      lines.push_back(line.substr(p, kLinePiece));
    at = end + 1;
  }
  for (std::u16string line : lines) {
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    const size_t eq = line.find(u'=');
    // A key needs at least two characters before the '='. Blanks are not trimmed, so they count as
    // part of the key.
    if (eq == std::u16string::npos || eq < 2) continue;
    const std::u16string key = line.substr(0, eq);
    std::vector<ShellPathEntry>* list = nullptr;
    // The key picks the card or the internal set, and the kind's numeric value is the index into
    // that set's lists.
    for (const auto& k : kKeys)
      if (EqualNoCase(key, k.key))
        list = &(k.card ? card_ : internal_).lists[static_cast<size_t>(k.kind)];
    if (!list) continue;
    const std::u16string values = line.substr(eq + 1);
    size_t start = 0;
    while (start <= values.size()) {
      size_t end = values.find_first_of(u",;\n", start);
      if (end == std::u16string::npos) end = values.size();
      std::u16string token = values.substr(start, end - start);
      start = end + 1;
      if (token.empty()) continue;
      ShellPathEntry e;
      if (token.size() >= 2 && token.front() == u'{' && token.back() == u'}') {
        token = token.substr(1, token.size() - 2);
        e.withSubFolders = true;
      }
      e.path = token;
      bool repeated = false;
      for (const auto& existing : *list) repeated = repeated || EqualNoCase(existing.path, token);
      if (!repeated) list->push_back(std::move(e));
    }
  }
}

int32_t ShellPathUsageKB(const std::vector<ShellPathEntry>& list, const std::u16string& cardRoot) {
  int64_t total = 0;
  for (const auto& e : list) {
    const size_t slash = e.path.rfind(u'/');
    if (slash == std::u16string::npos) continue;
    const std::u16string folder = cardRoot + e.path.substr(0, slash);
    total += FolderUsageKB(folder, e.path.substr(slash), e.withSubFolders, 0);
  }
  return static_cast<int32_t>(total);
}

int32_t CardPathUsageKB(const std::vector<ShellPathEntry>& list,
                        StorageVolumeServiceBase& storage) {
  const std::u16string card = RemovableVolumeName(storage);
  // An empty name means no usable card. Passing it on would measure the same paths from the
  // device's root instead.
  return card.empty() ? 0 : ShellPathUsageKB(list, card);
}

CTouchCalibrationGuard::CTouchCalibrationGuard() { g_current = this; }
CTouchCalibrationGuard::~CTouchCalibrationGuard() { g_current = nullptr; }
CTouchCalibrationGuard* CTouchCalibrationGuard::Current() { return g_current; }

// Copies the touch driver's calibration text from the registry to the store. If the key or the
// value cannot be read, the stored text stays as it was.
void SaveTouchCalibration(ShellDataFile& store) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Hardware\\DeviceMap\\Touch", 0, KEY_ALL_ACCESS, &key) !=
      ERROR_SUCCESS)
    return;
  uint8_t buffer[256] = {};
  // One byte less than the buffer holds.
  DWORD size = 255, type = 0;
  if (RegQueryValueExW(key, u"CalibrationData", nullptr, &type, buffer, &size) == ERROR_SUCCESS) {
    std::u16string text;
    // Takes whole UTF-16 units up to the first zero or the end of the data, so the value needs no
    // terminator.
    for (DWORD i = 0; i + 1 < size; i += 2) {
      const char16_t c = ce::get_le16(buffer + i);
      if (c == 0) break;
      text.push_back(c);
    }
    store.SetText(8, text.c_str());
  }
  RegCloseKey(key);
}
