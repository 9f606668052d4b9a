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
uint64_t EmuStatementRuns() { return g_stmtRuns; }

bool EmuHasVolume(const char16_t* path) {
  if (!path) return false;
  for (Volume* v : g_volumes)
    if (v && v->path == path) return true;
  return false;
}

namespace {

template <typename R>
R FailValue() {
  if constexpr (std::is_same_v<R, HANDLE>)
    return INVALID_HANDLE_VALUE;
  else
    return R{};
}

// An entry that first puts in every row held back (emu_batch.cpp), failing
// as the entry fails when they cannot go in.
template <auto Fn>
struct Entered;
template <typename R, typename... A, R (*Fn)(A...)>
struct Entered<Fn> {
  static R Call(A... a) {
    if (LONG err = EnterCall()) return Fail(err), FailValue<R>();
    return Fn(a...);
  }
};

}  // namespace

void EmuBind(UdaBackendTable* t) {
  RouteSqliteMemory();
  auto set = [t](int i, auto fn) { t->entry[i] = reinterpret_cast<void*>(fn); };
  set(1, &Entered<&EmuMount>::Call);
  set(2, &Entered<&EmuUnmount>::Call);
  set(3, &Entered<&EmuFlush>::Call);
  set(4, &Entered<&EmuCreateDatabase>::Call);
  set(7, &Entered<&EmuGetDatabaseProps>::Call);
  set(8, &Entered<&EmuSetDatabaseInfo>::Call);
  set(9, &Entered<&EmuDbInfo>::Call);
  set(10, &Entered<&EmuDeleteDatabase>::Call);
  set(12, &Entered<&EmuFindFirst>::Call);
  set(13, &Entered<&EmuFindNext>::Call);
  set(14, &Entered<&EmuOpenDatabase>::Call);
  set(15, &Entered<&EmuSeek>::Call);
  set(16, &Entered<&EmuRead>::Call);
  // A write holds new rows back or puts them in itself; the end of a
  // transaction decides what becomes of held-back rows.
  set(17, &EmuWrite);
  set(18, &Entered<&EmuDeleteRecord>::Call);
  set(19, &Entered<&EmuOpenStream>::Call);
  set(20, &Entered<&EmuStreamRead>::Call);
  set(21, &Entered<&EmuStreamWrite>::Call);
  set(22, &Entered<&EmuStreamSave>::Call);
  set(23, &Entered<&EmuStreamSeek>::Call);
  set(24, &Entered<&EmuStreamSetSize>::Call);
  set(25, &Entered<&EmuOidGetInfo>::Call);
  set(26, &Entered<&EmuCloseHandle>::Call);
  set(29, &Entered<&EmuCreateSession>::Call);
  set(32, &Entered<&EmuBegin>::Call);
  set(33, &EmuEnd);
  set(50, &Entered<&EmuSetRowFilter>::Call);
  // Neither touches SQLite.
  set(51, &EmuFreeRecord);
  set(52, &EmuCaps);
  set(53, &Entered<&EmuNotify>::Call);
  t->entry[0] = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
}

}  // namespace lodeaccess