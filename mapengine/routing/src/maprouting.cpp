/*
 * Reads a map's routing settings from its main file into one record: the map type, the routing
 * layers with their directions and penalties, the sets, and the bit positions of the arc
 * attributes. The type decides which readers run, and the attribute layout comes last, for every
 * type, once those have passed. Layer numbers in the file are relative to the map's first layer,
 * which is added as they are read. The readers write as they go, so a false result can leave the
 * record partly filled.
 */
#include "kx/routing/maprouting.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cfgtext.h"
#include "kx/mapconfig/mapinfo.h"

namespace {

// The position of a name is its attribute index, used by the layout tables and the kxAttr
// constants, so the order must not change on its own.
const char* const kAttrNames[kxArcAttrCount] = {
    "LANE_CAT",       "SPEED_CAT",      "MULTIDIGIT", "CONTRACC",   "AR_TRAFF",   "RAMP",
    "TOLLWAY",        "INTERINTER",     "MANEUVER",   "ROUNDABOUT", "FERRY",      "PAVED",
    "ST_BIFURCATION", "EN_BIFURCATION", "DIVIDER",    "INPROCDATA", "JUNCTIONNM", "PRIVATE",
    "TIMEDAY",        "AR_TRUCKS",      "AR_PEDEST",  "ST_BND",     "RDS"};

int32_t AttrIndex(const char* name) {
  for (int32_t i = 0; i < kxArcAttrCount; ++i)
    if (std::strcmp(kAttrNames[i], name) == 0) return i;
  return -1;
}

// The name must be in kAttrNames: for any other, AttrIndex gives -1 and the write would land
// before the table. The field's members take the parameters in reverse order.
void Put(kxArcAttrField_t* table, const char* name, uint8_t byte, uint8_t offset, uint8_t width,
         uint8_t value) {
  table[AttrIndex(name)] = {value, width, offset, byte};
}

// Reads `count` numbers into out (each + add); missing numbers read 0.
void ReadNumbers(kxCTokenizer& t, int32_t count, int16_t* out, int32_t add) {
  for (int32_t i = 0; i < count; ++i) {
    char* tok = kxrt::NextToken(t);
    out[i] = static_cast<int16_t>((tok ? std::atoi(tok) : 0) + add);
  }
}

}  // namespace

const char* kxArcAttrName(int32_t index) {
  return index >= 0 && index < kxArcAttrCount ? kAttrNames[index] : nullptr;
}

void kxArcAttrLayout_t::Clear() {
  // The absent offset fails the range check in kxSegmentAttrValue, so an attribute that is not
  // placed later reads as its stored value, here 0.
  for (int32_t i = 0; i < kxArcAttrCount; ++i) main[i] = m[i] = {0, 1, kxArcAttrAbsent, 0};
  std::memset(defaults, 0, sizeof defaults);
}

void kxArcAttrLayout_t::SetBuiltIn() {
  Clear();
  // Each default byte is the sum of its fields' values below: 35 for the m table is AR_TRAFF 1,
  // AR_TRUCKS 2 and PAVED 32. They have to change together.
  defaults[0] = 5;
  defaults[1] = 3;
  defaults[3] = 35;
  Put(main, "SPEED_CAT", 0, 0, 3, 5);
  Put(main, "ST_BIFURCATION", 0, 3, 1, 0);
  Put(main, "EN_BIFURCATION", 0, 4, 1, 0);
  Put(main, "INTERINTER", 0, 5, 1, 0);
  Put(main, "CONTRACC", 0, 6, 1, 0);
  Put(main, "ROUNDABOUT", 0, 7, 1, 0);
  Put(main, "AR_TRAFF", 1, 0, 1, 1);
  Put(main, "AR_TRUCKS", 1, 1, 1, 1);
  Put(main, "MANEUVER", 1, 2, 1, 0);
  Put(main, "TOLLWAY", 1, 3, 1, 0);
  Put(main, "TIMEDAY", 1, 4, 1, 0);
  Put(main, "RDS", 1, 5, 1, 0);
  Put(main, "RAMP", 1, 6, 1, 0);
  Put(main, "ST_BND", 1, 7, 1, 0);
  // Gets no bits in this layout, so it reads as 1 on every segment.
  main[kxAttrArPedest].value = 1;
  Put(m, "AR_TRAFF", 0, 0, 1, 1);
  Put(m, "AR_TRUCKS", 0, 1, 1, 1);
  Put(m, "LANE_CAT", 0, 2, 2, 0);
  Put(m, "INPROCDATA", 0, 4, 1, 0);
  Put(m, "PAVED", 0, 5, 1, 1);
  Put(m, "JUNCTIONNM", 0, 6, 1, 0);
  Put(m, "MULTIDIGIT", 0, 7, 1, 0);
  m[kxAttrSpeedCat].value = 5;
  m[kxAttrArPedest].value = 1;
}

void kxSuperArcRecord::Init(kxSuperArcRecord* r) {
  r->set = 0;
  r->mapIndex = -1;
  r->superArcLayer = 0xFFFF;
  r->connectLayer = 0xFFFF;
}

// The position also indexes the directions and penalties of the layer.
int32_t kxMapRouting_t::FindRoutingLayer(int16_t layer) const {
  for (int32_t i = 0; i < layerCount && i < 9; ++i)
    if (layers[i] == layer) return i;
  return -1;
}

int32_t kxMapRouting_t::GetRoutingLayer(int32_t position) const {
  return position >= 0 && position < layerCount && position < 9 ? layers[position] : -1;
}

bool kxMapRouting_t::FindAltLayer(int16_t layer, int32_t* position) const {
  for (int32_t i = 0; i < altCount && i < 9; ++i) {
    if (altLayers[i] == layer) {
      if (position) *position = i;
      return true;
    }
  }
  return false;
}

bool kxReadRoutingLayers(const kxRoutingSectionReader& r, kxMapRouting_t* rec) {
  kxrt::ValueReader v(r.file);
  if (!v.Get("ROUTING", "ROUTING_GRP")) return false;
  {
    // The first number is the count: "3 0 1 2" with first layer 10 gives layers 10, 11 and 12.
    kxCTokenizer t(v.Text());
    char* tok = kxrt::NextToken(t);
    int32_t n = tok ? std::atoi(tok) : 0;
    if (n < 1 || n > 9 || n > r.layerCount) return false;
    rec->layerCount = static_cast<uint16_t>(n);
    ReadNumbers(t, n, rec->layers, r.firstLayer);
  }
  for (int32_t& d : rec->directions) d = 2;
  if (v.Get("ROUTING", "LAY_DIRS")) {
    const char* p = v.Text();
    // Letters may stand together or apart, and a short list is allowed: "FB" for three layers
    // gives 0, 1 and the preset 2.
    for (int32_t i = 0; i < rec->layerCount; ++i) {
      while (*p == ' ' || *p == '\t') ++p;
      if (!*p) break;
      switch (*p++) {
        case 'F': rec->directions[i] = 0; break;
        case 'B': rec->directions[i] = 1; break;
        case 'N': rec->directions[i] = 2; break;
        case 'P': rec->directions[i] = 3; break;
        default: return false;
      }
    }
  }
  if (!v.Get("ROUTING", "ROUTING_SETS")) return false;
  {
    kxCTokenizer t(v.Text());
    char* tok = kxrt::NextToken(t);
    int32_t n = tok ? std::atoi(tok) : 0;
    if (n < 0 || n > 9) return false;
    rec->setCount = static_cast<uint16_t>(n);
    ReadNumbers(t, n, rec->setLimits, 0);
  }
  // Takes as many layers as there are sets, so ROUTING_SETS has to be read before.
  if (rec->type == kxRouteMapDetail) {
    if (!v.Get("ROUTING", "RDB_LAYERS")) return false;
    kxCTokenizer t(v.Text());
    ReadNumbers(t, rec->setCount, rec->setLayers, r.firstLayer);
  }
  // Frees the array of an earlier read, so penalties must be null or come from new[] on entry.
  delete[] rec->penalties;
  rec->penalties = new (std::nothrow) kxPenalty_t[rec->layerCount];
  if (!rec->penalties) return false;
  for (int32_t i = 0; i < rec->layerCount; ++i) rec->penalties[i] = {0, 1};
  if (v.Get("ROUTING", "PENALTY")) {
    kxCTokenizer t(v.Text());
    char* tok = kxrt::NextToken(t);
    // The first number is the factor shared by all layers: "10 5 7" for two layers gives {5, 10}
    // and {7, 10}. Fewer values than layers fail the read.
    int32_t factor = tok ? static_cast<int32_t>(std::atol(tok)) : 0;
    int32_t filled = 0;
    while (filled < rec->layerCount && (tok = kxrt::NextToken(t)) != nullptr)
      rec->penalties[filled++] = {static_cast<int32_t>(std::atol(tok)), factor};
    if (filled < rec->layerCount) return false;
  }
  if (!v.Get("ROUTING", "PRIM_LS_QTY")) return false;
  rec->primaryLevels = static_cast<int16_t>(std::atoi(v.Text()));
  // A missing key means right-hand driving; a value starting with anything but Y or N fails the
  // read.
  if (!v.Get("ROUTING", "IS_RIGHT_SIDE_MOVING") || v.Text()[0] == 'Y' || v.Text()[0] == 'y') {
    rec->rightSide = 1;
  } else if (v.Text()[0] == 'N' || v.Text()[0] == 'n') {
    rec->rightSide = 0;
  } else {
    return false;
  }
  rec->countryCode = 0xFFFFFFFFu;
  // Up to four characters, upper case, the first in the lowest byte: "us" gives 0x5355. A missing
  // or longer value keeps all bits set.
  if (v.Get("ROUTING", "COUNTRY_CODE") && std::strlen(v.Text()) < 5) {
    uint32_t code = 0;
    const char* s = v.Text();
    for (int32_t i = 0; s[i]; ++i)
      code |= static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(s[i]))) << (8 * i);
    rec->countryCode = code;
  }
  rec->coopProcessId = static_cast<uint8_t>(v.Int("ROUTING", "COOP_PROC_ID", 0));
  return true;
}

namespace {

// A layer key with its "present" flag: TOD_LAYER / IS_TOD_DATA_PRESENT.
bool ReadFlaggedLayer(kxrt::ValueReader& v, const kxRoutingSectionReader& r, const char* key,
                      const char* flagKey, int16_t* layer, int32_t* flag) {
  // A missing key is no error: the layer becomes -1 and the flag is not written.
  if (!v.Get("ROUTING", key)) {
    *layer = -1;
    return true;
  }
  // Parsed before the flag is read, since that read overwrites the shared text buffer.
  int32_t n = std::atoi(v.Text());
  if (n < 0 || n >= r.layerCount) return false;
  *layer = static_cast<int16_t>(n + r.firstLayer);
  *flag = v.Get("ROUTING", flagKey) && (v.Text()[0] == 'Y' || v.Text()[0] == 'y');
  return true;
}

}  // namespace

bool kxReadDetailLayers(const kxRoutingSectionReader& r, kxMapRouting_t* rec) {
  kxrt::ValueReader v(r.file);
  // ALT_LAYS may be missing, but if it is there its count must be 1 to 9 and not above the map's
  // layer count.
  rec->altCount = 0;
  if (v.Get("ROUTING", "ALT_LAYS")) {
    kxCTokenizer t(v.Text());
    char* tok = kxrt::NextToken(t);
    int32_t n = tok ? std::atoi(tok) : 0;
    if (n < 1 || n > 9 || n > r.layerCount) return false;
    rec->altCount = static_cast<uint16_t>(n);
    ReadNumbers(t, n, rec->altLayers, r.firstLayer);
  }
  if (!ReadFlaggedLayer(v, r, "TOD_LAYER", "IS_TOD_DATA_PRESENT", &rec->todLayer, &rec->todPresent))
    return false;
  if (!ReadFlaggedLayer(v, r, "SPEED_LIM_LAYER", "IS_SPEED_LIM_DATA_PRESENT", &rec->speedLimitLayer,
                        &rec->speedLimitPresent))
    return false;
  rec->minRoutingSet = static_cast<int16_t>(v.Int("ROUTING", "MIN_SS_FOR_ROUTING", 0));
  return true;
}

bool kxReadSuperArcLayers(const kxRoutingSectionReader& r, kxSuperArcRecord* sa) {
  // The record takes one map only: a second call fails, also after a first one that failed,
  // because the mark is set before anything is read.
  if (!sa || sa->set) return false;
  sa->set = 1;
  sa->mapIndex = static_cast<int16_t>(r.mapIndex);
  kxrt::ValueReader v(r.file);
  if (!v.Get("ROUTING", "SUPER_ARC_LAYS")) return false;
  kxCTokenizer t(v.Text());
  char* tok = kxrt::NextToken(t);
  if (!tok || std::atoi(tok) != 1) return false;
  tok = kxrt::NextToken(t);
  sa->superArcLayer = static_cast<uint16_t>((tok ? std::atoi(tok) : 0) + r.firstLayer);
  int32_t cp = v.Int("ROUTING", "CONNECT_POINTS", 0);
  // 0 also stands for a missing key, so the map's first layer cannot be given here.
  if (cp == 0) return false;
  sa->connectLayer = static_cast<uint16_t>(cp + r.firstLayer);
  return true;
}

// Sections 0 to 2 are RTE1 to RTE3 and fill one byte each of the main table; section 3 is RTE_M
// and fills the m table. The keys 0, 1, 2 and so on place their attributes from the lowest bit up,
// until a key is missing.
bool kxReadArcAttrSection(const kxRoutingSectionReader& r, kxArcAttrLayout_t* layout,
                          int32_t section) {
  char name[16];
  if (section == 3)
    std::snprintf(name, sizeof name, "RTE_M");
  else
    std::snprintf(name, sizeof name, "RTE%d", section + 1);
  kxrt::ValueReader v(r.file);
  uint8_t def = static_cast<uint8_t>(v.Int(name, "DEF_VAL", 65535));
  layout->defaults[section] = def;
  kxArcAttrField_t* table = section == 3 ? layout->m : layout->main;
  uint8_t byte = section == 3 ? 0 : static_cast<uint8_t>(section);
  uint32_t offset = 0;
  char key[16];
  for (int32_t k = 0;; ++k) {
    std::snprintf(key, sizeof key, "%d", k);
    if (!v.Get(name, key)) break;
    kxCTokenizer t(v.Text());
    char* attr = kxrt::NextToken(t);
    char* w = kxrt::NextToken(t);
    int32_t index = attr ? AttrIndex(attr) : -1;
    int32_t width = w ? std::atoi(w) : 0;
    // The widths of a section must fit into one byte together. An unknown attribute name fails the
    // whole section.
    if (index < 0 || width < 0 || width > 8 || offset + width > 8) return false;
    // An attribute's default is cut from DEF_VAL at its own bits: with DEF_VAL 5, a first field of
    // width 3 gets 5 and a following one of width 1 gets 0.
    uint8_t value = width == 0 ? 0 : static_cast<uint8_t>((def >> offset) & ((1u << width) - 1));
    table[index] = {value, static_cast<uint8_t>(width), static_cast<uint8_t>(offset), byte};
    offset += width;
  }
  return true;
}

bool kxReadArcAttrLayout(const kxRoutingSectionReader& r, kxMapRouting_t* rec) {
  // 65535 does not fit a byte, so it can mark a missing DEF_VAL; without one in RTE1 the built-in
  // layout applies.
  if (r.file && r.file->GetInt("RTE1", "DEF_VAL", 65535) == 65535) {
    rec->layout.SetBuiltIn();
    return true;
  }
  // Attributes that no section names must end up absent rather than keep earlier positions.
  rec->layout.Clear();
  if (!kxReadArcAttrSection(r, &rec->layout, 0) || !kxReadArcAttrSection(r, &rec->layout, 1) ||
      !kxReadArcAttrSection(r, &rec->layout, 3))
    return false;
  // RTE3 is optional and is read only if it has a DEF_VAL.
  if (r.file->GetInt("RTE3", "DEF_VAL", 65535) != 65535)
    return kxReadArcAttrSection(r, &rec->layout, 2);
  return true;
}

bool kxReadMapRouting(const kxRoutingSectionReader& r, kxMapRouting_t* rec,
                      kxSuperArcRecord* superArc) {
  if (!rec) return false;
  kxrt::ValueReader v(r.file);
  bool has = v.Get("ROUTING", "RTE_MAP_TYPE");
  // A map without a type is tried as a detail map.
  if (!has || std::strcmp(v.Text(), "DETAIL") == 0) {
    rec->type = kxRouteMapDetail;
    // Failing here only makes the map one without routing, and the read goes on. Once the routing
    // layers are in, bad detail layers fail the whole read.
    if (!kxReadRoutingLayers(r, rec)) {
      rec->type = kxRouteMapNone;
    } else if (!kxReadDetailLayers(r, rec)) {
      return false;
    }
  } else if (std::strcmp(v.Text(), "APPROXIMATED") == 0) {
    rec->type = kxRouteMapApproximated;
    // An approximated map has no such fallback: both parts must be read.
    if (!kxReadRoutingLayers(r, rec) || !kxReadSuperArcLayers(r, superArc)) return false;
  } else {
    rec->type = kxRouteMapNone;
  }
  return kxReadArcAttrLayout(r, rec);
}

bool kxReadMapRouting(kxCMapInfoReader* reader, uint16_t mapIndex, kxMapRouting_t* rec,
                      kxSuperArcRecord* superArc) {
  if (!reader || mapIndex >= reader->MapCount()) return false;
  kxRoutingSectionReader r{reader->GetMainFile(mapIndex, 0), mapIndex,
                           reader->GetFirstLayer(mapIndex), reader->GetLayerCount(mapIndex)};
  if (!r.file) return false;
  return kxReadMapRouting(r, rec, superArc);
}
