// The application's navigation tables.
#include "brenlo/appflowmap.h"

#include <array>
#include <initializer_list>

#include "brenlo/appsingletons.h"
#include "ui/guiengine.h"

namespace {

// key, target, kind
using Key = std::array<int, 3>;
// One row of the navigation table in compact form: a screen, its marker and its transitions.
// Tables turns it into the base class's entries. The marker may not be -1, which ends the screen
// table.
struct Row {
  uint16_t screen;
  int16_t marker;
  // Each triple is key, target, kind: {300, 80, 2} on screen 23 leads from key 300 to screen 80
  // with kind 2. An empty list is allowed.
  std::initializer_list<Key> keys;
};

// First match wins: a screen listed twice is found at its first row.
const Row kRows[] = {
    {8, 8, {{1010, 84, 4}}},
    {0, 0, {}},
    {23, 23, {{300, 80, 2}, {2, 23, 6}}},
    {1, 23, {{1, 2, 2}, {3, 3, 2}, {5, 4, 2}}},
    {24, 23, {{8, 28, 2}, {12, 106, 2}}},
    {2, 1, {{3, 97, 2}, {7, 87, 2}, {9, 96, 2}, {5, 99, 2}, {11, 98, 2}, {13, 71, 2}, {34, 1, 2}}},
    {3, 1, {{3, 107, 2}, {5, 84, 2}, {7, 38, 2}, {11, 109, 2}, {13, 71, 2}, {34, 1, 2}}},
    {4, 1, {{5, 28, 2}, {7, 29, 2}, {9, 32, 2}, {3, 25, 2}, {11, 35, 2}, {34, 1, 2}}},
    {28, 4, {{9, 45, 2}, {11, 30, 2}, {13, 31, 2}}},
    {29, 4, {{7, 51, 2}, {6, 51, 2}, {9, 84, 2}, {13, 54, 2}, {34, 4, 2}}},
    {40, 1, {}},
    {41, 1, {}},
    {79, 40, {{6, 80, 2}}},
    {28, 30, {{9, 45, 2}, {11, 30, 2}, {13, 31, 2}}},
    {38, 3, {{3, 85, 2}, {4, 85, 2}, {5, 97, 2}, {7, 96, 2}, {6, 87, 2}, {8, 72, 2}}},
    {72, 38, {{107, 85, 1}, {104, 39, 2}, {110, 72, 1}, {109, 39, 2}}},
    {6, 1, {{5, 80, 2}}},
    {30, 28, {{17, 23, 2}, {13, 102, 4}}},
    {45, 28, {{20, 47, 2}, {22, 48, 2}, {18, 102, 4}}},
    {31, 28, {{17, 23, 2}, {13, 102, 4}}},
    {51, 29, {{3, 34, 1}}},
    {54, 29, {{7, 23, 2}}},
    {82, 29, {{2, 71, 2}, {3, 71, 2}, {4, 71, 2}}},
    {80, 79, {{15, 79, 1}}},
    {80, 6, {{15, 79, 1}}},
    {80, 23, {{15, 79, 1}}},
    {55, 6, {{4, 13, 2}, {5, 17, 2}, {6, 44, 2}, {7, 56, 2}}},
    {110, 6, {{7, 13, 2}, {9, 17, 2}, {11, 44, 2}}},
    {43, 6, {{4, 80, 2}}},
    {80, 43, {{15, 79, 1}}},
    {18, 6, {{3, 14, 2}, {4, 15, 2}}},
    {13, 55, {}},
    {14, 18, {{2, 16, 2}}},
    {15, 18, {{5, 80, 2}}},
    {6, 18, {{3, 18, 1}, {4, 18, 1}}},
    {6, 15, {{3, 18, 1}, {4, 18, 1}}},
    {16, 14, {}},
    {17, 55, {}},
    {44, 55, {}},
    {25, 4, {{5, 27, 2}, {6, 26, 2}}},
    {27, 25, {{4, 25, 1}}},
    {35, 4, {{3, 71, 2}, {1, 37, 2}, {2, 71, 2}, {4, 71, 2}, {5, 71, 2}, {6, 71, 2}, {7, 71, 2}}},
    {37, 35, {{7, 105, 2}}},
    {105, 37, {}},
    {32,
     4,
     {{1, 33, 2},
      {6, 33, 2},
      {2, 33, 2},
      {7, 33, 2},
      {3, 33, 2},
      {8, 33, 2},
      {4, 33, 2},
      {5, 33, 2},
      {12, 33, 1}}},
    {33,
     32,
     {{109, 70, 4},
      {238, 76, 2},
      {239, 49, 2},
      {206, 50, 2},
      {208, 50, 2},
      {34, 33, 1},
      {1, 84, 2}}},
    {34, 98, {{19, 84, 4}, {12, 84, 4}, {2, 84, 4}, {18, 51, 2}, {13, 53, 4}}},
    {71, 71, {}},
    {70, 33, {{5, 70, 1}}},
    {76, 33, {{1, 76, 1}}},
    {75, 75, {{1010, 84, 4}, {34, 75, 1}, {50, 94, 4}}},
    {47, 45, {}},
    {92, 92, {{34, 92, 1}}},
    {97, 2, {{1010, 84, 4}, {34, 106, 1}, {10, 106, 4}}},
    {87, 2, {{1010, 84, 4}, {34, 3223, 1}, {1, 108, 4}}},
    {99, 2, {{1010, 84, 4}, {34, 99, 1}, {10, 100, 4}}},
    {98, 2, {{1010, 84, 4}, {10, 34, 4}}},
    {97, 3, {{1010, 84, 4}, {34, 106, 1}, {10, 106, 4}}},
    {87, 3, {{1010, 84, 4}, {34, 3223, 1}, {1, 108, 4}}},
    {84, 84, {{216, 84, 1}, {217, 84, 1}}},
    {89, 89, {{34, 88, 1}, {222, 104, 4}}},
    {88, 88, {{34, 1, 1}}},
    {90, 90, {}},
    {93, 93, {}},
    {96, 96, {{100, 84, 4}, {100, 96, 2}, {100, 94, 4}, {115, 75, 2}, {1000, 72, 4}, {34, 1, 1}}},
    {95, 95, {{34, 96, 1}, {1002, 95, 1}}},
    {94, 96, {{200, 96, 1}, {34, 96, 1}, {131, 28, 2}}},
    {74, 72, {{2, 84, 4}}},
    {39, 38, {{6, 74, 2}, {11, 23, 2}}},
    {49, 33, {{101, 76, 2}, {102, 50, 2}, {103, 49, 1}}},
    {50, 33, {{4, 50, 1}}},
    {100, 99, {{100, 84, 2}, {19, 84, 4}, {18, 51, 2}, {22, 84, 4}}},
    {29, 51, {{3, 34, 1}}},
    {91, 91, {{219, 91, 1}, {220, 91, 1}}},
    {102, 102, {{260, 102, 1}, {261, 102, 1}}},
    {107, 3, {{3, 106, 2}, {5, 106, 2}, {7, 106, 2}}},
    {106,
     107,
     {{105, 84, 4},
      {104, 52, 4},
      {111, 84, 4},
      {107, 84, 4},
      {108, 84, 4},
      {117, 84, 4},
      {115, 102, 4},
      {103, 106, 1},
      {152, 84, 4}}},
    {109, 3, {{3, 108, 2}, {5, 108, 2}, {7, 108, 2}}},
    {108,
     109,
     {{105, 84, 4},
      {104, 52, 4},
      {111, 84, 4},
      {107, 84, 4},
      {108, 84, 4},
      {121, 84, 4},
      {115, 102, 4},
      {103, 108, 1},
      {204, 84, 4},
      {206, 84, 4},
      {202, 84, 4},
      {152, 84, 4}}},
    {56, 55, {{2, 84, 4}, {3, 84, 4}}},
};

// Pairs of key and screen that hold on whatever screen is on top, unless an override for that
// screen comes first. ScreenForKey stops only at key -1, so the last pair must stay last.
constexpr FlowHotKey kHotKeys[] = {{0, 23},  {9, 24},   {1, 1},  {2, 21},   {7, 23},
                                   {20, 55}, {21, 8},   {22, 9}, {23, 106}, {24, 2},
                                   {25, 1},  {26, 110}, {-1, -1}};

// Key, top screen, target. Key 31 walks a chain from screen to screen: 23, 40, 79, 41, 6, 43. A
// target of -1 makes ScreenForKey answer -1 at once, without trying the hot keys. The entry with
// key -1 ends the list.
constexpr FlowOverride kOverrides[] = {{30, 23, 1},  {9, 23, 24},  {10, 23, 0}, {31, 23, 40},
                                       {31, 40, 79}, {31, 79, 41}, {31, 41, 6}, {31, 6, 43},
                                       {31, 10, -1}, {30, 6, -1},  {-1, 0, 0}};

// The rows as the base class reads them, built once. An empty key table
// still has its end entry: a row without one would end the base's search.
struct Tables {
  // Owns the key entries that the pointers in screens refer to, so neither the inner vectors nor
  // the object may be changed or copied once built; a copy's screens would still point into the
  // original.
  std::vector<std::vector<FlowKeyEntry>> keys;
  std::vector<FlowScreenEntry> screens;
  Tables() {
    keys.reserve(std::size(kRows));
    for (const Row& row : kRows) {
      std::vector<FlowKeyEntry>& k = keys.emplace_back();
      // The order changes from key, target, kind to the base's entry: {1010, 84, 4} becomes {0,
      // 1010, 4, 84}. The leading 0 only has to differ from the -1 of the end entry.
      for (const Key& e : row.keys) k.push_back({0, static_cast<uint16_t>(e[0]), e[2], e[1]});
      k.push_back({-1, 0, 0, 0});
      // The pointer is taken after the last push_back of this row, since an earlier one could be
      // left dangling when the vector grows.
      screens.push_back({row.marker, row.screen, k.data()});
    }
    // Marker -1 ends the list of screens, and its null key table is no row to follow.
    screens.push_back({-1, 0, nullptr});
  }
};

// Built at the first call and then shared, read-only, by every flow map; the static lifetime keeps
// the pointer in m_tableA valid.
const Tables& AppTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

// The variant is read once, here, so SetProductVariant has to run before the map is made; a later
// change does not reach an existing map.
CAppScreenFlowMap::CAppScreenFlowMap() : CAppScreenFlowMap(GetProductVariant()) {}

// The overrides are copied into the object because the variant may alter them, while the rows and
// hot keys are used in place.
CAppScreenFlowMap::CAppScreenFlowMap(int32_t variant)
    : m_overrides(std::begin(kOverrides), std::end(kOverrides)) {
  m_tableA = AppTables().screens.data();
  m_hotKeys = kHotKeys;
  m_selector = 0;
  // Variants 3 and 5 are "WBQ2" and "BRENLO1" in ProductVariantOf. For them key 31 goes from 6 to
  // 10 and then to 43, so screen 10 joins the chain, and key 30 on screen 6 leads to 18 and no
  // longer to -1.
  if (variant == 3 || variant == 5)
    for (FlowOverride& o : m_overrides) {
      if (o.key == -1) break;
      if (o.key == 31 && o.screen == 6) o.target = 10;
      if (o.key == 31 && o.screen == 10) o.target = 43;
      if (o.key == 30 && o.screen == 6) o.target = 18;
    }
}

// The presentation's first child is the top window, and its id is the screen's. The answer is -1
// while the engine, the screen manager, its kit or any window is missing, and no override matches
// that.
int CAppScreenFlowMap::TopScreen() const {
  CGuiEngine* e = CGuiEngine::Instance();
  CScreenManager* sm = e ? e->GetScreenManager() : nullptr;
  const PegThing* top = sm && sm->Kit() ? sm->Kit()->Presentation().First() : nullptr;
  return top ? top->Id() : -1;
}

// Overrides for the top screen win over the general hot keys, and the first match counts. Key 10
// on screen 23 gives 0; on any other screen it finds neither an override nor a hot key and gives
// -1.
int CAppScreenFlowMap::ScreenForKey(int32_t key) {
  const int top = TopScreen();
  for (const FlowOverride& o : m_overrides) {
    if (o.key == -1) break;
    if (o.screen == top && o.key == key) return o.target;
  }
  for (const FlowHotKey* h = m_hotKeys; h->key != -1; ++h)
    if (h->key == key) return h->screen;
  return -1;
}
