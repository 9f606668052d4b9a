/*
 * Shows a screen's title on the shared toolbar client when the screen receives the current
 * message, and resets that client on destruction if the screen's toolbar flag is set. A separate
 * helper relays messages to notebook pages.
 */
#include "items/titledscreen.h"

#include "items/toolbarclient.h"
#include "peg/pegnotebook.h"

CTitledScreen::~CTitledScreen() {
  if (m_toolbarTitle) CToolbarClient::Instance().Reset();
}

int CTitledScreen::Message(const PegMessage& m) {
  if (m.type == kPegMsgCurrent) ShowTitleOnToolbar();
  return CBaseControl::Message(m);
}

void CTitledScreen::ShowTitleOnToolbar() { CToolbarClient::Instance().SetTitle(m_title); }

// Index -1 means the current tab. Naming the current tab explicitly sends nothing and returns
// true, as does a missing notebook or page.
bool ForwardToNotebookPage(PegNotebook* notebook, const PegMessage& m, int index) {
  if (notebook == nullptr) return true;
  const int current = notebook->CurrentTab();
  if (index != -1 && index == current) return true;
  const auto at = static_cast<UCHAR>(index == -1 ? current : index & 0xFF);
  if (at >= notebook->TabCount()) return true;
  PegThing* page = notebook->GetPage(at);
  if (page == nullptr) return true;
  PegMessage copy(m.type);
  copy.param = m.param;
  return page->Message(copy) != 0;
}
