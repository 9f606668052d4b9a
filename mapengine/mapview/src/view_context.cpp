// The map view's context and its access objects.
#include "kx/mapview/view_context.h"

#include "kx/places/accessors.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace kxmapview {

// Gives callers small access objects for the engine's settings, categories and terrain. The
// context owns the engine and lends its helpers plain pointers, so no helper may outlive it.
// Category browsing has a fixed order: SelectFromMap chooses a table, and the later calls work on
// that choice. kxShowCategories builds on this to switch whole groups and single items on or off.
void kxCViewSettings::SetView(const double centre[2], double metres, double rotationDegrees) {
  kxViewRecord_t v;
  v.centreX = centre[0];
  v.centreY = centre[1];
  // Exactly 0 metres keeps the engine's stored value, so the view can be moved or turned without
  // changing its scale.
  v.metres = metres == 0.0 ? m_pEngine->StoredMetres() : metres;
  // The engine takes radians; 90 degrees become about 1.5708.
  v.rotation = rotationDegrees * 0.0174532925199433;
  m_pEngine->SetView(v);
}

// The flag reports failure: it is true when the engine could not transform the point. It may be
// null.
void kxCViewSettings::TransformPoint(const int32_t point[2], int32_t out[2], bool* flagged) {
  const bool ok = m_pEngine->TransformPoint(point, out);
  if (flagged != nullptr) *flagged = !ok;
}

// The pairs are not stored in argument order: c and d go first, a and b last.
void kxCViewSettings::SetShadingDefaults(double a, double b, double c, double d,
                                         const int32_t record[7]) {
  kxShadingSettings_t s;
  s.pairs[0][0] = c, s.pairs[0][1] = d;
  s.pairs[1][0] = record[0], s.pairs[1][1] = record[1];
  s.pairs[2][0] = record[2], s.pairs[2][1] = record[3];
  s.pairs[3][0] = a, s.pairs[3][1] = b;
  const uint32_t last = static_cast<uint32_t>(record[6]);
  // Unpacks the lowest byte first: 0x00332211 gives 0x11, 0x22 and 0x33. The top byte is ignored.
  for (int32_t i = 0; i < 3; ++i) s.bytes[i] = static_cast<uint8_t>(last >> (8 * i));
  s.flags[0] = record[4] == 0;
  s.flags[1] = record[4] == 2;
  s.flags[2] = record[5] == 1;
  m_pEngine->SetShadingSettings(s);
}

// Takes the first of the map's layers that has a category table. On failure, the earlier choice
// stays in effect.
bool kxCCategoryBrowser::SelectFromMap(int32_t map) {
  if (m_pSource == nullptr) return false;
  std::vector<int16_t> layers;
  int16_t offset = 0;
  if (!m_pSource->CategoryLayers(map, &layers, &offset)) return false;
  for (int16_t layer : layers) {
    const int32_t table = m_pSource->PlaceLayerKey(layer + offset);
    if (table < 0 || m_pSource->CategoryTable(table) == nullptr) continue;
    m_nTable = table;
    return true;
  }
  return false;
}

// The table is looked up anew on each call, so no pointer to it is kept. The value -1 means
// nothing has been chosen.
kxICategoryTable* kxCCategoryBrowser::Chosen() {
  return m_nTable != -1 && m_pSource != nullptr ? m_pSource->CategoryTable(m_nTable) : nullptr;
}

int32_t kxCCategoryBrowser::GetCategoryCount() {
  kxICategoryTable* t = Chosen();
  return t != nullptr ? t->GetCategoryCount() : 0;
}

int32_t kxCCategoryBrowser::GetSubcategoryCount(int32_t category) {
  kxICategoryTable* t = Chosen();
  return t != nullptr ? t->GetSubcategoryCount(category) : 0;
}

// A negative subcategory asks for the category itself.
bool kxCCategoryBrowser::Fill(int32_t category, int32_t subcategory, kxCategoryRecord_t* out) {
  kxICategoryTable* t = Chosen();
  if (t == nullptr || out == nullptr) return false;
  char name[256] = {};
  t->GetCategoryName(name, 255, category, subcategory);
  name[255] = 0;
  // The name is cut to the record's field. strncpy adds no terminator when it cuts, so the next
  // line sets one.
  std::strncpy(out->name, name, sizeof out->name - 1);
  out->name[sizeof out->name - 1] = 0;
  out->code =
      subcategory < 0 ? t->GetCategoryCode(category) : t->GetSubcategoryCode(category, subcategory);
  out->symbol = t->GetSymbolOf(category, subcategory);
  return true;
}

bool kxCCategoryBrowser::GetCategory(int32_t category, kxCategoryRecord_t* out) {
  return Fill(category, -1, out);
}

bool kxCCategoryBrowser::GetSubcategory(int32_t category, int32_t subcategory,
                                        kxCategoryRecord_t* out) {
  return Fill(category, subcategory, out);
}

// The subcategory -1 addresses the category's own switch. The value is cut to its low byte, so 256
// would switch off.
void kxCCategoryBrowser::SetCategorySwitch(int32_t category, int32_t value) {
  if (m_nTable == -1 || m_pSource == nullptr) return;
  m_pSource->SetCategorySwitch(m_nTable, static_cast<uint8_t>(value), category, -1);
}

void kxCCategoryBrowser::SetSubcategorySwitch(int32_t category, int32_t subcategory,
                                              int32_t value) {
  if (m_nTable == -1 || m_pSource == nullptr) return;
  m_pSource->SetCategorySwitch(m_nTable, static_cast<uint8_t>(value), category, subcategory);
}

// Each entry holds a group in its low 16 bits and an item in its high 16 bits. Without byId these
// are positions counted from 1; with byId they are symbol numbers.
void kxShowCategories(kxCCategoryBrowser* browser, int32_t map, const uint32_t* entries,
                      int32_t count, bool byId) {
  if (browser == nullptr || entries == nullptr || !browser->SelectFromMap(map)) return;
  const int32_t groups = browser->GetCategoryCount();
  if (groups <= 0) return;
  auto low = [](uint32_t e) { return e & 0xFFFFu; };
  auto high = [](uint32_t e) { return e >> 16; };
  if (!byId) {
    // Everything is switched off first, so the entries below only add and their order does not
    // matter.
    for (int32_t g = 0; g < groups; ++g) {
      browser->SetCategorySwitch(g, 0);
      const int32_t items = browser->GetSubcategoryCount(g);
      for (int32_t i = 0; i < items; ++i) browser->SetSubcategorySwitch(g, i, 0);
    }
    for (int32_t k = 0; k < count; ++k) {
      // The entry 0x00020003 switches on group 2 and its item 1, both counted from 0. A group
      // number of 0 becomes -1 and is skipped.
      const int32_t g = static_cast<int16_t>(low(entries[k])) - 1;
      if (g < 0 || g >= groups) continue;
      browser->SetCategorySwitch(g, 1);
      const int32_t items = browser->GetSubcategoryCount(g);
      const int32_t item = static_cast<int32_t>(high(entries[k]));
      if (item >= 1 && item - 1 < items) {
        browser->SetSubcategorySwitch(g, item - 1, 1);
      } else {
        // An item number of 0, or one past the group's last item, shows the whole group.
        for (int32_t i = 0; i < items; ++i) browser->SetSubcategorySwitch(g, i, 1);
      }
    }
    return;
  }
  for (int32_t g = 0; g < groups; ++g) {
    kxCategoryRecord_t group{};
    if (!browser->GetCategory(g, &group)) continue;
    const uint32_t symbol = static_cast<uint32_t>(group.symbol) & 0xFFFFu;
    const uint32_t* matched = nullptr;
    for (int32_t k = 0; k < count && matched == nullptr; ++k)
      if (low(entries[k]) == symbol) matched = &entries[k];
    browser->SetCategorySwitch(g, matched != nullptr ? 1 : 0);
    const int32_t items = browser->GetSubcategoryCount(g);
    // In groups with at most one item, only the group's switch is set; the item's own switch is
    // left as it is.
    if (items <= 1) continue;
    for (int32_t i = 0; i < items; ++i) {
      kxCategoryRecord_t item{};
      browser->GetSubcategory(g, i, &item);
      bool show = false;
      if (matched != nullptr) {
        // A first matching entry without an item shows the whole group. Otherwise an item needs an
        // entry that names both the group's symbol and its own.
        show = high(*matched) == 0;
        for (int32_t k = 0; k < count && !show; ++k)
          show = low(entries[k]) == symbol &&
                 high(entries[k]) == (static_cast<uint32_t>(item.symbol) & 0xFFFFu);
      }
      browser->SetSubcategorySwitch(g, i, show ? 1 : 0);
    }
  }
}

// This and the following methods forward directly, so m_pAccessor must be set before any of them
// is called.
uint16_t kxCAccessorCategories::GetCategoryCount() { return m_pAccessor->GetCategoryCount(); }
uint16_t kxCAccessorCategories::GetSubcategoryCount(int32_t category) {
  return m_pAccessor->GetSubcategoryCount(category);
}
uint8_t kxCAccessorCategories::GetCategoryCode(int32_t category) {
  return m_pAccessor->GetCategoryCode(category);
}
uint8_t kxCAccessorCategories::GetSubcategoryCode(int32_t category, int32_t subcategory) {
  return m_pAccessor->GetSubcategoryCode(category, subcategory);
}
void kxCAccessorCategories::GetCategoryName(char* buffer, uint32_t size, int32_t category,
                                            int32_t subcategory) {
  m_pAccessor->GetCategoryName(buffer, size, category, subcategory);
}
uint16_t kxCAccessorCategories::GetSymbolOf(int32_t category, int32_t subcategory) {
  return m_pAccessor->GetSymbolOf(category, subcategory);
}

// Only a result of exactly 1 counts as success; missing terrain gives false.
bool kxCTerrainAccess::GetElevation(const int32_t point[2], double* out) {
  return m_pTerrain != nullptr && m_pTerrain->Elevation(point, out) == 1;
}

int32_t kxCTerrainAccess::SetShading(int32_t on) {
  return m_pTerrain != nullptr ? m_pTerrain->SetShading(static_cast<uint8_t>(on)) : 0;
}

void kxCTerrainAccess::SetOption(int32_t value) {
  if (m_pTerrain != nullptr) m_pTerrain->SetOption(value);
}

void kxCTerrainAccess::SetArea(const int32_t rect[4]) {
  if (m_pTerrain != nullptr) m_pTerrain->SetArea(rect);
}

// Shrinking keeps the memory. Growing fills from the old count onwards, so values left over from
// before a shrink do not reappear: from 8 to 3 to 6, elements 3 to 5 hold the new fill.
bool kxCPointerArray::Resize(uint32_t count, uint32_t fill) {
  if (count <= m_nCount) {
    m_nCount = count;
    return true;
  }
  if (count > m_nCapacity) {
    auto* grown = static_cast<uint32_t*>(std::realloc(m_pData, sizeof(uint32_t) * count));
    // A failed realloc leaves the old block intact, so the array keeps its contents and count.
    if (grown == nullptr) return false;
    m_pData = grown;
    m_nCapacity = count;
  }
  for (uint32_t i = m_nCount; i < count; ++i) m_pData[i] = fill;
  m_nCount = count;
  return true;
}

void kxCPointerArray::Free() {
  std::free(m_pData);
  m_pData = nullptr;
  m_nCapacity = m_nCount = 0;
}

// The helpers are built from m_pEngine, so it must be declared before them. The name may be null
// and is then stored as empty.
kxCMapViewContext::kxCMapViewContext(std::unique_ptr<kxIViewEngine> engine, const char* name,
                                     int32_t flag)
    : m_pEngine(std::move(engine)),
      m_Name(name != nullptr ? name : ""),
      m_nFlag(static_cast<uint8_t>(flag)),
      m_Picker(m_pEngine.get()),
      m_Settings(m_pEngine.get()),
      m_Browser(m_pEngine != nullptr ? m_pEngine->Categories() : nullptr),
      m_Terrain(m_pEngine.get()) {
  if (m_pEngine != nullptr && m_pEngine->HasRoutingData()) {
    // The routing settings stay null without routing data or when the allocation fails, so users
    // of m_pRouting must check it.
    m_pRouting.reset(new (std::nothrow) kxCRoutingSettings());
  }
}

kxCMapViewContext::~kxCMapViewContext() {
  // The picker's items and features go before the engine that made them.
  m_Picker.Clear();
}

void kxCMapViewContext::SetScreenRect(const int32_t rect[4]) {
  // The rectangle is set before the preparation is reset, so that what is prepared next uses the
  // new size. An engine is required here.
  m_pEngine->SetScreenRect(rect);
  m_pEngine->ResetPreparation();
}

}  // namespace kxmapview
