// Deleting a media file from a view library list: the question, the file,
// then its record and the navigation program's note (request 204). The
// record goes only with its file, or when the file was gone already; a
// file that cannot be deleted keeps its record.
#pragma once

#include <cstdint>

#include "photoview/navlink.h"
#include "photoview/pvquerylist.h"

// The dialogs a delete shows, as the screen draws them.
class PvDeleteUi {
 public:
  // 1 for yes.
  virtual int32_t Ask(UINT title, UINT text) = 0;
  // An error box: title 148 and one of the texts below.
  virtual void Tell(UINT title, UINT text) = 0;
  // The built-in "Delete Failed" box of a file that is gone.
  virtual void TellMissing() = 0;

 protected:
  ~PvDeleteUi() = default;
};

constexpr UINT kPvTextDeleteTitle = 147;
constexpr UINT kPvTextDeleteReadOnlyFile = 144;
constexpr UINT kPvTextDeleteAsk = 145;
constexpr UINT kPvTextErrorTitle = 148;
constexpr UINT kPvTextDeleteFailed = 146;
constexpr UINT kPvTextCardReadOnly = 509;

enum PvDeleteResult : int32_t {
  kPvDeleteNothing = 0,  // no path, or no link to tell
  kPvDeleteDone = 1,
  kPvDeleteCancelled = 2,
  kPvDeleteFailed = 3,   // the file stays, and so does its record
  kPvDeleteWasGone = 4,  // the file was missing: its record went
};

// The item at `index` of the list. `pause` (when given) runs with 0
// before the file is touched and 1 after.
int32_t PvDeleteItem(PvMediaQueryList* list, int32_t index, PvNavLink* link, HWND window,
                     PvDeleteUi* ui, void (*pause)(void* context, int32_t resume), void* context);
