#include "musicview/addsongs.h"

#include <string>
#include <vector>

#include "ce/debug.h"

#include "media/sys.h"
#include "musicview/mvlists.h"
#include "musicview/mvstate.h"
#include "musicview/mvtexts.h"
#include "musicview/playlists.h"

namespace {

LRESULT InitDialog(void* o, WPARAM, LPARAM) {
  return static_cast<SimpleDialog*>(static_cast<UiWindow*>(o))->OnInitDialog();
}
AddListBase* ListOf(void* o) {
  return static_cast<AddListBase*>(static_cast<MvBufferPage*>(static_cast<UiWindow*>(o)));
}
LRESULT Add(void* o, WPARAM, LPARAM) { return ListOf(o)->OnAdd(); }
LRESULT Open(void* o, WPARAM w, LPARAM) { return ListOf(o)->OnOpen(int32_t(w)); }
LRESULT OpenLater(void* o, WPARAM w, LPARAM) {
  return static_cast<AddGroupListView*>(ListOf(o))->OpenRow(int32_t(w));
}

const UiMessageMapRow kSongRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitDialog),
    UI_MAP_MESSAGE(kMvMsgAddPressed, Add),
    UI_MAP_LAST,
};

const UiMessageMapRow kGroupRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitDialog),
    UI_MAP_MESSAGE(kMvMsgAddPressed, Add),
    UI_MAP_MESSAGE(kMvMsgRowChosen, Open),
    UI_MAP_MESSAGE(kMvMsgOpenLater, OpenLater),
    UI_MAP_LAST,
};

LRESULT MenuClicked(void* o, WPARAM, LPARAM l) {
  return static_cast<AddSongsMenuView*>(o)->OnButton(l);
}
LRESULT MenuLater(void* o, WPARAM w, LPARAM) {
  return static_cast<AddSongsMenuView*>(o)->OpenButton(int32_t(w));
}

const UiMessageMapRow kMenuRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitDialog),
    UI_MAP_MESSAGE(kUiMsgButtonClicked, MenuClicked),
    UI_MAP_MESSAGE(kMvMsgOpenLater, MenuLater),
    UI_MAP_LAST,
};

constexpr UINT kMenuTexts[AddSongsMenuView::kButtons] = {336, 323, 337, 338, 519};
constexpr UINT kMenuTextsLater[AddSongsMenuView::kButtons] = {301, 302, 303, 521, 519};
constexpr int32_t kMenuTops[AddSongsMenuView::kButtons] = {67, 105, 143, 181, 219};

}  // namespace

int32_t MvAddAll(CMediaQueryList* songs, int32_t playlist, bool* failed) {
  if (failed) *failed = false;
  if (!songs || playlist == kMvNoList) return 0;
  int32_t added = 0;
  for (int32_t i = 0; i < songs->GetCount(); ++i) {
    if (!songs->AddToPlaylist(playlist, i, 0, 0)) {
      if (failed) *failed = true;
      break;
    }
    ++added;
  }
  return added;
}

// ---- the two lists -------------------------------------------------------------------------

AddListBase::AddListBase(HINSTANCE resources, SysCompMgr* manager, PvMediaQueryList* rows,
                         int32_t playlist, CMediaQueryList* playlistSongs, const WCHAR* caption)
    : MvBufferPage(resources),
      m_manager(manager),
      m_rows(rows),
      m_playlist(playlist),
      m_playlistSongs(playlistSongs) {
  if (caption) m_caption = std::u16string(caption).substr(0, 260);
}

AddListBase::~AddListBase() {
  for (TransControl* c : m_controls) delete c;
  m_controls.clear();
  if (m_rows) m_rows->RemoveListener(this);
}

std::u16string AddListBase::TitleText() const {
  return Text(TitleId()) + u" " + MvPlaylistName(m_resources, MvState().client, m_playlist);
}

LRESULT AddListBase::OnInitDialog() {
  PlacePage();
  for (int32_t id : {1342, 1245, 1335, 1336, 1111, 1112, 1108, 1113, 1018, 1019, 1020})
    if (!Picture(id)) {
      EndDialog(2);
      return 0;
    }
  // Without a buffer the window stays empty until it is left.
  if (!MakeBuffer()) return 0;
  UiBitmap* bar = Picture(1245);
  m_title = MakeLabel(0, 23, bar->width, bar->height, 15, 0xFFFFFF, 1, bar, nullptr);
  m_title->SetText(TitleText().c_str());
  UiBitmap* cap = Picture(1335);
  m_captionLabel = MakeLabel(29, 57, cap->width, cap->height, 12, 0xFFFFFF, 0, cap, Picture(1336));
  m_captionLabel->SetText((m_caption.empty() ? Text(DefaultCaption()) : m_caption).c_str());
  const int32_t top = 57 + cap->height;
  m_list = new AddButtonList(m_window, 29, top, m_client.right - 29, m_client.bottom - top, this,
                             Picture(1111), Picture(1112), Picture(1108), Picture(1113),
                             Picture(1364), Picture(1368), m_pixels, m_dc, m_width, m_height,
                             Picture(1018), nullptr, Picture(1019), Picture(1020));
  m_list->CreateFont(15, 0, kUiFontFace, 1, 0, DT_VCENTER | DT_LEFT);
  m_list->SetFocusFlag(1);
  AddControl(m_list);
  if (!m_list->Create()) {
    EndDialog(2);
    return 0;
  }
  AddListener(m_list);
  if (m_rows) m_rows->AddListener(this);
  RedrawAll();
  return 0;
}

void AddListBase::Key(UINT key, bool down) {
  if (!m_list) return;
  if (down)
    m_list->OnKeyDown(key);
  else
    m_list->OnKeyUp(key);
}

LRESULT AddListBase::OnPen(UINT message, int32_t x, int32_t y) {
  if (!m_list) return 0;
  if (message == WM_LBUTTONDOWN)
    m_list->HandlePenDown(x, y);
  else if (message == WM_LBUTTONUP)
    m_list->HandlePenUp(x, y);
  else
    m_list->HandlePenMove(x, y);
  return 1;
}

void AddListBase::SetCaption(const std::u16string& text) {
  if (text.empty()) return;
  m_caption = text.substr(0, 260);
  if (m_captionLabel) m_captionLabel->SetText(m_caption.c_str());
  RedrawAll();
}

void AddListBase::RefreshTarget() {
  if (m_playlistSongs) m_playlistSongs->SetSource(m_playlistSongs->GetSource());
}

LRESULT AddListBase::OnLanguageChanged(LPARAM module) {
  m_resources = reinterpret_cast<HINSTANCE>(module);
  if (m_title) m_title->SetText(TitleText().c_str());
  if (m_captionLabel)
    m_captionLabel->SetText((m_caption.empty() ? Text(DefaultCaption()) : m_caption).c_str());
  RedrawAll();
  return 0;
}

const UiMessageMap AddSongListView::s_messageMap = {&MvBufferPage::s_messageMap, kSongRows};
const UiMessageMap* AddSongListView::GetMessageMap() const { return &s_messageMap; }

AddSongListView::~AddSongListView() = default;

int32_t AddSongListView::GetText(int32_t index, WCHAR* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  buffer[0] = 0;
  const int32_t id = m_rows ? m_rows->GetItemId(index) : -1;
  if (id == -1) return 0;
  MvCopy(buffer, length, MvValueText(m_rows, id, kMvPropTitle));
  return 1;
}

LRESULT AddSongListView::OnAdd() {
  const int32_t row = m_list ? m_list->GetSelection() : -1;
  if (!m_rows || row < 0 || row >= m_rows->GetCount()) return 1;
  if (m_rows->AddToPlaylist(m_playlist, row, 0, 1)) RefreshTarget();
  return 1;
}

const UiMessageMap AddGroupListView::s_messageMap = {&MvBufferPage::s_messageMap, kGroupRows};
const UiMessageMap* AddGroupListView::GetMessageMap() const { return &s_messageMap; }

AddGroupListView::AddGroupListView(HINSTANCE resources, SysCompMgr* manager,
                                   PvMediaQueryList* groups, int32_t playlist,
                                   CMediaQueryList* playlistSongs, int32_t kind,
                                   const WCHAR* caption)
    : AddListBase(resources, manager, groups, playlist, playlistSongs, caption), m_kind(kind) {}

AddGroupListView::~AddGroupListView() = default;

int32_t AddGroupListView::GetText(int32_t index, WCHAR* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  buffer[0] = 0;
  WCHAR text[261] = {};
  if (!m_rows || !m_rows->GetItemText(index, 0, text, 261)) return 0;
  MvCopy(buffer, length, text);
  return 1;
}

void AddGroupListView::OnResultChanged(CMPtrArray* collection, int32_t count) {
  AddListBase::OnResultChanged(collection, count);
  if (m_child && m_rows) {
    WCHAR text[261] = {};
    const int32_t current = m_rows->GetCurrent();
    if (current >= 0 && m_rows->GetItemText(current, 0, text, 261)) m_child->SetCaption(text);
  }
}

LRESULT AddGroupListView::OnOpen(int32_t row) {
  // The child runs once the list is done with the pen or key.
  PostMessageW(m_window, kMvMsgOpenLater, WPARAM(row), 0);
  return 1;
}

LRESULT AddGroupListView::OpenRow(int32_t row) {
  if (!m_rows || row < 0 || row >= m_rows->GetCount()) return 0;
  m_rows->SetCurrent(row, 0);
  WCHAR caption[261] = {};
  m_rows->GetItemText(row, 0, caption, 261);
  std::unique_ptr<CMediaQuerySource> source(
      m_kind == 0   ? MvGroupQuery(m_rows->Result(), kMvKindAlbums, 1)
      : m_kind == 2 ? MvGroupQuery(m_rows->Result(), kMvKindArtists, 1)
                    : MvSongsQuery(m_rows->Result(), 7));
  auto list = std::make_unique<PvMediaQueryList>(MvState().client, source.get());
  if (!list->Open()) return 0;
  std::unique_ptr<AddListBase> child;
  if (m_kind == 1)
    child = std::make_unique<AddSongListView>(m_resources, m_manager, list.get(), m_playlist,
                                              m_playlistSongs, caption);
  else
    child = std::make_unique<AddGroupListView>(m_resources, m_manager, list.get(), m_playlist,
                                               m_playlistSongs, m_kind == 0 ? 1 : 0, caption);
  m_child = child.get();
  RunChild(child.get());
  m_child = nullptr;
  child.reset();
  return 1;
}

LRESULT AddGroupListView::OnAdd() {
  const int32_t row = m_list ? m_list->GetSelection() : -1;
  if (!m_rows || m_rows->GetCount() <= 0 || row < 0 || row >= m_rows->GetCount()) return 1;
  m_rows->SetCurrent(row, 0);
  std::unique_ptr<CMediaQuerySource> source(MvSongsQuery(m_rows->Result(), 7));
  auto songs = std::make_unique<PvMediaQueryList>(MvState().client, source.get());
  if (!songs->Open() || songs->GetCount() <= 0) return 1;
  bool failed = false;
  if (MvAddAll(songs.get(), m_playlist, &failed) > 0) RefreshTarget();
  return 1;
}

// ---- the menu ------------------------------------------------------------------------------

const UiMessageMap AddSongsMenuView::s_messageMap = {&SimpleDialog::s_messageMap, kMenuRows};
const UiMessageMap* AddSongsMenuView::GetMessageMap() const { return &s_messageMap; }

AddSongsMenuView::AddSongsMenuView(HINSTANCE resources, SysCompMgr* manager,
                                   CMediaLibClient* client, int32_t playlist,
                                   CMediaQueryList* playlistSongs)
    : MvPage(resources),
      m_manager(manager),
      m_client(client),
      m_playlist(playlist),
      m_playlistSongs(playlistSongs) {}

AddSongsMenuView::~AddSongsMenuView() {
  if (m_listening && m_client) m_client->RemoveListener(this);
}

std::u16string AddSongsMenuView::Title() const {
  return Text(517) + u" " + MvPlaylistName(m_resources, m_client, m_playlist);
}

LRESULT AddSongsMenuView::OnInitDialog() {
  PlacePage();
  if (!MakeTitle(Title())) {
    EndDialog(2);
    return 0;
  }
  UiBitmap* normal = Picture(1119);
  UiBitmap* normalMask = Picture(1122);
  UiBitmap* pressed = Picture(1120);
  UiBitmap* pressedMask = Picture(1121);
  const int32_t w = normal ? normal->width : 229, h = normal ? normal->height : 33;
  for (int32_t i = 0; i < kButtons; ++i) {
    auto* b = new SimpleBmpButton(pressed, pressedMask, normal, normalMask, normal, normalMask,
                                  Picture(1342), 4 | 8);
    if (!b->Create(m_window, m_resources, 3, kMenuTops[i], w, h)) {
      delete b;
      EndDialog(2);
      return 0;
    }
    b->SetFont(15, 0, kUiFontFace, 1, 0, DT_VCENTER | DT_LEFT);
    b->SetMargins(0, 10, 0, 0);
    b->SetText(Text(kMenuTexts[i]).c_str());
    AddControl(b);
    m_buttons[i] = b;
  }
  m_buttons[0]->SetFocus();
  if (m_client) {
    m_client->AddListener(this);
    m_listening = true;
  }
  CheckButtons();
  return 0;
}

void AddSongsMenuView::CheckButtons() {
  std::unique_ptr<CMediaQuerySource> source(MvSongsQuery(0, 7));
  PvMediaQueryList songs(m_client, source.get());
  const bool empty = songs.Open() && songs.GetCount() == 0;
  for (SimpleBmpButton* b : m_buttons)
    if (b) b->Enable(empty ? FALSE : TRUE);
  if (!empty && m_buttons[0]) m_buttons[0]->SetFocus();
}

void AddSongsMenuView::OnRecord(CMediaLibClient*, int32_t, const MediaLibEvent* event) {
  if (event && event->reason != kMediaReasonCurrent) CheckButtons();
}

LRESULT AddSongsMenuView::OnLanguageChanged(LPARAM module) {
  m_resources = reinterpret_cast<HINSTANCE>(module);
  if (m_title) m_title->SetText(Title().c_str());
  for (int32_t i = 0; i < kButtons; ++i)
    if (m_buttons[i]) m_buttons[i]->SetText(Text(kMenuTextsLater[i]).c_str());
  return 0;
}

LRESULT AddSongsMenuView::OnButton(LPARAM sender) {
  for (int32_t i = 0; i < kButtons; ++i)
    if (reinterpret_cast<LPARAM>(m_buttons[i]) == sender) {
      PostMessageW(m_window, kMvMsgOpenLater, WPARAM(i), 0);
      return 1;
    }
  return 0;
}

void AddSongsMenuView::Tell(UINT text) {
  UiShowMessageDialog(m_window, m_resources, Text(148).c_str(), Text(text).c_str(), 0, 16);
}

LRESULT AddSongsMenuView::OpenButton(int32_t which) {
  if (which < 0 || which >= kButtons) return 0;
  std::unique_ptr<CMediaQuerySource> source(which == kArtists  ? MvGroupQuery(0, kMvKindArtists, 7)
                                            : which == kAlbums ? MvGroupQuery(0, kMvKindAlbums, 1)
                                            : which == kGenres ? MvGroupQuery(0, kMvKindGenres, 1)
                                            : which == kSongs  ? MvSongsQuery(0, 1)
                                                               : MvSongsQuery(0, 7));
  auto list = std::make_unique<PvMediaQueryList>(m_client, source.get());
  if (!list->Open()) return 0;
  if (which == kAddAll) {
    bool failed = false;
    const uint32_t start = GetTickCount();
    const int32_t added = MvAddAll(list.get(), m_playlist, &failed);
    const std::string trace = "Total = " + std::to_string(GetTickCount() - start) + " ms\n";
    OutputDebugStringA(trace.c_str());
    if (added > 0 && m_playlistSongs) m_playlistSongs->SetSource(m_playlistSongs->GetSource());
    // What was added stays; the refusal is said, never passed over.
    if (failed) Tell(kMvTextAddFailed);
    EndDialog(2);
    return 1;
  }
  std::unique_ptr<SimpleDialog> child;
  if (which == kSongs)
    child = std::make_unique<AddSongListView>(m_resources, m_manager, list.get(), m_playlist,
                                              m_playlistSongs, nullptr);
  else
    child = std::make_unique<AddGroupListView>(m_resources, m_manager, list.get(), m_playlist,
                                               m_playlistSongs,
                                               which == kArtists  ? 0
                                               : which == kAlbums ? 1
                                                                  : 2,
                                               nullptr);
  RunChild(child.get());
  child.reset();
  if (which <= kGenres && m_buttons[which] && m_buttons[which]->IsEnabled())
    m_buttons[which]->SetFocus();
  return 1;
}
