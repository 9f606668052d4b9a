// Info page host.
#include "navscreens/infopagehost.h"

#include "appcontrols/controlfactory.h"
#include "brenlo/appsingletons.h"
#include "items/itemholder.h"
#include "navscreens/navmenus.h"
#include "ui/layoutloader.h"
#include "ui/notebook.h"

namespace {

// Hosts a notebook of info pages for a geocache or a waypoint, the Kind record holding what
// differs. CreateChildren links the pages to the first one and to the notebook. Message then
// passes focus messages to the open page and lets the first page refuse a cancel. Pages are
// reached through a check of type and marker that gives null for a foreign page.
CBaseControlInfoPage* InfoPage(PegThing* page) {
  auto* p = dynamic_cast<CBaseControlInfoPage*>(page);
  return p && p->marker == CBaseControlInfoPage::kMarker ? p : nullptr;
}

MadeControl MakeGeocacheHost(const ControlArgs& a) {
  return {new CInfoPageHost(a.id, a.rect, 0, a.map, a.node, CInfoPageHost::kGeocache),
          &InitializeBaseControl};
}
MadeControl MakeWaypointHost(const ControlArgs& a) {
  return {new CInfoPageHost(a.id, a.rect, 0, a.map, a.node, CInfoPageHost::kWaypoint),
          &InitializeBaseControl};
}

}  // namespace

// linkedPage holds the page index for product variant 1, then for the others: here page 2 or 3.
const CInfoPageHost::Kind CInfoPageHost::kGeocache = {
    kClassId, {2, 3}, [] { GetEditedGeocacheSlot().Reset(); }};
const CInfoPageHost::Kind CInfoPageHost::kWaypoint = {
    kWaypointClassId, {1, 2}, [] { GetEditedItemSlot().Reset(); }};

CInfoPageHost::~CInfoPageHost() {
  // Run on destruction, so the edited slot is reset however the screen ends.
  m_kind.endEdit();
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
          InfoPage(m_notebook->GetPage(m_kind.linkedPage[GetProductVariant() == 1 ? 0 : 1])))
    linked->LinkFirstPage(first);
  // The first null page ends the loop, so page numbers must have no gaps.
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

// Climbs from the current object through its parents, so focus on a nested child of the page
// counts too.
bool CInfoPageHost::HoldsFocus(PegThing* page) const {
  PegPresentationManager* pm = Presentation();
  for (PegThing* t = pm ? pm->CurrentThing() : nullptr; t; t = t->Parent())
    if (t == page) return true;
  return false;
}

int CInfoPageHost::Message(const PegMessage& m) {
  if (m.type == kPegMsgCurrent || m.type == 17) {
    if (!m_notebook) return 0;
    // Copied because the page must see this host as the source, while the base class gets the
    // message unchanged.
    PegMessage current = m;
    current.source = this;
    if (PegThing* page = CurrentPage()) page->Message(current);
    return CBaseControl::Message(m);
  }
  if (m.type == kPegMsgKeyDown && m.param == kPegKeyCancel && m_notebook) {
    // The first page decides whether the screen may close. A key that came
    // up through it has been answered there already.
    PegThing* first = m_notebook->GetPage(0);
    if (first && !HoldsFocus(first)) {
      PegMessage ask = m;
      ask.source = this;
      // A result of 0 keeps the screen open.
      if (first->Message(ask) == 0) return 0;
    }
    CloseOwnScreen(this);
    return 0;
  }
  return CBaseControl::Message(m);
}

// Both ids build the same class and differ only in the Kind passed by the maker.
void JoinInfoPageHost() {
  ControlFactory::JoinClass(CInfoPageHost::kGeocache.classId, &MakeGeocacheHost);
  ControlFactory::JoinClass(CInfoPageHost::kWaypoint.classId, &MakeWaypointHost);
}
