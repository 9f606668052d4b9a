// The song list's work on the lists, the player and the files, kept out
// of the window: making the now-playing list, deleting song files with
// their records, and adding songs to a play list.
#pragma once

#include <cstdint>
#include <vector>

#include "media/playerbinding.h"
#include "photoview/pvquerylist.h"

// Makes the now-playing list (records flagged 0xFF07) exactly the songs of
// `list`, in its order. Answers the index in the now-playing list of the
// song at `row` of `list`, -1 when there is none.
int32_t MvFillNowPlaying(CMediaQueryList* nowPlaying, CMediaQueryList* list, int32_t row);

enum MvDeleteResult : int32_t {
  kMvDeleted = 0,       // file and record gone
  kMvMissingFile = 1,   // no file: the record removed
  kMvNoPath = 2,        // the row has no path: nothing done
  kMvFailedInUse = 3,   // the file stays: it is the player's (text 529)
  kMvFailedLocked = 4,  // the file stays: the card is write-protected (text 509)
  kMvFailed = 5,        // the file stays (text 146)
  kMvRecordKept = 6,    // the file went, the record could not be removed
};
// The text of a failure, 0 for the others.
uint32_t MvDeleteFailureText(int32_t result);

struct MvDeleteContext {
  PlayerBinding* binding = nullptr;
  int32_t cardPresent = 0;
  int32_t (*cardReadOnly)() = nullptr;
};

// Deletes the file of a row and then its record. A song the player is
// playing is stopped first (the player's binding released), so its file
// can go; a file that still cannot be deleted keeps its row. `path` gets
// the row's path (for the message).
int32_t MvDeleteSongAt(PvMediaQueryList* list, int32_t row, const MvDeleteContext& context,
                       std::u16string* path);
// The record of a row whose file is missing: removed (delete one, marked).
int32_t MvRemoveMissing(PvMediaQueryList* list, int32_t row);
bool MvFileExists(const WCHAR* path);

// Adds rows to a play list (-2 now playing, -3 the second list, else an
// id of table 10). A chosen id of -1 is a cancel: nothing is added.
// Answers how many were added.
int32_t MvAddToPlaylist(CMediaQueryList* list, const std::vector<int32_t>& rows, int32_t playlist);
