// The item screens' host: a notebook (child 1) of info pages built from
// the layout, for the geocache editor (control class 3234, screen 108) and
// the waypoint item screen (3229, screen 106) alike, which differ only in
// their edited-item slot and the page linked to the first. The host tells
// each info page the notebook and the first page, links the first page to
// the kind's page for the product variant, hands "became current" and
// message 17 to the current page first, and asks the first page about
// Escape before the screen may close. Leaving the screen ends the item's
// edit. UI thread only.
#pragma once

#include <any>
#include <cstdint>

#include "ui/basecontrol.h"

class CNotebook;

// The base of the info pages: recognised by its marker; the host fills the
// notebook and the property (an std::any holding the first page's
// CBaseControlInfoPage pointer).
class CBaseControlInfoPage : public CBaseControl {
 public:
  static constexpr uint32_t kMarker = 0x12345678;
  using CBaseControl::CBaseControl;
  virtual void PageOperation() {}
  // The host hands the page the first page (the base does nothing).
  virtual void LinkFirstPage(CBaseControlInfoPage*) {}

  uint32_t marker = kMarker;
  CNotebook* notebook = nullptr;
  std::any property;
};

class CInfoPageHost : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3234;
  static constexpr uint16_t kWaypointClassId = 3229;
  static constexpr WORD kNotebookId = 1;
  // What sets one item screen apart.
  struct Kind {
    uint16_t classId;
    UCHAR linkedPage[2];  // product variant 1, any other
    void (*endEdit)();    // resets the kind's edited-item slot
  };
  static const Kind kGeocache, kWaypoint;

  CInfoPageHost(uint16_t id, const PegRect& rect, DWORD style, ovnCNamedObjectMap* map,
                const LayoutNode* node, const Kind& kind = kGeocache)
      : CBaseControl(id, rect, style, map, node), m_kind(kind) {}
  ~CInfoPageHost() override;
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  CNotebook* Notebook() const { return m_notebook; }

 private:
  PegThing* CurrentPage() const;
  // Whether the keys' current object lies inside the page.
  bool HoldsFocus(PegThing* page) const;
  const Kind& m_kind;
  CNotebook* m_notebook = nullptr;
};

// Both kinds on the control factory's table.
void JoinInfoPageHost();
