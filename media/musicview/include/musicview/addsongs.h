// Adding songs to one play list: the menu (artists, albums, genres, all
// songs, add everything), the group lists whose rows add a whole group or
// open the next level (genre, artist, album), and the song list whose
// rows add one song. The target's songs list is read again after adds so
// the play list windows under them follow.
#pragma once

#include <memory>
#include <string>

#include "media/medialibclient.h"
#include "musicview/mvbufferpage.h"
#include "musicview/mvpage.h"
#include "musicview/rowlists.h"
#include "photoview/pvquerylist.h"

// The text shown when adding stopped part way (the songs before stay).
constexpr UINT kMvTextAddFailed = 540;

// Adds every row of `songs` to the list in order. Stops at the first
// refusal: answers the rows added, `failed` set when one was refused.
int32_t MvAddAll(CMediaQueryList* songs, int32_t playlist, bool* failed);

// The two add lists: title, caption bar, the add-button list.
class AddListBase : public MvBufferPage, public TransListSource, public IMediaQueryListener {
 public:
  AddListBase(HINSTANCE resources, SysCompMgr* manager, PvMediaQueryList* rows, int32_t playlist,
              CMediaQueryList* playlistSongs, const WCHAR* caption);
  ~AddListBase() override;
  LRESULT OnInitDialog() override;
  LRESULT OnOk() override {
    Key(VK_RETURN, true);
    return 0;
  }
  LRESULT OnCancel() override {
    EndDialog(2);
    return 0;
  }
  void OnBackKeyDown() override { EndDialog(2); }
  void OnUpKeyDown() override { Key(VK_UP, true); }
  void OnDownKeyDown() override { Key(VK_DOWN, true); }
  void OnLeftKeyDown() override { Key(VK_LEFT, true); }
  void OnRightKeyDown() override { Key(VK_RIGHT, true); }
  void OnEnterKeyDown() override { Key(VK_RETURN, true); }
  void OnLeftKeyUp() override { Key(VK_LEFT, false); }
  void OnRightKeyUp() override { Key(VK_RIGHT, false); }
  LRESULT OnLanguageChanged(LPARAM module) override;
  LRESULT OnPen(UINT message, int32_t x, int32_t y) override;
  virtual LRESULT OnAdd() = 0;
  virtual LRESULT OnOpen(int32_t) { return 0; }
  // A non-empty caption replaces the shown one.
  void SetCaption(const std::u16string& text);

  int32_t GetCount() override { return m_rows ? m_rows->GetCount() : 0; }
  int32_t IsEnabled(int32_t) override { return 1; }
  void OnResultChanged(CMPtrArray*, int32_t) override { NotifyChanged(); }
  void OnItem(CMPtrArray*, int32_t index) override { NotifyItem(index); }

  AddButtonList* List() const { return m_list; }
  const std::u16string& Caption() const { return m_caption; }
  std::u16string TitleText() const;

 protected:
  virtual UINT TitleId() const = 0;
  virtual UINT DefaultCaption() const = 0;
  void Key(UINT key, bool down);
  // The target's songs read again.
  void RefreshTarget();

  SysCompMgr* m_manager;
  PvMediaQueryList* m_rows;
  int32_t m_playlist;
  CMediaQueryList* m_playlistSongs;
  std::u16string m_caption;
  TransLabel* m_title = nullptr;
  TransLabel* m_captionLabel = nullptr;
  AddButtonList* m_list = nullptr;
};

class AddSongListView : public AddListBase {
 public:
  using AddListBase::AddListBase;
  ~AddSongListView() override;
  const UiMessageMap* GetMessageMap() const override;
  int32_t GetText(int32_t index, WCHAR* buffer, int32_t length) override;
  LRESULT OnAdd() override;

  static const UiMessageMap s_messageMap;

 protected:
  UINT TitleId() const override { return 517; }
  UINT DefaultCaption() const override { return 521; }
};

class AddGroupListView : public AddListBase {
 public:
  // kind: 0 artists, 1 albums, 2 genres.
  AddGroupListView(HINSTANCE resources, SysCompMgr* manager, PvMediaQueryList* groups,
                   int32_t playlist, CMediaQueryList* playlistSongs, int32_t kind,
                   const WCHAR* caption);
  ~AddGroupListView() override;
  const UiMessageMap* GetMessageMap() const override;
  int32_t GetText(int32_t index, WCHAR* buffer, int32_t length) override;
  LRESULT OnAdd() override;
  LRESULT OnOpen(int32_t row) override;
  LRESULT OpenRow(int32_t row);
  void OnResultChanged(CMPtrArray*, int32_t) override;
  int32_t Kind() const { return m_kind; }

  static const UiMessageMap s_messageMap;

 protected:
  UINT TitleId() const override { return m_kind == 0 ? 524 : m_kind == 1 ? 523 : 525; }
  UINT DefaultCaption() const override { return m_kind == 0 ? 301 : m_kind == 1 ? 302 : 303; }

 private:
  int32_t m_kind;
  AddListBase* m_child = nullptr;
};

class AddSongsMenuView : public MvPage, public IMediaLibListener {
 public:
  enum Button { kArtists, kAlbums, kGenres, kSongs, kAddAll, kButtons };
  AddSongsMenuView(HINSTANCE resources, SysCompMgr* manager, CMediaLibClient* client,
                   int32_t playlist, CMediaQueryList* playlistSongs);
  ~AddSongsMenuView() override;
  LRESULT OnInitDialog() override;
  LRESULT OnOk() override { return End(); }
  LRESULT OnCancel() override { return End(); }
  void OnBackKeyDown() override { End(); }
  LRESULT OnLanguageChanged(LPARAM module) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnButton(LPARAM sender);
  LRESULT OpenButton(int32_t which);
  // Disabled while the library holds no song.
  void CheckButtons();

  void OnChange(CMediaLibClient*, intptr_t, int32_t) override {}
  void OnItem(CMediaLibClient*, intptr_t, int32_t) override {}
  void OnRecord(CMediaLibClient*, int32_t, const MediaLibEvent* event) override;

  SimpleBmpButton* ButtonAt(int32_t i) const { return m_buttons[i]; }

  static const UiMessageMap s_messageMap;

 protected:
  virtual void Tell(UINT text);

 private:
  LRESULT End() {
    EndDialog(2);
    return 0;
  }
  std::u16string Title() const;
  SysCompMgr* m_manager;
  CMediaLibClient* m_client;
  int32_t m_playlist;
  CMediaQueryList* m_playlistSongs;
  SimpleBmpButton* m_buttons[kButtons] = {};
  bool m_listening = false;
};
