/*
 * Lists recordings by date, name or distance, plays the chosen one, and renames or deletes
 * recording files. Choosing a new order builds a new query in Rerun; for distance the view first
 * asks the navigation program for a position, and the library fetches the stored place through a
 * callback that reaches the view by g_provider. Opening a row turns its id into a row of the
 * player's own list and runs the play view, which reuses the music view's lines for date and
 * latitude. After that the list is read again, because a rename may have changed it. Places are
 * kept as whole seconds of arc throughout.
 */
#include "musicview/recordings.h"

#include <cmath>
#include <cstring>

#include "media/component.h"
#include "media/sys.h"
#include "media/sysfile.h"
#include "ce/utf.h"
#include "musicview/mvkit.h"
#include "musicview/mvstate.h"
#include "musicview/mvtexts.h"
#include "musicview/recordinginfo.h"
#include "musicview/songops.h"
#include "photoview/popupmenu.h"

namespace {

// MvReadPlace accepts an answer when its size matches exactly, so these numbers must agree with
// the sender's structures.
constexpr DWORD kPositionBytes = 48;   // answer 200
constexpr DWORD kItemInfoBytes = 704;  // answer 203
constexpr int32_t kEntrySetLocationProvider = 6;
constexpr UINT_PTR kTimerFront = 1000;
constexpr uint32_t kPropLongitude = 0xFF03;
constexpr uint32_t kPropLatitude = 0xFF04;
constexpr uint32_t kPropAltitude = 0xFF13;

// The bytes may lie at any address, and reading a double through a cast pointer could fault on a
// processor that needs alignment; memcpy avoids that.
double DoubleAt(const uint8_t* bytes) {
  double v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

// The letter carries the sign, so the number is made positive: -12345 with S gives 3 degrees, 205
// - 180 = 25 minutes and 45 seconds. Callers check the range first, which also keeps the negation
// from overflowing.
std::u16string DegreesText(WCHAR hemisphere, int32_t v) {
  const int32_t a = v < 0 ? -v : v;
  WCHAR text[32] = {};
  SysSwprintf(text, 32, u"%c %03d%c%02d'%02d\"", hemisphere, a / 3600, WCHAR(176),
              a / 60 - (a / 3600) * 60, a % 60);
  return text;
}

// The library calls its provider with a 32-bit user value: the window
// that provides the place is kept here, one at a time.
RecordingListView* g_provider = nullptr;
// The library's user value is ignored and the kept window is passed instead. With no window kept,
// the two outputs stay as the library set them.
void ProvidePlace(int32_t* longitude, int32_t* latitude, int32_t) {
  RecordingListView::LocationCallback(longitude, latitude, g_provider);
}
typedef void (*PlaceFn)(int32_t*, int32_t*, int32_t);
typedef int32_t (*SetPlaceProviderFn)(void* lib, PlaceFn provider, int32_t user);

}  // namespace

TuneshelfNavLink* MvNavLink() { return MvState().navLink; }

// Takes the place from the first 16 bytes of an answer, latitude before longitude, in degrees.
// Either output may be null, and on failure neither is written.
bool MvReadPlace(const COPYDATASTRUCT* record, ULONG_PTR code, int32_t* latitude,
                 int32_t* longitude) {
  // A code other than 200 or 203 gets size 0 and is refused below, even if the record carries that
  // same code.
  const DWORD bytes = code == 200 ? kPositionBytes : code == 203 ? kItemInfoBytes : 0;
  if (!record || record->dwData != code || !bytes || record->cbData != bytes || !record->lpData)
    return false;
  const auto* data = static_cast<const uint8_t*>(record->lpData);
  const double lat = DoubleAt(data), lon = DoubleAt(data + 8);
  // A value that is no place on the globe would overflow the integer.
  if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90.0 || std::fabs(lon) > 180.0)
    return false;
  // Degrees become seconds, with the fraction cut off towards zero: 52.5 gives 189000.
  if (latitude) *latitude = int32_t(lat * 3600.0);
  if (longitude) *longitude = int32_t(lon * 3600.0);
  return true;
}

// Zero counts as north here and as east in the longitude text; a value past the pole gives an
// empty string, which clears the label.
std::u16string MvLatitudeText(int32_t v) {
  if (v < -324000 || v > 324000) return {};
  return DegreesText(v >= 0 ? u'N' : u'S', v);
}

std::u16string MvLongitudeText(int32_t v) {
  if (v < -648000 || v > 648000) return {};
  return DegreesText(v >= 0 ? u'E' : u'W', v);
}

bool MvValidFileName(const std::u16string& name, size_t folderChars) {
  if (name.empty() || name == u"." || name == u"..") return false;
  // The 5 leaves room for the ending that a rename puts back, and 259 characters plus the
  // terminator make 260. With a folder part of 20, a name may have up to 234 characters.
  if (folderChars + name.size() + 5 > 259) return false;
  // File calls may strip a final dot or space, and the record would then name a file that does not
  // exist under that spelling.
  if (name.back() == u'.' || name.back() == u' ') return false;
  // Refusing both slashes and the colon also keeps the renamed file in its own folder.
  for (char16_t c : name)
    if (c < 32 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos)
      return false;
  return true;
}

// Changes the file name on disk and then in the record, keeping folder and ending:
// \Card\Rec\take.1.wma renamed to solo becomes \Card\Rec\solo.wma. Returns 0 on success or else
// the id of a text for the user: 328 when the old file or its path is missing, 509 when the move
// fails on a read-only card, and 329 for the other failures.
uint32_t MvRenameRecording(PvMediaQueryList* list, int32_t id, const std::u16string& name) {
  WCHAR old[261] = {};
  if (!list || !list->GetItemText(id, 1, old, 261) || !old[0]) return 328;
  const std::u16string path = old;
  const size_t slash = path.rfind(u'\\');
  const size_t folderEnd = slash == std::u16string::npos ? 0 : slash + 1;
  size_t dot = path.rfind(u'.');
  // A dot inside a folder name, as in \Rec.old\take, starts no ending; the file then has none and
  // the new name gets none.
  if (dot == std::u16string::npos || dot < folderEnd) dot = path.size();
  if (!MvValidFileName(name, folderEnd)) return 329;
  if (!MvFileExists(old)) return 328;
  const std::u16string renamed = path.substr(0, folderEnd) + name + path.substr(dot);
  // An unchanged name is a success without touching the disk. This must come before the next test,
  // which would find the file itself and report the name as taken.
  if (renamed == path) return 0;
  if (MvFileExists(renamed.c_str())) return 329;  // never over another file
  if (!MoveFileW(old, renamed.c_str())) return UiIsCardReadOnly() ? 509 : 329;
  // The source answers 1 even when the path was not stored: the record is
  // read back, so it never points at a file that is not there.
  WCHAR stored[261] = {};
  if (!list->SetItemFileName(id, 1, renamed.c_str()) || !list->GetItemText(id, 1, stored, 261) ||
      renamed != stored) {
    // The move has already happened, so the file goes back to its old name to match the record
    // again.
    MoveFileW(renamed.c_str(), old);
    return 329;
  }
  return 0;
}

// ---- the recording list

namespace {

using List = RecordingListView;
LRESULT InitDialog(void* o, WPARAM, LPARAM) { return static_cast<List*>(o)->OnInitDialog(); }
// Opening a recording runs a whole dialog, so it is posted: the list can finish handling the pen
// or key before OnRowChosen starts.
LRESULT Chosen(void* o, WPARAM, LPARAM) {
  PostMessageW(static_cast<List*>(o)->GetHandle(), kMvMsgOpenLater, 0, 0);
  return 1;
}
LRESULT OpenLater(void* o, WPARAM, LPARAM) { return static_cast<List*>(o)->OnRowChosen(); }
LRESULT Sort(void* o, WPARAM, LPARAM) { return static_cast<List*>(o)->OnSortChanged(); }
LRESULT Closed(void* o, WPARAM, LPARAM) { return static_cast<List*>(o)->OnSortClosed(); }
LRESULT Opening(void* o, WPARAM, LPARAM) { return static_cast<List*>(o)->OnSortOpening(); }
LRESULT Position(void* o, WPARAM, LPARAM l) { return static_cast<List*>(o)->OnPosition(l); }
LRESULT Distance(void* o, WPARAM, LPARAM) { return static_cast<List*>(o)->OnApplyDistance(); }
LRESULT Focus(void* o, WPARAM, LPARAM l) { return static_cast<List*>(o)->OnMoveFocus(l); }
LRESULT Timer(void* o, WPARAM w, LPARAM) { return static_cast<List*>(o)->OnTimer(w); }
LRESULT Activate(void* o, WPARAM w, LPARAM) {
  auto* view = static_cast<List*>(o);
  // A low word of 0 means the window is being deactivated; in the other cases the rows take the
  // focus, so keys work at once.
  if (LOWORD(w) != 0 && view->List()) view->List()->SetFocus();
  return 0;
}

const UiMessageMapRow kListRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, InitDialog),
    UI_MAP_MESSAGE(kMvMsgRowChosen, Chosen),
    UI_MAP_MESSAGE(kMvMsgRowChosen2, Chosen),
    UI_MAP_MESSAGE(kMvMsgOpenLater, OpenLater),
    UI_MAP_MESSAGE(kComboPicked, Sort),
    UI_MAP_MESSAGE(kComboClosed, Closed),
    UI_MAP_MESSAGE(kComboOpening, Opening),
    UI_MAP_MESSAGE(WM_COPYDATA, Position),
    UI_MAP_MESSAGE(kMvMsgApplyDistance, Distance),
    UI_MAP_MESSAGE(kMvMsgMoveFocus, Focus),
    UI_MAP_MESSAGE(kUiMsgNavigate, Focus),
    UI_MAP_MESSAGE(WM_ACTIVATE, Activate),
    UI_MAP_MESSAGE(WM_TIMER, Timer),
    UI_MAP_LAST,
};

// The order box's pictures, then the list's.
constexpr int32_t kBoxPictures[10] = {1078, 1081, 1079, 1080, 1062, 1063, 1061, 1064, 1274, 1275};

}  // namespace

const UiMessageMap RecordingListView::s_messageMap = {&SimpleDialog::s_messageMap, kListRows};
const UiMessageMap* RecordingListView::GetMessageMap() const { return &s_messageMap; }

RecordingListView::RecordingListView(HINSTANCE resources, SysCompMgr* manager,
                                     CMediaLibClient* library, int32_t initial)
    : MvPage(resources), m_manager(manager), m_library(library), m_initial(initial) {
  // The provider is registered before OnInitDialog opens the first query, so the library can
  // already ask for a place.
  Provide(true);
}

RecordingListView::~RecordingListView() {
  // The library must not call a provider whose window is gone.
  Provide(false);
  // Each object goes before the one it points to: controls before the source they show, the source
  // before the records, and the records while m_query still lives.
  for (SimpleControl* c : m_controls) delete c;
  m_controls.clear();
  m_source.reset();
  m_records.reset();
}

// Registers or removes the place callback; a repeated call with the same state does nothing. The
// window pointer is set before the library learns of the callback, so a call made at once finds
// it.
void RecordingListView::Provide(bool on) {
  void* lib = m_library ? m_library->Library() : nullptr;
  if (!lib || on == m_providing) return;
  if (on) {
    g_provider = this;
  } else if (g_provider == this) {
    g_provider = nullptr;
  }
  SysCompEntry<SetPlaceProviderFn>(lib, kEntrySetLocationProvider)(lib,
                                                                   on ? &ProvidePlace : nullptr, 0);
  m_providing = on;
}

// Longitude comes first here, the reverse of MvReadPlace, and both have the same type, so the
// compiler will not catch a swap. Returns 0 when the place was given, 1 for a missing output and 2
// when no window provides one.
int32_t RecordingListView::LocationCallback(int32_t* longitude, int32_t* latitude,
                                            RecordingListView* w) {
  if (!longitude || !latitude) return 1;
  if (!w) return 2;
  *longitude = w->m_longitude;
  *latitude = w->m_latitude;
  return 0;
}

LRESULT RecordingListView::OnInitDialog() {
  if (!PlacePage()) return 0;
  m_query.reset(new CMediaFileQuerySource(0, 1, 0xFF11, kMvSortDate));
  // The records keep a plain pointer to the query, and the list source one to the records, so the
  // view must hold these objects for as long as the list is shown.
  m_records = std::make_unique<PvMediaQueryList>(m_library, m_query.get());
  if (!m_records->Open()) return 0;
  m_source = std::make_unique<MvListSource>(m_records.get(), 0, u"");
  if (!MakeTitle(Text(164))) return 0;
  const int32_t width = m_clientRect.right - m_clientRect.left;

  UiBitmap* box[10];
  for (int32_t i = 0; i < 10; ++i)
    if (!(box[i] = Picture(kBoxPictures[i]))) return 0;
  m_sort = new SimpleCombobox(box[0], box[1], box[2], box[3], box[4], box[5], box[6], box[7],
                              box[8], box[9], Picture(1342), 8);
  if (!m_sort->Create(m_window, m_resources, 29, 60, width - 58, 90)) {
    // Until AddControl has taken a control, nothing else would free it, so a failed Create deletes
    // it here.
    delete m_sort;
    m_sort = nullptr;
    return 0;
  }
  AddControl(m_sort);
  m_sort->SetFont(14, 0, kUiFontFace, 1, 0, DT_VCENTER | DT_LEFT);
  // The second argument is the sort order that SortValue reads back. The three texts must stay in
  // the order of their ids, since OnLanguageChanged computes them as 294 plus the row.
  m_sort->AddString(Text(294).c_str(), kMvSortDistance);
  m_sort->AddString(Text(295).c_str(), kMvSortName);
  m_sort->AddString(Text(296).c_str(), kMvSortDate);
  // Row 2 is the date, the order the query above was opened with, so box and list agree from the
  // start.
  m_sort->SetCurSel(2);

  UiBitmap* row = Picture(1108);
  auto* list = new SimpleCheckList(m_source.get(), Picture(1111), Picture(1112), row, Picture(1113),
                                   Picture(1364), Picture(1368), Picture(1286), Picture(1287),
                                   Picture(1342), 4);
  const int32_t rowHeight = row ? row->height : 30;
  // Clearing the lowest bit makes the width even: 235 becomes 234. The height shows six rows, or
  // 180 pixels when the row picture is missing.
  if (!list->Create(m_window, m_resources, 6, 124, (width - 6) & ~1, 6 * rowHeight)) {
    delete list;
    return 0;
  }
  list->SetFont(15, 0, kUiFontFace, 1, 0, DT_VCENTER | DT_LEFT);
  AddControl(list);
  m_list = list;
  // The initial value is tried as a row here and, if above 0, once more as a record id further
  // down, where a match wins. With 5 given and id 5 at row 12, row 12 ends up selected.
  if (m_initial >= 0 && m_initial < m_records->GetCount() && m_list->List())
    m_list->List()->SetSelection(m_initial);
  m_list->SetFocus();

  auto* info = new SimpleLabel(Picture(1342), 0);
  UiBitmap* bar = Picture(1335);
  if (!info->Create(m_window, m_resources, 29, 100, bar ? bar->width : 182,
                    bar ? bar->height : 24)) {
    delete info;
    return 0;
  }
  info->SetImage(bar, Picture(1336), 0);
  info->SetFont(12, 0xFFFFFF, kUiFontFace, 0, 0, DT_VCENTER | DT_LEFT);
  info->SetMargins(0, 5, 0, 0);
  info->SetText(Text(164).c_str());
  AddControl(info);
  m_info = info;
  if (m_initial <= 0) return 1;
  const int32_t at = m_records->GetIndexOfId(m_initial);
  if (at >= 0 && m_list->List()) m_list->List()->SetSelection(at);
  SetText(kMvBeforePlayTitle);
  return 1;
}

LRESULT RecordingListView::OnLanguageChanged(LPARAM module) {
  m_resources = reinterpret_cast<HINSTANCE>(module);
  if (m_title) m_title->SetText(Text(164).c_str());
  if (m_info) m_info->SetText(Text(164).c_str());
  if (m_sort)
    for (int32_t i = 0; i < 3; ++i) m_sort->SetItemText(i, Text(UINT(294 + i)).c_str());
  return 0;
}

void RecordingListView::OnCardRemoved(int32_t) {
  if (m_list) m_list->SetFocus();
}

// Without a box the value is 0, which OnSortChanged treats as no order at all.
int32_t RecordingListView::SortValue() {
  return m_sort ? m_sort->GetItemData(m_sort->GetCurSel()) : 0;
}

// Replaces the query and returns to the top row. For distance, the view's latitude and longitude
// must already be set, because the library takes the place from them.
void RecordingListView::Rerun(int32_t sort) {
  if (!m_records) return;
  // A new source of the same query in the new order; the old one goes
  // after the list has left it.
  std::unique_ptr<CMediaQuerySource> query(new CMediaFileQuerySource(0, 1, 0xFF11, uint32_t(sort)));
  m_records->SetSource(query.get());
  m_query = std::move(query);
  m_sortOrder = sort;
  if (m_list) {
    // The list in its new order starts at its top.
    if (m_list->List()) m_list->List()->SetSelection(m_records->GetCount() > 0 ? 0 : -1);
    m_list->Redraw();
    m_list->SetFocus();
  }
}

LRESULT RecordingListView::OnSortChanged() {
  const int32_t value = SortValue();
  // Name and date run at once, but distance has to wait for a position. Until an answer comes, the
  // list keeps its old order although the box already shows distance.
  if (value == kMvSortDistance) {
    // The navigation program answers with its position (200).
    MvNavRequest(m_window, kTsNavWantPosition, -1, nullptr);
    return 0;
  }
  if (value > 0) Rerun(value);
  return 0;
}

LRESULT RecordingListView::OnPosition(LPARAM record) {
  int32_t lat = 0, lon = 0;
  if (!MvReadPlace(reinterpret_cast<const COPYDATASTRUCT*>(record), 200, &lat, &lon)) return 0;
  m_latitude = lat;
  m_longitude = lon;
  // WM_COPYDATA is sent, so the sender waits until this handler returns. Posting the slow part
  // lets it go on while the query runs.
  PostMessageW(m_window, kMvMsgApplyDistance, 0, 0);
  return 0;
}

LRESULT RecordingListView::OnSortOpening() {
  // The box's rows grow over the info bar and the list, which were made
  // after it: it goes above them, so the rows are drawn on top and take
  // the pen there.
  if (m_sort) BringWindowToTop(m_sort->GetHandle());
  return 0;
}

LRESULT RecordingListView::OnSortClosed() {
  // The box's list was drawn over the info bar and the rows.
  InvalidateRect(m_window, nullptr, FALSE);
  if (m_info) m_info->Redraw();
  if (m_list) m_list->Redraw();
  return 0;
}

LRESULT RecordingListView::OnApplyDistance() {
  // The user may have picked another order between the request and the answer, so the box is asked
  // again before the list is sorted by distance.
  if (SortValue() == kMvSortDistance) Rerun(kMvSortDistance);
  return 0;
}

// Moves the focus between the order box and the list, whichever one reported the key. The result 1
// says that it was moved; 0 leaves an unknown control alone.
LRESULT RecordingListView::OnMoveFocus(LPARAM control) {
  if (!m_list || !m_sort) return 0;
  if (control == reinterpret_cast<LPARAM>(m_sort)) {
    m_list->SetFocus();
    return 1;
  }
  if (control == reinterpret_cast<LPARAM>(m_list)) {
    m_sort->SetFocus();
    return 1;
  }
  return 0;
}

LRESULT RecordingListView::OnTimer(WPARAM id) {
  if (id != kTimerFront) return 0;
  // The timer is used once. The window then comes to the front unless the navigation program is
  // linked and says that media is not being shown.
  KillTimer(kTimerFront);
  if (!MvNavLink() || MvNavLink()->MediaShown()) {
    SetForegroundWindow(m_window);
  }
  return 0;
}

// Plays the selected recording in a view of its own and restores the list afterwards. Returns 0
// when nothing was opened, either because no row is selected or because the user declined to stop
// the current playback.
LRESULT RecordingListView::OnRowChosen() {
  const int32_t row = m_list && m_list->List() ? m_list->List()->GetSelection() : -1;
  if (!m_records || m_records->GetCount() <= 0 || row < 0) return 0;
  PlayerBinding* binding = MvState().binding;
  if (binding) {
    if (binding->GetPlayState() == 1 &&
        UiShowQuestionDialog(m_window, m_resources, Text(527).c_str(), Text(528).c_str(), 1, 16) ==
            2)
      return 0;
    binding->Unload();
    Sleep(300);
  }
  // The binding's recording list plays; the chosen record is found in it.
  int32_t start = row;
  if (binding && binding->GetQueryList2()) {
    CMediaQueryList* plays = binding->GetQueryList2();
    plays->SetSource(plays->GetSource());
    // The player's list may be in another order than this one, so the row is translated by id: row
    // 0 here can be row 7 there. Without such a list, the row is used as it is.
    start = plays->GetIndexOfId(m_records->GetItemId(row));
  }
  // The id is kept because a rename or a new reading can move the recording to another row.
  const int32_t chosen = m_records->GetItemId(row);
  RecordingPlayView view(m_resources, m_manager, start, 0);
  // A pending timer would bring this window to the front over the play view, so it is stopped
  // first and set again afterwards, unless the view was taken away.
  KillTimer(kTimerFront);
  const INT_PTR result = RunChild(&view);
  if (result != kMvResultTakenAway) SetTimer(kTimerFront, 1000, nullptr);
  // The play view's information window renames a take through a list of
  // its own: the rows are read again, the chosen take still chosen.
  if (m_records && m_query) {
    m_records->SetSource(m_query.get());
    if (m_list && m_list->List()) {
      const int32_t at = m_records->GetIndexOfId(chosen);
      if (at >= 0) m_list->List()->SetSelection(at);
      m_list->Redraw();
    }
  }
  if (m_list) m_list->SetFocus();
  return 1;
}

int32_t RecordingListView::Ask(UINT question) {
  return int32_t(UiShowQuestionDialog(m_window, m_resources, Text(147).c_str(),
                                      Text(question).c_str(), 1, 48));
}

// Deletes one recording and tells the caller whether a run over several rows may go on. A deleted
// or already missing file gives true. A file deleted while its record was kept gives false, but
// the navigation program is still told of it; other failures show a message and give false.
bool RecordingListView::DeleteFile(int32_t row, const std::u16string& shownPath) {
  MvDeleteContext c;
  c.binding = MvState().binding;
  c.cardPresent = UiCardInserted();
  c.cardReadOnly = &UiIsCardReadOnly;
  std::u16string path;
  const int32_t result = MvDeleteSongAt(m_records.get(), row, c, &path);
  if (result == kMvDeleted || result == kMvRecordKept) {
    MvNavRequest(m_window, 204, -1, path.c_str());
    return result == kMvDeleted;
  }
  if (result == kMvMissingFile) return true;
  std::u16string body = Text(MvDeleteFailureText(result));
  if (result == kMvFailedInUse) {
    const size_t at = body.find(u"%s");
    const std::u16string shown = MvInUsePath(path.empty() ? shownPath.c_str() : path.c_str());
    // The path is put in by hand, not through a format call, so percent signs in a file name have
    // no effect. A translated text without the placeholder gets the path at its end.
    if (at != std::u16string::npos)
      body.replace(at, 2, shown);
    else
      body += shown;
  }
  UiShowMessageDialog(m_window, m_resources, Text(148).c_str(), body.c_str(), 0, 48);
  return false;
}

void RecordingListView::DeleteCurrent() {
  const int32_t row = m_list && m_list->List() ? m_list->List()->GetSelection() : -1;
  WCHAR path[261] = {};
  if (!m_records || row < 0 || !m_records->GetItemText(row, 0, path, 261) || !path[0]) return;
  // When the file is already gone there is nothing to confirm: the user is told and just the
  // record is removed.
  if (!MvFileExists(path)) {
    UiShowMessageDialog(m_window, m_resources, Text(148).c_str(), Text(146).c_str(), 0, 48);
    MvRemoveMissing(m_records.get(), row);
    return;
  }
  const DWORD a = GetFileAttributesW(path);
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a failed call would look
  // like a read-only file.
  const bool readOnly = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
  if (Ask(readOnly ? 144 : 145) != 1) return;
  DeleteFile(row, path);
}

void RecordingListView::DeleteMarked() {
  int32_t* marked = nullptr;
  const int32_t n = m_records ? m_records->GetMarkedIndexes(&marked) : 0;
  if (n <= 0) return;
  // Only a yes deletes: a no (or the box closed from outside) keeps the
  // marks and the marking for another try.
  if (Ask(151) != 1) {
    // The index array was allocated by the call above and belongs to this method, so it must be
    // freed here as well as at the end.
    SysMemFree(nullptr, marked);
    return;
  }
  m_records->Enable(0);
  // Going backwards keeps the remaining indexes valid when a row disappears, provided they are in
  // rising order: 2, 5 and 7 are handled as 7, 5, 2. Failures leave by break, not return, so the
  // list is enabled again and the array freed.
  for (int32_t i = n - 1; i >= 0; --i) {
    WCHAR path[261] = {};
    if (!m_records->GetItemText(marked[i], 0, path, 261) || !path[0]) break;
    if (!MvFileExists(path)) {
      UiShowMessageDialog(m_window, m_resources, Text(148).c_str(), Text(146).c_str(), 0, 48);
      if (!MvRemoveMissing(m_records.get(), marked[i])) break;
      continue;
    }
    if (!DeleteFile(marked[i], path)) break;
  }
  m_records->Enable(1);
  SysMemFree(nullptr, marked);
  SetMarking(false);
}

void RecordingListView::DeleteAll() {
  if (!m_records || m_records->GetCount() <= 0 || Ask(149) != 1) return;
  m_records->Enable(0);
  // Runs from the last row, so a removed record does not shift the rows still to come. The first
  // failure ends the run and leaves the earlier rows.
  for (int32_t row = m_records->GetCount() - 1; row >= 0; --row) {
    WCHAR path[261] = {};
    if (!m_records->GetItemText(row, 0, path, 261) || !path[0]) break;
    if (!MvFileExists(path)) continue;  // its record stays
    if (!DeleteFile(row, path)) break;
  }
  m_records->Enable(1);
}

// Leaving the marking mode also clears the marks, so a later start begins with none. Entering it
// changes no marks.
void RecordingListView::SetMarking(bool on) {
  m_marking = on;
  if (m_list) m_list->SetCheckable(on ? 1 : 0);
  if (!on && m_records) m_records->SetAllMarks(0);
  if (m_list) m_list->Redraw();
}

void RecordingListView::OptionsMenu() {
  if (!m_records || m_records->GetCount() <= 0) return;
  KillTimer(kTimerFront);
  std::u16string title = Text(143);
  if (m_marking) {
    const std::string count = std::to_string(m_records->GetMarkCount());
    // The count is made of ASCII digits, so copying each char into a wider one is a valid
    // conversion.
    title = std::u16string(count.begin(), count.end()) + u" " + Text(150);
  }
  PopupMenuDialog menu(m_resources, title.c_str(), 29, 80);
  if (m_marking) {
    menu.AddItem(Text(140).c_str(), 1000, 0);
    menu.AddItem(Text(142).c_str(), 1001, 0);
  } else {
    menu.AddItem(Text(137).c_str(), 2000, 0);
    menu.AddItem(Text(138).c_str(), 2001, 0);
    menu.AddItem(Text(139).c_str(), 2002, 0);
  }
  // The page's buffers are freed while the menu is open and must be back before the switch, as the
  // chosen action may draw or open further boxes.
  FreeBuffers();
  const INT_PTR choice = menu.Run(m_window);
  RebuildBuffers();
  switch (choice) {
    case 1000: DeleteMarked(); break;
    case 1001: SetMarking(false); break;
    case 2000: SetMarking(true); break;
    case 2001: DeleteCurrent(); break;
    case 2002: DeleteAll(); break;
    default: break;
  }
  // The boxes over the window may have taken the focus with them.
  if (m_list) m_list->SetFocus();
}

// ---- the play view

namespace {

using Play = RecordingPlayView;
LRESULT ItemAnswer(void* o, WPARAM, LPARAM l) {
  return static_cast<Play*>(static_cast<UiWindow*>(o))->OnItemAnswer(l);
}

const UiMessageMapRow kPlayRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_COPYDATA, ItemAnswer),
    UI_MAP_LAST,
};

int32_t IntValue(CMediaQueryList* list, int32_t id, uint32_t property, int32_t fallback) {
  int32_t v = 0, size = 4;
  return list && list->GetItemValue(id, 1, property, &v, &size) ? v : fallback;
}

}  // namespace

// Breaks the counter into lines as the numbers grow. With a slash as separator, index 8 of 500
// gives 9/500 on one line, index 9 puts 500 on a second line, and index 99 of 1500 takes three
// lines. An index outside the list, or an empty list, shows a dash for its number.
std::u16string MvRecordingCounterText(int32_t index, int32_t count,
                                      const std::u16string& separator) {
  const std::u16string at =
      index >= 0 && index < count ? std::u16string(ce::from_utf8(std::to_string(index + 1))) : u"-";
  const std::u16string all = count > 0 ? ce::from_utf8(std::to_string(count)) : u"-";
  if (count < 100 || (count < 1000 && index < 9)) return at + separator + all;
  if (count < 1000 || index < 99) return at + separator + u"\n" + all;
  return at + u"\n" + separator + u"\n" + all;
}

const UiMessageMap RecordingPlayView::s_messageMap = {&MusicPlayView::s_messageMap, kPlayRows};
const UiMessageMap* RecordingPlayView::GetMessageMap() const { return &s_messageMap; }

RecordingPlayView::RecordingPlayView(HINSTANCE resources, SysCompMgr* manager, int32_t startIndex,
                                     int32_t startPos)
    : MusicPlayView(resources, manager, startIndex, startPos) {}

RecordingPlayView::~RecordingPlayView() {
  // These two labels were added by this class, so they are freed here and not left to the music
  // view.
  delete m_longitude;
  delete m_altitude;
}

// This is the same list in which OnRowChosen looks up its start index, so that index is valid as a
// row here.
CMediaQueryList* RecordingPlayView::PlayList() {
  return m_binding ? m_binding->GetQueryList2() : nullptr;
}
// A binding must exist when this is called; PlayList returns null without one.
void RecordingPlayView::StartList(int32_t index) { m_binding->ShowRecording(index); }
const WCHAR* RecordingPlayView::ViewTitle() const { return kMvRecordingPlayTitle; }

bool RecordingPlayView::MakeControls() {
  if (!MusicPlayView::MakeControls()) return false;
  // The music view's lines, placed for a recording: the picture left, the
  // title, date and place right of it.
  m_shuffle->Move(54, 10, 30, 15);
  // Move takes the top before the left: the picture starts 80 down and 10 across, and the text
  // lines stand at 130 across, 20 apart.
  m_coverLabel->Move(80, 10, 114, 114);
  m_coverLabel->SetIcon(Pic(1282), Pic(1283), 0);
  m_counter->Move(54, 130, 100, 15);
  m_counter->CreateFont(12, 0xFFFFFF, kUiFontFace, 1, 0, DT_RIGHT | DT_VCENTER);
  m_songTitle->Move(80, 130, 120, 20);
  m_songTitle->CreateFont(15, 0xFFFFFF, kUiFontFace, 1, 0, DT_VCENTER | DT_LEFT | DT_SINGLELINE);
  m_artist->Move(100, 130, 120, 20);
  m_artist->CreateFont(12, 0xFFFFFF, kUiFontFace, 0, 0, DT_VCENTER | DT_LEFT | DT_SINGLELINE);
  m_album->Move(120, 130, 120, 20);
  m_album->CreateFont(12, 0xFFFFFF, kUiFontFace, 0, 0, DT_VCENTER | DT_LEFT | DT_SINGLELINE);
  // NewLabel takes the left before the top, unlike Move, so 130, 140 puts this line directly below
  // the one at 120, 130.
  m_longitude = NewLabel(130, 140, 120, 20);
  m_longitude->CreateFont(12, 0xFFFFFF, kUiFontFace, 0, 0, DT_VCENTER | DT_LEFT | DT_SINGLELINE);
  m_altitude = NewLabel(130, 160, 120, 20);
  m_altitude->CreateFont(12, 0xFFFFFF, kUiFontFace, 0, 0, DT_VCENTER | DT_LEFT | DT_SINGLELINE);
  return true;
}

void RecordingPlayView::DrawExtras() {
  for (TransLabel* c : {m_longitude, m_altitude})
    if (c) {
      // The buffer is freed and made again around the options menu, so the labels get the current
      // one before each drawing.
      c->SetDrawTarget(m_buffer.pixels, m_buffer.dc, m_client.right, m_client.bottom);
      c->Redraw();
    }
}

// Shows the recording that is now playing. The place labels are emptied first, so a recording
// without a place does not keep the one shown before it.
void RecordingPlayView::UpdateSong() {
  m_id = m_binding ? m_binding->GetCurPlayID() : -1;
  m_album->SetText(u"");
  if (m_longitude) m_longitude->SetText(u"");
  if (m_altitude) m_altitude->SetText(u"");
  if (m_list && m_id > 0) {
    m_songTitle->SetText(MvValueText(m_list, m_id, 0xDC44).c_str());
    m_artist->SetText(MvValueText(m_list, m_id, 0xDC09).c_str());
    const int32_t lon = IntValue(m_list, m_id, kPropLongitude, kMvNoLongitude);
    const int32_t lat = IntValue(m_list, m_id, kPropLatitude, kMvNoLatitude);
    const int32_t alt = IntValue(m_list, m_id, kPropAltitude, 0);
    // Both coordinates must be valid, or neither is shown; the altitude depends on them too.
    if (lon >= -648000 && lon <= 648000 && lat >= -324000 && lat <= 324000)
      ShowPlace(lat, lon, alt, true);
    // The navigation program answers with the item the recording belongs to.
    MvNavRequest(m_window, kTsNavItemPosition, m_id, nullptr);
  }
  DrawAll();
}

void RecordingPlayView::UpdateCounter() {
  if (!m_counter) return;
  const int32_t count = m_list ? m_list->GetCount() : 0;
  // The position is found from the playing id. An unknown id or a missing list gives an index that
  // the counter text shows as a dash.
  const int32_t index = m_list && m_binding ? m_list->GetIndexOfId(m_binding->GetCurPlayID()) : -1;
  m_counter->SetText(MvRecordingCounterText(index, count, MvText(m_resources, 244)).c_str());
  RepaintControl(m_counter);
}

// The coordinates are seconds of arc, not degrees, and latitude goes into the music view's album
// line. The altitude is written with two decimals, so 12.5 becomes 12.50 m; without the flag its
// label is left alone.
void RecordingPlayView::ShowPlace(double latitude, double longitude, double altitude,
                                  bool withAltitude) {
  m_album->SetText(MvLatitudeText(int32_t(latitude)).c_str());
  if (m_longitude) m_longitude->SetText(MvLongitudeText(int32_t(longitude)).c_str());
  if (withAltitude && m_altitude) {
    WCHAR text[40] = {};
    SysSwprintf(text, 40, u"%.2f m", altitude);
    m_altitude->SetText(text);
  }
}

LRESULT RecordingPlayView::OnItemAnswer(LPARAM record) {
  const auto* cd = reinterpret_cast<const COPYDATASTRUCT*>(record);
  if (!cd) return 0;
  int32_t lat = 0, lon = 0;
  // Answers with other codes count as handled but change nothing. One with the right code and an
  // unreadable place keeps the labels as they are and just redraws.
  if (cd->dwData != 203) return 1;
  // The item's record carries no altitude: the recording's own stays.
  if (MvReadPlace(cd, 203, &lat, &lon)) ShowPlace(lat, lon, 0, false);
  DrawAll();
  return 1;
}

void RecordingPlayView::OnListFinished() {
  // The window below is looked up while this one is still open, because it is to become the
  // current window once this one has ended.
  HWND under = WindowUnder();
  EndDialog(kMvResultListDone);
  SetText(u"");
  MvSetCurrentWindow(under);
}

void RecordingPlayView::OptionsMenu() {
  PopupMenuDialog menu(m_resources, MvText(m_resources, 243).c_str(), 29, 54);
  if (m_binding && m_binding->GetCurPlayID() > 0)
    menu.AddItem(MvText(m_resources, 177).c_str(), 1001, 0);
  menu.AddItem(MvText(m_resources, 160).c_str(), 1002, 0);
  menu.AddItem(MvText(m_resources, 180).c_str(), 1003, 0);
  menu.AddItem(MvText(m_resources, 181).c_str(), 1004, 0);
  // The scrolling title draws into the buffer, so it stops before the buffer is freed and starts
  // again after a new one is made. The choice is handled last, with the view whole again.
  if (m_songTitle) m_songTitle->StopScroll();
  FreeBuffer();
  const INT_PTR choice = menu.Run(m_window);
  MakeBuffer();
  if (m_songTitle) m_songTitle->StartScroll();
  DrawAll();
  switch (choice) {
    case 1001: Information(); break;
    case 1002: MvNavRequest(m_window, kTsNavShowPlace, m_id, nullptr); break;
    case 1003: UiNotifyFirstWindow(); break;
    case 1004: MvNavRequest(m_window, kTsNavHandOver, -1, nullptr); break;
    default: break;
  }
}

void RecordingPlayView::Information() {
  WCHAR path[261] = {};
  if (!m_list || m_id <= 0 || !m_list->GetItemText(m_id, 1, path, 261)) return;
  // Zeroed, so without a binding the window shows zero duration and size. Its constructor copies
  // what it needs from bytes 24 to 31.
  uint8_t info[40] = {};
  if (m_binding) m_binding->GetMediaInfo(path, info);
  // The window renames through a list of its own; the id is the same.
  CMediaFileQuerySource query(0, 1, 0xFF11, kMvSortDate);
  PvMediaQueryList records(MvState().client, &query);
  if (!records.Open()) return;
  // The window keeps a pointer to records, which points to query. Declared in this order, they are
  // destroyed in reverse and outlive it.
  RecordingInfoView view(&records, m_id, m_resources, info);
  RunOver(&view);
  // The title may have been changed in the window, so the labels are read again.
  UpdateSong();
}

std::u16string RecordingPlayView::TitleText() const {
  return m_songTitle ? m_songTitle->Text() : u"";
}
// The date stands in the music view's artist line and the latitude in its album line, as
// UpdateSong and ShowPlace fill them.
std::u16string RecordingPlayView::DateText() const { return m_artist ? m_artist->Text() : u""; }
std::u16string RecordingPlayView::LatitudeText() const { return m_album ? m_album->Text() : u""; }
std::u16string RecordingPlayView::LongitudeText() const {
  return m_longitude ? m_longitude->Text() : u"";
}
std::u16string RecordingPlayView::AltitudeText() const {
  return m_altitude ? m_altitude->Text() : u"";
}
