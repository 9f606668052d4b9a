// The library-wide state of one call of the audiobook view library, its
// texts and pictures, and the media lists its dialogs build: books, groups
// and bookmarks, each a query of media kind 8.
#pragma once

#include <memory>
#include <string>

#include "media/playerbinding.h"
#include "media/uidialogs.h"
#include "audiobooks/talebook.h"
#include "photoview/pvquerylist.h"

struct TalebookState {
  HINSTANCE resources = nullptr;
  CMediaLibClient* client = nullptr;
  SysCompMgr* manager = nullptr;
  TalebookNavLink* navLink = nullptr;
  PlayerBinding* binding = nullptr;
  CMPtrArray* hostStacks = nullptr;
  int32_t cardPresent = 0;
};
TalebookState& Talebook();

// The window listed with, or taken off, the host's navigation link (when
// the call has one).
void BookListWindow(HWND window);
void BookUnlistWindow(HWND window);

// A text of the language library (260 characters at most).
std::u16string BookText(UINT id);

// Pictures of the pack at 16 bits, released together.
class BookPictures {
 public:
  // 1 when every picture has pixels.
  int32_t Load(const int32_t* ids, int32_t count);
  ~BookPictures();
  UiBitmap* Get(int32_t id) const;
  int32_t Width(int32_t id, int32_t fallback) const;
  int32_t Height(int32_t id, int32_t fallback) const;

 private:
  struct Entry {
    int32_t id;
    UiBitmap* bitmap;
  };
  Entry m_entries[40] = {};
  int32_t m_count = 0;
};

// Query types of media kind 8.
constexpr int32_t kBookQueryBooks = 1;
constexpr int32_t kBookQueryBookmarks = 12;
constexpr int32_t kBookKind = 8;
constexpr uint32_t kPropSavedPosition = 0xFF13;
constexpr uint32_t kBookmarkPositionField = 8;

// The query (parent result, kind 8, query type, sort code 2); values of
// books are media values, of the other types the table's item values.
class BookQuerySource : public CMediaQuerySource {
 public:
  BookQuerySource(intptr_t parent, int32_t queryType);
  ~BookQuerySource() override;
  const uint32_t* BuildQuery() override;
  int32_t GetValue(void* library, int32_t id, uint32_t property, void* buffer,
                   int32_t size) override;
  int32_t SetValue(void* library, int32_t id, uint32_t property, const void* value,
                   int32_t size) override;
  // Bookmarks: the text is the position, *value the book in, the new id out.
  int32_t AddItem(void* library, const WCHAR* text, int32_t* value) override;
  int32_t RemoveItem(void* library, int32_t id) override;
  int32_t QueryType() const { return m_type; }

 private:
  void* m_spec = nullptr;
  int32_t m_type;
};

// An opened list with its source; null when it does not open.
struct BookList {
  std::unique_ptr<BookQuerySource> source;
  std::unique_ptr<PvMediaQueryList> list;
};
std::unique_ptr<BookList> OpenBookList(intptr_t parent, int32_t queryType);

// A bookmark's position (field 8), 0 when it cannot be read.
int32_t BookmarkPosition(int32_t bookmarkId);
// A new bookmark of the book at the position: 1 on success.
int32_t AddBookmark(BookList* bookmarks, int32_t bookId, int32_t position);
// A media value of 4 bytes; `fallback` when it cannot be read.
int32_t BookValue(int32_t id, uint32_t property, int32_t fallback);

// The full-screen page look shared by the lists: background, title bar,
// subtitle.
void DrawBackground(HWND window, const BookPictures& pictures);
SimpleLabel* MakeTitleLabel(HWND parent, const BookPictures& pictures, int32_t clientWidth,
                            const WCHAR* text);
SimpleLabel* MakeSubtitleLabel(HWND parent, const BookPictures& pictures, const WCHAR* text,
                               int32_t bold);
// Posts the kit's close-all to the first dialog of the library.
void CloseWholeLibrary();

// The object a map row's handler gets is the dialog's kit window.
template <class D>
D* DialogOf(void* o) {
  return static_cast<D*>(static_cast<SimpleDialog*>(o));
}
// Map row handlers that only pass the message on to the dialog.
template <class D>
LRESULT InitOf(void* o, WPARAM, LPARAM) {
  return DialogOf<D>(o)->OnInitDialog();
}
template <class D>
LRESULT ChosenOf(void* o, WPARAM w, LPARAM) {
  return DialogOf<D>(o)->OnChosen(w);
}
template <class D>
LRESULT ButtonOf(void* o, WPARAM, LPARAM l) {
  return DialogOf<D>(o)->OnButton(l);
}
// A check list over a source at (x, y, w, h) with the list pictures.
SimpleCheckList* MakeRowList(HWND parent, TransListSource* source, const BookPictures& pictures,
                             int32_t x, int32_t y, int32_t w, int32_t h, int32_t points,
                             uint16_t navigation = 0);
