// The play list windows: the list of lists (now playing, the second
// built-in list, the user's lists and "new playlist"), the songs of one
// list (play from any song, drag or key reordering, remove, clear,
// delete, edit, add songs; a pick mode for the play view) and the list's
// edit view (rename, remove songs, carry rows, the add-songs menu).
#pragma once

#include <memory>
#include <string>

#include "musicview/mvbufferpage.h"
#include "musicview/mvpage.h"
#include "musicview/playlists.h"
#include "musicview/rowlists.h"
#include "musicview/simplelist.h"
#include "photoview/pvquerylist.h"

// The results the songs view ends with, besides 2 and 4097.
constexpr INT_PTR kMvResultDeleteList = 1003;
// A view's own: the remove question runs after the pen is let go.
constexpr UINT kMvMsgRemoveLater = 0x1FAD1;
// Options menu items of the songs view.
enum MvSongsMenu : int32_t {
  kMvMenuRemove = 1000,
  kMvMenuEdit = 1001,
  kMvMenuClear = 1002,
  kMvMenuDelete = 1003,
  kMvMenuAddSongs = 1005,
};

class PlaylistListView : public MvPage, public TransListSource, public IMediaQueryListener {
 public:
  PlaylistListView(HINSTANCE resources, SysCompMgr* manager, PvMediaQueryList* lists);
  ~PlaylistListView() override;
  LRESULT OnInitDialog() override;
  LRESULT OnCancel() override {
    EndDialog(1);
    return 0;
  }
  void OnBackKeyDown() override { EndDialog(1); }
  LRESULT OnLanguageChanged(LPARAM module) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnRowChosen(WPARAM row, LPARAM sender);
  LRESULT ChooseEntry(int32_t row);

  int32_t GetCount() override;
  int32_t GetText(int32_t index, WCHAR* buffer, int32_t length) override;
  int32_t IsEnabled(int32_t) override { return 1; }
  // The play list list and the now-playing list.
  void OnResultChanged(CMPtrArray* collection, int32_t count) override;
  void OnItem(CMPtrArray* collection, int32_t index) override;

  SimpleList* List() const { return m_list; }
  PvMediaQueryList* Lists() const { return m_lists; }

  static const UiMessageMap s_messageMap;

 protected:
  // The child windows; tests look at them through the dialog stack.
  virtual INT_PTR RunNameDialog(int32_t* id);

 private:
  SysCompMgr* m_manager;
  PvMediaQueryList* m_lists;
  CMediaQueryList* m_nowPlaying = nullptr;
  int32_t m_nowPlayingCount = 0;
  SimpleList* m_list = nullptr;
};

class PlaylistSongsView : public MvBufferPage, public MvRowSource, public ReorderListener {
 public:
  // The list at `row` of the play list list; its songs list is made here.
  PlaylistSongsView(HINSTANCE resources, SysCompMgr* manager, PvMediaQueryList* lists, int32_t row);
  // A list by id over a songs list of the caller's.
  PlaylistSongsView(HINSTANCE resources, SysCompMgr* manager, int32_t id, CMediaQueryList* songs,
                    const std::u16string& name, int32_t playable);
  ~PlaylistSongsView() override;

  LRESULT OnInitDialog() override;
  LRESULT OnCancel() override {
    EndDialog(2);
    return 0;
  }
  void OnBackKeyDown() override { EndDialog(2); }
  void OnUpKeyDown() override;
  void OnDownKeyDown() override;
  void OnLeftKeyDown() override { SideKey(VK_LEFT); }
  void OnRightKeyDown() override { SideKey(VK_RIGHT); }
  void OnEnterKeyDown() override;
  void OnUpKeyUp() override { KeyUp(VK_UP); }
  void OnDownKeyUp() override { KeyUp(VK_DOWN); }
  void OnLeftKeyUp() override { KeyUp(VK_LEFT); }
  void OnRightKeyUp() override { KeyUp(VK_RIGHT); }
  void OnKey1Down() override { OptionsMenu(); }
  LRESULT OnLanguageChanged(LPARAM module) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnPen(UINT message, int32_t x, int32_t y) override;

  LRESULT OnListClicked(LPARAM sender);
  LRESULT Play();
  LRESULT OnButtonClicked(LPARAM sender);
  void OptionsMenu();
  void RunMenuChoice(INT_PTR choice);
  // Asks, then takes the row's song off this list.
  void RemoveSong(int32_t row);
  void ClearList();

  // The rows.
  int32_t GetCount() override;
  int32_t GetText(int32_t index, WCHAR* buffer, int32_t length) override;
  int32_t IsEnabled(int32_t) override { return 1; }
  void SetChecked(int32_t index, int32_t on) override;
  int32_t IsChecked(int32_t index) override;
  // The question runs after the list is done with the pen or key.
  void RowAction(int32_t row) override {
    PostMessageW(m_window, kMvMsgRemoveLater, WPARAM(row), 0);
  }
  void MoveRow(int32_t from, int32_t to) override;
  // The drag over the remove button.
  void DragMoved(ReorderList*, HWND, int32_t x, int32_t y, int32_t row) override;
  void DroppedWithoutMove(ReorderList*, HWND, int32_t x, int32_t y, int32_t row) override;

  // Where pick mode reports the chosen row (else the parent window).
  void SetPickTarget(HWND window) { m_pickTarget = window; }
  ReorderList* List() const { return m_list; }
  TransButton* RemoveButton() const { return m_remove; }
  CMediaQueryList* Songs() const { return m_songs; }
  int32_t PlaylistId() const { return m_id; }
  const std::u16string& Name() const { return m_name; }

  static const UiMessageMap s_messageMap;

 protected:
  // The kit's question box; tests answer here.
  virtual INT_PTR Ask(UINT title, UINT question, int32_t style);

 private:
  class Listener;
  bool OverButton(int32_t x, int32_t y) const;
  void SetFocusTo(bool list);
  void SideKey(UINT key);
  void KeyUp(UINT key);
  // The player stopped when it plays from this list (now playing).
  void StopIfPlayingFrom();
  void ReadName();

  SysCompMgr* m_manager;
  PvMediaQueryList* m_lists = nullptr;
  int32_t m_row = -1;
  int32_t m_id = kMvNoList;
  int32_t m_playable = 1;
  std::u16string m_name;
  CMediaQueryList* m_songs = nullptr;
  std::unique_ptr<CMediaQuerySource> m_ownSource;
  std::unique_ptr<PvMediaQueryList> m_ownSongs;
  std::unique_ptr<Listener> m_listener;
  TransLabel* m_title = nullptr;
  TransLabel* m_subtitle = nullptr;
  ReorderList* m_list = nullptr;
  TransButton* m_remove = nullptr;
  bool m_listFocused = true;
  HWND m_pickTarget = nullptr;
};

class PlaylistEditView : public MvBufferPage, public MvRowSource {
 public:
  PlaylistEditView(HINSTANCE resources, SysCompMgr* manager, PvMediaQueryList* lists, int32_t row,
                   CMediaQueryList* songs);
  PlaylistEditView(HINSTANCE resources, SysCompMgr* manager, int32_t id, CMediaQueryList* songs,
                   const std::u16string& name);
  ~PlaylistEditView() override;

  LRESULT OnInitDialog() override;
  LRESULT OnOk() override {
    OnEnterKeyDown();
    return 0;
  }
  LRESULT OnCancel() override {
    EndDialog(2);
    return 0;
  }
  void OnBackKeyDown() override { EndDialog(2); }
  void OnUpKeyDown() override { Arrow(VK_UP, -1); }
  void OnLeftKeyDown() override { Arrow(VK_LEFT, -1); }
  void OnDownKeyDown() override { Arrow(VK_DOWN, 1); }
  void OnRightKeyDown() override { Arrow(VK_RIGHT, 1); }
  void OnEnterKeyDown() override;
  LRESULT OnLanguageChanged(LPARAM module) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnPen(UINT message, int32_t x, int32_t y) override;
  LRESULT OnButtonClicked(LPARAM sender);
  void AddSongs();
  void Rename();
  // The rename rules over a new name: 0 when it was written.
  UINT ApplyName(const WCHAR* text);
  void RemoveSong(int32_t row);

  int32_t GetCount() override;
  int32_t GetText(int32_t index, WCHAR* buffer, int32_t length) override;
  int32_t IsEnabled(int32_t) override { return 1; }
  // The question runs after the list is done with the pen or key.
  void RowAction(int32_t row) override {
    PostMessageW(m_window, kMvMsgRemoveLater, WPARAM(row), 0);
  }
  void MoveRow(int32_t from, int32_t to) override;

  bool CanRename() const;
  // 0 add button, 1 rename button, 2 the list; -1 none.
  int32_t Focused() const { return m_focus; }
  RowButtonList* List() const { return m_list; }
  TransButton* RenameButton() const { return m_rename; }
  const std::u16string& Name() const { return m_name; }

  static const UiMessageMap s_messageMap;

 protected:
  virtual INT_PTR Ask(UINT title, UINT question);
  virtual void Tell(UINT text);
  virtual INT_PTR RunRenameDialog(std::u16string* name);

 private:
  class Listener;
  void Arrow(UINT key, int32_t step);
  void SetFocusIndex(int32_t index);
  bool Focusable(int32_t index) const;
  void ShowName();

  SysCompMgr* m_manager;
  PvMediaQueryList* m_lists = nullptr;
  int32_t m_row = -1;
  int32_t m_id = kMvNoList;
  std::u16string m_name;
  CMediaQueryList* m_songs = nullptr;
  std::unique_ptr<CMediaQuerySource> m_ownSource;
  std::unique_ptr<PvMediaQueryList> m_ownSongs;
  std::unique_ptr<Listener> m_listener;
  TransLabel* m_title = nullptr;
  TransLabel* m_nameLabel = nullptr;
  TransButton* m_add = nullptr;
  TransButton* m_rename = nullptr;
  RowButtonList* m_list = nullptr;
  int32_t m_focus = -1;
};
