// The waypoint item screen (class 3229, screen 106: the item screens' host
// of navscreens/infopagehost.h over the waypoint slot) and its Info page,
// the waypoint editor (class 3230): the shared info page with the
// waypoint's comment. Leaving the screen ends the edit. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "editors/iteminfopage.h"

class CWaypointEditor : public CItemInfoPage {
 public:
  static constexpr uint16_t kClassId = 3230;
  static constexpr WORD kComment = 117;
  static constexpr uint16_t kFirstSymbolImage = 472;

  CWaypointEditor(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                  const LayoutNode* node);
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

  bool CheckName(const std::u16string& name, std::u16string* message) const override;
  const std::u16string& Comment() const { return m_comment; }

 protected:
  CItemEditData& Data() const override;
  int32_t& SlotMode() const override;
  bool HasItem() const override;
  std::u16string& NameOf(CItemEditData& d) const override;
  std::u16string HolderName() const override;
  void Commit() override;
  std::u16string ClashText(const std::u16string& name, size_t most) const override;
  WORD NameEntryTitle() const override;
  WORD CancelCreateText() const override;
  uint8_t SymbolSet() const override { return 0; }
  bool MakeRoutePoint(CRoutePoint* point) override;
  // Not for a waypoint marked at the current position: the map stays.
  bool MenuKeyAfterSave() const override;
  void LoadOwnFields(const CItemEditData& d) override;
  bool StoreOwnFields(CItemEditData& d) override;
  void RefreshOwn() override;
  bool ApplyOwnEntry(const std::u16string& text) override;

 private:
  std::u16string m_comment;
};

// The item screen, its Info page and its Options page on the control
// factory's table.
void JoinWaypointItemScreen();
void RegisterWaypointEditorTexts();
