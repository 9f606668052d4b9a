// The video play view: one clip (a camera's new recording) or the video
// items of a media list, played by the player library "Playcore.dll"
// bound entry by entry, into a child "VideoCanvas" window. The view owns
// the windowless controls around the picture (title, times, the seek bar
// that doubles as the volume bar, previous, play/pause and next) and turns
// keys, the pen, timers and the player's notices into player calls.
//
// VideoPlayView runs on any window that hands it its messages (Dispatch);
// VideoPlayDlg is the kit dialog that does so. Everything runs on the
// window's thread; the player posts to that window.
//
//   Open -> playing <-> paused (play/pause)      seeking pauses the player
//   volume mode: overlay of the bar, ends 2 s after the last volume key
//   suspend -> resume -> reopen (card swapped, same file) or close with 2
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "ce/module.h"
#include "media/component.h"
#include "media/sysfile.h"
#include "media/uidialogs.h"
#include "photoview/navlink.h"
#include "photoview/seekbar.h"
#include "photoview/transbutton.h"

class CMediaQueryList;

// ---- the player library's entries -------------------------------------------------

struct PlaycoreEntries {
  int32_t (*RefreahDisplay)(const void* display);
  int32_t (*SetVolume)(int32_t level);
  int32_t (*Init)(HWND owner, void* manager, const void* settings, int32_t eq);
  int32_t (*SetRotate)(int32_t how);
  int32_t (*PlayName)(const WCHAR* path, int32_t start);
  int32_t (*SetPlay)();
  int32_t (*SetBackward)();
  int32_t (*SetForward)();
  int32_t (*SetVolDown)();
  int32_t (*SetVolUp)();
  int32_t (*PlaySeekTo)(int32_t position);
  int32_t (*SetPause)();
  int32_t (*SetOwner)();
  int32_t (*SetStop)();
  int32_t (*ClosePlayer)();
  int32_t (*GetMediaDuration)(const WCHAR* path);
  int32_t (*GetVolume)();
  int32_t (*IsMute)();
  int32_t (*SetMute)(int32_t flag);
  int32_t (*SetDisplayParam)(const void* display);
  int32_t (*GetMediaInfo)(const WCHAR* path, void* record);
  int32_t (*SetStartPause)(int32_t flag);
};
constexpr int32_t kPlaycoreEntryCount = 22;
// The names in the order they are bound ("RefreahDisplay" as the library
// spells it).
extern const char* const kPlaycoreEntryNames[kPlaycoreEntryCount];

// Looks a name up; null when the library lacks it.
typedef void* (*PlaycoreResolveFn)(void* context, const char* name);
// Binds the entries in their order and stops at the first missing one:
// 1 with all bound; 0 with all cleared and *missing (when given) its name.
int32_t PlaycoreBind(PlaycoreResolveFn resolve, void* context, PlaycoreEntries* entries,
                     const char** missing);

// Display record of SetDisplayParam and RefreahDisplay: eleven 32-bit
// words, the window as a 32-bit value.
//   0 window  4 zero  8..20 rectangle  24..36 the same rectangle  40 zero
constexpr int32_t kVideoDisplayBytes = 44;
void VideoFillDisplayRecord(HWND canvas, const RECT& rect, uint8_t out[kVideoDisplayBytes]);
// Settings record of Init: five 32-bit words, repeat at 12, EQ mode at 16.
constexpr int32_t kVideoSettingsBytes = 20;

// ---- names, ids and texts -------------------------------------------------------------

// The host's mute notice looks for the views by their text: the photo
// view library's own view, and the builds of the pick and preview
// libraries.
constexpr WCHAR kVideoPlayViewTitle[] = u"LmxVideoPlayView000000";
constexpr WCHAR kVideoPlayWndTitle[] = u"LmxVideoPlayWnd000000";
constexpr WCHAR kVideoCanvasClass[] = u"VideoCanvas";
constexpr WCHAR kPlaycoreModule[] = u"Playcore.dll";
constexpr UINT kVideoMsgEnd = 0xC05;
constexpr UINT kVideoMsgStopped = 0xC04;
constexpr UINT kVideoMsgProgress = 0xC02;
constexpr UINT kVideoMsgCanvasDoubleTap = 0x1FACC93;
constexpr UINT kVideoMsgCanvasPaused = 0x1FACC94;
constexpr UINT kVideoMsgPreviewClose = 0x506;
constexpr UINT kVideoMsgMute = 0x599;
constexpr int32_t kVideoCanvasTop = 47;
constexpr int32_t kVideoCanvasHeight = 170;
constexpr UINT_PTR kVideoTimerSeek = 1000;
constexpr UINT_PTR kVideoTimerDoublePress = 1001;
constexpr UINT_PTR kVideoTimerVolume = 1002;
constexpr UINT_PTR kVideoTimerGiveUp = 1004;
constexpr UINT_PTR kVideoTimerResume = 1005;
constexpr UINT_PTR kVideoTimerNextItem = 1006;
constexpr UINT_PTR kVideoTimerPreviousItem = 1007;
// Dialog results.
constexpr INT_PTR kVideoClosed = 0;
constexpr INT_PTR kVideoFailed = 2;

// 1 for ".3gp", ".avi", ".mpg", ".asf", ".wmv", ".mp4" after the path's
// last dot (ASCII letters in either case).
int32_t VideoIsClipPath(const WCHAR* path);
// "%d %s %d" of year, month text (ids 124..135 of the module, at most 10
// characters, empty outside 1..12) and day of a "YYYY/MM/DD    hh:mm:ss"
// text read by position.
void VideoTitleFromDate(HINSTANCE resources, const WCHAR* date, WCHAR* title, int32_t size);

// The clips of list mode.
class VideoClipList {
 public:
  virtual int32_t Count() = 0;
  // 1 with the item's path (size in characters).
  virtual int32_t Path(int32_t index, WCHAR* buffer, int32_t size) = 0;
  // 1 with the item's date text "YYYY/MM/DD    hh:mm:ss".
  virtual int32_t DateText(int32_t index, WCHAR* buffer, int32_t size) = 0;

 protected:
  ~VideoClipList() = default;
};

// A view library media list as the clip list.
class VideoQueryClipList : public VideoClipList {
 public:
  explicit VideoQueryClipList(CMediaQueryList* list) : m_list(list) {}
  virtual ~VideoQueryClipList() = default;
  int32_t Count() override;
  int32_t Path(int32_t index, WCHAR* buffer, int32_t size) override;
  int32_t DateText(int32_t index, WCHAR* buffer, int32_t size) override;

 private:
  CMediaQueryList* m_list;
};

// ---- the view ---------------------------------------------------------------------------

// What a build of the view inside another library does differently.
struct VideoPlayBuild {
  // GetMediaInfo after the first PlayName: a clip without a picture gets a
  // black canvas.
  int32_t askMediaInfo = 1;
  // After a resume with a card swap, 300 ms more before the file is
  // compared.
  int32_t resumeSettle = 1;
  // Three display modes: 0 all controls, 1 seek bar and times, 2 the
  // picture alone on the whole screen (else 0 and 1, full screen).
  int32_t threeModes = 0;
  // The end of the file, or a file the player refuses at start, leaves the
  // view open and stopped (play opens it again) instead of closing it.
  int32_t stayWhenStopped = 0;
  // Repeat type handed to Init; -1 reads it from the settings.
  int32_t repeat = -1;
  // Rewind and forward seek at once on their press and by a fixed second
  // a tick (else after 500 ms held, the step doubling every fourth tick up
  // to a twentieth of the clip).
  int32_t steadySeek = 0;
  // The window text the view takes once it plays.
  const WCHAR* title = kVideoPlayViewTitle;
};

class VideoPlayView : public ISeekBarListener {
 public:
  // Single-clip mode.
  VideoPlayView(HINSTANCE resources, SysCompMgr* manager, const WCHAR* clip);
  // List mode; the list is borrowed.
  VideoPlayView(HINSTANCE resources, SysCompMgr* manager, VideoClipList* list, int32_t index);
  // The close steps: link, controls, player, canvas, images.
  ~VideoPlayView() override;
  VideoPlayView(const VideoPlayView&) = delete;
  VideoPlayView& operator=(const VideoPlayView&) = delete;

  // Set before Open.
  void SetNavLink(PvNavLink* link) { m_link = link; }
  void SetPreview(int32_t on) { m_preview = on; }
  void SetFullScreen(int32_t on) { m_fullScreen = on; }
  void SetBuild(const VideoPlayBuild& build) { m_build = build; }
  // Called with the dialog result when the view closes itself.
  void SetEnd(std::function<void(INT_PTR)> end) { m_end = std::move(end); }

  // The set-up of the window (placed by its owner): 1, or 0 after ending
  // with kVideoFailed.
  int32_t Open(HWND window);
  // 1 with *result when the view handled the message.
  int32_t Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Copies the back buffer to the window's device context.
  void Draw(HDC dc);

  // Kit key and device handlers.
  void OnKey(UINT message, WPARAM key);
  void OnSuspend();
  void OnResume();
  void OnCardRemoved();
  void OnCardInserted();
  void OnLanguageChanged(HINSTANCE resources);

  void OnSeekStart(int32_t position, int32_t reason) override;
  void OnSeekMove(int32_t position) override;
  void OnSeekEnd(int32_t position) override;

  // What the owner and the tests read.
  int32_t ListIndex() const { return m_index; }
  int32_t FullScreen() const { return m_fullScreen; }
  int32_t Paused() const { return m_paused; }
  int32_t Muted() const { return m_muted; }
  int32_t VolumeMode() const { return m_volumeMode; }
  int32_t Position() const { return m_position; }
  int32_t Duration() const { return m_duration; }
  int32_t DisplayMode() const { return m_displayMode; }
  // 1 playing, 2 paused, 3 stopped.
  int32_t PlayState() const { return m_stopped ? 3 : m_paused ? 2 : 1; }
  int32_t SeekStep() const { return m_seekStep; }
  const WCHAR* CurrentPath() const { return m_path; }
  const WCHAR* ElapsedText() const { return m_elapsed ? m_elapsed->Text() : u""; }
  const WCHAR* TotalText() const { return m_total ? m_total->Text() : u""; }
  const WCHAR* TitleText() const { return m_title ? m_title->Text() : u""; }
  TransSeekBar* Bar() const { return m_bar.get(); }
  TransButton* PreviousButton() const { return m_previous.get(); }
  TransButton* NextButton() const { return m_next.get(); }
  TransButton* PlayButton() const { return m_play.get(); }
  HWND Canvas() const { return m_canvas; }
  int32_t CanvasFillsBlack() const { return m_fillBlack; }
  UiBitmap* Image(int32_t id) const;
  int32_t Repeat() const { return m_repeat; }
  int32_t EqMode() const { return m_eq; }

 private:
  void Fail();
  void Close(INT_PTR result);
  int32_t CreateControls();
  int32_t LoadPlayer();
  void ReadSettings();
  void Title();
  int32_t PlayIndex(int32_t index);
  void ShowPauseImages(int32_t pause);
  void OnProgress(int32_t position, int32_t duration);
  void TogglePlay();
  void ButtonPressed(TransButton* button);
  void ButtonReleased(TransButton* button);
  void SeekTick();
  void DoublePressOver();
  void StepItem(int32_t direction);
  void EndFastSeek();
  void EnterVolumeMode();
  void LeaveVolumeMode();
  void VolumeUp();
  void VolumeDown();
  void VolumeKeyUp(int32_t down);
  void ApplyDisplayMode(int32_t mode);
  int32_t HasPicture();
  int32_t FullMode() const { return m_build.threeModes ? 2 : 1; }
  void Stopped();
  void DisplayToPlayer();
  void MoveFocus(int32_t direction);
  TransButton* Focused() const;
  void SetBarRangeToClip();
  void SetTimes(int32_t position);
  void RepaintControl(TransControl* control);
  void RepaintBar();
  void RepaintAll();
  void ResumeCheck();
  void ReopenAfterResume();
  void Timer(UINT_PTR id);
  void Pen(UINT message, int32_t x, int32_t y);

  HINSTANCE m_resources;
  SysCompMgr* m_manager;
  VideoClipList* m_list = nullptr;
  PvNavLink* m_link = nullptr;
  std::function<void(INT_PTR)> m_end;
  HWND m_window = nullptr;
  RECT m_client{};
  HDC m_memDC = nullptr;
  HBITMAP m_section = nullptr;
  HGDIOBJ m_oldBitmap = nullptr;
  uint16_t* m_pixels = nullptr;
  UiBitmap* m_images[29] = {};
  int32_t m_seekStep = 1000;
  int32_t m_seekCount = 0;
  int32_t m_position = 0;
  int32_t m_duration = 1000;
  int32_t m_eq = 0;
  int32_t m_displayMode = 0;
  int32_t m_muted = 0;
  uint32_t m_keyTick = 0;
  int32_t m_volumeMode = 0;
  int32_t m_volumeKeyState = 0;
  int32_t m_paused = 0;
  int32_t m_seeking = 0;
  int32_t m_direction = 0;
  int32_t m_doublePending = 0;
  std::unique_ptr<TransSeekBar> m_bar;
  std::unique_ptr<TransButton> m_previous, m_next, m_play;
  std::unique_ptr<TransLabel> m_elapsed, m_total, m_title, m_volumeLeft, m_volumeRight;
  int32_t m_index = -1;
  HMODULE m_player = nullptr;
  HWND m_canvas = nullptr;
  int32_t m_fillBlack = 0;
  int32_t m_refreshOnPaint = 0;
  int32_t m_repeat = 0;
  WCHAR m_path[260] = {};
  int32_t m_single = 0;
  int32_t m_fullScreen = 0;
  int32_t m_reopening = 0;
  int32_t m_suspended = 0;
  int32_t m_wasPaused = 0;
  int32_t m_cardRemoved = 0, m_cardInserted = 0, m_resumePending = 0;
  SysFileInfo m_fileInfo{};
  int32_t m_preview = 0;
  int32_t m_closed = 0;
  int32_t m_firstTick = 0;
  int32_t m_resumeSettling = 0;
  int32_t m_stopped = 0;
  VideoPlayBuild m_build{};
  PlaycoreEntries m_entries{};
};

// The kit dialog around the view (template 103).
class VideoPlayDlg : public SimpleDialog {
 public:
  VideoPlayDlg(HINSTANCE resources, SysCompMgr* manager, const WCHAR* clip);
  VideoPlayDlg(HINSTANCE resources, SysCompMgr* manager, VideoClipList* list, int32_t index);
  ~VideoPlayDlg() override;
  VideoPlayView& View() { return *m_view; }
  const VideoPlayView& View() const { return *m_view; }

  LRESULT OnInitDialog() override;
  LRESULT OnCancel() override;
  int32_t DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  void NotifyPlayerController() override;
  void CheckReactivate() override;
  void OnCardRemoved(int32_t) override {
    if (m_view) m_view->OnCardRemoved();
  }
  void OnCardInserted(int32_t) override {
    if (m_view) m_view->OnCardInserted();
  }
  LRESULT OnLanguageChanged(LPARAM module) override;

 protected:
  // Closes the view ahead of the dialog (a build that sends its own
  // requests after the view's).
  void DestroyView() { m_view.reset(); }

 private:
  std::unique_ptr<VideoPlayView> m_view;
};
