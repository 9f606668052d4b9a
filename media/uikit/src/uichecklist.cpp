// The check list host window and the live media query lists.
#include "media/uichecklist.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ce/winmsg.h"

// ---- SimpleCheckList -------------------------------------------------------------------

namespace {

LRESULT FocusIn(void* o, WPARAM, LPARAM) {
  return static_cast<SimpleCheckList*>(o)->OnFocusChange(1);
}
LRESULT FocusOut(void* o, WPARAM, LPARAM) {
  return static_cast<SimpleCheckList*>(o)->OnFocusChange(0);
}
LRESULT ListRepaint(void* o, WPARAM, LPARAM) {
  static_cast<SimpleCheckList*>(o)->Redraw();
  return 0;
}
template <UINT Message>
LRESULT RelayTo(void* o, WPARAM w, LPARAM l) {
  return static_cast<SimpleCheckList*>(o)->Relay(Message, w, l);
}

const UiMessageMapRow kCheckListRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_SETFOCUS, FocusIn),
    UI_MAP_MESSAGE(WM_KILLFOCUS, FocusOut),
    UI_MAP_MESSAGE(kTransMsgRepaint, ListRepaint),
    UI_MAP_MESSAGE(kTransMsgSelection, RelayTo<kTransMsgSelection>),
    UI_MAP_MESSAGE(kTransMsgClicked, RelayTo<kTransMsgClicked>),
    UI_MAP_MESSAGE(kTransMsgRight, RelayTo<kTransMsgRight>),
    UI_MAP_LAST,
};

}  // namespace

const UiMessageMap SimpleCheckList::s_messageMap = {&SimpleControl::s_messageMap, kCheckListRows};

SimpleCheckList::SimpleCheckList(TransListSource* source, UiBitmap* selected,
                                 UiBitmap* selectedMask, UiBitmap* normal, UiBitmap* normalMask,
                                 UiBitmap* track, UiBitmap* thumb, UiBitmap* check,
                                 UiBitmap* checkMask, UiBitmap* background, uint16_t navigation)
    : SimpleControl(background, navigation), m_source(source), m_images{selected, selectedMask,
                                                                        normal,   normalMask,
                                                                        track,    thumb,
                                                                        check,    checkMask} {}

SimpleCheckList::~SimpleCheckList() {
  delete m_list;
  m_list = nullptr;
}

const UiMessageMap* SimpleCheckList::GetMessageMap() const { return &s_messageMap; }

void SimpleCheckList::GetClassName(WCHAR* buffer) {
  std::memcpy(buffer, u"SimpleCheckList", sizeof(u"SimpleCheckList"));
}

void SimpleCheckList::OnUpKeyDown() {
  if (!m_list || !m_list->OnKeyDown(VK_UP)) NotifyNavigate(4);
}
void SimpleCheckList::OnDownKeyDown() {
  if (!m_list || !m_list->OnKeyDown(VK_DOWN)) NotifyNavigate(8);
}
void SimpleCheckList::OnRightKeyDown() {
  if (!m_list || !m_list->OnKeyDown(VK_RIGHT)) NotifyNavigate(2);
}
void SimpleCheckList::OnEnterKeyDown() {
  if (m_list) m_list->OnKeyDown(VK_RETURN);
}
void SimpleCheckList::OnUpKeyUp() {
  if (m_list) m_list->OnKeyUp(VK_UP);
}
void SimpleCheckList::OnDownKeyUp() {
  if (m_list) m_list->OnKeyUp(VK_DOWN);
}
void SimpleCheckList::OnEnterKeyUp() {
  if (m_list) m_list->OnKeyUp(VK_RETURN);
}

int32_t SimpleCheckList::OnCreated() {
  if (!SimpleControl::OnCreated()) return 0;
  delete m_list;
  const int32_t w = m_client.right - m_client.left, h = m_client.bottom - m_client.top;
  m_list = new TransCheckList(m_window, 0, 0, w, h, m_source, m_images[0], m_images[1], m_images[2],
                              m_images[3], m_images[4], m_images[5], m_images[6], m_images[7],
                              m_pixels, m_memDC, w, h);
  if (!m_list->Create()) return 0;
  m_list->SetTextColour(m_textColour);
  m_list->SetFont(m_font, m_format);
  m_list->SetItemIcon(m_icon, m_iconMask);
  m_list->SetCheckable(m_checkable);
  m_list->SetFlickScroll(m_flick);
  m_list->SetTextCache(m_textCache);
  Redraw();
  return 1;
}

void SimpleCheckList::SetFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold,
                              int32_t italic, UINT format) {
  SimpleControl::SetFont(points, colour, face, bold, italic, format);
  if (m_list) {
    m_list->SetTextColour(colour);
    m_list->SetFont(m_font, m_format);
  }
  Redraw();
}

void SimpleCheckList::Redraw() {
  FillBackground(nullptr);
  if (m_list) m_list->Redraw();
  Invalidate(nullptr, FALSE);
}

int32_t SimpleCheckList::CreateBackBuffer() {
  const int32_t r = SimpleControl::CreateBackBuffer();
  if (m_list)
    m_list->SetDrawTarget(m_pixels, m_memDC, m_client.right - m_client.left,
                          m_client.bottom - m_client.top);
  return r;
}

void SimpleCheckList::FreeBackBuffer() {
  SimpleControl::FreeBackBuffer();
  if (m_list) m_list->SetDrawTarget(nullptr, nullptr, 0, 0);
}

void SimpleCheckList::OnLButtonDown(int32_t x, int32_t y) {
  UiWindow::SetFocus();
  if (m_list) m_list->HandlePenDown(x, y);
}
void SimpleCheckList::OnLButtonUp(int32_t x, int32_t y) {
  if (m_list) m_list->HandlePenUp(x, y);
}
void SimpleCheckList::OnMouseMove(int32_t x, int32_t y) {
  if (m_list) m_list->HandlePenMove(x, y);
}

void SimpleCheckList::SetTextCache(int32_t flag) {
  m_textCache = flag;
  if (m_list) m_list->SetTextCache(flag);
}

void SimpleCheckList::SetCheckable(int32_t value) {
  m_checkable = value;
  if (m_list) {
    m_list->SetCheckable(value);
    Redraw();
  }
}

void SimpleCheckList::SetFlickScroll(int32_t value) {
  m_flick = value;
  if (m_list) m_list->SetFlickScroll(value);
}

LRESULT SimpleCheckList::OnFocusChange(int32_t focused) {
  if (m_list) m_list->SetFocusFlag(focused);
  Redraw();
  return 0;
}

LRESULT SimpleCheckList::Relay(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsValid()) return 0;
  if (message == kTransMsgRight) {
    if (reinterpret_cast<TransCheckList*>(lParam) != m_list) return 0;
    return SendMessageW(GetParent(), message, wParam, reinterpret_cast<LPARAM>(this));
  }
  return SendMessageW(GetParent(), message, wParam, lParam);
}

// ---- CMediaQueryList ---------------------------------------------------------------------

CMediaQueryList::CMediaQueryList(CMediaLibClient* client, CMediaQuerySource* source)
    : m_client(client), m_source(source) {
  if (m_client) m_client->AddListener(this);
}

CMediaQueryList::~CMediaQueryList() {
  if (m_client) m_client->RemoveListener(this);
  if (m_result && Library())
    SysCompEntry<MediaLibReleaseResultFn>(Library(), kMediaLibReleaseResult)(Library(), m_result);
  m_result = 0;
}

void CMediaQueryList::AddListener(IMediaQueryListener* listener) {
  if (listener && m_listeners.Find(listener) < 0) m_listeners.Add(listener);
}

void CMediaQueryList::RemoveListener(IMediaQueryListener* listener) {
  const int32_t at = m_listeners.Find(listener);
  if (at >= 0) m_listeners.RemoveAt(at);
}

int32_t CMediaQueryList::Open() {
  Touch();
  void* lib = Library();
  if (!lib || !m_source) return 0;
  const uint32_t* query = m_source->BuildQuery();
  if (!query) return 0;
  if (m_result) {
    if (SysCompEntry<MediaLibRerunQueryFn>(lib, kMediaLibRerunQuery)(lib, m_result, query) != 0)
      return 0;
  } else {
    intptr_t made = 0;
    if (SysCompEntry<MediaLibCreateResultFn>(lib, kMediaLibCreateResult)(lib, &made, query) != 0)
      return 0;
    m_result = made;
  }
  int32_t count = 0;
  if (SysCompEntry<MediaLibResultCountFn>(lib, kMediaLibResultCount)(lib, m_result, &count) != 0)
    return 0;
  m_count = count;
  OnChange(m_client, m_result, kMediaReasonCurrent);
  return 1;
}

void CMediaQueryList::SetSource(CMediaQuerySource* source) {
  Touch();
  void* lib = Library();
  if (m_result && lib) {
    if (source) {
      m_source = source;
      if (const uint32_t* query = source->BuildQuery())
        SysCompEntry<MediaLibRerunQueryFn>(lib, kMediaLibRerunQuery)(lib, m_result, query);
    } else {
      SysCompEntry<MediaLibReleaseResultFn>(lib, kMediaLibReleaseResult)(lib, m_result);
      m_result = 0;
      m_source = nullptr;
    }
  } else if (source) {
    m_source = source;
    Open();
  } else {
    m_source = nullptr;
  }
  OnChange(m_client, m_result, kMediaReasonCurrent);
}

void CMediaQueryList::OnChange(CMediaLibClient*, intptr_t result, int32_t reason) {
  if (!Mine(result)) return;
  Touch();
  m_count = 0;
  void* lib = Library();
  if (m_result && lib) {
    if (reason != kMediaReasonCurrent && m_source)
      if (const uint32_t* query = m_source->BuildQuery())
        SysCompEntry<MediaLibRerunQueryFn>(lib, kMediaLibRerunQuery)(lib, m_result, query);
    int32_t count = 0;
    if (SysCompEntry<MediaLibResultCountFn>(lib, kMediaLibResultCount)(lib, m_result, &count) == 0)
      m_count = count;
    // Entry 23 makes a row the result's current one: hand it the result's
    // own current row (kept below the count) so that a change notice never
    // moves a playing list back to its first row.
    int32_t current = -1;
    if (m_count > 0 &&
        SysCompEntry<MediaLibGetCurrentFn>(lib, kMediaLibGetCurrent)(lib, m_result, &current) ==
            0 &&
        current >= 0)
      SysCompEntry<MediaLibSetCurrentFn>(lib, kMediaLibSetCurrent)(lib, m_result,
                                                                   std::min(current, m_count - 1));
  }
  for (int32_t i = 0; i < m_listeners.Count(); ++i)
    static_cast<IMediaQueryListener*>(m_listeners.GetAt(i))->OnResultChanged(&m_listeners, m_count);
}

void CMediaQueryList::OnItem(CMediaLibClient*, intptr_t result, int32_t value) {
  if (!Mine(result)) return;
  Touch();
  for (int32_t i = 0; i < m_listeners.Count(); ++i)
    static_cast<IMediaQueryListener*>(m_listeners.GetAt(i))->OnItem(&m_listeners, value);
}

void CMediaQueryList::ForwardEvent(CMediaLibClient*, intptr_t result, int32_t value) {
  if (!Mine(result)) return;
  Touch();
  for (int32_t i = 0; i < m_listeners.Count(); ++i)
    static_cast<IMediaQueryListener*>(m_listeners.GetAt(i))->OnEvent(&m_listeners, value);
}

void CMediaQueryList::ForwardEvent2(CMediaLibClient*, intptr_t result, int32_t value,
                                    int32_t value2) {
  if (!Mine(result)) return;
  Touch();
  for (int32_t i = 0; i < m_listeners.Count(); ++i)
    static_cast<IMediaQueryListener*>(m_listeners.GetAt(i))->OnEvent2(&m_listeners, value, value2);
}

int32_t CMediaQueryList::GetItemId(int32_t index) {
  void* lib = Library();
  if (!m_result || !lib || !m_source || index < 0 || index >= m_count) return -1;
  // Only the id is read: the rest of the record is the library's to fill,
  // not ours to clear at every row a list draws.
  uint32_t record[kMediaRecordWords];
  record[0] = uint32_t(-1);
  if (SysCompEntry<MediaLibRecordAtFn>(lib, kMediaLibRecordAt)(lib, m_result, index, record) != 0)
    return -1;
  return int32_t(record[0]);
}

int32_t CMediaQueryList::GetItemValue(int32_t value, int32_t isId, uint32_t property, void* buffer,
                                      int32_t* size) {
  void* lib = Library();
  if (!m_result || !lib || !m_source || !size) return 0;
  const int32_t id = isId ? value : GetItemId(value);
  if (id == -1) return 0;
  return m_source->GetValue(lib, id, property, buffer, *size);
}

int32_t CMediaQueryList::SetItemValue(int32_t value, int32_t isId, uint32_t property,
                                      const void* data, int32_t size) {
  Touch();
  void* lib = Library();
  if (!m_result || !lib || !m_source) return 0;
  const int32_t id = isId ? value : GetItemId(value);
  if (id == -1) return 0;
  return m_source->SetValue(lib, id, property, data, size);
}

int32_t CMediaQueryList::GetItemText(int32_t value, int32_t isId, WCHAR* buffer, int32_t chars) {
  if (!buffer || chars <= 0) return 0;
  buffer[0] = 0;
  void* lib = Library();
  if (!m_result || !lib || !m_source) return 0;
  const int32_t id = isId ? value : GetItemId(value);
  if (id == -1) return 0;
  // Read into a buffer one longer, so a text that fills it is told apart
  // from one that fits.
  std::vector<WCHAR> text(size_t(chars) + 1, 0);
  if (!m_source->GetValue(lib, id, kMediaPropPath, text.data(), chars * 2)) return 0;
  text[size_t(chars)] = 0;
  size_t n = 0;
  while (text[n]) ++n;
  if (n >= size_t(chars)) return 0;
  std::copy(text.begin(), text.begin() + ptrdiff_t(n) + 1, buffer);
  return 1;
}

int32_t CMediaQueryList::GetIndexOfId(int32_t id) {
  if (!m_result || id == -1) return -1;
  for (int32_t i = 0; i < m_count; ++i)
    if (GetItemId(i) == id) return i;
  return -1;
}

void CMediaQueryList::SetCurrent(int32_t value, int32_t isId) {
  const int32_t index = isId ? GetIndexOfId(value) : value;
  void* lib = Library();
  if (index == -1 || index < 0 || !m_result || !lib) return;
  SysCompEntry<MediaLibSetCurrentFn>(lib, kMediaLibSetCurrent)(lib, m_result, index);
  m_current = index;
  for (int32_t i = 0; i < m_listeners.Count(); ++i)
    static_cast<IMediaQueryListener*>(m_listeners.GetAt(i))->OnItem(&m_listeners, index);
}

int32_t CMediaQueryList::MoveRow(int32_t from, int32_t to) {
  Touch();
  void* lib = Library();
  if (!m_result || !lib || !m_source) return 0;
  int32_t current = -1;
  SysCompEntry<MediaLibGetCurrentFn>(lib, kMediaLibGetCurrent)(lib, m_result, &current);
  const int32_t keep = GetItemId(current);
  const int32_t rc =
      SysCompEntry<MediaLibMoveRowFn>(lib, kMediaLibMoveRow)(lib, m_result, from, to);
  if (rc != 0) return rc;
  if (keep != -1) SetCurrent(keep, 1);
  return 0;
}

int32_t CMediaQueryList::AddToPlaylist(int32_t playlist, int32_t value, int32_t isId,
                                       int32_t notify) {
  Touch();
  void* lib = Library();
  if (!m_result || !lib || !m_source) return 0;
  if (playlist == -2 || playlist == -3) {
    const uint32_t one = 1;
    if (!SetItemValue(value, isId, playlist == -2 ? kMediaPropNowPlaying : kMediaPropSecondList,
                      &one, 4))
      return 0;
  } else {
    const int32_t id = isId ? value : GetItemId(value);
    if (id == -1) return 0;
    if (SysCompEntry<MediaLibPlaylistFn>(lib, kMediaLibAddToPlaylist)(lib, 10, playlist, id) != 0)
      return 0;
  }
  if (notify) Open();
  return 1;
}

int32_t CMediaQueryList::RemoveFromPlaylist(int32_t playlist, int32_t value, int32_t isId) {
  Touch();
  void* lib = Library();
  if (!m_result || !lib || !m_source) return 0;
  int32_t current = -1;
  SysCompEntry<MediaLibGetCurrentFn>(lib, kMediaLibGetCurrent)(lib, m_result, &current);
  const int32_t keep = GetItemId(current);
  if (playlist == -2 || playlist == -3) {
    const uint32_t zero = 0;
    if (!SetItemValue(value, isId, playlist == -2 ? kMediaPropNowPlaying : kMediaPropSecondList,
                      &zero, 4))
      return 0;
  } else {
    const int32_t id = isId ? value : GetItemId(value);
    if (id == -1) return 0;
    if (SysCompEntry<MediaLibPlaylistFn>(lib, kMediaLibRemoveFromPlaylist)(lib, 10, playlist, id) !=
        0)
      return 0;
  }
  if (!Open()) return 0;
  if (keep != -1) SetCurrent(keep, 1);
  return 1;
}
