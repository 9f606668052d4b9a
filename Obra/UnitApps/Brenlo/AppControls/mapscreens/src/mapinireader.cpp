// Map ini texts from a map image file's table.
#include "mapscreens/mapinireader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ce/codepage.h"
#include "ce/files.h"

namespace {

constexpr int kLine = 512;  // 511 characters and the terminator
constexpr int32_t kMaxEntries = 1000;

struct Entry {
  char name[9];
  char ext[4];
  uint32_t offset;
  uint32_t length;
};

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool StartsNoCase(const char* text, const char* prefix, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (prefix[i] == '\0') return true;
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

bool SameNoCase(const char* a, const char* b) {
  const size_t n = std::strlen(b);
  return std::strlen(a) == n && StartsNoCase(a, b, n);
}

bool Key(const char* line, const char* key) { return StartsNoCase(line, key, std::strlen(key)); }

// Copies at most `field - 1` characters.
void Put(char* out, size_t field, const char* value) {
  std::strncpy(out, value, field - 1);
  out[field - 1] = '\0';
}

// The value as a decimal integer after optional blanks and a sign; false
// when it starts with no digit or does not fit 32 bits.
bool VendorId(const char* value, int32_t* out) {
  char* end = nullptr;
  errno = 0;
  const int64_t n = std::strtoll(value, &end, 10);
  if (end == value || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) return false;
  *out = static_cast<int32_t>(n);
  return true;
}

void Notice(MapIniRecord* r, const char* text) {
  WCHAR wide[kLine] = {};
  ce_mbstowcs(wide, text, kLine - 1);
  size_t n = 0;
  for (; n < 249 && wide[n]; ++n) r->notice[n] = wide[n];
  r->notice[n] = 0;
}

// The table of the image open on `f`, read from the file's start: up to
// `most` entries, fewer when the file ends first. False for no header.
bool ReadTable(FILE* f, int64_t most, std::vector<Entry>* table) {
  uint8_t header[8];
  table->clear();
  if (std::fseek(f, 0, SEEK_SET) != 0 || std::fread(header, 1, 8, f) != 8) return false;
  const auto n = static_cast<int32_t>(Le32(header));
  for (int64_t i = 0; i < std::min<int64_t>(n, most); ++i) {
    uint8_t e[24];
    if (std::fread(e, 1, 24, f) != 24) break;
    Entry x{};
    std::memcpy(x.name, e, 8);
    std::memcpy(x.ext, e + 9, 3);
    x.offset = Le32(e + 16);
    x.length = Le32(e + 20);
    table->push_back(x);
  }
  return true;
}

}  // namespace

bool CMapIniReader::ReadEntry(FILE* file, const char* entry, std::vector<uint8_t>* data) {
  if (!file || !entry || !data) return false;
  const char* dot = std::strchr(entry, '.');
  if (!dot) return false;
  char name[9] = {}, ext[4] = {};
  std::memcpy(name, entry, std::min<size_t>(8, static_cast<size_t>(dot - entry)));
  Put(ext, sizeof ext, dot + 1);
  std::vector<Entry> table;
  if (!ReadTable(file, kMaxEntries, &table)) return false;
  for (const Entry& x : table) {
    if (!SameNoCase(x.name, name) || !SameNoCase(x.ext, ext)) continue;
    // A length the file cannot hold is a lying table, not a reason to
    // ask for gigabytes.
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    const int64_t size = std::ftell(file);
    if (size < 0 || uint64_t{x.offset} + x.length > static_cast<uint64_t>(size)) return false;
    std::vector<uint8_t> bytes(x.length);
    if (std::fseek(file, static_cast<int64_t>(x.offset), SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
      return false;
    *data = std::move(bytes);
    return true;
  }
  return false;
}

MapNavEntries CMapIniReader::FindNavEntries(FILE* file) {
  MapNavEntries out;
  std::vector<Entry> table;
  if (!file || !ReadTable(file, 65535, &table)) {
    if (file) std::fseek(file, 0, SEEK_SET);
    return out;
  }
  for (const Entry& x : table) {
    if (std::strcmp(x.name, "nav") != 0) continue;
    if (std::strcmp(x.ext, "blu") == 0) {
      out.bluOffset = x.offset;
      out.bluLength = x.length;
    } else if (std::strcmp(x.ext, "bl3") == 0) {
      out.bl3Offset = x.offset;
      out.bl3Length = x.length;
    }
  }
  std::fseek(file, 0, SEEK_SET);
  return out;
}

void CMapIniReader::Clear() {
  path[0] = '\0';
  records.clear();
  count = 0;
}

bool CMapIniReader::ReadFile(const char* p) {
  Put(path, sizeof path, p ? p : "");
  return Read() == 0;
}

void CMapIniReader::CompactLine(char* line) {
  std::string in;
  for (const char* p = line; *p; ++p)
    if (*p != '\r' && *p != '\n') in.push_back(*p);
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != ' ') {
      out.push_back(in[i]);
      continue;
    }
    const bool atStart = out.empty();
    const bool afterEquals = !out.empty() && (out.back() == '=' || out.back() == ' ');
    const bool beforeBreak = i + 1 >= in.size() || in[i + 1] == '=' || in[i + 1] == ' ';
    if (!atStart && !afterEquals && !beforeBreak) out.push_back(' ');
  }
  std::memcpy(line, out.c_str(), out.size() + 1);
}

int CMapIniReader::ReadRecord(FILE* file, uint32_t offset, uint32_t length, MapIniRecord* r) {
  if (r == nullptr) return 0;
  *r = MapIniRecord{};
  if (file == nullptr || std::fseek(file, static_cast<int64_t>(offset), SEEK_SET) != 0) return 0;
  int read = 0;
  uint64_t consumed = 0;
  char line[kLine];
  while (std::fgets(line, kLine, file)) {
    consumed += std::strlen(line);
    CompactLine(line);
    const char* value = std::strchr(line, '=');
    value = value ? value + 1 : line + std::strlen(line);
    if (Key(line, "MAP_NAME=")) {
      if (r->name[0] == '\0') {
        Put(r->name, sizeof r->name, value);
        if (std::strlen(r->name) > 13 && StartsNoCase(r->name, "Inland Marine", 13))
          r->isMarine = 1;
        read = 1;
      }
    } else if (Key(line, "VENDOR_ID=")) {
      if (r->name[0] == '\0') {
        // A value that is no number leaves the record without a vendor id.
        int32_t id = 0;
        if (VendorId(value, &id)) r->vendorId = id;
        read = 1;
      }
    } else if (Key(line, "VERSION=")) {
      if (r->version[0] == '\0') {
        Put(r->version, sizeof r->version, value);
        read = 1;
      }
    } else if (Key(line, "MAP_TYPE=") || Key(line, "MAPTYPE=")) {
      if (Key(value, "NAV_MARINE")) r->isMarine = 1;
      if (Key(value, "STR_ROUTE")) r->hasStreetRouting = 1;
      read = 1;
    } else if (Key(line, "POI_INDEX=")) {
      if (value[0] != '-') r->hasPoiIndex = 1;
      read = 1;
    } else if (Key(line, "TOPO_THIN_COLOR=")) {
      Put(r->topoThinColor, sizeof r->topoThinColor, value);
    } else if (Key(line, "TOPO_THICK_COLOR=")) {
      Put(r->topoThickColor, sizeof r->topoThickColor, value);
    } else if (Key(line, "[COPYRIGHT]")) {
      if (r->notice[0] == 0) {
        read = 1;
        std::string text;
        while (consumed <= length && std::fgets(line, kLine, file)) {
          consumed += std::strlen(line);
          if (line[0] == '[') break;  // ends the section, not examined
          const char* from = std::isdigit(static_cast<unsigned char>(line[0]))
                                 ? line + std::min<size_t>(2, std::strlen(line))
                                 : line;
          text += from;
          if (text.size() > kLine - 1) text.resize(kLine - 1);
        }
        Notice(r, text.c_str());
      }
    } else if (Key(line, "COPY_RIGHT_INFO=")) {
      Notice(r, value);
      read = 1;
    }
    if (consumed > length) return read;
  }
  return read;
}

int CMapIniReader::Read() {
  FILE* f = ce_fopen(path, "rb");
  if (f == nullptr) return 1;
  const int r = Read(f);
  std::fclose(f);
  return r;
}

int CMapIniReader::Read(FILE* f) {
  uint8_t header[8];
  records.clear();
  count = 0;
  if (std::fseek(f, 0, SEEK_SET) != 0 || std::fread(header, 1, 8, f) != 8) return 2;
  const auto n1 = static_cast<int32_t>(Le32(header)), n2 = static_cast<int32_t>(Le32(header + 4));
  if (n1 > kMaxEntries || n1 != n2) return 2;
  std::vector<Entry> table;
  const Entry* list = nullptr;
  const Entry* single = nullptr;
  for (int32_t i = 0; i < n1; ++i) {
    uint8_t e[24];
    if (std::fread(e, 1, 24, f) != 24) break;  // entries past the end match nothing
    Entry x{};
    std::memcpy(x.name, e, 8);
    std::memcpy(x.ext, e + 9, 3);
    x.offset = Le32(e + 16);
    x.length = Le32(e + 20);
    table.push_back(x);
  }
  for (const Entry& x : table) {
    if (StartsNoCase(x.name, "add_maps", 8) && StartsNoCase(x.ext, "cfg", 3)) list = &x;
    if (StartsNoCase(x.name, "lay_info", 8) && StartsNoCase(x.ext, "ini", 3)) single = &x;
  }
  if (list) {
    char line[kLine] = {};
    if (std::fseek(f, static_cast<int64_t>(list->offset), SEEK_SET) == 0 &&
        std::fgets(line, kLine, f) && std::isdigit(static_cast<unsigned char>(line[0]))) {
      const int64_t wanted = std::strtoll(line, nullptr, 10);
      count = wanted > 0 ? static_cast<int32_t>(std::min<int64_t>(wanted, kMaxEntries)) : 0;
      records.assign(static_cast<size_t>(count), MapIniRecord{});
      const char* at = line;
      for (int32_t i = 0; i < count; ++i) {
        at = std::strchr(at, ' ');
        if (!at || at[1] == '\0' || at[1] == '\r' || at[1] == '\n') break;
        ++at;
        char name[17] = {};
        size_t k = 0;
        while (k < 16 && at[k] && at[k] != ' ' && at[k] != '\r' && at[k] != '\n') {
          name[k] = at[k];
          ++k;
        }
        if (k == 0) continue;
        for (const Entry& x : table) {
          char full[16];
          std::snprintf(full, sizeof full, "%.8s.%.3s", x.name, x.ext);
          if (StartsNoCase(full, name, k) && std::strlen(full) >= k) {
            ReadRecord(f, x.offset, x.length, &records[static_cast<size_t>(i)]);
            break;
          }
        }
      }
    }
  } else if (single) {
    count = 1;
    records.assign(1, MapIniRecord{});
    ReadRecord(f, single->offset, single->length, &records[0]);
  }
  return 0;
}
