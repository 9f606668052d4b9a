#include "uplift/gpxbackup.h"

#include <ce/bytes.h>
#include <ce/files.h>
#include <ce/registry.h>
#include <ce/utf.h>
#include <stdio.h>

#include <charconv>
#include <cmath>
#include <exception>
#include <vector>

#include "uplift/progress.h"
#include "uplift/wizardtexts.h"

namespace uplift {

namespace {

constexpr double kLatitudeLimit = 90.00000001;
constexpr double kLongitudeLimit = 180.00000001;

bool ParseNumber(std::string text, double& out) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return false;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  if (text[0] == '+') text.erase(0, 1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// The invariant form first; then the user's, whose decimal mark is a comma.
bool ReadCoordinate(const ce::XmlNode* element, const char16_t* name, double& out) {
  const std::u16string* value = element->Attribute(name);
  if (!value) return false;
  const std::string text = ce::to_utf8(*value);
  if (ParseNumber(text, out)) return true;
  const size_t comma = text.find(',');
  if (comma == std::string::npos || text.find('.') != std::string::npos) return false;
  std::string user = text;
  user[comma] = '.';
  return ParseNumber(user, out);
}

std::u16string Fixed12(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.12f", v);
  return ce::from_utf8(buf);
}

// Writes the document beside the file and renames it over the file in one
// step, as a replacing move does: a failed write leaves the old backup.
bool Replace(const ce::XmlDocument& document, const char16_t* path) {
  const std::u16string temp = std::u16string(path) + u".tmp";
  if (!document.Save(temp.c_str())) {
    DeleteFileW(temp.c_str());
    return false;
  }
  std::string from, to;
  if (!ce::resolve_device_path(temp.c_str(), from) || !ce::resolve_device_path(path, to) ||
      ::rename(from.c_str(), to.c_str()) != 0) {
    DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::u16string GetMapManagerFolder() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMapManagerKey, 0, nullptr, 0, KEY_READ, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return u"";
  BYTE buffer[522] = {};
  DWORD type = 0, size = sizeof buffer;
  const LONG r = RegQueryValueExW(key, u"VoRIR", nullptr, &type, buffer, &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || type != REG_SZ) return u"";
  std::u16string folder;
  for (DWORD i = 0; i + 1 < size; i += 2) {
    const char16_t c = static_cast<char16_t>(ce::get_le16(buffer + i));
    if (!c) break;
    folder += c;
  }
  return folder;
}

std::unique_ptr<ce::XmlDocument> CreateGpxDocument() { return std::make_unique<ce::XmlDocument>(); }

bool CorrectRoutePoint(ce::XmlNode* element, double factor) {
  double lat = 0, lon = 0;
  if (!ReadCoordinate(element, u"lat", lat) || !ReadCoordinate(element, u"lon", lon)) return false;
  if (std::fabs(lat) <= kLatitudeLimit && std::fabs(lon) <= kLongitudeLimit) return false;
  element->SetAttribute(u"lat", Fixed12(lat / factor));
  element->SetAttribute(u"lon", Fixed12(lon / factor));
  return true;
}

int32_t CorrectGpxRoutes(ce::XmlDocument& document, const char16_t* path) {
  if (!path) return static_cast<int32_t>(0x80004003);  // E_POINTER
  if (!*path) return E_INVALIDARG;
  if (!document.Load(path)) return -1;
  ce::XmlNode* root = document.Root();
  const std::u16string ns = root->NamespaceURI();
  document.SetSelectionNamespaces(u"xmlns:gpx='" + ns + u"'");
  int32_t changed = 0;
  for (ce::XmlNode* point : root->SelectNodes(u"gpx:rte/gpx:rtept[@lat and @lon]"))
    if (CorrectRoutePoint(point, kDeviceUnitsPerDegree)) ++changed;
  if (!Replace(document, path)) return E_FAIL;
  return changed;
}

bool CorrectRouteBackups() {
  try {
    std::u16string folder = GetMapManagerFolder();
    if (folder.empty()) return true;
    if (folder.back() != u'\\') folder += u'\\';
    folder += u"Backups\\";
    std::vector<std::u16string> files;
    if (!ListFiles(u"*.bck", files, folder, true)) return true;
    std::unique_ptr<ce::XmlDocument> document = CreateGpxDocument();
    for (size_t i = 0; i < files.size(); ++i) {
      const DWORD attributes = GetFileAttributesW(files[i].c_str());
      SetFileAttributesW(files[i].c_str(), FILE_ATTRIBUTE_NORMAL);
      CorrectGpxRoutes(*document, files[i].c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(files[i].c_str(), attributes);
      ReportProgress(static_cast<uint32_t>((i + 1) * 100 / files.size()), 0);
    }
    return true;
  } catch (const std::exception& e) {
    LogNarrow("CorrectUDS: %hs", {Arg(std::string(e.what()))});
  } catch (...) {
    LogNarrow("CorrectUDS: Unknown exception!");
  }
  return false;
}

}  // namespace uplift
