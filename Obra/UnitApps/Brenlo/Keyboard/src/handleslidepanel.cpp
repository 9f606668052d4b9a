// Handle slide panel.
#include "keyboard/handleslidepanel.h"

#include "ui/skinbuttons.h"

namespace {

// Runs the panel's slide between an upper and a lower stop. A click on the handle enters
// StartSlide, which starts a timer and takes the first step at once; later ticks call SlideStep
// until the next step would reach m_top or m_bottom. Opening saves the siblings' status words in
// m_saved, and closing puts them back.
constexpr WORD kHandleClicked = PegSignalType(CHandleSlidePanel::kHandleId, kPegSigClicked);
constexpr DWORD kStatusWord = 0xFFFF;

}  // namespace

CHandleSlidePanel::CHandleSlidePanel(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                     const LayoutNode* node, int16_t step)
    : CBaseControl(id, rect, 0, map, node), m_step(step) {
  RemoveStatus(0x8000);
  AddStatus(0x4000);
}

bool CHandleSlidePanel::Initialize() {
  if (!Node()) return true;
  SetVisible(false);
  LoadChildren();
  m_handle = Find(kHandleId, false);
  SetVisible(true);
  Invalidate();
  return true;
}

void CHandleSlidePanel::MoveBy(int, bool) {}

void CHandleSlidePanel::StopTimer() {
  if (!m_timerRunning) return;
  KillTimer(kTimer);
  m_timerRunning = false;
}

void CHandleSlidePanel::ToggleHandle() {
  if (auto* b = dynamic_cast<CMultiLineText*>(m_handle)) b->Toggle(false);
}

void CHandleSlidePanel::StartSlide() {
  StopTimer();
  // The timer starts before SlideStep because a step that reaches a stop ends in StopTimer;
  // started afterwards, it would go on ticking.
  SetTimer(kTimer, 2, 2);
  m_timerRunning = true;
  if (Rect().bottom == m_top && m_state == kIdle && Parent()) {
    // Opening: the siblings keep their status words and lose the focus.
    size_t i = 0;
    // Words are stored by position, leaving out this panel, so the restore in SlideStep relies on
    // the same siblings in the same order.
    for (PegThing* c = Parent()->First(); c; c = c->Next()) {
      if (c == this) continue;
      const auto word = static_cast<uint16_t>(c->Status() & kStatusWord);
      if (i < m_saved.size())
        m_saved[i] = word;
      else
        m_saved.push_back(word);
      ++i;
      if (c->Status() & kPegStatFocus) c->RemoveStatus(kPegStatFocus);
    }
  }
  SlideStep();
}

void CHandleSlidePanel::SlideStep() {
  const int b = Rect().bottom;
  const int n = b + m_step;
  if (n >= m_bottom) {
    ToggleHandle();
    // The last shift is cut to the stop: from 200 with a step of 113 and m_bottom at 300, it asks
    // for 100.
    MoveBy(m_bottom - b, true);
    m_state = kAtBottom;
    Finish();
    return;
  }
  if (n <= m_top) {
    ToggleHandle();
    MoveBy(m_top - b, false);
    m_state = kAtTop;
    if (PegThing* p = Parent()) {
      p->Invalidate();
      size_t i = 0;
      for (PegThing* c = p->First(); c; c = c->Next()) {
        if (c == this) continue;
        // A sibling saved as 0 keeps what it has now.
        if (i < m_saved.size() && m_saved[i] != 0) {
          c->RemoveStatus(kStatusWord);
          c->AddStatus(m_saved[i]);
        }
        ++i;
      }
    }
    Finish();
    return;
  }
  if (m_step > 0) {
    MoveBy(m_step, true);
  } else {
    SetVisible(false);
    SetVisible(true);
    if (PegThing* p = Parent()) p->Invalidate();
  }
  m_state = kMoving;
}

void CHandleSlidePanel::Finish() {
  StopTimer();
  m_state = kIdle;
  // The new sign sends the next click the other way, and kIdle lets StartSlide save the siblings
  // again.
  m_step = static_cast<int16_t>(-m_step);
}

int CHandleSlidePanel::Message(const PegMessage& m) {
  switch (m.type) {
    // Stopping here leaves m_step and m_state alone, so the next click carries on in the same
    // direction.
    case kPegMsgHide: StopTimer(); return PegWindow::Message(m);
    case kPegMsgNotCurrent: StopTimer(); return CBaseControl::Message(m);
    case kPegMsgTimer:
      if (m.param == kTimer) {
        SlideStep();
        return 0;
      }
      return CBaseControl::Message(m);
    default:
      if (m.type == kHandleClicked) {
        StartSlide();
        return 0;
      }
      return CBaseControl::Message(m);
  }
}
