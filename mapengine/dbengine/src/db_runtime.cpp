// Runtime core of the database engine: task creation and release, the call
// frame every entry function runs in, opening and closing databases, the
// database selection calls and the d_internals view of the dictionary.
//
// Task lifecycle:
//   d_opentask -> [d_setpages] -> d_open -> ... calls ... -> d_close -> d_closetask
// A clone (d_clone) holds a reference on its source's dictionary tables, so
// closing either task leaves the other one working.
#include "db_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace {

// g_global guards g_tasks: registration in d_opentask, removal in d_closetask and the count in
// DbTaskCount all take it.
std::mutex g_global;
std::vector<DbTask*> g_tasks;
// Created on the first DbEnter that is given DB_DEFAULT_TASK and cleared when that task is closed,
// so a later default call starts a new one.
DbTask* g_default = nullptr;

void ClearCurrency(DbTask* task) {
  task->cur.clear();
  task->setOwner.clear();
  task->setMember.clear();
  task->setSteps.clear();
  task->setLimit.clear();
  task->currentRecord = 0;
}

// Returns the task to a closed state but keeps the task itself, with its mode, flags and
// cache.pageCount, so d_open can be called on it again. Only this task's reference to the
// dictionary goes; a clone keeps its own.
void CloseAll(DbTask* task) {
  DbCacheDrop(task);
  task->dict.reset();
  ClearCurrency(task);
  task->keyState.clear();
  task->keyedFields = 0;
  task->openState = 0;
  // After a close both numbers are -3, while a task that has never opened anything has -1. Both
  // are negative, so SwitchDatabase will not try to save currency for them, but d_internals
  // reports the difference to callers.
  task->currentDb = -3;
  task->setDb = -3;
}

// Fresh currency after an open or a clone: the system record of each
// database owns the sets whose owner it is.
void InitCurrency(DbTask* task) {
  const DbDictionary& d = *task->dict;
  task->cur.assign(d.dbs.size(), DbCurrency{});
  task->setOwner.assign(d.sets.size(), 0);
  task->setMember.assign(d.sets.size(), 0);
  task->setSteps.assign(d.sets.size(), 0);
  task->setLimit.assign(d.sets.size(), 0);
  // Without sets nothing can be owned by a system record, so the search is skipped and every
  // database starts with the default DbCurrency.
  if (!d.sets.empty()) {
    for (size_t i = 0; i < d.dbs.size(); ++i) {
      const DbDatabase& db = d.dbs[i];
      for (int r = db.firstRecord; r < db.firstRecord + db.recordCount; ++r) {
        // A fieldCount of -1 marks the system record. Only the first one in each database is used,
        // because the loop ends after it.
        if (d.records[r].fieldCount != -1) continue;
        // Addresses hold a file number relative to their own database, while the dictionary
        // numbers files across all of them. With firstFile 3 and a record in file 5, the address
        // is built from file 2, slot 1.
        DbAddress sys = DbEncodeAddress(static_cast<uint32_t>(d.records[r].file - db.firstFile), 1);
        task->cur[i].systemRecord = sys;
        task->cur[i].currentRecord = sys;
        for (int s = db.firstSet; s < db.firstSet + db.setCount; ++s) {
          if (d.sets[s].owner == r) task->setOwner[s] = sys;
        }
        break;
      }
    }
  }
  task->currentDb = 0;
  task->setDb = 0;
  // task->currentRecord is the working copy for the current database; the value in cur[] is only
  // brought up to date when SwitchDatabase leaves that database.
  task->currentRecord = task->cur.empty() ? 0 : task->cur[0].currentRecord;
}

// Sizes keyState to one cleared entry per keyed field, where keyType 'n' means not keyed. Field
// types 'u', 'n', 'd' would give two entries. The dictionary must be loaded first.
void CountKeyedFields(DbTask* task) {
  task->keyedFields = 0;
  for (const DbFieldRow& f : task->dict->fields) {
    if (f.keyType != 'n') ++task->keyedFields;
  }
  task->keyState.assign(static_cast<size_t>(task->keyedFields), {});
}

// Makes db current by parking the live record address in the old database's slot and fetching the
// new one's. Going from 0 to 1 and back to 0 therefore restores the record that was current in 0.
// The caller must have checked db against the open databases, as it indexes cur directly.
void SwitchDatabase(DbTask* task, int32_t db) {
  if (db == task->currentDb) return;
  if (task->currentDb >= 0 && task->currentDb < static_cast<int32_t>(task->cur.size())) {
    task->cur[task->currentDb].currentRecord = task->currentRecord;
  }
  task->currentDb = db;
  task->currentRecord = task->cur[db].currentRecord;
}

// Splits a path into directory and name and rejects parts that would not fit a database entry. On
// false the outputs may be untouched or already filled, so callers must not use them.
bool SplitChecked(const char* text, std::string* dir, std::string* name) {
  std::string full(text);
  if (full.size() > 524) return false;
  DbSplitName(full, dir, name);
  // The comparison is strict so that each part leaves a byte for the terminator in the fixed
  // fields written by BuildDatabaseEntry.
  return dir->size() < static_cast<size_t>(dbentry::kDirectoryMax) &&
         name->size() < static_cast<size_t>(dbentry::kNameMax);
}

// Copies at most `size` bytes of a value; the rest of the buffer is zeroed.
DbStatus CopyOut(void* buffer, int32_t size, const void* value, size_t length) {
  // size must not be negative, since the cast would turn it into a huge length; d_internals checks
  // this before any copy. A null value is fine with length 0 and simply zeroes the buffer.
  auto* out = static_cast<uint8_t*>(buffer);
  size_t n = std::min(static_cast<size_t>(size), length);
  if (n) std::memcpy(out, value, n);
  if (static_cast<size_t>(size) > n) std::memset(out + n, 0, static_cast<size_t>(size) - n);
  return 0;
}

// Unlike CopyOut, this leaves the bytes after the terminator alone. The terminator is written only
// if there is room: "sales" with size 8 gets one at offset 5, with size 5 it gets none.
DbStatus CopyText(void* buffer, int32_t size, const std::string& text) {
  auto* out = static_cast<char*>(buffer);
  size_t n = std::min(static_cast<size_t>(size), text.size());
  std::memcpy(out, text.data(), n);
  if (static_cast<size_t>(size) > n) out[n] = '\0';
  return 0;
}

// Packs one database into the fixed byte layout that topic 9 of d_internals returns. The buffer
// must hold dbentry::kSize bytes.
void BuildDatabaseEntry(const DbDatabase& db, int32_t keyedBefore, uint8_t* e) {
  std::memset(e, 0, dbentry::kSize);
  // The order here is the layout: value i lands at byte 2 * i, so the 16 values fill bytes 0 to 31
  // and pageSize sits at 30. Reordering or inserting one shifts what callers read.
  const int16_t values[] = {db.fileCount,   db.firstFile,  db.recordCount,
                            db.firstRecord, db.fieldCount, db.firstField,
                            db.setCount,    db.firstSet,   db.memberCount,
                            db.firstMember, db.sortCount,  db.firstSort,
                            db.keyCount,    db.firstKey,   static_cast<int16_t>(keyedBefore),
                            db.pageSize};
  for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i) {
    ce::put_le16(e + 2 * i, static_cast<uint16_t>(values[i]));
  }
  // Copying at most kDirectoryMax - 1 bytes into the zeroed entry keeps the text terminated; the
  // name below works the same way.
  std::memcpy(e + dbentry::kDirectory, db.directory.data(),
              std::min<size_t>(db.directory.size(), dbentry::kDirectoryMax - 1));
  std::memcpy(e + dbentry::kName, db.name.data(),
              std::min<size_t>(db.name.size(), dbentry::kNameMax - 1));
  ce::put_le16(e + dbentry::kVersion, static_cast<uint16_t>(db.version));
  ce::put_le16(e + dbentry::kCompacted, db.compacted ? 1 : 0);
  ce::put_le16(e + dbentry::kHeader1, db.compacted ? 0 : 6);
  ce::put_le16(e + dbentry::kHeader2, db.compacted ? 0 : 6);
  ce::put_le16(e + dbentry::kHeader3, db.compacted ? 4 : 10);
}

// Copies a whole table row as it lies in memory, so callers depend on the field order and padding
// of Row. A size smaller than the row gives its leading bytes, and an index outside the table
// gives S_INVID.
template <typename Row>
DbStatus CopyRow(const std::vector<Row>& rows, int32_t index, void* buffer, int32_t size,
                 DbTask* task) {
  if (index < 0 || index >= static_cast<int32_t>(rows.size())) return DB_ERROR(S_INVID, task);
  return CopyOut(buffer, size, &rows[index], sizeof(Row));
}

}  // namespace

// Common start of the entry functions: it resolves the default task, refuses nested entry, clears
// the last error and selects the database. dbn is -3 when no open database is needed, -1 or -2 for
// the one chosen by d_setdb, and otherwise a database number. The resolved task is written back
// through taskSlot, so callers must use that pointer afterwards.
DbStatus DbEnter(int32_t function, int32_t dbn, DbTask** taskSlot) {
  (void)function;
  DbTask* task = *taskSlot;
  if (task == DB_DEFAULT_TASK) {
    if (!g_default) {
      DbTask* created = nullptr;
      // d_opentask calls DbEnter in turn, but with the new task's real pointer, so this nesting
      // stops after one level.
      DbStatus st = d_opentask(&created, nullptr);
      if (st < 0) return st;
      g_default = created;
    }
    task = g_default;
    *taskSlot = task;
  }
  if (!task) return S_INVTASK;
  // Tested before the error fields are cleared, so a nested call changes only the status and
  // leaves the outer call's error details in place.
  if (task->reentry) {
    task->status = S_REENTER;
    return S_REENTER;
  }
  task->status = 0;
  task->errCode = task->errInternal = task->errErrno = task->errLine = 0;
  task->errFile = nullptr;
  if (dbn == -3) return 0;
  if (task->DbCount() == 0) return DB_ERROR(S_DBOPEN, task);
  int32_t db = dbn;
  // setDb changes only through d_setdb, opening, cloning and closing. An explicit dbn moves
  // currentDb alone, so the next call with -1 returns to the selected database.
  if (dbn == -1 || dbn == -2) db = task->setDb;
  if (db < 0 || db >= task->DbCount()) return DB_ERROR(S_INVDB, task);
  SwitchDatabase(task, db);
  return 0;
}

// Creates and registers a task with no database open. The caller owns the result and releases it
// with d_closetask.
DbStatus d_opentask(DbTask** out, DbTask* common) {
  if (!out) return S_INVPTR;
  DbTask* task = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_global);
    task = new (std::nothrow) DbTask();
    if (!task) return S_NOMEMORY;
    // Taking common->common instead of common keeps the link one level deep: if B was opened with
    // A and C with B, all three point at A. A task opened without one points at itself.
    task->common = common ? common->common : task;
    task->currentDb = -1;
    task->setDb = -1;
    task->flags = 3;
    g_tasks.push_back(task);
  }
  DbStatus st = DbEnter(237, -3, &task);
  // Default cache size, which d_setpages can replace until the cache exists.
  if (st == 0) task->cache.pageCount = 8;
  *out = task;
  return DbReturn(task->status, task);
}

DbStatus d_closetask(DbTask* task) {
  bool isDefault = false;
  if (task == DB_DEFAULT_TASK) {
    // Handled before DbEnter, which would otherwise create a default task just to have it closed.
    if (!g_default) return 0;
    task = g_default;
    isDefault = true;
  }
  if (!task) return S_INVTASK;
  DbStatus st = DbEnter(238, -3, &task);
  if (st < 0) return DbReturn(st, task);
  // Open databases must be closed with d_close first; the task stays registered and usable after
  // this error.
  if (task->DbCount() > 0) return DbReturn(DB_ERROR(S_NOTCLOSED, task), task);
  {
    std::lock_guard<std::mutex> guard(g_global);
    auto it = std::find(g_tasks.begin(), g_tasks.end(), task);
    if (it != g_tasks.end()) g_tasks.erase(it);
    if (g_tasks.empty()) g_tasks.shrink_to_fit();
  }
  // The default task can also be passed by its real pointer, and g_default must not outlive it in
  // that case either.
  if (isDefault || task == g_default) g_default = nullptr;
  CloseAll(task);
  delete task;
  // A plain 0 instead of DbReturn, because the task no longer exists at this point.
  return 0;
}

int32_t DbTaskCount() {
  std::lock_guard<std::mutex> guard(g_global);
  return static_cast<int32_t>(g_tasks.size());
}

// Sets nothing if the default task has not been created yet; unlike the entry functions, it does
// not create one.
void DbSetErrorCallback(DbTask* task, DbErrorCallback callback) {
  if (task == DB_DEFAULT_TASK) task = g_default;
  if (task) task->callback = callback;
}

// Opens the source's databases in another task without reading the dictionary again. The clone
// gets its own currency and cache and starts at database 0, wherever the source stands; the key
// state is copied. The target must have nothing open and the source must have something open.
DbStatus d_clone(DbTask* task, DbTask* source) {
  if (source == DB_DEFAULT_TASK) source = g_default;
  if (!source) return S_INVTASK;
  DbStatus st = DbEnter(0, -3, &task);
  if (st < 0) return DbReturn(st, task);
  // Compared after DbEnter, when both pointers are resolved, so the default task named in two
  // different ways is still recognised.
  if (task == source) return DbReturn(DB_ERROR(S_INVTASK, task), task);
  if (task->DbCount() > 0) return DbReturn(DB_ERROR(S_NOTCLOSED, task), task);
  if (source->DbCount() == 0) return DbReturn(DB_ERROR(S_DBOPEN, task), task);
  task->dict = source->dict;  // shared, read-only
  task->dbCountBefore = source->dbCountBefore;
  task->flags = source->flags;
  task->mode = source->mode;
  task->openState = source->openState;
  task->keyedFields = source->keyedFields;
  task->keyState = source->keyState;
  InitCurrency(task);
  st = DbCacheSetup(task);
  if (st < 0) {
    CloseAll(task);
    return DbReturn(st, task);
  }
  return DbReturn(task->status, task);
}

// Sets the cache size for the next open. It has to come before d_open or d_clone, since an
// existing cache gives S_SETPAGES.
DbStatus d_setpages(int32_t pages, int32_t keyPages, DbTask* task) {
  DbStatus st = DbEnter(221, -3, &task);
  if (st < 0) return DbReturn(st, task);
  if (pages > DB_MAX_PAGES || keyPages > DB_MAX_PAGES) {
    return DbReturn(DB_ERROR(S_INVNUM, task), task);
  }
  if (task->cache.Exists()) return DbReturn(DB_ERROR(S_SETPAGES, task), task);
  // Small and negative values are raised to the minimum: 2 becomes 5, while 20 stays 20.
  task->cache.pageCount = std::max(pages, 5);
  return DbReturn(task->status, task);
}

// Opens one or more databases given as a list separated by semicolons; their position in the list
// becomes their database number.
DbStatus d_open(const char* names, const char* mode, DbTask* task) {
  DbStatus st = DbEnter(185, -3, &task);
  if (st < 0) return DbReturn(st, task);
  // Happens before the arguments are checked, so a call that fails on its mode or names still
  // leaves the earlier databases closed.
  if (task->DbCount() > 0) CloseAll(task);
  char letter = task->mode;
  // A null mode means 'x', and an empty string keeps the task's present mode. Otherwise only the
  // first letter counts, in either case, with 'o' treated as 'x'; anything but 's' or 'x' is
  // S_INVLOCK.
  if (!mode) {
    letter = 'x';
  } else if (*mode) {
    letter = static_cast<char>(std::tolower(static_cast<unsigned char>(*mode)));
    if (letter == 'o') letter = 'x';
    if (letter != 's' && letter != 'x') return DbReturn(DB_ERROR(S_INVLOCK, task), task);
  }
  if (!names) return DbReturn(DB_ERROR(S_INVPTR, task), task);
  auto dict = std::make_shared<DbDictionary>();
  std::string list(names);
  size_t start = 0;
  while (true) {
    size_t end = list.find(';', start);
    std::string one =
        list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    DbDatabase db;
    if (!SplitChecked(one.c_str(), &db.directory, &db.name)) {
      return DbReturn(DB_ERROR(S_NAMELEN, task), task);
    }
    bool duplicate = false;
    for (const DbDatabase& other : dict->dbs) {
      // Both directory and name must match. "a;b;a;c" opens a as 0 and b as 1 and never gets to c,
      // while the same name in two directories is accepted.
      if (other.name == db.name && other.directory == db.directory) duplicate = true;
    }
    if (duplicate) break;  // a name given twice ends the list
    dict->dbs.push_back(db);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  task->dict = dict;  // visible to the loader's error paths; reset on failure
  st = DbLoadDictionary(task, dict.get(), 0, nullptr, nullptr);
  // The loader can report failure through its result or through the task status, so both are
  // tested, and the recorded status is preferred for the return.
  if (st < 0 || task->status < 0) {
    task->dict.reset();
    task->currentDb = task->setDb = -1;
    return DbReturn(task->status < 0 ? task->status : st, task);
  }
  // The mode is stored only once loading has worked, so a failed load leaves the old one for a
  // later open with an empty mode string.
  task->mode = letter;
  task->openState = letter == 's' ? 1 : 2;
  task->dbCountBefore = 0;
  // This and InitCurrency read the dictionary, so they must follow the load.
  CountKeyedFields(task);
  InitCurrency(task);
  st = DbCacheSetup(task);
  if (st < 0) {
    CloseAll(task);
    return DbReturn(st, task);
  }
  return DbReturn(task->status, task);
}

// Closing a task with nothing open succeeds.
DbStatus d_close(DbTask* task) {
  DbStatus st = DbEnter(101, -3, &task);
  if (st < 0) return DbReturn(st, task);
  if (task->DbCount() > 0) CloseAll(task);
  return DbReturn(task->status, task);
}

// Returns the number of an open database, or a negative status. A name without a directory matches
// in any directory, and the lowest number wins.
int32_t d_dbnum(const char* name, DbTask* task) {
  DbStatus st = DbEnter(132, -3, &task);
  if (st < 0) return DbReturn(st, task);
  if (!name) return DbReturn(DB_ERROR(S_INVPTR, task), task);
  std::string dir, file;
  if (!SplitChecked(name, &dir, &file)) return DbReturn(DB_ERROR(S_NAMELEN, task), task);
  for (int32_t i = 0; i < task->DbCount(); ++i) {
    const DbDatabase& db = task->dict->dbs[i];
    if (db.name == file && (dir.empty() || db.directory == dir)) {
      return DbReturn(i, task);
    }
  }
  task->status = S_INVDB;  // not recorded: the caller only asks
  return DbReturn(S_INVDB, task);
}

DbStatus d_setdb(int32_t dbn, DbTask* task) {
  DbStatus st = DbEnter(208, -3, &task);
  if (st < 0) return DbReturn(st, task);
  // With nothing open DbCount is 0, so every number is refused here.
  if (dbn < 0 || dbn >= task->DbCount()) return DbReturn(DB_ERROR(S_INVDB, task), task);
  task->setDb = dbn;
  SwitchDatabase(task, dbn);
  return DbReturn(task->status, task);
}

// Copies one item of task or dictionary state into the caller's buffer. topic picks the group,
// element the item within topic 0, and index the row where there are several. Short buffers get
// the leading bytes and longer ones are mostly zero filled; a few items succeed without writing to
// the buffer.
DbStatus d_internals(DbTask* task, int32_t topic, int32_t element, int32_t index, void* buffer,
                     int32_t size) {
  DbStatus st = DbEnter(157, -3, &task);
  if (st < 0) return DbReturn(st, task);
  if (!buffer) return DbReturn(DB_ERROR(S_INVPTR, task), task);
  if (size < 0) return DbReturn(DB_ERROR(S_INVID, task), task);
  // Stands in when nothing is open, so that counts come out as 0 and row requests fail with
  // S_INVID without a null test in each case.
  static const DbDictionary kEmpty;
  const DbDictionary& d = task->dict ? *task->dict : kEmpty;
  auto i16 = [&](int32_t v) {
    // Counts are handed out as 16 bits, so callers can rely only on values up to 32767.
    int16_t x = static_cast<int16_t>(v);
    return CopyOut(buffer, size, &x, sizeof x);
  };
  auto i32 = [&](int32_t v) { return CopyOut(buffer, size, &v, sizeof v); };
  bool open = task->currentDb >= 0 && task->currentDb < task->DbCount();
  switch (topic) {
    case 0:
      switch (element) {
        case 0: st = i32(task->openState); break;
        case 6: st = i32(task->keyedFields); break;
        case 7:
          if (index < 0 || index >= static_cast<int32_t>(task->keyState.size())) {
            st = DB_ERROR(S_INVID, task);
          } else {
            st = CopyOut(buffer, size, task->keyState[index].data(), 24);
          }
          break;
        case 9: st = 0; break;  // a listed item that carries nothing
        case 10: st = CopyOut(buffer, size, &task->flags, sizeof task->flags); break;
        case 16: st = i16(d.pageSize); break;
        case 17: st = CopyOut(buffer, size, &task->currentRecord, sizeof(DbAddress)); break;
        case 19: st = i16(static_cast<int32_t>(d.files.size())); break;
        case 20: st = i16(static_cast<int32_t>(d.records.size())); break;
        case 21: st = i16(static_cast<int32_t>(d.sets.size())); break;
        case 22: st = i16(static_cast<int32_t>(d.members.size())); break;
        case 23: st = i16(static_cast<int32_t>(d.sorts.size())); break;
        case 24: st = i16(static_cast<int32_t>(d.fields.size())); break;
        case 25: st = i16(static_cast<int32_t>(d.keys.size())); break;
        case 29: st = CopyOut(buffer, size, &task->callback, sizeof task->callback); break;
        case 35: st = CopyText(buffer, size, open ? task->Db().name : std::string()); break;
        case 36: st = i32(open ? task->cur[task->currentDb].savedValue : 0); break;
        case 42: st = i32(task->currentDb); break;
        case 43: {
          uint8_t e[12] = {};
          if (open) {
            const DbCurrency& c = task->cur[task->currentDb];
            ce::put_le32(e, c.systemRecord);
            // Taken from the task and not from c.currentRecord, which may be out of date while
            // this database is current.
            ce::put_le32(e + 4, task->currentRecord);
            ce::put_le32(e + 8, static_cast<uint32_t>(c.savedValue));
          }
          st = CopyOut(buffer, size, e, sizeof e);
          break;
        }
        case 44: st = i32(task->setDb); break;
        case 45: st = i32(task->DbCount()); break;
        case 46: {
          if (index < 0 || index >= static_cast<int32_t>(task->cur.size())) {
            st = DB_ERROR(S_INVID, task);
            break;
          }
          uint8_t e[8];
          ce::put_le32(e, static_cast<uint32_t>(task->cur[index].scanType));
          ce::put_le32(e + 4, task->cur[index].scanAddress);
          st = CopyOut(buffer, size, e, sizeof e);
          break;
        }
        case 69: st = i32(task->cache.pageCount); break;
        case 71:
        case 72: {
          int32_t sum = 0;
          for (const DbPool& p : task->cache.pools) {
            // Pools with a negative hand are left out of the totals; 71 adds up lookups and 72
            // adds up hits.
            if (p.hand >= 0) sum += element == 71 ? p.lookups : p.hits;
          }
          st = i32(sum);
          break;
        }
        case -1: st = i32(task->status); break;
        case 2:
        case 3:
        case 8:
        case 14:
        case 15:
        case 26:
        case 28:
        case 37:
        case 38:
        case 39:
        case 47:
        case 66:
        case 67:
          // The request succeeds and the whole buffer is zeroed, whereas element 9 leaves the
          // buffer as it was.
          st = CopyOut(buffer, size, nullptr, 0);  // kept for callers; nothing held here
          break;
        default: st = DB_ERROR(S_INVID, task); break;
      }
      break;
    case 1: {
      uint8_t e[16];
      ce::put_le32(e, static_cast<uint32_t>(task->errCode));
      ce::put_le32(e + 4, static_cast<uint32_t>(task->errInternal));
      ce::put_le32(e + 8, static_cast<uint32_t>(task->errErrno));
      ce::put_le32(e + 12, static_cast<uint32_t>(task->errLine));
      st = CopyOut(buffer, size, e, sizeof e);
      break;
    }
    case 2: st = CopyRow(task->openFiles, index, buffer, size, task); break;
    case 3: st = CopyRow(d.records, index, buffer, size, task); break;
    case 4: st = CopyRow(d.sets, index, buffer, size, task); break;
    case 5: st = CopyRow(d.members, index, buffer, size, task); break;
    case 6: st = CopyRow(d.sorts, index, buffer, size, task); break;
    case 7: st = CopyRow(d.fields, index, buffer, size, task); break;
    case 8: st = CopyRow(d.keys, index, buffer, size, task); break;
    case 9: {
      if (index < 0 || index >= task->DbCount()) {
        st = DB_ERROR(S_INVID, task);
        break;
      }
      uint8_t e[dbentry::kSize];
      int32_t keyedBefore = 0;
      // Counts keyed fields ahead of this database's first field. With firstField 4 and key types
      // 'u', 'n', 'd', 'n' before it, the entry carries 2.
      for (int32_t f = 0; f < d.dbs[index].firstField; ++f) {
        if (d.fields[f].keyType != 'n') ++keyedBefore;
      }
      BuildDatabaseEntry(d.dbs[index], keyedBefore, e);
      st = CopyOut(buffer, size, e, sizeof e);
      break;
    }
    case 16: st = CopyRow(task->setOwner, index, buffer, size, task); break;
    case 17: st = CopyRow(task->setMember, index, buffer, size, task); break;
    case 18: {
      if (index < 0 || index >= static_cast<int32_t>(task->pageZero.size())) {
        st = DB_ERROR(S_INVID, task);
        break;
      }
      uint8_t e[12] = {};
      ce::put_le32(e + 4, DbNextSlot(index, task));
      // DbNextSlot's failure shows in the task status, not in its result, so the status decides
      // whether anything is copied. The slot number sits at offset 4, with zeros on both sides.
      st = task->status < 0 ? task->status : CopyOut(buffer, size, e, std::min(12, size));
      break;
    }
    case 19:
    case 20:
    case 21: st = 0; break;  // names are not loaded
    default: st = DB_ERROR(S_INVID, task); break;
  }
  // An error from the copy step wins; otherwise the task status is returned.
  return DbReturn(st < 0 ? st : task->status, task);
}
