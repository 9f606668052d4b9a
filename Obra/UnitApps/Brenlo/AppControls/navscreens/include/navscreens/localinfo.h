// Menus laid out by code and the Local Info menu. MenuLayout appends a
// title, items and separators one below the other as ordinary layout
// records (a bitmap button per row, holding its caption's text prompt) and
// keeps the ids of the selectable items in order; MenuStyle holds the look.
// The Local Info menu (class 3131, screen 28) is built so at start-up: its
// items lead to Tides and Currents (only with a marine map loaded), Fish
// and Hunt and Sun and Moon; it wraps the focus and closes itself when it
// loses the focus without a choice. UI thread.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "navscreens/navmenus.h"
#include "ui/basecontrol.h"
#include "ui/layoutreader.h"

struct MenuStyle {
  int32_t titleHeight, separatorHeight, itemHeight;
  int32_t titleFont, titleColour, itemFont, itemColour;
  int32_t titleBitmap, separatorBitmap, itemBitmap, itemBitmapThird, itemBitmapSecond;
  int32_t itemIndent;
  static void SetDefaults(MenuStyle* style);
};

// Records go into `tables` (its lists take the captions' lists); the
// layout owns their bytes for its lifetime.
class MenuLayout {
 public:
  static constexpr size_t kNameBytes = 30;
  MenuLayout(LayoutTables* tables, int16_t left, int16_t top, int16_t width, int16_t height,
             const MenuStyle* style);
  MenuLayout(const MenuLayout&) = delete;
  MenuLayout& operator=(const MenuLayout&) = delete;

  // `name` is copied into the caption's 30-byte text field, cut to fit.
  void AddTitle(const char* name, uint16_t buttonId, uint16_t captionId, uint32_t stringId,
                uint32_t textStyle);
  void AddItem(const char* name, uint16_t itemId, uint16_t captionId, uint32_t stringId,
               uint32_t textStyle);
  void AddSeparator(uint16_t separatorId);
  // Makes the menu screen `screen` of the tables: one control of `classId`
  // over the layout's box, holding the records added so far.
  void AddAsScreen(int16_t screen, uint16_t classId);

  const LayoutNode* Records() const { return m_first; }
  const std::vector<uint32_t>& ItemIds() const { return m_items; }
  int16_t CurrentY() const { return m_y; }

 private:
  const LayoutRecord* Caption(const char* name, const PegRect& r, uint16_t id, uint32_t stringId,
                              uint32_t textStyle, int32_t colour, int32_t font);
  void Button(const PegRect& r, uint16_t id, uint32_t style, const int32_t (&bitmaps)[3],
              const LayoutRecord* caption);
  std::vector<uint8_t>& Body(size_t length, const PegRect& r);

  LayoutTables* m_tables;
  int16_t m_left, m_top, m_width, m_height, m_y;
  const MenuStyle* m_style;
  std::deque<std::vector<uint8_t>> m_bodies;
  std::deque<LayoutRecord> m_records;
  std::deque<LayoutNode> m_nodes;
  std::deque<LayoutFrame> m_frames;
  std::deque<ScreenDescriptor> m_screens;
  LayoutNode* m_first = nullptr;
  LayoutNode* m_last = nullptr;
  std::vector<uint32_t> m_items;
};

// Adds screen 28 (the Local Info menu at (27, 56)-(213, 241)) to `tables`,
// built with the default style. Before the tables' reader is made.
void AddLocalInfoScreen(LayoutTables* tables);
// The Local Info layout's item ids (9, 11, 13).
const std::vector<uint32_t>& LocalInfoItemIds();

// A menu whose item controls are bound through its layout's item ids.
class CMenuScreen : public CBaseControl {
 public:
  static constexpr WORD kMarkerBitmap = 288;
  using CBaseControl::CBaseControl;
  void BindItems(const std::vector<uint32_t>& ids);
  // Every item of the id: disabled, not chosen and its caption's texts in
  // colour 8; enabled again, in colour 0.
  void SetItemEnabled(uint16_t id, bool enabled);
  const std::vector<PegThing*>& Items() const { return m_items; }
  // With drawMarkers set, an item that is enabled and highlighted gets the
  // marker picture at its right end.
  void Draw() override;
  uint8_t drawMarkers = 0;

 private:
  std::vector<PegThing*> m_items;
};

// Set by the place details screen when the user takes its place: the next
// Local Info menu opens without the pop-up look.
bool& PlaceChosenFlag();

class CLocalInfoMenu : public CMenuScreen {
 public:
  static constexpr uint16_t kClassId = 3131;
  enum : WORD { kTides = 9, kFishHunt = 11, kSunMoon = 13 };
  CLocalInfoMenu(uint16_t id, const PegRect& rect, const LayoutNode* node);
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  const FocusTable& Links() const { return m_links; }

 private:
  void Shown();
  FocusTable m_links;
  bool m_navigating = false;
  bool m_shown = false;
};

void JoinLocalInfoMenu();
