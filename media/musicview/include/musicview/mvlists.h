// The music library's queries and the list sources over them. Queries are
// the 132-byte word records of the host's sources, the parent given as
// the 32-bit result handle of the level above (whose current entry scopes
// the query).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media/medialibclient.h"
#include "media/translist.h"
#include "photoview/pvquerylist.h"

constexpr int32_t kMvKindSongs = 1;
constexpr int32_t kMvKindAlbums = 3;
constexpr int32_t kMvKindArtists = 4;
constexpr int32_t kMvKindGenres = 5;
constexpr int32_t kMvKindPlaylists = 10;
constexpr uint32_t kMvPropTitle = 0xDC44;
constexpr uint32_t kMvPropArtist = 0xDC46;
constexpr uint32_t kMvPropAlbum = 0xDC9A;
constexpr uint32_t kMvPropGenre = 0xDC8C;
constexpr uint32_t kMvPropTrack = 0xDC8B;
constexpr uint32_t kMvPropDate = 0xDC09;
constexpr uint32_t kMvPropCoverFile = 0xFF09;

// Songs (no voice recordings) under a parent result, by a sort code.
CMediaQuerySource* MvSongsQuery(intptr_t parent, int32_t sort);
// Groups of a kind (3 albums, 4 artists, 5 genres, 10 playlists).
CMediaQuerySource* MvGroupQuery(intptr_t parent, int32_t kind, int32_t sort);

// A text value of an entry by record id; empty when it cannot be read.
std::u16string MvValueText(CMediaQueryList* list, int32_t id, uint32_t property);

// Rows of a query list for the kit's lists: the text of a row by a rule of
// the window, the list's changes passed on to the list control.
class MvListSource : public TransListSource, public IMediaQueryListener {
 public:
  // rows: 0 the entry's title (songs), 1 the entry's text (groups) with
  // "Unknown" shown as `unknown`.
  MvListSource(PvMediaQueryList* list, int32_t rows, std::u16string unknown);
  ~MvListSource() override;
  int32_t GetCount() override;
  int32_t GetText(int32_t index, WCHAR* buffer, int32_t length) override;
  int32_t IsEnabled(int32_t) override { return 1; }
  void SetChecked(int32_t index, int32_t on) override;
  int32_t IsChecked(int32_t index) override;
  void OnResultChanged(CMPtrArray*, int32_t) override;
  void OnItem(CMPtrArray*, int32_t index) override;
  // Called after every change of the list (the windows follow it).
  void (*onChanged)(void* user) = nullptr;
  void* user = nullptr;

 private:
  PvMediaQueryList* m_list;
  int32_t m_rows;
  std::u16string m_unknown;
  // Song titles by row, read once while the list stays as it is (its
  // change count unmoved, no notice): a scroll step asks for every visible
  // row, and each read asks the library for the row's record and then its
  // title. Kept end to end in one byte string, a title whose characters
  // all lie below U+0100 (most do) a byte a character, any other two: the
  // memory a first scroll fills is fresh, and each page of it costs a
  // fault. Each row's start and length in m_titleAt (start -1: not read
  // yet; length below 0: two bytes a character).
  bool KeptTitle(int32_t index, WCHAR* buffer, int32_t length);
  void DropTitles();
  void KeepTitle(int32_t index, const WCHAR* value, size_t chars);
  std::vector<std::pair<int32_t, int32_t>> m_titleAt;
  std::string m_titleText;
  uint32_t m_titleChanges = 0;
};
