// A kit window whose children scroll vertically by the pen alone: the
// smaller kin of the scroll panel, without focus moves or keys of its own.
// The drag follows the pen at once (the screen is brought up to date on
// every step). Its extent is what the children added reach below it. UI
// thread only.
#pragma once

#include "ui/scrollpanel.h"

class CDragPanel : public CVerticalPanel {
 public:
  explicit CDragPanel(const PegRect& rect) : CVerticalPanel(rect) {}
  int Message(const PegMessage& m) override;
  void Add(PegThing* what, bool draw = true) override;
  void AddToEnd(PegThing* what, bool draw = true) override;

  // The extent stays what the children brought when they were added.
  void ScrollBy(int dy) override;
  // Only as far as the panel's own edges.
  void ScrollIntoView(const PegRect& r);
};
