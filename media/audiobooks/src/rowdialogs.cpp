// The resume question, the section and bookmark lists and the book's
// information page.
#include <cstring>

#include "audiobooks/booktext.h"
#include "bookdialogs.h"
#include "ce/wstr.h"
#include "musicview/mvkit.h"

namespace {

// The calls to Load pass the lengths of these three arrays as the literals 10, 19 and 9, so an id
// added or removed here needs the matching count changed too. BookmarkListDialog walks kRowIds
// itself and needs no count.
constexpr int32_t kResumeIds[] = {1342, 1245, 1049, 1050, 1051, 1052, 1119, 1120, 1121, 1122};
constexpr int32_t kRowIds[] = {1342, 1245, 1335, 1336, 1108, 1113, 1111, 1112, 1331, 1332,
                               1364, 1368, 1049, 1050, 1051, 1052, 1069, 1070, 1071};
constexpr int32_t kInfoIds[] = {1342, 1245, 1278, 1279, 1001, 1241, 1242, 1364, 1368};

LRESULT ResumeDeferred(void* o, WPARAM, LPARAM) {
  return DialogOf<ResumeChoiceDialog>(o)->OnDeferred();
}
const UiMessageMapRow kResumeRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitOf<ResumeChoiceDialog>),
    UI_MAP_MESSAGE(kUiMsgButtonReleased, ButtonOf<ResumeChoiceDialog>),
    UI_MAP_MESSAGE(kMsgDeferredAction, ResumeDeferred),
    UI_MAP_LAST,
};

const UiMessageMapRow kSectionRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitOf<SectionListDialog>),
    UI_MAP_MESSAGE(kTransMsgClicked, ChosenOf<SectionListDialog>),
    UI_MAP_LAST,
};

LRESULT MarkDeferred(void* o, WPARAM, LPARAM) {
  return DialogOf<BookmarkListDialog>(o)->OnDeferred();
}
const UiMessageMapRow kMarkRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitOf<BookmarkListDialog>),
    UI_MAP_MESSAGE(kTransMsgClicked, ChosenOf<BookmarkListDialog>),
    UI_MAP_MESSAGE(kPvMsgButtonClicked, ButtonOf<BookmarkListDialog>),
    UI_MAP_MESSAGE(kMsgDeferredAction, MarkDeferred),
    UI_MAP_LAST,
};

const UiMessageMapRow kInfoRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitOf<BookInfoDialog>),
    UI_MAP_LAST,
};

// Gives each dialog its own record, so the caller's may change or go away while the dialog is
// open. The result is never null: without a source it is all zeros, which ResumeChoiceDialog uses
// as a blank to read a book into.
std::unique_ptr<AudiobookMetadata> CopyMeta(const AudiobookMetadata* meta) {
  auto copy = std::make_unique<AudiobookMetadata>();
  std::memset(static_cast<void*>(copy.get()), 0, sizeof(AudiobookMetadata));
  if (meta) std::memcpy(static_cast<void*>(copy.get()), meta, sizeof(AudiobookMetadata));
  // The cover buffer stays the owner's.
  copy->cover = nullptr, copy->coverCapacity = 0, copy->coverSize = 0;
  return copy;
}

// Here length counts characters including the terminator: a buffer of 10 takes at most 9
// characters of text, and longer text is cut. Returns 0 and writes nothing when there is no room
// at all.
int32_t CopyOut(const std::u16string& text, WCHAR* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  SysWcsNCopy(buffer, text.c_str(), size_t(length - 1));
  // Ends the text even when the copy filled every cell it was allowed.
  buffer[length - 1] = 0;
  return 1;
}

}  // namespace

// ---- resume ----------------------------------------------------------------------------

const UiMessageMap ResumeChoiceDialog::s_messageMap = {&SimpleDialog::s_messageMap, kResumeRows};
const UiMessageMap* ResumeChoiceDialog::GetMessageMap() const { return &s_messageMap; }

// The controls were built with pictures from m_pictures. They are deleted in the body, before that
// member is destroyed.
ResumeChoiceDialog::~ResumeChoiceDialog() {
  BookUnlistWindow(m_window);
  delete m_question;
  delete m_left;
  delete m_right;
  delete m_wide;
}

LRESULT ResumeChoiceDialog::OnInitDialog() {
  BookListWindow(m_window);
  PlaceFullScreen();
  RECT client{};
  ::GetClientRect(m_window, &client);
  m_pictures.Load(kResumeIds, 10);
  HINSTANCE res = Talebook().resources;
  // The label is stored in its member before Create, so the early return on failure still leaves
  // it for the destructor to delete. The wide button follows the same pattern.
  m_question = new SimpleLabel(m_pictures.Get(1342), 0);
  if (!m_question->Create(m_window, res, 25, 60, 190, 120)) return 0;
  m_question->SetFont(13, 0, kUiFontFace, 1, 0, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
  m_question->SetFrame(0);
  m_question->SetText(BookText(197).c_str());
  const int32_t w = m_pictures.Width(1050, 96), h = m_pictures.Height(1050, 35);
  // Shares the free width equally between the left edge, the middle and the right edge. With a
  // client width of 240 and buttons 96 wide the gap is 16, so the buttons start at 16 and 128.
  const int32_t gap = (client.right - 2 * m_pictures.Width(1049, 96)) / 3;
  // Builds one of the two equal buttons on the row at 200. A button whose window can't be created
  // is deleted and reported as null, so m_left and m_right never hold a half-made one.
  auto pair = [&](int32_t x, UINT text) {
    auto* b = new SimpleBmpButton(m_pictures.Get(1049), m_pictures.Get(1052), m_pictures.Get(1050),
                                  m_pictures.Get(1051), nullptr, nullptr, m_pictures.Get(1342), 3);
    if (!b->Create(m_window, res, x, 200, w, h)) {
      delete b;
      return static_cast<SimpleBmpButton*>(nullptr);
    }
    b->SetFont(18, 0, kUiFontFace, 1, 0, DT_CENTER | DT_VCENTER);
    b->SetMargins(-3, 0, 0, 3);
    b->SetText(BookText(text).c_str());
    return b;
  };
  m_left = pair(gap, 199);
  m_right = pair(w + 2 * gap, 198);
  if (!m_left || !m_right) return 0;
  m_wide = new SimpleBmpButton(m_pictures.Get(1119), m_pictures.Get(1122), m_pictures.Get(1120),
                               m_pictures.Get(1121), nullptr, nullptr, m_pictures.Get(1342), 12);
  const int32_t wideX = (client.left + client.right - m_pictures.Width(1119, 229)) / 2;
  if (!m_wide->Create(m_window, res, wideX, 250, m_pictures.Width(1120, 229),
                      m_pictures.Height(1120, 33)))
    return 0;
  m_wide->SetFont(15, 0, kUiFontFace, 1, 0, DT_CENTER | DT_VCENTER);
  m_wide->SetText(BookText(204).c_str());
  // The button is created in any case, so m_wide can be relied on, and is merely hidden when there
  // are fewer than two bookmarks to choose from.
  if (!m_bookmarks || m_bookmarks->list->GetCount() < 2) m_wide->Show(SW_HIDE);
  // Focus is placed by hand; under the Win32 rule for WM_INITDIALOG, a result of 0 goes with that,
  // as the system then sets no default focus.
  m_left->SetFocus();
  return 0;
}

LRESULT ResumeChoiceDialog::OnLanguageChanged(LPARAM instance) {
  // The handle is replaced before any text is fetched. The null checks cover a page whose setup
  // stopped early.
  Talebook().resources = reinterpret_cast<HINSTANCE>(instance);
  // The wide button keeps its text.
  if (m_question) m_question->SetText(BookText(197).c_str()), m_question->Redraw();
  if (m_right) m_right->SetText(BookText(198).c_str()), m_right->Redraw();
  if (m_left) m_left->SetText(BookText(199).c_str()), m_left->Redraw();
  return 0;
}

LRESULT ResumeChoiceDialog::OnPaint() {
  DrawBackground(m_window, m_pictures);
  return 1;
}

// The message carries the sending control's pointer in its LPARAM, so the buttons are told apart
// by address. Left and right end the dialog directly, each with its own result.
LRESULT ResumeChoiceDialog::OnButton(LPARAM sender) {
  if (sender == reinterpret_cast<LPARAM>(m_left)) {
    EndDialog(kResumeSaved);
  } else if (sender == reinterpret_cast<LPARAM>(m_right)) {
    EndDialog(kResumeLatest);
  } else if (sender == reinterpret_cast<LPARAM>(m_wide)) {
    // Posted rather than called, so the modal bookmark list opens after this notification has
    // returned instead of running its message loop inside it.
    PostMessageW(m_window, kMsgDeferredAction, 0, 0);
  }
  return 0;
}

LRESULT ResumeChoiceDialog::OnDeferred() {
  {
    // This dialog holds only the book's path, while the bookmark list needs the metadata for its
    // title and for the section number of each row.
    auto meta = CopyMeta(nullptr);
    ReadAudiobookMetadata(m_path.c_str(), meta.get(), 0);
    BookmarkListDialog list(m_bookmarks, meta.get());
    const INT_PTR r = list.DoModal(Talebook().resources, kUiDialogTemplate, m_window);
    if (r == kBookmarkChosen) {
      // The index counts within m_bookmarks, the same list the dialog showed, so whoever reads it
      // must use it before that list changes.
      m_chosen = list.ChosenIndex();
      EndDialog(kResumeChosen);
    } else if (r != kUiDialogClosedFromHere) {
      EndDialog(kResumeSaved);
    }
  }
  return 0;
}

// ---- list rows -------------------------------------------------------------------------

BookRowsDialog::BookRowsDialog(const AudiobookMetadata* meta) : m_meta(CopyMeta(meta)) {}

BookRowsDialog::~BookRowsDialog() {
  BookUnlistWindow(m_window);
  delete m_title;
  delete m_subtitle;
  delete m_checkList;
}

// Common setup for a dialog made of title, subtitle and rows. A positive height is used as given;
// otherwise the rows fill the page, so a client height of 320 leaves 320 - 86 = 234. The row list
// is given this dialog as its source of counts and texts. Returns 0 if one of the three parts
// could not be made.
int32_t BookRowsDialog::MakeRows(UINT subtitleText, int32_t height, uint16_t navigation) {
  BookListWindow(m_window);
  PlaceFullScreen();
  RECT client{};
  ::GetClientRect(m_window, &client);
  m_pictures.Load(kRowIds, 19);
  m_title = MakeTitleLabel(m_window, m_pictures, client.right,
                           BookMetaText(m_meta->title, sizeof m_meta->title).c_str());
  m_subtitle = MakeSubtitleLabel(m_window, m_pictures, BookText(subtitleText).c_str(), 1);
  m_checkList = MakeRowList(m_window, this, m_pictures, 29, 81, client.right - 29,
                            height > 0 ? height : client.bottom - 86, 13, navigation);
  return m_title && m_subtitle && m_checkList;
}

LRESULT BookRowsDialog::OnPaint() {
  DrawBackground(m_window, m_pictures);
  return 1;
}

LRESULT BookRowsDialog::OnChosen(WPARAM) {
  // The message parameter is ignored and the list asked instead; -1 stands for no list, and a
  // negative selection or an empty source leaves the dialog open.
  const int32_t index = m_checkList ? m_checkList->List()->GetSelection() : -1;
  if (index < 0 || GetCount() <= 0) return 0;
  m_chosen = index;
  EndDialog(ChosenResult());
  return 0;
}

const UiMessageMap SectionListDialog::s_messageMap = {&SimpleDialog::s_messageMap, kSectionRows};
const UiMessageMap* SectionListDialog::GetMessageMap() const { return &s_messageMap; }

LRESULT SectionListDialog::OnInitDialog() {
  MakeRows(50010, 0);
  return 0;
}

// The rows' section texts come from the new language.
LRESULT SectionListDialog::OnLanguageChanged(LPARAM instance) {
  Talebook().resources = reinterpret_cast<HINSTANCE>(instance);
  NotifyChanged();
  if (m_checkList) m_checkList->Redraw();
  return 0;
}

int32_t SectionListDialog::GetCount() { return BookSectionCount(m_meta.get()); }

// Texts are built on request and not stored, so a language change needs nothing but a redraw.
// Index 0 is shown as section 1, followed by its start time in brackets. An index out of range
// returns 0 and leaves the buffer untouched.
int32_t SectionListDialog::GetText(int32_t index, WCHAR* buffer, int32_t length) {
  if (index < 0 || index >= GetCount()) return 0;
  const std::u16string text = FormatWithNumber(BookText(219).c_str(), index + 1) + u"(" +
                              PlayTimeText(int32_t(BookSectionStart(m_meta.get(), index))) + u")";
  return CopyOut(text, buffer, length);
}

// While Armed holds, the key goes to the base class; otherwise it counts as a click on the
// selected row and is reported as handled.
int32_t BookmarkRows::OnReturnKey() {
  if (Armed()) return RowButtonList::OnReturnKey();
  ClickItem();
  return 1;
}

const UiMessageMap BookmarkListDialog::s_messageMap = {&MvBufferPage::s_messageMap, kMarkRows};
const UiMessageMap* BookmarkListDialog::GetMessageMap() const { return &s_messageMap; }

BookmarkListDialog::BookmarkListDialog(BookList* bookmarks, const AudiobookMetadata* meta)
    : MvBufferPage(Talebook().resources), m_bookmarks(bookmarks), m_meta(CopyMeta(meta)) {}

// The bookmark list belongs to the caller and can outlive this dialog, so the listener must come
// off or the list would keep a dangling pointer. m_listening stays false when setup stopped early
// or no list was given, which also protects the null m_bookmarks.
BookmarkListDialog::~BookmarkListDialog() {
  BookUnlistWindow(m_window);
  if (m_listening) m_bookmarks->list->RemoveListener(this);
  // m_list and m_deleteAll get no delete of their own, since both were handed to AddControl.
  for (TransControl* c : m_controls) delete c;
  m_controls.clear();
}

LRESULT BookmarkListDialog::OnInitDialog() {
  BookListWindow(m_window);
  PlacePage();
  // Every picture must be there before going on, because the layout below reads widths and heights
  // through these pointers without further checks.
  for (int32_t id : kRowIds)
    if (!Picture(id)) return 0;
  // Comes before the controls, which are constructed with the buffer's pixels, device context and
  // size.
  if (!MakeBuffer()) return 0;
  UiBitmap* bar = Picture(1245);
  m_title = MakeLabel(0, 23, 240, 22, 15, 0xFFFFFF, 1, bar, nullptr);
  m_title->SetText(BookMetaText(m_meta->title, sizeof m_meta->title).c_str());
  UiBitmap* sub = Picture(1335);
  m_subtitle = MakeLabel(29, 57, sub->width, sub->height, 12, 0xFFFFFF, 1, sub, Picture(1336));
  m_subtitle->SetText(Text(246).c_str());
  // The list is seven rows high. With the fallback of 26 that makes 182, so the strip below it
  // starts at 81 + 182 = 263.
  const int32_t rowHeight = Picture(1111)->height > 0 ? Picture(1111)->height : 26;
  m_list = new BookmarkRows(m_window, 29, 81, m_client.right - 29, 7 * rowHeight, this,
                            Picture(1111), Picture(1112), Picture(1108), Picture(1113),
                            Picture(1364), Picture(1368), m_pixels, m_dc, m_width, m_height,
                            Picture(1069), nullptr, Picture(1070), Picture(1071));
  m_list->CreateFont(13, 0, kUiFontFace, 1, 0, DT_VCENTER | DT_LEFT);
  // Handed over before Create, so the early return on failure doesn't leave the list held by
  // m_list alone.
  AddControl(m_list);
  if (!m_list->Create()) return 0;
  // Connects the last link of the update path: a change in the bookmarks reaches OnResultChanged,
  // whose NotifyChanged passes it on to the rows.
  AddListener(m_list);
  UiBitmap* strip = Picture(1331);
  MakeLabel(29, 81 + 7 * rowHeight, strip->width, strip->height, 12, 0xFFFFFF, 0, strip,
            Picture(1332));
  m_deleteAll =
      new TransButton(Picture(1049), Picture(1052), Picture(1050), Picture(1051), nullptr, nullptr,
                      Picture(1050), Picture(1051), m_window, (m_client.right - 96) / 2,
                      m_client.bottom - 45, 96, 35, m_pixels, m_dc, m_width, m_height);
  HFONT font = UiCreateFont(m_dc, kUiFontFace, 1, 13, 0);
  if (font) m_fonts.push_back(font);
  m_deleteAll->SetFont(font, DT_VCENTER | DT_CENTER);
  m_deleteAll->SetText(Text(213).c_str());
  AddControl(m_deleteAll);
  // Registered once the controls exist, because the immediate report runs OnResultChanged, which
  // redraws the whole page.
  if (m_bookmarks) {
    // The list reports its rows at once.
    m_bookmarks->list->AddListener(this);
    m_listening = true;
  }
  MarkButton(0);
  return 0;
}

LRESULT BookmarkListDialog::OnLanguageChanged(LPARAM instance) {
  // Both handles are replaced: the application's, and the page's own copy that the confirmation in
  // OnDeferred is opened with. The title isn't touched, as it shows the book's metadata and not a
  // resource text.
  Talebook().resources = m_resources = reinterpret_cast<HINSTANCE>(instance);
  if (m_deleteAll) m_deleteAll->SetText(Text(213).c_str());
  if (m_subtitle) m_subtitle->SetText(Text(246).c_str());
  if (m_list) m_list->SetTextCache(0);
  RedrawAll();
  return 0;
}

LRESULT BookmarkListDialog::OnCancel() {
  // m_chosen isn't written on this way out, so a caller has to check the result before using
  // ChosenIndex.
  EndDialog(0);
  return 0;
}

void BookmarkListDialog::OnResultChanged(CMPtrArray*, int32_t) {
  NotifyChanged();
  RedrawAll();
}

int32_t BookmarkListDialog::GetCount() { return m_bookmarks ? m_bookmarks->list->GetCount() : 0; }

// Each row is worked out from the item's id, which yields the playing time; the section number
// follows from that time. SectionOfPosition's result is shown as it stands, without the 1 that the
// section list adds to its index.
int32_t BookmarkListDialog::GetText(int32_t index, WCHAR* buffer, int32_t length) {
  if (index < 0 || index >= GetCount()) return 0;
  const int32_t time = BookmarkPosition(m_bookmarks->list->GetItemId(index));
  const std::u16string section =
      FormatWithNumber(Text(219).c_str(), SectionOfPosition(m_meta.get(), time));
  return CopyOut(section + u" - " + PlayTimeText(time), buffer, length);
}

// Does not touch the rows on screen; they follow when the bookmark list reports the change to
// OnResultChanged.
void BookmarkListDialog::RowAction(int32_t index) {
  if (m_bookmarks && index >= 0 && index < GetCount()) m_bookmarks->list->DeleteItem(index, 0);
}

LRESULT BookmarkListDialog::OnChosen(WPARAM index) {
  // The parameter serves only as a check, cast to a signed type so that -1 sent as a WPARAM tests
  // as negative. The row itself comes from the list's selection.
  if (int32_t(index) < 0 || GetCount() <= 0 || !m_list) return 0;
  m_chosen = m_list->GetSelection();
  EndDialog(kBookmarkChosen);
  return 0;
}

// Keeps exactly one of list and button marked. The key handlers read m_buttonMarked to decide
// where a key goes, so the mark should change only through here, where both focus flags and the
// picture follow.
void BookmarkListDialog::MarkButton(int32_t on) {
  m_buttonMarked = on;
  if (m_list) m_list->SetFocusFlag(!on);
  if (m_deleteAll) m_deleteAll->SetFocusFlag(on);
  RedrawAll();
}

// From the button, Up just returns the mark to the list; the selection moves only with the next
// press.
void BookmarkListDialog::OnUpKeyDown() {
  if (m_buttonMarked)
    MarkButton(0);
  else if (m_list)
    m_list->OnKeyDown(VK_UP);
}

void BookmarkListDialog::OnDownKeyDown() {
  if (m_buttonMarked || !m_list) return;
  // At the last row the mark goes on to the button.
  if (!m_list->OnKeyDown(VK_DOWN)) MarkButton(1);
}

void BookmarkListDialog::OnLeftKeyDown() { MarkButton(!m_buttonMarked); }

void BookmarkListDialog::OnRightKeyDown() {
  if (m_buttonMarked)
    MarkButton(0);
  else if (m_list)
    m_list->OnKeyDown(VK_RIGHT);
}

void BookmarkListDialog::OnRightKeyUp() {
  if (!m_buttonMarked && m_list) m_list->OnKeyUp(VK_RIGHT);
}

// On the button this posts the same message as a pen tap, so both ways lead to the confirmation in
// OnDeferred.
void BookmarkListDialog::OnEnterKeyDown() {
  if (m_buttonMarked)
    PostMessageW(m_window, kMsgDeferredAction, 0, 0);
  else if (m_list)
    m_list->OnKeyDown(VK_RETURN);
}

LRESULT BookmarkListDialog::OnPen(UINT message, int32_t x, int32_t y) {
  if (message == WM_LBUTTONDOWN) {
    // The list is asked first and the button only if the list declines the point. The mark follows
    // the pen, and is changed only when it really moves, which spares a full redraw.
    if (m_list && m_list->HandlePenDown(x, y)) {
      if (m_buttonMarked) MarkButton(0);
    } else if (m_deleteAll && m_deleteAll->HandlePenDown(x, y)) {
      if (!m_buttonMarked) MarkButton(1);
    }
  } else if (message == WM_LBUTTONUP) {
    // The release is offered in the same order as the press, while moves go to the list alone.
    if (!(m_list && m_list->HandlePenUp(x, y)) && m_deleteAll) m_deleteAll->HandlePenUp(x, y);
  } else if (m_list) {
    m_list->HandlePenMove(x, y);
  }
  return 1;
}

void BookmarkListDialog::DeleteAll() {
  if (!m_bookmarks) return;
  m_bookmarks->list->Enable(0);
  // Runs from the last row to the first, so the indices still to come stay valid: three bookmarks
  // go as 2, 1, 0. Counting upwards would shift the rest and skip every other one. Enable(1)
  // afterwards pairs with the Enable(0) above.
  for (int32_t i = GetCount() - 1; i >= 0; --i) m_bookmarks->list->DeleteItem(i, 0);
  m_bookmarks->list->Enable(1);
}

LRESULT BookmarkListDialog::OnButton(LPARAM sender) {
  if (m_deleteAll && sender == reinterpret_cast<LPARAM>(m_deleteAll))
    PostMessageW(m_window, kMsgDeferredAction, 0, 0);
  return 0;
}

LRESULT BookmarkListDialog::OnDeferred() {
  // With no bookmarks left there is nothing to confirm, so the button does nothing visible.
  if (GetCount() <= 0) return 0;
  // The question is the button's own caption with a question mark, so the two always agree in
  // wording and language.
  const std::u16string body = Text(213) + u"?";
  if (UiShowMessageDialog(m_window, m_resources, Text(246).c_str(), body.c_str(), 1, 48) == IDOK)
    DeleteAll();
  return 0;
}

// ---- information -----------------------------------------------------------------------

const UiMessageMap BookInfoDialog::s_messageMap = {&SimpleDialog::s_messageMap, kInfoRows};
const UiMessageMap* BookInfoDialog::GetMessageMap() const { return &s_messageMap; }

// The metadata is copied but the cover is only pointed to, so the bitmap must stay alive as long
// as the dialog: a language change scales it again. It is passed separately because CopyMeta drops
// the record's own cover.
BookInfoDialog::BookInfoDialog(const UiBitmap* cover, const AudiobookMetadata* meta)
    : m_cover(cover), m_meta(CopyMeta(meta)) {}

BookInfoDialog::~BookInfoDialog() {
  BookUnlistWindow(m_window);
  FreeControls();
}

// An empty field shows text 292 in place of a blank.
std::u16string BookInfoDialog::Field(const char* field, size_t bytes) const {
  std::u16string text = BookMetaText(field, bytes);
  return text.empty() ? BookText(292) : text;
}

// The case numbers must keep step with the names in MakeControls, which takes text 286 + row: row
// 0 pairs with 286 and row 4 with 290.
std::u16string BookInfoDialog::RowValue(int32_t row) const {
  const AudiobookMetadata& m = *m_meta;
  switch (row) {
    case 0: return Field(m.text3140, sizeof m.text3140);
    case 1: return BookDurationText(m.duration);
    case 2: return BookSizeText(m.fileSize);
    case 3: return Field(m.text3524, sizeof m.text3524);
    case 4: {
      // Rights go through their own formatter instead of Field, so the fallback for empty text is
      // repeated here.
      std::u16string text = BookRightsText(m.rights, sizeof m.rights);
      return text.empty() ? BookText(292) : text;
    }
    default: return {};
  }
}

LRESULT BookInfoDialog::OnInitDialog() {
  BookListWindow(m_window);
  PlaceFullScreen();
  // Without its pictures the page gets no controls at all.
  if (!m_pictures.Load(kInfoIds, 9)) return 0;
  MakeControls();
  return 0;
}

// The panel's texts come from the new language: every control and the
// scaled cover are made again.
LRESULT BookInfoDialog::OnLanguageChanged(LPARAM instance) {
  Talebook().resources = reinterpret_cast<HINSTANCE>(instance);
  // Has to run before MakeControls, which overwrites m_panel and m_scaled and appends to m_labels;
  // the old controls would otherwise leak and stay on the page.
  FreeControls();
  MakeControls();
  ::InvalidateRect(m_window, nullptr, TRUE);
  return 0;
}

// Leaves null pointers and an empty list behind, so it can run on a language change and again from
// the destructor. The scaled cover goes last, because the cover label was given a pointer to it.
void BookInfoDialog::FreeControls() {
  delete m_panel;
  m_panel = nullptr;
  for (SimpleLabel* l : m_labels) delete l;
  m_labels.clear();
  delete m_scaled;
  m_scaled = nullptr;
}

void BookInfoDialog::MakeControls() {
  RECT client{};
  ::GetClientRect(m_window, &client);
  HINSTANCE res = Talebook().resources;
  if (SimpleLabel* t = MakeTitleLabel(m_window, m_pictures, client.right, BookText(291).c_str()))
    m_labels.push_back(t);
  // Adds one left-aligned label to m_labels, which owns it from then on. If the window can't be
  // created the label is deleted and null returned, and the rest of the page is still built.
  auto label = [&](int32_t x, int32_t y, int32_t w, int32_t h, int32_t points,
                   const std::u16string& text) {
    auto* l = new SimpleLabel(m_pictures.Get(1342), 0);
    if (!l->Create(m_window, res, x, y, w, h)) {
      delete l;
      return static_cast<SimpleLabel*>(nullptr);
    }
    l->SetFont(points, 0, kUiFontFace, 1, 0, DT_LEFT | DT_VCENTER);
    l->SetFrame(0);
    l->SetText(text.c_str());
    m_labels.push_back(l);
    return l;
  };
  if (SimpleLabel* cover = label(4, 60, 70, 72, 13, u"")) {
    // The whole cover, scaled to fit the label with its proportions kept.
    m_scaled = MvFitPicture(m_cover, 70, 72);
    // Without a scaled cover the label shows picture 1278 instead. That one belongs to m_pictures
    // and must not end up in m_scaled, which FreeControls deletes.
    if (m_scaled) {
      cover->SetImage(m_scaled, m_pictures.Get(1001), 3);
    } else {
      cover->SetImage(m_pictures.Get(1278), m_pictures.Get(1279), 3);
    }
  }
  const AudiobookMetadata& m = *m_meta;
  // Leaves a margin of 10 at the right of the labels at 84: a client width of 240 gives 146,
  // ending at 230. The four lines of 18 run from 60 to 132, level with the cover label.
  const int32_t w = client.right - 94;
  label(84, 60, w, 18, 14, Field(m.heading, sizeof m.heading));
  label(84, 78, w, 18, 14, Field(m.narrator, sizeof m.narrator));
  label(84, 96, w, 18, 14, Field(m.author, sizeof m.author));
  label(84, 114, w, 18, 14, Field(m.text516, sizeof m.text516));
  // The five pairs in the table, a child window over the page's picture.
  m_panel =
      new PropertyPanel(m_pictures.Get(1241), m_pictures.Get(1242), m_pictures.Get(1342), nullptr);
  m_panel->SetScrollBarImages(m_pictures.Get(1364), m_pictures.Get(1368));
  if (!m_panel->Create(m_window, res, 4, 142, m_pictures.Width(1241, 225) + 12,
                       m_pictures.Height(1241, 142))) {
    delete m_panel;
    m_panel = nullptr;
    return;
  }
  m_panel->SetFont(13, 0, kUiFontFace, 1, 0, DT_VCENTER);
  m_panel->SetTitleFont(15, 0xFF0000, kUiFontFace, 1, 1, DT_VCENTER);
  // Named arrays keep the strings alive until AddRows has returned; pointers taken from
  // temporaries would dangle after each pass of the loop.
  std::u16string names[5], values[5];
  const WCHAR* namePtrs[5] = {};
  const WCHAR* valuePtrs[5] = {};
  for (int32_t row = 0; row < 5; ++row) {
    names[row] = BookText(UINT(286 + row));
    values[row] = RowValue(row);
    namePtrs[row] = names[row].c_str(), valuePtrs[row] = values[row].c_str();
  }
  m_panel->AddRows(namePtrs, valuePtrs, 5);
  m_panel->SetFocus();
}

LRESULT BookInfoDialog::OnPaint() {
  // Only the background is drawn here; the labels and the panel are child windows that paint
  // themselves.
  DrawBackground(m_window, m_pictures);
  return 1;
}
