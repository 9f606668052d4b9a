// Info page host.
#include "navscreens/infopagehost.h"

#include "appcontrols/controlfactory.h"
#include "brenlo/appsingletons.h"
#include "items/itemholder.h"
#include "ui/layoutloader.h"
#include "ui/notebook.h"

namespace {

CBaseControlInfoPage* InfoPage(PegThing* page) {
  auto* p = dynamic_cast<CBaseControlInfoPage*>(page);
  return p && p->marker == CBaseControlInfoPage::kMarker ? p : nullptr;
}

MadeControl MakeHost(const ControlArgs& a) {
  return {new CInfoPageHost(a.id, a.rect, 0, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

CInfoPageHost::~CInfoPageHost() {
  GetEditedGeocacheSlot().Reset();
  m_notebook = nullptr;
}

bool CInfoPageHost::CreateChildren() {
  if (Node()) {
    LayoutLoader loader(this);
    loader.Load(Node(), ObjectMap());
  }
  m_notebook = dynamic_cast<CNotebook*>(Find(kNotebookId, true));
  if (!m_notebook) return false;
  CBaseControlInfoPage* first = InfoPage(m_notebook->GetPage(0));
  if (CBaseControlInfoPage* linked =
          InfoPage(m_notebook->GetPage(GetProductVariant() == 1 ? 2 : 3)))
    linked->LinkFirstPage(first);
  for (UCHAR i = 0; m_notebook->GetPage(i); ++i)
    if (CBaseControlInfoPage* page = InfoPage(m_notebook->GetPage(i))) {
      page->notebook = m_notebook;
      page->property = first;
    }
  return true;
}

PegThing* CInfoPageHost::CurrentPage() const {
  return m_notebook ? m_notebook->GetPage(m_notebook->CurrentTab()) : nullptr;
}

int CInfoPageHost::Message(const PegMessage& m) {
  if (m.type == kPegMsgCurrent || m.type == 17) {
    if (!m_notebook) return 0;
    if (PegThing* page = CurrentPage()) page->Message(m);
    return CBaseControl::Message(m);
  }
  if (m.type == kPegMsgKeyDown && m.param == 3 && m_notebook && m_notebook->CurrentTab() != 0) {
    if (PegThing* first = m_notebook->GetPage(0); first && first->Message(m) == 0) return 0;
  }
  return CBaseControl::Message(m);
}

void JoinInfoPageHost() { ControlFactory::JoinClass(CInfoPageHost::kClassId, &MakeHost); }
