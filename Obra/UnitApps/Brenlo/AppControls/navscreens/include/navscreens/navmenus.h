// The pop-up menus and small screens of the navigation application: the
// main menu (class 3100, screen 1: "Go To", "Create", "View", closing by
// itself after 30 kit ticks unless touched), the Go To pop-up (3101,
// screen 2), the three-button menus (3186 and 3187, screens 81 and 82),
// the notebook host (3145, screen 34), the date entry page (3224, screen
// 102, writing the date selection, named object 22) and the scroll panel
// control (3147). Their children come from their layouts; the screens'
// flow map rows carry the navigation, so a control hands every click on to
// its screen. Menus move the focus along their focus links and wrap at
// their ends. UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "ui/basecontrol.h"

// Per child id its neighbours on the arrow keys: left, right, up, down
// (0: none).
using FocusLinks = std::array<uint16_t, 4>;
using FocusTable = std::map<uint16_t, FocusLinks>;

// Moves the kit's focus from the current object along `key` (606 up, 607
// down, 608 left, 609 right) when the table links it to an enabled child
// of `within`; true when the focus moved.
bool MoveFocusByLinks(const FocusTable& table, PegThing* within, int key);
// The pop-up look (style 0x40000000, status 0x8000 off) on the control
// and its screen window.
void MarkPopup(PegThing* control);
// Hands a click (or any message) on to the control's screen window, whose
// flow map row leads on.
int PassToScreen(PegThing* control, const PegMessage& m);
// A screen window is made current once its controls are shown: a menu
// posts itself this request on show, and its handler puts the focus on
// the child the parameter names (when enabled).
constexpr WORD kMsgTakeFocus = 0x40F1;
void PostTakeFocus(PegThing* control, uint16_t child);
void TakeFocus(PegThing* control, const PegMessage& m);
// A pop-up that stopped being current looks again once the focus has
// settled: true when the focus left its screen window (the pop-up then
// closes); focus left on the window itself goes back to `child`.
constexpr WORD kMsgCheckFocus = 0x40F2;
void PostCheckFocus(PegThing* control);
bool FocusLeft(PegThing* control, uint16_t child);
// A pop-up's part of messages 15 and 16 and of the focus check: a chosen
// item (`chosen`) keeps it open while the next screen takes the focus;
// true when the message needs no more handling.
bool PopupFocusMessage(PegThing* control, const PegMessage& m, bool* chosen, uint16_t refocus);
// The close request a pop-up posts to itself: key 3 with value 3.
void PostSelfClose(PegThing* control);
// Closes the screen window the control stands on.
void CloseOwnScreen(PegThing* control);

class CMainMenu : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3100;
  static constexpr uint16_t kCloseTimer = 1;
  static constexpr DWORD kCloseTicks = 30;
  CMainMenu(uint16_t id, const PegRect& rect, const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override { return LoadChildren(); }
  int Message(const PegMessage& m) override;
  bool Closing() const { return m_closing; }
  const FocusTable& Links() const { return m_links; }

 private:
  void RequestClose();
  void Shown();
  FocusTable m_links;
  bool m_closing = false;
  bool m_shown = false;
};

class CGoToMenu : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3101;
  static constexpr SHORT kBackToMainMenu = 34;
  CGoToMenu(uint16_t id, const PegRect& rect, const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override { return LoadChildren(); }
  int Message(const PegMessage& m) override;

 private:
  FocusTable m_links;
  bool m_chosen = false;
};

// Three picture buttons, each leading to "Feature is not implemented".
class CThreeButtonMenu : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3187;
  static constexpr uint16_t kSecondClassId = 3186;
  CThreeButtonMenu(uint16_t id, const PegRect& rect, const LayoutNode* node);
  bool Initialize() override;
  int Message(const PegMessage& m) override;

 private:
  const LayoutNode* m_layout;
};

class CNotebookHost : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3145;
  CNotebookHost(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map, const LayoutNode* node);
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
};

class CCalendar;
class CDateSelection;

// The calendar's choice becomes the date selection, then the screen
// reports 260 (its flow map row closes it; the opener gets 0x4007).
class CDateEntryPage : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3224;
  static constexpr uint16_t kCalendarId = 262;
  static constexpr SHORT kDatePicked = 260;
  CDateEntryPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map, const LayoutNode* node);
  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  CDateSelection* Result() const { return m_result; }

 private:
  CCalendar* m_calendar = nullptr;
  CDateSelection* m_result = nullptr;
};

// A container of layout children with a permanent vertical scroll bar.
class CScrollPanelControl : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3147;
  CScrollPanelControl(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                      const LayoutNode* node);
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
};

// Puts the classes above on the control factory's table.
void JoinNavMenus();
