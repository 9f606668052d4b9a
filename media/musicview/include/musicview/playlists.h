// Play lists of the music library: their query object (whose generic
// create, delete and rename act on lists of table 10, names always bound
// as parameters by the library), the name rules, the dialogs that name a
// new list or rename one, and the chooser of a target list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/medialibclient.h"
#include "musicview/mvlists.h"
#include "musicview/mvpage.h"
#include "musicview/simplelist.h"
#include "photoview/keyboard.h"
#include "photoview/pvquerylist.h"
#include "photoview/simpleedit.h"

constexpr int32_t kMvNowPlayingList = -2;
constexpr int32_t kMvSecondList = -3;
constexpr int32_t kMvNoList = -1;
constexpr int32_t kMvPlaylistTable = 10;
constexpr uint32_t kMvPlaylistNameField = 3;
constexpr int32_t kMvPlaylistNameLimit = 64;

// The lists of table 10: reads by entry 35, create 31, delete 32, rename
// 33; values are not written through it.
class PlaylistQuerySource : public CMediaKindQuerySource {
 public:
  PlaylistQuerySource(intptr_t parent, int32_t sort);
  int32_t GetValue(void* library, int32_t id, uint32_t property, void* buffer,
                   int32_t size) override;
  int32_t SetValue(void*, int32_t, uint32_t, const void*, int32_t) override { return 0; }
  int32_t AddItem(void* library, const WCHAR* name, int32_t* id) override;
  int32_t RemoveItem(void* library, int32_t id) override;
  int32_t SetFile(void* library, const WCHAR* name, int32_t id) override;
};

// Creates a list through the list's query object and reads the lists
// again; 1 with its id.
int32_t MvCreatePlaylist(CMediaLibClient* client, PvMediaQueryList* lists, const WCHAR* name,
                         int32_t* id);
// The name shown for a list: texts 501 and 502 for the built-in ones,
// else its name in table 10 (empty when it cannot be read).
std::u16string MvPlaylistName(HINSTANCE resources, CMediaLibClient* client, int32_t id);

// The name rules: leading and trailing spaces cut; 249 for nothing left,
// 194 for the name of a built-in list (texts 501, 502), 175 for the name
// of a list of `lists` (case-sensitive); 0 with the cut name in `out`.
UINT MvCheckPlaylistName(const WCHAR* text, HINSTANCE resources, PvMediaQueryList* lists,
                         std::u16string* out);

// Title bar, edit line and on-screen keyboard of both name dialogs.
class PlaylistNameBase : public SimpleDialog {
 public:
  PlaylistNameBase(HINSTANCE resources, PvMediaQueryList* lists, UINT title,
                   const std::u16string& initial);
  ~PlaylistNameBase() override;
  LRESULT OnInitDialog() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  LRESULT OnLanguageChanged(LPARAM module) override;
  void OnUpKeyDown() override { ToKeyboard(38); }
  void OnDownKeyDown() override { ToKeyboard(40); }
  void OnLeftKeyDown() override { ToKeyboard(37); }
  void OnRightKeyDown() override { ToKeyboard(39); }
  void OnEnterKeyDown() override { ToKeyboard(13); }
  LRESULT OnOk() override;
  const UiMessageMap* GetMessageMap() const override;

  const std::u16string& Name() const { return m_name; }
  SimpleEdit* EditLine() const { return m_edit.get(); }

  static const UiMessageMap s_messageMap;

 protected:
  // What OK does with a name that passed the rules: 0 to end with 1, else
  // the text of the failure.
  virtual UINT Accept(const std::u16string& name) = 0;
  // The kit's message box (caption 148); tests answer here.
  virtual void Tell(UINT text);
  void ToKeyboard(WPARAM key);
  // Without a list of lists: 174 at once.
  virtual bool NeedsLists() const { return true; }

  HINSTANCE m_resources;
  PvMediaQueryList* m_lists;
  UINT m_titleText;
  std::u16string m_name;
  std::unique_ptr<SimpleLabel> m_title;
  std::unique_ptr<SimpleEdit> m_edit;
  std::unique_ptr<SimpleKeyBoard> m_keyboard;
};

// Names and creates a new list. Back ends it with 163.
class PlaylistNameDialog : public PlaylistNameBase {
 public:
  // Without `lists` it opens its own over `client` (none: it cannot start).
  PlaylistNameDialog(HINSTANCE resources, PvMediaQueryList* lists, CMediaLibClient* client);
  ~PlaylistNameDialog() override;
  LRESULT OnInitDialog() override;
  void OnBackKeyDown() override { EndDialog(163); }
  int32_t CreatedId() const { return m_createdId; }

 protected:
  UINT Accept(const std::u16string& name) override;

 private:
  CMediaLibClient* m_client;
  std::unique_ptr<PlaylistQuerySource> m_ownSource;
  std::unique_ptr<PvMediaQueryList> m_ownLists;
  int32_t m_createdId = kMvNoList;
};

// Returns a new name for an existing list; the caller renames.
class PlaylistRenameDialog : public PlaylistNameBase {
 public:
  PlaylistRenameDialog(const std::u16string& name, HINSTANCE resources, PvMediaQueryList* lists)
      : PlaylistNameBase(resources, lists, 183, name) {}
  void OnBackKeyDown() override { OnCancel(); }

 protected:
  UINT Accept(const std::u16string&) override { return 0; }
};

// Lists the built-in lists (now playing only when asked), the user's
// lists and "new playlist"; answers the chosen id and name. It adds
// nothing itself.
class PlaylistChooserDialog : public MvPage, public TransListSource {
 public:
  PlaylistChooserDialog(HINSTANCE resources, CMediaLibClient* client, int32_t withNowPlaying);
  ~PlaylistChooserDialog() override;
  LRESULT OnInitDialog() override;
  // OK with nothing chosen is a cancel.
  LRESULT OnOk() override;
  void OnBackKeyDown() override { EndDialog(2); }
  LRESULT OnLanguageChanged(LPARAM module) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnRowChosen(WPARAM row, LPARAM sender);
  LRESULT Choose(int32_t row);

  int32_t GetCount() override;
  int32_t GetText(int32_t index, WCHAR* buffer, int32_t length) override;
  int32_t IsEnabled(int32_t) override { return 1; }

  int32_t ResultId() const { return m_resultId; }
  const std::u16string& ResultName() const { return m_resultName; }
  SimpleList* List() const { return m_list; }
  PvMediaQueryList* Lists() const { return m_lists.get(); }

  static const UiMessageMap s_messageMap;

 protected:
  // The new-name dialog; tests replace it.
  virtual INT_PTR RunNameDialog(int32_t* id, std::u16string* name);

 private:
  CMediaLibClient* m_client;
  int32_t m_withNowPlaying;
  std::unique_ptr<PlaylistQuerySource> m_source;
  std::unique_ptr<PvMediaQueryList> m_lists;
  int32_t m_resultId = kMvNoList;
  std::u16string m_resultName;
  SimpleList* m_list = nullptr;
};
