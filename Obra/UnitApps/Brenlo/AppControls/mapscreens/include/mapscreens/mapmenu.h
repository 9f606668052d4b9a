// The map screen's Options pop-up (layout 24, class 3126): the navigation
// menu's actions at the map cursor in a list whose up and down keys wrap at
// both ends; a choice runs its action's command. The map control sizes the
// layout to the number of actions before it opens the menu. UI thread only.
#pragma once

#include <cstdint>

#include "navmenu/navmenu.h"
#include "ui/basecontrol.h"

class CListControl;

constexpr uint16_t kMapMenuClass = 3126;
constexpr uint16_t kMapMenuLayout = 24;
constexpr WORD kMapMenuListId = 13;

// A bar of the layout: a bitmap button and its prompt over one rectangle.
struct LayoutTextRecord {
  PegRect rect;
  WORD stringId;  // 0: no text
  WORD bitmap;
};

// Layout 24's rectangles, as SizeMapMenu leaves them.
struct MapMenuLayout {
  PegRect screen;
  PegRect control;
  LayoutTextRecord title;
  PegRect list;
  LayoutTextRecord bottom;
};
MapMenuLayout& MapMenuLayout24();

// Both rectangles of the bar to `top`, its height kept.
void MoveLayoutTextRecord(LayoutTextRecord* bar, int16_t top);

// Fits layout 24 to `count` actions; `out` gets the screen rectangle.
void SizeMapMenu(int32_t count, PegRect* out);

// Puts the menu (3126) on the application's control factory.
bool JoinMapMenuClass();
void RegisterMapMenuTexts();

class CMapMenuList : public CBaseControl {
 public:
  CMapMenuList(uint16_t id, const PegRect& rect, const LayoutNode* node);
  ~CMapMenuList() override;

  int Message(const PegMessage& m) override;
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;

  CListControl* List() const { return m_list; }
  const NavMenu& Actions() const { return m_actions; }

 private:
  void FillList();
  void OnShow();
  void PostClose();

  CListControl* m_list = nullptr;
  bool m_closeWhenNotCurrent = true;
  NavMenu m_actions;
};
