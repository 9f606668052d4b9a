// Stand-in for the storage engine library: exports the engine's 26 entry
// names so the binding path can be driven. It keeps one fake volume and
// counts its calls, its unmounts and keeps the handle it closed last; it
// stores nothing.
#include <ce/cedb.h>

namespace {
int g_calls = 0;
int g_unmounts = 0;
// Kept as an integer so that a test can compare it with the fixed handle values below; it stays 0
// until the first close.
uintptr_t g_lastClosed = 0;
// Each kind of handle has its own value, 0x200 for a session, 0x300 for a search and 0x400 for a
// database, so the last closed value tells which kind was closed.
HANDLE Fake(uintptr_t v) { return reinterpret_cast<HANDLE>(v); }
}  // namespace

extern "C" {
// These three accessors leave g_calls alone, so a test can read the counters between engine calls
// without shifting them.
__attribute__((visibility("default"))) int SqlCeStandinCalls() { return g_calls; }
__attribute__((visibility("default"))) int SqlCeStandinUnmounts() { return g_unmounts; }
__attribute__((visibility("default"))) uintptr_t SqlCeStandinLastClosed() { return g_lastClosed; }
BOOL SqlCeMountDBVol(CEGUID* g, LPCWSTR, CEVOLUMEOPTIONS*, DWORD flags) {
  ++g_calls;
  // A refused mount has been counted already and leaves the GUID unwritten: 4 passes, while
  // 0x10004, with a bit above the disposition, fails.
  if (flags > 7) return FALSE;  // the engine only ever sees the disposition
  // Every mount hands out the same GUID, so two mounts cannot be told apart by it.
  g->Data1 = 0x5EC0;
  g->Data2 = g->Data3 = g->Data4 = 7;
  return TRUE;
}
// The comma operator steps both counters and returns the last operand, so an unmount shows in the
// call count too.
BOOL SqlCeUnmountDBVol(CEGUID*) { return ++g_calls, ++g_unmounts, TRUE; }
BOOL SqlCeFlushDBVol(CEGUID*) { return ++g_calls, TRUE; }
CEOID SqlCeCreateDatabase(CEGUID*, CEDBASEINFOEX*, WORD, CEPROPSPEC*) { return ++g_calls, 0x42; }
BOOL SqlCeGetDatabaseProps(HANDLE, WORD*, CEPROPID*, CEPROPSPEC*) { return ++g_calls, FALSE; }
BOOL SqlCeSetDatabaseInfo(CEGUID*, CEOID, CEDBASEINFOEX*) { return ++g_calls, FALSE; }
BOOL SqlCeGetDBInformationByHandle(HANDLE, BY_HANDLE_DB_INFORMATION*) { return ++g_calls, FALSE; }
BOOL SqlCeDeleteDatabase(CEGUID*, CEOID) { return ++g_calls, FALSE; }
HANDLE SqlCeFindFirstDatabase(CEGUID*, DWORD) { return ++g_calls, Fake(0x300); }
CEOID SqlCeFindNextDatabase(HANDLE, CEGUID*) { return ++g_calls, 0; }
// No argument is looked at, and the object id behind the pointer is left as the caller set it.
HANDLE SqlCeOpenDatabase(HANDLE, CEGUID*, CEOID*, LPCWSTR, SORTORDERSPECEX*, DWORD,
                         CENOTIFYREQUEST*) {
  return ++g_calls, Fake(0x400);
}
CEOID SqlCeSeekDatabase(HANDLE, DWORD, DWORD_PTR, WORD, DWORD*) { return ++g_calls, 0; }
CEOID SqlCeReadRecordProps(HANDLE, DWORD, WORD*, CEPROPID*, LPBYTE*, DWORD*, HANDLE) {
  return ++g_calls, 0;
}
CEOID SqlCeWriteRecordProps(HANDLE, CEOID, WORD, CEPROPVAL*) { return ++g_calls, 0; }
BOOL SqlCeDeleteRecord(HANDLE, CEOID) { return ++g_calls, FALSE; }
HANDLE SqlCeOpenStream(HANDLE, CEPROPID, DWORD) { return ++g_calls, INVALID_HANDLE_VALUE; }
BOOL SqlCeStreamRead(HANDLE, LPBYTE, DWORD, DWORD*) { return ++g_calls, FALSE; }
BOOL SqlCeStreamWrite(HANDLE, LPBYTE, DWORD, DWORD*) { return ++g_calls, FALSE; }
BOOL SqlCeStreamSaveChanges(HANDLE) { return ++g_calls, FALSE; }
BOOL SqlCeStreamSeek(HANDLE, LONG, DWORD, DWORD*) { return ++g_calls, FALSE; }
BOOL SqlCeStreamSetSize(HANDLE, DWORD) { return ++g_calls, FALSE; }
BOOL SqlCeOidGetInfo(CEGUID*, CEOID, CEOIDINFOEX*) { return ++g_calls, FALSE; }
BOOL SqlCeCloseHandle(HANDLE h) {
  // Any value is taken, even one never handed out here, and each close replaces the one before.
  g_lastClosed = reinterpret_cast<uintptr_t>(h);
  return ++g_calls, TRUE;
}
HANDLE SqlCeCreateSession(CEGUID*) { return ++g_calls, Fake(0x200); }
BOOL SqlCeBeginTransaction(HANDLE, DWORD) { return ++g_calls, TRUE; }
BOOL SqlCeEndTransaction(HANDLE, DWORD) { return ++g_calls, TRUE; }
}
