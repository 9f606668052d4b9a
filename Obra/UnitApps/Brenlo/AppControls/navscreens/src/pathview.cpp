// Modal path view.
#include "navscreens/pathview.h"

#include <algorithm>

#include "navcommon/messagebox.h"
#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegthing.h"

namespace {

// Shows a path in a window that covers the whole presentation area and waits until the user
// accepts or closes it. ShowPathOnMap creates the view, makes it current and runs a modal loop;
// the view turns a key into a posted kMsgPathEnd message whose parameter becomes the return value.
// Drawing scales the path anew each time from the stored positions.
constexpr WORD kMsgPathEnd = 0x40F0;

class CPathView : public PegWindow {
 public:
  CPathView(const PegRect& r, std::vector<std::pair<int32_t, int32_t>> path, int colour,
            const WCHAR* title)
      : PegWindow(r, 0), m_path(std::move(path)), m_colour(static_cast<BYTE>(colour)) {
    // The text is copied, so the caller's buffer need not outlive the constructor; a null title
    // draws nothing.
    if (title) m_title = reinterpret_cast<const char16_t*>(title);
    AddStatus(kPegStatFocus);
  }
  void Draw() override {
    PegScreen* s = Screen();
    if (!s) return;
    s->BeginDraw(this);
    PegBrush back;
    back.filled = true;
    back.fill = PegGetColour(kPegWhite);
    back.width = 0;
    s->Rectangle(Rect(), back);
    if (!m_title.empty())
      s->DrawText({static_cast<SHORT>(Rect().left + 4), static_cast<SHORT>(Rect().top + 2)},
                  reinterpret_cast<const WCHAR*>(m_title.c_str()), PegGetColour(0),
                  PegDefaultFont());
    const std::vector<PegPoint> p = Points();
    PegBrush line;
    line.line = PegGetColour(m_colour);
    line.width = 3;
    // A line needs two points, so a path of one position shows just the background and title.
    if (p.size() > 1) s->PolyLine(p.data(), static_cast<int>(p.size()), line);
    s->EndDraw();
  }
  int Message(const PegMessage& m) override {
    if (m.type == kPegMsgKeyDown) {
      const int result = m.param == kPegKeyEnter                                ? kPathSelected
                         : m.param == kPegKeyCancel || m.param == kPegKeyEscape ? kPathClosed
                                                                                : 0;
      // Other keys give 0 and are swallowed without ending the loop.
      if (result && MessageQueue())
        MessageQueue()->Post(PegMessage(kMsgPathEnd, this, SHORT(result)));
      return 0;
    }
    return PegWindow::Message(m);
  }
  // The path fitted into the view with a margin, north up.
  std::vector<PegPoint> Points() const {
    std::vector<PegPoint> out;
    if (m_path.empty()) return out;
    int32_t x0 = m_path[0].first, x1 = x0, y0 = m_path[0].second, y1 = y0;
    for (const auto& [x, y] : m_path) {
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    const int w = Rect().Width() - 40, h = Rect().Height() - 60;
    // The floor of 1 avoids a division by zero when all positions coincide.
    const double span = std::max<double>({double(x1 - x0), double(y1 - y0), 1.0});
    // One scale for both axes keeps the shape: with 200 by 260 pixels free, a path 1000 by 500
    // units gets 0.2 and becomes 200 by 100.
    const double scale = std::min(w, h) / span;
    for (const auto& [x, y] : m_path)
      out.push_back({static_cast<SHORT>(Rect().left + 20 + (x - x0) * scale),
                     static_cast<SHORT>(Rect().bottom - 20 - (y - y0) * scale)});
    return out;
  }

 private:
  std::vector<std::pair<int32_t, int32_t>> m_path;
  BYTE m_colour;
  std::u16string m_title;
};

}  // namespace

int ShowPathOnMap(const std::vector<std::pair<int32_t, int32_t>>& positions, int colour,
                  const WCHAR* title) {
  PegPresentationManager* pm = PegThing::Presentation();
  PegMessageQueue* q = PegThing::MessageQueue();
  if (!pm || !q) return 0;
  auto* view = new CPathView(pm->Rect(), positions, colour, title);
  pm->Add(view);
  pm->SetCurrentThing(view);
  int result = 0;
  // The target is compared too, so an end message meant for another view does not stop this loop.
  RunModalLoop([view, &result](const PegMessage& m) {
    if (m.type != kMsgPathEnd || m.target != view) return false;
    result = m.param;
    return true;
  });
  // Taken out of the manager before deletion, so the manager holds no pointer to a dead window.
  pm->Remove(view);
  delete view;
  return result;
}
