// The preview library's state for one fnPreView call and its two windows.
#pragma once

#include <string>
#include <vector>

#include "media/imageframe.h"
#include "media/playerbinding.h"
#include "media/ptrcontainers.h"
#include "media/sysfile.h"
#include "media/uidialogs.h"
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

// The photo previewer: the file through the image viewer component,
// fitted to the screen; select turns it to the screen's length (1129 /
// 1134), up and down zoom. Ends with 0 on back, -1 when it cannot start
// or the photo cannot be decoded, 2 after a suspend it cannot recover from.
class PhotoPreviewDlg : public SimpleDialog {
 public:
  explicit PhotoPreviewDlg(const WCHAR* path);
  ~PhotoPreviewDlg() override;
  LRESULT OnInitDialog() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  LRESULT OnKeyDown(WPARAM key, LPARAM lParam) override;
  LRESULT OnKeyUp(WPARAM key, LPARAM lParam) override;
  const UiMessageMap* GetMessageMap() const override;
  // A suspend, the card's removal and insertion while asleep, then the
  // resume: the photo stays when the file is the same, else the previewer
  // ends with 2 (as it does for a card removed while awake).
  void NotifyPlayerController() override;
  void CheckReactivate() override;
  void OnCardRemoved(int32_t) override;
  void OnCardInserted(int32_t) override;
  LRESULT OnTimer(WPARAM id);
  const std::vector<uint16_t>& Pixels() const { return m_pixels; }
  bool Zoomed() const { return m_zoomed; }
  static const UiMessageMap s_messageMap;

 private:
  static int32_t Acquire(ImageFrame** out, int32_t, int32_t, void* user);
  static void Present(ImageFrame*, const int32_t*, void* user);
  static void Release(ImageFrame*, void*) {}
  static int32_t Count(int32_t* count, void*);
  static int32_t Current(int32_t* index, void*);
  static int32_t PathAt(int32_t index, WCHAR* buffer, void* user);
  static int32_t OnEvent(uint32_t event, int32_t parameter, void* user);
  std::u16string m_path;
  void* m_viewer = nullptr;
  int32_t m_width = 0, m_height = 0;
  std::vector<uint16_t> m_pixels;
  ImageFrame m_frame{};
  bool m_zoomed = false;
  bool m_failed = false;
  SysFileInfo m_identity{};
  bool m_interrupted = false, m_seenRemoved = false, m_seenInserted = false;
  bool m_resumePending = false;
};

// The music preview window: the one file played through "Playcore.dll"
// bound by name, its elapsed and total time, play/pause on select, volume
// on up and down (the bar then shows the volume for two seconds).
class MusicPreviewDlg : public SimpleDialog {
 public:
  explicit MusicPreviewDlg(const WCHAR* path);
  ~MusicPreviewDlg() override;
  LRESULT OnInitDialog() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  const UiMessageMap* GetMessageMap() const override;
  void OnUpKeyDown() override;
  void OnDownKeyDown() override;
  void OnEnterKeyDown() override;
  void OnBackKeyDown() override;
  LRESULT OnProgress(WPARAM position, LPARAM duration);
  LRESULT OnStopped();
  LRESULT OnTimer(WPARAM id);

  // 1 playing, 2 paused, 3 stopped.
  int32_t State() const { return m_state; }
  int32_t Position() const { return m_position; }
  int32_t Duration() const { return m_duration; }
  bool VolumeMode() const { return m_volumeMode; }
  std::u16string ElapsedText() const;
  std::u16string TotalText() const;
  static const UiMessageMap s_messageMap;

 private:
  bool Bind();
  void Volume(bool up);
  std::u16string m_path;
  HMODULE m_module = nullptr;
  PlaycoreInitFn m_init = nullptr;
  PlaycorePlayNameFn m_playName = nullptr;
  PlaycoreFn0 m_play = nullptr, m_pause = nullptr, m_stop = nullptr, m_close = nullptr;
  PlaycoreFn0 m_volUp = nullptr, m_volDown = nullptr, m_getVolume = nullptr;
  int32_t m_state = 3;
  int32_t m_position = 0, m_duration = 1000;
  int32_t m_volume = 0;
  bool m_volumeMode = false;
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
