// Layer control areas: parsing, the per-map lists, the choice of an area for
// a view and the switching of layers; the engine options; small helpers.
#include "kx/maps/layerareas.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "kx/mapconfig/scales.h"
#include "kx/pool.h"
#include "kx/view/map_axes.h"

// ---------------------------------------------------------------- options

namespace {

// The field widths are part of the interface: the getter and setter copy exactly that many bytes,
// so the caller's buffer must match, for example a uint16_t for option 2.
struct Options {
  uint8_t scaleSlot = 3;
  uint16_t noFallback = 1;
  uint32_t option3 = 0;
  uint32_t option5 = 0;
  uint8_t option6 = 1;
  uint32_t units = 2;
};
Options g_options;

}  // namespace

void kxResetEngineOptions() { g_options = Options(); }

// An unknown id leaves the buffer as it was, so callers should preset it.
void kxGetEngineOption(int32_t id, void* buffer) {
  if (!buffer) return;
  switch (id) {
    case 0: std::memcpy(buffer, &g_options.scaleSlot, 1); break;
    case 2: std::memcpy(buffer, &g_options.noFallback, 2); break;
    case 3: std::memcpy(buffer, &g_options.option3, 4); break;
    case 5: std::memcpy(buffer, &g_options.option5, 4); break;
    case 6: std::memcpy(buffer, &g_options.option6, 1); break;
    case 7: std::memcpy(buffer, &g_options.units, 4); break;
    default: break;
  }
}

// Option 2 is copied into a set by kxLayerAreaSetInit, so changing it affects only sets
// initialised later. Option 0 is read at every kxLayerAreaSetChoose and takes effect at once.
void kxSetEngineOption(int32_t id, const void* buffer) {
  if (!buffer) return;
  switch (id) {
    case 0: std::memcpy(&g_options.scaleSlot, buffer, 1); break;
    case 2: std::memcpy(&g_options.noFallback, buffer, 2); break;
    case 5: std::memcpy(&g_options.option5, buffer, 4); break;
    case 7: std::memcpy(&g_options.units, buffer, 4); break;
    default: break;  // 3 and 6 are read-only; the others hold nothing
  }
}

// ---------------------------------------------------------------- level tables

namespace {

// The map is built on first use, so calls made during static initialisation find it ready.
std::map<uint16_t, std::vector<double>>& levelTables() {
  static std::map<uint16_t, std::vector<double>> tables;
  return tables;
}

}  // namespace

void kxMapLevelTableSet(uint16_t mapNumber, const double* scales, int32_t count) {
  // An empty table is erased rather than stored, which keeps every stored table at one scale or
  // more; the clamping in kxMapLevelTable depends on that.
  if (!scales || count <= 0) {
    levelTables().erase(mapNumber);
    return;
  }
  levelTables()[mapNumber].assign(scales, scales + count);
}

void kxMapLevelTableClear() { levelTables().clear(); }

double kxMapLevelTable(uint16_t mapNumber, int32_t level) {
  // A table set here, else the map's row of the zoom scale table.
  int32_t count = 0;
  const double* scales = kxZoomTableInstance()->Scales(mapNumber, &count);
  auto it = levelTables().find(mapNumber);
  if (it != levelTables().end()) {
    scales = it->second.data();
    count = static_cast<int32_t>(it->second.size());
  }
  // Levels outside the table take its nearest end: with 5 scales, level -2 reads entry 0 and level
  // 9 reads entry 4.
  if (level < 0) level = 0;
  if (level >= count) level = count - 1;
  return scales[level];
}

// ---------------------------------------------------------------- parsing

namespace {

// Reads one number; false (cursor unchanged) when there is none.
bool readDouble(const char*& p, double& out) {
  char* end = nullptr;
  const double v = std::strtod(p, &end);
  if (end == p) return false;
  p = end;
  out = v;
  return true;
}

// Like readDouble, but limits the value to the 16-bit range, so 40000 becomes 32767. The later
// casts to int16_t in kxLayerAreaParse therefore keep the value.
bool readInt(const char*& p, int32_t& out) {
  char* end = nullptr;
  const int64_t v = std::strtoll(p, &end, 10);
  if (end == p) return false;
  p = end;
  out = v < -32768 ? -32768 : v > 32767 ? 32767 : static_cast<int32_t>(v);
  return true;
}

}  // namespace

// Reads two limits, then xMin, xMax, south, north and an optional pair of layers. A missing number
// keeps its default, and a stray semicolon stops the cursor, so all later reads fail as well. The
// result is true even then; an unusable layer range is turned down by kxLayerAreaListAdd.
bool kxLayerAreaParse(kxLayerArea* area, const char* text, bool levelForm, uint16_t mapNumber) {
  if (!area) return true;
  *area = kxLayerArea();
  if (!text) return true;
  const char* p = text;
  double lower = 0, upper = 0;
  if (levelForm) {
    int32_t low = 1, high = 0;
    readInt(p, low);
    readInt(p, high);
    if (low < 1) low = 1;
    // Only the low level is shifted down by one: "3 5" takes table entries 2 and 5 as the lower
    // and upper limits.
    lower = kxMapLevelTable(mapNumber, low - 1);
    upper = kxMapLevelTable(mapNumber, high);
  } else {
    readDouble(p, lower);
    // This floor applies to the scale form only: a lower limit of 12 becomes 30.
    if (lower < 30.0) lower = 30.0;
    readDouble(p, upper);
  }
  area->lowerScale = lower < 0 ? 0 : lower;
  area->upperScale = upper < 0 ? 0 : upper;
  double south = 0, north = 0;
  readDouble(p, area->xMin);
  readDouble(p, area->xMax);
  readDouble(p, south);
  readDouble(p, north);
  int32_t first = -1, last = -1;
  // Both layer numbers must be present; a lone first number is dropped and the defaults stay.
  if (readInt(p, first) && readInt(p, last)) {
    area->firstLayer = static_cast<int16_t>(first);
    area->lastLayer = static_cast<int16_t>(last);
  }
  // View Y runs against latitude, so the northern edge gives yMin and the southern one yMax.
  area->yMin = kxViewYFromLatitude(north);
  area->yMax = kxViewYFromLatitude(south);
  return true;
}

// ---------------------------------------------------------------- lists

bool kxLayerAreaListReserve(kxLayerAreaList* list, uint16_t n) {
  // Empties the list and makes room for n areas; old areas are not carried over. An own block that
  // is large enough is used again. A shared block belongs to another list, so it is let go without
  // being freed.
  if (!list) return false;
  list->count = 0;
  list->chosen = -1;
  if (list->areas && !list->shared && list->capacity >= n) return true;
  if (list->areas && !list->shared) kxPoolFree(list->areas);
  list->areas = nullptr;
  list->capacity = 0;
  list->shared = false;
  if (n == 0) return true;
  list->areas =
      static_cast<kxLayerArea*>(kxPoolAlloc(n * static_cast<uint32_t>(sizeof(kxLayerArea))));
  if (!list->areas) return false;
  list->capacity = n;
  return true;
}

// Frees the block only if this list owns it. Clearing the pointer makes a second call harmless.
void kxLayerAreaListFree(kxLayerAreaList* list) {
  if (!list) return;
  if (list->areas && !list->shared) kxPoolFree(list->areas);
  list->areas = nullptr;
  list->capacity = 0;
  list->count = 0;
  list->chosen = -1;
}

bool kxLayerAreaListAdd(kxLayerAreaList* list, const kxLayerArea* area) {
  if (!list || !area || !list->map || !list->areas || list->count >= list->capacity) return false;
  // Layer numbers are relative to the map, so they must lie in 0 to layerCount - 1. A full list or
  // a bad range returns false and leaves the list unchanged, as nothing has been written yet.
  if (area->firstLayer < 0 || area->lastLayer < area->firstLayer ||
      area->lastLayer >= list->map->layerCount)
    return false;
  list->areas[list->count] = *area;
  // The first area sets the bounds outright, so whatever they held before does not count.
  if (list->count == 0) {
    list->xMin = area->xMin;
    list->xMax = area->xMax;
    list->yMin = area->yMin;
    list->yMax = area->yMax;
  } else {
    if (area->xMin < list->xMin) list->xMin = area->xMin;
    if (area->xMax > list->xMax) list->xMax = area->xMax;
    if (area->yMin < list->yMin) list->yMin = area->yMin;
    if (area->yMax > list->yMax) list->yMax = area->yMax;
  }
  ++list->count;
  const kxLayerAreaMap& m = *list->map;
  // For a map of kind 2 the bounds are cut to the map: 0 to 100 with a map of 20 to 80 becomes 20
  // to 80. The overlap test comes first because cutting separate boxes would turn the bounds
  // inside out. The cut is repeated after each added area, since the union above may have widened
  // them again.
  if (m.kind == 2 && m.xMax >= list->xMin && m.xMin <= list->xMax && m.yMax >= list->yMin &&
      m.yMin <= list->yMax) {
    if (m.xMin > list->xMin) list->xMin = m.xMin;
    if (m.xMax < list->xMax) list->xMax = m.xMax;
    if (m.yMin > list->yMin) list->yMin = m.yMin;
    if (m.yMax < list->yMax) list->yMax = m.yMax;
  }
  return true;
}

// ---------------------------------------------------------------- sets

bool kxLayerAreaSetInit(kxLayerAreaSet* set, uint16_t n, const kxLayerAreaMap* const* maps) {
  // The old contents are overwritten, not released, so a set that holds lists must go through
  // kxLayerAreaSetFree first.
  if (!set) return false;
  *set = kxLayerAreaSet();
  kxGetEngineOption(2, &set->noFallback);
  if (n == 0) return true;
  set->lists = static_cast<kxLayerAreaList*>(
      kxPoolAlloc(n * static_cast<uint32_t>(sizeof(kxLayerAreaList))));
  set->mapNumbers = static_cast<uint16_t*>(kxPoolAlloc(n * 2u));
  if (!set->lists || !set->mapNumbers) {
    // The count is still 0 here, so the release does not walk lists that have not been
    // constructed.
    kxLayerAreaSetFree(set);
    return false;
  }
  for (uint16_t i = 0; i < n; ++i) {
    // The pool hands out raw memory, so each list is constructed in place before its members are
    // set.
    new (&set->lists[i]) kxLayerAreaList();
    set->lists[i].map = maps ? maps[i] : nullptr;
    set->mapNumbers[i] = maps && maps[i] ? maps[i]->mapNumber : i;
  }
  set->count = n;
  return true;
}

// Makes a set with its own list array whose lists still point at the source's areas. The source
// must keep those areas alive and in place for as long as the copy is used.
kxLayerAreaSet* kxLayerAreaSetCopy(const kxLayerAreaSet* set) {
  if (!set) return nullptr;
  kxLayerAreaSet* copy = new (std::nothrow) kxLayerAreaSet();
  if (!copy) return nullptr;
  *copy = *set;
  copy->copy = true;
  // The source's pointers must go before anything can fail, or releasing a half-built copy would
  // free the source's arrays.
  copy->lists = nullptr;
  copy->mapNumbers = nullptr;
  copy->count = 0;
  if (set->count) {
    copy->lists = static_cast<kxLayerAreaList*>(
        kxPoolAlloc(set->count * static_cast<uint32_t>(sizeof(kxLayerAreaList))));
    copy->mapNumbers = static_cast<uint16_t*>(kxPoolAlloc(set->count * 2u));
    if (!copy->lists || !copy->mapNumbers) {
      kxLayerAreaSetFree(copy);
      return nullptr;
    }
    for (uint16_t i = 0; i < set->count; ++i) {
      new (&copy->lists[i]) kxLayerAreaList(set->lists[i]);
      // Marks the areas as borrowed, so neither freeing nor reserving on the copy releases them.
      copy->lists[i].shared = true;
      copy->mapNumbers[i] = set->mapNumbers[i];
    }
    copy->count = set->count;
  }
  return copy;
}

void kxLayerAreaSetFree(kxLayerAreaSet* set) {
  if (!set) return;
  for (uint16_t i = 0; i < set->count; ++i) kxLayerAreaListFree(&set->lists[i]);
  if (set->lists) kxPoolFree(set->lists);
  if (set->mapNumbers) kxPoolFree(set->mapNumbers);
  set->lists = nullptr;
  set->mapNumbers = nullptr;
  set->count = 0;
  // A set from kxLayerAreaSetCopy is deleted too, and its pointer is dead after this call. Other
  // sets stay behind empty and can be initialised again.
  if (set->copy) delete set;
}

void kxLayerChangeHook(uint16_t, uint16_t) {}

// Switches off the layers of areas that were not chosen. It never switches one on, so the caller
// must fill the table first, and kxLayerAreaSetChoose must have set the choice. A false result
// means that a list was skipped or a layer lay beyond the table; the rest is still done.
bool kxLayerAreaSetApply(kxLayerAreaSet* set, uint8_t* switches, uint32_t size) {
  if (!set) return false;
  bool all = true;
  for (uint16_t i = 0; i < set->count; ++i) {
    kxLayerAreaList& l = set->lists[i];
    if (!l.map || !switches) {
      all = false;
      continue;
    }
    // Only the chosen list keeps an area; in the others -1 matches none, so the layers of all
    // their areas go off.
    const int32_t chosen = i == set->chosenList ? set->chosenArea : -1;
    l.chosen = static_cast<int16_t>(chosen);
    const kxLayerArea* keep = chosen >= 0 && chosen < l.count ? &l.areas[chosen] : nullptr;
    for (int32_t a = 0; a < l.count; ++a) {
      if (a == chosen) continue;
      for (int32_t layer = l.areas[a].firstLayer; layer <= l.areas[a].lastLayer; ++layer) {
        // Areas may share layers. With 2 to 4 kept and another area covering 3 to 6, only 5 and 6
        // are cleared.
        if (keep && layer >= keep->firstLayer && layer <= keep->lastLayer) continue;
        // Area layers count from the map's first layer, while the switch table runs over all maps:
        // first layer 20 and layer 5 give entry 25.
        const uint32_t at = static_cast<uint32_t>(l.map->firstLayer) + static_cast<uint32_t>(layer);
        if (at >= size) {  // a switch table shorter than the map's layers
          all = false;
          continue;
        }
        switches[at] = 0;
        kxLayerChangeHook(l.map->mapNumber, static_cast<uint16_t>(at));
      }
    }
  }
  return all;
}

namespace {

struct Box {
  double xMin, xMax, yMin, yMax;
  bool empty;
};

double overlap(const Box& b, const kxLayerArea& a) {
  if (b.empty) return 0;
  const double w = (b.xMax < a.xMax ? b.xMax : a.xMax) - (b.xMin > a.xMin ? b.xMin : a.xMin);
  const double h = (b.yMax < a.yMax ? b.yMax : a.yMax) - (b.yMin > a.yMin ? b.yMin : a.yMin);
  // Both sides are tested separately, because two negative ones would multiply to a positive area.
  // Boxes that only touch give 0.
  return w > 0 && h > 0 ? w * h : 0;
}

// An area of -1 means none. An area with exact false was suitable except that the view's scale is
// below its lower limit.
struct Choice {
  int32_t area = -1;
  bool exact = false;
};

struct ListView {
  const kxLayerAreaList& list;
  const kxLayerAreaView& view;
  Box cut;
  double cx, cy;

  ListView(const kxLayerAreaList& l, const kxLayerAreaView& v) : list(l), view(v) {
    cut = {l.xMin > v.xMin ? l.xMin : v.xMin, l.xMax < v.xMax ? l.xMax : v.xMax,
           l.yMin > v.yMin ? l.yMin : v.yMin, l.yMax < v.yMax ? l.yMax : v.yMax, false};
    // Written as a negation so that a NaN edge also counts as empty.
    cut.empty = !(cut.xMin <= cut.xMax && cut.yMin <= cut.yMax);
    cx = (v.xMin + v.xMax) / 2;
    cy = (v.yMin + v.yMax) / 2;
  }
  // The borders are excluded here but included in boxIn, so a centre lying on the line between two
  // neighbouring areas is in neither.
  bool centreIn(const kxLayerArea& a) const {
    return cx > a.xMin && cx < a.xMax && cy > a.yMin && cy < a.yMax;
  }
  bool boxIn(const kxLayerArea& a) const {
    return view.xMin >= a.xMin && view.xMax <= a.xMax && view.yMin >= a.yMin && view.yMax <= a.yMax;
  }

  // The first qualifying area whose limits hold the scale wins at once. Until then the last one
  // with too high a lower limit is remembered: at scale 50, an area of 100 to 200 is noted, then
  // one of 40 to 80 is returned as exact.
  Choice choose(bool fallbacks) const {
    Choice c;
    for (int32_t i = 0; i < list.count; ++i) {
      const kxLayerArea& a = list.areas[i];
      const bool qualifies = list.centreRule == 0 ? boxIn(a) : centreIn(a);
      if (!qualifies || a.upperScale < view.scale) continue;
      c.area = i;
      if (view.scale >= a.lowerScale) {
        c.exact = true;
        return c;
      }
    }
    if (!fallbacks) return c;
    int32_t best = -1;
    double bestOverlap = -1;
    // This pass tests the centre where the first may have required the whole view box, so it can
    // only add something when centreRule is 0. It starts after the remembered area.
    for (int32_t i = c.area + 1; i < list.count; ++i) {
      const kxLayerArea& a = list.areas[i];
      if (!centreIn(a) || view.scale < a.lowerScale || view.scale > a.upperScale) continue;
      const double o = overlap(cut, a);
      // Starting from -1 lets an area with no overlap win if it is the only one; on a tie the
      // earlier area stays.
      if (o > bestOverlap) {
        best = i;
        bestOverlap = o;
      }
    }
    if (best >= 0) c = {best, true};
    return c;
  }

  // The area with the smallest lower limit among those holding the view's
  // centre; the larger overlap among equal limits.
  int32_t byOverlap() const {
    int32_t best = -1;
    double bestOverlap = -1;
    for (int32_t i = 0; i < list.count; ++i) {
      const kxLayerArea& a = list.areas[i];
      if (!centreIn(a)) continue;
      const double o = overlap(cut, a);
      // The test for no candidate must come first, as it keeps areas[-1] from being read. Lower
      // limits 100, 50, 50 with overlaps 9, 2, 3 choose the third area.
      if (best < 0 || a.lowerScale < list.areas[best].lowerScale ||
          (a.lowerScale == list.areas[best].lowerScale && o > bestOverlap)) {
        best = i;
        bestOverlap = o;
      }
    }
    return best;
  }
};

}  // namespace

bool kxLayerAreaSetChoose(kxLayerAreaSet* set, const kxLayerAreaView& view, bool* changedOut,
                          bool* limitedOut, double* scaleOut, bool* noFallbackOut) {
  bool limited = false, exact = false, haveFallback = false;
  double scale = view.scale;
  int32_t list = -1, area = -1;
  const bool fallbacks = set && set->noFallback == 0;
  uint8_t slot = 0;
  kxGetEngineOption(0, &slot);
  // Later lists take precedence, so the walk runs backwards. An exact match ends it, while a
  // fallback is only noted, since an earlier list may still match exactly. A null set skips the
  // loop, and the outputs still get values.
  for (int32_t i = set ? set->count - 1 : -1; i >= 0; --i) {
    const kxLayerAreaList& l = set->lists[i];
    if (!l.map || !l.areas) continue;
    // A map of kind 2 drops out once the view's scale exceeds its limit for the slot from option
    // 0. A slot number out of range turns this test off.
    if (l.map->kind == 2 && slot < kxLayerAreaMap::kSlots && view.scale > l.map->slotScale[slot])
      continue;
    const ListView lv(l, view);
    const Choice c = lv.choose(fallbacks);
    if (c.exact) {
      list = i;
      area = c.area;
      exact = true;
      break;
    }
    if (haveFallback || c.area < 0) continue;
    int32_t fallback = c.area;
    if (fallbacks) {
      fallback = lv.byOverlap();
      if (fallback < 0) continue;  // dropped: a later list may give one
    }
    haveFallback = true;
    list = i;
    area = fallback;
    const double lower = l.areas[fallback].lowerScale;
    // The view's scale is raised to the area's lower limit: a view at 20 with a limit of 50
    // reports 50.
    limited = fallbacks && view.scale < lower;
    if (limited) scale = lower;
  }
  // An exact match found after a fallback cancels that fallback's scale limit.
  if (exact) limited = false;
  bool changed = false;
  if (set) {
    // A limited scale counts as a change on every call, even if the chosen area is the same.
    changed = list != set->chosenList || area != set->chosenArea || limited;
    set->chosenList = static_cast<int16_t>(list);
    set->chosenArea = static_cast<int16_t>(area);
    for (uint16_t i = 0; i < set->count; ++i)
      set->lists[i].chosen = static_cast<int16_t>(i == list ? area : -1);
  }
  if (changedOut) *changedOut = changed;
  if (limitedOut) *limitedOut = limited;
  if (scaleOut) *scaleOut = limited ? scale : view.scale;
  if (noFallbackOut) *noFallbackOut = haveFallback && !exact && !fallbacks;
  return changed;
}

// ---------------------------------------------------------------- small helpers

namespace {

const kxAttrCode kBuiltInCodes[] = {{40, 3}, {41, 3}, {42, 3}, {43, 3}, {44, 3}, {45, 3},  {46, 3},
                                    {47, 3}, {48, 3}, {49, 3}, {50, 3}, {51, 3}, {89, 3},  {90, 3},
                                    {91, 3}, {92, 3}, {97, 3}, {98, 3}, {99, 3}, {100, 3}, {64, 4},
                                    {66, 4}, {68, 4}, {18, 0}, {26, 0}, {35, 0}, {14, 1},  {16, 1},
                                    {30, 1}, {33, 1}, {15, 2}, {17, 2}, {31, 2}, {34, 2}};
// Stops the build if a row is lost or added by accident.
static_assert(sizeof(kBuiltInCodes) / sizeof(kBuiltInCodes[0]) == 34);

}  // namespace

// The holder's own table comes first, then the built-in one. Without a table the result is 6, and
// for a code not in the table it is 5; both lie outside the built-in values 0 to 4. In the
// built-in table, code 64 gives 4.
int32_t kxAttrCodeLookup(const kxAttrCodeHolder* holder, uint16_t code) {
  const kxAttrCode* table = nullptr;
  int32_t count = 0;
  if (holder && holder->table) {
    table = holder->table;
    count = holder->count;
  } else if (holder && holder->mapKind == 4 && holder->styleVersion >= 1000) {
    table = kBuiltInCodes;
    count = static_cast<int32_t>(sizeof(kBuiltInCodes) / sizeof(kBuiltInCodes[0]));
  }
  if (!table) return 6;
  for (int32_t i = 0; i < count; ++i)
    if (table[i].code == code) return table[i].value;
  return 5;
}

void kxClearPairs(int32_t* pairs, int32_t n) {
  // n counts pairs, so 3 clears six integers. A null pointer or negative n does nothing.
  for (int32_t i = 0; pairs && i < 2 * n; ++i) pairs[i] = 0;
}

void kxFillDoubles(double* values, int32_t n) {
  for (int32_t i = 0; values && i < n; ++i) values[i] = 8000.0;
}

void kxDefaultPair3(int32_t* pair) {
  if (pair) pair[0] = pair[1] = 3;
}

void kxDefaultPair4(int32_t* pair) {
  if (pair) pair[0] = pair[1] = 4;
}

void kxDefaultRange(double* upper, double* lower) {
  if (upper) *upper = 40.0;
  if (lower) *lower = 4.0;
}

int32_t kxMapConstant1() { return 1; }
int32_t kxMapConstant2() { return 0; }
int32_t kxMapConstant3() { return 1; }
int32_t kxMapConstant4() { return 4; }

void* kxMapPoolAlloc(uint32_t size) { return kxPoolAlloc(size); }
void kxMapPoolFree(void* block) { kxPoolFree(block); }

// Releases the table's block but not the kxMapTable itself, which is left empty and can be
// released again. The owner is only forgotten, not freed.
void kxMapTableRelease(kxMapTable* table) {
  if (!table) return;
  if (table->table) kxPoolFree(table->table);
  table->table = nullptr;
  table->count = 0;
  table->owner = nullptr;
}

namespace {
// Atomic, so one thread can set the flag while another reads it without a lock.
std::atomic<int32_t> g_loading{0};
}  // namespace

void kxSetLoadingFlag(int32_t value) { g_loading = value; }
int32_t kxLoadingFlag() { return g_loading; }
