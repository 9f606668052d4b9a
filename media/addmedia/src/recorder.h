// The recorder screen ("RecorderWnd"): records a voice take into the
// card's temp.aac through the recording library ("Voxcap.dll", bound by
// name at Record and let go when the recording stops), plays it back with
// seeking through the media player library ("Playcore.dll", bound at the
// first Play and let go when playback stops), and saves it under the next
// free "Rec_" name or throws it away. One source, two builds: the
// add-media library's (RecorderImportly) and, with RECORDER_VOXDECK
// defined, the recorder view library's (RecorderVoxdeck), which stays open
// after a save and has its own save window.
//
// States: 0 idle --record--> 1 recording <--record--> 2 paused;
// 1, 2 --stop, limit, 1797--> 3 take; 3, 6 --play--> 5 playing <--> 4
// paused; 4, 5 --end, record, save, close--> 6 played; any --card removed,
// suspend, discard--> 0. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "media/uidialogs.h"
#include "photoview/seekbar.h"
#include "photoview/transbutton.h"
#include "playcore/playcore.h"
#include "rectake.h"

class RecordSettingDlg;

#ifdef RECORDER_VOXDECK
#define RECORDER_BUILD RecorderVoxdeck
#else
#define RECORDER_BUILD RecorderImportly
#endif

// The recording library's entry points.
typedef int32_t (*VoxcapInitFn)(HWND owner);
typedef int32_t (*VoxcapRecordFn)(const WCHAR* path, int32_t bitRateIndex);
typedef int32_t (*VoxcapFn)();
#define VOXCAP_MODULE u"Voxcap.dll"

// Results of the screen and its save window.
constexpr INT_PTR kRecorderSaved = 1001;
constexpr INT_PTR kRecorderDiscarded = 1002;
constexpr INT_PTR kRecorderVoxdeckSaved = 1003;

// Messages the screen takes.
constexpr UINT kRecMsgRefresh = 1792;
constexpr UINT kRecMsgEvent3 = 1793;
constexpr UINT kRecMsgEvent1b = 1794;
constexpr UINT kRecMsgProgress = 1795;
constexpr UINT kRecMsgRefreshUnlessDone = 1796;
constexpr UINT kRecMsgEnded = 1797;
constexpr UINT kRecMsgClose = 9217;
constexpr UINT_PTR kRecTimerSeek = 1000;
constexpr UINT_PTR kRecTimerFront = 1005;

namespace RECORDER_BUILD {

class RecorderWnd : public SimpleDialog, public ISeekBarListener {
 public:
  enum State : int32_t {
    kIdle = 0,
    kRecording = 1,
    kRecordPaused = 2,
    kTakeStopped = 3,
    kPlayPaused = 4,
    kPlaying = 5,
    kPlayStopped = 6,
  };
  enum Button : int32_t { kRewind, kRecord, kPlay, kStop, kForward, kBack, kSave, kButtons };

  RecorderWnd();
  ~RecorderWnd() override;

  LRESULT OnInitDialog() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  int32_t DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  LRESULT OnLanguageChanged(LPARAM resources) override;
  LRESULT OnShellNotify(WPARAM wParam, LPARAM code) override;
  void OnCardRemoved(int32_t) override;
  void OnCardInserted(int32_t) override;
  void OnUpKeyDown() override { MoveFocus(-1); }
  void OnLeftKeyDown() override { MoveFocus(-1); }
  void OnDownKeyDown() override { MoveFocus(1); }
  void OnRightKeyDown() override { MoveFocus(1); }
  void OnEnterKeyDown() override;
  void OnEnterKeyUp() override;
  void OnKey1Down() override;  // the menu key
  void OnBackKeyDown() override;
  LRESULT OnCancel() override {
    OnBackKeyDown();
    return 0;
  }

  // The seek bar's listener.
  void OnSeekStart(int32_t position, int32_t reason) override;
  void OnSeekMove(int32_t position) override;
  void OnSeekEnd(int32_t position) override;

  // What the tests read.
  int32_t GetState() const { return m_state; }
  uint32_t Limit() const { return m_limit; }
  int32_t LimitMode() const { return m_limitMode; }
  int32_t BitRate() const { return m_bitRate; }
  int32_t Position() const { return m_position; }
  // The recording library's last elapsed time.
  uint32_t Elapsed() const { return m_elapsed; }
  int32_t Duration() const { return m_duration; }
  int32_t SeekStep() const { return m_seekStep; }
  bool Saved() const { return m_saved; }
  const std::u16string& Name() const { return m_name; }
  std::u16string LabelText(int32_t which) const;  // 0 status, 1 time, 2 position, 3 total
  TransButton* ButtonAt(int32_t which) const { return m_buttons[which]; }
  TransButton* Focused() const;
  bool RecorderBound() const { return m_voxcap != nullptr; }
  bool PlayerBound() const { return m_player != nullptr; }
  // The settings dialog while it runs.
  RecordSettingDlg* SettingsDialog() const { return m_settings; }

 private:
  // Recording.
  void Record();
  bool BindRecorder();
  void UnbindRecorder();
  void StopRecording();
  void OnProgress(uint32_t elapsed);
  void RecomputeLimit();
  // Take playback.
  void Play();
  bool BindPlayer();
  void UnbindPlayer();
  void StopPlayback();
  void OnPlayProgress(int32_t position, int32_t duration);
  void SeekBegin(int32_t direction);
  void SeekTick();
  void SeekEnd();
  std::u16string TakeFile() const;
  // Flows.
  void Save();
  INT_PTR RunSaveWindow();
  void Reset();
  void Close();
  void Settings();
  void ButtonClicked(TransButton* button);
  void Pen(UINT message, int32_t x, int32_t y);
  void SetMode(int32_t mode);
  void MoveFocus(int32_t direction);
  void FocusButton(int32_t which);
  void SetRecordImages(bool pause);
  void SetPlayImages(bool pause);
  void Message(int32_t text);
  // Drawing.
  bool LoadPictures();
  void ReleasePictures();
  bool MakeBuffer();
  void ReleaseBuffer();
  bool BuildControls();
  void DeleteControls();
  void Repaint();
  void ShowTimes();
  UiBitmap* Pic(int32_t id) const;

  int32_t m_state = kIdle;
  int32_t m_mode = 1;
  int32_t m_limitMode = kRecLimitMinute;
  int32_t m_bitRate = kRecDefaultBitRate;
  uint32_t m_limit = 0;
  uint32_t m_elapsed = 0;
  bool m_finished = false;
  bool m_saved = false;
  bool m_closed = false;
  std::u16string m_name;
  int32_t m_position = 0;
  int32_t m_duration = 1000;
  bool m_seeking = false;
  int32_t m_seekDirection = 0;
  int32_t m_seekStep = 1000;
  int32_t m_seekTicks = 0;

  HMODULE m_voxcap = nullptr;
  VoxcapInitFn m_fnInit = nullptr;
  VoxcapRecordFn m_fnRecord = nullptr;
  VoxcapFn m_fnStop = nullptr, m_fnRefresh = nullptr, m_fnPause = nullptr, m_fnResume = nullptr;

  HMODULE m_player = nullptr;
  PlaycoreInitFn m_init = nullptr;
  PlaycorePlayNameFn m_playName = nullptr;
  PlaycoreFn0 m_setPlay = nullptr, m_setPause = nullptr, m_setStop = nullptr;
  PlaycoreFn0 m_closePlayer = nullptr;
  PlaycoreFn1 m_seekTo = nullptr;

  RECT m_client{};
  HDC m_memDC = nullptr;
  HBITMAP m_section = nullptr;
  HGDIOBJ m_previous = nullptr;
  uint16_t* m_pixels = nullptr;
  UiBitmapInfo m_info{};
  UiBitmap* m_background = nullptr;
  static constexpr int32_t kPictureCount = 50;
  UiBitmap* m_pictures[kPictureCount] = {};

  TransLabel* m_title = nullptr;
  TransLabel* m_status = nullptr;
  TransLabel* m_time = nullptr;
  TransLabel* m_positionLabel = nullptr;
  TransLabel* m_total = nullptr;
  TransSeekBar* m_bar = nullptr;
  TransButton* m_buttons[kButtons] = {};
  RecordSettingDlg* m_settings = nullptr;
};

// Runs the screen modally over `owner`: its result (1001 after a save in
// the add-media build).
INT_PTR RunRecorder(HINSTANCE resources, HWND owner);

}  // namespace RECORDER_BUILD
