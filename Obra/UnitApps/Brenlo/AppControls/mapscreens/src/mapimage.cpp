// Map image files: texts, type, change detection and deletion.
#include "mapscreens/mapimage.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "brenlo/appsingletons.h"
#include "ce/bytes.h"
#include "ce/codepage.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/wstr.h"
#include "kx/mapdesc.h"
#include "mapscreens/mapinireader.h"

namespace {

constexpr int32_t kMaxEntries = 1000;
// A logo or notice entry larger than this is not a logo or a notice.
constexpr uint32_t kMaxEntryBytes = 4u << 20;

std::u16string Wide(const char* text) { return ce::from_ansi(text ? text : ""); }

struct FileFacts {
  uint32_t low = 0, high = 0;
  FILETIME written{};
};

bool ReadFacts(const std::u16string& path, FileFacts* facts) {
  HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  facts->low = GetFileSize(h, &high);
  facts->high = high;
  GetFileTime(h, nullptr, nullptr, &facts->written);
  CloseHandle(h);
  return true;
}

bool SameNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

}  // namespace

int32_t CMapImage::TypeFromExtension(const std::u16string& path) {
  const size_t dot = path.find(u'.');
  if (dot == std::u16string::npos) return kMapTypeOther;
  const std::u16string ext = path.substr(dot + 1);
  const struct {
    const char16_t* ext;
    int32_t type;
  } table[] = {{u"imi", kMapTypeDetail},
               {u"poi", kMapTypePoi},
               {u"mgi", kMapTypeBase},
               {u"rmp", kMapTypeImage}};
  for (const auto& t : table)
    if (_wcsicmp(ext.c_str(), t.ext) == 0) return t.type;
  return kMapTypeOther;
}

void CMapImage::Clear() {
  m_imageName.clear();
  m_product.clear();
  m_provider.clear();
  m_notice.clear();
  m_logoEntry.clear();
  m_version.clear();
  m_marine = 0;
  m_vendorId = 0;
  m_type = 0;
  m_onMediaRoot = 0;
  m_status = kMapMissing;
}

bool CMapImage::Load(const std::u16string& path) {
  m_status = kMapUsable;
  FileFacts facts;
  if (!ReadFacts(path, &facts)) {
    m_status = kMapMissing;
    return false;
  }
  m_sizeLow = facts.low;
  m_sizeHigh = facts.high;
  m_writeTime = facts.written;
  try {
    m_type = 0;
    m_marine = 0;
    m_path = path;
    m_onMediaRoot = ::IsOnMediaRoot(path.c_str()) ? 1 : 0;
    return LoadTexts(ce::to_ansi(path.c_str()));
  } catch (...) {
    Clear();
    return false;
  }
}

bool CMapImage::LoadTexts(const std::string& narrow) {
  // One stream serves the description and the ini texts: a scan opens each
  // file once for both. Where it does not open, the readers report it.
  const std::unique_ptr<FILE, int (*)(FILE*)> file(ce_fopen(narrow.c_str(), "rb"), std::fclose);
  MapDescription desc;
  if (file)
    desc.ReadFromStream(file.get());
  else
    desc.ReadFromImage(narrow.c_str());
  CMapIniReader ini;
  std::strncpy(ini.path, narrow.c_str(), sizeof ini.path - 1);
  auto readIni = [&] { return file ? ini.Read(file.get()) : ini.Read(); };
  if (desc.GetMapCount() != 0) {
    if (desc.GetRightsNoticeLocation()[0] != '\0') {
      std::vector<uint8_t> bytes;
      if (ReadImageEntry(narrow.c_str(), desc.GetRightsNoticeLocation(), &bytes)) {
        const std::string text(reinterpret_cast<const char*>(bytes.data()),
                               strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        m_notice = Wide(text.c_str());
      }
    }
    m_logoEntry = desc.GetBrandLogoLocation();
    m_imageName = Wide(desc.GetImageName());
    char* end = nullptr;
    const int64_t vendor = std::strtoll(desc.GetVendorId(), &end, 10);
    if (end != desc.GetVendorId()) m_vendorId = static_cast<int32_t>(vendor);
    m_product = Wide(desc.GetProduct());
    m_provider = Wide(desc.GetProvider());
    m_version = Wide(desc.GetImageVersion());
    switch (desc.GetMapType()) {
      case 0: m_type = TypeFromExtension(m_path); break;
      case 1: m_type = kMapTypeBase; break;
      case 3: m_type = kMapTypePoi; break;
      default: m_type = kMapTypeDetail; break;
    }
    if (readIni() != 0)
      m_status = kMapMissing;
    else if (!ini.records.empty())
      m_marine = ini.records[0].isMarine;
    if (m_marine) m_type = kMapTypeMarine;
    return true;
  }
  const int read = readIni();
  if (read != 0) {
    m_status = read == 1 ? kMapMissing : kMapBadDirectory;
    return false;
  }
  m_type = TypeFromExtension(m_path);
  if (!ini.records.empty()) {
    const MapIniRecord& r = ini.records[0];
    m_marine = r.isMarine;
    m_vendorId = r.vendorId;
    m_imageName = Wide(r.name);
    m_product = m_imageName;
    m_notice = std::u16string(r.notice);
    m_version = Wide(r.version);
  }
  if (m_marine) m_type = kMapTypeMarine;
  return true;
}

int32_t CMapImage::Refresh() {
  if (m_path.empty()) return 0;
  CMapIniReader ini;
  if (!ini.ReadFile(ce::to_ansi(m_path.c_str()).c_str())) return 2;
  FileFacts facts;
  if (!ReadFacts(m_path, &facts)) return 2;
  if (facts.low == m_sizeLow && facts.high == m_sizeHigh &&
      facts.written.dwLowDateTime == m_writeTime.dwLowDateTime &&
      facts.written.dwHighDateTime == m_writeTime.dwHighDateTime)
    return 0;
  const std::u16string path = m_path;
  Clear();
  Load(path);
  return 1;
}

bool CMapImage::Delete() {
  if (m_status != kMapUsable) return false;
  const auto* wide = reinterpret_cast<LPCWSTR>(m_path.c_str());
  const DWORD attributes = GetFileAttributesW(wide);
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(wide, FILE_ATTRIBUTE_NORMAL);
  if (!DeleteFileW(wide)) return false;
  m_status = kMapMissing;
  return true;
}

std::vector<uint8_t> CMapImage::GetLogo() const {
  std::vector<uint8_t> bytes;
  if (m_logoEntry.empty() ||
      !ReadImageEntry(ce::to_ansi(m_path.c_str()).c_str(), m_logoEntry.c_str(), &bytes))
    bytes.clear();
  return bytes;
}

bool CMapImage::ReadImageEntry(const char* path, const char* entry, std::vector<uint8_t>* out) {
  if (path == nullptr || entry == nullptr || out == nullptr) return false;
  const char* dot = std::strchr(entry, '.');
  const std::string name(
      entry, dot ? std::min<size_t>(8, dot - entry) : std::min<size_t>(8, std::strlen(entry)));
  const std::string ext = dot ? dot + 1 : "";
  FILE* f = ce_fopen(path, "rb");
  if (f == nullptr) return false;
  bool found = false;
  uint8_t head[8];
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const int64_t fileSize = std::ftell(f);
    std::rewind(f);
    if (std::fread(head, 1, 8, f) == 8) {
      const auto n1 = static_cast<int32_t>(ce::get_le32(head));
      const auto n2 = static_cast<int32_t>(ce::get_le32(head + 4));
      if (n1 >= 0 && n1 <= kMaxEntries && n1 == n2) {
        for (int32_t i = 0; i < n1 && !found; ++i) {
          uint8_t e[24];
          if (std::fread(e, 1, 24, f) != 24) break;
          char n[10] = {}, x[8] = {};
          std::memcpy(n, e, 9);
          std::memcpy(x, e + 9, 7);
          if (!SameNoCase(n, name.c_str()) || !SameNoCase(x, ext.c_str())) continue;
          const uint32_t offset = ce::get_le32(e + 16), length = ce::get_le32(e + 20);
          // The table comes from the file: the entry must lie inside it.
          if (length > kMaxEntryBytes || int64_t{offset} + length > fileSize) break;
          out->assign(length, 0);
          found = std::fseek(f, static_cast<int64_t>(offset), SEEK_SET) == 0 &&
                  std::fread(out->data(), 1, length, f) == length;
          break;
        }
      }
    }
  }
  std::fclose(f);
  if (!found) out->clear();
  return found;
}
