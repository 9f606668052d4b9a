// The recording preview: plays one picked voice recording through the
// media player library ("Playcore.dll", bound by name on the first Play)
// with a play/pause button and a progress bar, then attaches it (205, the
// run ends: 1001), attaches it and goes on (206: 0) or goes back (0). It
// outlives a suspend only when the card came back with the same file.
//
// Play states: 0 stopped --play--> 2 playing <--play--> 1 paused;
// 1, 2 --end of file--> 0. Suspend: notice (10) pauses; resume (11) arms
// timer 1005 (300 ms); without both card events seen timer 1004 (3 s)
// closes with 2; with both the file's size, creation and write times must
// match what was noted at Play, else the dialog closes with 2.
#pragma once

#include <cstdint>
#include <string>

#include "media/sysfile.h"
#include "media/uidialogs.h"
#include "photoview/seekbar.h"
#include "playcore/playcore.h"

constexpr UINT_PTR kTimerPreviewGiveUp = 1004;
constexpr UINT_PTR kTimerPreviewResume = 1005;
constexpr INT_PTR kPreviewAttached = 1001;
constexpr INT_PTR kPreviewCardGone = 2;

// "m:ss" of the preview: minutes without hours, at least two digits each.
std::u16string FormatPreviewTime(int32_t ms);

class RecordingPreviewDlg : public SimpleDialog {
 public:
  RecordingPreviewDlg(const WCHAR* name, int32_t itemId, const WCHAR* path);
  ~RecordingPreviewDlg() override;

  LRESULT OnInitDialog() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnLanguageChanged(LPARAM resources) override;
  LRESULT OnShellNotify(WPARAM wParam, LPARAM code) override;
  void OnCardRemoved(int32_t) override;
  void OnCardInserted(int32_t) override;
  void OnBackKeyDown() override { CloseWith(0); }
  LRESULT OnCancel() override {
    CloseWith(0);
    return 0;
  }

  LRESULT OnButtonClicked(LPARAM control);
  LRESULT OnProgress(WPARAM position, LPARAM duration);
  LRESULT OnEndOfFile();
  LRESULT OnTimer(WPARAM id);
  LRESULT OnRepaintControl();

  int32_t PlayState() const { return m_state; }
  int32_t Position() const { return m_position; }
  int32_t Duration() const { return m_duration; }

  static const UiMessageMap s_messageMap;

 private:
  bool BindPlayer();
  void UnbindPlayer();
  void Play();
  void Stop();
  void CloseWith(INT_PTR result);
  void SetPlayImages(bool pause);
  void Repaint();
  bool LoadPictures();
  bool BuildControls();
  void DeleteControls();

  std::u16string m_name, m_path;
  int32_t m_itemId;
  int32_t m_state = 0;
  int32_t m_position = 0;
  int32_t m_duration = 1000;
  SysFileInfo m_noted{};
  int32_t m_suspended = 0, m_resumePaused = 0, m_cardRemoved = 0, m_cardInserted = 0;
  int32_t m_resumePending = 0;
  bool m_closed = false;

  // The player library.
  HMODULE m_player = nullptr;
  PlaycoreInitFn m_init = nullptr;
  PlaycorePlayNameFn m_playName = nullptr;
  PlaycoreFn0 m_setPlay = nullptr, m_setPause = nullptr, m_setStop = nullptr;
  PlaycoreDurationFn m_duration_ = nullptr;
  PlaycoreFn1 m_setStartPause = nullptr;

  RECT m_client{};
  HDC m_memDC = nullptr;
  HBITMAP m_section = nullptr;
  HGDIOBJ m_previous = nullptr;
  uint16_t* m_pixels = nullptr;
  UiBitmapInfo m_info{};
  UiBitmap* m_background = nullptr;  // 1342 with 1246/1247 blended at (0, 45)
  UiBitmap* m_pictures[24] = {};

  SimpleLabel* m_title = nullptr;
  SimpleLabel* m_nameLabel = nullptr;
  SimpleLabel* m_positionLabel = nullptr;
  SimpleLabel* m_startLabel = nullptr;
  SimpleLabel* m_durationLabel = nullptr;
  TransProgressBar* m_bar = nullptr;
  SimpleBmpButton* m_play = nullptr;
  SimpleBmpButton* m_attach = nullptr;
  SimpleBmpButton* m_attachMore = nullptr;
  SimpleBmpButton* m_back = nullptr;
};
