// The add-media menu: two buttons pick existing media (photos and videos,
// voice recordings), three make new media (a photo or a video through the
// camera library loaded into the host's slot, a voice recording through the
// recorder screen). It keeps its buttons in step with the card and the
// media library and takes the audio from the host before the camera or the
// recorder runs.
//
// Camera run: idle --launch--> (retry timer 1000/1001 while the music is
// let go) --> camera running --callback 74/513/514/515--> result 0x1411
// --> idle (503/506 end the menu).
#pragma once

#include <atomic>
#include <cstdint>

#include "addmedia.h"
#include "media/medialibclient.h"
#include "media/uidialogs.h"

constexpr UINT kMsgCameraResult = 0x1411;
constexpr UINT_PTR kTimerPhotoRetry = 1000;
constexpr UINT_PTR kTimerVideoRetry = 1001;
// A capture that cannot be attached: its file is not there, or the media
// library did not take it (the menu says which).
constexpr LPARAM kCaptureMissing = -2;
constexpr LPARAM kCaptureNotAdded = -3;
// Texts of the two messages (caption 148): ids of their own, since the
// language library the host shares with the music view gives 534 to its
// question before a song is removed.
constexpr int32_t kTextCaptureMissing = 536;
constexpr int32_t kTextCaptureNotAdded = 537;

// The camera library's callback and error record (message 513), as it
// calls and fills them.
typedef int32_t (*CameraHostCallback)(UINT message, WPARAM parameter, LPARAM data, LPARAM user);
struct CameraErrorRecord {
  WCHAR title[300];
  WCHAR text[300];
  int32_t kind;
};
static_assert(sizeof(CameraErrorRecord) == 1204);
constexpr int32_t kCameraErrorNoCard = 10000;
constexpr int32_t kCameraErrorFileNotice = 16;

typedef HWND (*CameraInitFn)(HWND host, HINSTANCE instance, int32_t photoMode, int32_t mainReview,
                             int32_t language, CameraHostCallback callback, LPARAM user);
typedef void (*CameraUninitFn)(int32_t unused, int32_t close);

class AddMediaMenuDlg : public SimpleDialog, public IMediaLibListener {
 public:
  enum Button : int32_t { kPickPhoto, kPickRecording, kTakePhoto, kRecordVideo, kRecordVoice };

  explicit AddMediaMenuDlg(HMODULE* cameraSlot);
  ~AddMediaMenuDlg() override;

  LRESULT OnInitDialog() override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnLanguageChanged(LPARAM resources) override;
  void OnCardRemoved(int32_t) override { UpdateButtons(); }
  void OnCardInserted(int32_t) override { UpdateButtons(); }
  void OnBackKeyDown() override { Close(); }
  LRESULT OnCancel() override {
    Close();
    return 0;
  }

  void OnChange(CMediaLibClient* client, intptr_t source, int32_t reason) override;
  void OnItem(CMediaLibClient*, intptr_t, int32_t) override {}
  void OnRecord(CMediaLibClient*, int32_t, const MediaLibEvent*) override {}

  LRESULT OnButtonClicked(LPARAM control);
  LRESULT OnTimer(WPARAM id);
  LRESULT OnCameraResult(WPARAM code, LPARAM id);
  LRESULT OnLibraryChanged();
  void UpdateButtons();

  SimpleBmpButton* GetButton(int32_t which) const {
    return which >= 0 && which < 5 ? m_buttons[which] : nullptr;
  }

  static int32_t CameraCallback(UINT message, WPARAM parameter, LPARAM data, LPARAM user);
  static const UiMessageMap s_messageMap;

 private:
  bool LoadPictures();
  bool BuildControls();
  void DeleteControls();
  void ReleaseBuffers();
  void RestoreBuffers();
  void Close();
  void PickPhoto();
  void PickRecording();
  void LaunchCamera(int32_t photo);
  void RecordVoice();
  bool CameraBound();
  int32_t OnCameraCallback(UINT message, WPARAM parameter, LPARAM data);

  SimpleLabel* m_title = nullptr;
  SimpleLabel* m_existing = nullptr;
  SimpleLabel* m_new = nullptr;
  SimpleBmpButton* m_buttons[5] = {};
  UiBitmap* m_pictures[6] = {};
  int32_t m_photoRetry = 0;
  int32_t m_videoRetry = 0;
  HMODULE* m_cameraSlot;
  CameraInitFn m_cameraInit = nullptr;
  CameraUninitFn m_cameraUninit = nullptr;
  RECT m_client{};
  SimpleBmpButton* m_remembered = nullptr;
  bool m_listening = false;
  std::atomic<bool> m_libraryChangePosted{false};
};
