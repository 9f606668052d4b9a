// The music play view: title (scrolling when wide), artist, album, cover,
// the counter, the seek bar and times, previous, play/pause and next. It
// drives the player through the host's binding and hears the player
// through its observer; the transport and volume logic is PlayTransport's.
// Everything is drawn into one 16-bit buffer over a composed background.
#pragma once

#include <memory>
#include <string>

#include "media/playsettings.h"
#include "media/uichecklist.h"
#include "media/uidialogs.h"
#include "musicview/playcontrols.h"
#include "musicview/scrolllabel.h"
#include "musicview/transport.h"
#include "photoview/seekbar.h"
#include "photoview/transbutton.h"

class MusicPlayView : public SimpleDialog,
                      public PlayerObserver,
                      public ISeekBarListener,
                      public IMediaQueryListener,
                      public TransportView {
 public:
  MusicPlayView(HINSTANCE resources, SysCompMgr* manager, int32_t startIndex, int32_t startPos);
  ~MusicPlayView() override;

  LRESULT OnInitDialog() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  LRESULT OnOk() override;
  LRESULT OnCancel() override;
  void OnBackKeyDown() override { Back(); }
  void OnEnterKeyDown() override;
  void OnEnterKeyUp() override;
  void OnLeftKeyDown() override { MoveHighlight(-1); }
  void OnRightKeyDown() override { MoveHighlight(1); }
  void OnKey1Down() override { OptionsMenu(); }
  // The now-playing list, a chosen song played next (0xFD661).
  void OnDownKeyDown() override { PickFromList(); }
  void PickFromList();
  void OnKey9Down() override { m_transport->VolumeUpPressed(); }
  void OnKey9Up() override { m_transport->VolumeUpReleased(); }
  void OnKey7Down() override { m_transport->VolumeDownPressed(); }
  void OnKey7Up() override { m_transport->VolumeDownReleased(); }
  LRESULT OnLanguageChanged(LPARAM module) override;
  LRESULT OnHidden() override;
  LRESULT OnShown() override;
  LRESULT QueryDlgCode() override { return DLGC_WANTALLKEYS; }
  const UiMessageMap* GetMessageMap() const override;
  // Any key press first takes the confirmation panel away.
  int32_t DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  LRESULT OnPen(UINT message, LPARAM point);
  LRESULT OnTimer(WPARAM id);
  LRESULT OnButtonPressed(LPARAM button);
  LRESULT OnButtonReleased(LPARAM button);
  LRESULT OnRepaintRequest(LPARAM control);
  LRESULT OnCloseView();
  // The window this view was opened over: its parent, else the kit
  // window under it in the window stack.
  HWND WindowUnder() const;
  LRESULT OnVolumeNotice();
  LRESULT OnPickSong(WPARAM flag, LPARAM index);

  // PlayerObserver
  void OnCurrentChanged(int32_t id) override;
  void OnStarted(int32_t id) override;
  void OnPaused(int32_t id) override;
  void OnStopped(int32_t id) override;
  void OnResumed(int32_t id) override;
  void OnProgress(int32_t id, int32_t position, int32_t duration) override;
  void OnListFinished() override;
  void OnAborted() override;
  // ISeekBarListener
  void OnSeekStart(int32_t position, int32_t) override { m_transport->BarDown(position); }
  void OnSeekMove(int32_t position) override { m_transport->BarMove(position); }
  void OnSeekEnd(int32_t position) override { m_transport->BarUp(position); }
  // IMediaQueryListener: the counter follows the list.
  void OnResultChanged(CMPtrArray*, int32_t) override { UpdateCounter(); }
  void OnItem(CMPtrArray*, int32_t) override { UpdateCounter(); }
  void OnEvent2(CMPtrArray*, int32_t, int32_t) override { UpdateCounter(); }
  // TransportView
  void ArmTimer(uint32_t id, uint32_t ms) override { SetTimer(id, ms, nullptr); }
  void KillTimer(uint32_t id) override { UiWindow::KillTimer(id); }
  void ShowPauseLook(bool pause) override;
  void SetTimes(int32_t elapsed, int32_t total) override;
  void SetBar(int32_t maximum, int32_t value) override;
  void SetBarHeld(bool held) override;
  void SetMutedLook(bool muted) override;
  void ShowVolumeDisplay(bool on) override;
  void RepaintBar() override;

  // What the tests read.
  std::u16string TitleText() const { return m_songTitle ? m_songTitle->Text() : u""; }
  std::u16string ArtistText() const { return m_artist ? m_artist->Text() : u""; }
  std::u16string AlbumText() const { return m_album ? m_album->Text() : u""; }
  std::u16string CounterText() const { return m_counter ? m_counter->Text() : u""; }
  std::u16string ElapsedText() const { return m_elapsed ? m_elapsed->Text() : u""; }
  bool HasCover() const { return m_cover != nullptr; }
  int32_t BarValue() const { return m_bar ? m_bar->GetPos() : -1; }
  PlayTransport* Transport() const { return m_transport.get(); }
  // The confirmation panel's text; empty while it is not shown.
  std::u16string NoticeText() const { return m_notice ? m_notice->Text() : u""; }

  static const UiMessageMap s_messageMap;

 protected:
  // What the recording play view, this view's twin, changes: the list it
  // plays, the window text, whether songs carry covers, its extra lines,
  // the song's lines and the options menu.
  virtual CMediaQueryList* PlayList();
  virtual void StartList(int32_t index);
  virtual const WCHAR* ViewTitle() const;
  virtual bool ReadsCovers() const { return true; }
  virtual bool MakeControls();
  virtual void DrawExtras() {}
  // Where the band restored under the seek bar starts.
  virtual int32_t BarBandTop() const { return m_album->GetTop(); }
  virtual void UpdateSong();
  virtual void UpdateCounter();
  virtual void OptionsMenu();
  bool MakeBuffer();
  void FreeBuffer();
  void DrawAll();
  void RepaintControl(TransControl* control);
  INT_PTR RunOver(SimpleDialog* dialog);
  UiBitmap* Pic(int32_t id) const;
  TransLabel* NewLabel(int32_t x, int32_t y, int32_t w, int32_t h);

 private:
  bool LoadPictures();
  void DeleteControls();
  void MoveHighlight(int32_t step);
  void HighlightOnly(TransButton* button);
  void ToggleShuffle();
  void SongInformation();
  // The song into the list the chooser gives; the panel confirms only an
  // add that was made.
  void AddToPlaylist(int32_t song);
  void ShowNotice(const std::u16string& text);
  void HideNotice();
  void Back();
  TransButton* Highlighted() const;

 protected:
  HINSTANCE m_resources;
  SysCompMgr* m_manager;
  int32_t m_startIndex, m_startPos;
  PlayerBinding* m_binding = nullptr;
  CMediaQueryList* m_list = nullptr;
  void* m_tagReader = nullptr;
  UiBitmap* m_cover = nullptr;
  UiBitmap* m_coverMask = nullptr;
  std::unique_ptr<BindingPlayer> m_player;
  std::unique_ptr<PlayTransport> m_transport;
  PlaySettingsView m_settings;
  bool m_observing = false;
  bool m_started = false;

  RECT m_client{0, 0, 240, 320};
  MvDrawBuffer m_buffer;
  UiBitmap* m_background = nullptr;  // owned

  TransLabel* m_title = nullptr;
  TransLabel* m_shuffle = nullptr;
  TransLabel* m_coverLabel = nullptr;
  TransLabel* m_counter = nullptr;
  ScrollingLabel* m_songTitle = nullptr;
  TransLabel* m_artist = nullptr;
  TransLabel* m_album = nullptr;
  TransLabel* m_elapsed = nullptr;
  TransLabel* m_total = nullptr;
  TransLabel* m_volumeLeft = nullptr;
  TransLabel* m_volumeRight = nullptr;
  TransSeekBar* m_bar = nullptr;
  TransButton* m_previous = nullptr;
  TransButton* m_playPause = nullptr;
  TransButton* m_next = nullptr;
  bool m_volumeDisplay = false;
  TransLabel* m_notice = nullptr;  // the confirmation panel while it shows
  bool m_noticeBack = false, m_noticeMask = false;
};
