// The component's block: its state, then its own table of 42 entries.
#pragma once

#include <cstdint>

#include "media/medialibrary.h"
#include "media/ptrcontainers.h"

struct sqlite3;

// The host's four tag callbacks (entry 7), in this order.
struct MediaTagCallbacks {
  int32_t (*read)(const WCHAR* path, int32_t user);
  int32_t (*get)(const uint16_t* code, void** value, int32_t* length, int32_t user);
  void (*release)(void* value, int32_t user);
  void (*finish)(int32_t user);
};
typedef void (*MediaLocationFn)(int32_t* x, int32_t* y, int32_t user);

constexpr int32_t kSqlBufferBytes = 8192;
constexpr int32_t kSqlBufferChars = kSqlBufferBytes / 2;

struct MediaLibState {
  const SysEntry* entries;
  SysCompMgr* manager;
  WCHAR* databasePath;
  WCHAR* cardRoot;
  WCHAR* photoExtensions;
  WCHAR* musicExtensions;
  WCHAR* videoExtensions;
  WCHAR* audiobookExtensions;
  CMPtrArray* storages;
  SysPool pool;
  sqlite3* db;
  void* core;
  void* scheduler;
  void* defaultHandle;
  MediaTagCallbacks tags;
  int32_t tagUser;
  MediaLocationFn location;
  int32_t locationUser;
  int32_t heapLimitKb;
  int32_t statementCount;
  // A scan step is running: its statements stay in the transaction
  // whatever their count (the scan commits its batch itself).
  int32_t batchOpen;
  // Moves on whenever pending statements were dropped: a failed commit
  // rolled back, or SQLite ended the transaction (a full disk).
  uint32_t rollbacks;
  WCHAR* sql;
  SysEntry table[kMediaLibEntryCount];
};
