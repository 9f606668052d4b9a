// The add-media menu and its camera launch.
#include "menu.h"

#include <memory>

#include "media/sysfile.h"
#include "photopick.h"
#include "addmedia/picksource.h"
#include "recpick.h"

namespace {

// Runs a modal menu whose five buttons open a pick list, the recorder or the camera. The pick
// lists and the recorder are modal and answer 1001 when the whole run is to end. The camera
// instead stays open beside the menu and reports through CameraCallback, which posts
// kMsgCameraResult; OnCameraResult then closes it and sends the attach requests. While another
// screen is up the controls go without their back buffers. Library changes are posted to the
// window too, so UpdateButtons recounts the media on the window's own thread.
constexpr UINT kMsgLibraryChanged = WM_USER + 0x411;
// In the order of the enum below, which indexes m_pictures: kTitleBar is 1, so it loads picture
// 1245.
constexpr int32_t kPictureIds[6] = {1342, 1245, 1119, 1120, 1121, 1122};
enum { kBackground, kTitleBar, kPressed, kNormal, kNormalMask, kPressedMask };
constexpr int32_t kResultEndRun = 1001;
constexpr UINT kFormatLeft = 4;

struct ButtonPlace {
  int32_t text, y;
};
// Indexed by AddMediaMenuDlg::Button, so the order must match that enum: kTakePhoto is 2 and gets
// text 277 at y 160.
constexpr ButtonPlace kButtonPlaces[5] = {
    {102, 67}, {276, 105}, {277, 160}, {278, 197}, {279, 236}};

LRESULT Clicked(void* o, WPARAM, LPARAM l) {
  return static_cast<AddMediaMenuDlg*>(o)->OnButtonClicked(l);
}
LRESULT Timer(void* o, WPARAM w, LPARAM) { return static_cast<AddMediaMenuDlg*>(o)->OnTimer(w); }
LRESULT CameraResult(void* o, WPARAM w, LPARAM l) {
  return static_cast<AddMediaMenuDlg*>(o)->OnCameraResult(w, l);
}
// The navigation link forwards copy-data to listed windows; the menu has no use for the content
// and just reports it as handled.
LRESULT CopyData(void*, WPARAM, LPARAM) { return 1; }
LRESULT LibraryChanged(void* o, WPARAM, LPARAM) {
  return static_cast<AddMediaMenuDlg*>(o)->OnLibraryChanged();
}
LRESULT Init(void* o, WPARAM, LPARAM) { return static_cast<AddMediaMenuDlg*>(o)->OnInitDialog(); }

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, Init),
    UI_MAP_MESSAGE(kUiMsgButtonClicked, Clicked),
    UI_MAP_MESSAGE(WM_COPYDATA, CopyData),
    UI_MAP_MESSAGE(WM_TIMER, Timer),
    UI_MAP_MESSAGE(kMsgCameraResult, CameraResult),
    UI_MAP_MESSAGE(kMsgLibraryChanged, LibraryChanged),
    UI_MAP_LAST,
};

// The camera hands its file path in a buffer of MAX_PATH characters: the
// copy stays inside it and needs its terminator there.
bool CopyCameraPath(LPARAM data, WCHAR (&path)[MAX_PATH]) {
  const auto* given = reinterpret_cast<const WCHAR*>(data);
  if (!given) return false;
  for (size_t i = 0; i < MAX_PATH; ++i) {
    path[i] = given[i];
    // An empty path ends at i = 0 and counts as no path.
    if (!given[i]) return i > 0;
  }
  // No terminator within 260 characters: the longest path accepted has 259.
  return false;
}

}  // namespace

const UiMessageMap AddMediaMenuDlg::s_messageMap = {&SimpleDialog::s_messageMap, kRows};
const UiMessageMap* AddMediaMenuDlg::GetMessageMap() const { return &s_messageMap; }

AddMediaMenuDlg::AddMediaMenuDlg(HMODULE* cameraSlot) : m_cameraSlot(cameraSlot) {}

AddMediaMenuDlg::~AddMediaMenuDlg() {
  if (AddMedia().navLink && m_window) AddMedia().navLink->RemoveWindow(m_window);
  // m_listening is set only after AddListener ran, so a menu whose pictures or controls failed
  // removes nothing.
  if (m_listening && AddMedia().library) AddMedia().library->RemoveListener(this);
  DeleteControls();
  // The camera holds this object as its callback's user value, so it is told to close before the
  // object is gone. The pointer is null if no launch got as far as binding the library.
  if (m_cameraUninit) m_cameraUninit(0, 1);
}

LRESULT AddMediaMenuDlg::OnInitDialog() {
  if (AddMedia().navLink) AddMedia().navLink->AddWindow(m_window);
  PlaceFullScreen();
  ::GetClientRect(m_window, &m_client);
  if (!LoadPictures() || !BuildControls()) return 0;
  if (AddMedia().library) {
    AddMedia().library->AddListener(this);
    m_listening = true;
  }
  UpdateButtons();
  return 0;
}

bool AddMediaMenuDlg::LoadPictures() {
  bool all = true;
  // The load stands left of the && so that the remaining pictures are still tried after one fails.
  for (int32_t i = 0; i < 6; ++i)
    all = UiLoadResBitmap(kPictureIds[i], &m_pictures[i], 16) == 1 && all;
  return all;
}

bool AddMediaMenuDlg::BuildControls() {
  UiBitmap* bg = m_pictures[kBackground];
  HINSTANCE res = AddMedia().resources;
  auto label = [&](SimpleLabel*& out, int32_t text, int32_t y, int32_t height, int32_t size,
                   COLORREF colour) {
    // Stored in the member before Create, so DeleteControls frees the label even when Create
    // fails.
    out = new SimpleLabel(bg, 0);
    if (!out->Create(m_window, res, 0, y, 240, height)) return false;
    out->SetFont(size, colour, kUiFontFace, 1, 0, kFormatLeft);
    out->SetMargins(0, 5, 0, 0);
    out->SetText(AddMediaText(text).c_str());
    return true;
  };
  if (!label(m_title, 274, 23, 22, 15, 0xFFFFFF)) return false;
  m_title->SetImage(m_pictures[kTitleBar], nullptr, 0);
  if (!label(m_existing, 238, 48, 20, 13, 0)) return false;
  if (!label(m_new, 275, 140, 20, 13, 0)) return false;
  for (int32_t i = 0; i < 5; ++i) {
    // The third-state pair is the normal pair.
    m_buttons[i] = new SimpleBmpButton(m_pictures[kPressed], m_pictures[kPressedMask],
                                       m_pictures[kNormal], m_pictures[kNormalMask],
                                       m_pictures[kNormal], m_pictures[kNormalMask], bg, 12);
    // A failure here leaves the later entries of m_buttons null; UpdateButtons checks for that
    // before touching them.
    if (!m_buttons[i]->Create(m_window, res, 3, kButtonPlaces[i].y, 225, 33)) return false;
    m_buttons[i]->SetFont(13, 0, kUiFontFace, 1, 0, kFormatLeft);
    m_buttons[i]->SetMargins(0, 5, 0, 0);
    m_buttons[i]->SetText(AddMediaText(kButtonPlaces[i].text).c_str());
  }
  m_buttons[kPickPhoto]->SetFocus();
  return true;
}

void AddMediaMenuDlg::DeleteControls() {
  for (SimpleLabel** l : {&m_title, &m_existing, &m_new}) {
    delete *l;
    *l = nullptr;
  }
  for (SimpleBmpButton*& b : m_buttons) {
    delete b;
    b = nullptr;
  }
  m_remembered = nullptr;
}

// Drops the drawing memory while another screen covers the menu; the controls themselves stay
// alive. Each call needs a later RestoreBuffers unless the menu is closing.
void AddMediaMenuDlg::ReleaseBuffers() {
  for (SimpleLabel* l : {m_title, m_existing, m_new})
    if (l) l->FreeBackBuffer();
  for (SimpleBmpButton* b : m_buttons)
    if (b) b->FreeBackBuffer();
}

void AddMediaMenuDlg::RestoreBuffers() {
  for (SimpleLabel* l : {m_title, m_existing, m_new})
    if (l) {
      l->CreateBackBuffer();
      l->Redraw();
    }
  for (SimpleBmpButton* b : m_buttons)
    if (b) {
      b->CreateBackBuffer();
      b->Redraw();
    }
}

void AddMediaMenuDlg::Close() {
  // The controls go with the dialog object: a close can come from inside
  // one of their own handlers (a button passing the back key on).
  for (UiBitmap*& p : m_pictures) p = nullptr;
  EndDialog(0);
}

LRESULT AddMediaMenuDlg::OnLanguageChanged(LPARAM resources) {
  // Stored in the shared state first, because dialogs opened later from this menu take their
  // resources from there.
  AddMedia().resources = reinterpret_cast<HINSTANCE>(resources);
  SimpleLabel* labels[3] = {m_title, m_new, m_existing};
  const int32_t texts[3] = {274, 275, 238};
  for (int32_t i = 0; i < 3; ++i)
    if (labels[i]) labels[i]->SetText(AddMediaText(texts[i]).c_str());
  for (int32_t i = 0; i < 5; ++i)
    if (m_buttons[i]) m_buttons[i]->SetText(AddMediaText(kButtonPlaces[i].text).c_str());
  return 0;
}

void AddMediaMenuDlg::OnChange(CMediaLibClient*, intptr_t, int32_t reason) {
  if (reason == kMediaReasonCurrent || !m_window) return;
  // The library's events may come from its own thread: the buttons change
  // on the window's, once for a burst of events.
  if (!m_libraryChangePosted.exchange(true)) PostMessageW(m_window, kMsgLibraryChanged, 0, 0);
}

LRESULT AddMediaMenuDlg::OnLibraryChanged() {
  // Cleared before the recount: a change that arrives during UpdateButtons then posts a new
  // message instead of being lost.
  m_libraryChangePosted = false;
  UpdateButtons();
  return 0;
}

void AddMediaMenuDlg::UpdateButtons() {
  for (SimpleBmpButton* b : m_buttons)
    if (!b) return;
  // Without a card all five buttons go off. With one, the three that make media go on, and the two
  // pick buttons depend on whether their query finds items.
  if (UiCardInserted()) {
    for (int32_t b : {kTakePhoto, kRecordVideo, kRecordVoice}) m_buttons[b]->Enable(TRUE);
    CMediaLibClient* client = AddMedia().library;
    // A query that cannot run leaves its button usable.
    m_buttons[kPickPhoto]->Enable(
        CountPickItems(client, PickQuerySource::PhotosAndVideos(kSortByDate)) != 0);
    m_buttons[kPickRecording]->Enable(
        CountPickItems(client, PickQuerySource::Recordings(kSortRecordings)) != 0);
  } else {
    for (SimpleBmpButton* b : m_buttons) b->Enable(FALSE);
  }
  // Focus moves only while the menu is the active window, so a recount does not pull it away from
  // a dialog or the camera in front.
  if (GetActiveWindow() != m_window) return;
  SimpleBmpButton* focus = nullptr;
  if (m_buttons[kPickPhoto]->IsEnabled()) {
    focus = m_buttons[kPickPhoto];
  } else {
    // With no photos to pick, an enabled button that already has the focus keeps it. Otherwise the
    // first enabled one in the second list gets it: with a card but no media at all, that is
    // kTakePhoto.
    const HWND now = GetFocus();
    for (int32_t b : {kRecordVideo, kTakePhoto, kRecordVoice, kPickRecording, kPickPhoto})
      if (m_buttons[b]->GetHandle() == now && m_buttons[b]->IsEnabled()) return;
    for (int32_t b : {kPickPhoto, kPickRecording, kTakePhoto, kRecordVideo, kRecordVoice})
      if (m_buttons[b]->IsEnabled()) {
        focus = m_buttons[b];
        break;
      }
  }
  // All buttons are disabled, as without a card; the focus stays where it is.
  if (!focus) return;
  focus->SetFocus();
  m_remembered = focus;
}

LRESULT AddMediaMenuDlg::OnButtonClicked(LPARAM control) {
  auto* sender = reinterpret_cast<SimpleBmpButton*>(control);
  int32_t which = -1;
  for (int32_t i = 0; i < 5; ++i)
    if (sender && m_buttons[i] == sender) which = i;
  if (which < 0) return 0;
  // Relies on the enum order: the buttons from kTakePhoto on write to the card, while the two pick
  // buttons before it still work on a read-only one.
  if (which >= kTakePhoto && UiIsCardReadOnly()) {
    AddMediaMessage(m_window, 148, 509, 0);
    return 1;
  }
  switch (which) {
    case kPickPhoto: PickPhoto(); break;
    case kPickRecording: PickRecording(); break;
    case kTakePhoto: LaunchCamera(1); break;
    case kRecordVideo: LaunchCamera(0); break;
    default: RecordVoice(); break;
  }
  return 1;
}

void AddMediaMenuDlg::PickPhoto() {
  // While a camera launch waits for its retry timer no other screen may open, or the camera would
  // come up over it.
  if (m_photoRetry || m_videoRetry) return;
  m_remembered = m_buttons[kPickPhoto];
  auto thumbs = std::make_unique<ThumbEngineClient>(AddMedia().manager);
  if (!AddMedia().manager || !thumbs->Setup(kPickThumbFormat, kPickThumbWidth, kPickThumbHeight))
    return;
  // The list borrows the thumbnail client by raw pointer, so the list is destroyed first below.
  auto list = std::make_unique<PhotoPickListDlg>(AddMedia().library, thumbs.get());
  ReleaseBuffers();
  const INT_PTR result = list->DoModal(AddMedia().resources, kUiDialogTemplate, m_window);
  list.reset();
  thumbs.reset();
  if (result == kResultEndRun) {
    EndDialog(1);
    return;
  }
  RestoreBuffers();
}

void AddMediaMenuDlg::PickRecording() {
  if (m_photoRetry || m_videoRetry) return;
  m_remembered = m_buttons[kPickRecording];
  auto list = std::make_unique<RecordingPickDlg>();
  ReleaseBuffers();
  const INT_PTR result = list->DoModal(AddMedia().resources, kUiDialogTemplate, m_window);
  list.reset();
  if (result == kResultEndRun) {
    EndDialog(1);
    return;
  }
  RestoreBuffers();
}

bool AddMediaMenuDlg::CameraBound() {
  if (!m_cameraSlot) return false;
  // The slot is the host's: a camera library already loaded there is reused, and this menu does
  // not unload it.
  if (!*m_cameraSlot) *m_cameraSlot = LoadLibraryW(u"Snapcore.dll");
  // The entry points are members of this object, so a new menu looks them up again even when the
  // slot is already filled.
  if (*m_cameraSlot && (!m_cameraInit || !m_cameraUninit)) {
    m_cameraInit = reinterpret_cast<CameraInitFn>(GetProcAddress(*m_cameraSlot, "CameraApp_Init"));
    m_cameraUninit =
        reinterpret_cast<CameraUninitFn>(GetProcAddress(*m_cameraSlot, "CameraApp_Uninit"));
  }
  return *m_cameraSlot && m_cameraInit && m_cameraUninit;
}

void AddMediaMenuDlg::LaunchCamera(int32_t photo) {
  if (m_photoRetry || m_videoRetry) return;
  const AudioTaken audio = AddMediaTakeAudio(m_window, true);
  if (audio == kAudioDeclined) return;
  // The music needs time to let go of the audio. The flag marks the wanted mode, and OnTimer calls
  // this method again after 300 ms; if the player is playing again by then, the cycle repeats.
  if (audio == kAudioWasPlaying) {
    (photo ? m_photoRetry : m_videoRetry) = 1;
    SetTimer(photo ? kTimerPhotoRetry : kTimerVideoRetry, 300, nullptr);
    return;
  }
  // Each way out from here on needs a UiBusyStop, the early returns included.
  UiBusyStart(AddMedia().resources);
  if (!CameraBound()) {
    UiBusyStop();
    return;
  }
  const WCHAR* folder = photo ? u"\\SDMMC\\My Pictures" : u"\\SDMMC\\My Video";
  if (!SysIsDirectory(folder)) {
    if (!SysCreateDirectory(folder)) {
      UiBusyStop();
      return;
    }
    // A folder made here is new to the media library, so it joins the folder scan.
    AddMediaAddFolder(folder);
  }
  const int32_t language = AddMedia().navLink ? AddMedia().navLink->LanguageIndex() : 0;
  // Passing this as the user value lets the static CameraCallback find the menu. A null window
  // means the camera did not start: the menu then keeps its pictures and buffers, and navigation
  // hears nothing.
  HWND camera = m_cameraInit(m_window, AddMedia().resources, photo, 0, language, &CameraCallback,
                             reinterpret_cast<LPARAM>(this));
  if (camera) {
    AddMediaRequest(m_window, kNavCameraStarts, -1);
    AddMediaRequest(m_window, kNavToolbarNormal, -1);
    // OnCameraResult fills these again through LoadPictures once the camera has ended.
    for (UiBitmap*& p : m_pictures) p = nullptr;
    ReleaseBuffers();
  }
  m_remembered = m_buttons[photo ? kTakePhoto : kRecordVideo];
  UiBusyStop();
  if (camera) {
    ::SetFocus(camera);
    SetForegroundWindow(camera);
  }
}

LRESULT AddMediaMenuDlg::OnTimer(WPARAM id) {
  if (id != kTimerPhotoRetry && id != kTimerVideoRetry) return 0;
  KillTimer(kTimerPhotoRetry);
  KillTimer(kTimerVideoRetry);
  const bool photo = id == kTimerPhotoRetry;
  // A timer message can still be queued after KillTimer; without its flag it is ignored.
  if (photo ? !m_photoRetry : !m_videoRetry) return 0;
  // Must come before LaunchCamera, which returns at once while either flag is set.
  m_photoRetry = m_videoRetry = 0;
  LaunchCamera(photo ? 1 : 0);
  return 0;
}

void AddMediaMenuDlg::RecordVoice() {
  if (m_photoRetry || m_videoRetry) return;
  m_remembered = m_buttons[kRecordVoice];
  // Passing false makes the call do its own 300 ms wait, so no retry timer is needed here.
  if (AddMediaTakeAudio(m_window, false) == kAudioDeclined) return;
  // Refuses when less than one second fits: the capacity is in milliseconds, and 1000 of them take
  // roughly 6 KB beyond the 20480 bytes held back.
  if (AddMediaRecordingCapacity() <= 999) {
    AddMediaMessage(m_window, 148, 510, 0);
    return;
  }
  AddMediaRecorderFn recorder = AddMediaRecorder();
  if (!recorder) return;
  ReleaseBuffers();
  const INT_PTR result = recorder(AddMedia().resources, m_window);
  if (result == kResultEndRun) {
    EndDialog(1);
    return;
  }
  RestoreBuffers();
  // A new recording can turn the recording pick button from disabled to enabled.
  UpdateButtons();
}

int32_t AddMediaMenuDlg::CameraCallback(UINT message, WPARAM parameter, LPARAM data, LPARAM user) {
  auto* menu = reinterpret_cast<AddMediaMenuDlg*>(user);
  return menu ? menu->OnCameraCallback(message, parameter, data) : 0;
}

// Results are posted rather than handled here, because OnCameraResult closes the camera and this
// code is still running inside the camera's own call. Only the error dialogs of 513 run directly,
// since two of them hand their answer back to the camera.
int32_t AddMediaMenuDlg::OnCameraCallback(UINT message, WPARAM parameter, LPARAM data) {
  switch (message) {
    case 74: {
      if (parameter == 504 || parameter == 507) {
        // The camera closed its input and waits to be closed.
        PostMessageW(m_window, kMsgCameraResult, 514, 0);
        return 0;
      }
      if (parameter != 503 && parameter != 505 && parameter != 506 && parameter != 508) return 0;
      WCHAR path[MAX_PATH] = {};
      LPARAM outcome = kCaptureMissing;
      int32_t id = -1;
      // The path is used up here, as the buffer is the camera's; only a number travels in the
      // message. That is the record id when positive, -2 for a missing file and -3 for one the
      // library refused.
      if (CopyCameraPath(data, path) && SysFileExists(path))
        outcome = AddMediaAddFile(path, &id) == 0 && id > 0 ? LPARAM(id) : kCaptureNotAdded;
      // The library now holds at least this capture, so the button can go on without a recount.
      if (outcome > 0 && m_buttons[kPickPhoto] && !m_buttons[kPickPhoto]->IsEnabled())
        m_buttons[kPickPhoto]->Enable(TRUE);
      PostMessageW(m_window, kMsgCameraResult, parameter, outcome);
      return 0;
    }
    case 513: {
      // An error can arrive while LaunchCamera still shows the busy sign, which would otherwise
      // stay up with the dialog.
      UiBusyStop();
      const auto* given = reinterpret_cast<const CameraErrorRecord*>(data);
      if (!given) return 0;
      CameraErrorRecord record = *given;
      // Works on a copy, so both texts can be given a terminator in their last character without
      // changing the camera's record.
      record.title[299] = record.text[299] = 0;
      HWND owner = parameter ? reinterpret_cast<HWND>(parameter) : m_window;
      if (record.kind == kCameraErrorNoCard) {
        // Answer 2 closes the camera through the posted 513; other answers leave it running.
        if (UiShowNoCardDialog(AddMedia().resources, kUiDialogTemplate, owner) == 2 &&
            m_cameraUninit)
          PostMessageW(m_window, kMsgCameraResult, 513, 0);
        return 0;
      }
      // The saved-file notice closes by itself, as the host's does: over the
      // camera's picture a message waiting for OK is not seen.
      if (record.kind == kCameraErrorFileNotice)
        return int32_t(UiShowPopupDialog(owner, AddMedia().resources, record.title, record.text));
      return int32_t(UiShowMessageDialog(owner, AddMedia().resources, record.title, record.text,
                                         record.kind, 16));
    }
    case 514:
    case 515: PostMessageW(m_window, kMsgCameraResult, message, 0); return 0;
    default: return 0;
  }
}

LRESULT AddMediaMenuDlg::OnCameraResult(WPARAM code, LPARAM id) {
  // The camera is closed first; then the pictures are loaded again, before RestoreBuffers redraws
  // the controls that use them.
  if (m_cameraUninit) m_cameraUninit(0, 1);
  LoadPictures();
  RestoreBuffers();
  Invalidate(nullptr, FALSE);
  // 503 and 506 attach and end the menu, 505 and 508 attach and keep it open; 513, 514 and 515
  // just bring the menu back.
  const bool finish = code == 503 || code == 506;
  const bool attach = finish || code == 505 || code == 508;
  // The menu stays open here even for 503 and 506, so the user can try again. For example, 506
  // with -3 shows text 537 and sends 1136, but no attach request.
  if (attach && id <= 0) {
    // Nothing is attached that the card or the library does not hold.
    AddMediaMessage(m_window, 148,
                    id == kCaptureNotAdded ? kTextCaptureNotAdded : kTextCaptureMissing, 0);
    AddMediaRequest(m_window, kNavCameraEnded, -1);
    return 0;
  }
  if (attach) {
    // The position goes out before the attach request, which may finish the run. For example, 503
    // with record 42 sends 1325 and 205 for 42, then 1136, and closes the menu.
    AddMediaRequest(m_window, kNavStorePosition, int32_t(id));
    AddMediaRequest(m_window, finish ? kNavAttachAndFinish : kNavAttachAndContinue, int32_t(id));
  }
  AddMediaRequest(m_window, kNavCameraEnded, -1);
  if (finish) Close();
  return 0;
}
