// The trail screens: the Create menu (class 3102, screen 3) with its
// coordinate input screen (3110, screen 0), the Tracks menu over the
// active track (3150, screen 29), the vertical profile (3168, screen 51),
// the trail list (3216, screen 98) and a trail's Info and Options pages
// (3138, 3137) in the notebook of screen 34. The menus check the store's
// item limits before they let the flow map open the next screen; saving
// the active track goes through the name entry (screen 84). UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "items/titledscreen.h"
#include "lists/itemlist.h"
#include "navscreens/localinfo.h"

struct LayoutTables;
class CIconText;
class CTimeChart;

// What the Create menu and the Tracks menu share: the trail save through
// the name entry.
class CTrailSaveStarter {
 public:
  // False when the limit is reached or the track is too short (the box
  // shown); true with the name entry prepared.
  bool Start();
  // The confirmed name saved; false (box shown) for a name in use.
  bool Finish();
  bool Pending() const { return m_pending; }
  void Clear() { m_pending = false; }

 private:
  bool m_pending = false;
};

class CCreateMenu : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3102;
  enum : WORD { kWaypoint = 3, kTrail = 5, kRoute = 7, kPlace = 9, kGeocache = 11, kTrips = 13 };
  CCreateMenu(uint16_t id, const PegRect& rect, const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  const FocusTable& Links() const { return m_links; }
  bool SavePending() const { return m_save.Pending(); }

 private:
  FocusTable m_links;
  CTrailSaveStarter m_save;
  bool m_keepOpen = false;
};

class CCoordinateInputScreen : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3110;
  CCoordinateInputScreen(uint16_t id, const PegRect& rect, const LayoutNode* node);
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
};

class CActiveTrackScreen : public CMenuScreen {
 public:
  static constexpr uint16_t kClassId = 3150;
  enum : WORD { kProfile = 7, kSave = 9, kErase = 11, kOptions = 13 };
  CActiveTrackScreen(uint16_t id, const PegRect& rect, const LayoutNode* node);
  ~CActiveTrackScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  const FocusTable& Links() const { return m_links; }
  bool SavePending() const { return m_save.Pending(); }

 private:
  FocusTable m_links;
  CTrailSaveStarter m_save;
  bool m_keepOpen = false;
};

class CVerticalProfileScreen : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3168;
  enum : WORD { kElevation = 2, kClose = 3, kChart = 4 };
  // The images of both range slider thumbs (the scroll bar's down arrow)
  // and of its track (the bottom bar's band).
  static constexpr WORD kRangeThumb = 33, kRangeTrack = 223;
  // The font of the chart's captions and range labels.
  static constexpr WORD kChartFont = 37;
  CVerticalProfileScreen(uint16_t id, const PegRect& rect, const LayoutNode* node);
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  CTimeChart* Chart() const { return m_chart; }
  CIconText* ElevationText() const { return m_elevation; }

 private:
  CIconText* m_elevation = nullptr;
  CTimeChart* m_chart = nullptr;
};

// The trail colour table: palette indexes of the map view.
extern const int32_t kTrailPalette[12];
// The palette colour of table position `index` as the store keeps it
// (0x00BBGGRR), and the table position nearest to a stored colour.
uint32_t TrailColourOf(int32_t index);
int32_t TrailColourIndexOf(uint32_t stored);

class CTrailInfoScreen : public CTitledScreen {
 public:
  static constexpr uint16_t kClassId = 3138;
  enum : WORD {
    kGo = 10,
    kName = 12,
    kColour = 13,
    kStart = 14,
    kEnd = 15,
    kLength = 16,
    kPoints = 17,
    kProfile = 18,
    kComment = 19,
  };
  enum Pending : int32_t { kNone = 0, kColourChoice = 1, kNameEntry = 2, kCommentEntry = 3 };
  CTrailInfoScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                   const LayoutNode* node);
  ~CTrailInfoScreen() override;
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

  void LoadTrail();
  // Writes the shown values back when they changed; false when nothing
  // was written or the write failed.
  bool SaveChanges();
  // What the screen shows and holds.
  const std::u16string& Name() const { return m_name; }
  int32_t ColourIndex() const { return m_colour; }
  bool Visible() const { return m_visible; }
  void SetVisible(bool visible);
  bool Modified() const { return m_modified; }
  const std::vector<std::pair<int32_t, int32_t>>& Positions() const { return m_positions; }
  std::u16string FieldText(WORD id) const;

 private:
  void RunReturn();
  void ShowColour();
  void Reverse();
  CIconText* Field(WORD id) const;

  std::u16string m_name, m_loadedName, m_comment;
  int32_t m_colour = 0;
  bool m_visible = true;
  std::vector<std::pair<int32_t, int32_t>> m_positions;
  int32_t m_pending = kNone;
  bool m_modified = false;
};

class CTrailOptionsScreen : public CTitledScreen {
 public:
  static constexpr uint16_t kClassId = 3137;
  enum : WORD { kShowHide = 1, kDuplicate = 2, kReverse = 3, kDelete = 4 };
  CTrailOptionsScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                      const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

 private:
  // The info page beside this page in the screen's notebook.
  CTrailInfoScreen* InfoScreen() const;
  void ShowVisibility();
  void RunReturn();

  std::u16string m_trail;
  bool m_duplicatePending = false;
};

// The trail list's rows: name and the date key of each segment.
class CTrailItemProvider : public CItemProvider {
 public:
  struct TrailRow {
    std::u16string name;
    uint64_t dateKey = 0;
  };
  CTrailItemProvider();
  std::any GetAny() override { return this; }
  int GetCount() const override { return static_cast<int>(m_rows.size()); }
  std::u16string GetText(int i) const override;
  uint16_t GetIcon(int) const override { return 0; }
  std::u16string GetEmptyText() const override;
  void Load() override;
  void Sort() override;
  void RemoveAt(int i) override;
  void UpdateAt(int) override {
    Load();
    Sort();
  }
  const std::vector<TrailRow>& Rows() const { return m_rows; }

 private:
  std::vector<TrailRow> m_rows;
};

class CTrailListHandler : public CItemListHandler {
 public:
  void Primary(int i) override;
  void Activate(int i) override { Primary(i); }
  void Delete(int i) override;
  bool KeyPressed(int i, int key) override;
  uint32_t RowActions() const override { return 3; }
};

// Screen 29 (the Tracks menu) into `tables`, before the tables' reader is
// made.
void AddTrailScreens(LayoutTables* tables);
// The English texts of the trail screens.
void RegisterTrailTexts();
// Puts classes 3102, 3110, 3137, 3138, 3150, 3168 and 3216 on the control
// factory's table.
void JoinTrailScreens();
