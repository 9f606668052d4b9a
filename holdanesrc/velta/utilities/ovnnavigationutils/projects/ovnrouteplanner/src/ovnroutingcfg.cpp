// Routing configuration readers; see routeplanner/ovnroutingcfg.h.
#include "routeplanner/ovnroutingcfg.h"

#include <cstdio>
#include <string>
#include <cstdlib>
#include <cstring>

#include "ce/wstr.h"
#include "kx/configfile.h"
#include "kx/routing/planner.h"

namespace {

// The index is the mode number and the text is the mode's section name in "r_modes.cfg". The
// longest names have 17 characters, which with the terminator fit the 20 bytes of a row.
const char kModeNames[ovnRouteModeCount][ovnRouteModeNameChars] = {
    "QUICKEST",          "SHORTEST",          "AVOID_FWY",        "PREFER_FWY", "AVOID_TOLL_WAY",
    "SHORTEST_DIST_ATR", "LEAST_USE_FWY_ATR", "MOST_USE_FWY_ATR", "PEDESTRIAN"};

// The index is also the index into turnPenalty, so the order here must stay that of the header.
const char* const kTurnKeys[ovnTurnPenaltyCount] = {"FORWARD",   "SLIGHT_LEFT",   "LEFT",
                                                    "HARD_LEFT", "PSEUDO_U_TURN", "HARD_RIGHT",
                                                    "RIGHT",     "SLIGHT_RIGHT"};

// Shares its index with featureFactorA and featureFactorB.
const char* const kFeatureKeys[ovnFeatureFactorCount] = {
    "C_A", "INT_INT", "MANOEUVRE", "RAMP", "ROUND_ABOUT", "TOLL_WAY", "FERRY"};

// A list value holds at most this many tokens; larger counts only read
// missing tokens, so they are refused rather than looped over.
constexpr int32_t kMaxListTokens = static_cast<int32_t>(ovnRoutingCfgValueBytes / 2);
constexpr uint32_t kTokenBytes = 64;

// One value of a section at a time, read into a buffer of our own.
class ValueReader {
 public:
  // Only the section pointer is kept, so the name must outlive the reader.
  ValueReader(ConfigFile& file, const char* section) : m_file(file), m_section(section) {}

  // True when the key has a non-empty value.
  bool Get(const char* key) {
    m_file.GetString(m_section, key, "", m_value, sizeof(m_value));
    return m_value[0] != 0;
  }
  // Valid until the next Get, which overwrites the same buffer; Int leaves it alone.
  const char* Text() const { return m_value; }
  int32_t Int(const char* key, int32_t def) { return m_file.GetInt(m_section, key, def); }
  const char* Section() const { return m_section; }

 private:
  ConfigFile& m_file;
  const char* m_section;
  char m_value[ovnRoutingCfgValueBytes];
};

// Tokens of one value; a missing token reads as "".
class Tokens {
 public:
  // Works on its own copy of the text, so the ValueReader may fetch another key while the tokens
  // are still being read.
  explicit Tokens(const char* text) {
    std::snprintf(m_text, sizeof(m_text), "%s", text);
    m_cursor = kxCTokenizer(m_text);
  }
  const char* Next() {
    m_cursor.CopyToken(m_token, sizeof(m_token));
    return m_token;
  }
  // A missing token gives 0 here. For a denominator that 0 is what makes IsValid refuse the mode.
  int32_t NextInt() { return static_cast<int32_t>(std::strtol(Next(), nullptr, 10)); }
  double NextDouble() { return ce_atof(Next()); }

 private:
  char m_text[ovnRoutingCfgValueBytes];
  char m_token[kTokenBytes];
  kxCTokenizer m_cursor;
};

float AsFloat(const char* text) { return static_cast<float>(ce_atof(text)); }
char First(const char* text) { return text[0]; }
bool IsY(char c) { return c == 'Y' || c == 'y'; }
bool IsN(char c) { return c == 'N' || c == 'n'; }

// Scratch reading of one mode; `bad` marks what the file gets wrong beyond
// the validation rules (indexes outside the sets, range counts below 1).
struct ModeRead {
  ovnRouteModeCfg_t& cfg;
  int32_t sets;
  bool bad = false;
};

// PEN_SAME_DBREF without a Y or N keeps the value that Reset carried over: if QUICKEST says Y and
// SHORTEST lacks the key, SHORTEST gets 1 too. An unknown word for the ramps or the roundabout
// also keeps the carried value, while a missing key there sets 1 for ramps and 0 for the
// roundabout.
void ReadFlags(ValueReader& v, ModeRead& r) {
  ovnRouteModeCfg_t& c = r.cfg;
  if (v.Get("ALWAYS_PEN_RA")) c.alwaysPenRa = IsY(First(v.Text())) ? 1 : 0;
  if (v.Get("PEN_SAME_DBREF")) {
    if (IsN(First(v.Text()))) c.penSameDbRef = 0;
    if (IsY(First(v.Text()))) c.penSameDbRef = 1;
  }
  if (!v.Get("NOT_PEN_RAMPS")) {
    c.notPenRamps = 1;
  } else if (std::strcmp(v.Text(), "NOT_USE") == 0) {
    c.notPenRamps = 0;
  } else if (std::strcmp(v.Text(), "ANY") == 0) {
    c.notPenRamps = 1;
  } else if (std::strcmp(v.Text(), "BOTH") == 0) {
    c.notPenRamps = 2;
  }
  if (!v.Get("NOT_PEN_ROUNDABOUT") || std::strcmp(v.Text(), "NOT_USE") == 0) {
    c.notPenRoundabout = 0;
  } else if (std::strcmp(v.Text(), "ANY") == 0) {
    c.notPenRoundabout = 1;
  } else if (std::strcmp(v.Text(), "BOTH") == 0) {
    c.notPenRoundabout = 2;
  }
}

// An absent key leaves the value set by Reset, so Reset has to run on the configuration first.
void ReadPenalties(ValueReader& v, ModeRead& r) {
  ovnRouteModeCfg_t& c = r.cfg;
  if (v.Get("COUNTRY_BORDER_PENALTY")) c.countryBorderPenalty = AsFloat(v.Text());
  if (v.Get("TRAFFIC_ENTRY_PENALTY")) c.trafficEntryPenalty = AsFloat(v.Text());
  if (v.Get("FERRY_ENTRY_EXIT_PENALTY")) c.ferryPenalty = AsFloat(v.Text());
  if (v.Get("REAL_UTURN")) c.realUturnPenalty = AsFloat(v.Text());
  if (v.Get("GATE")) c.gatePenalty = AsFloat(v.Text());
  for (int32_t i = 0; i < ovnTurnPenaltyCount; ++i)
    if (v.Get(kTurnKeys[i])) c.turnPenalty[i] = AsFloat(v.Text());
  // The entry penalty switches the whole roundabout group on: without it the through and exit keys
  // are not even looked up.
  if (!v.Get("ROUND_ABOUT_ENTRY")) {
    c.hasRoundaboutPenalties = 0;
    return;
  }
  c.hasRoundaboutPenalties = 1;
  c.roundaboutPenalty[0] = AsFloat(v.Text());
  if (v.Get("ROUND_ABOUT_THRO")) c.roundaboutPenalty[1] = AsFloat(v.Text());
  if (v.Get("ROUND_ABOUT_EXIT")) c.roundaboutPenalty[2] = AsFloat(v.Text());
}

void ReadRoutingKeys(ValueReader& v, ModeRead& r) {
  ovnRouteModeCfg_t& c = r.cfg;
  if (v.Get("NODE_REPLACE_MODE")) c.nodeReplaceMode = IsY(First(v.Text())) ? 1 : 0;
  if (v.Get("FORBID_COUNTRY_BORDER")) {
    if (IsN(First(v.Text()))) c.forbidCountryBorder = 0;
    if (IsY(First(v.Text()))) c.forbidCountryBorder = 1;
  }
  // Only the single letter Y or y gives 0; a longer word such as "YES" gives 1.
  if (v.Get("BIDIR_OFTEN_CHANGE_DIR"))
    c.bidirChangeDir = (IsY(v.Text()[0]) && v.Text()[1] == 0) ? 0 : 1;
  if (v.Get("SMALL_PATH_LEN")) {
    c.hasSmallPathLen = 1;
    c.smallPathLen = ce_atof(v.Text());
  }
  if (v.Get("MIXED_MODE_SS_QTY")) c.mixedModeSsQty = static_cast<int16_t>(std::atoi(v.Text()));
  if (v.Get("SEARCH_SETS_USAGE")) {
    // Once the key is present, sets count as unused unless they are listed. With three sets, the
    // tokens 2, 0, 1.5, 2, 3 mean two pairs: set 0 gets 1.5, set 2 gets 3, and set 1 stays unused.
    for (ovnSearchSetUsage_t& s : c.searchSets) s = ovnSearchSetUsage_t{0.0, 0};
    Tokens t(v.Text());
    const int32_t count = t.NextInt();
    if (count < 0 || count > kMaxListTokens) r.bad = true;
    for (int32_t i = 0; i < count && i < kMaxListTokens; ++i) {
      const int32_t index = t.NextInt();
      const double value = t.NextDouble();
      // searchSets has exactly `sets` entries, so the index is checked before the write. A wrong
      // one spoils the mode, but the remaining pairs are still read.
      if (index < 0 || index >= r.sets) {
        r.bad = true;
        continue;
      }
      c.searchSets[index] = ovnSearchSetUsage_t{value, 1};
    }
  }
  // -1 stands for a missing key, so a -1 written in the file also keeps the default.
  int32_t n = v.Int("UDIR_EXTR_AFT_CNCT", -1);
  if (n != -1) c.udirExtrAftCnct = static_cast<int16_t>(n);
  n = v.Int("BIDIR_EXTR_AFT_CNCT", -1);
  if (n != -1) c.bidirExtrAftCnct = static_cast<int16_t>(n);
  // No test is needed here, since -1 is this field's own default.
  c.extrAftCnctMin = static_cast<int16_t>(v.Int("EXTR_AFT_CNCT_MIN", -1));
  if (v.Get("EXTR_AFT_CNCT_PERC")) c.extrAftCnctPerc = AsFloat(v.Text());
  n = v.Int("SS_QTY_FOR_EX_SIT", -1);
  if (n != -1) c.ssQtyForExSit = static_cast<int16_t>(n);
}

// A list shorter than the number of sets fills the rest with 0, not with the defaults: two sizes
// for three sets leave the third at 0.
void ReadLevelKeys(ValueReader& v, ovnRouteDistRangeCfg_t& range, int32_t sets) {
  if (v.Get("ICONT_SZS")) {
    Tokens t(v.Text());
    for (int32_t i = 0; i < sets; ++i)
      range.levels[i].icontSize = static_cast<int16_t>(t.NextInt());
  }
  if (v.Get("EXTR_QTY_AFT_FRST")) {
    Tokens t(v.Text());
    for (int32_t i = 0; i < sets; ++i)
      range.levels[i].extrQtyAftFrst = static_cast<int16_t>(t.NextInt());
  }
  // This key counts only in the ROUTING section and only for the first set. loadRouting does not
  // call ReadSolverTypes, so the other sets stay unidirectional there.
  if (std::strcmp(v.Section(), "ROUTING") == 0 && sets > 0 && v.Get("LST_ITR_SLV_TP"))
    range.levels[0].solverType = First(v.Text()) == 'B' ? 1 : 0;
}

// Reads the weights in one of two forms: lists per set when IT0_H_QTY exists, otherwise one
// fraction per set from the HWEIGHT keys. Returns false when a needed key is missing; loadRouting
// passes that on as a failure, while ReadRangeFrom ignores it.
bool ReadHeuristics(ValueReader& v, ovnRouteDistRangeCfg_t& range, int32_t sets) {
  char key[32];
  if (v.Get("IT0_H_QTY")) {
    for (int32_t i = 0; i < sets; ++i) {
      ovnRouteLevelCfg_t& level = range.levels[i];
      level.heuristics.clear();
      level.extrBefFrst.clear();
      std::snprintf(key, sizeof(key), "IT%d_H_QTY", i);
      if (!v.Get(key)) return false;
      const int32_t n = std::atoi(v.Text());
      // The cap bounds the loops below, since a value cannot hold more tokens than that.
      if (n <= 0 || n > kMaxListTokens) return false;
      std::snprintf(key, sizeof(key), "IT%d_H_NUM", i);
      const bool hasNum = v.Get(key);
      std::vector<int32_t> nums;
      {
        Tokens t(hasNum ? v.Text() : "");
        for (int32_t k = 0; k < n; ++k) nums.push_back(t.NextInt());
      }
      std::snprintf(key, sizeof(key), "IT%d_H_DEN", i);
      const bool hasDen = v.Get(key);
      if (hasDen) {
        Tokens t(v.Text());
        // Numerators and denominators pair up by position: 3, 1 and 4, 1 give the weights 3/4 and
        // 1/1.
        for (int32_t k = 0; k < n; ++k) level.heuristics.push_back({nums[k], t.NextInt()});
      }
      // One entry per weight, but only the first n - 1 come from the file; with three weights the
      // last entry stays 0.
      level.extrBefFrst.assign(static_cast<size_t>(n), 0);
      if (n >= 2 && hasNum && hasDen) {
        std::snprintf(key, sizeof(key), "IT%d_EXTR_BEF_FRST", i);
        if (v.Get(key)) {
          Tokens t(v.Text());
          for (int32_t k = 0; k < n - 1; ++k)
            level.extrBefFrst[k] = static_cast<int16_t>(t.NextInt());
        }
      }
      if (!hasNum || !hasDen) return false;
    }
    return true;
  }
  if (v.Get("HWEIGHT_NUMS")) {
    Tokens t(v.Text());
    for (int32_t i = 0; i < sets; ++i) {
      const int32_t num = t.NextInt();
      // A fresh level holds the single weight 1/1, and only the part named by the key changes.
      // Denominators 2 and 4 without HWEIGHT_NUMS give 1/2 and 1/4.
      if (!range.levels[i].heuristics.empty()) range.levels[i].heuristics[0].numerator = num;
    }
  }
  if (!v.Get("HWEIGHT_DENS")) return false;
  Tokens t(v.Text());
  for (int32_t i = 0; i < sets; ++i) {
    const int32_t den = t.NextInt();
    if (!range.levels[i].heuristics.empty()) range.levels[i].heuristics[0].denominator = den;
  }
  return true;
}

void ReadSolverTypes(ValueReader& v, ovnRouteDistRangeCfg_t& range, int32_t sets) {
  if (!v.Get("ITR_SLV_TP")) return;
  Tokens t(v.Text());
  for (int32_t i = 0; i < sets; ++i) {
    const char* token = t.Next();
    // A skipped token still uses up its place, so later letters keep to their own set: U, BB, b
    // gives set 0 unidirectional, leaves set 1 as it was and makes set 2 bidirectional.
    if (token[0] == 0 || token[1] != 0) continue;  // single letters only
    if (token[0] == 'B' || token[0] == 'b') range.levels[i].solverType = 1;
    if (token[0] == 'U' || token[0] == 'u') range.levels[i].solverType = 0;
  }
}

// Uses a ValueReader of its own, so the caller's current value survives. A section without any
// weight keys keeps the weights the range came with.
void ReadRangeFrom(ConfigFile& file, const char* section, ovnRouteDistRangeCfg_t& range,
                   int32_t sets) {
  ValueReader v(file, section);
  ReadLevelKeys(v, range, sets);
  ReadHeuristics(v, range, sets);
  ReadSolverTypes(v, range, sets);
}

bool OpenIn(ConfigFile& file, const char* folder, const char* name) {
  char path[ovnRoutingCfgValueBytes];
  if (!folder || !kxJoinPath(path, sizeof(path), folder, name)) return false;
  return file.Open(path);
}

}  // namespace

std::vector<ovnRouteLevelCfg_t> ovnDefaultRouteLevels(int32_t sets) {
  std::vector<ovnRouteLevelCfg_t> levels(static_cast<size_t>(sets > 0 ? sets : 0));
  if (!levels.empty()) levels[0].solverType = 1;
  return levels;
}

void ovnRouteModeCfg_t::Reset(int32_t sets) {
  // Saved first because the assignment below overwrites the whole object.
  const int32_t keepSame = penSameDbRef, keepRamps = notPenRamps, keepRa = notPenRoundabout;
  *this = ovnRouteModeCfg_t{};
  penSameDbRef = keepSame;
  notPenRamps = keepRamps;
  notPenRoundabout = keepRa;
  // One range without an upper limit, so a configuration that names no ranges covers all
  // distances.
  distRanges.assign(1, ovnRouteDistRangeCfg_t{ovnDefaultRouteLevels(sets), DBL_MAX});
  searchSets.assign(static_cast<size_t>(sets > 0 ? sets : 0), ovnSearchSetUsage_t{});
  // With 4 sets this is 3; the constructor's Reset(0) gives -1.
  ssQtyForExSit = static_cast<int16_t>(sets - 1);
}

bool ovnRouteModeCfg_t::IsValid(int32_t sets) const {
  if (distRanges.empty() || realUturnPenalty < 0.0f || gatePenalty < 0.0f) return false;
  for (float p : turnPenalty)
    if (p < 0.0f) return false;
  if (ssQtyForExSit > sets) return false;
  for (const ovnRouteDistRangeCfg_t& range : distRanges) {
    // A range needs a level for each set, as the levels are indexed by set number.
    if (static_cast<int32_t>(range.levels.size()) < sets) return false;
    for (const ovnRouteLevelCfg_t& level : range.levels)
      for (const ovnHeuristicWeight_t& w : level.heuristics)
        if (w.denominator == 0) return false;
  }
  return true;
}

ovnCRoutingModesConfig::ovnCRoutingModesConfig() {
  // Gives the modes one range and default penalties before the first Load; with 0 sets that range
  // has no levels.
  for (ovnRouteModeCfg_t& m : m_modes) m.Reset(0);
}

const char* ovnCRoutingModesConfig::GetModeName(int32_t mode) {
  return mode >= 0 && mode < ovnRouteModeCount ? kModeNames[mode] : nullptr;
}

const ovnRouteModeCfg_t& ovnCRoutingModesConfig::GetMode(int32_t mode) const {
  // A number outside the table gives the first mode, where GetModeName gives null.
  return m_modes[mode >= 0 && mode < ovnRouteModeCount ? mode : 0];
}

// Reads each mode into m_scratch and copies it to its place only after validation. From the first
// refused mode on nothing more is stored and the result is 0, which sends Load on to
// "routing.cfg".
int32_t ovnCRoutingModesConfig::loadModes(ConfigFile& file, int32_t sets) {
  bool allValid = true;
  for (int32_t m = 0; m < ovnRouteModeCount; ++m) {
    const char* section = kModeNames[m];
    ValueReader v(file, section);
    m_scratch.Reset(sets);
    ModeRead r{m_scratch, sets};
    ReadFlags(v, r);
    ReadPenalties(v, r);
    ReadRoutingKeys(v, r);
    const int32_t ranges = v.Int("DIST_QTY", 1);
    if (ranges < 1 || ranges > kMaxListTokens) r.bad = true;
    // The first range takes its keys from the mode's own section, the further ones from sections
    // such as QUICKEST_1 and QUICKEST_2.
    ReadRangeFrom(file, section, m_scratch.distRanges[0], sets);
    if (ranges > 1 && ranges <= kMaxListTokens) {
      v.Get("NEIGHBOUR_SZ");
      Tokens bounds(v.Text());
      for (int32_t k = 1; k < ranges; ++k) {
        // Each bound closes the range before the one being added. With DIST_QTY 3 and bounds 50
        // and 200, the ranges end at 50, at 200 and at DBL_MAX.
        m_scratch.distRanges.back().upperBound = bounds.NextDouble();
        ovnRouteDistRangeCfg_t range{ovnDefaultRouteLevels(sets), DBL_MAX};
        // The whole section name: a cut one would name another section.
        const std::string sub = std::string(section) + "_" + std::to_string(k);
        ReadRangeFrom(file, sub.c_str(), range, sets);
        m_scratch.distRanges.push_back(std::move(range));
      }
    }
    m_scratch.distRanges.back().upperBound = DBL_MAX;
    if (v.Get("SMALL_PATH_LEN")) {
      m_scratch.hasSmallPathLen = 1;
      m_scratch.smallPathLen = ce_atof(v.Text());
    }
    for (int32_t f = 0; f < ovnFeatureFactorCount; ++f) {
      if (!v.Get(kFeatureKeys[f])) continue;
      // Four numbers in the order A first, A second, B first, B second. A missing key keeps the
      // factors at 1, but a value that is too short sets the missing ones to 0.
      Tokens t(v.Text());
      m_scratch.featureFactorA[f].first = t.NextInt();
      m_scratch.featureFactorA[f].second = t.NextInt();
      m_scratch.featureFactorB[f].first = t.NextInt();
      m_scratch.featureFactorB[f].second = t.NextInt();
    }
    if (!allValid) continue;
    if (r.bad || !m_scratch.IsValid(sets)) {
      allValid = false;
      continue;
    }
    m_modes[m] = m_scratch;
  }
  return allValid ? 1 : 0;
}

// Builds one configuration from the MAN_PENALTY and ROUTING sections and gives it to all nine
// modes. Neither distance ranges nor feature factors are read here, so there is one unlimited
// range and the factors stay 1.
int32_t ovnCRoutingModesConfig::loadRouting(ConfigFile& file, int32_t sets) {
  m_scratch.Reset(sets);
  ModeRead r{m_scratch, sets};
  ValueReader penalties(file, "MAN_PENALTY");
  ReadFlags(penalties, r);
  ReadPenalties(penalties, r);
  ValueReader routing(file, "ROUTING");
  ReadRoutingKeys(routing, r);
  ReadLevelKeys(routing, m_scratch.distRanges[0], sets);
  const bool heuristics = ReadHeuristics(routing, m_scratch.distRanges[0], sets);
  if (r.bad || !m_scratch.IsValid(sets)) return 0;
  for (ovnRouteModeCfg_t& mode : m_modes) mode = m_scratch;
  return heuristics ? 1 : 0;
}

int32_t ovnCRoutingModesConfig::Load(const char* routingFolder, const char*, int32_t sets) {
  // Checked before any vector is sized by `sets`.
  if (sets < 0 || sets > ovnMaxRoutingSets) return 0;
  {
    ConfigFile modes;
    // A missing file and a refused mode both lead on to "routing.cfg".
    if (OpenIn(modes, routingFolder, "r_modes.cfg") && loadModes(modes, sets) == 1) return 1;
  }
  ConfigFile routing;
  if (!OpenIn(routing, routingFolder, "routing.cfg")) return 0;
  return loadRouting(routing, sets);
}

bool ovnApproximatedRoutingMap() {
  const kxCRoutingContext* c = kxCRoutingContext::Current();
  if (!c || !c->records) return false;
  for (uint16_t i = 0; i < c->mapCount; ++i)
    if (c->records[i].type == kxRouteMapApproximated) return true;
  return false;
}

int32_t ovnCSearchAreaConfig::Load(const char*, const char* baseMapFolder, int32_t) {
  // Without such a map this counts as success, and the area keeps its present values.
  if (!ovnApproximatedRoutingMap()) return 1;
  ConfigFile file;
  if (!OpenIn(file, baseMapFolder, "rte_bm.cfg")) return 0;
  ovnSearchAreaCfg_t read;
  // 0 as the default makes a missing key and a written 0 the same, and both are refused below. A
  // MAX_CONNECTS_QTY of 65536 also ends up as 0 in 16 bits.
  read.initialRadius = file.GetInt("SEARCH_AREA", "INITIAL_RADIUS", 0);
  read.increaseVal = file.GetInt("SEARCH_AREA", "INCREASE_VAL", 0);
  read.maxSize = file.GetInt("SEARCH_AREA", "MAX_SIZE", 0);
  read.maxConnectsQty = static_cast<uint16_t>(file.GetInt("SEARCH_AREA", "MAX_CONNECTS_QTY", 0));
  if (read.initialRadius == 0 || read.increaseVal == 0 || read.maxSize == 0 ||
      read.maxConnectsQty == 0)
    return 0;
  // Copied only when all four values are usable, so a refused file leaves the previous area in
  // force.
  m_area = read;
  return 1;
}

ovnCSearchAreaConfig& ovnGetSearchAreaConfig() {
  // Built at the first call; later calls return the same object with what the last Load left in
  // it.
  static ovnCSearchAreaConfig reader;
  return reader;
}

ovnCRoutingModesConfig& ovnGetRoutingModesConfig() {
  static ovnCRoutingModesConfig reader;
  return reader;
}

int32_t ovnRunRoutingConfigReaders(const char* routingFolder, const char* baseMapFolder,
                                   int32_t sets) {
  if (sets < 0 || sets > ovnMaxRoutingSets) return 0;
  for (int32_t i = 0; i < kxCfgReaderList::GetCount(); ++i) {
    kxCCfgReader* reader = kxCfgReaderList::GetAt(i);
    // A null entry ends the walk and counts as success.
    if (!reader) break;
    // Readers of this kind get both folders. Through Read the search area reader would look for
    // "rte_bm.cfg" in the routing folder instead of the base map folder.
    auto* routing = dynamic_cast<ovnRoutingConfigReader*>(reader);
    const int32_t ok = routing ? routing->Load(routingFolder, baseMapFolder, sets)
                               : reader->Read(routingFolder, sets);
    // Readers that ran before the failing one keep what they have loaded.
    if (ok == 0) return 0;
  }
  return 1;
}
