// The Maps screen (class id 3127, layout 25): every installed map under its
// group heading with a check mark; the user switches maps on and off under
// the groups' exclusion rules, opens the options pop-up, and leaves with
// Save (the choice goes to the map image manager, the engine reloads, the
// choice is stored) or Back/ESC (nothing applied). It follows memory-card
// changes while open and drops a map the details screen deleted. Also the
// selection slot through which the screen hands the chosen map to the
// details screen. UI thread only.
#pragma once

#include <any>
#include <cstdint>

#include "mapscreens/cardlistener.h"
#include "mapscreens/mapgroups.h"
#include "mapscreens/maplistwidgets.h"
#include "ui/basecontrol.h"

constexpr uint16_t kMapsScreenClass = 3127;
constexpr uint16_t kMapsScreenLayout = 25;
// Navigation results to the parent: the details screen (layout 27).
constexpr SHORT kMapsResultDetails = 5;
// Child ids.
constexpr WORD kMapsTitle = 2;
constexpr WORD kMapsSave = 4;
constexpr WORD kMapsBack = 7;
constexpr WORD kMapsList = 8;

// Puts the Maps screen (3127) and the map details screen (3130) on the
// application's control factory; false when the factory refused one.
bool JoinMapScreenClasses();

// The screen's English texts into the kit's string tables.
void RegisterMapsScreenTexts();

// The application-wide slot (named object 1006) handing a chosen item from
// one screen to the next.
class SelectionSlot {
 public:
  static SelectionSlot& Instance();
  // Stores a copy of `value`.
  void Set(const std::any& value) { m_value = value; }
  std::any Copy() const { return m_value; }
  void Clear() { m_value.reset(); }

 private:
  std::any m_value;
};
std::any MakeMapPresentationAny(const MapPresentationPtr& presentation);
// The presentation the value holds; null for anything else.
MapPresentationPtr AnyCastMapPresentation(const std::any& value);

// Set by the details screen after it reloaded the engine with the empty map
// to delete files; cleared by every Maps screen made.
extern bool g_mapDeleted;

class CMapsScreen : public CBaseControl, public CardListener {
 public:
  CMapsScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* owner, const LayoutNode* node);
  ~CMapsScreen() override;

  int Message(const PegMessage& m) override;
  bool Initialize() override;
  bool CreateChildren() override;
  // Rescans and rebuilds the list; never vetoes the event.
  bool OnCardEvent(const CardEvent& event) override;

  MapListBox* List() const { return m_list; }
  PegThing* NoMapsText() const { return m_noMaps; }
  const MapGroupList& Groups() const { return m_groups; }

 private:
  void Rescan();
  void ShowList();
  void ShowNoMaps();
  void FillList();
  // Group and entry of the presentation; false when in no group.
  bool FindInGroups(const MapPresentationPtr& p, uint32_t* group, uint32_t* entry) const;
  // The row of entry `entry` of group `group`.
  int RowOf(uint32_t group, uint32_t entry) const;
  void SetRow(uint32_t group, uint32_t entry, int32_t state);
  void ToggleSelected();
  void DisableDetailMaps();
  void OpenOptions();
  void OpenDetails();
  void OnReturn();
  void Save();

  PegThing* m_noMaps = nullptr;
  MapListBox* m_list = nullptr;
  MapGroupList m_groups;
  bool m_focusFromButton = false;
};

// 0 while the cached position has a fix; else 1, after telling the user
// "No GPS Fix Available. Please Select Today's Date." (when a screen can
// show it), so a screen that needs today's date asks for it.
int32_t RequireFixOrAskDate();
