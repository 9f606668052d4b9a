// Historic traffic: each routed map's two-character pattern code from the
// "hist_tr.ini" of the historic traffic images, and the engine's grouping
// of the 24 hours of a day.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "cfgtext.h"
#include "kx/configfile.h"
#include "kx/imagepath.h"
#include "kx/mapconfig/mapinfo.h"
#include "kx/routing/planner.h"

namespace {

// Shared by all readers: filled when the first code is found and kept until the release.
std::vector<std::vector<uint32_t>> g_hourGroups;

constexpr uint32_t kValueBytes = 525;

// The map's image and its number within the image (maps of one image are
// consecutive).
bool MapImage(kxCMapInfoReader* reader, uint16_t map, std::string& image, uint16_t* number) {
  kxCMapConfig* m = reader ? reader->Map(map) : nullptr;
  if (!m || !m->Entry()) return false;
  image = m->Entry()->image.c_str();
  // Counts back over the maps before this one that name the same image: if maps 4 to 6 share one,
  // map 6 gets number 2.
  uint16_t first = map;
  while (first > 0) {
    kxCMapConfig* prev = reader->Map(static_cast<uint16_t>(first - 1));
    if (!prev || !prev->Entry() || image != prev->Entry()->image.c_str()) break;
    --first;
  }
  *number = static_cast<uint16_t>(map - first);
  return true;
}

// The text after the last '/', '\' or '|', upper case; empty for image
// names of 64 characters or more.
std::string SectionOf(const std::string& image) {
  if (image.size() >= 64) return "";
  size_t cut = image.find_last_of("/\\|");
  std::string s = image.substr(cut == std::string::npos ? 0 : cut + 1);
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s.substr(0, 63);
}

}  // namespace

const std::vector<std::vector<uint32_t>>& kxHourGroups() { return g_hourGroups; }

// Reads the keys 0, 1, 2 and so on, one group each, up to the first that gives no hour. True only
// if the groups together hold every hour from 0 to 23 exactly once. With no group at all, each
// hour becomes a group of its own.
bool kxReadHourGroups(ConfigFile* file) {
  g_hourGroups.clear();
  char key[16], text[100];
  for (int32_t k = 0; k < 24; ++k) {
    std::snprintf(key, sizeof key, "%d", k);
    // The default 25 is no hour, so a missing key leaves its group empty and ends the reading.
    file->GetString("HIST_TRAFF_COMPRESS_RULE", key, "25", text, sizeof text);
    std::vector<uint32_t> group;
    kxCTokenizer t(text);
    for (char* tok; (tok = kxrt::NextToken(t)) != nullptr;) {
      int32_t h = std::atoi(tok);
      // Ends this group but keeps the hours before it: "7 8 25 9" gives 7 and 8.
      if (h < 0 || h > 23) break;
      group.push_back(static_cast<uint32_t>(h));
    }
    if (group.empty()) break;
    g_hourGroups.push_back(std::move(group));
  }
  if (g_hourGroups.empty())
    for (uint32_t h = 0; h < 24; ++h) g_hourGroups.push_back({h});
  bool seen[24] = {};
  uint32_t total = 0;
  for (const auto& g : g_hourGroups) {
    for (uint32_t h : g) {
      if (h > 23 || seen[h]) return false;
      seen[h] = true;
      ++total;
    }
  }
  return total == 24;
}

kxHistTrafficReader::kxHistTrafficReader(kxCMapInfoReader* reader, const kxRoutingImages_t* images)
    : m_reader(reader), m_images(images) {}

kxHistTrafficReader::~kxHistTrafficReader() = default;

// False means that the hour groups could not be read properly; a missing code is no failure, but
// returns true with found unset.
bool kxHistTrafficReader::TryFile(ConfigFile* file, const char* section, const char* key,
                                  int16_t position, kxHistTrafficResult_t* out, bool* found) {
  char value[kValueBytes];
  *found = false;
  file->GetString(section, key, "", value, sizeof value);
  // Only a value of exactly two characters counts as a code.
  if (std::strlen(value) != 2) return true;
  out->image = position;
  out->code[0] = static_cast<uint8_t>(value[0]);
  out->code[1] = static_cast<uint8_t>(value[1]);
  *found = true;
  if (g_hourGroups.empty() && !kxReadHourGroups(file)) return false;
  return true;
}

bool kxHistTrafficReader::LookUpMap(uint16_t map, kxHistTrafficResult_t* out) {
  if (!kxIsMapRouted(map)) return false;
  std::string image;
  uint16_t number = 0;
  if (!MapImage(m_reader, map, image, &number)) return false;
  // A map without an image name succeeds with the result left untouched, so the set-up counts it
  // too.
  if (image.empty()) return true;
  char key[16];
  std::snprintf(key, sizeof key, "%u", number);
  std::string section = SectionOf(image);
  bool found = false;
  // The file opened last stays open and is asked first, which saves opening it again for
  // neighbouring maps; the loop below then skips it.
  if (m_last >= 0 && m_file) {
    if (!TryFile(m_file.get(), section.c_str(), key, m_last, out, &found)) return false;
    if (found) return true;
  }
  if (!m_images) return false;
  for (size_t i = 0; i < m_images->historicImages.size(); ++i) {
    if (static_cast<int16_t>(i) == m_last) continue;
    char path[kxInImagePathSize];
    if (!ImagePath::Build(m_images->historicImages[i].c_str(), "hist_tr.ini", path, sizeof path))
      return false;
    m_file.reset(new (std::nothrow) ConfigFile());
    // Reset until the open succeeds, so that a failed open leaves no position pointing to a file
    // that was not loaded.
    m_last = -1;
    if (!m_file || !m_file->Open(path)) return false;
    m_last = static_cast<int16_t>(i);
    if (!TryFile(m_file.get(), section.c_str(), key, m_last, out, &found)) return false;
    if (found) return true;
  }
  return false;
}

bool kxSetUpHistoricTraffic(kxCRoutingContext* c, kxCMapInfoReader* reader,
                            const kxRoutingImages_t* images) {
  if (!c) return false;
  // Every map gets a default entry, so the list can be indexed by map number even where the lookup
  // fails.
  c->historic.assign(c->mapCount, kxHistTrafficResult_t());
  c->historicMaps = 0;
  c->historicImages = images ? images->historicImages : std::vector<std::string>();
  kxHistTrafficReader r(reader, images);
  for (uint16_t i = 0; i < c->mapCount; ++i)
    if (r.LookUpMap(i, &c->historic[i])) ++c->historicMaps;
  // Three bits for each hour group, rounded up to whole bytes: 24 groups take 72 bits or 9 bytes,
  // 5 groups take 15 bits or 2 bytes.
  c->historicRecordBytes = static_cast<uint32_t>((3 * g_hourGroups.size() + 7) / 8);
  return true;
}

void kxReleaseHistoricTraffic() {
  // Cleared even without a current context, so the next set-up reads the groups from its own
  // images.
  g_hourGroups.clear();
  kxCRoutingContext* c = kxCRoutingContext::Current();
  if (c) {
    c->historic.clear();
    c->historicImages.clear();
    c->historicMaps = 0;
  }
}
