// The photo view screen: data, the viewer component and the flows that
// leave the viewer control (menus, video, information, delete).
#include "photoview/photoviewdlg.h"

#include <cstring>

#include "ce/time.h"
#include "media/mediaquery.h"
#include "media/sys.h"
#include "media/sysfile.h"
#include "photoview/mediainfodlg.h"
#include "photoview/popupmenu.h"
#include "photoview/videoplay.h"
#include "photoview/viewerengine.h"

namespace {

// LoadBitmaps and OnShown fill m_bitmaps in this order, and the users pick by position: 0 and 1
// are the play images, 2 and 3 the shade that Information blends over its preview, 4 to 7 the
// arrows. Reordering the ids swaps pictures without any error.
constexpr int32_t kBitmapIds[8] = {1164, 1165, 1348, 1349, 1300, 1301, 1304, 1305};
constexpr int32_t kPlaceholderId = 1276;
constexpr int32_t kPhotosAndVideos = 5;
constexpr int32_t kNewestFirst = 2;

// Reads the resource module from the shared state at each call, so text asked for after a language
// change comes from the new module. An id that is not found leaves the zeroed buffer and gives an
// empty string; longer text is cut to 260 characters.
std::u16string Text(UINT id) {
  WCHAR buffer[261] = {};
  LoadStringW(PvState().resources, id, buffer, 261);
  return buffer;
}

std::unique_ptr<PhotoViewerEngine> ComponentEngine(SysCompMgr* manager) {
  return ComponentViewerEngine::Create(manager);
}

// DeleteCurrent hands this to PvDeleteItem with the viewer as self. A screen without a viewer
// passes null, which is ignored here.
void PauseViewer(void* self, int32_t resume) {
  if (auto* v = static_cast<PhotoViewer*>(self)) v->SetActive(resume);
}

}  // namespace

// With this constructor the screen makes its own list and model later, in OnInitDialog. The query
// source is owned only when the caller gave none; a source passed in stays the caller's and is not
// deleted.
PhotoViewDlg::PhotoViewDlg(SysCompMgr* manager, void* spare, CMediaLibClient* library,
                           ThumbEngineClient* engine, CMediaQuerySource* query, int32_t startIndex)
    : m_query(query),
      m_thumbs(engine),
      m_library(library),
      m_spare(spare),
      m_ownsList(1),
      m_ownsQuery(query ? 0 : 1),
      m_manager(manager),
      m_start(startIndex) {}

// The model and list belong to the caller and must outlive the screen. OnInitDialog uses them as
// they are and the query source is simply the list's own.
PhotoViewDlg::PhotoViewDlg(SysCompMgr* manager, void* spare, PhotoListModel* model,
                           PvMediaQueryList* list, int32_t startIndex)
    : m_model(model),
      m_list(list),
      m_query(list ? list->GetSource() : nullptr),
      m_spare(spare),
      m_manager(manager),
      m_start(startIndex) {}

// The viewer goes first because it was given raw pointers to the engine, the model and this
// screen. The model goes before the list it was built on, the list before its query source.
PhotoViewDlg::~PhotoViewDlg() {
  if (PvNavLink* link = PvState().link) {
    if (m_window) link->RemoveWindow(m_window);
    link->Request(m_window, kNavRequestNormalScreen, 0, nullptr);
  }
  m_viewer.reset();
  if (m_ownsList) {
    delete m_model;
    delete m_list;
  }
  if (m_ownsQuery) delete m_query;
  m_engine.reset();
}

// The viewer's path callback, with self being the screen. Here 0 means success and 1 failure,
// unlike the other helpers in this code; an item still listed whose file is gone also gives 1.
int32_t PhotoViewDlg::ItemPath(void* self, int32_t index, WCHAR* buffer, int32_t size) {
  auto* d = static_cast<PhotoViewDlg*>(self);
  if (!d->m_list || !d->m_list->GetItemText(index, 0, buffer, size)) return 1;
  return SysFileExists(buffer) ? 0 : 1;
}

// Runs at start and again after the information screen. The eight bitmaps are loaded each time,
// the placeholder only once.
void PhotoViewDlg::LoadBitmaps() {
  for (int32_t i = 0; i < 8; ++i) UiLoadResBitmap(kBitmapIds[i], &m_bitmaps[i], 16);
  if (m_placeholder) return;
  UiBitmap* art = nullptr;
  if (!UiLoadResBitmap(kPlaceholderId, &art, 16) || !art || !art->pixels) return;
  m_placeholder = std::make_unique<UiBitmap>(0, art->width, art->height, 16);
  if (m_placeholder->pixels)
    UiBlit565(reinterpret_cast<uint16_t*>(m_placeholder->pixels), art->width, art->height,
              art->pixels, art->width, art->height, 0, 0, 0, 0, art->width, art->height);
  // The pixels have been copied into m_placeholder, so the resource bitmap can be given back at
  // once.
  UiReleaseResBitmap(kPlaceholderId, 16);
  // The frame does not own its pixels: it points into m_placeholder, which must therefore stay in
  // place for as long as the viewer may show the frame.
  m_placeholderFrame = ImageFrame{kFrameFormat565,
                                  m_placeholder->width,
                                  m_placeholder->height,
                                  {m_placeholder->RowBytes()},
                                  {m_placeholder->pixels}};
}

// Builds from the bottom up: bitmaps, list and model, engine, viewer. A step that fails ends the
// dialog with -1 and returns 1. Success returns 0, the WM_INITDIALOG answer of a handler that has
// set the focus itself.
LRESULT PhotoViewDlg::OnInitDialog() {
  if (PvNavLink* link = PvState().link) link->AddWindow(m_window);
  PlaceFullScreen();
  ::GetClientRect(m_window, &m_client);
  LoadBitmaps();
  // Each object takes the one before it: the query feeds the list, the list feeds the model.
  // Without a library client there is nothing to query, so the dialog ends.
  if (m_ownsList) {
    if (!m_library) {
      EndDialog(-1);
      return 1;
    }
    if (m_ownsQuery)
      m_query = new MediaRecordQuerySource(nullptr, kPhotosAndVideos, kQueryMedia, 0, nullptr,
                                           nullptr, kNewestFirst);
    m_list = new PvMediaQueryList(m_library, m_query);
    m_list->Open();
    m_model = new PhotoListModel(m_thumbs, m_list);
  }
  if (!m_list || !m_model) {
    EndDialog(-1);
    return 1;
  }
  m_engine = ComponentEngine(m_manager);
  if (!m_engine) {
    EndDialog(-1);
    return 1;
  }
  m_viewer =
      std::make_unique<PhotoViewer>(m_engine.get(), m_model, &ItemPath, this, m_start, nullptr, 0);
  if (m_placeholder) m_viewer->SetDisplayParameters(&m_placeholderFrame);
  m_viewer->SetPlayImages(m_bitmaps[0], m_bitmaps[1]);
  m_viewer->SetArrowImages(m_bitmaps[4], m_bitmaps[5], m_bitmaps[6], m_bitmaps[7]);
  if (!m_viewer->Create(m_window, PvState().resources, 0, 0, m_client.right, m_client.bottom)) {
    // Dropping the viewer lets the null checks in the other handlers see that there is none.
    m_viewer.reset();
    EndDialog(-1);
    return 1;
  }
  m_viewer->SetFont(12, 0xFFFFFF, kUiFontFace, 1, 0, 5);
  SetForegroundWindow(m_window);
  m_viewer->SetFocus();
  // Coming up makes the screen itself the focus: the device's keys must go
  // to the viewer once it is shown.
  PostMessageW(m_window, kPhotoViewMsgFocusViewer, 0, 0);
  SetText(kPhotoViewTitle);
  return 0;
}

// Gives -1 when there is no viewer, and callers must expect that value.
int32_t PhotoViewDlg::CurrentIndex() const {
  int32_t index = -1;
  if (m_viewer) m_viewer->GetIndex(&index);
  return index;
}

void PhotoViewDlg::PostToLink(int32_t code) {
  if (PvNavLink* link = PvState().link) link->Request(m_window, code, 0, nullptr);
}

void PhotoViewDlg::OnLeftKeyDown() {
  if (m_viewer) m_viewer->Previous();
}
void PhotoViewDlg::OnRightKeyDown() {
  if (m_viewer) m_viewer->Next();
}

// The navigation program's full screen belongs to a running slideshow only, so it is given up
// while this screen is hidden and asked for again in OnShown.
LRESULT PhotoViewDlg::OnHidden() {
  if (PvState().link && m_viewer && m_viewer->IsSlideshowRunning())
    PostToLink(kNavRequestNormalScreen);
  return 0;
}

LRESULT PhotoViewDlg::OnShown() {
  if (PvState().link && m_viewer && m_viewer->IsSlideshowRunning())
    PostToLink(kNavRequestFullScreen);
  for (int32_t i = 0; i < 8; ++i) UiLoadResBitmap(kBitmapIds[i], &m_bitmaps[i], 16);
  return 0;
}

// The message carries the new resource module. It is stored in the shared state, where Text finds
// it, and handed to the viewer as well, which got its own copy of the handle at Create.
LRESULT PhotoViewDlg::OnLanguageChanged(LPARAM module) {
  PvState().resources = reinterpret_cast<HINSTANCE>(module);
  if (m_viewer) m_viewer->SetInstance(PvState().resources);
  return 0;
}

int32_t PhotoViewDlg::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam,
                                         LRESULT* result) {
  switch (message) {
    case WM_INITDIALOG:
      // The base handles the message first; its result is then replaced by the one from
      // OnInitDialog.
      SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
      *result = OnInitDialog();
      return 1;
    // Key releases end here and do not reach the base class.
    case WM_KEYUP: *result = 0; return 1;
    case kPhotoViewerMsgMenu: *result = OnMenu(wParam); return 1;
    case kPhotoViewerMsgPlay: *result = OnPlay(int32_t(lParam)); return 1;
    case kPhotoViewerMsgSlideshow: *result = OnSlideshow(wParam); return 1;
    case WM_ACTIVATE:
      // Not WA_INACTIVE: the viewer takes the keys.
      if (LOWORD(wParam) != 0 && m_viewer) m_viewer->SetFocus();
      *result = 0;
      return 1;
    case kPhotoViewMsgFocusViewer:
      if (m_viewer) m_viewer->SetFocus();
      *result = 0;
      return 1;
    case WM_COPYDATA: *result = OnCopyData(wParam, lParam); return 1;
    case kPhotoViewMsgActive:
      if (m_viewer) m_viewer->SetActive(int32_t(wParam));
      *result = 0;
      return 1;
    default: return SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
  }
}

// Stores the count that OnMenu asked for. Anything PvNavAnswer does not accept returns 0 and
// leaves m_linkAnswer alone; a negative count is stored as 0.
LRESULT PhotoViewDlg::OnCopyData(WPARAM sender, LPARAM data) {
  // Only the navigation program's answer, and only whole.
  const void* record =
      PvNavAnswer(PvState().link, sender, data, kNavAnswerCount, kNavAnswerCountBytes);
  if (!record) return 0;
  int32_t count = 0;
  std::memcpy(&count, record, 4);
  m_linkAnswer = count > 0 ? count : 0;
  return 1;
}

INT_PTR PhotoViewDlg::RunMenu(PopupMenuDialog* menu) { return menu->Run(m_window); }

LRESULT PhotoViewDlg::OnMenu(WPARAM type) {
  // Cleared before the request so that an answer for an earlier item cannot count for this one.
  // The new answer arrives through OnCopyData and matters only if it is there before the menu is
  // filled; otherwise 0 stands.
  m_linkAnswer = 0;
  const int32_t index = CurrentIndex();
  if (PvNavLink* link = PvState().link)
    link->Request(m_window, kNavRequestCount, m_list->GetItemId(index), nullptr);
  if (m_model->GetCount() <= 0) return 0;
  const bool video = type == WPARAM(kThumbItemVideo);
  PopupMenuDialog menu(PvState().resources, Text(video ? 222 : 218).c_str(), 29, 80);
  if (video) {
    menu.AddItem(Text(228).c_str(), kPhotoMenuInfo, 0);
    menu.AddItem(Text(229).c_str(), kPhotoMenuShowPlaces, 0);
    menu.AddItem(Text(230).c_str(), kPhotoMenuAttach, 0);
    menu.AddItem(Text(231).c_str(), kPhotoMenuDeleteVideo, 0);
  } else {
    menu.AddItem(Text(224).c_str(), kPhotoMenuInfo, 0);
    menu.AddItem(Text(225).c_str(), kPhotoMenuShowPlaces, 0);
    menu.AddItem(Text(226).c_str(), kPhotoMenuAttach, 0);
    menu.AddItem(Text(227).c_str(), kPhotoMenuDeletePhoto, 0);
  }
  // Positions count from 0, so 2 is the attach entry in both menus. It gets state 0 when the
  // navigation program reported no count above zero.
  if (m_linkAnswer < 1) menu.SetItemState(2, 0);
  const INT_PTR choice = RunMenu(&menu);
  // The link is read again because the menu has been running its own message loop since the first
  // read.
  PvNavLink* link = PvState().link;
  switch (choice) {
    case kPhotoMenuInfo: Information(); break;
    case kPhotoMenuShowPlaces:
      if (link) link->Request(m_window, kNavRequestShowPlaces, m_list->GetItemId(index), nullptr);
      break;
    case kPhotoMenuAttach:
      if (link) link->Request(m_window, kNavRequestAttachTo, m_list->GetItemId(index), nullptr);
      break;
    case kPhotoMenuDeleteVideo:
    case kPhotoMenuDeletePhoto: DeleteCurrent(); break;
    default: break;
  }
  return 0;
}

// Only IDOK counts as consent; closing the question in another way leaves the music playing.
int32_t PhotoViewDlg::AskMusicStop() {
  return UiShowQuestionDialog(m_window, PvState().resources, Text(527).c_str(), Text(528).c_str(),
                              1, 0) == IDOK;
}

INT_PTR PhotoViewDlg::RunVideo(VideoPlayDlg* view) {
  return view->DoModal(PvState().resources, kUiDialogTemplate, m_window);
}

INT_PTR PhotoViewDlg::RunInformation(SimpleDialog* screen) {
  return screen->DoModal(PvState().resources, kUiDialogTemplate, m_window);
}

// Hands the screen to a modal video view and takes it back afterwards. Refusing to stop the music,
// or a file that is missing, returns before the viewer has been touched.
LRESULT PhotoViewDlg::OnPlay(int32_t index) {
  if (PvMusicLink* music = PvState().music; music && music->GetState() == 1) {
    if (!AskMusicStop()) return 0;
    music->Stop();
    // Blocks this thread for 300 ms between stopping the music and opening the video player.
    Sleep(300);
  }
  WCHAR path[260] = {};
  if (!m_list->GetItemText(index, 0, path, 260) || !SysFileExists(path)) return 0;
  VideoQueryClipList clips(m_list);
  int32_t at = index, fullScreen = 0;
  {
    // The inner block destroys the view before the viewer resumes. Its destructor closes the
    // player and also requests the normal screen, so the final screen request has to come after
    // the block. The index and full screen state are copied out because the view is gone by then.
    VideoPlayDlg view(PvState().resources, m_manager, &clips, index);
    view.View().SetNavLink(PvState().link);
    view.View().SetFullScreen(m_viewer->IsSlideshowRunning());
    m_viewer->SetActive(0);
    PostToLink(kNavRequestNormalScreen);
    PostToLink(kNavRequestVideoStart);
    RunVideo(&view);
    PostToLink(kNavRequestVideoEnd);
    m_viewer->SetFocus();
    at = view.View().ListIndex();
    fullScreen = view.View().FullScreen();
  }
  // The user may have stepped to other clips, so the viewer moves to the last one shown. A video
  // left in full screen continues as a slideshow.
  m_viewer->SetIndex(at);
  m_viewer->SetActive(1);
  m_viewer->SetSlideshow(fullScreen);
  // Asks the viewer rather than using fullScreen, so the request matches whether the slideshow
  // really runs.
  PostToLink(m_viewer->IsSlideshowRunning() ? kNavRequestFullScreen : kNavRequestNormalScreen);
  return 0;
}

LRESULT PhotoViewDlg::OnSlideshow(WPARAM running) {
  PostToLink(running == 1 ? kNavRequestFullScreen : kNavRequestNormalScreen);
  return 0;
}

// The preview is taken before the viewer is paused and the modal screen opens. It is a local
// passed by address, which works because RunInformation returns only after the screen has closed.
void PhotoViewDlg::Information() {
  const int32_t index = CurrentIndex();
  if (!m_viewer || index < 0 || index >= m_list->GetCount()) return;
  // The preview: what the viewer shows now, with the screen's shade over it.
  UiBitmap preview(-1, m_client.right, m_client.bottom, 16);
  if (preview.pixels && m_viewer->Frame()->planes[0]) {
    const ImageFrame* f = m_viewer->Frame();
    UiBlit565(reinterpret_cast<uint16_t*>(preview.pixels), preview.width, preview.height,
              f->planes[0], f->width, f->height, 0, 0, 0, 0, f->width, f->height);
    if (m_bitmaps[2] && m_bitmaps[3])
      UiAlphaBlend(reinterpret_cast<uint16_t*>(preview.pixels), 0, 0, preview.width, preview.height,
                   m_bitmaps[2], m_bitmaps[3], 0, 0, -1, -1);
  }
  PvMediaInfo info{};
  const int32_t type = m_model->GetItemType(index);
  WCHAR path[260] = {};
  m_list->GetItemText(index, 0, path, 260);
  info.fileSize = int32_t(SysGetFileSizeByName(path));
  // Width, height and duration as the catalogue read them from the file.
  auto value = [&](uint32_t property) {
    int32_t v = 0, n = 4;
    // A property that cannot be read counts as 0, so the information screen still opens.
    return m_list->GetItemValue(index, 0, property, &v, &n) ? v : 0;
  };
  info.width = value(0xDC87);
  info.height = value(0xDC88);
  if (type == kThumbItemVideo)
    info.duration = value(0xDC89);
  else
    info.bitsPerPixel = 24;
  MediaInfoDlg screen(m_list, index, PvState().resources, &preview, info, type == kThumbItemImage);
  m_viewer->SetActive(0);
  PostToLink(kNavRequestNormalScreen);
  RunInformation(&screen);
  m_viewer->SetFocus();
  LoadBitmaps();
  // Without a card the viewer stays inactive, as set before the information screen ran.
  if (PvState().cardPresent == 1) m_viewer->SetActive(1);
  m_viewer->SetFocus();
  PostToLink(m_viewer->IsSlideshowRunning() ? kNavRequestFullScreen : kNavRequestNormalScreen);
}

int32_t PhotoViewDlg::Ask(UINT title, UINT text) {
  return UiShowQuestionDialog(m_window, PvState().resources, Text(title).c_str(),
                              Text(text).c_str(), 1, 0) == IDOK;
}

void PhotoViewDlg::Tell(UINT title, UINT text) {
  UiShowMessageDialog(m_window, PvState().resources, Text(title).c_str(), Text(text).c_str(), 0, 0);
}

void PhotoViewDlg::TellMissing() {
  UiShowQuestionDialog(m_window, PvState().resources, u"Delete Failed",
                       u"Delete failed. Make sure the file exsit!", 0, 0);
}

// Asks nothing itself: PvDeleteItem receives this screen, the window and the PauseViewer callback
// with its viewer. An index the model rejects deletes nothing.
void PhotoViewDlg::DeleteCurrent() {
  const int32_t index = CurrentIndex();
  if (!m_model->IsValidIndex(index)) return;
  PvDeleteItem(m_list, index, PvState().link, m_window, this, &PauseViewer, m_viewer.get());
}
