// Private state of the database engine: the task, the dictionary tables that
// clones share, the page cache, and the internal steps the entry functions
// are built from. Nothing outside src/ includes this.
#pragma once

#include "ce/bytes.h"
#include "dbengine/db_file_hooks.h"
#include "dbengine/db_tables.h"
#include "dbengine/dbengine.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Status codes the engine raises itself.
enum : int32_t {
  S_DBOPEN = -1,
  S_INVSET = -2,
  S_INVREC = -3,
  S_INVDB = -4,
  S_INVFLD = -5,
  S_INVADDR = -6,
  S_NOCR = -7,
  S_NOCO = -8,
  S_INVLOCK = -11,
  S_NOTOWNER = -18,
  S_SETPAGES = -20,
  S_INCOMPAT = -21,
  S_NAMELEN = -35,
  S_INVNUM = -40,
  S_BADKEY = -44,
  S_NOTYPE = -46,
  S_NOTCLOSED = -48,
  S_INVPTR = -49,
  S_INVID = -50,
  S_INVTASK = -52,
  S_BADDATA = -57,
  S_NOTCOMPACT = -58,
  S_SYSERR = -901,
  S_FAULT = -902,
  S_NOMEMORY = -904,
  S_BADOPEN = -905,
  S_BADLOGRW = -913,
  S_BADREAD = -914,
  S_READONLY = -939,
  S_INUSE = -940,
  S_RECOVERY = -943,
  S_REENTER = -947,
  S_NODATA = -964,
  SYS_BADFREE = -9008,
  SYS_INVPGTAG = -9016,
  SYS_BADHOLD = -9017,
  SYS_HASHCYCLE = -9018,
  SYS_PGCOUNT = -9021,
  SYS_FILESIZE = -9026,
};

// One open database: counts and first rows in the task-wide tables.
struct DbDatabase {
  int16_t fileCount = 0, firstFile = 0;
  int16_t recordCount = 0, firstRecord = 0;
  int16_t fieldCount = 0, firstField = 0;
  int16_t setCount = 0, firstSet = 0;
  int16_t memberCount = 0, firstMember = 0;
  int16_t sortCount = 0, firstSort = 0;
  int16_t keyCount = 0, firstKey = 0;
  int16_t keyedBefore = 0;
  int16_t pageSize = 0;
  std::string directory;
  std::string name;
  int16_t version = 0;
  bool compacted = false;
};

// Dictionary tables of all open databases, database after database. Shared
// read-only between a task and its clones; only the task that opened them
// rebuilds them (which replaces its pointer, never the shared object).
struct DbDictionary {
  std::vector<DbDatabase> dbs;
  std::vector<DbFileRow> files;
  std::vector<DbRecordRow> records;
  std::vector<DbFieldRow> fields;
  std::vector<DbSetRow> sets;
  std::vector<DbMemberRow> members;
  std::vector<DbSortRow> sorts;
  std::vector<DbKeyRow> keys;
  int32_t pageSize = 0;  // largest page size of the open databases
};

// Per-database currency of a task.
struct DbCurrency {
  DbAddress systemRecord = 0;
  DbAddress currentRecord = 0;
  int32_t savedValue = 0;
  int32_t scanType = -1;  // record index within the database, -1 none
  DbAddress scanAddress = 0;
};

struct DbPageZero {
  uint32_t nextSlot = 0;  // 0 until read
  int32_t pageList = -1;  // first cached page of the file
  bool loaded = false;
};

struct DbPage {
  int32_t file = -1;  // task-wide file index, -1 free row
  uint32_t page = 0;
  int32_t hashPrev = -1, hashNext = -1;
  int32_t filePrev = -1, fileNext = -1;
  int16_t pool = -1;
  int16_t hold = 0;
  bool referenced = false;
  std::vector<uint8_t> buffer;
};

struct DbPool {
  int16_t hand = -1;  // -1 free row
  int16_t pages = 0;
  int32_t lookups = 0;
  int32_t hits = 0;
};

struct DbPageCache {
  int32_t pageCount = 8;
  std::vector<DbPage> pages;  // empty until the first open
  std::vector<int32_t> buckets;
  std::vector<DbPool> pools;
  int32_t scratchSize = 0;
  std::vector<uint8_t> packed;  // compressed data scratch
  std::vector<uint8_t> pageScratch;
  int32_t hint[2] = {-1, -1};
  int16_t poolNo[2] = {-1, -1};
  bool Exists() const { return !pages.empty(); }
};

struct DbTask {
  // error record
  int32_t errCode = 0;
  int32_t errInternal = 0;
  int32_t errErrno = 0;
  const char* errFile = nullptr;
  int32_t errLine = 0;

  int32_t status = 0;
  bool reentry = false;
  int32_t openState = 0;
  char mode = 'x';
  uint32_t flags = 3;
  DbErrorCallback callback = nullptr;

  std::shared_ptr<const DbDictionary> dict;
  std::vector<DbCurrency> cur;
  int32_t currentDb = -1;
  int32_t setDb = -1;
  int32_t dbCountBefore = 0;
  DbAddress currentRecord = 0;
  std::vector<DbAddress> setOwner;
  std::vector<DbAddress> setMember;
  // Steps taken through each set since its first or last member, and the
  // owner's member count then: a member chain longer than that is a cycle.
  std::vector<uint32_t> setSteps;
  std::vector<uint32_t> setLimit;
  int32_t keyedFields = 0;
  std::vector<std::array<uint8_t, 24>> keyState;

  DbPageCache cache;
  std::vector<DbOpenFileRow> openFiles;
  std::vector<DbFileHandle> handles;
  std::vector<DbPageZero> pageZero;
  int32_t openFileCount = 0;

  DbTask* common = nullptr;  // shared common state, or this task

  int32_t DbCount() const { return dict ? static_cast<int32_t>(dict->dbs.size()) : 0; }
  const DbDatabase& Db() const { return dict->dbs[currentDb]; }
};

// Call frame and errors (db_errors.cpp, db_runtime.cpp).
DbStatus DbEnter(int32_t function, int32_t dbn, DbTask** task);
DbStatus DbReturn(DbStatus status, DbTask* task);
DbStatus DbError(int32_t code, const char* file, int32_t line, DbTask* task);
void DbReportError(DbTask* task);
#define DB_ERROR(code, task) DbError((code), "dbengine", __LINE__, (task))

// Dictionary (db_dictionary.cpp).
DbStatus DbLoadDictionary(DbTask* task, DbDictionary* dict, size_t firstNew,
                          bool (*keyCheck)(void* user, const uint8_t* block), void* user);
void DbSplitName(const std::string& full, std::string* dir, std::string* name);
int DbTextCompareNoCase(const char* a, const char* b);

// Page cache (db_cache.cpp).
DbStatus DbCacheSetup(DbTask* task);
void DbCacheDrop(DbTask* task);
DbStatus DbOpenFile(int32_t file, DbTask* task);
void DbCloseFile(int32_t file, DbTask* task);
DbStatus DbLoadPageZero(int32_t file, DbTask* task);
uint32_t DbNextSlot(int32_t file, DbTask* task);
int64_t DbFileSize(int32_t file, DbTask* task);
// Pointer to the slot of an address in the current database; the page stays
// cached until DbReleaseSlot when `hold` is set.
DbStatus DbGetSlot(int32_t file, uint32_t slot, uint8_t** out, bool hold, int32_t pool,
                   DbTask* task);
DbStatus DbReleaseSlot(int32_t file, uint32_t slot, bool hold, DbTask* task);
DbStatus DbReadPage(int32_t method, const uint8_t* packed, int32_t packedLength, uint8_t* page,
                    int32_t pageSize);
uint32_t DbHashSize(int32_t pages);

// Signed view of a little-endian 16-bit field (record and file numbers).
inline int16_t DbGetI16(const uint8_t* p) { return static_cast<int16_t>(ce::get_le16(p)); }
