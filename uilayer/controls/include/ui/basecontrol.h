// Base of every control and screen of the application: a kit window built
// with its control id, the presentation's shared-object map and the layout
// node of its children, its background taken from the engine's background
// bitmap or the colour scheme's window entry. Derived controls build their
// children in CreateChildren (usually LoadChildren, through the layout
// loader) and are initialised once added. UI thread only.
#pragma once

#include <cstdint>

#include "peg/pegthing.h"

class ovnCNamedObjectMap;
struct LayoutNode;

class CBaseControl : public PegWindow {
 public:
  // `autoScroll` sets the kit scroll mode 10 (both bars when needed).
  CBaseControl(uint16_t id, const PegRect& rect, uint8_t autoScroll, ovnCNamedObjectMap* map,
               const LayoutNode* node);
  ~CBaseControl() override;

  // Passes every message to the kit window.
  int Message(const PegMessage& m) override;
  void Draw() override;

  // Called once the control is added; false makes its creator remove and
  // destroy it.
  virtual bool Initialize() { return true; }
  virtual bool CreateChildren() { return true; }
  // Repaints the whole control; nothing while hidden.
  virtual void Redraw() { Invalidate(); }
  virtual void ResizeTo(const PegRect& rect) { Resize(rect); }
  // Drops the references a derived control holds; the control itself.
  virtual CBaseControl* GetControl() { return this; }

  ovnCNamedObjectMap* ObjectMap() const { return m_map; }
  const LayoutNode* Node() const { return m_node; }
  // The colour scheme's fill, when the background is that colour.
  bool HasSchemeFill() const { return m_hasFill; }
  PegColour SchemeFill() const { return m_fill; }

 protected:
  // The common CreateChildren: loads the layout node into this control
  // with its map as context; false without a node or when the load fails.
  bool LoadChildren();

 private:
  void* m_reserved = nullptr;
  ovnCNamedObjectMap* m_map;
  const LayoutNode* m_node;
  bool m_hasFill = false;
  PegColour m_fill = 0;
};

// The application-wide background bitmap id (0: none).
uint16_t GetBackgroundBitmap();

// Adds `control` to `parent` (drawing it) and initialises it; a control
// whose Initialize fails is removed and deleted, and false returned.
bool AddAndInitialize(PegThing* parent, CBaseControl* control);

// Enabled: style bit 31 and status bits 0x444 on (off), then a repaint.
void EnableControl(PegThing* what);
void DisableControl(PegThing* what);
