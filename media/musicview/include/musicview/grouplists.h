// The group lists of the music library, one design: genres open the
// artists of a genre, artists the albums of an artist, albums the songs of
// an album. Each level's query is scoped by the row chosen one level up;
// the library's "Unknown" is shown (and passed down as the subtitle) in
// the user's language.
#pragma once

#include <memory>

#include "musicview/mvlists.h"
#include "musicview/mvpage.h"
#include "musicview/simplelist.h"

class GroupListView : public MvPage {
 public:
  GroupListView(HINSTANCE resources, SysCompMgr* manager, PvMediaQueryList* list,
                const WCHAR* subtitle, UINT titleText, int32_t childKind);
  ~GroupListView() override;

  LRESULT OnInitDialog() override;
  LRESULT OnCancel() override {
    EndDialog(0);
    return 0;
  }
  void OnBackKeyDown() override { EndDialog(0); }
  LRESULT OnLanguageChanged(LPARAM module) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnRowChosen();
  // The subtitle shown (replaced while a child of a changed list runs).
  void SetSubtitle(const std::u16string& text);
  SimpleList* List() const { return m_list; }
  const std::u16string& SubtitleText() const { return m_subtitleText; }

  static const UiMessageMap s_messageMap;

 protected:
  // The next level's window over its list.
  virtual std::unique_ptr<MvPage> MakeChild(PvMediaQueryList* list, const WCHAR* subtitle) = 0;
  virtual bool EndOnFailedStart() const { return false; }

  SysCompMgr* m_manager;
  PvMediaQueryList* m_groups;

 private:
  static void Changed(void* self);
  UINT m_titleText;
  int32_t m_childKind;
  std::u16string m_subtitleText;
  std::unique_ptr<MvListSource> m_source;
  SimpleList* m_list = nullptr;
  MvPage* m_child = nullptr;
};

class ArtistListView : public GroupListView {
 public:
  ArtistListView(HINSTANCE resources, SysCompMgr* manager, PvMediaQueryList* list,
                 const WCHAR* subtitle)
      : GroupListView(resources, manager, list, subtitle, 301, kMvKindAlbums) {}

 protected:
  std::unique_ptr<MvPage> MakeChild(PvMediaQueryList* list, const WCHAR* subtitle) override;
  bool EndOnFailedStart() const override { return true; }
};

class GenreListView : public GroupListView {
 public:
  GenreListView(HINSTANCE resources, SysCompMgr* manager, PvMediaQueryList* list,
                const WCHAR* subtitle)
      : GroupListView(resources, manager, list, subtitle, 303, kMvKindArtists) {}

 protected:
  std::unique_ptr<MvPage> MakeChild(PvMediaQueryList* list, const WCHAR* subtitle) override;
};

// Albums (all, or an artist's) open the song list of the chosen album.
class AlbumListView : public GroupListView {
 public:
  AlbumListView(HINSTANCE resources, SysCompMgr* manager, PvMediaQueryList* list,
                const WCHAR* subtitle)
      : GroupListView(resources, manager, list, subtitle, 302, kMvKindSongs) {}

 protected:
  std::unique_ptr<MvPage> MakeChild(PvMediaQueryList* list, const WCHAR* subtitle) override;
  bool EndOnFailedStart() const override { return true; }
};
