#include "photoview/pvdelete.h"

#include "ce/cardmount.h"
#include "ce/error.h"
#include "ce/files.h"
#include "media/sysfile.h"

int32_t PvDeleteItem(PvMediaQueryList* list, int32_t index, PvNavLink* link, HWND window,
                     PvDeleteUi* ui, void (*pause)(void* context, int32_t resume), void* context) {
  if (!list || !ui) return kPvDeleteNothing;
  WCHAR path[260] = {};
  if (!list->GetItemText(index, 0, path, 260) || !path[0]) return kPvDeleteNothing;
  if (!SysFileExists(path)) {
    ui->TellMissing();
    list->DeleteItem(index, 0);
    if (link) link->Request(window, kNavRequestDeleted, 0, path);
    return kPvDeleteWasGone;
  }
  const DWORD attributes = GetFileAttributesW(path);
  const bool readOnly = attributes != 0xFFFFFFFFu && (attributes & FILE_ATTRIBUTE_READONLY);
  if (ui->Ask(kPvTextDeleteTitle, readOnly ? kPvTextDeleteReadOnlyFile : kPvTextDeleteAsk) != 1)
    return kPvDeleteCancelled;
  // Without the navigation program nothing is deleted: the file keeps its
  // attributes too.
  if (!link) return kPvDeleteNothing;
  SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  if (pause) pause(context, 0);
  int32_t result;
  if (DeleteFileW(path)) {
    link->Request(window, kNavRequestDeleted, 0, path);
    list->DeleteItem(index, 0);
    result = kPvDeleteDone;
  } else {
    const DWORD error = GetLastError();
    ui->Tell(kPvTextErrorTitle, error == ERROR_WRITE_PROTECT || ce::card_read_only()
                                    ? kPvTextCardReadOnly
                                    : kPvTextDeleteFailed);
    // The attribute the question showed comes back with the file.
    if (readOnly) SetFileAttributesW(path, attributes);
    result = kPvDeleteFailed;
  }
  if (pause) pause(context, 1);
  return result;
}
