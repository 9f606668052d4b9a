// The recording pick list.
#include "recpick.h"

#include "pickheader.h"
#include "preview.h"

namespace {

constexpr int32_t kPictureIds[27] = {1245, 1342, 1373, 1364, 1368, 1127, 1128, 1126, 1129,
                                     1276, 1277, 1372, 1374, 1345, 1346, 1074, 1075, 1057,
                                     1058, 1272, 1077, 1076, 1060, 1059, 1273, 1280, 1281};
enum {
  kTitleBar,
  kBackground,
  kSpare1373,
  kTrack,
  kThumb,
  kRowSelected,
  kRowSelectedMask,
  kRow,
  kRowMask,
  kBox = 15,  // ten pictures of the order box from here
  kRowPicture = 25,
  kRowPictureMask = 26,
};
constexpr UINT kFormatLeft = 4;
constexpr PickHeaderTexts kHeader = {313, {294, 295, 296}};
constexpr INT_PTR kResultEndRun = 1001;

bool HasPixels(const UiBitmap* b) { return b && b->pixels; }

LRESULT Init(void* o, WPARAM, LPARAM) { return static_cast<RecordingPickDlg*>(o)->OnInitDialog(); }
// The preview runs from the dialog's own queue, not inside the list's pen
// or key handler that chose the row: the run may end the list.
constexpr UINT kMsgPreviewChosen = WM_USER + 0x52E;
LRESULT Chosen(void* o, WPARAM, LPARAM) {
  PostMessageW(static_cast<RecordingPickDlg*>(o)->GetHandle(), kMsgPreviewChosen, 0, 0);
  return 0;
}
LRESULT Preview(void* o, WPARAM, LPARAM) {
  return static_cast<RecordingPickDlg*>(o)->OnItemChosen();
}
LRESULT Picked(void* o, WPARAM w, LPARAM) {
  return static_cast<RecordingPickDlg*>(o)->OnOrderPicked(w);
}
LRESULT Zero(void*, WPARAM, LPARAM) { return 0; }
LRESULT Answer(void* o, WPARAM, LPARAM l) {
  return static_cast<RecordingPickDlg*>(o)->OnPositionAnswer(l);
}
LRESULT Distance(void* o, WPARAM, LPARAM) {
  return static_cast<RecordingPickDlg*>(o)->OnApplyDistance();
}
LRESULT Navigate(void* o, WPARAM, LPARAM l) {
  return static_cast<RecordingPickDlg*>(o)->OnNavigate(l);
}
LRESULT Activate(void* o, WPARAM w, LPARAM) {
  return static_cast<RecordingPickDlg*>(o)->OnActivate(w);
}
LRESULT Timer(void* o, WPARAM w, LPARAM) { return static_cast<RecordingPickDlg*>(o)->OnTimer(w); }

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, Init),
    UI_MAP_MESSAGE(kTransMsgClicked, Chosen),
    UI_MAP_MESSAGE(kTransMsgRight, Chosen),
    UI_MAP_MESSAGE(kMsgPreviewChosen, Preview),
    UI_MAP_MESSAGE(kComboPicked, Picked),
    UI_MAP_MESSAGE(kComboClosed, Zero),
    UI_MAP_MESSAGE(WM_COPYDATA, Answer),
    UI_MAP_MESSAGE(kMsgApplyDistance, Distance),
    UI_MAP_MESSAGE(kUiMsgNavigate, Navigate),
    UI_MAP_MESSAGE(WM_ACTIVATE, Activate),
    UI_MAP_MESSAGE(WM_TIMER, Timer),
    UI_MAP_LAST,
};

}  // namespace

const UiMessageMap RecordingPickDlg::s_messageMap = {&SimpleDialog::s_messageMap, kRows};
const UiMessageMap* RecordingPickDlg::GetMessageMap() const { return &s_messageMap; }

RecordingPickDlg::RecordingPickDlg() = default;

RecordingPickDlg::~RecordingPickDlg() {
  CleanUp();
  if (AddMedia().navLink && m_window) AddMedia().navLink->RemoveWindow(m_window);
}

LRESULT RecordingPickDlg::OnInitDialog() {
  if (AddMedia().navLink) AddMedia().navLink->AddWindow(m_window);
  PlaceFullScreen();
  ::GetClientRect(m_window, &m_client);
  bool all = true;
  for (int32_t i = 0; i < 27; ++i)
    all = UiLoadResBitmap(kPictureIds[i], &m_pictures[i], 16) == 1 && all;
  if (!all) {
    EndDialog(0);
    return 0;
  }
  m_source.reset(PickQuerySource::Recordings(kSortRecordings));
  m_query = std::make_unique<PvMediaQueryList>(AddMedia().library, m_source.get());
  if (!m_query->Open()) return 0;
  AddMediaSetPlaceProvider(&m_place);
  m_providing = true;
  if (!BuildControls()) return 0;
  m_query->AddListener(this);
  m_listening = true;
  return 0;
}

bool RecordingPickDlg::BuildControls() {
  HINSTANCE res = AddMedia().resources;
  UiBitmap* bg = m_pictures[kBackground];
  const int32_t width = m_client.right - m_client.left;
  UiBitmap* bar = m_pictures[kTitleBar];
  if (!BuildPickTitle(m_title, m_window, res, bg, bar, width, kHeader.title)) return false;

  const int32_t sorts[3] = {kSortByDistance, kSortByName, kSortByDate};
  if (!BuildPickOrder(m_order, m_window, res, &m_pictures[kBox], bg, kHeader, sorts)) return false;
  // The box shows its first order while the query keeps its own until the
  // user picks one.
  m_order->SetCurSel(0);

  UiBitmap* images[8] = {m_pictures[kRowSelected], m_pictures[kRowSelectedMask], m_pictures[kRow],
                         m_pictures[kRowMask],     m_pictures[kTrack],           m_pictures[kThumb],
                         m_pictures[kRowPicture],  m_pictures[kRowPictureMask]};
  m_list = new RecordingListCtrl(this, images, bg);
  const int32_t rowHeight = HasPixels(m_pictures[kRow]) ? m_pictures[kRow]->height : 40;
  // An even width: the kit's pixel routines take a 16-bit buffer's width
  // as its row length, which a DIB pads to four bytes.
  if (!m_list->Create(m_window, res, 5, 100, (width - 5) & ~1, 4 * rowHeight)) return false;
  m_list->SetFont(15, 0, kUiFontFace, 1, 0, kFormatLeft);
  m_list->SetSecondLineSize(12);
  m_list->SetFocus();
  return true;
}

int32_t RecordingPickDlg::OnDraw(HDC dc, PAINTSTRUCT*) {
  UiBitmap* bg = m_pictures[kBackground];
  if (HasPixels(bg))
    UiDrawDib(dc, bg->pixels, bg->width, bg->height, bg->bitsPerPixel, 0, 0, 0, 0, -1);
  return 1;
}

void RecordingPickDlg::CleanUp() {
  if (m_listening && m_query) m_query->RemoveListener(this);
  m_listening = false;
  // The library must not call a provider whose list is gone.
  if (m_providing) AddMediaSetPlaceProvider(nullptr);
  m_providing = false;
  delete m_list;
  m_list = nullptr;
  delete m_title;
  m_title = nullptr;
  delete m_order;
  m_order = nullptr;
  m_query.reset();
  m_source.reset();
  for (UiBitmap*& p : m_pictures) p = nullptr;
}

void RecordingPickDlg::CloseWith(INT_PTR result) {
  // The controls go with the dialog object: a close can come from inside
  // the list's own handlers.
  if (m_listening && m_query) m_query->RemoveListener(this);
  m_listening = false;
  if (m_providing) AddMediaSetPlaceProvider(nullptr);
  m_providing = false;
  EndDialog(result);
}

LRESULT RecordingPickDlg::OnLanguageChanged(LPARAM resources) {
  RenamePickHeader(resources, m_title, m_order, kHeader);
  return 0;
}

void RecordingPickDlg::OnCardRemoved(int32_t) {
  if (m_list) m_list->SetFocus();
}

int32_t RecordingPickDlg::GetCount() { return m_query ? m_query->GetCount() : 0; }

int32_t RecordingPickDlg::GetText(int32_t index, WCHAR* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  buffer[0] = 0;
  if (!m_query || m_query->GetCount() <= 0 || index < 0) return 0;
  WCHAR title[260] = {}, date[130] = {};
  m_query->GetItemName(index, 0, title, 260);
  int32_t bytes = int32_t(sizeof date);
  if (!m_query->GetItemValue(index, 0, kPropDateText, date, &bytes)) date[0] = 0;
  title[259] = 0, date[129] = 0;
  // Never more than the list's buffer, the terminator included.
  int32_t n = 0;
  for (const WCHAR* p = title; *p && n < length - 1; ++p) buffer[n++] = *p;
  if (n < length - 1) buffer[n++] = u'\n';
  for (const WCHAR* p = date; *p && n < length - 1; ++p) buffer[n++] = *p;
  buffer[n] = 0;
  return n;
}

void RecordingPickDlg::OnResultChanged(CMPtrArray*, int32_t) {
  NotifyChanged();
  if (m_list) m_list->Redraw();
}

int32_t RecordingPickDlg::BoxValue() {
  return m_order ? m_order->GetItemData(m_order->GetCurSel()) : 0;
}

void RecordingPickDlg::Rerun(int32_t sortCode) {
  if (!m_source || !m_query) return;
  m_source->SetSortOrder(sortCode);
  m_query->SetSource(m_source.get());
  NotifyChanged();
  if (m_list) {
    m_list->SetCurrentIndex(-1);
    m_list->Redraw();
    m_list->SetFocus();
  }
}

LRESULT RecordingPickDlg::OnOrderPicked(WPARAM index) {
  if (!m_order) return 0;
  const int32_t value = m_order->GetItemData(int32_t(index));
  if (value == kSortByDistance) {
    AddMediaRequest(m_window, kNavStorePosition, -1);
    return 0;
  }
  Rerun(value);
  return 0;
}

LRESULT RecordingPickDlg::OnPositionAnswer(LPARAM record) {
  const auto* answer = reinterpret_cast<const COPYDATASTRUCT*>(record);
  if (!answer || !ReadNavPlace(*answer, &m_place)) return 0;
  if (m_providing) AddMediaSetPlaceProvider(&m_place);
  PostMessageW(m_window, kMsgApplyDistance, 0, 0);
  return 1;
}

LRESULT RecordingPickDlg::OnApplyDistance() {
  // Without a usable place the list keeps its order.
  if (BoxValue() == kSortByDistance && m_place.Known()) Rerun(kSortByDistance);
  return 0;
}

LRESULT RecordingPickDlg::OnNavigate(LPARAM control) {
  if (!m_order || !m_list) return 0;
  if (control == reinterpret_cast<LPARAM>(m_order))
    m_list->SetFocus();
  else
    m_order->SetFocus();
  return 1;
}

LRESULT RecordingPickDlg::OnActivate(WPARAM state) {
  if ((state & 0xFFFF) != 0 && m_list) m_list->SetFocus();
  return 0;
}

LRESULT RecordingPickDlg::OnTimer(WPARAM id) {
  if (id != kTimerPickForeground) return 0;
  KillTimer(kTimerPickForeground);
  SetForegroundWindow(m_window);
  return 0;
}

LRESULT RecordingPickDlg::OnItemChosen() {
  if (!m_list || !m_query) return 0;
  const int32_t index = m_list->GetCurrentIndex();
  if (index < 0 || index >= m_query->GetCount()) return 0;
  WCHAR title[260] = {}, path[260] = {};
  m_query->GetItemName(index, 0, title, 260);
  if (!m_query->GetItemText(index, 0, path, 260)) return 0;
  auto preview = std::make_unique<RecordingPreviewDlg>(title, m_query->GetItemId(index), path);
  m_title->FreeBackBuffer();
  m_order->FreeBackBuffer();
  m_list->FreeBackBuffer();
  KillTimer(kTimerPickForeground);
  const INT_PTR result = preview->DoModal(AddMedia().resources, kUiDialogTemplate, m_window);
  if (m_list) {
    for (SimpleControl* c :
         {static_cast<SimpleControl*>(m_title), static_cast<SimpleControl*>(m_order),
          static_cast<SimpleControl*>(m_list)}) {
      c->CreateBackBuffer();
      c->Redraw();
    }
  }
  preview.reset();
  if (result == kResultEndRun) {
    CloseWith(kResultEndRun);
    return 0;
  }
  SetTimer(kTimerPickForeground, 2000, nullptr);
  return 0;
}
