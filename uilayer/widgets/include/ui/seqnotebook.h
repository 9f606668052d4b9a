// Notebook whose pages are filled one after another: the layout loader
// hands it each child control in turn without counting pages itself. UI
// thread only.
#pragma once

#include "peg/pegnotebook.h"

class CSequentialNotebook : public PegNotebook {
 public:
  // One tab.
  CSequentialNotebook(PegThing* parent, const PegRect& rect, LONG id, WORD style);
  CSequentialNotebook(PegThing* parent, const PegRect& rect, LONG id, UCHAR tabCount, WORD style);
  ~CSequentialNotebook() override;

  void Draw() override;
  int Message(const PegMessage& m) override;

  // Puts `control` (ownership passes) on the next page. False, and nothing
  // done, for a notebook without tabs. A control beyond the last tab is
  // released, and the answer is still true.
  bool AddPage(PegThing* control);

  LONG GetId() const { return m_id; }
  UCHAR NextPage() const { return m_nextPage; }

 private:
  LONG m_id;
  UCHAR m_nextPage = 0;
};
