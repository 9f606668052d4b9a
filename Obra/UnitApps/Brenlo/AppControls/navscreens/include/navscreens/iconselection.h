// The icon selection screen (control class 3169, screen 52): a grid of
// icon buttons, the 42 waypoint symbols or the 13 geocache type icons by
// the frame-wide icon set mode, preselecting the caller's icon. Arrow
// keys left and right walk the icons with wrap-around; choosing one writes
// its index to the icon selection record (named object 15), cancelling
// clears the record's chosen flag, and both close the screen. UI thread.
#pragma once

#include <cstdint>

#include "ovncontainers.h"
#include "ui/basecontrol.h"
#include "ui/icontext.h"

constexpr int32_t kIconSelectionKey = 15;

class IconSelectionData : public ovnCNamedObjectKey {
 public:
  IconSelectionData();
  ~IconSelectionData() override { Reset(); }
  // Empties the texts (and the external one) and clears the word.
  void Reset();

  WCHAR textA[128];
  WCHAR textB[128];
  WCHAR* external = nullptr;  // the caller's, emptied by Reset
  int32_t word = 0;
  uint8_t kind = 0;
  int32_t selected[3] = {0, 0, 0};  // in: the icon to preselect; out: the chosen one
  uint8_t chosen = 0;
};

// The record in `map`, made when absent; null when the key holds another
// kind of object.
IconSelectionData* GetIconSelectionData(ovnCNamedObjectMap& map);

// Non-zero: the 13 geocache type icons; 0: the 42 waypoint symbols.
void SetIconSetMode(uint8_t geocaches);
uint8_t IconSetMode();
// The id of the icon button that last handled a message while current.
int32_t FocusedIconId();
void SetFocusedIconId(int32_t id);

// A button with one of four icons over its face: disabled 3, pressed 1,
// current 2, else 0 (an icon id of 0 draws nothing).
class CIconSelButton : public CIconButton {
 public:
  CIconSelButton(const PegRect& rect, WORD id, const PegRect& iconArea);
  int Message(const PegMessage& m) override;
  void Draw() override;
  void SetIcon(int state, WORD icon);
  WORD Icon(int state) const { return state >= 0 && state < 4 ? m_icons[state] : 0; }
  const PegRect& IconArea() const { return m_iconArea; }

 private:
  WORD m_icons[4] = {0, 0, 0, 0};
  PegRect m_iconArea;
};

class CIconSelectionControl : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3169;
  static constexpr WORD kFirstIcon = 7;
  static constexpr WORD kMsgFocusPreselected = 0x8064;

  CIconSelectionControl(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                        const LayoutNode* node);
  // The children, then the preselected icon focused once the screen is
  // shown; again when the control first becomes current.
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

  int IconCount() const { return m_count; }
  CIconSelButton* Preselected() const { return m_preselected; }

 private:
  void Close();
  void PostFocusPreselected();

  bool m_focusPosted = false;
  CIconSelButton* m_preselected = nullptr;
  int m_count = 0;
};

void JoinIconSelection();
