// MainMenuWnd: the media application's only top-level window (class and
// title "Sonapix"). It shows the main menu, starts the view libraries and
// the camera on demand and takes every message the navigation application,
// the shell and the view libraries send the media application.
#pragma once

#include <cstdint>

#include "media/medialibclient.h"
#include "media/uicontrols.h"
#include "media/uiwindow.h"

class CMediaLibClient;

// The camera library's entries, handed to the add-media library too.
typedef HWND (*CameraInitFn)(
    HWND parent, HINSTANCE resources, int32_t mode, int32_t flag, int32_t language,
    int32_t (*callback)(int32_t notice, WPARAM wParam, void* data, void* user), void* user);
typedef int32_t (*CameraUninitFn)(int32_t a, int32_t close);
struct CameraBinding {
  HMODULE module = nullptr;
  CameraInitFn init = nullptr;
  CameraUninitFn uninit = nullptr;
};

enum MenuButton : int32_t { kBtnCamera, kBtnVideo, kBtnRecorder, kBtnPhotos, kBtnMusic, kBtnCount };

class MainMenuWnd : public UiWindow, public IMediaLibListener {
 public:
  MainMenuWnd();
  ~MainMenuWnd() override;

  LRESULT OnHidden() override;
  LRESULT OnShown() override;
  LRESULT OnLanguageChanged(LPARAM module) override;
  void OnCardRemoved(int32_t) override;
  void OnCardInserted(int32_t) override;
  void OnBackKeyDown() override { Back(); }
  int32_t OnCreated() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  const UiMessageMap* GetMessageMap() const override;
  virtual void OnTimer(UINT_PTR id);
  virtual void Back();
  virtual void Cancel() { Back(); }
  virtual void OnActivate(WPARAM wParam);

  void OnChange(CMediaLibClient*, intptr_t, int32_t) override {}
  void OnItem(CMediaLibClient*, intptr_t, int32_t) override {}
  void OnRecord(CMediaLibClient* client, int32_t argument, const MediaLibEvent* event) override;

  // The handlers of the message table.
  LRESULT OnButton(LPARAM control);
  LRESULT OnNavigate(WPARAM direction, LPARAM control);
  LRESULT OnShowViews();
  LRESULT OnCopyData(WPARAM wParam, LPARAM lParam);
  LRESULT OnAddMedia();
  LRESULT OnNavNotice(UINT message);
  LRESULT OnHideViews();
  LRESULT OnPlayerQuery();
  LRESULT OnPlayer(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnLanguage(LPARAM language);
  LRESULT OnUnloadPlayer();
  LRESULT OnVisibleQuery(LPARAM out);
  LRESULT OnClose();
  LRESULT OnCardFormatted(LPARAM lParam);
  LRESULT OnMute(WPARAM wParam, LPARAM lParam);
  LRESULT OnCameraResult(WPARAM code, LPARAM id);
  LRESULT OnSuspend();
  LRESULT OnResume();

  void RefreshMenu();
  void ReadCounts();
  void ClearCounts();
  int32_t CheckCard();
  // The library call of the Photos and Recorder buttons and of the music
  // menu: 1 when it ran (or a camera restart stood in its way).
  int32_t OpenPhotos();
  int32_t OpenRecorder();
  int32_t OpenMusicMenu();
  void OpenPreview(const WCHAR* path);
  // 1 when the camera started (or a restart is pending).
  int32_t StartCamera(int32_t photo);
  void CloseCamera();
  // The free bytes of the recordings folder turned into seconds' worth.
  static uint32_t RecordingCapacity(uint64_t freeBytes);
  int32_t CameraCallback(int32_t notice, WPARAM wParam, void* data);

  SimpleBmpButton* Button(int32_t which) const { return m_buttons[which]; }
  // The two headings drawn into their buffers again.
  void RedrawLabels() {
    for (auto* l : m_labels)
      if (l) l->Redraw();
  }
  SimpleBmpButton* FocusTarget() const { return m_focusLast; }
  const uint32_t* Counts() const { return m_counts; }
  int32_t CameraMode() const { return m_cameraMode; }
  void SetCameraMode(int32_t mode) { m_cameraMode = mode; }
  int32_t LastCaptured() const { return m_lastCaptured; }
  const CameraBinding& Camera() const { return m_camera; }
  CMPtrArray* OwnGroup() { return &m_group; }

  static const UiMessageMap s_messageMap;

 private:
  int32_t LoadBitmaps();
  void FreeBitmaps();
  int32_t BuildMenu();
  void DestroyMenu();
  void ReleaseBuffers();
  void RebuildBuffers();
  void LoadTexts(HINSTANCE module);
  void FocusButton(int32_t which);
  int32_t Enabled(int32_t which) const;
  int32_t WhichButton(LPARAM control) const;
  int32_t BeforeLibraryCall();
  void DeleteLastCaptured();
  int32_t EnsureFolder(const WCHAR* folder, const WCHAR* parent);
  void AddLibraryFolder(const WCHAR* folder);
  void SendStorage(int32_t event);
  HWND OpenPlayView() const;

  SimpleBmpButton* m_buttons[kBtnCount] = {};
  SimpleLabel* m_labels[2] = {};
  SimpleBmpButton* m_focusLast = nullptr;
  UiBitmap* m_bitmaps[25] = {};
  int32_t m_bitmapsLoaded = 0;
  uint32_t m_counts[kMediaCountWords] = {};
  CMPtrArray m_group;
  CameraBinding m_camera;
  int32_t m_cameraMode = 0;
  int32_t m_restartPhoto = 0, m_restartVideo = 0;
  int32_t m_lastCaptured = -1;
  int32_t m_attach = 0;
  HMODULE m_addMedia = nullptr;
  int32_t m_suspended = 0, m_insertedAsleep = 0, m_removedAsleep = 0;
  char m_cardId[40] = {};
  int32_t m_listening = 0;
};
