// The home dialog, the group lists and the book list with its marks,
// deletions and the way a book is opened in the player.
#include <algorithm>

#include "audiobooks/booktext.h"
#include "bookdialogs.h"
#include "ce/files.h"
#include "ce/wstr.h"
#include "photoview/popupmenu.h"

namespace {

constexpr int32_t kHomeIds[] = {1342, 1245, 1119, 1120, 1121, 1122};
constexpr int32_t kListIds[] = {1342, 1245, 1286, 1287, 1335, 1336, 1108,
                                1113, 1111, 1112, 1331, 1332, 1364, 1368};
constexpr UINT kHomeTexts[5] = {526, 189, 190, 191, 192};
constexpr int32_t kHomeY[5] = {67, 105, 143, 181, 219};
// Group query types by mode.
constexpr int32_t kGroupQuery[3] = {6, 8, 7};
constexpr UINT kRefreshTimer = 1000;

LRESULT HomeDeferred(void* o, WPARAM w, LPARAM) {
  return DialogOf<AudiobookHomeDialog>(o)->OnDeferred(w);
}
const UiMessageMapRow kHomeRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitOf<AudiobookHomeDialog>),
    UI_MAP_MESSAGE(kUiMsgButtonClicked, ButtonOf<AudiobookHomeDialog>),
    UI_MAP_MESSAGE(kMsgDeferredAction, HomeDeferred),
    UI_MAP_LAST,
};

LRESULT ListTimer(void* o, WPARAM w, LPARAM) {
  return DialogOf<AudiobookListDialog>(o)->OnTimer(w);
}
const UiMessageMapRow kListRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitOf<AudiobookListDialog>),
    UI_MAP_MESSAGE(kTransMsgClicked, ChosenOf<AudiobookListDialog>),
    UI_MAP_MESSAGE(WM_TIMER, ListTimer),
    UI_MAP_LAST,
};

const UiMessageMapRow kGroupRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitOf<AudiobookGroupDialog>),
    UI_MAP_MESSAGE(kTransMsgClicked, ChosenOf<AudiobookGroupDialog>),
    UI_MAP_LAST,
};

// A dialog that ran over this one gives the foreground and the keys back
// when the scope ends (the kit leaves no window in front otherwise).
class Refocus {
 public:
  Refocus(HWND window, SimpleControl* control) : m_window(window), m_control(control) {}
  ~Refocus() {
    if (!IsWindow(m_window) || !IsWindowVisible(m_window)) return;
    SetForegroundWindow(m_window);
    if (m_control && IsWindow(m_control->GetHandle())) m_control->SetFocus();
  }
  Refocus(const Refocus&) = delete;
  Refocus& operator=(const Refocus&) = delete;

 private:
  HWND m_window;
  SimpleControl* m_control;
};

INT_PTR Ask(HWND parent, UINT caption, const std::u16string& body, int32_t kind) {
  return UiShowMessageDialog(parent, Talebook().resources, BookText(caption).c_str(), body.c_str(),
                             kind, 48);
}

}  // namespace

// ---- home ------------------------------------------------------------------------------

const UiMessageMap AudiobookHomeDialog::s_messageMap = {&SimpleDialog::s_messageMap, kHomeRows};
const UiMessageMap* AudiobookHomeDialog::GetMessageMap() const { return &s_messageMap; }

AudiobookHomeDialog::~AudiobookHomeDialog() {
  BookUnlistWindow(m_window);
  delete m_title;
  for (SimpleBmpButton* b : m_buttons) delete b;
  if (m_listening && Talebook().client) Talebook().client->RemoveListener(this);
}

LRESULT AudiobookHomeDialog::OnInitDialog() {
  BookListWindow(m_window);
  PlaceFullScreen();
  RECT client{};
  ::GetClientRect(m_window, &client);
  if (!m_pictures.Load(kHomeIds, 6)) return 0;
  m_title = MakeTitleLabel(m_window, m_pictures, client.right, BookText(188).c_str());
  if (!m_title) return 0;
  for (int32_t i = 0; i < 5; ++i) {
    auto* b = new SimpleBmpButton(m_pictures.Get(1119), m_pictures.Get(1122), m_pictures.Get(1120),
                                  m_pictures.Get(1121), nullptr, nullptr, m_pictures.Get(1342), 12);
    m_buttons[i] = b;
    if (!b->Create(m_window, Talebook().resources, 3, kHomeY[i], m_pictures.Width(1120, 229),
                   m_pictures.Height(1120, 33)))
      return 0;
    b->SetMargins(0, 10, 0, 0);
    b->SetFont(15, 0, kUiFontFace, 1, 0, DT_LEFT | DT_VCENTER);
    b->SetText(BookText(kHomeTexts[i]).c_str());
  }
  if (Talebook().client) {
    Talebook().client->AddListener(this);
    m_listening = 1;
  }
  UpdateButtons();
  return 0;
}

LRESULT AudiobookHomeDialog::OnPaint() {
  DrawBackground(m_window, m_pictures);
  return 1;
}

LRESULT AudiobookHomeDialog::OnLanguageChanged(LPARAM instance) {
  Talebook().resources = reinterpret_cast<HINSTANCE>(instance);
  if (m_title) m_title->SetText(BookText(188).c_str()), m_title->Redraw();
  for (int32_t i = 0; i < 5; ++i)
    if (m_buttons[i])
      m_buttons[i]->SetText(BookText(kHomeTexts[i]).c_str()), m_buttons[i]->Redraw();
  return 0;
}

void AudiobookHomeDialog::OnChange(CMediaLibClient*, intptr_t, int32_t reason) {
  if (reason != kMediaReasonCurrent) UpdateButtons();
}

int32_t AudiobookHomeDialog::UpdateButtons() {
  int32_t has = 1;
  if (std::unique_ptr<BookList> groups = OpenBookList(0, kGroupQuery[0]))
    has = groups->list->GetCount() > 0;
  for (SimpleBmpButton* b : m_buttons)
    if (b) b->Enable(has), b->Redraw();
  if (has && m_buttons[0]) m_buttons[0]->SetFocus();
  return has;
}

LRESULT AudiobookHomeDialog::OnButton(LPARAM sender) {
  for (int32_t i = 0; i < 5; ++i)
    if (reinterpret_cast<LPARAM>(m_buttons[i]) == sender &&
        IsWindowEnabled(m_buttons[i]->GetHandle()))
      PostMessageW(m_window, kMsgDeferredAction, WPARAM(i), 0);
  return 0;
}

LRESULT AudiobookHomeDialog::OnDeferred(WPARAM index) {
  if (index < 5) Open(int32_t(index));
  return 0;
}

void AudiobookHomeDialog::Open(int32_t index) {
  std::unique_ptr<BookList> books;
  std::unique_ptr<SimpleDialog> child;
  if (index == 0 || index == 4) {
    books = OpenBookList(0, kBookQueryBooks);
    if (!books) return;
    child = std::make_unique<AudiobookListDialog>(books->list.get(), index == 0 ? 0 : 1, nullptr);
  } else {
    child = std::make_unique<AudiobookGroupDialog>(index - 1);
  }
  Refocus refocus(m_window, m_buttons[0]);
  SetText(u"");
  if (m_title) m_title->FreeBackBuffer();
  for (SimpleBmpButton* b : m_buttons) b->FreeBackBuffer();
  const INT_PTR result = child->DoModal(Talebook().resources, kUiDialogTemplate, m_window);
  if (result == kResultFinished) SetText(kBeforePlayText);
  child.reset();
  books.reset();
  if (result == kUiDialogClosedFromHere) return;
  if (m_title) m_title->CreateBackBuffer(), m_title->Redraw();
  for (SimpleBmpButton* b : m_buttons) b->CreateBackBuffer(), b->Redraw();
  UpdateButtons();
}

// ---- groups ----------------------------------------------------------------------------

const UiMessageMap AudiobookGroupDialog::s_messageMap = {&SimpleDialog::s_messageMap, kGroupRows};
const UiMessageMap* AudiobookGroupDialog::GetMessageMap() const { return &s_messageMap; }

AudiobookGroupDialog::~AudiobookGroupDialog() {
  BookUnlistWindow(m_window);
  delete m_title;
  delete m_subtitle;
  delete m_checkList;
  if (m_groups) m_groups->list->RemoveListener(this);
}

LRESULT AudiobookGroupDialog::OnInitDialog() {
  BookListWindow(m_window);
  PlaceFullScreen();
  RECT client{};
  ::GetClientRect(m_window, &client);
  m_pictures.Load(kListIds, 14);
  m_title = MakeTitleLabel(m_window, m_pictures, client.right, BookText(188).c_str());
  m_subtitle = MakeSubtitleLabel(m_window, m_pictures, BookText(189 + m_mode).c_str(), 0);
  m_groups = OpenBookList(0, kGroupQuery[std::clamp(m_mode, 0, 2)]);
  if (!m_groups) return 0;
  m_groups->list->AddListener(this);
  m_checkList = MakeRowList(m_window, this, m_pictures, 29, 81, client.right - 29,
                            8 * m_pictures.Height(1108, 26), 15);
  return 0;
}

LRESULT AudiobookGroupDialog::OnPaint() {
  DrawBackground(m_window, m_pictures);
  return 1;
}

LRESULT AudiobookGroupDialog::OnLanguageChanged(LPARAM instance) {
  Talebook().resources = reinterpret_cast<HINSTANCE>(instance);
  if (m_title) m_title->SetText(BookText(188).c_str()), m_title->Redraw();
  if (m_subtitle) m_subtitle->SetText(BookText(UINT(189 + m_mode)).c_str()), m_subtitle->Redraw();
  return 0;
}

int32_t AudiobookGroupDialog::GetCount() { return m_groups ? m_groups->list->GetCount() : 0; }

int32_t AudiobookGroupDialog::GetText(int32_t index, WCHAR* buffer, int32_t length) {
  WCHAR text[260] = {};
  if (!m_groups || !m_groups->list->GetItemText(index, 0, text, 260)) return 0;
  SysWcsNCopy(buffer, BookListName(text).c_str(), size_t(length - 1));
  buffer[length - 1] = 0;
  return 1;
}

LRESULT AudiobookGroupDialog::OnChosen(WPARAM) {
  const int32_t index = m_checkList ? m_checkList->List()->GetSelection() : -1;
  if (index < 0 || !m_groups) return 0;
  m_groups->list->SetCurrent(index, 0);
  std::unique_ptr<BookList> books = OpenBookList(m_groups->list->Result(), kBookQueryBooks);
  if (!books) return 0;
  WCHAR name[520] = {};
  m_groups->list->GetItemText(index, 0, name, 520);
  Refocus refocus(m_window, m_checkList);
  AudiobookListDialog child(books->list.get(), 2, name);
  for (SimpleControl* c :
       {static_cast<SimpleControl*>(m_title), static_cast<SimpleControl*>(m_subtitle),
        static_cast<SimpleControl*>(m_checkList)})
    if (c) c->FreeBackBuffer();
  const INT_PTR result = child.DoModal(Talebook().resources, kUiDialogTemplate, m_window);
  if (result == kResultFinished) EndDialog(kResultFinished);
  for (SimpleControl* c :
       {static_cast<SimpleControl*>(m_title), static_cast<SimpleControl*>(m_subtitle),
        static_cast<SimpleControl*>(m_checkList)})
    if (c) c->CreateBackBuffer(), c->Redraw();
  return 0;
}

// ---- books -----------------------------------------------------------------------------

const UiMessageMap AudiobookListDialog::s_messageMap = {&SimpleDialog::s_messageMap, kListRows};
const UiMessageMap* AudiobookListDialog::GetMessageMap() const { return &s_messageMap; }

AudiobookListDialog::AudiobookListDialog(PvMediaQueryList* list, int32_t mode,
                                         const WCHAR* groupText)
    : m_list(list), m_mode(mode) {
  if (mode == 0)
    m_subtitle = BookText(526);
  else if (mode == 1)
    m_subtitle = BookText(192);
  else
    m_subtitle = std::u16string(groupText ? groupText : u"").substr(0, 260);
  if (m_list) m_list->AddListener(this);
}

AudiobookListDialog::~AudiobookListDialog() {
  BookUnlistWindow(m_window);
  delete m_title;
  delete m_subtitleLabel;
  delete m_checkList;
  if (m_list) m_list->RemoveListener(this);
}

LRESULT AudiobookListDialog::OnInitDialog() {
  BookListWindow(m_window);
  PlaceFullScreen();
  RECT client{};
  ::GetClientRect(m_window, &client);
  m_pictures.Load(kListIds, 14);
  m_title = MakeTitleLabel(m_window, m_pictures, client.right, BookText(188).c_str());
  m_subtitleLabel =
      MakeSubtitleLabel(m_window, m_pictures, BookListName(m_subtitle.c_str()).c_str(), 0);
  m_checkList =
      MakeRowList(m_window, this, m_pictures, 6, 81, client.right - 6, client.bottom - 86, 15);
  if (!m_title || !m_subtitleLabel || !m_checkList) return 0;
  SetText(kBeforePlayText);
  return 0;
}

LRESULT AudiobookListDialog::OnPaint() {
  DrawBackground(m_window, m_pictures);
  return 1;
}

LRESULT AudiobookListDialog::OnLanguageChanged(LPARAM instance) {
  Talebook().resources = reinterpret_cast<HINSTANCE>(instance);
  if (m_title) m_title->SetText(BookText(188).c_str()), m_title->Redraw();
  if (m_mode < 2 && m_subtitleLabel) {
    m_subtitle = BookText(m_mode == 0 ? 526 : 192);
    m_subtitleLabel->SetText(m_subtitle.c_str());
    m_subtitleLabel->Redraw();
  }
  return 0;
}

void AudiobookListDialog::OnResultChanged(CMPtrArray*, int32_t) {
  TransList* list = m_checkList ? m_checkList->List() : nullptr;
  if (list && list->GetSelection() >= 0) m_keptSelection = list->GetSelection();
  NotifyChanged();
  const int32_t count = GetCount();
  if (list && count > 0 && list->GetSelection() < 0) {
    list->SetSelection(std::min(m_keptSelection, count - 1));
    m_checkList->Redraw();
  }
}

int32_t AudiobookListDialog::GetCount() { return m_list ? m_list->GetCount() : 0; }

int32_t AudiobookListDialog::GetText(int32_t index, WCHAR* buffer, int32_t length) {
  WCHAR text[260] = {};
  if (!m_list || length <= 0 || !m_list->GetItemText(index, 0, text, 260)) return 0;
  SysWcsNCopy(buffer, BookListName(text).c_str(), size_t(length - 1));
  buffer[length - 1] = 0;
  return 1;
}

void AudiobookListDialog::SetChecked(int32_t index, int32_t on) {
  if (m_list) m_list->SetMark(index, 0, on);
}
int32_t AudiobookListDialog::IsChecked(int32_t index) {
  return m_list ? m_list->GetMark(index, 0) : 0;
}

void AudiobookListDialog::LeaveMarking() {
  m_marking = 0;
  if (m_checkList) m_checkList->SetCheckable(0);
  if (m_list) m_list->SetAllMarks(0);
  if (m_checkList) m_checkList->Redraw();
}

LRESULT AudiobookListDialog::OnTimer(WPARAM id) {
  if (id != kRefreshTimer) return 0;
  KillTimer(kRefreshTimer);
  if (!Talebook().navLink || Talebook().navLink->MediaShown()) SetForegroundWindow(m_window);
  return 0;
}

LRESULT AudiobookListDialog::OnChosen(WPARAM) {
  const int32_t index = m_checkList ? m_checkList->List()->GetSelection() : -1;
  if (!m_list || index < 0 || GetCount() <= 0 || m_marking) return 0;
  Refocus refocus(m_window, m_checkList);
  const int32_t id = m_list->GetItemId(index);
  std::unique_ptr<BookList> bookmarks = OpenBookList(m_list->Result(), kBookQueryBookmarks);
  if (!bookmarks) return 0;
  PlayerBinding* binding = Talebook().binding;
  const int32_t status = binding ? binding->GetPlayState() : 3;
  std::unique_ptr<AudiobookPlayerDialog> player;
  if ((status == 1 || status == 0) && binding->GetCurPlayID() == id) {
    player = std::make_unique<AudiobookPlayerDialog>(id, 0, bookmarks.get(), 1);
  } else {
    if (binding && binding->module) {
      if (status == 1 && Ask(m_window, 527, BookText(528), 1) != IDOK) return 0;
      binding->Unload();
      Sleep(300);
    }
    m_list->SetCurrent(index, 0);
    // The bookmarks of the book now current.
    bookmarks = OpenBookList(m_list->Result(), kBookQueryBookmarks);
    if (!bookmarks) return 0;
    int32_t start = -1;
    if (bookmarks->list->GetCount() > 0) {
      WCHAR path[520] = {};
      m_list->CMediaQueryList::GetItemText(index, 0, path, 520);
      KillTimer(kRefreshTimer);
      ResumeChoiceDialog ask(bookmarks.get(), path);
      const INT_PTR choice = ask.DoModal(Talebook().resources, kUiDialogTemplate, m_window);
      if (choice == kUiDialogClosedFromHere) return 0;
      if (choice == kResumeLatest)
        start = BookmarkPosition(bookmarks->list->GetItemId(0));
      else if (choice == kResumeChosen)
        start = BookmarkPosition(bookmarks->list->GetItemId(ask.ChosenIndex()));
    }
    if (start < 0) start = BookValue(id, kPropSavedPosition, 0);
    player = std::make_unique<AudiobookPlayerDialog>(id, start, bookmarks.get(), 0);
  }
  for (SimpleControl* c :
       {static_cast<SimpleControl*>(m_title), static_cast<SimpleControl*>(m_subtitleLabel),
        static_cast<SimpleControl*>(m_checkList)})
    if (c) c->FreeBackBuffer();
  KillTimer(kRefreshTimer);
  const INT_PTR result = player->DoModal(Talebook().resources, kUiDialogTemplate, m_window);
  player.reset();
  if (result == kUiDialogClosedFromHere) return 0;
  if (result == kResultFinished) {
    EndDialog(kResultFinished);
    return 0;
  }
  if (result != kResultClosedByRequest) UiWindow::SetTimer(kRefreshTimer, 1000, nullptr);
  for (SimpleControl* c :
       {static_cast<SimpleControl*>(m_title), static_cast<SimpleControl*>(m_subtitleLabel),
        static_cast<SimpleControl*>(m_checkList)})
    if (c) c->CreateBackBuffer(), c->Redraw();
  if (m_checkList) m_checkList->SetFocus();
  return 0;
}

void AudiobookListDialog::OptionsMenu() {
  if (!m_list || GetCount() <= 0) return;
  Refocus refocus(m_window, m_checkList);
  KillTimer(kRefreshTimer);
  std::u16string title = m_marking
                             ? ce::format(u"%d %s", m_list->GetMarkCount(), BookText(150).c_str())
                             : BookText(143);
  PopupMenuDialog menu(Talebook().resources, title.c_str(), 29, 80);
  if (m_marking) {
    menu.AddItem(BookText(140).c_str(), 1000, 0);
    menu.AddItem(BookText(142).c_str(), 1001, 0);
  } else {
    menu.AddItem(BookText(137).c_str(), 2000, 0);
    menu.AddItem(BookText(138).c_str(), 2001, 0);
    menu.AddItem(BookText(139).c_str(), 2002, 0);
  }
  switch (menu.Run(m_window)) {
    case 1000: DeleteMarked(); break;
    case 1001: LeaveMarking(); break;
    case 2000:
      m_marking = 1;
      if (m_checkList) m_checkList->SetCheckable(1), m_checkList->Redraw();
      break;
    case 2001: DeleteSelected(); break;
    case 2002: DeleteAll(); break;
    default: break;
  }
}

namespace {
// The book's file: 1 present, 0 missing; *readOnly set.
int32_t FileState(const WCHAR* path, int32_t* readOnly) {
  const DWORD a = GetFileAttributesW(path);
  if (a == INVALID_FILE_ATTRIBUTES) return 0;
  if (readOnly) *readOnly = (a & FILE_ATTRIBUTE_READONLY) ? 1 : 0;
  return 1;
}
}  // namespace

void AudiobookListDialog::ShowDeleteFailure(int32_t index, const WCHAR* path, int32_t command) {
  std::u16string body = BookText(146);
  if (command != 2002) {
    PlayerBinding* b = Talebook().binding;
    const int32_t id = m_list->GetItemId(index);
    if (b && b->GetCurPlayID() == id && Talebook().cardPresent) {
      const std::u16string p = path;
      body = FormatWithName(BookText(529).c_str(), (p.size() > 6 ? p.substr(6) : p).c_str());
    } else if (UiIsCardReadOnly()) {
      body = BookText(509);
    }
  }
  Ask(m_window, 148, body, 0);
}

int32_t AudiobookListDialog::DeleteBook(int32_t index, int32_t command) {
  WCHAR path[520] = {};
  if (!m_list->CMediaQueryList::GetItemText(index, 0, path, 520) || !path[0]) return 0;
  if (!FileState(path, nullptr)) {
    if (command == 2002) return 1;  // all books: a missing file keeps its record
    if (command == 1000) Ask(m_window, 148, BookText(146), 0);
    return m_list->DeleteItem(index, 0) || command != 1000;
  }
  // The book that plays is stopped before its file goes.
  PlayerBinding* b = Talebook().binding;
  const int32_t id = m_list->GetItemId(index);
  if (b && b->module && b->GetCurPlayID() == id) b->Stop();
  SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  if (!DeleteFileW(path)) {
    ShowDeleteFailure(index, path, command);
    return 0;
  }
  return m_list->DeleteItem(index, 0) || command != 1000;
}

void AudiobookListDialog::DeleteMarked() {
  if (Ask(m_window, 147, BookText(151), 1) != IDOK) return;
  int32_t* marked = nullptr;
  const int32_t n = m_list->GetMarkedIndexes(&marked);
  m_list->Enable(0);
  for (int32_t i = n - 1; i >= 0; --i)
    if (!DeleteBook(marked[i], 1000)) break;
  if (marked) SysMemFree(nullptr, marked);
  LeaveMarking();
  m_list->Enable(1);
}

void AudiobookListDialog::DeleteSelected() {
  const int32_t index = m_checkList ? m_checkList->List()->GetSelection() : -1;
  if (index < 0) return;
  WCHAR path[520] = {};
  if (!m_list->CMediaQueryList::GetItemText(index, 0, path, 520)) return;
  int32_t readOnly = 0;
  if (!FileState(path, &readOnly)) {
    Ask(m_window, 148, BookText(146), 0);
    m_list->DeleteItem(index, 0);
    return;
  }
  if (Ask(m_window, 147, BookText(readOnly ? 144 : 145), 1) != IDOK) return;
  DeleteBook(index, 2001);
}

void AudiobookListDialog::DeleteAll() {
  if (Ask(m_window, 147, BookText(149), 1) != IDOK) return;
  m_list->Enable(0);
  for (int32_t i = GetCount() - 1; i >= 0; --i)
    if (!DeleteBook(i, 2002)) break;
  m_list->Enable(1);
}
