/*
 * Works on the media lists and files behind the song pages: filling the now-playing list, deleting
 * songs and adding them to playlists. Deleting removes the file first and the record second, and
 * the result code tells the page how far it came.
 */
#include "musicview/songops.h"

#include "ce/files.h"
#include "musicview/mvtexts.h"

int32_t MvFillNowPlaying(CMediaQueryList* nowPlaying, CMediaQueryList* list, int32_t row) {
  if (!nowPlaying || !list) return -1;
  const uint32_t zero = 0, one = 1;
  // Clear the old list one record at a time, from the end.
  for (int32_t i = nowPlaying->GetCount() - 1; i >= 0; --i)
    nowPlaying->SetItemValue(i, 0, kMediaPropNowPlaying, &zero, 4);
  // Ids of -1 are kept as placeholders, so ids[row] still matches the list's row.
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    const int32_t id = list->GetItemId(i);
    ids.push_back(id);
    if (id != -1) list->SetItemValue(id, 1, kMediaPropNowPlaying, &one, 4);
  }
  // Read again after the flags have changed, or the new songs would have no index to look up.
  nowPlaying->SetSource(nowPlaying->GetSource());
  // Puts the rows into the order of the source list. For ids 30, 10, 20 and rows 10, 20, 30, song
  // 30 moves from row 2 to 0. The index is looked up anew for each song because moves shift the
  // others.
  int32_t at = 0;
  for (int32_t id : ids) {
    if (id == -1) continue;
    const int32_t now = nowPlaying->GetIndexOfId(id);
    if (now >= 0 && now != at) nowPlaying->MoveRow(now, at);
    ++at;
  }
  const int32_t chosen = row >= 0 && size_t(row) < ids.size() ? ids[size_t(row)] : -1;
  return chosen == -1 ? -1 : nowPlaying->GetIndexOfId(chosen);
}

uint32_t MvDeleteFailureText(int32_t result) {
  switch (result) {
    case kMvFailedInUse: return 529;
    case kMvFailedLocked: return 509;
    case kMvFailed:
    case kMvMissingFile: return 146;
    default: return 0;
  }
}

bool MvFileExists(const WCHAR* path) {
  const DWORD a = path ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// The record removed and the rows read again, unless the list holds its
// changes back (they come when it resumes).
bool RemoveRecord(PvMediaQueryList* list, int32_t row) {
  if (!list->DeleteItem(row, 0)) return false;
  if (list->Enabled()) list->Open();
  return true;
}

}  // namespace

// Removes the record alone, for a song whose file is gone.
int32_t MvRemoveMissing(PvMediaQueryList* list, int32_t row) {
  return list && RemoveRecord(list, row) ? 1 : 0;
}

int32_t MvDeleteSongAt(PvMediaQueryList* list, int32_t row, const MvDeleteContext& context,
                       std::u16string* path) {
  if (path) path->clear();
  if (!list) return kMvNoPath;
  WCHAR text[261] = {};
  if (!list->GetItemText(row, 0, text, 261) || !text[0]) return kMvNoPath;
  if (path) *path = text;
  const int32_t id = list->GetItemId(row);
  if (!MvFileExists(text)) {
    MvRemoveMissing(list, row);
    return kMvMissingFile;
  }
  const bool playing = context.binding && id != -1 && context.binding->GetCurPlayID() == id;
  // The player holds the file open while it plays it.
  if (playing) context.binding->Unload();
  // DeleteFileW refuses a file with the read-only attribute.
  SetFileAttributesW(text, FILE_ATTRIBUTE_NORMAL);
  if (!DeleteFileW(text)) {
    // The player is asked again after the Unload: in use is reported if it still names this song
    // and the card is present.
    if (context.binding && id != -1 && context.binding->GetCurPlayID() == id && context.cardPresent)
      return kMvFailedInUse;
    if (context.cardReadOnly && context.cardReadOnly()) return kMvFailedLocked;
    return kMvFailed;
  }
  return RemoveRecord(list, row) ? kMvDeleted : kMvRecordKept;
}

int32_t MvAddToPlaylist(CMediaQueryList* list, const std::vector<int32_t>& rows, int32_t playlist) {
  if (!list || playlist == -1) return 0;
  int32_t added = 0;
  for (int32_t row : rows) added += list->AddToPlaylist(playlist, row, 0, 0) ? 1 : 0;
  // The list is opened again once, after the last row, as reopening earlier could change what the
  // remaining row numbers mean.
  if (added) list->Open();
  return added;
}
