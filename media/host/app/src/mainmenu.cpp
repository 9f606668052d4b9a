// The main menu window: its buttons and enabled states, the library calls,
// the navigation application's, the shell's and the player's messages, the
// card and power notices and the camera sessions.
#include "sonapix/mainmenu.h"

#include <cstring>
#include <string>

#include "ce/files.h"
#include "ce/module.h"
#include "media/uidialogs.h"
#include "sonapix/addmedialink.h"
#include "sonapix/mediaapp.h"
#include "sonapix/musicmenu.h"
#include "sonapix/picshowlink.h"
#include "sonapix/viewlinks.h"

namespace {

constexpr UINT kMsgCameraResult = 0x1411;
constexpr UINT kMsgCloseView = 0x1005;
constexpr UINT kMsgSuspendNotice = 0x1010;
constexpr int32_t kTitleBox = 148;
constexpr const WCHAR* kCard = u"\\sdmmc";

// The 25 loads, in the order the controls take them.
constexpr int32_t kBitmapIds[25] = {1342, 1253, 1254, 1226, 1227, 1225, 1228, 1116, 1117,
                                    1115, 1118, 1025, 1026, 1024, 1027, 1250, 1251, 1028,
                                    1029, 1023, 1030, 1025, 1026, 1024, 1027};
enum : int32_t { kBmpBackground = 0, kBmpCaptureIcon = 1, kBmpPlaybackIcon = 15 };

struct ButtonSpec {
  int32_t text;
  int32_t x, y, w, h;
  int32_t firstBitmap;  // normal, normal mask, pressed, pressed mask
  UINT format;
};
constexpr ButtonSpec kButtons[kBtnCount] = {
    {314, 28, 42, 92, 79, 3, DT_CENTER | DT_BOTTOM | DT_SINGLELINE},
    {315, 120, 42, 92, 79, 7, DT_CENTER | DT_BOTTOM | DT_SINGLELINE},
    {316, 28, 121, 186, 38, 11, DT_CENTER | DT_VCENTER | DT_SINGLELINE},
    {317, 28, 197, 186, 38, 17, DT_CENTER | DT_VCENTER | DT_SINGLELINE},
    {318, 28, 235, 186, 38, 21, DT_CENTER | DT_VCENTER | DT_SINGLELINE},
};
constexpr uint16_t kButtonIds[kBtnCount] = {10, 9, 12, 12, 4};

std::u16string String(HINSTANCE module, UINT id) {
  WCHAR text[260] = {};
  LoadStringW(module, id, text, 260);
  return text;
}

bool Exists(const WCHAR* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// The library's add-folder record.
struct AddFolderRecord {
  int32_t id;
  int32_t flag;
  int32_t subfolders;
  WCHAR path[520];
};
typedef int32_t (*AddFolderFn)(void* lib, AddFolderRecord* record);
struct StorageEvent {
  int32_t event;
  const WCHAR* path;
  int32_t unused;
};
typedef int32_t (*StorageFn)(void* lib, const StorageEvent* event);
typedef int32_t (*PauseFn)(void* lib);

// The view libraries' entries.
typedef int (*PhotoFn)(HINSTANCE, HWND, intptr_t, void*, CMediaLibClient*, SysCompMgr*, PvNavLink*,
                       PlayerBinding*, CMPtrArray*);
typedef int (*RecorderFn)(HINSTANCE, HWND, SysCompMgr*, CMediaLibClient*, VoxdeckNavLink*,
                          PlayerBinding*, CMPtrArray*);
typedef int (*PreviewFn)(HINSTANCE, HWND, SysCompMgr*, CNavLink*, PlayerBinding*, CMPtrArray*,
                         const WCHAR*);

MainMenuWnd* Self(void* o) { return static_cast<MainMenuWnd*>(static_cast<UiWindow*>(o)); }

int32_t CameraNotice(int32_t notice, WPARAM wParam, void* data, void* user) {
  return user ? static_cast<MainMenuWnd*>(user)->CameraCallback(notice, wParam, data) : 1;
}

#define ROW(name, body)                                 \
  LRESULT name(void* o, WPARAM wParam, LPARAM lParam) { \
    (void)wParam;                                       \
    (void)lParam;                                       \
    return body;                                        \
  }
ROW(MmButton, Self(o)->OnButton(lParam))
ROW(MmNavigate, Self(o)->OnNavigate(wParam, lParam))
ROW(MmActivate, (Self(o)->OnActivate(wParam), 0))
ROW(MmCancel, (Self(o)->Cancel(), 0))
ROW(MmShowViews, Self(o)->OnShowViews())
ROW(MmCopyData, Self(o)->OnCopyData(wParam, lParam))
ROW(MmAddMedia, Self(o)->OnAddMedia())
ROW(Mm1126, Self(o)->OnNavNotice(1126))
ROW(Mm1127, Self(o)->OnNavNotice(1127))
ROW(Mm1128, Self(o)->OnNavNotice(1128))
ROW(MmHide, Self(o)->OnHideViews())
ROW(MmQuery, Self(o)->OnPlayerQuery())
ROW(Mm1425, Self(o)->OnPlayer(1425, wParam, lParam))
ROW(Mm1426, Self(o)->OnPlayer(1426, wParam, lParam))
ROW(Mm1427, Self(o)->OnPlayer(1427, wParam, lParam))
ROW(Mm1428, Self(o)->OnPlayer(1428, wParam, lParam))
ROW(Mm1429, Self(o)->OnPlayer(1429, wParam, lParam))
ROW(Mm1430, Self(o)->OnPlayer(1430, wParam, lParam))
ROW(Mm1431, Self(o)->OnPlayer(1431, wParam, lParam))
ROW(MmLanguage, Self(o)->OnLanguage(lParam))
ROW(MmUnload, Self(o)->OnUnloadPlayer())
ROW(MmTimer, (Self(o)->OnTimer(wParam), 0))
ROW(MmVisible, Self(o)->OnVisibleQuery(lParam))
ROW(MmResume, Self(o)->OnResume())
ROW(MmSuspend, Self(o)->OnSuspend())
ROW(MmClose, Self(o)->OnClose())
ROW(MmFormatted, Self(o)->OnCardFormatted(lParam))
ROW(MmMute, Self(o)->OnMute(wParam, lParam))
ROW(MmCamera, Self(o)->OnCameraResult(wParam, lParam))
#undef ROW

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(kUiMsgButtonClicked, MmButton),
    UI_MAP_MESSAGE(kUiMsgNavigate, MmNavigate),
    UI_MAP_MESSAGE(WM_ACTIVATE, MmActivate),
    UI_MAP_COMMAND(2, MmCancel),
    UI_MAP_MESSAGE(1124, MmShowViews),
    UI_MAP_MESSAGE(WM_COPYDATA, MmCopyData),
    UI_MAP_MESSAGE(1125, MmAddMedia),
    UI_MAP_MESSAGE(1126, Mm1126),
    UI_MAP_MESSAGE(1127, Mm1127),
    UI_MAP_MESSAGE(1128, Mm1128),
    UI_MAP_MESSAGE(1133, MmHide),
    UI_MAP_MESSAGE(0, MmHide),
    UI_MAP_MESSAGE(1432, MmQuery),
    UI_MAP_MESSAGE(1425, Mm1425),
    UI_MAP_MESSAGE(1427, Mm1427),
    UI_MAP_MESSAGE(1428, Mm1428),
    UI_MAP_MESSAGE(1429, Mm1429),
    UI_MAP_MESSAGE(1430, Mm1430),
    UI_MAP_MESSAGE(1431, Mm1431),
    UI_MAP_MESSAGE(1426, Mm1426),
    UI_MAP_MESSAGE(1624, MmLanguage),
    UI_MAP_MESSAGE(3080, MmUnload),
    UI_MAP_MESSAGE(WM_TIMER, MmTimer),
    UI_MAP_MESSAGE(0x1007, MmVisible),
    UI_MAP_MESSAGE(0x1009, MmResume),
    UI_MAP_MESSAGE(0x1008, MmSuspend),
    UI_MAP_MESSAGE(WM_CLOSE, MmClose),
    UI_MAP_MESSAGE(1724, MmFormatted),
    UI_MAP_MESSAGE(1433, MmMute),
    UI_MAP_MESSAGE(kMsgCameraResult, MmCamera),
    UI_MAP_LAST,
};

// Focus moves: for each button and direction, the candidates in order.
struct Move {
  int32_t from;
  WPARAM direction;
  int32_t to[4];
};
constexpr Move kMoves[] = {
    {kBtnCamera, 8, {kBtnRecorder, kBtnPhotos, kBtnMusic, -1}},
    {kBtnCamera, 2, {kBtnVideo, -1, -1, -1}},
    {kBtnVideo, 8, {kBtnRecorder, kBtnPhotos, kBtnMusic, -1}},
    {kBtnVideo, 1, {kBtnCamera, -1, -1, -1}},
    {kBtnRecorder, 4, {kBtnCamera, kBtnVideo, -1, -1}},
    {kBtnRecorder, 8, {kBtnPhotos, kBtnMusic, -1, -1}},
    {kBtnPhotos, 4, {kBtnRecorder, kBtnVideo, kBtnCamera, -1}},
    {kBtnPhotos, 8, {kBtnMusic, -1, -1, -1}},
    {kBtnMusic, 4, {kBtnPhotos, kBtnRecorder, kBtnVideo, kBtnCamera}},
    {kBtnMusic, 8, {kBtnCamera, -1, -1, -1}},
};

const WCHAR* const kPlayViews[] = {u"LmxMusicPlayView000000", u"LmxRecordingPlayView000000",
                                   u"LmxWndBeforeMusicPlay000000", u"LmxSaveRecordingWnd000000"};
const WCHAR* const kPhotoWindows[] = {u"LumivexPhotoListWndMain", u"LumivexPhotoViewWndMain",
                                      u"LumivexPhotoViewWndPreView", u"LumivexPhotoViewWndAddMedia",
                                      u"LumivexPhotoListWndAddMedia"};

}  // namespace

const UiMessageMap MainMenuWnd::s_messageMap = {&UiWindow::s_messageMap, kRows};
const UiMessageMap* MainMenuWnd::GetMessageMap() const { return &s_messageMap; }

MainMenuWnd::MainMenuWnd() = default;

MainMenuWnd::~MainMenuWnd() {
  if (m_listening && Host().client) Host().client->RemoveListener(this);
  if (m_camera.module) {
    if (m_camera.uninit) m_camera.uninit(0, 1);
    FreeLibrary(m_camera.module);
    m_camera = CameraBinding{};
  }
  DestroyMenu();
  FreeBitmaps();
  if (CMPtrArray* groups = Host().groups)
    if (const int32_t at = groups->Find(&m_group); at >= 0) groups->RemoveAt(at, 1);
  if (IsValid()) DestroyWindow(m_window);
  m_window = nullptr;
}

int32_t MainMenuWnd::OnCreated() {
  SetWindowLongW(m_window, GWL_EXSTYLE, GetWindowLongW(m_window, GWL_EXSTYLE) | 0x04000000);
  m_group.Add(m_window);
  if (Host().groups && Host().groups->Find(&m_group) < 0) Host().groups->Add(&m_group);
  if (!LoadBitmaps() || !BuildMenu()) return 0;
  // Invisible until the navigation link shows the suite (the platform's
  // minimise would show it again, so it is only hidden).
  ShowWindow(m_window, SW_HIDE);
  if (Host().client && !m_listening) {
    Host().client->AddListener(this);
    m_listening = 1;
  }
  ReadCounts();
  RefreshMenu();
  return 1;
}

int32_t MainMenuWnd::LoadBitmaps() {
  if (m_bitmapsLoaded) return 1;
  for (int32_t i = 0; i < 25; ++i) {
    if (!UiLoadResBitmap(kBitmapIds[i], &m_bitmaps[i], 16) || !m_bitmaps[i]) {
      for (int32_t j = 0; j < i; ++j) UiReleaseResBitmap(kBitmapIds[j], 16);
      std::memset(m_bitmaps, 0, sizeof m_bitmaps);
      return 0;
    }
  }
  m_bitmapsLoaded = 1;
  return 1;
}

void MainMenuWnd::FreeBitmaps() {
  if (!m_bitmapsLoaded) return;
  for (int32_t i = 0; i < 25; ++i) UiReleaseResBitmap(kBitmapIds[i], 16);
  std::memset(m_bitmaps, 0, sizeof m_bitmaps);
  m_bitmapsLoaded = 0;
}

int32_t MainMenuWnd::BuildMenu() {
  HINSTANCE module = MediaApp::Get() ? MediaApp::Get()->Resources() : nullptr;
  UiBitmap* background = m_bitmaps[kBmpBackground];
  const int32_t headings[2][6] = {{324, 29, 19, 182, 23, kBmpCaptureIcon},
                                  {325, 29, 173, 182, 24, kBmpPlaybackIcon}};
  for (int32_t i = 0; i < 2; ++i) {
    auto* label = new SimpleLabel(background, 0);
    m_labels[i] = label;
    if (!label->Create(m_window, module, headings[i][1], headings[i][2], headings[i][3],
                       headings[i][4]))
      return 0;
    label->SetFont(13, RGB(0, 0, 0), kUiFontFace, 1, 0, DT_VCENTER | DT_SINGLELINE);
    label->SetImage(m_bitmaps[headings[i][5]], m_bitmaps[headings[i][5] + 1], 1);
    label->SetMargins(0, 10, 0, 0);
  }
  for (int32_t i = 0; i < kBtnCount; ++i) {
    const ButtonSpec& s = kButtons[i];
    UiBitmap** b = m_bitmaps + s.firstBitmap;
    auto* button = new SimpleBmpButton(b[2], b[3], b[0], b[1], b[0], b[1], background, 15);
    m_buttons[i] = button;
    if (!button->Create(m_window, module, s.x, s.y, s.w, s.h)) return 0;
    SetWindowLongW(button->GetHandle(), GWL_ID, kButtonIds[i]);
    button->SetFont(13, RGB(255, 255, 255), kUiFontFace, 1, 0, s.format);
    button->SetFocusImages(b[2], b[3]);
  }
  LoadTexts(module);
  if (!m_focusLast) m_focusLast = m_buttons[kBtnMusic];
  return 1;
}

void MainMenuWnd::DestroyMenu() {
  for (auto*& b : m_buttons) {
    delete b;
    b = nullptr;
  }
  for (auto*& l : m_labels) {
    delete l;
    l = nullptr;
  }
  m_focusLast = nullptr;
}

void MainMenuWnd::LoadTexts(HINSTANCE module) {
  if (m_labels[0]) m_labels[0]->SetText(String(module, 324).c_str());
  if (m_labels[1]) m_labels[1]->SetText(String(module, 325).c_str());
  for (int32_t i = 0; i < kBtnCount; ++i)
    if (m_buttons[i]) {
      m_buttons[i]->SetInstance(module);
      m_buttons[i]->SetText(String(module, UINT(kButtons[i].text)).c_str());
    }
}

void MainMenuWnd::ReleaseBuffers() {
  for (auto* b : m_buttons)
    if (b) b->FreeBackBuffer();
  for (auto* l : m_labels)
    if (l) l->FreeBackBuffer();
}

void MainMenuWnd::RebuildBuffers() {
  for (auto* b : m_buttons)
    if (b) {
      b->CreateBackBuffer();
      b->Redraw();
    }
  for (auto* l : m_labels)
    if (l) {
      l->CreateBackBuffer();
      l->Redraw();
    }
  Invalidate(nullptr, TRUE);
}

LRESULT MainMenuWnd::OnHidden() {
  ReleaseBuffers();
  return 0;
}
LRESULT MainMenuWnd::OnShown() {
  RebuildBuffers();
  return 0;
}

LRESULT MainMenuWnd::OnLanguageChanged(LPARAM module) {
  LoadTexts(reinterpret_cast<HINSTANCE>(module));
  return 0;
}

int32_t MainMenuWnd::OnDraw(HDC dc, PAINTSTRUCT*) {
  RECT r{};
  ::GetClientRect(m_window, &r);
  const UiBitmap* bg = m_bitmaps[kBmpBackground];
  if (bg && bg->pixels)
    UiDrawDib(dc, bg->pixels, bg->width, bg->height, 16, 0, 0, 0, 0, bg->height);
  else
    UiFillRect(dc, &r, RGB(255, 255, 255));
  return 1;
}

int32_t MainMenuWnd::Enabled(int32_t which) const {
  return m_buttons[which] && IsWindowEnabled(m_buttons[which]->GetHandle()) ? 1 : 0;
}

void MainMenuWnd::FocusButton(int32_t which) {
  if (!m_buttons[which]) return;
  m_focusLast = m_buttons[which];
  if (GetForegroundWindow() == m_window) m_buttons[which]->SetFocus();
}

void MainMenuWnd::ReadCounts() {
  std::memset(m_counts, 0, sizeof m_counts);
  if (Host().client) Host().client->GetMediaCounts(m_counts);
}
void MainMenuWnd::ClearCounts() { std::memset(m_counts, 0, sizeof m_counts); }

void MainMenuWnd::RefreshMenu() {
  if (!m_buttons[kBtnMusic]) return;
  SimpleBmpButton* target = nullptr;
  if (UiCardInserted()) {
    for (int32_t b : {kBtnCamera, kBtnVideo, kBtnRecorder, kBtnMusic}) m_buttons[b]->Enable(TRUE);
    const bool photos = m_counts[0] + m_counts[6] > 0;
    m_buttons[kBtnPhotos]->Enable(photos ? TRUE : FALSE);
    if (!photos && m_focusLast == m_buttons[kBtnPhotos]) m_focusLast = m_buttons[kBtnMusic];
    target = m_focusLast;
  } else {
    for (int32_t b : {kBtnCamera, kBtnVideo, kBtnPhotos, kBtnRecorder}) m_buttons[b]->Enable(FALSE);
    m_buttons[kBtnMusic]->Enable(TRUE);
    target = m_buttons[kBtnMusic];
  }
  if (GetForegroundWindow() == m_window) {
    if (!target || !IsWindowEnabled(target->GetHandle())) target = m_buttons[kBtnMusic];
    target->SetFocus();
  }
  // The platform's enabling sends no WM_ENABLE: the faces are drawn anew.
  for (auto* b : m_buttons) b->Redraw();
}

void MainMenuWnd::OnRecord(CMediaLibClient*, int32_t, const MediaLibEvent* event) {
  if (!event) return;
  if (event->phase == kMediaLibPhaseStart) {
    ClearCounts();
  } else if (event->phase == kMediaLibPhaseEnd) {
    ReadCounts();
    RefreshMenu();
  } else if (m_counts[0] + m_counts[6] == 0) {
    ReadCounts();
    if (m_counts[0] + m_counts[6] > 0) RefreshMenu();
  }
}

int32_t MainMenuWnd::WhichButton(LPARAM control) const {
  for (int32_t i = 0; i < kBtnCount; ++i)
    if (m_buttons[i] && (reinterpret_cast<LPARAM>(m_buttons[i]) == control ||
                         reinterpret_cast<LPARAM>(static_cast<UiWindow*>(m_buttons[i])) == control))
      return i;
  return -1;
}

LRESULT MainMenuWnd::OnNavigate(WPARAM direction, LPARAM control) {
  const int32_t from = WhichButton(control);
  for (const Move& m : kMoves) {
    if (m.from != from || m.direction != direction) continue;
    for (int32_t to : m.to)
      if (to >= 0 && Enabled(to)) {
        m_focusLast = m_buttons[to];
        m_buttons[to]->SetFocus();
        return 1;
      }
    return 1;
  }
  return 0;
}

void MainMenuWnd::OnActivate(WPARAM wParam) {
  if (LOWORD(wParam) == 0) {
    HWND focus = GetFocus();
    for (auto* b : m_buttons)
      if (b && b->GetHandle() == focus) {
        m_focusLast = b;
        return;
      }
    for (int32_t b : {kBtnRecorder, kBtnPhotos, kBtnMusic})
      if (Enabled(b) || b == kBtnMusic) {
        m_focusLast = m_buttons[b];
        return;
      }
    return;
  }
  if (m_focusLast && IsWindowEnabled(m_focusLast->GetHandle())) m_focusLast->SetFocus();
}

LRESULT MainMenuWnd::OnButton(LPARAM control) {
  HINSTANCE module = MediaApp::Get() ? MediaApp::Get()->Resources() : nullptr;
  const int32_t which = WhichButton(control);
  switch (which) {
    case kBtnCamera:
    case kBtnVideo:
    case kBtnRecorder:
      if (UiIsCardReadOnly()) {
        UiShowMessageDialog(m_window, module, String(module, kTitleBox).c_str(),
                            String(module, 509).c_str(), 0, 0);
        return 0;
      }
      if (which == kBtnRecorder)
        OpenRecorder();
      else
        StartCamera(which == kBtnCamera ? 1 : 0);
      return 0;
    case kBtnPhotos: OpenPhotos(); return 0;
    case kBtnMusic: OpenMusicMenu(); return 0;
    default: return 0;
  }
}

int32_t MainMenuWnd::BeforeLibraryCall() {
  m_cameraMode = 0;
  return m_restartPhoto || m_restartVideo ? 0 : 1;
}

int32_t MainMenuWnd::OpenPhotos() {
  if (!BeforeLibraryCall()) return 1;
  SonapixHost& h = Host();
  HMODULE lib = LoadLibraryW(u"Picshow.dll");
  auto entry = lib ? reinterpret_cast<PhotoFn>(GetProcAddress(lib, "fnPhoto")) : nullptr;
  if (!entry) return 0;
  ReleaseBuffers();
  // The library takes its own link interface, over the host's.
  CPicshowLink link(h.link);
  entry(MediaApp::Get()->Resources(), m_window, 0, h.player, h.client, h.manager,
        h.link ? &link : nullptr, h.binding, h.stacks);
  FreeLibrary(lib);
  ReadCounts();
  RefreshMenu();
  FocusButton(Enabled(kBtnPhotos) ? kBtnPhotos : kBtnMusic);
  RebuildBuffers();
  return 1;
}

uint32_t MainMenuWnd::RecordingCapacity(uint64_t freeBytes) {
  if (freeBytes <= 20480) return 0;
  // 20 / 121 of what is left above the reserve, in whole units.
  const uint64_t capacity = (freeBytes - 20480) / 121 * 20 + (freeBytes - 20480) % 121 * 20 / 121;
  return capacity > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(capacity);
}

int32_t MainMenuWnd::EnsureFolder(const WCHAR* folder, const WCHAR* parent) {
  if (Exists(folder)) return 1;
  if (parent && !Exists(parent) && !CreateDirectoryW(parent, nullptr)) return 0;
  if (!CreateDirectoryW(folder, nullptr)) return 0;
  AddLibraryFolder(folder);
  return 1;
}

void MainMenuWnd::AddLibraryFolder(const WCHAR* folder) {
  void* lib = Host().library;
  if (!lib) return;
  AddFolderRecord record{};
  record.flag = 1;
  record.subfolders = 1;
  for (size_t i = 0; i + 1 < 520 && folder[i]; ++i) record.path[i] = folder[i];
  SysCompEntry<AddFolderFn>(lib, 8)(lib, &record);
}

int32_t MainMenuWnd::OpenRecorder() {
  if (!BeforeLibraryCall()) return 1;
  SonapixHost& h = Host();
  HINSTANCE module = MediaApp::Get()->Resources();
  if (h.binding) {
    if (h.binding->GetPlayState() == 1 &&
        UiShowQuestionDialog(m_window, module, String(module, 527).c_str(),
                             String(module, 528).c_str(), 2, 0) == IDCANCEL)
      return 0;
    h.binding->Unload();
  }
  Sleep(300);
  const WCHAR* folder = u"\\SDMMC\\My Music\\Recordings\\";
  uint64_t freeBytes = 0;
  if (EnsureFolder(folder, u"\\SDMMC\\My Music\\")) {
    ULARGE_INTEGER avail{}, total{}, unused{};
    if (GetDiskFreeSpaceExW(folder, &avail, &total, &unused)) freeBytes = avail.QuadPart;
  }
  if (RecordingCapacity(freeBytes) <= 999) {
    UiShowMessageDialog(m_window, module, String(module, kTitleBox).c_str(),
                        String(module, 510).c_str(), 0, 0);
    return 0;
  }
  HMODULE lib = LoadLibraryW(u"Voxdeck.dll");
  auto entry = lib ? reinterpret_cast<RecorderFn>(GetProcAddress(lib, "fnRecorder")) : nullptr;
  if (!entry) return 0;
  ReleaseBuffers();
  // The recorder sees the link through its own interface, which also
  // gives the music view's for playing a saved take.
  CVoxdeckLink link(h.link, h.playerLink);
  entry(module, m_window, h.manager, h.client, h.link ? &link : nullptr, h.binding, h.stacks);
  FreeLibrary(lib);
  FocusButton(Enabled(kBtnRecorder) ? kBtnRecorder : kBtnMusic);
  RebuildBuffers();
  return 1;
}

int32_t MainMenuWnd::OpenMusicMenu() {
  HINSTANCE module = MediaApp::Get()->Resources();
  if (!UiCardInserted() && UiShowNoCardDialog(module, kUiDialogTemplate, m_window) != IDOK)
    return 0;
  if (!BeforeLibraryCall()) return 1;
  ReleaseBuffers();
  MusicMenuDialog menu;
  menu.DoModal(module, kUiDialogTemplate, m_window);
  FocusButton(kBtnMusic);
  RebuildBuffers();
  return 1;
}

void MainMenuWnd::OpenPreview(const WCHAR* path) {
  SonapixHost& h = Host();
  HINSTANCE module = MediaApp::Get()->Resources();
  if (path && Exists(path)) {
    HMODULE lib = LoadLibraryW(u"Peekreel.dll");
    if (auto entry =
            lib ? reinterpret_cast<PreviewFn>(GetProcAddress(lib, "fnPreView")) : nullptr) {
      entry(module, m_window, h.manager, h.link, h.binding, h.stacks, path);
      FreeLibrary(lib);
    }
  } else {
    UiShowMessageDialog(m_window, module, String(module, kTitleBox).c_str(),
                        String(module, 328).c_str(), 0, 0);
  }
  if (h.link) h.link->Request(m_window, 1224, -1, nullptr);
}

int32_t MainMenuWnd::CheckCard() {
  if (UiCardInserted()) return 1;
  HINSTANCE module = MediaApp::Get() ? MediaApp::Get()->Resources() : nullptr;
  if (UiShowNoCardDialog(module, kUiDialogTemplate, m_window) == IDOK) {
    ReadCounts();
    RefreshMenu();
    return 1;
  }
  if (Host().link) Host().link->Request(m_window, 1124, -1, nullptr);
  return 0;
}

HWND MainMenuWnd::OpenPlayView() const {
  for (const WCHAR* title : kPlayViews)
    if (HWND w = FindWindowW(nullptr, title)) return w;
  return nullptr;
}

LRESULT MainMenuWnd::OnShowViews() {
  if (!CheckCard()) return 0;
  CNavLink* link = Host().link;
  if (HWND view = OpenPlayView()) {
    ShowWindow(m_window, SW_SHOW);
    RebuildBuffers();
    if (link) link->SetTarget(view);
  }
  if (link) link->OnMessage(1124, 0, 0);
  if (m_cameraMode == 1 || m_cameraMode == 2) {
    const int32_t photo = m_cameraMode == 1;
    DeleteLastCaptured();
    StartCamera(photo);
  }
  return 0;
}

LRESULT MainMenuWnd::OnCopyData(WPARAM wParam, LPARAM lParam) {
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (!cds) return 0;
  CNavLink* link = Host().link;
  if (cds->dwData == 202) {
    // The path must end within the record and the 260-character buffer.
    WCHAR path[kNavPathChars] = {};
    const auto* text = static_cast<const WCHAR*>(cds->lpData);
    const size_t units = cds->lpData ? cds->cbData / 2 : 0;
    bool ended = false;
    for (size_t i = 0; i < units && i < kNavPathChars; ++i) {
      path[i] = text[i];
      if (!text[i]) {
        ended = true;
        break;
      }
    }
    OpenPreview(ended ? path : nullptr);
    return 1;
  }
  if (cds->dwData == 208) {
    if (m_cameraMode != 0 && !CheckCard()) return 1;
    if (HWND view = OpenPlayView())
      if (link) link->SetTarget(view);
    if (link) link->OnMessage(WM_COPYDATA, wParam, lParam);
    if (m_cameraMode == 1 || m_cameraMode == 2) StartCamera(m_cameraMode == 1);
    return 1;
  }
  if (link) link->OnMessage(WM_COPYDATA, wParam, lParam);
  return 1;
}

LRESULT MainMenuWnd::OnAddMedia() {
  if (!CheckCard()) return 0;
  // A run already open (the request came again) is only brought forward.
  if (m_addMedia) {
    auto exist =
        reinterpret_cast<AddMediaExistFn>(GetProcAddress(m_addMedia, IMPORTLY_EXIST_EXPORT));
    if (exist && exist(nullptr)) {
      if (auto show =
              reinterpret_cast<AddMediaShowFn>(GetProcAddress(m_addMedia, IMPORTLY_SHOW_EXPORT)))
        show();
      return 0;
    }
  }
  SonapixHost& h = Host();
  HMODULE lib = LoadLibraryW(IMPORTLY_MODULE);
  auto entry =
      lib ? reinterpret_cast<AddMediaInitFn>(GetProcAddress(lib, IMPORTLY_INIT_EXPORT)) : nullptr;
  if (!entry) {
    if (lib) FreeLibrary(lib);
    return 0;
  }
  m_addMedia = lib;
  const bool flipped = m_cameraMode > 0;
  if (flipped) m_cameraMode = -m_cameraMode;
  // The library sees the link through its own interface, and loads the
  // camera into the host's slot, where the main menu finds it again.
  CAddMediaLink link(h.link);
  entry(MediaApp::Get()->Resources(), m_window, h.manager, h.client, &m_camera.module,
        h.link ? &link : nullptr, h.binding, h.stacks);
  if (flipped || m_cameraMode < 0) m_cameraMode = m_cameraMode < 0 ? -m_cameraMode : m_cameraMode;
  m_addMedia = nullptr;
  FreeLibrary(lib);
  if (h.binding) h.binding->GetQueryList2();
  ReadCounts();
  RefreshMenu();
  Back();
  return 0;
}

LRESULT MainMenuWnd::OnNavNotice(UINT message) {
  if (!CheckCard()) return 0;
  if (Host().link) Host().link->OnMessage(message, 0, 0);
  return 0;
}

LRESULT MainMenuWnd::OnHideViews() {
  if (Host().link) Host().link->OnMessage(1133, 0, 0);
  if (m_attach) {
    m_attach = 0;
    CloseCamera();
  }
  return 0;
}

LRESULT MainMenuWnd::OnPlayerQuery() {
  const int32_t state = Host().binding ? Host().binding->GetPlayState() : 3;
  const int32_t code = state == 0 ? 502 : state == 1 ? 501 : state == 2 ? 503 : 500;
  if (Host().link) Host().link->PostState(code, nullptr);
  return 0;
}

LRESULT MainMenuWnd::OnPlayer(UINT message, WPARAM wParam, LPARAM lParam) {
  PlayerBinding* b = Host().binding;
  if (!b) return 0;
  const int32_t w = int32_t(wParam), l = int32_t(lParam);
  switch (message) {
    case 1425: b->Play(w, l); break;
    case 1426: b->Stop(w, l); break;
    case 1427: b->Pause(w, l); break;
    case 1428: b->PlayNext(1); break;
    case 1429: b->PlayPrevious(1); break;
    case 1430: b->Forward(w, l); break;
    case 1431: b->Rewind(w, l); break;
    default: break;
  }
  return 0;
}

LRESULT MainMenuWnd::OnLanguage(LPARAM language) {
  if (!SwitchResourceLibrary(int32_t(language))) return 0;
  HINSTANCE module = MediaApp::Get()->Resources();
  if (Host().link) Host().link->OnMessage(1624, WPARAM(language), reinterpret_cast<LPARAM>(module));
  LoadTexts(module);
  return 0;
}

LRESULT MainMenuWnd::OnUnloadPlayer() {
  PlayerBinding* b = Host().binding;
  if (!b) return 0;
  const int32_t state = b->GetPlayState();
  if (state == 1 || state == 0) {
    b->Stop();
    Sleep(1000);
  }
  b->Unload();
  return 0;
}

LRESULT MainMenuWnd::OnVisibleQuery(LPARAM out) {
  if (auto* flag = reinterpret_cast<int32_t*>(out))
    *flag = Host().link ? Host().link->Visible() : 0;
  return 0;
}

LRESULT MainMenuWnd::OnClose() {
  if (PlayerBinding* b = Host().binding) {
    const int32_t state = b->GetPlayState();
    if (state == 1 || state == 0) {
      b->Stop();
      Sleep(1000);
    }
    b->Unload();
  }
  PostQuitMessage(0);
  return 0;
}

LRESULT MainMenuWnd::OnCardFormatted(LPARAM lParam) {
  if (lParam != 0) return 0;
  for (const WCHAR* title : {u"LmxMusicPlayView000000", u"LmxRecordingPlayView000000"})
    if (HWND view = FindWindowW(nullptr, title)) SendMessageW(view, kMsgCloseView, 0, 0);
  if (Host().binding) Host().binding->Unload();
  Sleep(300);
  OnCardRemoved(0);
  OnCardInserted(0);
  return 0;
}

LRESULT MainMenuWnd::OnMute(WPARAM wParam, LPARAM lParam) {
  if (Host().binding) Host().binding->SetMute(int32_t(wParam));
  // The photo library's video view and the preview and add-media builds of
  // it carry different titles; either may be the one open.
  for (const WCHAR* title : {u"LmxRecordingPlayView000000", u"LmxMusicPlayView000000",
                             u"LmxVideoPlayView000000", u"LmxVideoPlayWnd000000"})
    if (HWND view = FindWindowW(nullptr, title)) {
      SendMessageW(view, 1433, wParam, lParam);
      break;
    }
  return 0;
}

void MainMenuWnd::SendStorage(int32_t event) {
  void* lib = Host().library;
  if (!lib) return;
  const StorageEvent e{event, kCard, 0};
  SysCompEntry<StorageFn>(lib, 12)(lib, &e);
}

void MainMenuWnd::OnCardInserted(int32_t) {
  if (m_suspended) {
    m_insertedAsleep = 1;
    return;
  }
  ClearCounts();
  RefreshMenu();
  SetTimer(1002, 1000, nullptr);
}

void MainMenuWnd::OnCardRemoved(int32_t) {
  if (m_suspended) {
    m_removedAsleep = 1;
    return;
  }
  ClearCounts();
  RefreshMenu();
  KillTimer(1002);
  KillTimer(1003);
  SendStorage(3);
}

namespace {
// The card's identity text: the first 32 bytes of its "orvik_card.id".
void ReadCardId(char out[40]) {
  std::memset(out, 0, 40);
  HANDLE f = CreateFileW(u"\\sdmmc\\orvik_card.id", GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD got = 0;
  ReadFile(f, out, 32, &got, nullptr);
  CloseHandle(f);
}
}  // namespace

LRESULT MainMenuWnd::OnSuspend() {
  ReadCardId(m_cardId);
  m_suspended = 1;
  if (void* lib = Host().library) SysCompEntry<PauseFn>(lib, 39)(lib);
  for (const WCHAR* title : kPhotoWindows)
    if (HWND w = FindWindowW(nullptr, title)) SendMessageW(w, kMsgSuspendNotice, 0, 0);
  return 0;
}

LRESULT MainMenuWnd::OnResume() {
  m_suspended = 0;
  for (const WCHAR* title : kPhotoWindows)
    if (HWND w = FindWindowW(nullptr, title)) SendMessageW(w, kMsgSuspendNotice, 1, 0);
  if (void* lib = Host().library) SysCompEntry<PauseFn>(lib, 38)(lib);
  if (m_insertedAsleep && m_removedAsleep) {
    char now[40];
    ReadCardId(now);
    SetTimer(std::memcmp(now, m_cardId, 32) == 0 ? 1003 : 1002, 1000, nullptr);
    std::memset(m_cardId, 0, sizeof m_cardId);
  } else if (m_insertedAsleep) {
    OnCardInserted(0);
  } else if (m_removedAsleep) {
    OnCardRemoved(0);
  }
  m_insertedAsleep = m_removedAsleep = 0;
  return 0;
}

void MainMenuWnd::OnTimer(UINT_PTR id) {
  switch (id) {
    case 1000:
    case 1001: {
      KillTimer(1000);
      KillTimer(1001);
      const bool photo = id == 1000 && m_restartPhoto, video = id == 1001 && m_restartVideo;
      m_restartPhoto = m_restartVideo = 0;
      if (photo || video) StartCamera(photo ? 1 : 0);
      break;
    }
    case 1002:
    case 1003:
      KillTimer(id);
      if (!Exists(kCard)) {
        SetTimer(id, 1000, nullptr);
        break;
      }
      if (id == 1002) SendStorage(2);
      SendStorage(1);
      break;
    default: break;
  }
}

void MainMenuWnd::Back() {
  if (Host().link)
    Host().link->Request(m_window, 1124, -1, nullptr);
  else
    PostQuitMessage(0);
}

// ---- the camera --------------------------------------------------------------------

int32_t MainMenuWnd::StartCamera(int32_t photo) {
  if (m_restartPhoto || m_restartVideo) return 1;
  m_lastCaptured = -1;
  SonapixHost& h = Host();
  HINSTANCE module = MediaApp::Get()->Resources();
  bool asked = false;
  if (h.binding) {
    if (h.binding->GetPlayState() == 1) {
      if (UiShowQuestionDialog(m_window, module, String(module, 527).c_str(),
                               String(module, 528).c_str(), 2, 0) == IDCANCEL)
        return 0;
      asked = true;
    }
    h.binding->Unload();
  }
  if (asked) {
    (photo ? m_restartPhoto : m_restartVideo) = 1;
    SetTimer(photo ? 1000 : 1001, 300, nullptr);
    return 1;
  }
  Sleep(300);
  UiBusyStart(module);
  if (!m_camera.module) m_camera.module = LoadLibraryW(u"Snapcore.dll");
  if (m_camera.module && !m_camera.init)
    m_camera.init =
        reinterpret_cast<CameraInitFn>(GetProcAddress(m_camera.module, "CameraApp_Init"));
  if (m_camera.module && !m_camera.uninit)
    m_camera.uninit =
        reinterpret_cast<CameraUninitFn>(GetProcAddress(m_camera.module, "CameraApp_Uninit"));
  if (!m_camera.init || !m_camera.uninit) {
    UiBusyStop();
    return 0;
  }
  if (!EnsureFolder(photo ? u"\\SDMMC\\My Pictures" : u"\\SDMMC\\My Video", nullptr)) {
    UiBusyStop();
    return 0;
  }
  m_cameraMode = photo ? 1 : 2;
  if (m_camera.init(m_window, module, photo ? 1 : 0, 1, h.link ? h.link->Language() : 1,
                    &CameraNotice, this)) {
    if (h.link) h.link->Request(m_window, 1135, -1, nullptr);
    // The camera covers the menu: its pictures and drawing buffers are let
    // go meanwhile (CloseCamera takes them back).
    FreeBitmaps();
    ReleaseBuffers();
  }
  m_focusLast = m_buttons[photo ? kBtnCamera : kBtnVideo];
  UiBusyStop();
  return 1;
}

void MainMenuWnd::CloseCamera() {
  if (m_camera.uninit) m_camera.uninit(0, 1);
  LoadBitmaps();
  RebuildBuffers();
}

void MainMenuWnd::DeleteLastCaptured() {
  if (m_lastCaptured < 0 || !Host().client) return;
  WCHAR path[kNavPathChars] = {};
  if (!Host().client->GetObjectProperty(m_lastCaptured, kMediaPropFilePath, path,
                                        int32_t(sizeof path)) ||
      !path[0])
    return;
  const int32_t id = m_lastCaptured;
  m_lastCaptured = -1;
  path[kNavPathChars - 1] = 0;
  if (!Exists(path)) return;
  SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  if (DeleteFileW(path)) Host().client->RemoveObject(id);
}

int32_t MainMenuWnd::CameraCallback(int32_t notice, WPARAM wParam, void* data) {
  SonapixHost& h = Host();
  HINSTANCE module = MediaApp::Get() ? MediaApp::Get()->Resources() : nullptr;
  auto findItem = [&](int32_t* id) {
    const auto* path = static_cast<const WCHAR*>(data);
    // A capture that never reached the card is no item.
    if (!path || !h.library || !Exists(path)) return false;
    auto add = SysCompEntry<MediaLibAddMediaFileFn>(h.library, kMediaLibAddMediaFile);
    if (add(h.library, path, 1, id) != 0) return false;
    m_lastCaptured = *id;
    if (m_buttons[kBtnPhotos] && !Enabled(kBtnPhotos)) {
      m_buttons[kBtnPhotos]->Enable(TRUE);
      m_buttons[kBtnPhotos]->Redraw();
    }
    return true;
  };
  int32_t id = -1;
  switch (notice) {
    case 74:
      if (wParam == 501 || wParam == 502) {
        if (!findItem(&id)) return 1;
        PostMessageW(m_window, kMsgCameraResult, wParam, id);
        return 0;
      }
      if (wParam == 504 || wParam == 507) {
        if (!findItem(&id)) return 1;
        m_attach = 1;
        if (h.link) {
          h.link->Request(m_window, 1136, -1, nullptr);
          h.link->Request(m_window, 1325, id, nullptr);
          h.link->Request(m_window, 202, id, nullptr);
        }
        return 0;
      }
      if (wParam == 510 || wParam == 511) {
        if (!findItem(&id)) return 1;
        if (h.link) h.link->Request(m_window, 1325, id, nullptr);
        return 0;
      }
      return 1;
    case 513: {
      UiBusyStop();
      HWND parent = wParam ? reinterpret_cast<HWND>(wParam) : m_window;
      const auto* record = static_cast<const uint8_t*>(data);
      if (!record) return 0;
      const auto* title = reinterpret_cast<const WCHAR*>(record);
      const auto* text = reinterpret_cast<const WCHAR*>(record + 600);
      int32_t code = 0;
      std::memcpy(&code, record + 1200, 4);
      if (code == 10000) {
        const INT_PTR r = UiShowNoCardDialog(module, kUiDialogTemplate, parent);
        if (r == IDCANCEL) PostMessageW(m_window, kMsgCameraResult, 513, 0);
        return int32_t(r);
      }
      if (code == 16) return int32_t(UiShowPopupDialog(parent, module, title, text));
      return int32_t(UiShowMessageDialog(parent, module, title, text, code, 16));
    }
    case 514:
    case 515: PostMessageW(m_window, kMsgCameraResult, WPARAM(notice), 0); return 1;
    case 516: {
      const int32_t sign = m_cameraMode < 0 ? -1 : 1;
      m_cameraMode = sign * (data ? 1 : 2);
      return 0;
    }
    default: return 1;
  }
}

LRESULT MainMenuWnd::OnCameraResult(WPARAM code, LPARAM id) {
  CNavLink* link = Host().link;
  switch (code) {
    case 501:
    case 502:
      if (m_camera.uninit) CloseCamera();
      if (link) {
        link->Request(m_window, 1136, -1, nullptr);
        link->Request(m_window, 201, int32_t(id), nullptr);
      }
      break;
    case 513:
      CloseCamera();
      FocusButton(kBtnMusic);
      ShowWindow(m_window, SW_SHOW);
      m_cameraMode = 0;
      if (link) link->Request(m_window, 1136, -1, nullptr);
      break;
    case 514:
    case 515: {
      CloseCamera();
      const int32_t mode = m_cameraMode;
      FocusButton(mode == 2 || mode == -2 ? kBtnVideo : kBtnCamera);
      ShowWindow(m_window, SW_SHOW);
      m_cameraMode = 0;
      if (link) link->Request(m_window, 1136, -1, nullptr);
      ReadCounts();
      RefreshMenu();
      break;
    }
    default: break;
  }
  return 0;
}
