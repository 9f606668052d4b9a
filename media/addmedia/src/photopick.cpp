// The photo pick list.
#include "photopick.h"

#include "pickheader.h"
#include "photopickview.h"
#include "photoview/popupmenu.h"

namespace {

// A position in this table is a slot in m_pictures, and the enum below names those slots, so an id
// added or moved here shifts the later names. kBox is 17, which makes entries 17 to 26 the ten
// pictures of the order box.
constexpr int32_t kPictureIds[27] = {1245, 1342, 1373, 1364, 1368, 1127, 1128, 1126, 1129,
                                     1276, 1277, 1372, 1374, 1286, 1287, 1345, 1346, 1074,
                                     1075, 1057, 1058, 1272, 1077, 1076, 1060, 1059, 1273};
enum {
  kTitleBar,
  kBackground,
  kVideoOverlay,
  kTrack,
  kThumb,
  // Slots 5 to 8 are loaded with the rest but have no name here, hence the jump from 4 to 9.
  kPlaceholder = 9,
  kPlaceholderMask,
  kVideoPlaceholder,
  kVideoPlaceholderMask,
  kCheck,
  kCheckMask,
  kSelection,
  kSelectionMask,
  kBox,  // ten pictures of the order box from here
};
constexpr UINT kFormatLeft = 4, kFormatRight = 6;
constexpr PickHeaderTexts kHeader = {109, {112, 113, 111}};
constexpr INT_PTR kResultEndRun = 1001;
// Posted by the dialog to itself, from OnPositionAnswer to OnApplyDistance.
constexpr UINT kMsgApplyDistance = 0x52D;

bool HasPixels(const UiBitmap* b) { return b && b->pixels; }

// Fits a method without arguments to the handler signature of the message map. The method is a
// template argument, so the map row needs no extra data. The cast from void* is unchecked: the
// rows fit objects of this class and nothing else.
template <LRESULT (PhotoPickListDlg::*F)()>
LRESULT Call0(void* o, WPARAM, LPARAM) {
  return (static_cast<PhotoPickListDlg*>(o)->*F)();
}
LRESULT Init(void* o, WPARAM, LPARAM) { return static_cast<PhotoPickListDlg*>(o)->OnInitDialog(); }
// Activation opens the view with its item menu; a tap, through Tapped, opens it without.
LRESULT Activated(void* o, WPARAM, LPARAM) {
  return static_cast<PhotoPickListDlg*>(o)->OpenItem(1);
}
LRESULT Tapped(void* o, WPARAM, LPARAM) { return static_cast<PhotoPickListDlg*>(o)->OpenItem(0); }
LRESULT Picked(void* o, WPARAM w, LPARAM) {
  return static_cast<PhotoPickListDlg*>(o)->OnOrderPicked(w);
}
LRESULT Answer(void* o, WPARAM, LPARAM l) {
  return static_cast<PhotoPickListDlg*>(o)->OnPositionAnswer(l);
}
LRESULT Navigate(void* o, WPARAM, LPARAM l) {
  return static_cast<PhotoPickListDlg*>(o)->OnNavigate(l);
}
LRESULT Activate(void* o, WPARAM w, LPARAM) {
  return static_cast<PhotoPickListDlg*>(o)->OnActivate(w);
}
LRESULT Model(void* o, WPARAM w, LPARAM l) {
  return static_cast<PhotoPickListDlg*>(o)->OnModelMessage(w, l);
}
LRESULT One(void*, WPARAM, LPARAM) { return 1; }
LRESULT Zero(void*, WPARAM, LPARAM) { return 0; }

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, Init),
    UI_MAP_MESSAGE(kPvMsgThumbSelected, (Call0<&PhotoPickListDlg::OnCurrentChanged>)),
    UI_MAP_MESSAGE(kPvMsgThumbActivated, Activated),
    UI_MAP_MESSAGE(kPickMsgTapped, Tapped),
    UI_MAP_MESSAGE(kMsgOpenItem, Tapped),
    UI_MAP_MESSAGE(kUiMsgNavigate, Navigate),
    UI_MAP_MESSAGE(WM_SETFOCUS, (Call0<&PhotoPickListDlg::OnFocus>)),
    UI_MAP_MESSAGE(kUiMsgLabelClicked, One),
    UI_MAP_MESSAGE(kComboClosed, Zero),
    UI_MAP_MESSAGE(kComboPicked, Picked),
    UI_MAP_MESSAGE(WM_COPYDATA, Answer),
    UI_MAP_MESSAGE(kMsgApplyDistance, (Call0<&PhotoPickListDlg::OnApplyDistance>)),
    UI_MAP_MESSAGE(WM_ACTIVATE, Activate),
    UI_MAP_MESSAGE(kMsgPhotoModel, Model),
    UI_MAP_LAST,
};

}  // namespace

const UiMessageMap PhotoPickListDlg::s_messageMap = {&SimpleDialog::s_messageMap, kRows};
const UiMessageMap* PhotoPickListDlg::GetMessageMap() const { return &s_messageMap; }

PhotoPickListDlg::PhotoPickListDlg(CMediaLibClient* library, ThumbEngineClient* thumbs)
    : m_library(library), m_thumbs(thumbs) {}

// m_window is still needed to sign off from the navigation link, and the grid has to go before the
// model whose raw pointer it was given.
PhotoPickListDlg::~PhotoPickListDlg() {
  if (AddMedia().navLink && m_window) AddMedia().navLink->RemoveWindow(m_window);
  DeleteControls();
  // The grid leaves the model, the model its list, the list the library.
  m_model.reset();
  m_query.reset();
  m_source.reset();
  // The provider was given the address of m_place, which ends with this object.
  AddMediaSetPlaceProvider(nullptr);
}

// A failure ends the dialog with -1 and leaves the later members null. Messages can still arrive
// then, which is why the handlers test their pointers.
LRESULT PhotoPickListDlg::OnInitDialog() {
  if (AddMedia().navLink) AddMedia().navLink->AddWindow(m_window);
  PlaceFullScreen();
  ::GetClientRect(m_window, &m_client);
  bool all = true;
  // The load stands before "&& all", so the remaining pictures are still tried after one has
  // failed.
  for (int32_t i = 0; i < 27; ++i)
    all = UiLoadResBitmap(kPictureIds[i], &m_pictures[i], 16) == 1 && all;
  // The query gets a bare pointer to the source and the model one to the query, so they are made
  // in this order and released in the reverse one.
  m_source.reset(PickQuerySource::PhotosAndVideos(kSortByDate));
  m_query = std::make_unique<PvMediaQueryList>(m_library, m_source.get());
  if (!all || !m_query->Open()) {
    EndDialog(-1);
    return 0;
  }
  AddMediaSetPlaceProvider(&m_place);
  m_model = std::make_unique<PhotoListModel>(m_thumbs, m_query.get());
  if (!BuildControls()) {
    EndDialog(-1);
    return 0;
  }
  SetText(u"LumivexPhotoListWndAddMedia");
  return 0;
}

// Stops at the first control that fails. Those already made stay in their members, where
// DeleteControls finds them.
bool PhotoPickListDlg::BuildControls() {
  HINSTANCE res = AddMedia().resources;
  UiBitmap* bg = m_pictures[kBackground];
  const int32_t width = m_client.right - m_client.left;
  const int32_t height = m_client.bottom - m_client.top;
  UiBitmap* bar = m_pictures[kTitleBar];
  if (!BuildPickTitle(m_title, m_window, res, bg, bar, width, kHeader.title)) return false;
  // The item labels stay hidden while the order box is shown.
  m_name = new SimpleLabel(bg, 0);
  if (!m_name->Create(m_window, res, 10, 50, width / 2, 18)) return false;
  m_name->SetFont(12, 0, kUiFontFace, 1, 0, kFormatLeft);
  m_name->Show(SW_HIDE);
  m_date = new SimpleLabel(bg, 0);
  if (!m_date->Create(m_window, res, width / 2, 50, width / 2 - 10, 18)) return false;
  m_date->SetFont(12, 0, kUiFontFace, 1, 0, kFormatRight);
  m_date->Show(SW_HIDE);

  // The position here is the row in the order box, so it must agree with the selection set below:
  // date 0, distance 1, name 2.
  const int32_t sorts[3] = {kSortByDate, kSortByDistance, kSortByName};
  if (!BuildPickOrder(m_order, m_window, res, &m_pictures[kBox], bg, kHeader, sorts)) return false;
  const int32_t sort = m_source->SortOrder();
  m_order->SetCurSel(sort == kSortByName ? 2 : sort == kSortByDistance ? 1 : 0);

  m_grid = new PickThumbnailView(m_model.get(), m_pictures[kPlaceholder],
                                 m_pictures[kPlaceholderMask], m_pictures[kVideoPlaceholder],
                                 m_pictures[kVideoPlaceholderMask], m_pictures[kVideoOverlay],
                                 m_pictures[kSelection], m_pictures[kSelectionMask],
                                 m_pictures[kTrack], m_pictures[kThumb], bg, 0xF);
  // The grid starts below the header and leaves 23 pixels at the bottom: with a height of 480 it
  // is 364 high and ends at 457.
  if (!m_grid->Create(m_window, res, 0, 93, width, height - 116)) return false;
  m_grid->SetFont(15, 0, kUiFontFace, 1, 0, kFormatLeft);
  m_grid->SetCheckImage(m_pictures[kCheck], m_pictures[kCheckMask]);
  m_grid->Show(SW_SHOW);
  m_grid->SetFocus();
  return true;
}

void PhotoPickListDlg::DeleteControls() {
  delete m_grid;
  m_grid = nullptr;
  // The loop takes the addresses of the members, so the members themselves become null and a
  // second call does no harm.
  for (SimpleLabel** l : {&m_title, &m_name, &m_date}) {
    delete *l;
    *l = nullptr;
  }
  delete m_order;
  m_order = nullptr;
}

int32_t PhotoPickListDlg::OnDraw(HDC dc, PAINTSTRUCT*) {
  UiBitmap* bg = m_pictures[kBackground];
  if (HasPixels(bg))
    UiDrawDib(dc, bg->pixels, bg->width, bg->height, bg->bitsPerPixel, 0, 0, 0, 0, -1);
  return 1;
}

LRESULT PhotoPickListDlg::OnLanguageChanged(LPARAM resources) {
  RenamePickHeader(resources, m_title, m_order, kHeader);
  return 0;
}

// The list takes the keyboard focus back for the grid.
void PhotoPickListDlg::OnCardRemoved(int32_t) {
  if (m_grid) m_grid->SetFocus();
}

// Splits the model's text in place at the first line break: "sea.jpg\n1 May" gives the name
// "sea.jpg" and the date "1 May". Without a break the date points at the terminator and its label
// becomes empty.
LRESULT PhotoPickListDlg::OnCurrentChanged() {
  if (!m_grid || !m_model || !m_name || !m_date) return 0;
  WCHAR text[260] = {};
  m_model->GetItemText(m_grid->GetSelection(), text, 260);
  WCHAR* date = text;
  while (*date && *date != u'\n') ++date;
  if (*date) *date++ = 0;
  m_name->SetText(text);
  m_date->SetText(date);
  return 0;
}

// Runs the view as a modal dialog on the list's own query, so an index means the same item in
// both. Returns 0 if there is no valid selection.
LRESULT PhotoPickListDlg::OpenItem(int32_t withMenu) {
  if (!m_grid || !m_query) return 0;
  const int32_t index = m_grid->GetSelection();
  if (index < 0 || index >= m_query->GetCount()) return 0;
  INT_PTR result;
  int32_t last;
  {
    PhotoPickViewDlg view(AddMedia().manager, m_query.get(), index, withMenu);
    result = view.DoModal(AddMedia().resources, kUiDialogTemplate, m_window);
    // Read inside the block, because the view is destroyed at its end.
    last = view.CurrentIndex();
  }
  // The view's "end the run" result is passed on, so that the list closes with it.
  if (result == kResultEndRun) {
    EndDialog(kResultEndRun);
    return 1;
  }
  // Messages were handled while the view was open, so the grid and the index are tested again. The
  // selection then follows the item last seen in the view.
  if (m_grid) {
    if (last >= 0 && last < m_query->GetCount()) m_grid->SetSelection(last);
    m_grid->Invalidate(nullptr, FALSE);
    m_grid->SetFocus();
  }
  return 1;
}

LRESULT PhotoPickListDlg::ItemMenu() {
  if (!m_grid || !m_query) return 0;
  const int32_t index = m_grid->GetSelection();
  if (index < 0 || index >= m_query->GetCount()) return 0;
  WCHAR path[260] = {};
  m_query->GetItemText(index, 0, path, 260);
  const bool video = PvItemTypeOfPath(path) == kThumbItemVideo;
  INT_PTR choice;
  {
    // The block destroys the menu before the choice is acted on.
    PopupMenuDialog menu(AddMedia().resources, AddMediaText(243).c_str(), 29, 100);
    menu.AddItem(AddMediaText(video ? 531 : 280).c_str(), 1000, 0);
    menu.AddItem(AddMediaText(281).c_str(), 1001, 0);
    menu.AddItem(AddMediaText(282).c_str(), 1002, 0);
    choice = menu.Run(m_window);
  }
  const int32_t id = m_query->GetItemId(index);
  // 1001 is a menu choice here and leaves the list open. It is not the dialog result
  // kResultEndRun, which has the same number.
  switch (choice) {
    case 1000:
      AddMediaRequest(m_window, kNavAttachAndFinish, id);
      EndDialog(kResultEndRun);
      break;
    case 1001: AddMediaRequest(m_window, kNavAttachAndContinue, id); break;
    case 1002: EndDialog(kResultEndRun); break;
    default: break;
  }
  return 1;
}

// The sort code stored with the selected row, not the row number; 0 without a box.
int32_t PhotoPickListDlg::BoxValue() {
  return m_order ? m_order->GetItemData(m_order->GetCurSel()) : 0;
}

// The query is handed the same source object again, so the new order has to be set on it first.
void PhotoPickListDlg::Rerun(int32_t sortCode) {
  if (!m_source || !m_query) return;
  m_source->SetSortOrder(sortCode);
  m_query->SetSource(m_source.get());
}

// Name and date are applied at once. Distance needs a position first: the request is answered by
// WM_COPYDATA, OnPositionAnswer stores the place and posts kMsgApplyDistance, and OnApplyDistance
// reorders the list. Until then the old order stays.
LRESULT PhotoPickListDlg::OnOrderPicked(WPARAM index) {
  if (!m_order) return 0;
  const int32_t value = m_order->GetItemData(int32_t(index));
  if (value == kSortByDistance)
    AddMediaRequest(m_window, kNavStorePosition, -1);
  else
    Rerun(value);
  return 0;
}

LRESULT PhotoPickListDlg::OnPositionAnswer(LPARAM record) {
  const auto* answer = reinterpret_cast<const COPYDATASTRUCT*>(record);
  if (!answer || !ReadNavPlace(*answer, &m_place)) return 0;
  AddMediaSetPlaceProvider(&m_place);
  // Posted, not called: the sender of WM_COPYDATA waits until this handler returns and should not
  // wait for the query as well.
  PostMessageW(m_window, kMsgApplyDistance, 0, 0);
  return 1;
}

// The box is read again because another order may have been picked since the position was asked
// for.
LRESULT PhotoPickListDlg::OnApplyDistance() {
  // Without a usable place the list keeps its order.
  if (BoxValue() == kSortByDistance && m_place.Known()) {
    Rerun(kSortByDistance);
    if (m_grid) m_grid->SetFocus();
  }
  return 0;
}

// Moves the focus between two stops: from the order box to the grid, and from anything else to the
// order box. The control arrives as its object pointer.
LRESULT PhotoPickListDlg::OnNavigate(LPARAM control) {
  if (!m_order || !m_grid) return 0;
  if (control == reinterpret_cast<LPARAM>(m_order))
    m_grid->SetFocus();
  else
    m_order->SetFocus();
  return 1;
}

// The order box comes first; the grid gets the focus if there is no box.
LRESULT PhotoPickListDlg::OnFocus() {
  if (m_order)
    m_order->SetFocus();
  else if (m_grid)
    m_grid->SetFocus();
  return 0;
}

LRESULT PhotoPickListDlg::OnActivate(WPARAM state) {
  // The low word of WM_ACTIVATE's wParam is the activation state, 0 when the window is being
  // deactivated. The high word tells whether it is minimized and must not count.
  if ((state & 0xFFFF) != 0 && m_grid) m_grid->SetFocus();
  return 0;
}

LRESULT PhotoPickListDlg::OnModelMessage(WPARAM active, LPARAM argument) {
  // The host's suspend (0) and resume (1) notice: the thumbnail engine is
  // let go over the suspension and made again after it.
  if (m_model) m_model->SetActive(int32_t(active), int32_t(argument));
  // Redrawn on resume, but not on suspend, when the engine has just been let go.
  if (active && m_grid) m_grid->Invalidate(nullptr, FALSE);
  return 1;
}
