// The full-screen list of songs from which playback starts: tapping a
// song makes this list the now-playing list and opens the play view on
// it; the options menu marks and deletes songs. While open it carries the
// window text by which the host finds the window waiting before playback.
#pragma once

#include <memory>

#include "media/uichecklist.h"
#include "musicview/mvlists.h"
#include "musicview/mvpage.h"

class SongListView : public MvPage {
 public:
  SongListView(HINSTANCE resources, SysCompMgr* manager, PvMediaQueryList* list,
               const WCHAR* subtitle);
  ~SongListView() override;

  LRESULT OnInitDialog() override;
  LRESULT OnCancel() override {
    EndDialog(0);
    return 0;
  }
  void OnBackKeyDown() override { EndDialog(0); }
  void OnKey1Down() override { OptionsMenu(); }
  LRESULT OnLanguageChanged(LPARAM module) override;
  const UiMessageMap* GetMessageMap() const override;

  LRESULT OnRowChosen();
  LRESULT OnTimer(WPARAM id);
  void OptionsMenu();
  void SetCheckMode(bool on);
  bool CheckMode() const { return m_checkMode; }
  SimpleCheckList* List() const { return m_list; }
  const std::u16string& Subtitle() const { return m_subtitleText; }

  static const UiMessageMap s_messageMap;

 private:
  void DeleteSelected();
  void DeleteMarked();
  void DeleteAll();
  // The chooser, then the selected or marked songs added to its list.
  void AddToPlaylist();
  void ReportFailure(int32_t result, const std::u16string& path);
  void RefreshNowPlaying();
  int32_t Ask(UINT question);

  SysCompMgr* m_manager;
  PvMediaQueryList* m_songs;
  std::u16string m_subtitleText;
  bool m_checkMode = false;
  std::unique_ptr<MvListSource> m_source;
  SimpleCheckList* m_list = nullptr;
};
