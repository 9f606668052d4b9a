// The pick slideshow.
#include "pickslideshow.h"

#include <filesystem>

#include "ce/files.h"
#include "media/slideshow.h"
#include "media/uidialogs.h"
#include "photoview/photolistmodel.h"

namespace {

constexpr uint32_t kFormat565 = 0x15000454;
constexpr LPARAM kShellSuspend = 10;
constexpr UINT kMsgPickMenu = 0x1FACC7;

typedef int32_t (*SetPropFn)(void*, uint32_t, const void*, int32_t);
typedef int32_t (*SetNotifyFn)(void*, SlideNotifyFn, void*);
typedef int32_t (*SetSurfaceFn)(void*, const SlideSurface*);
typedef int32_t (*SetSourceFn)(void*, const SlideSource*);
typedef int32_t (*CallFn)(void*);

PickSlideshowDlg* Of(void* o) { return static_cast<PickSlideshowDlg*>(o); }
LRESULT Init(void* o, WPARAM, LPARAM) { return Of(o)->OnInitDialog(); }
LRESULT Zero(void*, WPARAM, LPARAM) { return 0; }

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, Init),
    UI_MAP_MESSAGE(WM_ERASEBKGND, Zero),
    UI_MAP_LAST,
};

}  // namespace

const UiMessageMap PickSlideshowDlg::s_messageMap = {&SimpleDialog::s_messageMap, kRows};
const UiMessageMap* PickSlideshowDlg::GetMessageMap() const { return &s_messageMap; }

PickSlideshowDlg::PickSlideshowDlg(SysCompMgr* manager, PvMediaQueryList* query, int32_t start)
    : m_manager(manager), m_query(query), m_start(start), m_current(start) {}

PickSlideshowDlg::~PickSlideshowDlg() {
  StopPlayer();
  if (m_player) SysCompUninit(m_player);
  m_player = nullptr;
}

LRESULT PickSlideshowDlg::OnInitDialog() {
  PlaceFullScreen();
  RECT client{};
  ::GetClientRect(m_window, &client);
  m_width = client.right - client.left;
  m_height = client.bottom - client.top;
  if (m_width <= 0 || m_height <= 0 || !m_query || !m_manager) {
    EndDialog(-1);
    return 0;
  }
  const int32_t stride = (16 * m_width + 31) / 32 * 4;
  m_pixels.assign(size_t(stride / 2) * size_t(m_height), 0);
  m_frame = {kFormat565,
             m_width,
             m_height,
             {stride, 0, 0},
             {reinterpret_cast<uint8_t*>(m_pixels.data()), nullptr, nullptr}};
  if (SysCompMgrCreateInstance(m_manager, kClassSlidePlayer, &m_player) != 0 || !m_player) {
    m_player = nullptr;
    EndDialog(-1);
    return 0;
  }
  const SlideSurface surface{m_width, m_height, kFormat565, 0, &Present, &Lock, &Unlock, this};
  const SlideSource source{&Count, &Start, &PathAt, this};
  const int32_t effect = kEffectMotion;
  if (SysCompInit(m_player, nullptr) != 0 ||
      SysCompEntry<SetSurfaceFn>(m_player, 9)(m_player, &surface) != 0 ||
      SysCompEntry<SetNotifyFn>(m_player, 8)(m_player, &Notify, this) != 0 ||
      SysCompEntry<SetPropFn>(m_player, 7)(m_player, kSlidePropEffectMode, &effect, 4) != 0 ||
      SysCompEntry<SetSourceFn>(m_player, 11)(m_player, &source) != 0 ||
      SysCompEntry<CallFn>(m_player, 12)(m_player) != 0) {
    m_stopping = true;
    EndDialog(-1);
    return 0;
  }
  return 0;
}

int32_t PickSlideshowDlg::OnDraw(HDC dc, PAINTSTRUCT*) {
  if (!m_pixels.empty()) UiDrawDib(dc, m_pixels.data(), m_width, m_height, 16, 0, 0, 0, 0, -1);
  return 1;
}

int32_t PickSlideshowDlg::Present(ImageFrame*, const int32_t*, void* user) {
  auto* d = static_cast<PickSlideshowDlg*>(user);
  if (!d || !d->m_window) return 5;
  if (HDC dc = GetDC(d->m_window)) {
    UiDrawDib(dc, d->m_pixels.data(), d->m_width, d->m_height, 16, 0, 0, 0, 0, -1);
    ReleaseDC(d->m_window, dc);
  }
  return 0;
}

int32_t PickSlideshowDlg::Lock(ImageFrame** frame, int32_t width, int32_t height, void* user) {
  auto* d = static_cast<PickSlideshowDlg*>(user);
  if (!d || !frame || width != d->m_width || height != d->m_height) return 5;
  *frame = &d->m_frame;
  return 0;
}

int32_t PickSlideshowDlg::Unlock(ImageFrame*, void* user) { return user ? 0 : 5; }

void PickSlideshowDlg::Notify(uint32_t event, int32_t value, void* user) {
  auto* d = static_cast<PickSlideshowDlg*>(user);
  if (!d) return;
  // A step reports the position after the slide it put up, a stop the
  // slide last shown.
  if (event == kSlideNext && value >= 1)
    d->m_current = value - 1;
  else if (event == kSlideStopped && value >= 0)
    d->m_current = value;
  // A stop of our own ends with the index its key chose.
  if (event == kSlideStopped && !d->m_stopping) {
    d->m_stopping = true;
    d->EndDialog(d->m_current);
  }
}

int32_t PickSlideshowDlg::Count(int32_t* count, void* user) {
  auto* d = static_cast<PickSlideshowDlg*>(user);
  if (!d || !count) return 5;
  *count = d->m_query->GetCount();
  return 0;
}

int32_t PickSlideshowDlg::Start(int32_t* index, void* user) {
  auto* d = static_cast<PickSlideshowDlg*>(user);
  if (!d || !index) return 5;
  *index = d->m_current;
  return 0;
}

int32_t PickSlideshowDlg::PathAt(int32_t index, WCHAR* buffer, void* user) {
  auto* d = static_cast<PickSlideshowDlg*>(user);
  if (!d || !buffer) return 5;
  buffer[0] = 0;
  if (index < 0 || index >= d->m_query->GetCount()) return 1;
  WCHAR path[260] = {};
  if (!d->m_query->GetItemText(index, 0, path, 260)) return 1;
  path[259] = 0;
  if (PvItemTypeOfPath(path) != kThumbItemImage) return 1;
  size_t n = 0;
  while (path[n]) ++n;
  // The player's buffer holds 256 characters: a longer path is skipped,
  // never cut to another file's name.
  if (n > 255) return 1;
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 1;
  for (size_t i = 0; i <= n; ++i) buffer[i] = path[i];
  return 0;
}

void PickSlideshowDlg::StopPlayer() {
  m_stopping = true;
  if (m_player) SysCompEntry<CallFn>(m_player, 14)(m_player);
}

void PickSlideshowDlg::Finish(int32_t result) {
  StopPlayer();
  EndDialog(result);
}

void PickSlideshowDlg::OnLeftKeyDown() {
  StopPlayer();
  const int32_t count = m_query ? m_query->GetCount() : 0;
  Finish(m_current <= 0 ? count - 1 : m_current - 1);
}

void PickSlideshowDlg::OnRightKeyDown() {
  StopPlayer();
  const int32_t count = m_query ? m_query->GetCount() : 0;
  Finish(m_current + 1 >= count ? 0 : m_current + 1);
}

void PickSlideshowDlg::OnKey1Down() {
  StopPlayer();
  // The photo view under the show opens its item menu.
  PostMessageW(UiDialogUnder(m_window), kMsgPickMenu, 0, 0);
  Finish(m_current);
}

void PickSlideshowDlg::OnCardRemoved(int32_t) {
  NotifyPlayerController();
  Finish(m_current);
}

LRESULT PickSlideshowDlg::OnShellNotify(WPARAM wParam, LPARAM code) {
  const LRESULT r = SimpleDialog::OnShellNotify(wParam, code);
  if (code == kShellSuspend) Finish(2);
  return r;
}
