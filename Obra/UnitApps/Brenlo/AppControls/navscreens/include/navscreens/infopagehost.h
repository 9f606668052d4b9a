// The geocache editor's host (control class 3234, screen 108): a notebook
// (child 1) of four info pages built from the layout. The host tells each
// info page the notebook and the first page, links the first page to page
// 2 (product variant 1) or 3, hands "became current" and message 17 to the
// current page first, and Escape on a later page to the first page before
// the screen may close. Leaving the screen ends the geocache's edit.
// UI thread only.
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
  static constexpr WORD kNotebookId = 1;
  using CBaseControl::CBaseControl;
  ~CInfoPageHost() override;
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  CNotebook* Notebook() const { return m_notebook; }

 private:
  PegThing* CurrentPage() const;
  CNotebook* m_notebook = nullptr;
};

void JoinInfoPageHost();
