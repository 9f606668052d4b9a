// Map description reader.
#include "kx/mapdesc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ce/files.h"
#include "kx/ossvc.h"
#include "ce/bytes.h"

namespace {

constexpr char kMember[] = "cvg_map.vsf";
// A description is a few hundred bytes; anything near this is not one.
constexpr uint32_t kMaxMemberBytes = 1u << 20;

// The old text is freed first, so value must not point into it. A repeated key replaces the
// earlier text, and if memory runs out the field is left null.
void setText(char*& field, const char* value) {
  std::free(field);
  field = nullptr;
  size_t n = std::strlen(value);
  field = static_cast<char*>(std::malloc(n + 1));
  if (field) std::memcpy(field, value, n + 1);
}

// One bit for each known capital letter. Any other character gives 0 and so adds nothing to the
// set.
uint32_t featureFlag(char c) {
  switch (c) {
    case 'M': return 0x1;
    case 'T': return 0x2;
    case 'R': return 0x4;
    case 'P': return 0x8;
    case 'J': return 0x10;
    case 'S': return 0x20;
    case 'L': return 0x40;
    case 'A': return 0x80;
    case 'C': return 0x100;
    case 'U': return 0x200;
    case 'W': return 0x400;
    case 'X': return 0x800;
    case 'N': return 0x1000;
    case 'I': return 0x2000;
    case 'F': return 0x4000;
    case 'G': return 0x8000;
    case 'Z': return 0x10000;
    case 'B': return 0x20000;
    case 'D': return 0x40000;
    case 'E': return 0x80000;
    default: return 0;
  }
}

// Token delimited by any of `delims`, leading delimiters skipped; moves *p.
bool token(const char*& p, const char* delims, const char*& start, size_t& len) {
  while (*p && std::strchr(delims, *p)) ++p;
  // Just delimiters were left. start and len are not set in this case, so callers must test the
  // result before using them.
  if (!*p) return false;
  start = p;
  while (*p && !std::strchr(delims, *p)) ++p;
  len = static_cast<size_t>(p - start);
  if (*p) ++p;  // the delimiter that ended the token is used up, as strtok does
  return true;
}

}  // namespace

MapDescription::~MapDescription() { Clear(); }

// Frees the texts and nulls them, so it can run again before a new read and in the destructor. The
// feature set must go to 0 here because ParseLine adds bits to it.
void MapDescription::Clear() {
  for (char** f :
       {&m_imageName, &m_imageDate, &m_imageVersion, &m_vendorId, &m_regionId, &m_compilerVersion,
        &m_libVersion, &m_regions, &m_comments, &m_compatibleLib, &m_vsfVersion, &m_vsfDate,
        &m_contact, &m_rightsLocation, &m_logoLocation, &m_build, &m_product, &m_provider}) {
    std::free(*f);
    *f = nullptr;
  }
  m_mapType = m_mapCount = m_layerCount = m_categoryCount = m_poiCount = 0;
  m_requiredMemory = m_suggestedMemory = 0;
  m_vsdk = 0;
  m_featureSet = 0;
  for (double& b : m_bounds) b = 0;
}

void MapDescription::Trim(char* t) {
  if (!t) return;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t n = std::strlen(t), s = 0;
  while (s < n && blank(t[s])) ++s;
  while (n > s && blank(t[n - 1])) --n;
  // The ranges may overlap, hence memmove. For "  ab " s is 2 and n ends at 4, so two characters
  // move to the front and the terminator goes to index 2.
  std::memmove(t, t + s, n - s);
  t[n - s] = 0;
}

// Handles one "key = value" line and ignores unknown keys. In "BUILD = 7 b" the key ends at the
// blank; the second token then skips the equals sign and takes " 7 b", which is trimmed to "7 b".
// Blanks inside a value survive because they do not delimit it.
void MapDescription::ParseLine(const char* line) {
  if (!line) return;
  const char* p = line;
  const char *ks, *vs;
  size_t kl, vl;
  if (!token(p, " =:\t", ks, kl) || !token(p, "\n\r=", vs, vl)) return;
  char key[64];
  if (kl >= sizeof(key)) return;  // no known key is this long
  std::memcpy(key, ks, kl);
  key[kl] = 0;
  char value[kMaxValue + 1];
  // Longer values are cut rather than refused, which keeps the copy inside the buffer.
  if (vl > kMaxValue) vl = kMaxValue;
  std::memcpy(value, vs, vl);
  value[vl] = 0;
  Trim(value);

  // Built anew on each call because it holds addresses of this object's fields.
  struct TextKey {
    const char* name;
    char** field;
  } texts[] = {
      {"IMG_NAME", &m_imageName},
      {"IMG_DATE", &m_imageDate},
      {"IMG_VERSION", &m_imageVersion},
      {"VENDOR_ID", &m_vendorId},
      {"REGION_ID", &m_regionId},
      {"COMPILER_VERSION", &m_compilerVersion},
      {"SARVIK_LIB_VERSION", &m_libVersion},
      {"IMG_REGIONS", &m_regions},
      {"ADDITIONAL_COMMENTS", &m_comments},
      {"COMPATIBLE_LIB_VERSION", &m_compatibleLib},
      {"VSF_VERSION", &m_vsfVersion},
      {"VSF_CREATIONDATE", &m_vsfDate},
      {"CONTACT_INFO", &m_contact},
      {"COPY_RIGHT_LOCATION", &m_rightsLocation},
      {"BRAND_LOGO_LOCATION", &m_logoLocation},
      {"BUILD", &m_build},
      {"PRODUCT", &m_product},
      {"PROVIDER", &m_provider},
  };
  for (const auto& t : texts)
    if (std::strcmp(key, t.name) == 0) return setText(*t.field, value);
  struct IntKey {
    const char* name;
    int32_t* field;
  } ints[] = {
      {"MAP_COUNT", &m_mapCount},
      {"LAYER_COUNT", &m_layerCount},
      {"CATEGORY_COUNT", &m_categoryCount},
      {"POI_COUNT", &m_poiCount},
      {"REQUIRED_MEMORY", &m_requiredMemory},
      {"SUGGESTED_MEMORY", &m_suggestedMemory},
  };
  for (const auto& t : ints)
    if (std::strcmp(key, t.name) == 0) {
      *t.field = std::atoi(value);
      return;
    }
  if (std::strcmp(key, "MAP_TYPE") == 0) {
    static const char* types[] = {"KXDB_BASE_MAP", "KXDB_DETAILED_MAP", "KXDB_POI_MAP",
                                  "KXDB_LIGHT_MAP"};
    // Known names give 1 to 4 by their place in the list, so KXDB_POI_MAP becomes 3. An unknown
    // name leaves 0.
    m_mapType = 0;
    for (int32_t i = 0; i < 4; ++i)
      if (std::strcmp(value, types[i]) == 0) m_mapType = i + 1;
  } else if (std::strcmp(key, "IS_VSDK_MAP") == 0) {
    m_vsdk = std::atoi(value) != 0 ? 1 : 0;
  } else if (std::strcmp(key, "FEATURE_SET") == 0) {
    // The first letter of each word counts: "M R" adds 0x1 and 0x4, giving 0x5 in an empty set.
    // Bits from several such lines add up.
    const char* q = value;
    const char* ws;
    size_t wl;
    while (token(q, " \t", ws, wl)) m_featureSet |= featureFlag(*ws);
  } else if (std::strcmp(key, "IMAGE_BB") == 0) {
    const char* q = value;
    const char* ws;
    size_t wl;
    // With fewer than four numbers the remaining bounds keep their values; further numbers are
    // ignored.
    for (int32_t i = 0; i < 4 && token(q, " \t", ws, wl); ++i) {
      // As large as value itself, so a word taken from it fits with its terminator.
      char word[kMaxValue + 1];
      std::memcpy(word, ws, wl);
      word[wl] = 0;
      m_bounds[i] = std::atof(word);
    }
  }
}

namespace {

// The data of a named member of an open image file, at most `maxBytes`;
// false when the member is missing, longer, or lies outside the file.
bool readMember(FILE* f, const char* member, uint32_t maxBytes, std::string* out) {
  // The file starts with 8 bytes whose first four are the entry count, followed by 24-byte
  // entries. A count of zero or less is refused.
  uint8_t head[8];
  if (std::fseek(f, 0, SEEK_SET) != 0 || std::fread(head, 1, 8, f) != 8 ||
      static_cast<int32_t>(ce::get_le32(head)) <= 0 || std::fseek(f, 0, SEEK_END) != 0)
    return false;
  const int64_t fileSize = std::ftell(f);
  // Entries past the end of the file cannot be read: the count is cut there.
  int64_t count = static_cast<int32_t>(ce::get_le32(head));
  if (fileSize < 8) count = 0;
  // Bounds the loop by the real file size whatever the header claims: an 80-byte file has room for
  // (80 - 8) / 24 = 3 entries.
  if (count > (fileSize - 8) / 24) count = (fileSize - 8) / 24;
  for (int64_t i = 0; i < count; ++i) {
    uint8_t e[24];
    if (std::fseek(f, static_cast<int32_t>(8 + 24 * i), SEEK_SET) != 0 ||
        std::fread(e, 1, 24, f) != 24)
      continue;
    char name[24];
    char base[10], ext[8];
    // An entry holds nine bytes of base name, seven of extension, then offset and length at 16 and
    // 20. The name fields may be full and lack a terminator, so each copy gets its own.
    std::memcpy(base, e, 9);
    base[9] = 0;
    std::memcpy(ext, e + 9, 7);
    ext[7] = 0;
    std::snprintf(name, sizeof(name), "%s.%s", base, ext);
    // The match is exact, including case, and the first matching entry decides; later ones of the
    // same name are not looked at.
    if (std::strcmp(name, member) != 0) continue;
    const uint32_t offset = ce::get_le32(e + 16), length = ce::get_le32(e + 20);
    // The length comes from the file: it must lie inside the file.
    if (length > maxBytes || static_cast<int64_t>(offset) + length > fileSize ||
        std::fseek(f, static_cast<int32_t>(offset), SEEK_SET) != 0)
      return false;
    out->resize(length);
    // The size is then set to what was really read, so a short read leaves no filler bytes at the
    // end.
    const size_t got = length > 0 ? std::fread(out->data(), 1, length, f) : 0;
    out->resize(got);
    return true;
  }
  return false;
}

}  // namespace

// Works on its own file handle, closed on success and failure alike. Since out is emptied first,
// it is also empty whenever the result is false.
bool MapDescription::ReadMember(const char* imagePath, const char* member, uint32_t maxBytes,
                                std::string* out) {
  if (out == nullptr) return false;
  out->clear();
  FILE* f = imagePath && member ? ce_fopen(imagePath, "rb") : nullptr;
  if (!f) return false;
  const bool ok = readMember(f, member, maxBytes, out);
  std::fclose(f);
  return ok;
}

// Old values are dropped before the open, so a file that cannot be opened leaves an empty
// description, not the previous one.
void MapDescription::ReadFromImage(const char* imagePath) {
  Clear();
  FILE* f = imagePath ? ce_fopen(imagePath, "rb") : nullptr;
  if (!f) {
    // Reported on the engine log (debug port and log file), as every engine fault is.
    std::string line = "Cannot open ";
    line += imagePath ? imagePath : "";
    line += "\n";
    kxCLogService::Write(line.c_str());
    return;
  }
  ReadFromStream(f);
  std::fclose(f);
}

// The stream remains the caller's: it is not closed, but its position changes. Without the member
// all fields stay cleared.
void MapDescription::ReadFromStream(FILE* f) {
  Clear();
  std::string text;
  if (f == nullptr || !readMember(f, kMember, kMaxMemberBytes, &text)) return;
  // strtok_r writes terminators into text, which is a private copy. A CR left at a line's end is
  // removed by ParseLine, where it delimits the value.
  char* save = nullptr;
  for (char* line = strtok_r(text.data(), "\n", &save); line; line = strtok_r(nullptr, "\n", &save))
    ParseLine(line);
}
