// Dictionary loader: reads each database's ".dbd" file into the task-wide
// tables. The layout (little-endian, 16-bit values signed):
//
//   0   6   version text, five characters and 0x1A
//   6   2   page size          8  2  files F (<= 255)
//   10  2   record types R     12 2  fields D
//   14  2   sets S             16 2  members M
//   18  2   sort fields T      20 2  keys K
//   22  F*E file entries (E by version), then R*12 records, D*20 fields,
//           S*12 sets, M*8 members, T*4 sorts, K*8 keys, the name section
//           (R+D+S lines) and an optional 32-byte key block.
//
// Every count and every index inside a row is checked against the tables it
// points into before anything uses it: a malformed dictionary is refused
// with -57 "bad data" instead of steering later reads out of their tables.
#include "db_internal.h"

#include <cctype>
#include <cstring>

namespace {

// Layout of one dictionary version. In a file entry the name fills the bytes before attrOffset,
// and ten bytes of attributes start there. With -1 the header is still accepted, but ReadFileRows
// then stops with S_BADOPEN.
struct VersionInfo {
  const char* text;
  int16_t code;
  int32_t entrySize;
  int32_t attrOffset;  // -1: refused
  bool compacted;
};

const VersionInfo kVersions[] = {
    {"V3.00", 300, 60, 50, false},   {"V3.01", 301, 72, 50, false},
    {"V5.00", 500, 560, 536, false}, {"U5.00", -500, 1084, -1, false},
    {"V3.10", 310, 60, 50, true},    {"V3.11", 311, 72, 50, true},
    {"V5.10", 510, 560, 536, true},  {"U5.10", -510, 1084, -1, true},
};

constexpr int kHeaderSize = 22;

// Owns one open file at a time and closes it on destruction, so the early error returns below need
// no clean-up of their own.
class DictFile {
 public:
  ~DictFile() { Close(); }
  bool Open(const char* path) {
    Close();
    open_ = DbGetFileHooks().Open(path, &handle_);
    return open_;
  }
  void Close() {
    if (open_) DbGetFileHooks().Close(&handle_);
    open_ = false;
  }
  // Reads exactly n bytes at offset; false when fewer arrive.
  bool ReadAt(int64_t offset, void* buf, int32_t n) {
    // Seeking first makes each read independent of the one before and of Size(), which leaves the
    // position at the end.
    if (DbGetFileHooks().Seek(&handle_, offset, 0) != offset) return false;
    // A table without rows asks for zero bytes, which has to count as success.
    if (n == 0) return true;
    return DbGetFileHooks().Read(&handle_, buf, n) == n;
  }
  int64_t Size() { return DbGetFileHooks().Seek(&handle_, 0, 2); }

 private:
  DbFileHandle handle_;
  bool open_ = false;
};

// Tells whether `count` rows from `first` lie inside a table of `total`. Comparing with total -
// first avoids a sum that could overflow. With total 10, first 8 allows a count of 2 but not 3,
// and first 10 allows only the empty range.
bool InRange(int32_t first, int32_t count, int32_t total) {
  return first >= 0 && count >= 0 && first <= total && count <= total - first;
}

}  // namespace

// The directory keeps its separator, so joining the two parts gives the path back: "C:\maps\eu"
// splits into "C:\maps\" and "eu". A colon counts only when there is no slash, as in "C:eu"; with
// no separator the directory is empty. `full` must not be the same string as *dir, which is
// written first.
void DbSplitName(const std::string& full, std::string* dir, std::string* name) {
  // '/' counts as a separator too: host paths reach the engine on the PC.
  size_t cut = full.find_last_of("\\/");
  if (cut == std::string::npos) cut = full.find_last_of(':');
  if (cut == std::string::npos) {
    dir->clear();
    *name = full;
  } else {
    *dir = full.substr(0, cut + 1);
    *name = full.substr(cut + 1);
  }
}

// Returns -1, 0 or 1. Two nulls are equal, and a null sorts before any string. A shorter string
// reaches its terminator first, so "ab" sorts before "ABC". The casts matter because toupper is
// undefined for negative values other than EOF.
int DbTextCompareNoCase(const char* a, const char* b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (;; ++a, ++b) {
    int ca = std::toupper(static_cast<unsigned char>(*a));
    int cb = std::toupper(static_cast<unsigned char>(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

// Reads one database's header: its version, page size and row counts, and
// gives each table its first row among the rows of every database so far.
DbStatus ReadDictionaryHeader(DbTask* task, DbDictionary* dict, DbDatabase& db,
                              const std::string& dictPath, const VersionInfo** versionOut,
                              int32_t tot[7]) {
  DictFile f;
  if (!f.Open(dictPath.c_str())) return DB_ERROR(S_INVDB, task);
  uint8_t head[16];
  char version[6];
  if (!f.ReadAt(0, version, 6)) return DB_ERROR(S_BADREAD, task);
  const VersionInfo* vi = nullptr;
  for (const VersionInfo& v : kVersions) {
    if (std::memcmp(version, v.text, 5) == 0 && version[5] == 0x1A) vi = &v;
  }
  if (!vi) return DB_ERROR(S_INCOMPAT, task);
  *versionOut = vi;
  db.version = vi->code;
  db.compacted = vi->compacted;
  if (!f.ReadAt(6, head, 16)) return DB_ERROR(S_BADREAD, task);
  f.Close();
  int16_t v[8];
  // v[0] is the page size; v[1] to v[7] are row counts in the same order as firsts, counts and tot
  // below.
  for (int i = 0; i < 8; ++i) v[i] = DbGetI16(head + 2 * i);
  if (v[1] > 255) return DB_ERROR(S_INVDB, task);
  for (int i = 1; i < 8; ++i) {
    if (v[i] < 0) return DB_ERROR(S_BADDATA, task);
  }
  if (v[0] <= 0) return DB_ERROR(S_BADDATA, task);
  db.pageSize = v[0];
  // The dictionary keeps the largest page size of its databases, and DbCacheSetup sizes its
  // scratch buffers by it.
  if (db.pageSize > dict->pageSize) dict->pageSize = db.pageSize;
  int16_t* firsts[7] = {&db.firstFile,   &db.firstRecord, &db.firstField, &db.firstSet,
                        &db.firstMember, &db.firstSort,   &db.firstKey};
  int16_t* counts[7] = {&db.fileCount,   &db.recordCount, &db.fieldCount, &db.setCount,
                        &db.memberCount, &db.sortCount,   &db.keyCount};
  // A database's rows start where those of the databases before it end: with 12 records already
  // counted and 7 here, firstRecord is 12 and the total becomes 19. Totals stop at 32767 because
  // row numbers are int16_t; this cap also keeps the additions in RebaseDictionaryRows in range.
  for (int i = 0; i < 7; ++i) {
    *counts[i] = v[i + 1];
    *firsts[i] = static_cast<int16_t>(tot[i]);
    tot[i] += v[i + 1];
    if (tot[i] > 32767) return DB_ERROR(S_BADDATA, task);
  }
  return task->status;
}

// Reads the file table of one database and resolves each file beside the
// dictionary to its file id.
DbStatus ReadFileRows(DbTask* task, DbDictionary* dict, DbDatabase& db, const VersionInfo* vi,
                      DictFile& f, const std::string& dictPath, int64_t& pos) {
  const DbFileHooks& hooks = DbGetFileHooks();
  // Files of a database named db_query, in any letter case, get extra flag bits on top of the
  // stored ones.
  bool query = DbTextCompareNoCase(db.name.c_str(), "db_query") == 0;
  if (vi->attrOffset < 0) return DB_ERROR(S_BADOPEN, task);
  std::vector<uint8_t> buf(static_cast<size_t>(db.fileCount) * vi->entrySize);
  if (!f.ReadAt(pos, buf.data(), static_cast<int32_t>(buf.size()))) {
    return DB_ERROR(S_BADREAD, task);
  }
  pos += static_cast<int64_t>(buf.size());
  char dictDir[528];
  hooks.GetDirectory(dictPath.c_str(), dictDir, sizeof dictDir);
  for (int i = 0; i < db.fileCount; ++i) {
    const uint8_t* e = buf.data() + static_cast<size_t>(i) * vi->entrySize;
    const uint8_t* a = e + vi->attrOffset;
    DbFileRow& row = dict->files[db.firstFile + i];
    row.initialStatus = static_cast<char>(a[0]);
    row.type = static_cast<char>(a[1]);
    row.slotsPerPage = DbGetI16(a + 2);
    row.slotSize = DbGetI16(a + 4);
    row.pageSize = DbGetI16(a + 6);
    row.flags = ce::get_le16(a + 8);
    // -1 means no record type yet; RebaseDictionaryRows relies on it to notice a second one.
    row.recordType = -1;
    if (query) row.flags |= 0x28;
    // DbGetSlot divides by slotsPerPage and steps by slotSize unchecked, so the page shape is
    // settled here. Ten slots of 100 bytes need 4+1000 = 1004 and fit a 1024-byte page; eleven
    // need 1104 and are refused.
    if (row.slotsPerPage <= 0 || row.slotSize <= 0 || row.pageSize <= 0 ||
        4 + static_cast<int32_t>(row.slotsPerPage) * row.slotSize > row.pageSize) {
      return DB_ERROR(S_BADDATA, task);
    }
    // A name may fill its field without a terminator, so the search for its end is bounded.
    std::string name(reinterpret_cast<const char*>(e),
                     strnlen(reinterpret_cast<const char*>(e), vi->attrOffset));
    char filePath[528];
    if (!hooks.JoinPath(dictDir, name.c_str(), filePath, sizeof filePath)) {
      return DB_ERROR(S_NAMELEN, task);
    }
    // The path is not kept: DbOpenFile later opens the file by this id. Two id values are taken as
    // failure.
    row.fileId = hooks.GetFileId(filePath);
    if (row.fileId == 0xFFFFFFFFu || row.fileId == 0x7FFFFFFFu) {
      return DB_ERROR(S_BADOPEN, task);
    }
  }
  return task->status;
}

// Reads the record, field, set, member, sort and key tables of one database.
DbStatus ReadTableRows(DbTask* task, DbDictionary* dict, const DbDatabase& db, DictFile& f,
                       int64_t& pos) {
  // Reads the next n bytes and moves pos past them if that succeeded. The calls below must stay in
  // file order, as each starts where the one before ended.
  auto readBlock = [&](size_t n, std::vector<uint8_t>* out) {
    out->assign(n, 0);
    if (!f.ReadAt(pos, out->data(), static_cast<int32_t>(n))) return false;
    pos += static_cast<int64_t>(n);
    return true;
  };
  std::vector<uint8_t> rec, fld, set, mem, srt, key;
  if (!readBlock(db.recordCount * 12u, &rec) || !readBlock(db.fieldCount * 20u, &fld) ||
      !readBlock(db.setCount * 12u, &set) || !readBlock(db.memberCount * 8u, &mem) ||
      !readBlock(db.sortCount * 4u, &srt) || !readBlock(db.keyCount * 8u, &key)) {
    return DB_ERROR(S_BADREAD, task);
  }
  // Rows are stored as read, with indexes local to this database. RebaseDictionaryRows checks and
  // shifts them later, so no index may be followed before that.
  for (int i = 0; i < db.recordCount; ++i) {
    const uint8_t* p = rec.data() + i * 12;
    DbRecordRow& r = dict->records[db.firstRecord + i];
    r = {DbGetI16(p),     DbGetI16(p + 2), DbGetI16(p + 4),
         DbGetI16(p + 6), DbGetI16(p + 8), DbGetI16(p + 10)};
  }
  for (int i = 0; i < db.fieldCount; ++i) {
    const uint8_t* p = fld.data() + i * 20;
    DbFieldRow& r = dict->fields[db.firstField + i];
    r.keyType = static_cast<char>(p[0]);
    r.fieldType = static_cast<char>(p[1]);
    r.length = DbGetI16(p + 2);
    // The dimensions end at byte 9 of the entry; bytes 10 to 13 are passed over.
    for (int k = 0; k < 3; ++k) r.dims[k] = DbGetI16(p + 4 + 2 * k);
    r.offset = DbGetI16(p + 14);
    r.record = DbGetI16(p + 16);
    r.flags = ce::get_le16(p + 18);
  }
  for (int i = 0; i < db.setCount; ++i) {
    const uint8_t* p = set.data() + i * 12;
    dict->sets[db.firstSet + i] = {DbGetI16(p),     DbGetI16(p + 2), DbGetI16(p + 4),
                                   DbGetI16(p + 6), DbGetI16(p + 8), DbGetI16(p + 10)};
  }
  for (int i = 0; i < db.memberCount; ++i) {
    const uint8_t* p = mem.data() + i * 8;
    dict->members[db.firstMember + i] = {DbGetI16(p), DbGetI16(p + 2), DbGetI16(p + 4),
                                         DbGetI16(p + 6)};
  }
  for (int i = 0; i < db.sortCount; ++i) {
    const uint8_t* p = srt.data() + i * 4;
    dict->sorts[db.firstSort + i] = {DbGetI16(p), DbGetI16(p + 2)};
  }
  for (int i = 0; i < db.keyCount; ++i) {
    const uint8_t* p = key.data() + i * 8;
    dict->keys[db.firstKey + i] = {DbGetI16(p), DbGetI16(p + 2), DbGetI16(p + 4), DbGetI16(p + 6)};
  }

  return task->status;
}

// Skips the name lines after the tables and checks the key block, if any.
DbStatus CheckDictionaryTrailer(DbTask* task, const DbDatabase& db, DictFile& f, int64_t size,
                                int64_t pos, bool (*keyCheck)(void* user, const uint8_t* block),
                                void* user) {
  // Name section: R + D + S lines; then an optional key block.
  int64_t rest = size - pos;
  std::vector<uint8_t> tail;
  if (rest > 0 && rest < (1 << 24)) {
    tail.resize(static_cast<size_t>(rest));
    if (!f.ReadAt(pos, tail.data(), static_cast<int32_t>(rest))) tail.clear();
  }
  size_t at = 0;
  int32_t lines = db.recordCount + db.fieldCount + db.setCount;
  // Steps over the lines without keeping them. A zero byte ends the section early and is not
  // consumed, so it still counts among the bytes left.
  for (int32_t l = 0; l < lines && at < tail.size(); ++l) {
    while (at < tail.size() && tail[at] != '\n' && tail[at] != 0) ++at;
    if (at < tail.size() && tail[at] == 0) break;
    if (at < tail.size()) ++at;
  }
  size_t left = tail.size() - at;
  const uint8_t* block = nullptr;
  // The remainder is a key block only if it is exactly 32 bytes, or 36 bytes beginning with four
  // '0' characters.
  if (left == 32) block = tail.data() + at;
  if (left == 36 && std::memcmp(tail.data() + at, "0000", 4) == 0) block = tail.data() + at + 4;
  // A block needs a callback that accepts it: with no keyCheck at all, a dictionary carrying one
  // is refused.
  if (block && (!keyCheck || !keyCheck(user, block))) return DB_ERROR(S_BADKEY, task);

  return task->status;
}

// Checks every index of one database's rows against its table, then makes
// the rows task-wide (indexes into the dictionary's tables).
DbStatus RebaseDictionaryRows(DbTask* task, DbDictionary* dict, const DbDatabase& db) {
  // Rows become task-wide, each index checked against its table first.
  const int32_t F = db.fileCount, R = db.recordCount, D = db.fieldCount, S = db.setCount,
                M = db.memberCount, T = db.sortCount, K = db.keyCount;
  // Records go first because the field, set and member steps look up files[] by a record's file
  // number, which must be task-wide by then. Run this once per database, as a second run would add
  // the bases again. A failure leaves some rows shifted and others not.
  for (int i = 0; i < R; ++i) {
    DbRecordRow& r = dict->records[db.firstRecord + i];
    // A fieldCount of -1 is allowed and treated as no fields; lower values are refused.
    if (r.file < 0 || r.file >= F || r.fieldCount < -1 ||
        !InRange(r.firstField, r.fieldCount < 0 ? 0 : r.fieldCount, D)) {
      return DB_ERROR(S_BADDATA, task);
    }
    const DbFileRow& file = dict->files[db.firstFile + r.file];
    // The data must start within the record and the record must fit its slot: 0 <= dataOffset <=
    // length <= slotSize.
    if (r.dataOffset < 0 || r.length < r.dataOffset || r.length > file.slotSize) {
      return DB_ERROR(S_BADDATA, task);
    }
    r.file = static_cast<int16_t>(r.file + db.firstFile);
    r.firstField = static_cast<int16_t>(r.firstField + db.firstField);
  }
  for (int i = 0; i < D; ++i) {
    DbFieldRow& r = dict->fields[db.firstField + i];
    if (r.record < 0 || r.record >= R || r.length < 0) return DB_ERROR(S_BADDATA, task);
    // For type 'k' the offset is the number of a key row, so it is checked against K and shifted.
    // In other fields it is a byte position, left as it is, and the field must end within the
    // slot.
    if (r.fieldType == 'k') {
      if (r.offset < 0 || r.offset >= K) return DB_ERROR(S_BADDATA, task);
      r.offset = static_cast<int16_t>(r.offset + db.firstKey);
    } else {
      const DbRecordRow& owner = dict->records[db.firstRecord + r.record];
      if (r.offset < 0 || r.offset + r.length > dict->files[owner.file].slotSize) {
        return DB_ERROR(S_BADDATA, task);
      }
    }
    r.record = static_cast<int16_t>(r.record + db.firstRecord);
  }
  for (int i = 0; i < S; ++i) {
    DbSetRow& r = dict->sets[db.firstSet + i];
    if (r.owner < 0 || r.owner >= R || !InRange(r.firstMember, r.memberCount, M)) {
      return DB_ERROR(S_BADDATA, task);
    }
    const DbRecordRow& owner = dict->records[db.firstRecord + r.owner];
    // The set needs 16 bytes at pointerOffset when flag bit 0 is set and 12 otherwise. At offset 6
    // with the bit set, the owner's slot must have at least 22 bytes.
    int32_t need = r.pointerOffset + ((r.flags & 1) ? 16 : 12);
    if (r.pointerOffset < 0 || need > dict->files[owner.file].slotSize) {
      return DB_ERROR(S_BADDATA, task);
    }
    r.owner = static_cast<int16_t>(r.owner + db.firstRecord);
    r.firstMember = static_cast<int16_t>(r.firstMember + db.firstMember);
  }
  for (int i = 0; i < M; ++i) {
    DbMemberRow& r = dict->members[db.firstMember + i];
    if (r.record < 0 || r.record >= R || !InRange(r.firstSort, r.sortCount, T)) {
      return DB_ERROR(S_BADDATA, task);
    }
    // r.record is still local here, so the base is added; member.file was already shifted by the
    // record step.
    const DbRecordRow& member = dict->records[db.firstRecord + r.record];
    if (r.pointerOffset < 0 || r.pointerOffset + 12 > dict->files[member.file].slotSize) {
      return DB_ERROR(S_BADDATA, task);
    }
    r.record = static_cast<int16_t>(r.record + db.firstRecord);
    r.firstSort = static_cast<int16_t>(r.firstSort + db.firstSort);
  }
  for (int i = 0; i < T; ++i) {
    DbSortRow& r = dict->sorts[db.firstSort + i];
    if (r.field < 0 || r.field >= D || r.set < 0 || r.set >= S) {
      return DB_ERROR(S_BADDATA, task);
    }
    r.field = static_cast<int16_t>(r.field + db.firstField);
    r.set = static_cast<int16_t>(r.set + db.firstSet);
  }
  for (int i = 0; i < K; ++i) {
    DbKeyRow& r = dict->keys[db.firstKey + i];
    if (r.keyField < 0 || r.keyField >= D || r.field < 0 || r.field >= D || r.offset < 0) {
      return DB_ERROR(S_BADDATA, task);
    }
    const DbFieldRow& kf = dict->fields[db.firstField + r.keyField];
    const DbFieldRow& cf = dict->fields[db.firstField + r.field];
    // A component may not be a 'k' field and must fit within the key field: in one of length 12,
    // an 8-byte component fits at offset 4 but not at 5.
    if (cf.fieldType == 'k' || r.offset + cf.length > kf.length) {
      return DB_ERROR(S_BADDATA, task);
    }
    r.keyField = static_cast<int16_t>(r.keyField + db.firstField);
    r.field = static_cast<int16_t>(r.field + db.firstField);
  }
  // In a compacted database a file of type 'd' may hold one record type, which is noted in its
  // file row. A second record naming the same file gives S_NOTCOMPACT.
  if (db.compacted) {
    for (int i = 0; i < R; ++i) {
      DbFileRow& file = dict->files[dict->records[db.firstRecord + i].file];
      if (file.type != 'd') continue;
      if (file.recordType != -1) return DB_ERROR(S_NOTCOMPACT, task);
      file.recordType = static_cast<int16_t>(db.firstRecord + i);
    }
  }
  return task->status;
}

// Loads the databases from firstNew on and appends their rows, so earlier ones keep their row
// numbers. keyCheck may be null as long as no dictionary carries a key block. If the second pass
// fails, the tables have already grown, and the new rows must not be used.
DbStatus DbLoadDictionary(DbTask* task, DbDictionary* dict, size_t firstNew,
                          bool (*keyCheck)(void* user, const uint8_t* block), void* user) {
  std::vector<const VersionInfo*> versions(dict->dbs.size(), nullptr);
  std::vector<std::string> dictPaths(dict->dbs.size());

  // First pass: headers and counts.
  int32_t tot[7] = {
      static_cast<int32_t>(dict->files.size()),   static_cast<int32_t>(dict->records.size()),
      static_cast<int32_t>(dict->fields.size()),  static_cast<int32_t>(dict->sets.size()),
      static_cast<int32_t>(dict->members.size()), static_cast<int32_t>(dict->sorts.size()),
      static_cast<int32_t>(dict->keys.size())};
  for (size_t d = firstNew; d < dict->dbs.size(); ++d) {
    DbDatabase& db = dict->dbs[d];
    std::string path = db.directory + db.name;
    if (path.size() > 528) return DB_ERROR(S_NAMELEN, task);
    dictPaths[d] = path + ".dbd";
    DbStatus st = ReadDictionaryHeader(task, dict, db, dictPaths[d], &versions[d], tot);
    if (st < 0) return st;
  }
  // The sizes are known before any row is read, so each table is resized once and references taken
  // in the second pass stay valid.
  dict->files.resize(tot[0]);
  dict->records.resize(tot[1]);
  dict->fields.resize(tot[2]);
  dict->sets.resize(tot[3]);
  dict->members.resize(tot[4]);
  dict->sorts.resize(tot[5]);
  dict->keys.resize(tot[6]);

  // Second pass: the tables.
  for (size_t d = firstNew; d < dict->dbs.size(); ++d) {
    DbDatabase& db = dict->dbs[d];
    const VersionInfo* vi = versions[d];
    DictFile f;
    if (!f.Open(dictPaths[d].c_str())) return DB_ERROR(S_INVDB, task);
    int64_t size = f.Size();
    // The header is not read again: the version found in the first pass is reused, and reading
    // resumes at the file entries.
    int64_t pos = kHeaderSize;
    DbStatus st = ReadFileRows(task, dict, db, vi, f, dictPaths[d], pos);
    if (st >= 0) st = ReadTableRows(task, dict, db, f, pos);
    if (st >= 0) st = CheckDictionaryTrailer(task, db, f, size, pos, keyCheck, user);
    f.Close();
    if (st >= 0) st = RebaseDictionaryRows(task, dict, db);
    if (st < 0) return st;
  }
  return task->status;
}
