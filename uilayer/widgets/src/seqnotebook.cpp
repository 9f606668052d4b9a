// Sequential notebook.
#include "ui/seqnotebook.h"

CSequentialNotebook::CSequentialNotebook(PegThing* parent, const PegRect& rect, LONG id, WORD style)
    : CSequentialNotebook(parent, rect, id, 1, style) {}

CSequentialNotebook::CSequentialNotebook(PegThing* parent, const PegRect& rect, LONG id,
                                         UCHAR tabCount, WORD style)
    : PegNotebook(rect, style, tabCount), m_id(id) {
  SetParent(parent);
}

CSequentialNotebook::~CSequentialNotebook() = default;

void CSequentialNotebook::Draw() { PegNotebook::Draw(); }

int CSequentialNotebook::Message(const PegMessage& m) { return PegNotebook::Message(m); }

bool CSequentialNotebook::AddPage(PegThing* control) {
  if (TabCount() == 0) return false;
  if (m_nextPage >= TabCount()) {
    // The kit ignores pages beyond its tabs; the control was handed over,
    // so it is released here rather than leaked.
    delete control;
  } else {
    SetPage(m_nextPage, control);
  }
  if (m_nextPage < 255) ++m_nextPage;
  return true;
}
