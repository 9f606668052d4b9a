// Live traffic configuration: which traffic configuration file belongs to
// which routed map ("tr_img.ini" of the traffic image, or each map's
// [ROUTING] TRAFFIC_CFG), each file's traffic database and location
// databases into the traffic database set, which is opened at the end.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cfgtext.h"
#include "ce/wstr.h"
#include "kx/configfile.h"
#include "kx/imagepath.h"
#include "kx/mapconfig/mapconfig.h"
#include "kx/mapconfig/mapinfo.h"
#include "kx/routing/planner.h"

namespace {

constexpr uint32_t kNameBytes = 525;

bool SameNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b)))
      return false;
  // The loop ends when either string does, so this is true only if both ended together: "map" and
  // "maps" differ here.
  return *a == *b;
}

// folder, '\' unless it ends in '\' or '|', then the name.
std::string JoinFolder(const std::string& folder, const char* name) {
  // An empty folder gets no separator, which leaves the name on its own.
  std::string out = folder;
  if (!out.empty() && out.back() != '\\' && out.back() != '|') out.push_back('\\');
  return out + name;
}

}  // namespace

// Compares only what follows the last '\', ignoring case: "img\North.dat" is found as "NORTH.DAT".
// The first match wins, and the pointer leads into the caller's list.
const kxRoutingImage_t* kxFindImageByName(const kxRoutingImages_t& images, const char* name) {
  if (!name) return nullptr;
  for (const kxRoutingImage_t& i : images.images) {
    size_t cut = i.path.find_last_of('\\');
    const char* file = i.path.c_str() + (cut == std::string::npos ? 0 : cut + 1);
    if (SameNoCase(file, name)) return &i;
  }
  return nullptr;
}

bool kxReadLocationDbName(ConfigFile* file, const char* name, kxLocationDb_t* out, bool newForm) {
  // The eight spare bytes leave room for the "LOC_" prefix.
  char section[kNameBytes + 8];
  // In the new form the first character is a hexadecimal country digit and the table number starts
  // at the third: "D:01" gives country 13 and table 1, and the whole name is the section. In the
  // old form "12" gives country 0xFF, table 12 and section "LOC_12".
  if (newForm) {
    char c = name[0];
    if (c >= '0' && c <= '9')
      out->country = static_cast<uint8_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
      out->country = static_cast<uint8_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      out->country = static_cast<uint8_t>(c - 'a' + 10);
    else
      return false;
    // A one-character name ends at name[1], so name + 2 would lie beyond the string; the table is
    // then 0.
    out->table = static_cast<uint8_t>(name[1] ? std::atoi(name + 2) : 0);
    std::snprintf(section, sizeof section, "%s", name);
  } else {
    out->country = 0xFF;
    out->table = static_cast<uint8_t>(std::atoi(name));
    std::snprintf(section, sizeof section, "LOC_%s", name);
  }
  out->quantity = file->GetInt(section, "QTY", 0);
  out->offset = file->GetInt(section, "OFFSET", 0);
  return out->quantity != 0 && out->offset != 0;
}

bool kxReadTrafficConfig(kxCTrafficDbSet* set, uint16_t map, const char* folder, const char* path) {
  ConfigFile file;
  if (!set || !file.Open(path)) return false;
  kxrt::ValueReader v(&file, kNameBytes);
  double version = v.Get("COMMON", "VERSION") ? ce_atof(v.Text()) : 0.0;
  bool hasVersion = v.Text()[0] != 0;
  // Version 3.5 sets the first two flags and not the third. Exactly 1.0 sets none, because the
  // first test is strict, and neither does a missing version.
  int32_t above1 = hasVersion && version > 1.0, atLeast3 = hasVersion && version >= 3.0,
          atLeast4 = hasVersion && version >= 4.0;
  if (!v.Get("COMMON", "TRAFFIC_DB_NAME")) return false;
  std::string db = JoinFolder(folder, v.Text());
  // The entry is stored before the location list is read, so a false return further down can leave
  // it in the set. The caller then does not open the set.
  if (!set->SetEntry(map, db.c_str(), above1, atLeast3, atLeast4)) return false;
  if (!v.Get("COMMON", "LOCATION_DBASES")) return false;
  std::string names = v.Text();
  kxCTokenizer t(names.data());
  char* tok = kxrt::NextToken(t);
  // The first token says how many names follow. Fewer names than that is a failure, extra ones are
  // ignored, and a count of 0 succeeds without locations.
  int32_t n = tok ? std::atoi(tok) : 0;
  for (int32_t i = 0; i < n; ++i) {
    char* name = kxrt::NextToken(t);
    if (!name) return false;
    kxLocationDb_t rec;
    // The version decides the form of the names: above 1.0 they are read in the new form.
    if (!kxReadLocationDbName(&file, name, &rec, above1 != 0) || !set->AddLocationDb(map, rec))
      return false;
  }
  return true;
}

bool kxReadTrafficImageConfigs(kxCRoutingContext* c, const kxRoutingImages_t& images,
                               int32_t* counter) {
  kxCTrafficDbSet* set = c->GetTrafficDbSet();
  char path[kxInImagePathSize];
  if (!set || !ImagePath::Build(images.trafficImage.c_str(), "tr_img.ini", path, sizeof path))
    return false;
  ConfigFile index;
  if (!index.Open(path)) return false;
  kxrt::ValueReader list(&index, kNameBytes);
  // No list is not an error: the counter stays as it was and the set is not opened.
  if (!list.Get("MAP2TRAFFIC", "IMAGES")) return true;
  // The trailing '|' makes JoinFolder append a database name directly, without a '\'.
  std::string root = "\\\\.\\" + images.trafficImage + "|";
  // A second reader, because the tokenizer below still walks through the text buffer of the first.
  kxrt::ValueReader v(&index, kNameBytes);
  kxCTokenizer t(list.Text());
  for (char* tok; (tok = kxrt::NextToken(t)) != nullptr;) {
    const kxRoutingImage_t* image = kxFindImageByName(images, tok);
    if (!image) continue;
    for (uint16_t i = 0; i < image->mapCount; ++i) {
      char key[16];
      // Keys count maps within their image, while the set counts across all images: with firstMap
      // 4, key "2" configures map 6.
      std::snprintf(key, sizeof key, "%u", i);
      if (!v.Get(tok, key)) continue;
      // The traffic image's files only: no parent folders, no UNC names.
      std::string name;
      if (!kxCheckConfiguredName(v.Text(), name) ||
          !ImagePath::Build(images.trafficImage.c_str(), name.c_str(), path, sizeof path))
        return false;
      // Counted before reading, so the counter tells how many configurations were named, not how
      // many could be read.
      ++*counter;
      if (!kxReadTrafficConfig(set, static_cast<uint16_t>(image->firstMap + i), root.c_str(), path))
        return false;
    }
  }
  return true;
}

bool kxReadMapTrafficConfigs(kxCRoutingContext* c, kxCMapInfoReader* reader, int32_t* counter) {
  // A null reader ends the loop at once and counts as success with nothing configured.
  for (uint16_t i = 0; reader && i < c->mapCount; ++i) {
    if (c->records[i].type == kxRouteMapNone) continue;
    kxrt::ValueReader v(reader->GetMainFile(i, 0), kNameBytes);
    if (!v.Get("ROUTING", "TRAFFIC_CFG")) continue;
    ++*counter;
    std::string folder;
    if (!kxGetMapFolder(reader, i, folder)) return false;
    kxCTrafficDbSet* set = c->GetTrafficDbSet();
    if (!kxReadTrafficConfig(set, i, folder.c_str(), (folder + v.Text()).c_str())) return false;
  }
  return true;
}

bool kxReadTrafficConfigs(kxCRoutingContext* c, kxCMapInfoReader* reader,
                          const kxRoutingImages_t* images) {
  if (!c) return false;
  int32_t count = 0;
  // A traffic image takes precedence: when one is given, the maps' own settings are not consulted.
  bool ok = images && !images->trafficImage.empty() ? kxReadTrafficImageConfigs(c, *images, &count)
                                                    : kxReadMapTrafficConfigs(c, reader, &count);
  // With nothing configured the set is not opened, and the result is that of the reading step
  // alone.
  if (count == 0) return ok;
  kxCTrafficDbSet* set = c->GetTrafficDbSet();
  return ok && set && set->Open() == 1;
}
