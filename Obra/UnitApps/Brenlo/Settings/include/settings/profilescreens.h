// The activity profile screens: the selection page (screen 32, class
// 3135), the tabbed options page (screen 33, class 3144) with its General
// (3139), Display (3140), Map (3141), Navigation (3142) and Alerts (3143)
// pages, and the places shown page (screen 70, class 3146); the alert
// distances in the user's units, the places filter of each profile and
// the apply step that pushes the current profile to the device. The pages
// edit the cached records of CProfileSettings in place; leaving the
// options page stores them. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "items/titledscreen.h"
#include "navcommon/usersettings.h"
#include "navscreens/placesfilter.h"

class CDropDownList;
class CListControl;
class CPlaceRows;
class CPlaceSearchClient;
class DistanceUnitSystem;
class PegPrompt;

// The alert distances offered for a units type: seven entries of a value
// and a unit of the type's system, with their metres.
class AlertDistanceList {
 public:
  static constexpr int kCount = 7;
  static constexpr size_t kTextUnits = 16;  // terminator included
  // The table of units type 0-4; any other type leaves the list empty.
  // False when a conversion fails (the list then counts as not ready).
  bool SetUnits(int32_t unitsType);
  int Count() const { return m_ready ? kCount : 0; }
  // "%g %s" per entry (cut to 15 units); none when a unit has no name.
  std::vector<std::u16string> GetTexts() const;
  // The entry's metres; 0 past the entries.
  float ValueAt(int index) const;
  // The entry nearest to `metres`, the lower one on a tie; 0 when empty.
  int NearestIndex(float metres) const;

 private:
  int m_type = -1;  // the units type of the table in use
  std::array<float, kCount> m_metres{};
  std::shared_ptr<DistanceUnitSystem> m_system;
  bool m_ready = false;
};

// The styled child lookup of the profile pages: the child `id` anywhere
// below `control`, given the list font 33 with its entries (entries added
// later take the row's font); null when absent.
PegThing* GetControlStyled(PegThing* control, uint16_t id, bool recursive);
// Empties a choice row and gives it one text entry per text (ids from 1);
// a chosen entry closes the pop-up.
void RefillChoice(CDropDownList* row, const std::vector<std::u16string>& texts);

// Arrow-key links between the controls of a page: from a control id, the
// target of each of the keys 608 left, 609 right, 606 up, 607 down (0 none).
class FocusLinkMap {
 public:
  void Set(uint16_t from, int key, uint16_t to);
  // The target for the focused control and key; 0 when none.
  uint16_t Target(uint16_t from, int key) const;

 private:
  std::map<uint16_t, std::array<uint16_t, 4>> m_links;
};

// The places filter of profile 0-4 over the maps loaded now, its stored
// value applied, built on first request and kept; null for other indexes.
PlacesFilter* GetProfilePlacesFilter(int index);
PlacesFilter* GetCurrentPlacesFilter();
// Drops the kept filters (tests; the next request builds them again).
void ForgetProfilePlacesFilters();
// The first-level place categories of every loaded map image, in the
// image list's order; empty without a map database.
std::vector<MapCategories> LoadedMapCategories();

// Applies a profile to the device as CProfileSettings' applier: shell
// options, alarms, background image and language.
bool ApplyProfileRecord(ProfileRecord* record, int index);

// The English texts of the profile screens' string ids.
void RegisterProfileTexts();
// Joins classes 3135, 3139-3144 and 3146 to the control factory, registers
// the texts and installs the applier.
void JoinProfileScreens();

// Screen 32: one button per built-in profile.
class CProfileSelectionPage : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3135;
  CProfileSelectionPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                        const LayoutNode* node);
  ~CProfileSelectionPage() override;
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

 private:
  void Edit(int index);
  bool m_firstShow = true;
  FocusLinkMap m_focus;
};

// What the pages of one profile share: the edited profile, the row
// lookups and the choice conversions.
class CProfilePage : public CTitledScreen {
 public:
  CProfilePage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map, const LayoutNode* node);
  bool Initialize() override { return CreateChildren(); }
  int Message(const PegMessage& m) override;
  ProfileRecord* Profile() const { return m_profile; }

 protected:
  // Loads the children and sets the title; false on a failed load.
  bool BuildRows(uint16_t title);
  CDropDownList* Row(uint16_t id);
  static int Selected(const CDropDownList* row);
  // Selects `index`; -1 (or an index past the entries) shows no choice.
  static void Show(CDropDownList* row, int index);
  // The selection's field value: the table entry, or On (index 0) as 1.
  static bool OnSelected(const CDropDownList* row) { return Selected(row) == 0; }
  static int TableIndex(const int32_t* table, int count, int32_t value);

  ProfileRecord* m_profile = nullptr;
  std::map<uint16_t, CDropDownList*> m_rows;
};

// Screen 33: the notebook of the edited profile's pages; leaving stores
// the record and its places filter and applies a current profile.
class CProfileOptionsPage : public CProfilePage {
 public:
  static constexpr uint16_t kClassId = 3144;
  using CProfilePage::CProfilePage;
  ~CProfileOptionsPage() override;
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  void Draw() override;
};

class CProfileInfoPage : public CProfilePage {
 public:
  static constexpr uint16_t kClassId = 3139;
  using CProfilePage::CProfilePage;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  // Takes a name of at most 15 characters (the built-in name is dropped);
  // false, with nothing changed, for a longer one.
  bool Rename(const std::u16string& name);
  void SetRenamePending(bool pending) { m_renamePending = pending; }

 private:
  std::u16string DisplayName() const;
  // A tap on the name opens the text entry with it (at most 15 characters).
  void StartRename();
  void RenameStep();
  PegPrompt* m_name = nullptr;
  bool m_renamePending = false;
};

class CProfileDisplayPage : public CProfilePage {
 public:
  static constexpr uint16_t kClassId = 3140;
  using CProfilePage::CProfilePage;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  const std::vector<uint32_t>& ZoneIds() const { return m_zones; }

 private:
  void FillZones();
  void Populate();
  void ShowZone();
  std::vector<uint32_t> m_zones;
  bool m_zonesFilled = false;
};

class CProfileMapPage : public CProfilePage {
 public:
  static constexpr uint16_t kClassId = 3141;
  CProfileMapPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                  const LayoutNode* node);
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

 private:
  PlacesFilter* m_filter = nullptr;  // held, not used
};

class CProfileNavigationPage : public CProfilePage {
 public:
  static constexpr uint16_t kClassId = 3142;
  using CProfilePage::CProfilePage;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
};

class CProfileAlertsPage : public CProfilePage {
 public:
  static constexpr uint16_t kClassId = 3143;
  using CProfilePage::CProfilePage;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  const AlertDistanceList& Distances() const { return m_distances; }

 private:
  void FillDistances();
  void Populate();
  // The alarm clock (0), sunrise (1) or sunset (2) alarm handed to the
  // alarm pages through the record 1001, and taken back when they are done.
  void StartAlarmEdit(int32_t kind);
  void TakeAlarmResult();
  int ClickToOptions(const PegMessage& m);
  static constexpr WORD kAlarmWatchTimer = 3143;
  AlertDistanceList m_distances;
  int32_t m_editing = -1;
};

// Screen 70: the current profile's place categories per loaded map.
class CPlacesShownPage : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3146;
  static constexpr size_t kNameField = 50;  // bytes, terminator included
  struct Row {
    uint16_t map;
    uint16_t category;
    char name[kNameField];
    uint8_t shown;
  };
  CPlacesShownPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                   const LayoutNode* node);
  ~CPlacesShownPage() override;
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

  const std::vector<Row>& Rows() const { return m_rows; }
  uint16_t ShownCount() const { return m_shown; }
  uint16_t TotalCount() const { return m_total; }
  // What row `row` shows, and where (empty past the rows).
  std::u16string RowLabel(size_t row) const;
  PegRect RowRect(size_t row) const;
  void Toggle(int row);
  void ShowAll();
  // A row of map entry `map` (0xFFFF: a map the filter does not hold).
  static Row MakeRow(uint16_t map, uint16_t category, const char* name, bool shown);
  // "Show   " or "Hide   " and the name.
  static std::u16string RowText(const Row& row);

 private:
  void FillRows();
  void SetRow(size_t row, uint8_t shown);
  void UpdateButton();

  PlacesFilter* m_filter = nullptr;
  bool m_changed = false;  // a toggle since the page opened
  CListControl* m_list = nullptr;
  CPlaceRows* m_rowList = nullptr;  // the list's one item, drawing every row
  PegThing* m_button = nullptr;
  uint16_t m_shown = 0, m_total = 0;
  std::vector<Row> m_rows;
};
