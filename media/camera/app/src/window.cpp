// The camera library's entry points and the camera window.
#include <cstring>

#include "camapp/bridge.h"
#include "camapp/cameraapp.h"
#include "camapp/capture.h"
#include "camapp/settingsdlg.h"
#include "ce/clock.h"
#include "ce/deviceio.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/sysinfo.h"
#include "media/sys.h"

namespace camapp {
namespace {

// Start sends this code and Suspend the other one, both through UpdCode; the two belong together,
// so a path that ends the preview for good has to go through Suspend.
constexpr uint32_t kUpdCameraOn = 0xF23A38C8u;
constexpr uint32_t kUpdCameraOff = 0xF23A38C4u;
constexpr size_t kCaptureBytes = kCaptureBufferBytes;
constexpr uint32_t kIdleMs = 90000;

// Every camera operation of the window goes through this pointer. SetCaptureControl can exchange
// it, and null there brings the live control back.
CaptureControl* g_capture = LiveCaptureControl();

// The clock is cut to 32 bits and wraps after about 49.7 days. Compare two readings by unsigned
// subtraction only, as OnIdleTimer does, never by size.
uint32_t Now() { return uint32_t(ce::clock_now_ms()); }

uint32_t AvailPhys() {
  MEMORYSTATUS m{};
  GlobalMemoryStatus(&m);
  return m.dwAvailPhys;
}

// The program's folder with a file name behind it: the camera's libraries
// load from there and from nowhere else.
void BesideProgram(const WCHAR* name, WCHAR* out, size_t capacity) {
  WCHAR path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  WCHAR* slash = n ? SysWcsRChr(path, u'\\') : nullptr;
  if (slash)
    slash[1] = 0;
  else
    path[0] = 0;
  SysSwprintf(out, capacity, u"%s%s", path, name);
}

// ---- CBaseWnd -------------------------------------------------------------------

LRESULT BaseWndProc(HWND, UINT, WPARAM, LPARAM);

// Ties a window handle to a C++ object. Create passes the object as the creation parameter,
// BaseWndProc stores it in the window's user data, and each later message finds it there and goes
// to the virtual OnMessage. Derived windows change behaviour by overriding the hooks, not the
// window procedure.
class CBaseWnd {
 public:
  virtual ~CBaseWnd() = default;
  // OnCreate is called here after CreateWindowExW has returned, not from WM_CREATE, so it can use
  // hwnd_ and report failure as 0. A failed OnCreate leaves the window standing; the derived
  // destructor destroys it.
  virtual int32_t Create(LPCWSTR cls, LPCWSTR title, DWORD style, int x, int y, int w, int h,
                         HMODULE module, HWND parent, HMENU menu) {
    WNDCLASSW wc{};
    wc.style = 11;
    wc.lpfnWndProc = BaseWndProc;
    wc.hInstance = module;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = cls;
    RegisterWndClass(&wc);
    // The window layer here has no owned popups: a window with a parent is
    // a child, which no broadcast (the card's WM_DEVICECHANGE) reaches and
    // no z-order lifts above the host. The camera window is therefore made
    // top-level; the host window stays its owner in the camera's own books.
    (void)parent;
    hwnd_ = CreateWindowExW(0, cls, title, style, x, y, w, h, nullptr, menu, module, this);
    if (!hwnd_) return 0;
    return OnCreate();
  }
  virtual int32_t Show(int command) { return hwnd_ ? (ShowWindow(hwnd_, command), 1) : 0; }
  // The return value says whether the message is finished: nonzero hands *result back to the
  // system, zero passes the message on to DefWindowProcW as well.
  virtual int32_t OnMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
    *result = 1;
    return message == WM_PAINT ? OnPaint() : 0;
  }
  virtual int32_t RegisterWndClass(const WNDCLASSW* wc) {
    // A window of this class means the class is registered and in use. Otherwise an old
    // registration is dropped first, so that the new one carries the current module handle.
    if (FindWindowW(wc->lpszClassName, nullptr)) return 1;
    UnregisterClassW(wc->lpszClassName, wc->hInstance);
    return RegisterClassW(wc) ? 1 : 0;
  }
  virtual int32_t OnCreate() { return 1; }
  virtual int32_t Post(UINT m, WPARAM w, LPARAM l) {
    return hwnd_ ? (PostMessageW(hwnd_, m, w, l), 1) : 0;
  }
  virtual int32_t OnPaint() {
    if (!hwnd_) return -1;
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd_, &ps);
    OnDraw(dc, &ps);
    EndPaint(hwnd_, &ps);
    return 0;
  }
  virtual int32_t OnDraw(HDC, PAINTSTRUCT*) { return 1; }

  HMODULE module_ = nullptr;
  HWND hwnd_ = nullptr;
};

LRESULT BaseWndProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  CBaseWnd* object = nullptr;
  if (message == WM_CREATE) {
    object = static_cast<CBaseWnd*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    // CreateWindowExW has not returned at this point, so the handle is stored here for handlers
    // that run during creation. Messages that come before WM_CREATE find no object and get the
    // default treatment.
    if (object) object->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(object));
  } else {
    object = reinterpret_cast<CBaseWnd*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
  }
  LRESULT result = 0;
  if (object && object->OnMessage(hwnd, message, w, l, &result)) return result;
  return DefWindowProcW(hwnd, message, w, l);
}

// ---- CCameraWnd -----------------------------------------------------------------

class CCameraWnd;
// The one camera window. CameraApp_Init creates it or reuses a suspended one; a failed start or an
// Uninit with close set deletes it.
CCameraWnd* g_window = nullptr;
HMODULE g_resources = nullptr;
int32_t g_language = 0;

typedef int32_t (*PreviewVideoFn)(HWND, const WCHAR*, void*);

// The camera window as a state machine over state_.ViewState: 0 is photo preview, 3 video preview,
// 4 recording, 1 and 2 photo review, 5 and 6 clip review, and 7 a further review state that
// returns to the one fitting the mode. Start and Suspend may alternate on one object; Shutdown
// comes last, before deletion.
class CCameraWnd : public CBaseWnd {
 public:
  explicit CCameraWnd(HWND host) : host_(host) {}
  ~CCameraWnd() override {
    if (hwnd_ && IsWindow(hwnd_)) {
      // The user data is cleared first, because DestroyWindow sends messages and they must not
      // reach an object that is already being destroyed.
      SetWindowLongPtrW(hwnd_, GWL_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
    FreeBuffers();
    if (dialogDone_) CloseHandle(dialogDone_);
  }

  // Runs once per window, while Start runs at each CameraApp_Init. The settings are loaded before
  // the capture control opens, since it is given the same state. Less than 2 MB of free memory
  // ends here with error 4, which CameraApp_Init turns into its memory message.
  int32_t OnCreate() override {
    firstStart_ = true;
    if (AvailPhys() < 0x200000u) return error_ = 4, 0;
    BridgeStart(hwnd_, &state_, module_);
    LoadCameraSettings(&state_);
    StorageListInit(&state_);
    error_ = g_capture->Open(hwnd_, &state_);
    return error_ == 0 ? 1 : 0;
  }

  // Brings up a new window or wakes a suspended one. What Suspend released is made again only if
  // its pointer is null, so each step must tolerate finding its object already there. On failure
  // error_ holds the reason and 0 is returned.
  int32_t Start(int32_t photo) {
    inputClosed_ = false;
    // Manual reset and signalled from the start: signalled means that no host dialog is open.
    // SendHostMessage and PlayClip reset it while they wait for the host or the player.
    if (!dialogDone_) dialogDone_ = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    active_ = true;
    state_.Closing = 0;
    if (FreeBytes() < 307200) return error_ = 11, 0;
    // A card that cannot be written does not stop the start. The preview still runs, and TakePhoto
    // and StartRecording refuse later by looking at cardWritable_.
    if (CardWriteTest(u"\\SDMMC") == 1) {
      ShowHostMessage(3, 50010, kHostMsgPlain);
      cardWritable_ = false;
    } else {
      cardWritable_ = true;
    }
    Show(SW_SHOW);
    state_.Mode = photo ? 0 : 1;
    if (int32_t e =
            g_capture->Configure(photo ? state_.PhotoResolution : state_.VideoResolution, 30))
      return error_ = e, 0;
    state_.ViewState = photo ? 0 : 3;
    POINT origin{0, 0};
    ClientToScreen(hwnd_, &origin);
    // Only the first start looks at the window's position: a client area at screen row 0 is moved
    // down to 23, one at any other row goes to 0. Every later start uses 23.
    int32_t top = 23;
    if (firstStart_) {
      top = origin.y == 0 ? 23 : 0;
      firstStart_ = false;
    }
    SetWindowPos(hwnd_, HWND_TOPMOST, 0, top, 240, 297, SWP_SHOWWINDOW);
    state_.CameraZoom = 1;
    g_capture->ApplyZoom();
    if (!capture_) capture_ = static_cast<uint8_t*>(SysMemAlloc(nullptr, kCaptureBytes));
    if (!preview_) preview_ = MakeDib(240, 297, 16);
    if (!capture_ || !preview_) return error_ = 4, 0;
    if (int32_t e = g_capture->StartPreview()) return error_ = e, 0;
    SetTimer(hwnd_, kCamIdleTimer, 2000, nullptr);
    // This handle outlives Suspend and is closed in Shutdown. A device that cannot be opened is no
    // error: UpdCode skips it, and the next start tries again.
    if (!upd_ || upd_ == INVALID_HANDLE_VALUE)
      upd_ = CreateFileW(u"UPD0:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
    UpdCode(kUpdCameraOn);
    SetFocus(hwnd_);
    lastInput_ = Now();
    return 1;
  }

  // Does nothing if the window is not active or is already closing, so a repeated call is
  // harmless. Closing is set before anything else, which keeps SendHostMessage and the settings
  // dialog's end from starting the preview again.
  void Suspend() {
    if (!active_ || state_.Closing) return;
    state_.Closing = 1;
    KillTimer(hwnd_, kCamIdleTimer);
    UpdCode(kUpdCameraOff);
    active_ = false;
    // The photo job reads capture_ on its own, so it has to finish before FreeBuffers releases
    // that memory.
    WaitPhotoEncoded();
    FreeBuffers();
    g_capture->StopPreview();
    Show(SW_HIDE);
    if (picshow_) FreeLibrary(picshow_);
    picshow_ = nullptr;
    if (dialogDone_) CloseHandle(dialogDone_);
    dialogDone_ = nullptr;
  }

  // For a window that is already suspended, Suspend returns at once and the rest still runs. The
  // storage list points into state_, so it must be released before the object is deleted.
  void Shutdown() {
    Suspend();
    SaveCameraSettings(&state_);
    g_capture->Close();
    StorageListRelease();
    if (upd_ && upd_ != INVALID_HANDLE_VALUE) CloseHandle(upd_);
    upd_ = nullptr;
  }

  int32_t OnMessage(HWND hwnd, UINT message, WPARAM w, LPARAM l, LRESULT* result) override {
    switch (message) {
      case WM_ERASEBKGND: *result = 1; return 1;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (OnKey(UINT(w)) == 1) return *result = 1, 1;
        return 0;
      case WM_KEYUP: lastInput_ = Now(); return 0;
      case WM_TIMER: OnIdleTimer(w); return 0;
      // Pointer messages count as user activity and then share the path of kCamWmInput, which
      // itself does not touch the idle clock.
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP: lastInput_ = Now(); [[fallthrough]];
      case kCamWmInput:
        if (!inputClosed_) {
          BridgeInput(message, w, l);
          Redraw();
        }
        return 0;
      case WM_DEVICECHANGE: OnDeviceChange(w); return 0;
      case WM_HOTKEY:
        // WM_HOTKEY carries the virtual key in the high word of lParam: 0x00630000 gives 99, for
        // which OnKey returns 1.
        if (OnKey(UINT((uint32_t(l) >> 16) & 0xFFFF)) == 1) return *result = 1, 1;
        return 0;
      case kCamWmAction: DoAction(UINT(w)); return 0;
      case kCamWmClose: OnCloseRequest(); return 0;
      default: return CBaseWnd::OnMessage(hwnd, message, w, l, result);
    }
  }

  // BeginPaint and EndPaint only mark the window as painted, without which WM_PAINT would keep
  // coming. The picture itself is drawn by Redraw.
  int32_t OnPaint() override {
    PAINTSTRUCT ps{};
    BeginPaint(hwnd_, &ps);
    EndPaint(hwnd_, &ps);
    Redraw();
    return 0;
  }

  bool ReviewState() const {
    const int32_t s = state_.ViewState;
    return s == 1 || s == 2 || s == 5 || s == 6 || s == 7;
  }
  void Redraw() { DrawFrame(ReviewState() ? preview_ : nullptr); }
  // The review state for the current mode: with mainReview_ set, photo mode gives 2 and video mode
  // 6; without it they give 1 and 5.
  int32_t ReviewStateOfMode() const {
    return state_.Mode == 0 ? (mainReview_ ? 2 : 1) : (mainReview_ ? 6 : 5);
  }

  // Returns 1 only for keys 99 and 235, which the caller then reports as handled; all others
  // return 0 and also reach the default procedure. The idle clock is reset even while input is
  // closed.
  int32_t OnKey(UINT key) {
    lastInput_ = Now();
    if (inputClosed_) return 0;
    const int32_t s = state_.ViewState;
    switch (key) {
      case 8:
      case 27:
      case 96:
        if (s == 0 || s == 3) {
          Callback(kCamMsgLeave, state_.Mode == 0 ? 1 : 0, 0);
          return 0;
        }
        if (s == 4) {
          StopRecording();
        } else if (s == 7) {
          state_.ViewState = ReviewStateOfMode();
        } else if (key == 27) {
          // States 0, 3, 4 and 7 are dealt with above, so s <= 2 means a photo under review and
          // anything else a clip. The file is deleted only after the encoder has finished, since
          // it might still be writing it.
          if (ShowHostMessage(50018, s <= 2 ? 50019 : 50020, kHostMsgQuestion) == 1) {
            WaitPhotoEncoded();
            DeleteFileW(state_.CurrentFile);
            ReturnToPreview();
          }
        } else {
          state_.ViewState = 7;
        }
        break;
      case 13:
      case 101:
        if (s == 0)
          TakePhoto();
        else if (s == 3)
          StartRecording();
        else if (s == 4)
          StopRecording();
        else
          BridgeInput(WM_KEYDOWN, 13, 0);
        break;
      case 18:
      case 97:
        if (s == 0 || s == 3)
          RunSettingsDialog();
        else if (s == 7)
          state_.ViewState = ReviewStateOfMode();
        else if (s != 4)
          state_.ViewState = 7;
        break;
      case 36:
      case 103:
      case 113:
      case 234: g_capture->ZoomOut(); break;
      case 105:
      case 233: g_capture->ZoomIn(); break;
      case 37:
      case 100: BridgeInput(WM_KEYDOWN, 37, 0); break;
      case 39:
      case 102: BridgeInput(WM_KEYDOWN, 39, 0); break;
      case 38:
      case 104:
        if (s == 0 || s == 3) StepPhotoResolution(-1);
        BridgeInput(WM_KEYDOWN, 38, 0);
        break;
      case 40:
      case 98:
        if (s == 0 || s == 3) StepPhotoResolution(1);
        BridgeInput(WM_KEYDOWN, 40, 0);
        break;
      case 99:
      case 235: return 1;
      default: break;
    }
    Redraw();
    return 0;
  }

  void StepPhotoResolution(int32_t step) {
    if (state_.Mode != 0 || state_.ViewState != 0) return;
    // Adding 4 keeps the value from going negative: from 0 a step of -1 gives 3 % 4 = 3, and from
    // 3 a step of 1 gives 8 % 4 = 0.
    state_.PhotoResolution = (state_.PhotoResolution + step + 4) % 4;
    g_capture->StopPreview();
    g_capture->Configure(state_.PhotoResolution, 15);
    // The driver's zoom code depends on the picture width, so the level must be applied again
    // after each change of size.
    g_capture->ApplyZoom();
    g_capture->StartPreview();
  }

  // The checks before the state change leave the preview as it was when they refuse. After them
  // the order is fixed: wait for the previous job, capture, show the review, then hand the buffer
  // to a new job. A failed capture returns to the preview.
  void TakePhoto() {
    if (!cardWritable_) return void(ShowHostMessage(3, 50010, kHostMsgPlain));
    // The setting is in kilobytes and the free memory in bytes: 2048 asks for 2,097,152 bytes.
    if (AvailPhys() < uint32_t(state_.Photo_memory) * 1024u)
      return void(ShowHostMessage(3, 50012, kHostMsgPlain));
    if (PhotosFit(state_.PhotoResolution, state_.PhotoQuality) == 0)
      return void(ShowHostMessage(3, 35, kHostMsgPlain));
    if (!MakeFileName(state_.PhotoFilePrefix, state_.CurrentFile, 0)) return;
    if (!capture_) return;
    state_.ViewState = mainReview_ ? 2 : 1;
    WaitPhotoEncoded();
    // Cleared after the wait, not before, because the wait may set it for the previous photo. From
    // here on the flag speaks of the new photo alone.
    photoFailed_ = false;
    if (g_capture->CaptureStill(capture_, preview_) != 0) return ReturnToPreview();
    DrawFrame(preview_);
    encoded_ = CreateEventW(nullptr, FALSE, FALSE, u"LUMIVEX_CAMERA_ENCODEPHOTO_EVENT");
    // The event has a name, so CreateEventW may return one that exists already; the reset removes
    // a signal left on it. A stale signal would let WaitPhotoEncoded return while the job still
    // reads the buffer.
    ResetEvent(encoded_);
    g_capture->StartPhotoJob(capture_, state_.PhotoResolution, state_.CurrentFile,
                             state_.PhotoQuality, encoded_);
  }

  void StartRecording() {
    if (!cardWritable_) return void(ShowHostMessage(3, 50010, kHostMsgPlain));
    if (AvailPhys() < uint32_t(state_.Video_memory) * 1024u)
      return void(ShowHostMessage(33, 50012, kHostMsgPlain));
    if (VideoSecondsFit(state_.VideoResolution, state_.VideoFileFormat) == 0)
      return void(ShowHostMessage(33, 35, kHostMsgPlain));
    if (!MakeFileName(state_.VideoFilePrefix, state_.CurrentFile, state_.VideoFileFormat ? 2 : 1))
      return;
    state_.ViewState = 4;
    g_capture->StartRecording(state_.CurrentFile, state_.VideoFileFormat, preview_);
    // A recording may run longer than the idle limit without a key press, so the idle check must
    // not end the camera meanwhile.
    KillTimer(hwnd_, kCamIdleTimer);
    SetFocus(hwnd_);
  }

  // A result of 0 keeps the clip and stays in review. A result of 1 deletes the file and tells the
  // user; any other value goes back to the preview without a message.
  void StopRecording() {
    state_.ViewState = mainReview_ ? 6 : 5;
    g_capture->StopRecording();
    SetFocus(hwnd_);
    lastInput_ = Now();
    const int32_t result = g_capture->RecordingResult();
    if (result == 0) return;
    // A clip that did not reach the card whole is not offered for review.
    if (result == 1) {
      DeleteFileW(state_.CurrentFile);
      ShowHostMessage(33, 50014, kHostMsgPlain);
    }
    ReturnToPreview();
  }

  void ReturnToPreview() {
    WaitPhotoEncoded();
    state_.ViewState = state_.Mode == 1 ? 3 : 0;
    g_capture->StartPreview();
  }

  // Joins the outstanding photo job, if there is one: encoded_ is non-null exactly while a job has
  // not been collected. PhotoWritten is asked only after the wait, when the job's outcome is
  // settled. Without a job it returns at once, so callers need no check of their own.
  void WaitPhotoEncoded() {
    if (!encoded_) return;
    WaitForSingleObject(encoded_, INFINITE);
    CloseHandle(encoded_);
    encoded_ = nullptr;
    if (!g_capture->PhotoWritten()) photoFailed_ = true;
  }

  // The dialog runs its own message loop and its own time limit, so preview and idle timer are
  // stopped around it. Afterwards a timeout ends the camera through the host, and a close that
  // happened meanwhile leaves the preview off; otherwise the camera is configured afresh, as the
  // resolution may have changed.
  void RunSettingsDialog() {
    g_capture->StopPreview();
    KillTimer(hwnd_, kCamIdleTimer);
    bool timedOut = false;
    {
      CameraSettingsDialog dialog(&state_);
      dialog.Run(module_, hwnd_);
      timedOut = dialog.TimedOut();
    }
    lastInput_ = Now();
    SetTimer(hwnd_, kCamIdleTimer, 2000, nullptr);
    if (timedOut) {
      KillTimer(hwnd_, kCamIdleTimer);
      Callback(kCamMsgEnded, state_.Mode == 0 ? 1 : 0, 0);
      return;
    }
    if (state_.Closing) return;
    // This message carries the mode in its last argument, whereas kCamMsgEnded and kCamMsgLeave
    // carry it in the first.
    Callback(kCamMsgSettingsDone, 0, state_.Mode == 0 ? 1 : 0);
    g_capture->Configure(state_.Mode == 0 ? state_.PhotoResolution : state_.VideoResolution, 30);
    state_.ViewState = state_.Mode == 0 ? 0 : 3;
    if (state_.CameraZoom != 1) g_capture->ApplyZoom();
    g_capture->StartPreview();
    SetFocus(hwnd_);
  }

  // Without a host callback the answer is 0. Questions look for 1, so nothing is deleted unless a
  // host has agreed.
  int32_t Callback(UINT message, WPARAM w, LPARAM p) {
    return callback_ ? callback_(message, w, p, user_) : 0;
  }

  // Stops the preview while the host shows its message, in the two states where one runs. The
  // state is read before the callback because messages handled during it can change the view, and
  // a window closed in the meantime must not start its preview again.
  int32_t SendHostMessage(HostMessage& m) {
    const int32_t s = state_.ViewState;
    if (s == 0 || s == 3) g_capture->StopPreview();
    if (dialogDone_) ResetEvent(dialogDone_);
    const int32_t answer =
        Callback(kCamMsgHostMessage, WPARAM(hwnd_), reinterpret_cast<LPARAM>(&m));
    if (dialogDone_) SetEvent(dialogDone_);
    if (!state_.Closing && (s == 0 || s == 3)) g_capture->StartPreview();
    return answer;
  }

  int32_t ShowHostMessage(UINT title, UINT text, int32_t kind) {
    // Titles 3 and 33 are one title for two modes: callers may pass either, and the current mode
    // decides which string is loaded.
    if (title == 3 || title == 33) title = state_.Mode == 0 ? 3 : 33;
    HostMessage m{};
    if (title) LoadStringW(module_, title, m.title, 300);
    if (text) LoadStringW(module_, text, m.text, 300);
    m.kind = kind;
    return SendHostMessage(m);
  }

  void ShowFileNotice() {
    HostMessage m{};
    WCHAR path[300];
    SysWcsCopy(path, state_.CurrentFile);
    const WCHAR* base = path;
    // Only the bare name goes to the host: \SDMMC\Image_00001.jpg gives Image_00001. The work is
    // done on a copy, since state_.CurrentFile is still needed for the request that follows.
    if (WCHAR* slash = SysWcsRChr(path, u'\\')) base = slash + 1;
    if (WCHAR* dot = SysWcsRChr(const_cast<WCHAR*>(base), u'.')) *dot = 0;
    SysWcsNCopy(m.title, base, 299);
    LoadStringW(module_, 50021, m.text, 300);
    m.kind = kHostMsgFileNotice;
    SendHostMessage(m);
  }

  void HostRequest(WPARAM request, bool closeInput) {
    if (!host_) return;
    // Input is closed before the notice is shown, so keys and pointer do nothing during it or
    // afterwards, until the next Start opens input again.
    if (closeInput) inputClosed_ = true;
    ShowFileNotice();
    Callback(kCamMsgHostRequest, request, reinterpret_cast<LPARAM>(state_.CurrentFile));
  }

  void AskDelete(UINT text) {
    if (ShowHostMessage(3, text, kHostMsgQuestion) != 1) return;
    DeleteFileW(state_.CurrentFile);
    if (!state_.Closing) ReturnToPreview();
  }

  void DiscardAndExit(UINT text) {
    if (!host_) return;
    if (ShowHostMessage(50018, text, kHostMsgQuestion) != 1) return;
    DeleteFileW(state_.CurrentFile);
    Callback(kCamMsgLeave, state_.Mode == 0 ? 1 : 0, 0);
  }

  // Commands from the drawn screens arrive here as kCamWmAction. The wait comes first so that a
  // photo is completely written before a request names it to the host or a choice deletes it.
  void DoAction(UINT code) {
    WaitPhotoEncoded();
    // A photo the card did not take: say so once and go back to the
    // preview; no review choice announces a file that is not there. A
    // locked card is refused before any photo, so what is left is room.
    if (photoFailed_ && (state_.ViewState == 1 || state_.ViewState == 2)) {
      photoFailed_ = false;
      ShowHostMessage(3, 35, kHostMsgPlain);
      if (!state_.Closing) ReturnToPreview();
      return;
    }
    lastInput_ = Now();
    switch (code) {
      case 2049:
        state_.ViewState = 7;
        DrawFrame(preview_);
        break;
      case 2050:
        HostRequest(510, false);
        ReturnToPreview();
        break;
      case 2051: AskDelete(50016); break;
      case 2052: HostRequest(501, false); break;
      case 2053: HostRequest(504, true); break;
      case 2054: StepPhotoResolution(1); break;
      case 2055: TakePhoto(); break;
      case 2056:
      case 2068:
      case 2075: RunSettingsDialog(); break;
      case 2057: HostRequest(503, false); break;
      case 2058: HostRequest(505, false); break;
      case 2059:
      case 2071:
        DeleteFileW(state_.CurrentFile);
        ReturnToPreview();
        break;
      case 2060: DiscardAndExit(50019); break;
      case 2061: PlayClip(); break;
      case 2062:
        HostRequest(511, false);
        ReturnToPreview();
        break;
      case 2063: AskDelete(50017); break;
      case 2064: HostRequest(502, false); break;
      case 2065: HostRequest(507, true); break;
      case 2066: StartRecording(); break;
      case 2067: StopRecording(); break;
      case 2069: HostRequest(506, false); break;
      case 2070: HostRequest(508, false); break;
      case 2072: DiscardAndExit(50020); break;
      case 2073: g_capture->ZoomIn(); break;
      case 2074: g_capture->ZoomOut(); break;
      default: break;
    }
  }

  // The player library is loaded at the first playback and kept until Suspend. If it or its export
  // is missing, the command has no effect. The idle timer is off during playback, which can
  // outlast the limit.
  void PlayClip() {
    if (!picshow_) {
      WCHAR path[MAX_PATH];
      BesideProgram(u"Picshow.dll", path, MAX_PATH);
      picshow_ = LoadLibraryW(path);
    }
    if (!picshow_) return;
    auto play = reinterpret_cast<PreviewVideoFn>(GetProcAddress(picshow_, "fnPreviewVideo"));
    if (!play) return;
    KillTimer(hwnd_, kCamIdleTimer);
    if (dialogDone_) ResetEvent(dialogDone_);
    play(hwnd_, state_.CurrentFile, nullptr);
    if (dialogDone_) SetEvent(dialogDone_);
    SetTimer(hwnd_, kCamIdleTimer, 2000, nullptr);
    lastInput_ = Now();
    SetFocus(hwnd_);
  }

  void OnDeviceChange(WPARAM event) {
    if (event == DBT_DEVICEARRIVAL) {
      Sleep(800);
      if (CardWriteTest(u"\\SDMMC") == 1) {
        cardWritable_ = false;
        ShowHostMessage(3, 50010, kHostMsgPlain);
      } else {
        cardWritable_ = true;
        if (state_.ViewState == 0)
          state_.PhotosLeft = int32_t(PhotosFit(state_.PhotoResolution, state_.PhotoQuality));
        if (state_.ViewState == 3) state_.ShownSeconds = VideoSecondsFit(state_.VideoResolution, 0);
        DrawFrame(nullptr);
      }
    } else if (event == DBT_DEVICEREMOVECOMPLETE) {
      // With the card gone there is nothing to review, so both branches end in the preview.
      // StopRecording goes there by itself only for a failed clip; the second call covers a clip
      // that ended well.
      if (state_.ViewState == 4) {
        StopRecording();
        ReturnToPreview();
      } else if (ReviewState()) {
        ReturnToPreview();
      }
      HostMessage m{};
      m.kind = kHostMsgCardRemoved;
      SendHostMessage(m);
    }
  }

  void OnCloseRequest() {
    inputClosed_ = true;
    // The settings dialog runs its own loop on this thread: it ends as by
    // its own close request, and its end tells the host once.
    if (CameraSettingsDialog* open = CameraSettingsDialog::Current()) {
      if (open->Window()) {
        SendMessageW(open->Window(), kCamWmClose, 0, 0);
        return;
      }
    }
    if (state_.ViewState == 4) {
      if (host_) Callback(kCamMsgHostRequest, 511, reinterpret_cast<LPARAM>(state_.CurrentFile));
      StopRecording();
    }
    if (state_.ViewState != 0 && state_.ViewState != 3) Show(SW_HIDE);
    // Waits at most one second for a host dialog to finish, so one that stays open delays the end
    // report but cannot hold it back.
    if (dialogDone_) WaitForSingleObject(dialogDone_, 1000);
    Callback(kCamMsgEnded, state_.Mode == 0 ? 1 : 0, 0);
  }

  void OnIdleTimer(WPARAM id) {
    if (id != kCamIdleTimer) return;
    // Exactly 90000 ms is still allowed; 90001 ends the camera. The subtraction holds across a
    // wrap: 0x00000100 - 0xFFFFFF00 is 512. The timer is stopped first, so the host is told once.
    if (Now() - lastInput_ > kIdleMs) {
      KillTimer(hwnd_, kCamIdleTimer);
      Callback(kCamMsgEnded, state_.Mode == 0 ? 1 : 0, 0);
    }
  }

  void UpdCode(uint32_t code) {
    if (!upd_ || upd_ == INVALID_HANDLE_VALUE) return;
    uint32_t in = 0;
    DWORD got = 0;
    DeviceIoControl(upd_, code, &in, 4, nullptr, 0, &got, nullptr);
  }

  void FreeBuffers() {
    SysMemFree(nullptr, capture_);
    capture_ = nullptr;
    FreeDib(preview_);
    preview_ = nullptr;
  }

  HWND host_;
  // Its address is given to the bridge, the storage list and the capture control, so the object
  // must stay in place while they use it.
  CameraState state_{};
  BITMAPINFOHEADER* preview_ = nullptr;
  uint8_t* capture_ = nullptr;
  HANDLE encoded_ = nullptr;
  bool photoFailed_ = false;
  int32_t mainReview_ = 0;
  bool active_ = false;
  CameraHostCallback callback_ = nullptr;
  LPARAM user_ = 0;
  bool cardWritable_ = false;
  HMODULE picshow_ = nullptr;
  bool firstStart_ = false;
  uint32_t lastInput_ = 0;
  // 4 stands for too little memory, 11 for too little card space; other values come from the
  // capture control. CameraApp_Init picks its message by it.
  int32_t error_ = 0;
  HANDLE upd_ = nullptr;
  HANDLE dialogDone_ = nullptr;
  bool inputClosed_ = false;

  friend HWND ::CameraApp_Init(HWND, HINSTANCE, int32_t, int32_t, int32_t, CameraHostCallback,
                               LPARAM);
  friend void ::CameraApp_Uninit(int32_t, int32_t);
  friend bool camapp::GetCameraWindowInfo(CameraWindowInfo*);
};

// Language 3 tries Snapres3.dll and then Snapres.dll; language 1 goes straight to the latter.
// After a fallback g_language is 1, so the next request for 3 tries its own library again. The old
// library is freed first, which is why CameraApp_Init renews the window's module handle each time.
HMODULE LoadResourceLibrary(int32_t language) {
  if (g_resources && g_language == language) return g_resources;
  if (g_resources) FreeLibrary(g_resources);
  g_resources = nullptr;
  g_language = 0;
  WCHAR name[300] = {}, path[MAX_PATH] = {};
  if (language != 1) {
    SysSwprintf(name, 300, u"%s%d.dll", u"Snapres", language);
    BesideProgram(name, path, MAX_PATH);
    if ((g_resources = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE)))
      g_language = language;
  }
  if (!g_resources) {
    SysSwprintf(name, 300, u"%s.dll", u"Snapres");
    BesideProgram(name, path, MAX_PATH);
    if ((g_resources = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE))) g_language = 1;
  }
  return g_resources;
}

}  // namespace

void SetCaptureControl(CaptureControl* control) {
  g_capture = control ? control : LiveCaptureControl();
}
CaptureControl* GetCaptureControl() { return g_capture; }

// Makes a zeroed top-down bitmap in one block: header, palette for up to 8 bits, then rows padded
// to four bytes. For 2 x 2 at 8 bits a row is 4 bytes, giving 40 + 1024 + 8 = 1072. biSizeImage
// holds this whole size, not just the pixels. The caller releases it with FreeDib.
BITMAPINFOHEADER* MakeDib(int32_t width, int32_t height, int32_t bits) {
  if (width <= 0 || height <= 0 || bits <= 0 || bits > 32) return nullptr;
  const size_t row = size_t((width * bits + 31) / 32) * 4;
  const size_t colours = bits <= 8 ? size_t(1) << bits : 0;
  const size_t bytes = 40 + colours * 4 + row * size_t(height);
  auto* h = static_cast<BITMAPINFOHEADER*>(SysMemAlloc(nullptr, bytes));
  if (!h) return nullptr;
  std::memset(h, 0, bytes);
  h->biSize = 40;
  h->biWidth = width;
  h->biHeight = -height;
  h->biPlanes = 1;
  h->biBitCount = WORD(bits);
  h->biSizeImage = DWORD(bytes);
  h->biXPelsPerMeter = h->biYPelsPerMeter = 3780;
  h->biClrUsed = DWORD(colours);
  return h;
}

void FreeDib(BITMAPINFOHEADER* dib) { SysMemFree(nullptr, dib); }

// The state pointer leads into the live window and is valid only until that window is deleted.
bool GetCameraWindowInfo(CameraWindowInfo* info) {
  if (!info || !g_window) return false;
  *info = CameraWindowInfo{g_window->hwnd_,
                           &g_window->state_,
                           g_window->active_,
                           g_window->cardWritable_,
                           g_window->inputClosed_,
                           g_window->mainReview_,
                           g_window->error_,
                           g_resources,
                           g_language};
  return true;
}

}  // namespace camapp

using namespace camapp;

extern "C" HWND CameraApp_Init(HWND host, HINSTANCE, int32_t photoMode, int32_t mainReview,
                               int32_t language, CameraHostCallback callback, LPARAM user) {
  if (!LoadResourceLibrary(language)) {
    HostMessage m{};
    SysSwprintf(m.title, 300, u"%s", u"Error");
    SysSwprintf(m.text, 300, u"%s", u"Failed to Load Resource Dll!");
    m.kind = kHostMsgPlain;
    if (callback) callback(kCamMsgHostMessage, 0, reinterpret_cast<LPARAM>(&m), user);
    return nullptr;
  }
  bool ok = true;
  if (!g_window) {
    g_window = new (std::nothrow) CCameraWnd(host);
    // Set before Create, because OnCreate passes the module to the bridge.
    if (g_window) g_window->module_ = g_resources;
    ok = g_window && g_window->Create(u"LUMIVEX_CAMERA", u"Camera", 0xD0000000u, 0, 0, 240, 297,
                                      g_resources, host, nullptr);
  }
  if (ok) {
    g_window->module_ = g_resources;
    BridgeSetTextModule(g_resources);
    g_window->host_ = host;
    g_window->callback_ = callback;
    g_window->user_ = user;
    g_window->mainReview_ = mainReview;
    ok = g_window->Start(photoMode) != 0;
  }
  if (ok) return g_window->hwnd_;
  // Read before the window is deleted below; the choice of message depends on it.
  const int32_t error = g_window ? g_window->error_ : 0;
  if (g_window) {
    // Nothing was saved or started for the host: the capture and the
    // storage list (which points into the window) are let go with it.
    g_capture->Close();
    StorageListRelease();
    delete g_window;
    g_window = nullptr;
  }
  HostMessage m{};
  // The strings live in the resource library, so they are loaded before it is freed.
  LoadStringW(g_resources, 50014, m.title, 300);
  LoadStringW(g_resources, error == 4 ? 50012 : error == 11 ? 35 : 50013, m.text, 300);
  m.kind = kHostMsgPlain;
  if (callback) callback(kCamMsgHostMessage, 0, reinterpret_cast<LPARAM>(&m), user);
  FreeLibrary(g_resources);
  g_resources = nullptr;
  g_language = 0;
  return nullptr;
}

extern "C" void CameraApp_Uninit(int32_t, int32_t close) {
  if (!g_window) return;
  // Without close the window, its settings and the resources stay, and the next CameraApp_Init
  // only needs to call Start again.
  if (!close) return g_window->Suspend();
  g_window->Shutdown();
  delete g_window;
  g_window = nullptr;
  if (g_resources) FreeLibrary(g_resources);
  g_resources = nullptr;
  g_language = 0;
}
