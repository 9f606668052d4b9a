// The waypoint item screen (class 3229, screen 106): a notebook whose Info
// page is the waypoint editor (class 3230): name, symbol, position,
// elevation, creation date and comment of the waypoint in the edited-item
// slot, with GO (save, then guidance there from the current position) and
// save. Values change only through the slot's holder, which writes the
// store. Back on the screen goes to the Info page first: a new waypoint
// asks before it is dropped, an existing one is saved. Leaving the screen
// ends the edit. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ce/time.h"
#include "ce/types.h"
#include "navscreens/infopagehost.h"

class CIconText;
class CItemHolder;

class CWaypointEditor : public CBaseControlInfoPage {
 public:
  static constexpr uint16_t kClassId = 3230;
  enum : WORD {
    kGo = 101,
    kGoCaption = 102,
    kSave = 103,
    kSymbol = 104,
    kName = 105,
    kFirstCoord = 107,
    kSecondCoord = 108,
    kDistance = 110,
    kElevation = 111,
    kDirection = 113,
    kDate = 115,
    kComment = 117,
  };
  // What the open text entry edits.
  enum EntryStep : int32_t { kNoEntry = 0, kNameEntry = 4, kCommentEntry = 5 };
  static constexpr int32_t kExistingItem = 6;
  // A waypoint made for a photo of the media application.
  static constexpr int32_t kMediaItem = 5;
  static constexpr uint32_t kMediaPositionCode = 208;
  static constexpr uint16_t kFirstSymbolImage = 472;

  CWaypointEditor(uint16_t id, const PegRect& rect, const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

  // False with its message shown when another stored waypoint has the name.
  bool CheckName(const std::u16string& name, std::u16string* message) const;
  // Writes the waypoint through the slot's holder (an unchanged existing
  // one is not written); false with the reason shown.
  bool Save();
  // Save, then a route from here to the waypoint, guidance started and the
  // screens closed down to the map.
  bool GoTo();

  const std::u16string& Name() const { return m_name; }
  const std::u16string& Comment() const { return m_comment; }
  bool DateKnown() const { return m_dateKnown; }
  bool Modified() const { return m_modified; }

 private:
  void LoadFields();
  void StoreFields();
  void Refresh();
  void ApplyEntry();
  void OpenEntry(WORD child, WORD titleId, const std::u16string& text, int32_t maxLength,
                 EntryStep step);
  bool SaveClicked();
  bool BackPressed();
  void ToScreen(const PegMessage& m);
  void SetText(WORD child, const std::u16string& text);
  // A message box over the page; the answer's button id.
  uint16_t Box(uint16_t layout, const WCHAR* text);

  double m_longitude = 0, m_latitude = 0, m_elevation = 0;
  FILETIME m_created{};
  int32_t m_symbol = 0;
  int32_t m_mode = 0;
  int32_t m_objectId = 0;
  std::u16string m_name, m_comment;
  EntryStep m_entry = kNoEntry;
  bool m_dateKnown = false;
  bool m_modified = false;
};

class CWaypointItemScreen : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3229;
  static constexpr WORD kNotebookId = 1;
  using CBaseControl::CBaseControl;
  ~CWaypointItemScreen() override;
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  CNotebook* Notebook() const { return m_notebook; }

 private:
  CNotebook* m_notebook = nullptr;
};

void JoinWaypointItemScreen();
void RegisterWaypointEditorTexts();
