// The preview library's state for one fnPreView call and its two windows.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/imageframe.h"
#include "media/playerbinding.h"
#include "media/ptrcontainers.h"
#include "media/sysfile.h"
#include "media/uidialogs.h"
#include "musicview/playcontrols.h"
#include "photoview/onefileviewer.h"
#include "photoview/seekbar.h"
#include "photoview/videoplay.h"
#include "playcore/playcore.h"
#include "preview/peekreel.h"

struct PreviewState {
  HINSTANCE resources = nullptr;
  HWND host = nullptr;
  SysCompMgr* manager = nullptr;
  PreviewNavLink* link = nullptr;
  PlayerBinding* player = nullptr;
  CMPtrArray* dialogStacks = nullptr;
  int32_t cardPresent = 0;
};
PreviewState& Preview();

int PreviewRun(HINSTANCE resources, HWND host, SysCompMgr* manager, PreviewNavLink* link,
               PlayerBinding* player, CMPtrArray* dialogStacks, const WCHAR* path);
std::u16string PreviewText(int32_t id);
int32_t PreviewRequest(HWND window, int32_t code, const WCHAR* path);

// Picture 1276 in the middle of a black frame of width x height (cut to
// the frame when larger): what the previewer shows until the viewer draws.
void PreviewBackground(std::vector<uint16_t>& pixels, int32_t width, int32_t height);

class PreviewViewerEngine;

// The photo previewer: the file through the image viewer component, shown
// by the photo view's image control over the whole window, fitted to the
// screen; the control's zoomed mode turns it to the screen's length (1129
// / 1134), up and down zoom. Ends with 0 on back, -1 when it cannot start
// or the photo cannot be decoded, 2 after a suspend it cannot recover from.
class PhotoPreviewDlg : public SimpleDialog {
 public:
  explicit PhotoPreviewDlg(const WCHAR* path);
  ~PhotoPreviewDlg() override;
  LRESULT OnInitDialog() override;
  // Keys sent to the window itself go to the image control.
  LRESULT OnKeyDown(WPARAM key, LPARAM lParam) override;
  LRESULT OnKeyUp(WPARAM key, LPARAM lParam) override;
  // Back (the control's cancel) ends the previewer with 0.
  LRESULT OnCancel() override;
  const UiMessageMap* GetMessageMap() const override;
  // A suspend, the card's removal and insertion while asleep, then the
  // resume: the photo stays when the file is the same, else the previewer
  // ends with 2 (as it does for a card removed while awake).
  void NotifyPlayerController() override;
  void CheckReactivate() override;
  void OnCardRemoved(int32_t) override;
  void OnCardInserted(int32_t) override;
  LRESULT OnTimer(WPARAM id);
  // The control's zoomed mode changed: the navigation program shows the
  // window full screen (1129) or normal (1134).
  LRESULT OnZoomChanged(WPARAM zoomed);
  // Shown once the viewer drew the error picture: the photo did not decode.
  void PhotoFailed();
  const std::vector<uint16_t>& Pixels() const { return m_pixels; }
  const ImageFrame& Frame() const { return m_frame; }
  bool Zoomed() const { return m_control && m_control->IsZoomed(); }
  OneFilePhotoViewer* Control() const { return m_control.get(); }
  PreviewViewerEngine* Engine() const { return m_engine.get(); }
  static const UiMessageMap s_messageMap;

 private:
  bool CreateControl();
  std::u16string m_path;
  std::unique_ptr<PreviewViewerEngine> m_engine;
  std::unique_ptr<OneFilePhotoViewer> m_control;
  int32_t m_width = 0, m_height = 0;
  std::vector<uint16_t> m_pixels;
  ImageFrame m_frame{};
  bool m_failed = false;
  SysFileInfo m_identity{};
  bool m_interrupted = false, m_seenRemoved = false, m_seenInserted = false;
  bool m_resumePending = false;
};

// The music preview window: the one file played through "Playcore.dll"
// bound by name, its elapsed and total time, play/pause on select, volume
// on up and down (the bar then shows the volume for two seconds; down again
// within 400 ms of its release mutes), rewind and forward on left and right
// or their buttons (a short press skips, a held one moves the bar a second
// every 50 ms and seeks there on release), the bar dragged with the pen,
// and after a suspend with the card out and in again the same file opened
// again where it was.
class ScrollingLabel;
class TransButton;
class TransControl;
class TransLabel;
class TransSeekBar;

// The music preview window: title, cover box, the scrolling file name, four
// info lines, times, speaker icons in volume mode, the seek bar and the
// rewind, play/pause and forward buttons, windowless kit controls drawn
// into one 16-bit buffer over the page.
class MusicPreviewDlg : public SimpleDialog, public ISeekBarListener {
 public:
  explicit MusicPreviewDlg(const WCHAR* path);
  ~MusicPreviewDlg() override;
  LRESULT OnInitDialog() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnKeyDown(WPARAM key, LPARAM lParam) override;
  LRESULT OnKeyUp(WPARAM key, LPARAM lParam) override;
  void OnEnterKeyDown() override;
  void OnBackKeyDown() override;
  LRESULT OnCancel() override;
  void NotifyPlayerController() override;
  void CheckReactivate() override;
  void OnCardRemoved(int32_t) override;
  void OnCardInserted(int32_t) override;
  LRESULT OnProgress(WPARAM position, LPARAM duration);
  LRESULT OnStopped();
  LRESULT OnTimer(WPARAM id);
  LRESULT OnPen(UINT message, int32_t x, int32_t y);
  LRESULT OnButton(UINT message, LPARAM button);
  LRESULT OnRepaintRequest(LPARAM control);
  // ISeekBarListener: the pen on the bar.
  void OnSeekStart(int32_t position, int32_t reason) override;
  void OnSeekMove(int32_t position) override;
  void OnSeekEnd(int32_t position) override;

  // 1 playing, 2 paused, 3 stopped.
  int32_t State() const { return m_state; }
  int32_t Position() const { return m_position; }
  int32_t Duration() const { return m_duration; }
  bool VolumeMode() const { return m_volumeMode; }
  bool Muted() const { return m_muted; }
  bool Seeking() const { return m_seeking; }
  int32_t EqMode() const { return m_eq; }
  std::u16string ElapsedText() const;
  std::u16string TotalText() const;
  // The controls, for the tests.
  const ScrollingLabel* NameLabel() const { return m_name; }
  const TransLabel* InfoLine(int32_t i) const { return i >= 0 && i < 4 ? m_info[i] : nullptr; }
  const TransSeekBar* Bar() const { return m_bar; }
  static const UiMessageMap s_messageMap;

 private:
  bool Bind();
  UiBitmap* Pic(int32_t id);
  bool MakePage();
  bool MakeBuffer();
  void FreeBuffer();
  void MakeControls();
  void DeleteControls();
  std::vector<TransControl*> Controls() const;
  void DrawAll();
  void Repaint(TransControl* control);
  void ShowPlayLook(bool pause);
  void ShowPosition();
  void ShowTotal();
  void ShowVolumeMode(bool on);
  void SetBarLook(bool seekingOrMuted);
  void VolumeUp();
  void VolumeDown();
  void ShowVolume();
  void Press(int32_t direction);
  void Release();
  void SeekTick();
  void HoldOver();
  void BarValue(int32_t value);
  void StopRequest();
  void Resume();
  int32_t Reopen(int32_t position);
  std::u16string m_path;
  HMODULE m_module = nullptr;
  struct Entries {
    PlaycoreFn1 SetVolume;
    PlaycoreInitFn Init;
    PlaycorePlayNameFn PlayName;
    PlaycoreFn0 SetPlay, SetBackward, SetForward, SetVolDown, SetVolUp, SetPause, SetOwner, SetStop,
        ClosePlayer;
    PlaycoreDurationFn GetMediaDuration;
    PlaycoreFn0 GetVolume, IsMute;
    PlaycoreFn1 SetMute, PlaySeekTo;
    PlaycoreMediaInfoFn GetMediaInfo;
    PlaycoreFn1 SetStartPause;
  } m_e{};
  int32_t m_state = 3;
  int32_t m_position = 0, m_duration = 1000;
  int32_t m_step = 1000, m_direction = 0;
  bool m_seeking = false, m_holdPending = false, m_ticked = false;
  int32_t m_holdDirection = 0;
  bool m_volumeMode = false, m_muted = false;
  int32_t m_volume = 0, m_volumeKeyState = 0;
  DWORD m_volumeKeyTick = 0;
  bool m_dragging = false;
  bool m_reopenPending = false;
  bool m_interrupted = false, m_wasNotPlaying = false, m_seenRemoved = false,
       m_seenInserted = false, m_resumePending = false;
  SysFileInfo m_identity{};
  int32_t m_eq = 0;

  std::map<int32_t, UiBitmap*> m_pictures;  // loaded once, released at the end
  RECT m_client{0, 0, 240, 320};
  MvDrawBuffer m_buffer;
  UiBitmap* m_page = nullptr;  // owned: 1342 with 1248 blended in
  TransLabel* m_title = nullptr;
  TransLabel* m_cover = nullptr;
  ScrollingLabel* m_name = nullptr;
  TransLabel* m_info[4] = {};
  TransLabel* m_elapsed = nullptr;
  TransLabel* m_total = nullptr;
  TransLabel* m_speakerLeft = nullptr;
  TransLabel* m_speakerRight = nullptr;
  TransSeekBar* m_bar = nullptr;
  TransButton* m_rewind = nullptr;
  TransButton* m_playPause = nullptr;
  TransButton* m_forward = nullptr;
};

// The preview's navigation link as the video play view uses it.
class PreviewVideoLink : public PvNavLink {
 public:
  void AddWindow(HWND) override {}
  void RemoveWindow(HWND) override {}
  int32_t Request(HWND window, int32_t code, int32_t, const WCHAR* path) override {
    return PreviewRequest(window, code, path);
  }
  HWND NavigationWindow() override { return nullptr; }
};

// The video preview window: the video play view for one file, with three
// display modes (all controls, the bar and times, the picture alone on the
// whole screen), left open and stopped at the end of the file, and the
// file opened again 1.5 s before where it was after a suspend when it is
// unchanged. "EQMode" is written back to the settings as the view read it.
class VideoPreviewDlg : public VideoPlayDlg {
 public:
  explicit VideoPreviewDlg(const WCHAR* path);
  ~VideoPreviewDlg() override;
  LRESULT OnInitDialog() override;

 private:
  PreviewVideoLink m_link;
  int32_t m_eq = 0;
  bool m_eqRead = false;
};

// "00:00" for 0; minutes and seconds with two digits, hours without a
// leading zero.
std::u16string PreviewTime(int32_t ms);
