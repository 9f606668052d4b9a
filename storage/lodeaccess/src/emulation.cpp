// The device-database emulation on SQLite: every device database is an SQL
// table, every property a column, every sort order an SQL index; what SQLite
// cannot hold (property names and types, sort-order key lists, database
// identifiers) lives in the catalogue file "<volume>.meta" beside the volume.
// Only SQLite's public C interface is used: cursors are (sort key, rowid)
// positions, and each move is an ordered query over the index columns.
// Raw handles and volume GUIDs handed out are looked up in our own tables,
// never used as addresses. Runs under the storage access API lock.
#include "emu_internal.h"

namespace lodeaccess {

using namespace emu;

uint64_t EmuStatementSteps() { return g_vmSteps; }

bool EmuHasVolume(const char16_t* path) {
  if (!path) return false;
  for (Volume* v : g_volumes)
    if (v && v->path == path) return true;
  return false;
}

void EmuBind(UdaBackendTable* t) {
  auto set = [t](int i, auto fn) { t->entry[i] = reinterpret_cast<void*>(fn); };
  set(1, &EmuMount);
  set(2, &EmuUnmount);
  set(3, &EmuFlush);
  set(4, &EmuCreateDatabase);
  set(7, &EmuGetDatabaseProps);
  set(8, &EmuSetDatabaseInfo);
  set(9, &EmuDbInfo);
  set(10, &EmuDeleteDatabase);
  set(12, &EmuFindFirst);
  set(13, &EmuFindNext);
  set(14, &EmuOpenDatabase);
  set(15, &EmuSeek);
  set(16, &EmuRead);
  set(17, &EmuWrite);
  set(18, &EmuDeleteRecord);
  set(19, &EmuOpenStream);
  set(20, &EmuStreamRead);
  set(21, &EmuStreamWrite);
  set(22, &EmuStreamSave);
  set(23, &EmuStreamSeek);
  set(24, &EmuStreamSetSize);
  set(25, &EmuOidGetInfo);
  set(26, &EmuCloseHandle);
  set(29, &EmuCreateSession);
  set(32, &EmuBegin);
  set(33, &EmuEnd);
  set(50, &EmuSetRowFilter);
  set(51, &EmuFreeRecord);
  set(52, &EmuCaps);
  set(53, &EmuNotify);
  t->entry[0] = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
}

}  // namespace lodeaccess