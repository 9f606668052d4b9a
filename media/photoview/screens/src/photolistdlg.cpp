// The photo list screen.
#include "photoview/photolistdlg.h"

#include <algorithm>
#include <cstring>

#include "ce/cardmount.h"
#include "ce/error.h"
#include "ce/files.h"
#include "media/mediaquery.h"
#include "media/sys.h"
#include "media/sysfile.h"
#include "photoview/photocalendardlg.h"
#include "photoview/photoviewdlg.h"
#include "photoview/popupmenu.h"

namespace {

// Slot order of m_bitmaps, as Bitmap() expects it; the loops that load the pictures repeat the
// length 27.
constexpr int32_t kBitmapIds[27] = {1245, 1342, 1373, 1364, 1368, 1127, 1128, 1126, 1129,
                                    1276, 1277, 1372, 1374, 1286, 1287, 1345, 1346, 1074,
                                    1075, 1057, 1058, 1272, 1077, 1076, 1060, 1059, 1273};
constexpr int32_t kPhotosAndVideos = 5;
constexpr int32_t kEntrySetLocation = 6;
constexpr UINT kComboCommandPicked = 9, kComboCommandShown = 8;

std::u16string Text(UINT id) {
  WCHAR buffer[261] = {};
  LoadStringW(PvState().resources, id, buffer, 261);
  return buffer;
}

// The one screen whose position the library asks for; the library's
// provider takes a 32-bit user value, which cannot carry a pointer.
PhotoListDlg* g_located = nullptr;

// Reads the day from fixed positions of the item's date text, so "2024/05/17 10:22" gives 2024, 5
// and 17 whatever the separators are. Fails on a text shorter than ten characters or a non-digit
// in one of those places; out may have been written even then.
bool ReadDayOf(CMediaQueryList* list, int32_t index, PvDate* out) {
  WCHAR text[261] = {};
  int32_t bytes = 520;
  if (!list->GetItemValue(index, 0, kPropDateText, text, &bytes) || SysWcsLen(text) < 10)
    return false;
  auto digits = [&](int32_t from, int32_t n) {
    int32_t v = 0;
    for (int32_t i = from; i < from + n; ++i) {
      if (text[i] < u'0' || text[i] > u'9') return -1;
      v = v * 10 + (text[i] - u'0');
    }
    return v;
  };
  *out = PvDate{digits(0, 4), digits(5, 2), digits(8, 2)};
  return out->year >= 0 && out->month >= 0 && out->day >= 0;
}

}  // namespace

// A null query means the screen makes its own in OnInitDialog() and deletes it at the end. A query
// passed in stays the caller's and must outlive the screen.
PhotoListDlg::PhotoListDlg(void* spare, CMediaLibClient* library, ThumbEngineClient* engine,
                           MediaRecordQuerySource* query, void* extra)
    : m_extra(extra),
      m_query(query),
      m_engine(engine),
      m_library(library),
      m_spare(spare),
      m_ownsQuery(query ? 0 : 1) {
  if (m_library) SetLocationProvider(1);
}

PhotoListDlg::~PhotoListDlg() {
  if (PvNavLink* link = PvState().link; link && m_window) link->RemoveWindow(m_window);
  // Goes before the model it draws from; the model in turn goes before the list, and the list
  // before the query.
  m_grid.reset();
  m_titleLabel.reset(), m_nameLabel.reset(), m_dateLabel.reset(), m_modeLabel.reset();
  m_calendarLabel.reset(), m_sortBox.reset();
  if (m_list) m_list->RemoveListener(this);
  m_model.reset();
  m_list.reset();
  if (m_ownsQuery) delete m_query;
  if (m_library) SetLocationProvider(0);
}

// Called by the library, which gets longitude as x and latitude as y. With no screen registered
// the outputs are left untouched.
void PhotoListDlg::Location(int32_t* x, int32_t* y, int32_t) {
  if (!g_located || !x || !y) return;
  *x = g_located->m_longitude;
  *y = g_located->m_latitude;
}

void PhotoListDlg::SetLocationProvider(int32_t on) {
  void* lib = m_library->Library();
  if (!lib) return;
  typedef int32_t (*Fn)(void*, void (*)(int32_t*, int32_t*, int32_t), int32_t);
  if (on) {
    // Set before the library learns of the callback, so that even an immediate call finds the
    // screen.
    g_located = this;
    // Unregistering happens only if this screen is still the registered one. If a second list has
    // taken over in the meantime, destroying the first leaves the second's callback in place.
    SysCompEntry<Fn>(lib, kEntrySetLocation)(lib, &Location, 1);
  } else if (g_located == this) {
    SysCompEntry<Fn>(lib, kEntrySetLocation)(lib, nullptr, 0);
    g_located = nullptr;
  }
}

UiBitmap* PhotoListDlg::Bitmap(int32_t id) const {
  for (int32_t i = 0; i < 27; ++i)
    if (kBitmapIds[i] == id) return m_bitmaps[i];
  return nullptr;
}

// Order matters here: query, list and model first, then the labels, the sort box and the grid,
// which needs the model. A missing library or a control that cannot be created ends the dialog
// with -1.
LRESULT PhotoListDlg::OnInitDialog() {
  if (PvNavLink* link = PvState().link) link->AddWindow(m_window);
  PlaceFullScreen();
  RECT client{};
  ::GetClientRect(m_window, &client);
  const int32_t W = client.right, B = client.bottom, H = client.bottom - client.top;
  for (int32_t i = 0; i < 27; ++i) UiLoadResBitmap(kBitmapIds[i], &m_bitmaps[i], 16);
  UiBitmap* background = Bitmap(1342);
  HINSTANCE res = PvState().resources;
  // Makes one label and returns false if its window cannot be created, so the calls below can be
  // chained with || and stop at the first failure.
  auto label = [&](std::unique_ptr<SimpleLabel>& l, int32_t x, int32_t y, int32_t w, int32_t h,
                   int32_t points, COLORREF colour, UINT align) {
    l = std::make_unique<SimpleLabel>(background, 0);
    if (!l->Create(m_window, res, x, y, w, h)) return false;
    l->SetFont(points, colour, kUiFontFace, 1, 0, align);
    return true;
  };
  if (!m_library) {
    EndDialog(-1);
    return 0;
  }
  if (m_ownsQuery) {
    // The pointer is still null on a first start, where delete does nothing.
    delete m_query;
    m_query = new MediaRecordQuerySource(nullptr, kPhotosAndVideos, kQueryMedia, 0, nullptr,
                                         nullptr, kSortNewest);
  }
  m_list = std::make_unique<PvMediaQueryList>(m_library, m_query);
  m_list->Open();
  m_model = std::make_unique<PhotoListModel>(m_engine, m_list.get());
  m_list->AddListener(this);
  // The first result is not reported to a listener added after it: without
  // its count the grid's calendar label never showed.
  m_count = m_list->GetCount();

  // Without the title picture the label is as wide as the window and 22 high.
  const UiBitmap* titleArt = Bitmap(1245);
  const bool titleSized = titleArt && titleArt->pixels;
  if (!label(m_titleLabel, 0, 23, titleSized ? titleArt->width : W,
             titleSized ? titleArt->height : 22, 15, 0xFFFFFF, 4) ||
      !label(m_nameLabel, 10, 50, W / 2, 18, 12, 0, 4) ||
      !label(m_dateLabel, W / 2, 50, W / 2 - 10, 18, 12, 0, 6) ||
      !label(m_modeLabel, W / 2, B - 19, W / 2 - 10, 19, 12, 0xFFFFFF, 2) ||
      !label(m_calendarLabel, 10, B - 19, W / 2 - 10, 19, 12, 0xFFFFFF, 0)) {
    EndDialog(-1);
    return 0;
  }
  m_titleLabel->SetMargins(0, 5, 0, 0);
  m_titleLabel->SetImage(Bitmap(1245), nullptr, 0);
  m_titleLabel->SetText(Text(kPvTextTitle).c_str());
  m_calendarLabel->SetText(Text(115).c_str());

  m_sortBox = std::make_unique<SimpleCombobox>(
      Bitmap(1074), Bitmap(1077), Bitmap(1075), Bitmap(1076), Bitmap(1057), Bitmap(1060),
      Bitmap(1058), Bitmap(1059), Bitmap(1272), Bitmap(1273), background, 8);
  const UiBitmap* boxArt = Bitmap(1074);
  if (!m_sortBox->Create(m_window, res, 5, 54, boxArt && boxArt->pixels ? boxArt->width : 229,
                         90)) {
    EndDialog(-1);
    return 0;
  }
  m_sortBox->SetFont(14, 0, kUiFontFace, 1, 0, 4);
  // The order fixes the indexes: 0 newest, 1 distance, 2 name. SetCurSel() here and in the
  // WM_COMMAND case and SetItemText() in OnLanguageChanged() depend on it, while SortChanged()
  // reads the sort code from the item data.
  m_sortBox->AddString(Text(112).c_str(), kSortNewest);
  m_sortBox->AddString(Text(113).c_str(), kSortDistance);
  m_sortBox->AddString(Text(111).c_str(), kSortName);
  const int32_t order = m_query->SortCode();
  // A sort code that is neither name nor distance is shown as newest.
  m_sortBox->SetCurSel(order == kSortName ? 2 : order == kSortDistance ? 1 : 0);

  m_grid = std::make_unique<ListThumbnailView>(
      m_model.get(), 0, Bitmap(1276), Bitmap(1277), Bitmap(1372), Bitmap(1374), Bitmap(1373),
      Bitmap(1345), Bitmap(1346), Bitmap(1127), Bitmap(1128), Bitmap(1126), Bitmap(1129),
      Bitmap(1364), Bitmap(1368), background, 5);
  m_grid->SetCheckImage(Bitmap(1286), Bitmap(1287));
  // Without the screen's background picture the thumbnails lie on a dark
  // ground, as on the device.
  m_grid->SetBackColor(0x00201818);
  // A window 320 high gives a grid from 93 to 297, which leaves 23 at the bottom for the two
  // labels.
  if (!m_grid->Create(m_window, res, 0, 93, W, H - 116)) {
    EndDialog(-1);
    return 0;
  }
  m_grid->SetFonts(15, 12, 0, kUiFontFace, 1, 0, 4);
  ShowForMode();
  m_grid->Show(SW_SHOW);
  m_grid->SetFocus();
  SetText(kPhotoListTitle);
  return 0;
}

// The sort box and the name and date labels share the strip above the grid, so one or the other is
// visible. The calendar is offered only outside list mode and only when there is something to
// show.
void PhotoListDlg::ShowForMode() {
  m_sortBox->Show(m_listMode ? SW_SHOW : SW_HIDE);
  m_nameLabel->Show(m_listMode ? SW_HIDE : SW_SHOW);
  m_dateLabel->Show(m_listMode ? SW_HIDE : SW_SHOW);
  m_modeLabel->SetText(Text(m_listMode ? 110 : 114).c_str());
  m_modeLabel->Redraw();
  m_calendarLabel->Show(!m_listMode && m_count > 0 ? SW_SHOW : SW_HIDE);
}

int32_t PhotoListDlg::CalendarShown() const {
  // Asks the window itself. IsWindowVisible also looks at the parents, so the answer is no while
  // the whole screen is hidden.
  return m_calendarLabel && IsWindowVisible(m_calendarLabel->GetHandle());
}

// Takes the new count from the list. It can arrive before the labels exist, as the listener is
// added first in OnInitDialog(), hence the checks for null.
void PhotoListDlg::OnResultChanged(CMPtrArray*, int32_t count) {
  m_count = count;
  if (m_calendarLabel) m_calendarLabel->Show(count > 0 && m_listMode == 0 ? SW_SHOW : SW_HIDE);
  // With nothing left there is no selection to describe, so the old name and date are cleared.
  if (count <= 0 && m_nameLabel) {
    m_nameLabel->SetText(nullptr);
    m_dateLabel->SetText(nullptr);
  }
}

void PhotoListDlg::ToggleLayout() {
  RECT client{};
  ::GetClientRect(m_window, &client);
  const int32_t W = client.right, H = client.bottom - client.top;
  m_listMode = !m_listMode;
  // For a height of 320, list mode uses 93 to 297 and the other layout 70 to 301. The second
  // starts higher because the name and date labels take less room than the sort box.
  if (m_listMode)
    m_grid->SetMode(0, 93, W, H - 116, 0);
  else
    m_grid->SetMode(0, 70, W, H - 89, 1);
  ShowForMode();
}

void PhotoListDlg::Selected(int32_t index) {
  // No valid selection blanks both labels; otherwise they would go on describing the previous
  // photo.
  if (!m_model->IsValidIndex(index)) {
    m_nameLabel->SetText(nullptr);
    m_dateLabel->SetText(nullptr);
    return;
  }
  WCHAR text[264] = {};
  m_model->GetItemText(index, text, 260);
  // The item text holds the name, a line feed and the date with its time. "A.jpg\n2024/05/17
  // 10:22" is cut at the last blank to drop the time, then split at the line feed into "A.jpg" and
  // "2024/05/17".
  if (WCHAR* blank = SysWcsRChr(text, u' ')) *blank = 0;
  WCHAR* lf = SysWcsRChr(text, u'\n');
  if (lf && lf[1]) {
    *lf = 0;
    m_nameLabel->SetText(text);
    m_dateLabel->SetText(lf + 1);
  } else {
    // A line feed with nothing after it is removed, and the date label stays empty.
    if (lf) *lf = 0;
    m_nameLabel->SetText(text);
    m_dateLabel->SetText(nullptr);
  }
  m_nameLabel->Redraw();
  m_dateLabel->Redraw();
}

INT_PTR PhotoListDlg::RunMenu(PopupMenuDialog* menu) { return menu->Run(m_window); }

INT_PTR PhotoListDlg::RunScreen(SimpleDialog* screen) {
  return screen->DoModal(PvState().resources, kUiDialogTemplate, m_window);
}

// Paired with OnShown() around each modal screen opened from here, so that this screen's buffers
// do not take up memory underneath it.
LRESULT PhotoListDlg::OnHidden() {
  for (SimpleControl* c : std::initializer_list<SimpleControl*>{
           m_grid.get(), m_titleLabel.get(), m_nameLabel.get(), m_dateLabel.get(),
           m_modeLabel.get(), m_calendarLabel.get(), m_sortBox.get()})
    if (c) c->FreeBackBuffer();
  return 0;
}

LRESULT PhotoListDlg::OnShown() {
  for (int32_t i = 0; i < 27; ++i) UiLoadResBitmap(kBitmapIds[i], &m_bitmaps[i], 16);
  for (SimpleControl* c : std::initializer_list<SimpleControl*>{
           m_grid.get(), m_titleLabel.get(), m_nameLabel.get(), m_dateLabel.get(),
           m_modeLabel.get(), m_calendarLabel.get(), m_sortBox.get()})
    if (c && !c->MemoryDC() && c->CreateBackBuffer()) c->Redraw();
  InvalidateRect(m_window, nullptr, FALSE);
  return 0;
}

void PhotoListDlg::OpenView() {
  const int32_t index = m_grid->GetSelection();
  if (index < 0) return;
  // The view runs on this screen's own model and list, so an index means the same photo in both.
  PhotoViewDlg view(PvState().manager, m_spare, m_model.get(), m_list.get(), index);
  OnHidden();
  RunScreen(&view);
  OnShown();
  int32_t shown = 0;
  // The selection follows the user to the last photo viewed. If there is no viewer or its index is
  // negative, the first item is selected.
  if (view.Viewer()) view.Viewer()->GetIndex(&shown);
  m_grid->SetSelection(std::max(shown, 0));
}

void PhotoListDlg::LeaveCheckMode() {
  m_checkMode = 0;
  m_grid->EndCheckMode();
}

void PhotoListDlg::OpenCalendar() {
  if (!m_query || m_model->GetCount() <= 0 || m_listMode != 0) return;
  // Stays zero if nothing is selected; the calendar then opens on the first month it finds.
  PvDate date{0, 0, 0};
  const int32_t index = m_grid->GetSelection();
  if (index >= 0) ReadDayOf(m_list.get(), index, &date);
  // Old checks are dropped first, because the calendar may bring back marks of its own.
  LeaveCheckMode();
  PhotoCalendarDlg calendar(nullptr, m_library, m_engine, date.year, date.month, date.day);
  m_list->Enable(0);
  OnHidden();
  RunScreen(&calendar);
  OnShown();
  // Photos may have been deleted in the calendar, so the same query is set again while the list is
  // still disabled, and only then is the list enabled.
  m_list->SetSource(m_query);
  m_model->SetThumbEngine(m_engine);
  m_list->Enable(1);
  // Mark mode with no day marked still hands the grid over in check mode.
  if (calendar.MarkMode()) {
    for (int32_t i = 0; i < m_list->GetCount(); ++i) {
      PvDate d{};
      if (!ReadDayOf(m_list.get(), i, &d)) continue;
      // A marked day stands for each photo taken on it: two marked days with 3 and 5 photos give 8
      // marks. Items without a readable date stay unmarked.
      for (const PvDate& m : calendar.MarkedDays())
        if (m.year == d.year && m.month == d.month && m.day == d.day) m_list->SetMark(i, 0, 1);
    }
    m_checkMode = 1;
    m_grid->SetCheckMode(1);
  } else {
    LeaveCheckMode();
  }
}

// The name and newest orders take effect at once. For distance only a request goes out; the answer
// passes through OnCopyData() and a posted message to PositionArrived(), which does the sorting.
void PhotoListDlg::SortChanged() {
  const int32_t value = m_sortBox->GetItemData(m_sortBox->GetCurSel());
  if (value == kSortDistance) {
    // The order waits for the position.
    if (PvNavLink* link = PvState().link) link->Request(m_window, kNavRequestPosition, 0, nullptr);
    return;
  }
  m_query->SetSortCode(value);
  // The query is the same object, but the list has to be given it again to apply the new order.
  m_list->SetSource(m_query);
}

LRESULT PhotoListDlg::OnCopyData(WPARAM sender, LPARAM data) {
  // Only the navigation program's whole 48-byte position record.
  const void* record =
      PvNavAnswer(PvState().link, sender, data, kNavAnswerPosition, kNavAnswerPositionBytes);
  // Any other data leaves the stored position as it was and is answered with 0.
  if (!record) return 0;
  double latitude, longitude;
  // The latitude is in bytes 0 to 7 and the longitude in 8 to 15. They are copied out because the
  // record need not be aligned for a double.
  std::memcpy(&latitude, record, 8);
  std::memcpy(&longitude, static_cast<const uint8_t*>(record) + 8, 8);
  // Stored as whole units of 1/3600 and cut towards zero: 48.5 becomes 174600. Location() hands
  // these numbers to the library.
  m_latitude = int32_t(latitude * 3600);
  m_longitude = int32_t(longitude * 3600);
  // The sender of WM_COPYDATA waits until this returns, so the sorting is left to a posted
  // message.
  PostMessageW(m_window, kPhotoListMsgPosition, 0, 0);
  return 1;
}

void PhotoListDlg::PositionArrived() {
  // The user may have picked another order while the request was under way; then the position is
  // kept but the list is not sorted by it.
  if (m_sortBox->GetItemData(m_sortBox->GetCurSel()) == kSortDistance) {
    m_query->SetSortCode(kSortDistance);
    m_list->SetSource(m_query);
  }
  m_grid->SetFocus();
}

void PhotoListDlg::Menu() {
  if (!m_list || m_list->GetCount() <= 0) return;
  // In check mode the menu acts on the checked photos, otherwise on the selected one or on all. A
  // dismissed menu matches none of the codes and changes nothing.
  if (m_checkMode) {
    WCHAR title[128];
    SysSwprintf(title, 128, u"%d %s", m_list->GetMarkCount(), Text(150).c_str());
    PopupMenuDialog menu(PvState().resources, title, 29, 80);
    menu.AddItem(Text(140).c_str(), 1000, 0);
    menu.AddItem(Text(142).c_str(), 1002, 0);
    const INT_PTR choice = RunMenu(&menu);
    if (choice == 1000)
      DeleteMarked();
    else if (choice == 1002)
      LeaveCheckMode();
    return;
  }
  PopupMenuDialog menu(PvState().resources, Text(143).c_str(), 29, 80);
  menu.AddItem(Text(137).c_str(), 2000, 0);
  menu.AddItem(Text(138).c_str(), 2001, 0);
  menu.AddItem(Text(139).c_str(), 2002, 0);
  switch (RunMenu(&menu)) {
    case 2000:
      m_checkMode = 1;
      m_grid->SetCheckMode(1);
      break;
    case 2001: DeleteSelected(); break;
    case 2002: DeleteAll(); break;
    default: break;
  }
}

// True only for OK, so closing the box in any other way deletes nothing.
int32_t PhotoListDlg::Ask(UINT title, UINT text) {
  return UiShowQuestionDialog(m_window, PvState().resources, Text(title).c_str(),
                              Text(text).c_str(), 1, 0) == IDOK;
}

void PhotoListDlg::Tell(UINT title, UINT text) {
  UiShowQuestionDialog(m_window, PvState().resources, Text(title).c_str(), Text(text).c_str(), 0,
                       0);
}

namespace {

// Deletes one file; the error box and false when it cannot go.
bool DeleteOne(const WCHAR* path, PvDeleteUi* ui) {
  // A read-only file cannot be deleted, so its attributes are reset first. If the delete then
  // fails they stay reset; DeleteSelected() restores them itself.
  SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  if (DeleteFileW(path)) return true;
  // Saved at once, since the card check may itself change the last error.
  const DWORD error = GetLastError();
  ui->Tell(kPvTextErrorTitle, error == ERROR_WRITE_PROTECT || ce::card_read_only()
                                  ? kPvTextCardReadOnly
                                  : kPvTextDeleteFailed);
  return false;
}

}  // namespace

void PhotoListDlg::DeleteSelected() {
  const int32_t index = m_grid->GetSelection();
  WCHAR path[260] = {};
  // The path is copied out while the item exists; it is needed again after the item has gone from
  // the list.
  if (index < 0 || !m_list->GetItemText(index, 0, path, 260) || !path[0]) return;
  // A file that is already missing is reported without a question, and its item is still removed
  // below.
  if (!SysFileExists(path)) {
    Tell(kPvTextErrorTitle, kPvTextDeleteFailed);
  } else {
    const DWORD attributes = GetFileAttributesW(path);
    // 0xFFFFFFFF is how GetFileAttributesW reports failure. It has every bit set, so without this
    // test it would pass for read-only.
    const bool readOnly = attributes != 0xFFFFFFFFu && (attributes & FILE_ATTRIBUTE_READONLY);
    if (!Ask(kPvTextDeleteTitle, readOnly ? kPvTextDeleteReadOnlyFile : kPvTextDeleteAsk)) return;
    if (!DeleteOne(path, this)) {
      // The file is still there, so it gets back the attributes DeleteOne() took from it.
      if (readOnly) SetFileAttributesW(path, attributes);
      return;
    }
  }
  m_list->DeleteItem(index, 0);
  if (PvNavLink* link = PvState().link) link->Request(m_window, kNavRequestDeleted, 0, path);
}

void PhotoListDlg::DeleteAll() {
  if (!Ask(kPvTextDeleteTitle, 149)) return;
  m_list->Enable(0);
  // Backwards, so that a deleted item moves none of those still to come. An item without a path or
  // a file that cannot be deleted stops the run; the list is enabled again either way.
  for (int32_t i = m_list->GetCount() - 1; i >= 0; --i) {
    WCHAR path[260] = {};
    if (!m_list->GetItemText(i, 0, path, 260) || !path[0]) break;
    // Missing files are passed over without a message and keep their items.
    if (!SysFileExists(path)) continue;
    if (!DeleteOne(path, this)) break;
    m_list->DeleteItem(i, 0);
    if (PvNavLink* link = PvState().link) link->Request(m_window, kNavRequestDeleted, 0, path);
  }
  m_list->Enable(1);
}

void PhotoListDlg::DeleteMarked() {
  int32_t* marked = nullptr;
  const int32_t n = m_list->GetMarkedIndexes(&marked);
  if (n <= 0) return;
  if (Ask(kPvTextDeleteTitle, 151)) {
    // Deleting backwards needs ascending indexes: marks 7, 2, 4 become 2, 4, 7 and are deleted as
    // 7, 4, 2, so each index is still right when its turn comes.
    std::sort(marked, marked + n);
    m_list->Enable(0);
    for (int32_t k = n - 1; k >= 0; --k) {
      WCHAR path[260] = {};
      if (!m_list->GetItemText(marked[k], 0, path, 260) || !path[0]) break;
      if (!SysFileExists(path)) {
        // Reported, but the loop goes on and removes the item of the missing file.
        Tell(kPvTextErrorTitle, kPvTextDeleteFailed);
      } else {
        if (!DeleteOne(path, this)) break;
        if (PvNavLink* link = PvState().link) link->Request(m_window, kNavRequestDeleted, 0, path);
      }
      if (!m_list->DeleteItem(marked[k], 0)) break;
    }
    m_list->Enable(1);
    // Runs after an early stop as well, so the marks never outlast a delete that was confirmed.
    LeaveCheckMode();
  }
  // The index array belongs to this method and is released here whether or not the user agreed.
  SysMemFree(nullptr, marked);
}

void PhotoListDlg::OnCardRemoved(int32_t) {
  // Only while the list is in front: under the photo or video view the
  // grid would take that screen's keys, and Escape would go nowhere.
  if (m_grid && GetActiveWindow() == m_window) m_grid->SetFocus();
}

// Paints the background picture, or plain grey if it is not loaded, and returns 1 in both cases.
int32_t PhotoListDlg::OnDraw(HDC dc, PAINTSTRUCT*) {
  UiBitmap* b = Bitmap(1342);
  if (b && b->pixels) {
    UiDrawDib(dc, b->pixels, b->width, b->height, 16, 0, 0, 0, 0, -1);
  } else {
    RECT r{};
    ::GetClientRect(m_window, &r);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  }
  return 1;
}

LRESULT PhotoListDlg::OnLanguageChanged(LPARAM module) {
  // Switched first, because every Text() call below loads from it.
  PvState().resources = reinterpret_cast<HINSTANCE>(module);
  if (m_titleLabel) m_titleLabel->SetText(Text(kPvTextTitle).c_str());
  if (m_modeLabel) m_modeLabel->SetText(Text(m_listMode ? 110 : 114).c_str());
  if (m_calendarLabel) m_calendarLabel->SetText(Text(115).c_str());
  if (m_sortBox) {
    // Only the wording changes; the items keep their positions and their sort codes.
    m_sortBox->SetItemText(0, Text(112).c_str());
    m_sortBox->SetItemText(1, Text(113).c_str());
    m_sortBox->SetItemText(2, Text(111).c_str());
  }
  return 0;
}

int32_t PhotoListDlg::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam,
                                         LRESULT* result) {
  *result = 0;
  switch (message) {
    case WM_INITDIALOG:
      SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
      *result = OnInitDialog();
      return 1;
    case kPvMsgThumbSelected: Selected(int32_t(wParam)); return 1;
    case kPvMsgThumbActivated:
    case kPvMsgOpenSelected: OpenView(); return 1;
    case kUiMsgNavigate: {
      auto* from = reinterpret_cast<void*>(lParam);
      // In list mode the focus goes back and forth between the sort box and the grid. In the other
      // layout the box is hidden, so the message is taken and nothing moves.
      if (m_listMode && from == static_cast<void*>(m_sortBox.get()))
        m_grid->SetFocus();
      else if (m_listMode && from == static_cast<void*>(m_grid.get()))
        m_sortBox->SetFocus();
      *result = 1;
      return 1;
    }
    case WM_SETFOCUS:
      if (m_sortBox && m_listMode)
        m_sortBox->SetFocus();
      else if (m_grid)
        m_grid->SetFocus();
      return 1;
    case kUiMsgLabelClicked: {
      auto* from = reinterpret_cast<void*>(lParam);
      // A click on any label but the calendar one switches the layout.
      if (from == static_cast<void*>(m_calendarLabel.get()))
        OpenCalendar();
      else
        ToggleLayout();
      return 1;
    }
    case kComboPicked: SortChanged(); return 1;
    case kComboClosed:
      // The box's open list lay over the rows and labels: whatever changed
      // under it while open is drawn again, not the pixels it saved.
      InvalidateRect(m_window, nullptr, FALSE);
      if (m_grid) m_grid->Redraw();
      if (m_modeLabel) m_modeLabel->Redraw();
      return 1;
    case WM_COPYDATA: *result = OnCopyData(wParam, lParam); return 1;
    case kPhotoListMsgPosition: PositionArrived(); return 1;
    case 0x1010:
      if (m_model) m_model->SetActive(int32_t(wParam), int32_t(lParam));
      return 1;
    case WM_COMMAND:
      if (m_sortBox && HWND(lParam) == m_sortBox->GetHandle()) {
        if (HIWORD(wParam) == kComboCommandPicked) SortChanged();
        // A choice of distance changes the query only once a position arrives, so the box can
        // differ from the order in force; here it is set back to the query's own.
        if (HIWORD(wParam) == kComboCommandShown) {
          const int32_t order = m_query->SortCode();
          m_sortBox->SetCurSel(order == kSortName ? 2 : order == kSortDistance ? 1 : 0);
        }
        return 1;
      }
      return SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
    default: return SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
  }
}
