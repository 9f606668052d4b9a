// The music menu, the music settings and the equaliser's choice.
#include "sonapix/musicmenu.h"

#include <string>

#include "ce/module.h"
#include "media/sysprofile.h"
#include "sonapix/viewlinks.h"
#include "sonapix/mediaapp.h"

namespace {

constexpr const WCHAR* kMusicSection = u"MusicSetting";
constexpr int32_t kLeftSuite = 4096;
constexpr int32_t kModes[5] = {0, 1, 8, 6, 5};

std::u16string String(HINSTANCE module, UINT id) {
  WCHAR text[260] = {};
  LoadStringW(module, id, text, 260);
  return text;
}

HINSTANCE Resources() { return MediaApp::Get() ? MediaApp::Get()->Resources() : nullptr; }

int32_t ReadInt(SysProfile* store, const WCHAR* section, const WCHAR* key, int32_t* value) {
  int32_t v = 0;
  SysProfileItem item{section, key, &v, kSysProfileInteger, 4};
  if (!SysProfileRead(store, &item)) return 0;
  *value = v;
  return 1;
}
int32_t WriteInt(SysProfile* store, const WCHAR* section, const WCHAR* key, int32_t value) {
  SysProfileItem item{section, key, &value, kSysProfileInteger, 4};
  return SysProfileWrite(store, &item);
}

// A picture of the pack, or null when the pack lacks it.
UiBitmap* Picture(int32_t id, UiBitmap** slot) {
  *slot = nullptr;
  UiLoadResBitmap(id, slot, 16);
  return *slot;
}
void ReleasePictures(UiBitmap** pictures, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (pictures[i]) {
      UiReleaseResBitmap(pictures[i]->id, 16);
      pictures[i] = nullptr;
    }
}
int32_t Width(const UiBitmap* b, int32_t fallback) { return b && b->pixels ? b->width : fallback; }
int32_t Height(const UiBitmap* b, int32_t fallback) {
  return b && b->pixels ? b->height : fallback;
}

void DrawBackground(HWND window, HDC dc) {
  RECT r{};
  ::GetClientRect(window, &r);
  UiFillRect(dc, &r, RGB(255, 255, 255));
}

typedef int (*MusicFn)(HINSTANCE, HWND, CMediaLibClient*, SysCompMgr*, TuneshelfNavLink*,
                       PlayerBinding*, CMPtrArray*);
typedef int (*BookFn)(HINSTANCE, HWND, CMediaLibClient*, SysCompMgr*, TalebookNavLink*,
                      PlayerBinding*, CMPtrArray*);
typedef int (*RecordingFn)(HINSTANCE, HWND, CMediaLibClient*, SysCompMgr*, intptr_t,
                           TuneshelfNavLink*, PlayerBinding*, CMPtrArray*);

template <typename D>
LRESULT ButtonRow(void* o, WPARAM, LPARAM control) {
  return static_cast<D*>(static_cast<UiWindow*>(o))->OnButton(control);
}
LRESULT InitRow(void* o, WPARAM, LPARAM) {
  return static_cast<SimpleDialog*>(static_cast<UiWindow*>(o))->OnInitDialog();
}
LRESULT CommitRow(void* o, WPARAM, LPARAM) {
  return static_cast<EqualizerDialog*>(static_cast<UiWindow*>(o))->Commit();
}

const UiMessageMapRow kMenuRows[] = {
    UI_MAP_FIRST, UI_MAP_MESSAGE(kUiMsgButtonClicked, ButtonRow<MusicMenuDialog>),
    UI_MAP_MESSAGE(WM_INITDIALOG, InitRow), UI_MAP_LAST};
const UiMessageMapRow kSettingsRows[] = {
    UI_MAP_FIRST, UI_MAP_MESSAGE(kUiMsgButtonClicked, ButtonRow<MusicSettingsDialog>),
    UI_MAP_MESSAGE(WM_INITDIALOG, InitRow), UI_MAP_LAST};
const UiMessageMapRow kEqualizerRows[] = {
    UI_MAP_FIRST, UI_MAP_MESSAGE(0xFD4, CommitRow),
    UI_MAP_MESSAGE(kUiMsgButtonClicked, ButtonRow<EqualizerDialog>),
    UI_MAP_MESSAGE(WM_INITDIALOG, InitRow), UI_MAP_LAST};

}  // namespace

MusicSettings& CurrentMusicSettings() {
  static MusicSettings settings;
  return settings;
}

int32_t EqualizerMode(int32_t index) { return index >= 0 && index < 5 ? kModes[index] : 0; }
int32_t EqualizerText(int32_t mode) {
  for (int32_t i = 0; i < 5; ++i)
    if (kModes[i] == mode) return 407 + i;
  return 407;
}
int32_t RepeatText(int32_t repeat) { return repeat == 0 ? 404 : repeat == 1 ? 405 : 532; }

int32_t LoadMusicSettings(MusicSettings* settings) {
  *settings = MusicSettings{};
  SysProfile* store = SysProfileOpen(kSettingsFile);
  if (!store) return 0;
  ReadInt(store, kMusicSection, u"Shuffle", &settings->shuffle);
  ReadInt(store, kMusicSection, u"Repeat", &settings->repeat);
  ReadInt(store, kMusicSection, u"EQMode", &settings->eqMode);
  if (settings->shuffle != 0 && settings->shuffle != 1) settings->shuffle = 0;
  if (settings->repeat < 0 || settings->repeat > 2) settings->repeat = 2;
  if (EqualizerText(settings->eqMode) == 407 && settings->eqMode != 0) {
    settings->eqMode = 0;
    WriteInt(store, kMusicSection, u"EQMode", 0);
  }
  SysProfileClose(store);
  return 1;
}

int32_t StoreMusicSetting(const WCHAR* key, int32_t value) {
  SysProfile* store = SysProfileOpen(kSettingsFile);
  if (!store) return 0;
  const int32_t ok = WriteInt(store, kMusicSection, key, value);
  SysProfileClose(store);
  return ok;
}

int32_t ReadEnableAudioBook() {
  int32_t value = 1;
  SysProfile* store = SysProfileOpen(kSettingsFile);
  if (!store) return 1;
  if (!ReadInt(store, u"FunctionSetting", u"EnableAudioBook", &value)) {
    value = 1;
    WriteInt(store, u"FunctionSetting", u"EnableAudioBook", 1);
  }
  SysProfileClose(store);
  return value;
}

// ---- the music menu ----------------------------------------------------------------

const UiMessageMap MusicMenuDialog::s_messageMap = {&SimpleDialog::s_messageMap, kMenuRows};
const UiMessageMap* MusicMenuDialog::GetMessageMap() const { return &s_messageMap; }

MusicMenuDialog::MusicMenuDialog() = default;

MusicMenuDialog::~MusicMenuDialog() {
  if (Host().link) Host().link->RemoveWindow(m_window);
  if (m_listening && Host().client) Host().client->RemoveListener(this);
  for (auto*& b : m_buttons) {
    delete b;
    b = nullptr;
  }
  delete m_title;
  delete m_subtitle;
  ReleasePictures(m_bitmaps, 6);
}

LRESULT MusicMenuDialog::OnInitDialog() {
  if (Host().link) Host().link->AddWindow(m_window);
  HINSTANCE module = Resources();
  MoveWindow(m_window, 0, 24, 240, 296, FALSE);
  UiBitmap* background = Picture(1342, &m_bitmaps[0]);
  UiBitmap* title = Picture(1245, &m_bitmaps[1]);
  UiBitmap* normal = Picture(1120, &m_bitmaps[2]);
  UiBitmap* normalMask = Picture(1121, &m_bitmaps[3]);
  UiBitmap* pressed = Picture(1119, &m_bitmaps[4]);
  UiBitmap* pressedMask = Picture(1122, &m_bitmaps[5]);
  RECT client{};
  ::GetClientRect(m_window, &client);
  m_title = new SimpleLabel(background, 0);
  if (!m_title->Create(m_window, module, 0, 23, Width(title, client.right), Height(title, 22)))
    return 0;
  // The title bar's picture under the white title (the background alone
  // left it white on white).
  m_title->SetImage(title, nullptr, 0);
  m_title->SetFont(15, RGB(255, 255, 255), kUiFontFace, 1, 0, DT_VCENTER | DT_SINGLELINE);
  m_subtitle = new SimpleLabel(background, 0);
  if (!m_subtitle->Create(m_window, module, 0, 53, client.right, 13)) return 0;
  m_subtitle->SetFont(12, RGB(0, 0, 0), kUiFontFace, 1, 0, DT_VCENTER | DT_SINGLELINE);
  const bool audiobooks = ReadEnableAudioBook() != 0;
  const int32_t w = Width(normal, 229), h = Height(normal, 33);
  const int32_t y = audiobooks ? 105 : 67;
  const int32_t ys[kCount] = {67, 105, y + 38, y + 76};
  for (int32_t i = 0; i < kCount; ++i) {
    if (i == kAudiobooks && !audiobooks) continue;
    auto* b = new SimpleBmpButton(pressed, pressedMask, normal, normalMask, normal, normalMask,
                                  background, 12);
    m_buttons[i] = b;
    if (!b->Create(m_window, module, 3, ys[i], w, h)) return 0;
    SetWindowLongW(b->GetHandle(), GWL_ID, 12);
    b->SetFont(15, RGB(0, 0, 0), kUiFontFace, 1, 0, DT_VCENTER | DT_SINGLELINE);
    b->SetMargins(0, 10, 0, 0);
  }
  LoadTexts(module);
  if (Host().client && !m_listening) {
    Host().client->AddListener(this);
    m_listening = 1;
    Host().client->GetMediaCounts(m_counts);
  }
  RefreshButtons();
  m_buttons[kMusic]->SetFocus();
  return 0;
}

void MusicMenuDialog::LoadTexts(HINSTANCE module) {
  if (m_title) m_title->SetText(String(module, 239).c_str());
  if (m_subtitle) m_subtitle->SetText(String(module, 238).c_str());
  for (int32_t i = 0; i < kCount; ++i)
    if (m_buttons[i]) m_buttons[i]->SetText(String(module, UINT(200 + i)).c_str());
}

LRESULT MusicMenuDialog::OnLanguageChanged(LPARAM module) {
  LoadTexts(reinterpret_cast<HINSTANCE>(module));
  return 0;
}

int32_t MusicMenuDialog::OnDraw(HDC dc, PAINTSTRUCT*) {
  DrawBackground(m_window, dc);
  return 1;
}

void MusicMenuDialog::RefreshButtons() {
  const int32_t card = UiCardInserted();
  HWND focus = GetFocus();
  bool lostFocus = false;
  auto set = [&](int32_t which, bool on) {
    SimpleBmpButton* b = m_buttons[which];
    if (!b) return;
    if (!on && b->GetHandle() == focus) lostFocus = true;
    b->Enable(on ? TRUE : FALSE);
    b->Redraw();
  };
  set(kAudiobooks, card && m_counts[8] != 0);
  set(kRecordings, Host().binding && card && m_counts[4] != 0);
  if (lostFocus && m_buttons[kMusic]) m_buttons[kMusic]->SetFocus();
}

void MusicMenuDialog::OnCardRemoved(int32_t) {
  for (auto& c : m_counts) c = 0;
}
void MusicMenuDialog::OnCardInserted(int32_t) {
  for (auto& c : m_counts) c = 0;
}

void MusicMenuDialog::OnRecord(CMediaLibClient* client, int32_t, const MediaLibEvent* event) {
  if (!event || !client) return;
  if (event->phase == kMediaLibPhaseStart) {
    for (auto& c : m_counts) c = 0;
    return;
  }
  if (event->phase == kMediaLibPhaseEnd) {
    client->GetMediaCounts(m_counts);
    RefreshButtons();
    return;
  }
  const bool books = m_buttons[kAudiobooks] != nullptr;
  if ((!books || m_counts[8] != 0) && m_counts[4] != 0) return;
  const uint32_t before8 = m_counts[8], before4 = m_counts[4];
  client->GetMediaCounts(m_counts);
  if ((books && before8 == 0 && m_counts[8] > 0) || (before4 == 0 && m_counts[4] > 0))
    RefreshButtons();
}

int32_t MusicMenuDialog::RunLibrary(int32_t which) {
  SonapixHost& h = Host();
  HMODULE lib = LoadLibraryW(which == kAudiobooks ? u"Talebook.dll" : u"Tuneshelf.dll");
  const char* name = which == kMusic        ? "fnMusic"
                     : which == kRecordings ? "fnRecording"
                                            : "fnAudioBook";
  FARPROC entry = lib ? GetProcAddress(lib, name) : nullptr;
  if (!entry) return 0;
  for (auto* b : m_buttons)
    if (b) b->FreeBackBuffer();
  HINSTANCE module = Resources();
  int result = 0;
  // Each library sees the link through its own interface, which also
  // gives the player control library's for its player binding.
  if (which == kAudiobooks) {
    CTalebookLink link(h.link, h.playerLink);
    result = reinterpret_cast<BookFn>(entry)(module, m_window, h.client, h.manager,
                                             h.link ? &link : nullptr, h.binding, h.stacks);
  } else {
    CTuneshelfLink link(h.link, h.playerLink);
    TuneshelfNavLink* given = h.link ? &link : nullptr;
    result = which == kRecordings
                 ? reinterpret_cast<RecordingFn>(entry)(module, m_window, h.client, h.manager, 0,
                                                        given, h.binding, h.stacks)
                 : reinterpret_cast<MusicFn>(entry)(module, m_window, h.client, h.manager, given,
                                                    h.binding, h.stacks);
  }
  if (result == kLeftSuite) {
    ShowWindow(m_window, SW_HIDE);
    EndDialog(kLeftSuite);
  }
  FreeLibrary(lib);
  if (h.client) h.client->GetMediaCounts(m_counts);
  RefreshButtons();
  if (which != kMusic && m_buttons[which] && !IsWindowEnabled(m_buttons[which]->GetHandle()) &&
      m_buttons[kMusic])
    m_buttons[kMusic]->SetFocus();
  for (auto* b : m_buttons)
    if (b) {
      b->CreateBackBuffer();
      b->Redraw();
    }
  return result == kLeftSuite;
}

LRESULT MusicMenuDialog::OnButton(LPARAM control) {
  for (int32_t i = 0; i < kCount; ++i) {
    if (!m_buttons[i] || reinterpret_cast<LPARAM>(static_cast<UiWindow*>(m_buttons[i])) != control)
      continue;
    if (i == kSettings) {
      // The settings cover the menu: its buttons' buffers are let go meanwhile.
      for (auto* b : m_buttons)
        if (b) b->FreeBackBuffer();
      MusicSettingsDialog settings;
      settings.DoModal(Resources(), kUiDialogTemplate, m_window);
      for (auto* b : m_buttons)
        if (b) {
          b->CreateBackBuffer();
          b->Redraw();
        }
    } else {
      RunLibrary(i);
    }
    return 0;
  }
  return 0;
}

// ---- the music settings --------------------------------------------------------------

const UiMessageMap MusicSettingsDialog::s_messageMap = {&SimpleDialog::s_messageMap, kSettingsRows};
const UiMessageMap* MusicSettingsDialog::GetMessageMap() const { return &s_messageMap; }

MusicSettingsDialog::~MusicSettingsDialog() {
  if (Host().link) Host().link->RemoveWindow(m_window);
  for (auto*& b : m_buttons) {
    delete b;
    b = nullptr;
  }
  for (auto*& l : m_labels) {
    delete l;
    l = nullptr;
  }
  delete m_title;
  ReleasePictures(m_bitmaps, 6);
}

LRESULT MusicSettingsDialog::OnInitDialog() {
  if (Host().link) Host().link->AddWindow(m_window);
  LoadMusicSettings(&CurrentMusicSettings());
  HINSTANCE module = Resources();
  MoveWindow(m_window, 0, 24, 240, 296, FALSE);
  UiBitmap* background = Picture(1342, &m_bitmaps[0]);
  UiBitmap* title = Picture(1245, &m_bitmaps[1]);
  UiBitmap* normal = Picture(1036, &m_bitmaps[2]);
  UiBitmap* normalMask = Picture(1037, &m_bitmaps[3]);
  UiBitmap* pressed = Picture(1035, &m_bitmaps[4]);
  UiBitmap* pressedMask = Picture(1038, &m_bitmaps[5]);
  RECT client{};
  ::GetClientRect(m_window, &client);
  m_title = new SimpleLabel(background, 0);
  if (!m_title->Create(m_window, module, 0, 23, Width(title, client.right), Height(title, 22)))
    return 0;
  // The title bar's picture under the white title (the background alone
  // left it white on white).
  m_title->SetImage(title, nullptr, 0);
  m_title->SetFont(15, RGB(255, 255, 255), kUiFontFace, 1, 0, DT_VCENTER | DT_SINGLELINE);
  const int32_t ys[kCount] = {70, 127, 184};
  for (int32_t i = 0; i < kCount; ++i) {
    m_labels[i] = new SimpleLabel(background, 0);
    if (!m_labels[i]->Create(m_window, module, 10, ys[i], 60, 47)) return 0;
    m_labels[i]->SetFont(14, RGB(0, 0, 0), kUiFontFace, 1, 0, DT_CENTER | DT_VCENTER);
    auto* b = new SimpleBmpButton(pressed, pressedMask, normal, normalMask, normal, normalMask,
                                  background, 12);
    m_buttons[i] = b;
    if (!b->Create(m_window, module, 80, ys[i], Width(normal, 150), Height(normal, 47))) return 0;
    b->SetFont(15, RGB(0, 0, 0), kUiFontFace, 1, 0, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  LoadTexts(module);
  m_buttons[kShuffle]->SetFocus();
  return 0;
}

void MusicSettingsDialog::LoadTexts(HINSTANCE module) {
  const MusicSettings& s = CurrentMusicSettings();
  if (m_title) m_title->SetText(String(module, 203).c_str());
  const UINT labels[kCount] = {400, 403, 406};
  const UINT values[kCount] = {UINT(s.shuffle ? 402 : 401), UINT(RepeatText(s.repeat)),
                               UINT(EqualizerText(s.eqMode))};
  for (int32_t i = 0; i < kCount; ++i) {
    if (m_labels[i]) m_labels[i]->SetText(String(module, labels[i]).c_str());
    if (m_buttons[i]) m_buttons[i]->SetText(String(module, values[i]).c_str());
  }
}

LRESULT MusicSettingsDialog::OnLanguageChanged(LPARAM module) {
  LoadTexts(reinterpret_cast<HINSTANCE>(module));
  return 0;
}

int32_t MusicSettingsDialog::OnDraw(HDC dc, PAINTSTRUCT*) {
  DrawBackground(m_window, dc);
  return 1;
}

LRESULT MusicSettingsDialog::OnButton(LPARAM control) {
  int32_t which = -1;
  for (int32_t i = 0; i < kCount; ++i)
    if (m_buttons[i] && reinterpret_cast<LPARAM>(static_cast<UiWindow*>(m_buttons[i])) == control)
      which = i;
  if (which < 0) return 0;
  // A file that cannot be opened leaves the click without effect.
  SysProfile* store = SysProfileOpen(kSettingsFile);
  if (!store) return 0;
  MusicSettings& s = CurrentMusicSettings();
  PlayerBinding* player = Host().binding;
  if (which == kShuffle) {
    s.shuffle = s.shuffle ? 0 : 1;
    WriteInt(store, kMusicSection, u"Shuffle", s.shuffle);
    SysProfileClose(store);
    if (player) player->SetOrderType(s.shuffle);
  } else if (which == kRepeat) {
    s.repeat = (s.repeat + 1) % 3;
    WriteInt(store, kMusicSection, u"Repeat", s.repeat);
    SysProfileClose(store);
    if (player) player->SetRepeatType(s.repeat);
  } else {
    SysProfileClose(store);
    for (auto* b : m_buttons)
      if (b) b->FreeBackBuffer();
    EqualizerDialog equalizer;
    equalizer.DoModal(Resources(), kUiDialogTemplate, m_window);
    for (auto* b : m_buttons)
      if (b) b->CreateBackBuffer();
  }
  LoadTexts(Resources());
  return 0;
}

// ---- the equaliser -------------------------------------------------------------------

const UiMessageMap EqualizerDialog::s_messageMap = {&SimpleDialog::s_messageMap, kEqualizerRows};
const UiMessageMap* EqualizerDialog::GetMessageMap() const { return &s_messageMap; }

EqualizerDialog::~EqualizerDialog() {
  if (Host().link) Host().link->RemoveWindow(m_window);
  for (auto*& b : m_items) {
    delete b;
    b = nullptr;
  }
  delete m_title;
  ReleasePictures(m_bitmaps, 6);
}

LRESULT EqualizerDialog::OnInitDialog() {
  if (Host().link) Host().link->AddWindow(m_window);
  HINSTANCE module = Resources();
  MoveWindow(m_window, 0, 24, 240, 296, FALSE);
  UiBitmap* background = Picture(1342, &m_bitmaps[0]);
  Picture(1245, &m_bitmaps[1]);
  UiBitmap* item = Picture(1111, &m_bitmaps[2]);
  UiBitmap* itemMask = Picture(1112, &m_bitmaps[3]);
  UiBitmap* checked = Picture(1108, &m_bitmaps[4]);
  UiBitmap* checkedMask = Picture(1113, &m_bitmaps[5]);
  RECT client{};
  ::GetClientRect(m_window, &client);
  m_title = new SimpleLabel(background, 0);
  if (!m_title->Create(m_window, module, 0, 23, client.right, 22)) return 0;
  m_title->SetImage(m_bitmaps[1], nullptr, 0);
  m_title->SetFont(15, RGB(255, 255, 255), kUiFontFace, 1, 0, DT_VCENTER | DT_SINGLELINE);
  m_title->SetText(String(module, 406).c_str());
  const int32_t itemHeight = Height(item, 29), top = 24 + 57;
  const int32_t mode = CurrentMusicSettings().eqMode;
  for (int32_t i = 0; i < 5; ++i) {
    const bool on = EqualizerMode(i) == mode;
    auto* b = new SimpleBmpButton(checked, checkedMask, on ? checked : item,
                                  on ? checkedMask : itemMask, item, itemMask, background, 12);
    m_items[i] = b;
    if (!b->Create(m_window, module, 6, top + i * itemHeight, client.right - 6, itemHeight))
      return 0;
    b->SetFont(15, RGB(0, 0, 0), kUiFontFace, 1, 0, DT_VCENTER | DT_SINGLELINE);
    b->SetText(String(module, UINT(407 + i)).c_str());
    if (on) b->SetFocus();
  }
  return 0;
}

int32_t EqualizerDialog::OnDraw(HDC dc, PAINTSTRUCT*) {
  DrawBackground(m_window, dc);
  return 1;
}

LRESULT EqualizerDialog::OnButton(LPARAM control) {
  for (int32_t i = 0; i < 5; ++i)
    if (m_items[i] && reinterpret_cast<LPARAM>(static_cast<UiWindow*>(m_items[i])) == control) {
      CurrentMusicSettings().eqMode = EqualizerMode(i);
      return Commit();
    }
  return 0;
}

LRESULT EqualizerDialog::Commit() {
  const int32_t mode = CurrentMusicSettings().eqMode;
  for (auto* b : m_items)
    if (b) b->Redraw();
  if (Host().binding) Host().binding->SetEQ(mode);
  StoreMusicSetting(u"EQMode", mode);
  EndDialog(0);
  return 0;
}
