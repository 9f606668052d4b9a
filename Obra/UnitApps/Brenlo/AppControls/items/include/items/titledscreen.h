// The base of the application's full-screen controls that show their title
// on the shell toolbar while they are the current screen, and the notebook
// helper the paged screens share. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/basecontrol.h"

class PegNotebook;

class CTitledScreen : public CBaseControl {
 public:
  CTitledScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map, const LayoutNode* node,
                uint8_t autoScroll = 0)
      : CBaseControl(id, rect, autoScroll, map, node) {}
  // Leaves the toolbar empty when the screen put its title there.
  ~CTitledScreen() override;
  CTitledScreen(const CTitledScreen&) = delete;
  CTitledScreen& operator=(const CTitledScreen&) = delete;

  // Becoming the current screen puts the title on the toolbar first; a
  // derived handler does the same before its own handling.
  int Message(const PegMessage& m) override;
  bool Initialize() override { return true; }
  bool CreateChildren() override { return true; }

  // The title (the empty text when none was set) on the shell toolbar.
  void ShowTitleOnToolbar();
  const std::u16string& Title() const { return m_title; }
  void SetTitle(std::u16string title) { m_title = std::move(title); }
  bool ShowsToolbarTitle() const { return m_toolbarTitle != 0; }

 protected:
  std::u16string m_title;
  // Set: the title goes on the toolbar and the toolbar is reset when the
  // screen goes; a derived screen may clear it.
  uint8_t m_toolbarTitle = 1;
  uint8_t m_secondFlag = 0;
};

// Hands a kit message (its type and parameter) to the page `index` of the
// notebook (-1: the current page). An index equal to the current page is
// taken as handled; no page at the index counts as handled too. False only
// when the page's handler returned 0.
bool ForwardToNotebookPage(PegNotebook* notebook, const PegMessage& m, int index);
