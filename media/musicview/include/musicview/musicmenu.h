// The first screen of the music view: a title and five buttons (all
// songs, artists, albums, genres, playlists). The four library buttons
// show only while the library holds playable music and the storage card
// is there; library events keep them in step while the menu is open.
#pragma once

#include <cstdint>

#include "media/medialib.h"
#include "media/medialibclient.h"
#include "musicview/mvpage.h"

// The button rule over the library's statistics record: music (word 2)
// above the count in word 4, and the card present. Events: phase 1 clears
// the record, phase 3 reads it again; other phases read it only while no
// music was counted. Each answers whether the buttons are to be updated.
class MusicMenuCounts {
 public:
  void Clear();
  void Read(CMediaLibClient* client);
  bool LibraryButtonsShown(int32_t cardPresent) const;
  bool OnEvent(CMediaLibClient* client, int32_t phase);
  uint32_t Music() const { return m_counts[2]; }
  uint32_t Others() const { return m_counts[4]; }

 private:
  uint32_t m_counts[kMediaCountWords] = {};
};

class MusicMenuView : public MvPage, public IMediaLibListener {
 public:
  enum Button { kAllSongs, kArtists, kAlbums, kGenres, kPlaylists, kButtons };

  MusicMenuView(HINSTANCE resources, SysCompMgr* manager, CMediaLibClient* client);
  ~MusicMenuView() override;

  LRESULT OnInitDialog() override;
  LRESULT OnOk() override { return EndBack(); }
  LRESULT OnCancel() override { return EndBack(); }
  void OnBackKeyDown() override { EndBack(); }
  LRESULT OnLanguageChanged(LPARAM module) override;
  void OnCardRemoved(int32_t) override;
  void OnCardInserted(int32_t) override { m_counts.Clear(); }
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnButton(LPARAM sender);
  LRESULT OpenButton(int32_t which);

  // The library's events.
  void OnChange(CMediaLibClient*, intptr_t, int32_t) override {}
  void OnItem(CMediaLibClient*, intptr_t, int32_t) override {}
  void OnRecord(CMediaLibClient* client, int32_t argument, const MediaLibEvent* event) override;

  SimpleBmpButton* ButtonAt(int32_t i) const { return m_buttons[i]; }
  // Shows or hides the library buttons by the rule.
  void UpdateButtons();

  static const UiMessageMap s_messageMap;

 private:
  LRESULT EndBack() {
    EndDialog(1);
    return 0;
  }
  INT_PTR Open(int32_t button);

  SysCompMgr* m_manager;
  CMediaLibClient* m_client;
  MusicMenuCounts m_counts;
  SimpleBmpButton* m_buttons[kButtons] = {};
  bool m_listening = false;
};
