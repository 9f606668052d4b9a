// Frame animation and data table.
#include "ui/animation.h"

#include <algorithm>
#include <new>

#include "peg/pegresource.h"
#include "peg/pegscreen.h"

// ---------------------------------------------------------------------------
// Frame animation

CFrameAnimation::CFrameAnimation(const PegRect& rect, WORD id, DWORD period, DWORD flags)
    : PegWindow(rect, kPegFrameNone), m_period(std::max<DWORD>(1, period)), m_flags(flags) {
  SetId(id);
}

CFrameAnimation::~CFrameAnimation() { Stop(); }

int CFrameAnimation::Take(std::vector<WORD> frames) {
  if (frames.empty()) return kNoFrames;
  if (std::find(frames.begin(), frames.end(), 0) != frames.end()) return kZeroId;
  m_frames = std::move(frames);
  m_frame = 0;
  if (!(m_flags & kNoAutoStart)) Start();
  return kOk;
}

int CFrameAnimation::SetFrames(const DWORD* ids, int count) {
  if (!ids) return kNoArray;
  if (m_running) return kRunning;
  if (count <= 0) return kNoFrames;
  std::vector<WORD> frames;
  try {
    frames.reserve(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  for (int i = 0; i < count; ++i) {
    if (ids[i] == 0 || ids[i] > 0xFFFF) return kZeroId;
    frames.push_back(static_cast<WORD>(ids[i]));
  }
  return Take(std::move(frames));
}

int CFrameAnimation::SetFramesFrom(WORD (*frame)(int index), int count) {
  if (!frame) return kNoFunction;
  if (m_running) return kRunning;
  if (count <= 0) return kNoFrames;
  std::vector<WORD> frames;
  for (int i = 0; i < count; ++i) frames.push_back(frame(i));
  return Take(std::move(frames));
}

int CFrameAnimation::Start() {
  if (m_frames.empty()) return kNoArray;
  if (m_running) return kOk;
  m_running = true;
  m_frame = 0;
  SetTimer(kTimer, m_period, m_period);
  Invalidate();
  return kOk;
}

void CFrameAnimation::Stop() {
  KillTimer(kTimer);
  m_running = false;
}

int CFrameAnimation::ShowFirstFrame() {
  if (m_running) return 0;
  m_frame = 0;
  Invalidate();
  return 1;
}

int CFrameAnimation::Message(const PegMessage& m) {
  if (m.type == kPegMsgTimer && m.param == kTimer) {
    if (m_running && !m_frames.empty()) {
      m_frame = (m_frame + 1) % m_frames.size();
      Invalidate();
    }
    return 0;
  }
  if (m.type == kPegMsgHide) Stop();
  return PegWindow::Message(m);
}

void CFrameAnimation::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  const PegBitmap* b = m_frames.empty() ? nullptr : PegGetBitmap(m_frames[m_frame]);
  StandardBorder(ColourValue(kPegColourNormal), b == nullptr);
  if (b) s->Bitmap({ClientRect().left, ClientRect().top}, b);
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}

// ---------------------------------------------------------------------------
// Data table

DWORD MapTableFlags(DWORD f) {
  auto bit = [f](int n) { return (f >> n) & 1u; };
  DWORD base = 0;
  if (bit(0))
    base = 0x100;
  else if (bit(1))
    base = 0x1000;
  else if (bit(2))
    base = 0x3000;
  DWORD out = (bit(0) || bit(4)) ? base | bit(4) | 0x100 : base;
  if (bit(1) || bit(4)) out |= 0x200;
  if (bit(0) || bit(1) || bit(4)) out |= 0x400;
  if (bit(2) || bit(5)) out |= 0x800;
  if (bit(0) || bit(2) || bit(5)) out |= 0x1000;
  if (bit(1) || bit(2) || bit(5)) out |= 0x2000;
  return out;
}

CDataTable::CDataTable(WORD id, const PegRect& rect, int rows, int columns,
                       const DataTableColumn* entries, uint16_t valueA, uint16_t valueB,
                       DWORD flags)
    : PegGrid(rect, std::max(rows, 1), std::max(columns, 0), id, MapTableFlags(flags)),
      m_values{valueA, valueB} {
  if (entries) std::copy(entries, entries + kColumnEntries, m_entries.begin());
  for (int i = 0; i < std::min(columns, kColumnEntries); ++i)
    SetColumnWidth(i, m_entries[static_cast<size_t>(i)].width,
                   m_entries[static_cast<size_t>(i)].force != 0);
}

void CDataTable::CentreSpan(int spanWidth, int offset) {
  const PegRect& r = Rect();
  const int x = r.left + (spanWidth + r.left - r.right - offset - 1) / 2;
  Resize({static_cast<SHORT>(x), r.top, static_cast<SHORT>(x + r.Width() - 1), r.bottom});
}
