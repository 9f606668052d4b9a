/*
 * Reads one map's place-search settings from its configuration files and turns them into group,
 * layer, table, converter, feature-type and phoneme data. Value fetches the text, ResolveFileRef
 * follows values that name another file, and parsing and registering are left mostly to m_setup.
 * ReadGroups has to run before ReadPlaceDatabase and ReadFieldInterpreters: it stores m_firstGroup
 * and m_groupCount, and those two use them to turn the map's own group numbers into positions in
 * the shared group array. A failure is reported as false, and what was filled before it stays
 * filled.
 */
#include "kx/mapconfig/placesearch_config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "hookfile.h"
#include "kx/configfile.h"
#include "kx/mapconfig/mapconfig.h"
#include "tokens.h"

namespace {

// Size of the buffer that Value hands to GetString for each entry.
constexpr uint32_t kValueBytes = 65000;
// A longer DB_NAME makes ReadPlaceDatabase fail; it is not cut to fit.
constexpr size_t kDbNameChars = 254;
// Converter names are cut to this length before kxConverterNumber looks them up.
constexpr size_t kInterpreterChars = 29;
constexpr int32_t kDefaultLanguage = 40;

// The format must take exactly one int, since n is the sole argument. Key("%d_ADD_FLDS", 3) gives
// "3_ADD_FLDS"; a key of more than 63 characters would be cut.
std::string Key(const char* format, int32_t n) {
  char key[64];
  std::snprintf(key, sizeof key, format, n);
  return key;
}

// First index is the affix kind (0 prefixes, 1 suffixes, 2 types), second is the half of the list.
// The row order has to match the kind number that ReadAffixes passes on to SetAffixes.
const char* const kAffixKeys[3][2] = {
    {"%d_PREFIXES", "%d_A_PREFIXES"}, {"%d_SUFFIXES", "%d_A_SUFFIXES"}, {"%d_TYPES", "%d_A_TYPES"}};

// Reads "count a b a b ..." pairs; never past the tokens, missing numbers 0.
template <typename F>
bool ForEachPair(kxCTokenizer& t, F f) {
  // The count is an upper limit. For "3 1 5 2" f gets (1, 5), then (2, 0) because the partner is
  // missing, and the walk ends there with true.
  const int32_t count = kxTokenInt(kxNextTokenOrNull(t));
  for (int32_t i = 0; i < count; ++i) {
    const char* a = kxNextTokenOrNull(t);
    if (!a) break;
    const char* b = kxNextTokenOrNull(t);
    if (!f(kxTokenInt(a), kxTokenInt(b))) return false;
    if (!b) break;
  }
  return true;
}

}  // namespace

// Tells whether the entry holds any text, so an absent key and an empty value look the same to the
// caller. out is overwritten in every case; with a null file it ends up empty whatever def says.
bool kxCPlaceSearchConfig::Value(ConfigFile* file, const char* section, const char* key,
                                 std::string& out, const char* def) {
  out.assign(kValueBytes, '\0');
  if (file) file->GetString(section, key, def, out.data(), kValueBytes);
  // GetString leaves a C string in the oversized buffer. Cutting at its end gives out a true size,
  // on which comparisons such as value == "USA" depend.
  out.resize(std::strlen(out.c_str()));
  return !out.empty();
}

// Turns "#name" into a path below the map's layersFolder. One leading backslash is dropped so that
// the name can be joined to the folder. False, with path empty, means that value is no reference,
// that its name was refused, or that InImagePath gave nothing.
bool kxCPlaceSearchConfig::ResolveFileRef(const char* value, std::string& path) {
  path.clear();
  std::string name;
  if (!value || value[0] != '#' || !kxCheckConfiguredName(value + 1, name)) return false;
  if (!name.empty() && name[0] == '\\') name.erase(0, 1);
  path = m_setup.InImagePath(m_map.layersFolder + name);
  return !path.empty();
}

// Returns the whole file as text. nullopt stands for an unusable reference, a file that does not
// open and a failed read alike.
std::optional<std::string> kxCPlaceSearchConfig::ReadFileRef(const char* value) {
  std::string path;
  if (!ResolveFileRef(value, path)) return std::nullopt;
  kxHookFile file(path.c_str());
  if (!file.Ok()) return std::nullopt;
  std::string text(file.Size(), '\0');
  if (!file.ReadAt(0, text.data(), file.Size())) return std::nullopt;
  return text;
}

// Gives the order for a configured name or for a "#file" table. looked receives the number as
// found, while the return value replaces 2 by 0: a name that yields 2 sets *looked to 2 and
// returns 0. ReadGroups keeps both numbers, in collationKind and sortOrder.
uint16_t kxCPlaceSearchConfig::SortOrder(const std::string& value, uint16_t* looked) {
  int32_t order = 0;
  if (!value.empty() && value[0] == '#') {
    std::string path;
    // Only a name relative to the map's folder: no root, drive or "..".
    const char c = value.size() > 1 ? value[1] : 0;
    // value[1] is the first character after '#', and value[2] is where a drive's colon would
    // stand, as in "#C:x". A leading backslash is refused here although ResolveFileRef would strip
    // it.
    const bool absolute = c == '\\' || c == '/' || (value.size() > 2 && value[2] == ':');
    order = !absolute && ResolveFileRef(value.c_str(), path)
                ? m_setup.SortOrderFromFile(path.c_str())
                : -1;
    if (order < 0) order = 0;  // the table did not load: no case
  } else {
    order = m_setup.SortOrderByName(value.c_str());
  }
  if (looked) *looked = static_cast<uint16_t>(order);
  return static_cast<uint16_t>(order == 2 ? 0 : order);
}

// Hands one affix list of group n to m_setup. If the plain key is missing nothing is set, and for
// kind 0 the apostrophe option is skipped too. A referenced file that cannot be read is passed on
// as a null text and not reported.
void kxCPlaceSearchConfig::ReadAffixes(int32_t n, int32_t kind, kxGroupInfo_t& group) {
  if (kind < 0 || kind > 2) return;
  std::string first, second;
  if (!Value(m_map.main, "GROUPS", Key(kAffixKeys[kind][0], n).c_str(), first)) return;
  std::optional<std::string> text1 =
      first[0] == '#' ? ReadFileRef(first.c_str()) : std::optional<std::string>(first);
  std::string firstPath, secondPath;
  // Only a value starting with '#' resolves, so a list written out in the configuration leaves
  // firstPath empty.
  ResolveFileRef(first.c_str(), firstPath);
  const bool hasSecond = Value(m_map.main, "GROUPS", Key(kAffixKeys[kind][1], n).c_str(), second);
  std::optional<std::string> text2;
  if (hasSecond) {
    text2 = second[0] == '#' ? ReadFileRef(second.c_str()) : std::optional<std::string>(second);
    ResolveFileRef(second.c_str(), secondPath);
  }
  // Lists from files are shared under a key naming both halves.
  std::string key = firstPath;
  // A literal second half goes into the key as its own text. Two groups with the same first file
  // but different second halves therefore get different keys and do not share a list.
  if (hasSecond) key += "|" + (secondPath.empty() ? second : secondPath);
  m_setup.SetAffixes(group, text1 ? text1->c_str() : nullptr, text2 ? text2->c_str() : nullptr,
                     kind, first[0] == '#', key.c_str());
  if (kind == 0)
    m_setup.SetApostropheAsSpace(
        group, m_map.main->GetInt("GROUPS", Key("%d_PREF_APOSTROPHE_AS_SPACE", n).c_str(), 0));
}

// Fills records from firstGroup on in three passes: the configured groups, one group for the
// layers from mainLayers up, and one group for each layer whose mark is still 0. Running out of
// records returns at once and leaves m_firstGroup, m_groupCount and *groupCount as they were; a
// parsing failure still stores the count before false is returned.
bool kxCPlaceSearchConfig::ReadGroups(kxLayerInfo_t* layers, kxGroupInfo_t* groups,
                                      uint16_t groupCapacity, uint16_t firstGroup,
                                      uint16_t* groupCount) {
  ConfigFile* main = m_map.main;
  if (!main || !layers || !groups || firstGroup > groupCapacity) return false;
  const uint8_t newLogic = static_cast<uint8_t>(main->GetInt("GROUPS", "NEW_DB_FLD_LOGIC", 0));
  const int32_t configured = main->GetInt("GROUPS", "NUMBER", 0);
  // Indexed by the layer's number within this map, not by its position in layers.
  std::vector<uint8_t> marks(m_map.layerCount, 0);
  uint16_t count = 0;
  bool ok = true;
  // The next group record; none when the catalogue's 16-bit count is full.
  auto next = [&]() -> kxGroupInfo_t* {
    // The sum is formed as int and cannot wrap at 65536. next does not advance count; its callers
    // do that once they have used firstGroup + count as the group's number.
    if (firstGroup + count >= groupCapacity) return nullptr;
    kxGroupInfo_t* g = &groups[firstGroup + count];
    g->ClearLayers();
    g->mapIndex = m_map.mapIndex;
    return g;
  };
  std::string value;
  for (int32_t n = 0; n < configured && ok; ++n) {
    // Entries must be numbered without gaps: the first missing or empty one ends the list, even if
    // NUMBER promises more.
    if (!Value(main, "GROUPS", Key("%d", n).c_str(), value)) break;
    kxGroupInfo_t* g = next();
    if (!g) return false;
    ok = m_setup.ParseGroup(*g, value.c_str(), marks.data(), layers, m_map.layerCount,
                            static_cast<uint16_t>(firstGroup + count), m_map.firstLayer);
    // Counted before ok is tested, so the stored count includes a record whose parsing failed.
    ++count;
    if (!ok) break;
    if (Value(main, "GROUPS", Key("%d_ADD_FLDS", n).c_str(), value))
      ok = m_setup.SetAddedFields(*g, value.c_str());
    g->newFieldLogic = newLogic;
    g->addressInfo =
        static_cast<uint8_t>(main->GetInt("GROUPS", Key("%d_ADDRESS_INFO", n).c_str(), 0));
    g->properlySorted =
        static_cast<uint8_t>(main->GetInt("GROUPS", Key("%d_PROPERLY_SORTED", n).c_str(), 0));
    Value(main, "GROUPS", Key("%d_SORT_ORDER", n).c_str(), value, "NO_CASE");
    g->sortOrder = SortOrder(value, &g->collationKind);
    for (int32_t kind = 0; kind < 3; ++kind) ReadAffixes(n, kind, *g);
  }
  if (ok) ok = m_setup.RegisterExternalDbs(m_map.mapIndex, main);

  // These layers are put into a configuration line of their own, so that ParseGroup can treat them
  // like a configured group. With mainLayers 3, layerCount 5, mapIndex 2 and no baseMap the line
  // is "2 POI_#2  3 ( 0 ) 4 ( 0 ) ".
  if (ok && m_map.mainLayers < m_map.layerCount) {
    // A groups line starts with its member count, then the group's name.
    char text[32];
    std::snprintf(text, sizeof text, "%d ", m_map.layerCount - m_map.mainLayers);
    std::string def = text;
    if (m_map.baseMap)
      std::snprintf(text, sizeof text, "POI_BASE  ");
    else
      std::snprintf(text, sizeof text, "POI_#%d  ", m_map.mapIndex);
    def += text;
    for (int32_t l = m_map.mainLayers; l < m_map.layerCount; ++l) {
      std::snprintf(text, sizeof text, "%d ( 0 ) ", l);
      def += text;
    }
    kxGroupInfo_t* g = next();
    if (!g) return false;
    ok = m_setup.ParseGroup(*g, def.c_str(), marks.data(), layers, m_map.layerCount,
                            static_cast<uint16_t>(firstGroup + count), m_map.firstLayer);
    ++count;
    if (ok && m_map.poi) {
      g->noNames = static_cast<uint8_t>(m_map.poi->GetInt("VARDO_DB", "NO_NAMES", 0));
      if (Value(m_map.poi, "CATEGORIES", "CAT_DISTRIBUTION", value))
        ok = m_setup.SetCategories(*g, value.c_str());
      Value(m_map.poi, "VARDO_DB", "SORT_ORDER", value, "NO_CASE");
      g->sortOrder = SortOrder(value, &g->collationKind);
    }
  }
  if (ok && m_map.poi)
    ok = m_setup.RegisterExternalDbs(m_map.mapIndex, m_map.poi) &&
         m_setup.BindImage(m_map.poi, m_map.mapIndex);

  // Every layer no group took is a group of its own.
  for (uint16_t l = 0; ok && l < m_map.layerCount; ++l) {
    if (marks[l]) continue;
    kxGroupInfo_t* g = next();
    if (!g) return false;
    // l counts within the map while layers covers all maps: with firstLayer 100, layer 4 is found
    // at 104.
    kxLayerInfo_t& layer = layers[m_map.firstLayer + l];
    // The number equals the record's index in groups, and it must be taken before count moves on.
    g->number = static_cast<uint16_t>(firstGroup + count);
    g->layers.push_back(static_cast<uint16_t>(m_map.firstLayer + l));
    g->layerRefs.push_back(layer.dbRef);
    g->kindClasses.push_back(static_cast<int16_t>(layer.layerClass));
    g->dbRef = static_cast<uint16_t>(layer.dbRef);
    g->SetName(layer.name ? layer.name : "");
    g->present = true;
    layer.group = g->number;
    ++count;
  }
  m_firstGroup = firstGroup;
  m_groupCount = count;
  if (groupCount) *groupCount = count;
  return ok;
}

// Reads DB_NAME and the TABLES section, then stamps a database index on the map's layers and
// groups. Each output pointer may be null. If DB_NAME is missing or too long, the outputs other
// than those stamps stay untouched.
bool kxCPlaceSearchConfig::ReadPlaceDatabase(kxLayerInfo_t* layers, kxGroupInfo_t* groups,
                                             int16_t dbIndex, std::string* dbPath,
                                             int16_t* poiIndex, int32_t* helpIndex,
                                             PlaceTables* tables, kxAddressInfo_t* simpleAddress) {
  ConfigFile* main = m_map.main;
  std::string value;
  bool ok = main && Value(main, "LAYERS", "DB_NAME", value) && value.size() <= kDbNameChars;
  if (ok) {
    const std::string resolved = m_setup.ResolvePath(value.c_str());
    // A name that does not resolve gives an empty path, not a failure.
    if (dbPath) *dbPath = resolved.empty() ? std::string() : m_setup.InImagePath(resolved);
    if (poiIndex) *poiIndex = m_map.poiIndex;
    if (helpIndex) *helpIndex = main->GetInt("LAYERS", "HELP_INDEX", -1);
    PlaceTables t;
    const struct {
      const char* key;
      kxTableDescription_t* out;
    } descriptions[] = {{"ZIP_TABLE", &t.postcode},
                        {"MARINE_TABLE", &t.marine},
                        {"EXTENDED_ADDR_INFO", &t.extendedAddress}};
    for (const auto& d : descriptions) {
      Value(main, "TABLES", d.key, value, "-1");
      // A bad description ends this loop and fails the read, yet the settings below are still read
      // and handed out through tables.
      if (!kxReadTableDescription(d.out, value.c_str())) {
        ok = false;
        break;
      }
    }
    Value(main, "TABLES", "ZIP_TABLE_SORT", value, "CASE");
    t.sortOrder = SortOrder(value);
    Value(main, "TABLES", "ZIPSTR_RULE", value, "OTHER");
    // Only the exact text "USA" selects 0. The sort order below works the same way: one exact text
    // gives 2, and everything else, including the default, gives 1.
    t.postcodeRule = value == "USA" ? 0 : 1;
    Value(main, "TABLES", "ZIP_TABLE_SORT_ORDER", value, "CI SE ST ZI");
    t.postcodeSortOrder = value == "CI ST SE ZI" ? 2 : 1;
    t.postcodeUsesPlaceIndex = main->GetInt("TABLES", "ZIP_TABLE_USE_PLACE_INDEX", 0) != 0;
    t.placeUsesPostcodeIndex = main->GetInt("TABLES", "PLACE_TABLE_USE_ZIP_INDEX", 0) != 0;
    if (tables) *tables = std::move(t);
    if (ok && simpleAddress) {
      *simpleAddress = kxAddressInfo_t{};
      if (Value(main, "SIMPLE_ADDRESS_INFO", "INFO", value))
        kxReadAddressTriples(simpleAddress, value.c_str());
      // Set last, because the reset and the parsing above could overwrite it.
      simpleAddress->firstGroup = static_cast<int16_t>(m_firstGroup);
    }
  }
  // The stamping also runs after a failure, with -1; layers store it as uint16_t and so hold
  // 65535.
  const int16_t index = ok ? dbIndex : int16_t{-1};
  for (uint16_t l = 0; layers && l < m_map.layerCount; ++l)
    layers[m_map.firstLayer + l].dbIndex = static_cast<uint16_t>(index);
  for (uint16_t g = 0; groups && g < m_groupCount; ++g) groups[m_firstGroup + g].dbIndex = index;
  return ok;
}

// An entry reads "!name! count group field group field ...". "!X! 2 0 3 1 4" gives converter X to
// field 3 of the map's first group and to field 4 of its second. Entries that do not begin with
// '!' are skipped. A name without a valid number or a refused registration returns false, and
// earlier registrations remain.
bool kxCPlaceSearchConfig::ReadFieldInterpreters(kxCFieldConverterTable* registry) {
  ConfigFile* main = m_map.main;
  if (!main || !registry) return false;
  const int32_t count = main->GetInt("FLDS_INTERPRETATORS", "NUMBER", 0);
  std::string value;
  for (int32_t n = 0; n < count; ++n) {
    Value(main, "FLDS_INTERPRETATORS", Key("%d", n).c_str(), value);
    const size_t open = value.find_first_not_of(" \t");
    if (open == std::string::npos || value[open] != '!') continue;
    const size_t close = value.find('!', open + 1);
    // Without a closing '!' the name runs to the end of the entry, and rest stays empty, so no
    // pair is registered. end is at least open + 1, which keeps the subtraction below from
    // wrapping.
    const size_t end = close == std::string::npos ? value.size() : close;
    const std::string name = value.substr(open + 1, std::min(end - open - 1, kInterpreterChars));
    const uint8_t number = kxConverterNumber(name.c_str());
    if (number >= kxCFieldConverterTable::kConverterCount) return false;
    std::string rest = end < value.size() ? value.substr(end + 1) : std::string();
    kxCTokenizer t(rest.data());
    if (!ForEachPair(t, [&](int32_t group, int32_t field) {
          return registry->SetConverter(static_cast<uint16_t>(m_firstGroup + group),
                                        static_cast<uint16_t>(field), number);
        }))
      return false;
  }
  // Same pairs, but with no name in front. A missing entry changes no visibility and counts as
  // success.
  if (!Value(main, "UNVISIBLE_FIELDS", "FIELDS", value)) return true;
  kxCTokenizer t(value.data());
  return ForEachPair(t, [&](int32_t group, int32_t field) {
    return registry->SetVisible(static_cast<uint16_t>(m_firstGroup + group),
                                static_cast<uint16_t>(field), 0);
  });
}

// Picks a file and a section, announces the count to PrepareFeatureTypes, then parses entry by
// entry. An entry that the added file lacks is taken from main. Having no types is a success; a
// bad entry makes the result false but the remaining ones are still parsed.
bool kxCPlaceSearchConfig::ReadFeatureTypes() {
  ConfigFile* main = m_map.main;
  if (!main) return false;
  std::unique_ptr<ConfigFile> added;
  for (const char* section : {"SEM_TYPES", "FEATURE_TYPES"}) {
    // The value carries a number and then a file name, so it is read once as a number for the
    // switch and once as text for the name.
    if (main->GetInt(section, "USE_ADD_FILE", 0) == 0) continue;
    std::string value;
    Value(main, section, "USE_ADD_FILE", value);
    kxCTokenizer t(value.data());
    kxNextTokenOrNull(t);  // the number is not used
    const char* name = kxNextTokenOrNull(t);
    const std::string resolved = name ? m_setup.ResolvePath(name) : std::string();
    if (!resolved.empty()) {
      added = std::make_unique<ConfigFile>();
      // Dropping the object makes everything below read main alone.
      if (!added->Open(m_setup.InImagePath(resolved).c_str())) added.reset();
    }
    // The first section with the switch on decides, even if its file could not be opened.
    break;
  }
  ConfigFile* types = added ? added.get() : main;
  const char* section = nullptr;
  int32_t count = 0;
  // SEM_TYPES wins whenever its count is not 0, and in each section the added file's count goes
  // before main's.
  for (const char* s : {"SEM_TYPES", "FEATURE_TYPES"}) {
    count = types->GetInt(s, "NUMBER", 0);
    if (count == 0 && added) count = main->GetInt(s, "NUMBER", 0);
    if (count != 0) {
      section = s;
      break;
    }
  }
  if (!section || count < 0) return true;
  if (!m_setup.PrepareFeatureTypes(m_map.mapIndex, count)) return false;
  bool ok = true;
  std::string value;
  for (int32_t n = 0; n < count; ++n) {
    const std::string key = Key("%d", n);
    if (!Value(types, section, key.c_str(), value) && added)
      Value(main, section, key.c_str(), value);
    if (!value.empty() && !m_setup.ParseFeatureType(m_map.mapIndex, n, value.c_str())) ok = false;
  }
  return ok;
}

// Without PH_DB the setup still runs, with the default language. Once PH_DB is given, GRP_REL is
// required and its absence returns false before any setup.
bool kxCPlaceSearchConfig::ReadPhonemes() {
  ConfigFile* main = m_map.main;
  if (!main) return false;
  std::string db, relation;
  if (!Value(main, "PHONEMAS", "PH_DB", db))
    return m_setup.SetupPhonemes("", m_map.mapIndex, "", kDefaultLanguage);
  const std::string resolved = m_setup.ResolvePath(db.c_str());
  const std::string path = resolved.empty() ? std::string() : m_setup.InImagePath(resolved);
  const bool hasRelation = Value(main, "PHONEMAS", "GRP_REL", relation);
  const int32_t language = main->GetInt("PHONEMAS", "LANGUAGE", kDefaultLanguage);
  if (!hasRelation) return false;
  return m_setup.SetupPhonemes(path.c_str(), m_map.mapIndex, relation.c_str(), language);
}
