// The library's dialogs. Each is a full-screen kit dialog run modally from
// template 103; the work they do beyond drawing sits in the plain classes
// (playerops.h, booktext.h, bookmeta.h).
#pragma once

#include <memory>
#include <string>

#include "abkit.h"
#include "audiobooks/bookmeta.h"
#include "audiobooks/playerops.h"
#include "audiobooks/sectionbar.h"
#include "musicview/mvbufferpage.h"
#include "musicview/rowlists.h"
#include "photoview/propertypanel.h"
#include "photoview/transbutton.h"

constexpr INT_PTR kResultFinished = 4097;
constexpr INT_PTR kResultClosedByRequest = 4101;
constexpr INT_PTR kResumeSaved = 1006;
constexpr INT_PTR kResumeLatest = 1003;
constexpr INT_PTR kResumeChosen = 1005;
constexpr INT_PTR kBookmarkChosen = 1003;
constexpr INT_PTR kSectionChosen = 1007;
constexpr UINT kMsgCloseRequest = 0x1005;
constexpr UINT kMsgVolumeNotice = 0x599;
// A button's action runs from this message, posted by the button's
// notice: a modal dialog opened from inside the button's pen handling
// would run while the button still holds the pen capture.
constexpr UINT kMsgDeferredAction = WM_APP + 0x51;
constexpr WCHAR kBeforePlayText[] = u"LmxWndBeforeMusicPlay000000";
constexpr WCHAR kPlayViewText[] = u"LmxMusicPlayView000000";

// A dialog over a check list: the keys reach the list when the dialog
// itself has the focus.
class CheckListDialog : public SimpleDialog {
 public:
  void OnUpKeyDown() override {
    if (m_checkList) m_checkList->OnUpKeyDown();
  }
  void OnDownKeyDown() override {
    if (m_checkList) m_checkList->OnDownKeyDown();
  }
  void OnUpKeyUp() override {
    if (m_checkList) m_checkList->OnUpKeyUp();
  }
  void OnDownKeyUp() override {
    if (m_checkList) m_checkList->OnDownKeyUp();
  }
  void OnEnterKeyDown() override {
    if (m_checkList) m_checkList->OnEnterKeyDown();
  }
  void OnEnterKeyUp() override {
    if (m_checkList) m_checkList->OnEnterKeyUp();
  }

 protected:
  SimpleCheckList* m_checkList = nullptr;
};

class AudiobookHomeDialog : public SimpleDialog, public IMediaLibListener {
 public:
  AudiobookHomeDialog() = default;
  ~AudiobookHomeDialog() override;
  LRESULT OnInitDialog() override;
  LRESULT OnPaint() override;
  LRESULT OnLanguageChanged(LPARAM instance) override;
  void OnBackKeyDown() override { EndDialog(0); }
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnButton(LPARAM sender);
  LRESULT OnDeferred(WPARAM index);
  void OnChange(CMediaLibClient*, intptr_t, int32_t reason) override;
  void OnItem(CMediaLibClient*, intptr_t, int32_t) override {}
  void OnRecord(CMediaLibClient*, int32_t, const MediaLibEvent*) override {}
  // 1 when the library holds audiobooks (or cannot tell).
  int32_t UpdateButtons();
  SimpleBmpButton* Button(int32_t i) const { return m_buttons[i]; }
  static const UiMessageMap s_messageMap;

 private:
  void Open(int32_t index);
  BookPictures m_pictures;
  SimpleLabel* m_title = nullptr;
  SimpleBmpButton* m_buttons[5] = {};
  int32_t m_listening = 0;
};

// Books (all, or of a group) with marks, deletion and opening a book.
class AudiobookListDialog : public CheckListDialog,
                            public TransListSource,
                            public IMediaQueryListener {
 public:
  AudiobookListDialog(PvMediaQueryList* list, int32_t mode, const WCHAR* groupText);
  ~AudiobookListDialog() override;
  LRESULT OnInitDialog() override;
  LRESULT OnPaint() override;
  LRESULT OnLanguageChanged(LPARAM instance) override;
  void OnBackKeyDown() override { EndDialog(0); }
  void OnKey1Down() override { OptionsMenu(); }
  const UiMessageMap* GetMessageMap() const override;
  int32_t GetCount() override;
  int32_t GetText(int32_t index, WCHAR* buffer, int32_t length) override;
  int32_t IsEnabled(int32_t) override { return 1; }
  void SetChecked(int32_t index, int32_t on) override;
  int32_t IsChecked(int32_t index) override;
  // The list keeps its selected book across the library's refreshes.
  void OnResultChanged(CMPtrArray*, int32_t) override;
  LRESULT OnChosen(WPARAM index);
  LRESULT OnTimer(WPARAM id);
  void OptionsMenu();
  // The three delete commands: the marked books, the selected one, all.
  void DeleteMarked();
  void DeleteSelected();
  void DeleteAll();
  void LeaveMarking();
  const std::u16string& Subtitle() const { return m_subtitle; }
  SimpleCheckList* List() const { return m_checkList; }
  static const UiMessageMap s_messageMap;

 private:
  // 0 stop the walk, 1 go on; a missing file is reported or skipped.
  int32_t DeleteBook(int32_t index, int32_t command);
  void ShowDeleteFailure(int32_t index, const WCHAR* path, int32_t command);
  PvMediaQueryList* m_list;
  int32_t m_mode;
  std::u16string m_subtitle;
  int32_t m_marking = 0;
  int32_t m_keptSelection = 0;
  BookPictures m_pictures;
  SimpleLabel* m_title = nullptr;
  SimpleLabel* m_subtitleLabel = nullptr;
};

// Groups of one kind (mode 0 albums, 1 genres, 2 authors by query type).
class AudiobookGroupDialog : public CheckListDialog,
                             public TransListSource,
                             public IMediaQueryListener {
 public:
  explicit AudiobookGroupDialog(int32_t mode) : m_mode(mode) {}
  ~AudiobookGroupDialog() override;
  LRESULT OnLanguageChanged(LPARAM instance) override;
  LRESULT OnInitDialog() override;
  LRESULT OnPaint() override;
  void OnBackKeyDown() override { EndDialog(0); }
  const UiMessageMap* GetMessageMap() const override;
  int32_t GetCount() override;
  int32_t GetText(int32_t index, WCHAR* buffer, int32_t length) override;
  int32_t IsEnabled(int32_t) override { return 1; }
  void OnResultChanged(CMPtrArray*, int32_t) override { NotifyChanged(); }
  LRESULT OnChosen(WPARAM index);
  static const UiMessageMap s_messageMap;

 private:
  int32_t m_mode;
  std::unique_ptr<BookList> m_groups;
  BookPictures m_pictures;
  SimpleLabel* m_title = nullptr;
  SimpleLabel* m_subtitle = nullptr;
};

class ResumeChoiceDialog : public SimpleDialog {
 public:
  ResumeChoiceDialog(BookList* bookmarks, const WCHAR* path)
      : m_bookmarks(bookmarks), m_path(path) {}
  ~ResumeChoiceDialog() override;
  LRESULT OnInitDialog() override;
  LRESULT OnLanguageChanged(LPARAM instance) override;
  LRESULT OnPaint() override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnButton(LPARAM sender);
  LRESULT OnDeferred();
  int32_t ChosenIndex() const { return m_chosen; }
  static const UiMessageMap s_messageMap;

 private:
  BookList* m_bookmarks;
  std::u16string m_path;
  int32_t m_chosen = 0;
  BookPictures m_pictures;
  SimpleLabel* m_question = nullptr;
  SimpleBmpButton* m_left = nullptr;
  SimpleBmpButton* m_right = nullptr;
  SimpleBmpButton* m_wide = nullptr;
};

// A list dialog over a copy of the book's record: bookmarks or sections.
class BookRowsDialog : public CheckListDialog, public TransListSource {
 public:
  explicit BookRowsDialog(const AudiobookMetadata* meta);
  ~BookRowsDialog() override;
  LRESULT OnPaint() override;
  LRESULT OnChosen(WPARAM index);
  int32_t IsEnabled(int32_t) override { return 1; }
  void OnBackKeyDown() override { EndDialog(0); }
  int32_t ChosenIndex() const { return m_chosen; }
  SimpleCheckList* List() const { return m_checkList; }

 protected:
  int32_t MakeRows(UINT subtitleText, int32_t height, uint16_t navigation = 0);
  virtual INT_PTR ChosenResult() const = 0;
  std::unique_ptr<AudiobookMetadata> m_meta;
  int32_t m_chosen = 0;
  BookPictures m_pictures;
  SimpleLabel* m_title = nullptr;
  SimpleLabel* m_subtitle = nullptr;
};

class SectionListDialog : public BookRowsDialog {
 public:
  using BookRowsDialog::BookRowsDialog;
  LRESULT OnInitDialog() override;
  LRESULT OnLanguageChanged(LPARAM instance) override;
  const UiMessageMap* GetMessageMap() const override;
  int32_t GetCount() override;
  int32_t GetText(int32_t index, WCHAR* buffer, int32_t length) override;
  static const UiMessageMap s_messageMap;

 protected:
  INT_PTR ChosenResult() const override { return kSectionChosen; }
};

// The bookmark rows: the music view's row button list, whose button
// deletes the row's bookmark; Enter chooses the row (a bookmark has no
// place to be carried to).
class BookmarkRows : public RowButtonList {
 public:
  using RowButtonList::RowButtonList;
  int32_t OnReturnKey() override;
};

class BookmarkListDialog : public MvBufferPage, public MvRowSource, public IMediaQueryListener {
 public:
  BookmarkListDialog(BookList* bookmarks, const AudiobookMetadata* meta);
  ~BookmarkListDialog() override;
  LRESULT OnInitDialog() override;
  LRESULT OnLanguageChanged(LPARAM instance) override;
  LRESULT OnCancel() override;
  void OnBackKeyDown() override { EndDialog(0); }
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnPen(UINT message, int32_t x, int32_t y) override;
  int32_t GetCount() override;
  int32_t GetText(int32_t index, WCHAR* buffer, int32_t length) override;
  int32_t IsEnabled(int32_t) override { return 1; }
  // The row button: that bookmark goes.
  void RowAction(int32_t index) override;
  void OnResultChanged(CMPtrArray*, int32_t) override;
  LRESULT OnChosen(WPARAM index);
  LRESULT OnButton(LPARAM sender);
  LRESULT OnDeferred();
  // The focus mark moves between the list and the delete-all button.
  void OnUpKeyDown() override;
  void OnDownKeyDown() override;
  void OnLeftKeyDown() override;
  void OnRightKeyDown() override;
  void OnRightKeyUp() override;
  void OnEnterKeyDown() override;
  int32_t ButtonMarked() const { return m_buttonMarked; }
  int32_t ChosenIndex() const { return m_chosen; }
  BookmarkRows* List() const { return m_list; }
  // The delete-all question's OK: every bookmark, last first.
  void DeleteAll();
  static const UiMessageMap s_messageMap;

 private:
  void MarkButton(int32_t on);
  BookList* m_bookmarks;
  std::unique_ptr<AudiobookMetadata> m_meta;
  int32_t m_chosen = 0;
  TransLabel* m_title = nullptr;
  TransLabel* m_subtitle = nullptr;
  BookmarkRows* m_list = nullptr;
  TransButton* m_deleteAll = nullptr;
  int32_t m_buttonMarked = 0;
  bool m_listening = false;
};

class BookInfoDialog : public SimpleDialog {
 public:
  BookInfoDialog(const UiBitmap* cover, const AudiobookMetadata* meta);
  ~BookInfoDialog() override;
  LRESULT OnInitDialog() override;
  LRESULT OnLanguageChanged(LPARAM instance) override;
  LRESULT OnPaint() override;
  void OnBackKeyDown() override { EndDialog(1); }
  // The focused panel hands the back key on as IDCANCEL.
  LRESULT OnCancel() override {
    EndDialog(1);
    return 0;
  }
  const UiMessageMap* GetMessageMap() const override;
  // The table of the five pairs (a child window); null until made.
  PropertyPanel* Panel() const { return m_panel; }
  static const UiMessageMap s_messageMap;

 private:
  // The five panel rows' values, in order.
  std::u16string RowValue(int32_t row) const;
  std::u16string Field(const char* field, size_t bytes) const;
  void MakeControls();
  void FreeControls();
  const UiBitmap* m_cover;
  std::unique_ptr<AudiobookMetadata> m_meta;
  UiBitmap* m_scaled = nullptr;
  BookPictures m_pictures;
  std::vector<SimpleLabel*> m_labels;
  PropertyPanel* m_panel = nullptr;  // owned
};

class AudiobookPlayerDialog : public SimpleDialog,
                              public PlayerObserver,
                              public ISeekBarListener,
                              public BookPlayerPort {
 public:
  AudiobookPlayerDialog(int32_t recordId, int32_t start, BookList* bookmarks, int32_t continueMode);
  ~AudiobookPlayerDialog() override;
  LRESULT OnInitDialog() override;
  LRESULT OnPaint() override;
  // The paint copies the whole buffer: nothing to erase first.
  LRESULT OnEraseBackground() override { return 1; }
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnCancel() override;
  LRESULT OnOk() override;
  LRESULT OnLanguageChanged(LPARAM instance) override;
  void OnBackKeyDown() override;
  void OnUpKeyDown() override { SectionList(); }
  void OnDownKeyDown() override { BookmarkList(); }
  void OnLeftKeyDown() override { MoveMark(-1); }
  void OnRightKeyDown() override { MoveMark(1); }
  void OnKey1Down() override { OptionsMenu(); }
  void OnKey9Down() override { m_ops->VolumeUpDown(), Redraw(); }
  void OnKey9Up() override { m_ops->VolumeKeyUp(0); }
  void OnKey3Down() override { m_ops->VolumeDownDown(), Redraw(); }
  void OnKey3Up() override { m_ops->VolumeKeyUp(1); }
  void OnEnterKeyDown() override { PressMarked(1); }
  void OnEnterKeyUp() override { PressMarked(0); }
  LRESULT OnButtonPressed(LPARAM sender, int32_t pressed);
  LRESULT OnTimer(WPARAM id);
  LRESULT OnPen(UINT message, LPARAM point);
  LRESULT OnCloseRequest();
  LRESULT OnVolumeNotice();
  void SectionList();
  void BookmarkList();
  void BookInfo();
  void OptionsMenu();
  void Command(int32_t command);
  BookPlayerOps* Ops() const { return m_ops.get(); }
  const AudiobookMetadata* Meta() const { return m_meta.get(); }
  SectionProgressBar* Bar() const { return m_bar.get(); }
  void Redraw();
  // The section label and the band of the texts, times and bar only.
  void RedrawProgress();

  // PlayerObserver
  void OnCurrentChanged(int32_t) override {}
  void OnStarted(int32_t) override { m_ops->OnStarted(), Redraw(); }
  void OnPaused(int32_t) override { m_ops->OnPaused(), Redraw(); }
  void OnStopped(int32_t) override;
  void OnResumed(int32_t) override { m_ops->OnResumed(), Redraw(); }
  void OnProgress(int32_t, int32_t position, int32_t duration) override;
  void OnListFinished() override;
  void OnAborted() override;
  // ISeekBarListener
  void OnSeekStart(int32_t position, int32_t) override { m_ops->BarDown(position); }
  void OnSeekMove(int32_t position) override { m_ops->BarMove(position); }
  void OnSeekEnd(int32_t position) override { m_ops->BarUp(position); }
  // BookPlayerPort
  int32_t Status() override { return Talebook().binding->GetPlayState(); }
  void Play() override { Talebook().binding->Play(); }
  void Pause() override { Talebook().binding->Pause(); }
  void Stop() override { Talebook().binding->Stop(); }
  void SetPos(int32_t p) override { Talebook().binding->SetPos(p); }
  void SetVolume(int32_t v) override { Talebook().binding->SetVolume(v); }
  int32_t GetVolume() override { return Talebook().binding->GetVolume(); }
  void VolumeUp() override { Talebook().binding->VolumeUp(); }
  void VolumeDown() override { Talebook().binding->VolumeDown(); }
  void SetMute(int32_t on) override { Talebook().binding->SetMute(on); }
  int32_t IsMute() override { return Talebook().binding->IsMute(); }
  void SaveBookmark(int32_t position) override;
  void SetTimer(uint32_t id, uint32_t ms) override { UiWindow::SetTimer(id, ms, nullptr); }
  void KillTimer(uint32_t id) override { UiWindow::KillTimer(id); }
  uint32_t Now() override { return GetTickCount(); }
  static const UiMessageMap s_messageMap;

 private:
  void ApplyState();
  int32_t Setup();
  int32_t StartPlayback();
  int32_t ShowBook(const WCHAR* path);
  int32_t BuildBuffers();
  void FreeBuffers();
  void MakeControls();
  void MoveMark(int32_t step);
  void PressMarked(int32_t down);
  INT_PTR RunChild(SimpleDialog* child);
  std::u16string RecordText(uint32_t property);

  int32_t m_id;
  int32_t m_start;
  int32_t m_continue;
  BookList* m_bookmarks;
  std::unique_ptr<BookList> m_ownBookmarks;
  std::unique_ptr<AudiobookMetadata> m_meta;
  std::unique_ptr<BookPlayerOps> m_ops;
  std::u16string m_path;
  BookPictures m_pictures;
  UiBitmap* m_cover = nullptr;
  std::vector<uint16_t> m_base;
  HDC m_dc = nullptr;
  HBITMAP m_section = nullptr;
  HGDIOBJ m_oldBitmap = nullptr;
  uint16_t* m_pixels = nullptr;
  int32_t m_width = 240, m_height = 320;
  std::unique_ptr<TransLabel> m_titleBar, m_coverLabel, m_sectionLabel, m_bookTitle, m_second,
      m_third, m_elapsed, m_total, m_volDown, m_volUp;
  std::unique_ptr<SectionProgressBar> m_bar;
  std::unique_ptr<TransButton> m_rewind, m_play, m_forward;
  int32_t m_mark = 1;  // 0 rewind, 1 play/pause, 2 forward, -1 none
  int32_t m_observing = 0;
};
