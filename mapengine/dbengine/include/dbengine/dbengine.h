// Read runtime of the map engine's embedded network-model database: tasks,
// databases opened from ".dbd" dictionaries, the per-task page cache and the
// record, scan and set navigation calls. Read-only; every file goes through
// the file hooks of db_file_hooks.h.
//
// Calling convention: each entry function takes its own arguments, then the
// task (DB_DEFAULT_TASK selects the engine's default task), then, for calls
// that work on one database, the database number (-1 or -2: the default
// database). Each returns the call's status: 0 success, positive function
// statuses (DB_END_OF_SET, DB_END_OF_SCAN, DB_DELETED, DB_OWNER_MISMATCH),
// negative errors. Negative errors are reported once per call, when the call
// ends, through the task's error callback with a composed text.
//
// A task is used by one thread at a time; clones made with d_clone share the
// read-only dictionary of their source and have their own cache and currency.
#pragma once

#include <cstddef>
#include <cstdint>

struct DbTask;

typedef uint32_t DbAddress;
typedef int32_t DbStatus;

// The error callback receives the recorded code and the composed message
// (at most 179 characters). Calls made from inside it fail with -947.
typedef void (*DbErrorCallback)(int32_t code, const char* message);

inline DbTask* const DB_DEFAULT_TASK = reinterpret_cast<DbTask*>(static_cast<intptr_t>(-1));

enum : int32_t {
  DB_OK = 0,
  DB_END_OF_SET = 1,
  DB_END_OF_SCAN = 2,
  DB_DELETED = 6,
  DB_OWNER_MISMATCH = 10,
};

// Record types are numbered from 10000, sets from 20000, fields as
// record index * 1000 + field index.
constexpr int32_t DB_RECORD_BASE = 10000;
constexpr int32_t DB_SET_BASE = 20000;
constexpr int32_t DB_MAX_PAGES = 32749;

// Database address: file number in bits 24-31, slot in bits 0-23.
inline DbAddress DbEncodeAddress(uint32_t file, uint32_t slot) {
  return (file << 24) | (slot & 0xFFFFFFu);
}
inline void DbDecodeAddress(DbAddress address, int16_t* file, uint32_t* slot) {
  if (file) *file = static_cast<int16_t>(address >> 24);
  if (slot) *slot = address & 0xFFFFFFu;
}

// Order of two addresses: by file number, then by slot (-1, 0, 1).
inline int32_t DbCompareAddr(DbAddress a, DbAddress b) {
  if ((a >> 24) != (b >> 24)) return (a >> 24) < (b >> 24) ? -1 : 1;
  uint32_t sa = a & 0xFFFFFFu, sb = b & 0xFFFFFFu;
  return sa == sb ? 0 : (sa < sb ? -1 : 1);
}

// --- Tasks -----------------------------------------------------------------
// d_opentask: creates a task (page count 8). `common` is the common state of
// another task for tasks that will become clones, or null.
DbStatus d_opentask(DbTask** task, DbTask* common);
// d_closetask: -48 while databases are open; DB_DEFAULT_TASK releases the
// default task.
DbStatus d_closetask(DbTask* task);
// d_clone: gives `task` (fresh from d_opentask) the open databases of
// `source`. Both stay usable after either one is closed.
DbStatus d_clone(DbTask* task, DbTask* source);
void DbSetErrorCallback(DbTask* task, DbErrorCallback callback);

// --- Databases -------------------------------------------------------------
DbStatus d_setpages(int32_t pages, int32_t keyPages, DbTask* task);
// names: ';'-separated database names (directory + name, no extension).
// mode: "s" shared, "x" or "o" exclusive; null means exclusive.
DbStatus d_open(const char* names, const char* mode, DbTask* task);
DbStatus d_close(DbTask* task);
// Returns the database number, or -4 (not reported) when it is not open.
int32_t d_dbnum(const char* name, DbTask* task);
DbStatus d_setdb(int32_t dbn, DbTask* task);
DbStatus d_internals(DbTask* task, int32_t topic, int32_t element, int32_t index, void* buffer,
                     int32_t size);

// --- Currency and records --------------------------------------------------
DbStatus d_crget(DbAddress* address, DbTask* task, int32_t dbn);
DbStatus d_crset(const DbAddress* address, DbTask* task, int32_t dbn);
// Reads are bounded by bufferSize: at most that many bytes are written.
DbStatus d_crread(int32_t field, void* buffer, uint32_t bufferSize, DbTask* task, int32_t dbn);
DbStatus d_recread(void* buffer, uint32_t bufferSize, DbTask* task, int32_t dbn);
DbStatus d_recfrst(int32_t recordType, DbTask* task, int32_t dbn);
DbStatus d_reclast(int32_t recordType, DbTask* task, int32_t dbn);
DbStatus d_recnext(DbTask* task, int32_t dbn);
DbStatus d_recprev(DbTask* task, int32_t dbn);
DbStatus d_recset(int32_t recordType, DbTask* task, int32_t dbn);

// --- Sets ------------------------------------------------------------------
DbStatus d_setor(int32_t set, DbTask* task, int32_t dbn);
DbStatus d_findfm(int32_t set, DbTask* task, int32_t dbn);
DbStatus d_findlm(int32_t set, DbTask* task, int32_t dbn);
DbStatus d_findnm(int32_t set, DbTask* task, int32_t dbn);
DbStatus d_findpm(int32_t set, DbTask* task, int32_t dbn);
DbStatus d_members(int32_t set, int32_t* count, DbTask* task, int32_t dbn);

// --- Steps sharing one entry and one report --------------------------------
// DbSetCurrentRecord enters the call; DbRecRead and DbCrRead work inside it;
// DbLeave ends it and reports a pending error.
DbStatus DbSetCurrentRecord(int32_t dbn, uint32_t file, uint32_t slot, DbTask* task);
DbStatus DbRecRead(void* buffer, uint32_t bufferSize, DbTask* task);
DbStatus DbCrRead(int32_t field, void* buffer, uint32_t bufferSize, DbTask* task);
DbStatus DbLeave(DbTask* task);
// Inside such a sequence: the current record's type (10000 + index); 6 for
// a deleted record (the current record is cleared), -7 without one.
DbStatus DbCurrentRecordType(DbTask* task, int32_t* type);

// Copies the text of a status code (nothing for codes without text).
void DbErrorText(char* buffer, int32_t code, size_t size);
// Composes the report text of a code as the error callback receives it.
void DbComposeMessage(char* buffer, size_t size, int32_t code, int32_t internalCode,
                      int32_t errnoValue, const char* file, int32_t line);

// Number of tasks alive (for tests and diagnostics).
int32_t DbTaskCount();
