// Per-task page cache of the database engine: data and key files are read a
// page at a time into rows of a page table, found through a prime-sized hash
// table and replaced by a clock (second chance) over the whole table.
//
// Data file layout (page size P, N slots of S bytes per page):
//   page 0 at offset 0: 12 bytes read, u32 at offset 4 = next free slot
//   page n at n*P: 4-byte header, then N slots; slot s (from 1) lives in
//   page (s-1)/N+1 at byte 4 + S*((s-1) mod N)
// A compressed file (flags & 0xF0) keeps its page zero plain; its pages are
// zlib streams found through the next file of the dictionary, its page
// index, whose slot p is {i32 offset (0 none, <0 raw at ~offset), i16 length}.
//
// A page is linked into the cache only after its read completed in full:
// a short read frees the row, so nothing half-read is ever served.
#include "db_internal.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace {

// Size of an index entry: a 4-byte offset and a 2-byte length. An index file with smaller slots is
// refused.
constexpr int32_t kIndexEntrySize = 6;

bool IsPrime(uint32_t n) {
  if (n < 2) return false;
  if (n % 2 == 0) return n == 2;
  for (uint32_t d = 3; d * d <= n; d += 2) {
    if (n % d == 0) return false;
  }
  return true;
}

// A hand of -1 marks a free pool row, which is reused before the table grows. The result is an
// index, so it stays usable when the vector reallocates.
int16_t RegisterPool(DbPageCache& cache) {
  for (size_t i = 0; i < cache.pools.size(); ++i) {
    if (cache.pools[i].hand == -1) {
      cache.pools[i] = DbPool{0, 0, 0, 0};
      return static_cast<int16_t>(i);
    }
  }
  size_t first = cache.pools.size();
  cache.pools.resize(first + 3);
  cache.pools[first] = DbPool{0, 0, 0, 0};
  return static_cast<int16_t>(first);
}

const DbFileRow& FileRow(const DbTask* task, int32_t file) { return task->dict->files[file]; }

// Reads exactly `length` bytes; anything less is a failure of the read.
DbStatus DbReadFile(int32_t file, int64_t offset, uint8_t* buffer, int32_t length, DbTask* task) {
  DbStatus st = DbOpenFile(file, task);
  if (st < 0) return st;
  const DbFileHooks& hooks = DbGetFileHooks();
  DbFileHandle& h = task->handles[file];
  if (hooks.Seek(&h, offset, 0) != offset) return DB_ERROR(S_BADREAD, task);
  int32_t got = hooks.Read(&h, buffer, length);
  if (got == 0 && length > 0) return DB_ERROR(S_READONLY, task);
  if (got != length) {
    return DB_ERROR(FileRow(task, file).type == 'o' ? S_BADLOGRW : S_BADREAD, task);
  }
  return 0;
}

// Takes a row out of its hash chain and its file's page list. The row must still carry the file
// and page it was linked under, because the bucket is recomputed from them.
void UnlinkRow(DbTask* task, int32_t row) {
  DbPageCache& c = task->cache;
  DbPage& p = c.pages[row];
  uint32_t bucket = (static_cast<uint32_t>(p.file) + p.page) % c.buckets.size();
  if (p.hashPrev >= 0)
    c.pages[p.hashPrev].hashNext = p.hashNext;
  else
    c.buckets[bucket] = p.hashNext;
  if (p.hashNext >= 0) c.pages[p.hashNext].hashPrev = p.hashPrev;
  if (p.filePrev >= 0)
    c.pages[p.filePrev].fileNext = p.fileNext;
  else
    task->pageZero[p.file].pageList = p.fileNext;
  if (p.fileNext >= 0) c.pages[p.fileNext].filePrev = p.filePrev;
  p.hashPrev = p.hashNext = p.filePrev = p.fileNext = -1;
}

// Puts a row at the head of both lists. Its file and page must be set, and it must not be linked
// already. With 11 buckets, file 3 page 10 goes to (3+10) mod 11 = 2, and so does file 2 page 11.
void LinkRow(DbTask* task, int32_t row) {
  DbPageCache& c = task->cache;
  DbPage& p = c.pages[row];
  uint32_t bucket = (static_cast<uint32_t>(p.file) + p.page) % c.buckets.size();
  p.hashPrev = -1;
  p.hashNext = c.buckets[bucket];
  if (p.hashNext >= 0) c.pages[p.hashNext].hashPrev = row;
  c.buckets[bucket] = row;
  p.filePrev = -1;
  p.fileNext = task->pageZero[p.file].pageList;
  if (p.fileNext >= 0) c.pages[p.fileNext].filePrev = row;
  task->pageZero[p.file].pageList = row;
}

// Looks a cached page up; -1 when absent, -2 for a cycle in the chain.
int32_t FindRow(DbTask* task, int32_t file, uint32_t page) {
  DbPageCache& c = task->cache;
  uint32_t bucket = (static_cast<uint32_t>(file) + page) % c.buckets.size();
  int32_t steps = 0;
  for (int32_t r = c.buckets[bucket]; r >= 0; r = c.pages[r].hashNext) {
    if (++steps > static_cast<int32_t>(c.pages.size())) return -2;
    // Different file and page pairs can share a bucket, so both parts are compared.
    if (c.pages[r].file == file && c.pages[r].page == page) return r;
  }
  return -1;
}

DbStatus ReadPageInto(int32_t file, uint32_t page, uint8_t* buffer, DbTask* task);

// Fetches a page into the cache; returns its row through `out`.
DbStatus FetchPage(int32_t file, uint32_t page, int32_t poolSlot, int32_t* out, DbTask* task) {
  DbPageCache& c = task->cache;
  if (!c.Exists()) return DB_ERROR(S_FAULT, task);
  DbPool& pool = c.pools[c.poolNo[poolSlot]];
  if (pool.lookups == INT32_MAX) {  // the count would turn negative: halve both
    pool.lookups /= 2;
    pool.hits /= 2;
  }
  ++pool.lookups;
  // The hint is the row this slot last loaded or found by hash, tried before hashing again. It is
  // only a row number, so the row's file and page must still match.
  int32_t hint = c.hint[poolSlot];
  if (hint >= 0 && hint < static_cast<int32_t>(c.pages.size()) && c.pages[hint].file == file &&
      c.pages[hint].page == page) {
    ++pool.hits;
    *out = hint;
    return 0;
  }
  uint32_t pageSize = static_cast<uint32_t>(FileRow(task, file).pageSize);
  // Keeps page * pageSize within 32 bits: with 1024-byte pages the limit is 4194303, so 4194302 is
  // the highest page accepted.
  if (pageSize < 1 || page >= 0xFFFFFFFFu / pageSize) return DB_ERROR(SYS_FILESIZE, task);
  int32_t found = FindRow(task, file, page);
  if (found == -2) return DB_ERROR(SYS_HASHCYCLE, task);
  if (found >= 0) {
    ++pool.hits;
    c.hint[poolSlot] = found;
    *out = found;
    return 0;
  }
  // Clock: two full rounds at most, held rows skipped.
  int32_t n = static_cast<int32_t>(c.pages.size());
  int32_t victim = -1;
  int32_t hand = pool.hand < 0 || pool.hand >= n ? 0 : pool.hand;
  // The first round may do no more than clear referenced marks, and the second then finds a row.
  // With three unheld, referenced rows and the hand at 1, rows 1, 2 and 0 are cleared and row 1 is
  // taken on the fourth step. If all rows are held, there is no victim and the fetch fails.
  for (int32_t step = 0; step < 2 * n; ++step) {
    DbPage& p = c.pages[hand];
    if (p.hold <= 0) {
      if (p.referenced) {
        p.referenced = false;
      } else {
        victim = hand;
        hand = (hand + 1) % n;
        break;
      }
    }
    hand = (hand + 1) % n;
  }
  pool.hand = static_cast<int16_t>(hand);
  if (victim < 0) return DB_ERROR(S_FAULT, task);
  // An error already on the task ends the fetch here, before the victim loses the page it holds.
  if (task->status < 0) return task->status;
  DbPage& v = c.pages[victim];
  if (v.file >= 0) {
    // Unlinking comes before the new file and page are written, as UnlinkRow needs the old ones.
    // The count goes down on the pool that loaded the page, which may differ from the one now
    // fetching.
    UnlinkRow(task, victim);
    DbPool& owner = c.pools[v.pool];
    if (owner.pages <= 0) {
      v.file = -1;
      return DB_ERROR(SYS_PGCOUNT, task);
    }
    --owner.pages;
    if (c.hint[0] == victim) c.hint[0] = -1;
    if (c.hint[1] == victim) c.hint[1] = -1;
  }
  if (v.buffer.size() != pageSize) {
    v.buffer.assign(pageSize, 0);
  }
  v.file = file;
  v.page = page;
  v.referenced = true;
  // Held while it is filled: a compressed page reads its index entry through
  // the same cache, which must not pick this row as its victim.
  v.hold = 1;
  // For a compressed file this call can re-enter FetchPage for index pages. The row is not in the
  // hash table yet, so a nested lookup cannot find it half filled.
  DbStatus st = ReadPageInto(file, page, v.buffer.data(), task);
  DbPage& row = c.pages[victim];
  row.hold = 0;
  if (st < 0 || task->status < 0) {
    // The row was not linked yet, so clearing its file number is enough to free it for the clock.
    row.file = -1;
    row.referenced = false;
    return st < 0 ? st : task->status;
  }
  LinkRow(task, victim);
  row.pool = c.poolNo[poolSlot];
  ++c.pools[row.pool].pages;
  c.hint[poolSlot] = victim;
  *out = victim;
  return 0;
}

// Reads one 6-byte page index entry (slot `slot` of the index file).
DbStatus ReadIndexEntry(int32_t indexFile, uint32_t slot, int32_t* offset, int16_t* length,
                        DbTask* task) {
  // The index page is held while the entry is decoded. Both numbers are copied out before the
  // release, so no pointer into the page outlives it.
  uint8_t* p = nullptr;
  DbStatus st = DbGetSlot(indexFile, slot, &p, true, 0, task);
  if (st < 0) return st;
  *offset = static_cast<int32_t>(ce::get_le32(p));
  *length = DbGetI16(p + 4);
  return DbReleaseSlot(indexFile, slot, true, task);
}

DbStatus ReadPageInto(int32_t file, uint32_t page, uint8_t* buffer, DbTask* task) {
  const DbFileRow& row = FileRow(task, file);
  const int32_t P = row.pageSize;
  if (!(row.flags & DB_FILE_COMPRESSED)) {
    return DbReadFile(file, static_cast<int64_t>(page) * P, buffer, P, task);
  }
  int32_t indexFile = file + 1;
  if (indexFile >= static_cast<int32_t>(task->dict->files.size()) ||
      FileRow(task, indexFile).slotSize < kIndexEntrySize) {
    return DB_ERROR(S_BADDATA, task);
  }
  int32_t offset = 0;
  int16_t stored = 0;
  // Index lookups are finished before cache.packed is filled below. An index file that is itself
  // compressed unpacks through the same buffer, so a lookup between reading and inflating would
  // overwrite the packed bytes.
  DbStatus st = ReadIndexEntry(indexFile, page, &offset, &stored, task);
  if (st < 0) return st;
  if (offset == 0) {
    if (row.flags & DB_FILE_VARIABLE) return DB_ERROR(S_NODATA, task);
    std::memset(buffer, 0, static_cast<size_t>(P));
    return 0;
  }
  // The complement gives the place of a raw page: a stored offset of -1025 means byte 1024.
  int64_t start = offset < 0 ? static_cast<int64_t>(~offset) : offset;
  int32_t length = stored;
  // In a variable file the entry's own length is not used: a page ends where the next page's entry
  // starts, or at the end of the file if it is the last. A page at 5000 followed by one at 5700 is
  // 700 bytes long.
  if (row.flags & DB_FILE_VARIABLE) {
    uint32_t next = DbNextSlot(file, task);
    if (task->status < 0) return task->status;
    uint32_t lastPage = row.type == 'k' ? next - 1 : (next - 1) / row.slotsPerPage + 1;
    int64_t end = -1;
    if (page < lastPage) {
      int32_t nextOffset = 0;
      int16_t ignored = 0;
      st = ReadIndexEntry(indexFile, page + 1, &nextOffset, &ignored, task);
      if (st < 0) return st;
      end = nextOffset < 0 ? static_cast<int64_t>(~nextOffset) : nextOffset;
    } else {
      end = DbFileSize(file, task);
      if (task->status < 0) return task->status;
    }
    length = static_cast<int16_t>(end - start);
  }
  if (length < 1 || length > 2 * P) return DB_ERROR(S_SYSERR, task);
  if (offset > 0) {
    if (row.flags & DB_FILE_METHOD16) return DB_ERROR(S_SYSERR, task);
    if (static_cast<int32_t>(task->cache.packed.size()) < length) {
      task->cache.packed.resize(static_cast<size_t>(length));
    }
    st = DbReadFile(file, start, task->cache.packed.data(), length, task);
    if (st < 0) return st;
    st = DbReadPage(64, task->cache.packed.data(), length, buffer, P);
    if (st < 0) return DB_ERROR(st, task);
    return 0;
  }
  // Raw page: never more than the page buffer holds.
  if (length > P) return DB_ERROR(S_SYSERR, task);
  // A raw page may be shorter than the buffer; clearing first leaves zeros after it instead of
  // bytes of the evicted page.
  std::memset(buffer, 0, static_cast<size_t>(P));
  return DbReadFile(file, start, buffer, length, task);
}

}  // namespace

// Gives the smallest odd prime not below the page count, and at least 3. A count of 8 becomes 9,
// which 3 divides, and then 11.
uint32_t DbHashSize(int32_t pages) {
  uint32_t h = pages < 2 ? 3u : static_cast<uint32_t>(pages);
  if (h % 2 == 0) ++h;
  while (!IsPrime(h)) h += 2;
  return h;
}

// Inflates one page in a single call. The stream must end and give exactly pageSize bytes; a
// shorter or longer result is S_SYSERR. On failure the page buffer may be partly written, so the
// caller must discard it.
DbStatus DbReadPage(int32_t method, const uint8_t* packed, int32_t packedLength, uint8_t* page,
                    int32_t pageSize) {
  if (!packed || !page) return S_INVPTR;
  if (method != 64 || packedLength < 1 || pageSize < 1) return S_SYSERR;
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit(&zs) != Z_OK) return S_SYSERR;
  zs.next_in = const_cast<Bytef*>(packed);
  zs.avail_in = static_cast<uInt>(packedLength);
  zs.next_out = page;
  zs.avail_out = static_cast<uInt>(pageSize);
  int rc = inflate(&zs, Z_FINISH);
  uLong produced = zs.total_out;
  inflateEnd(&zs);
  if (rc != Z_STREAM_END || produced != static_cast<uLong>(pageSize)) return S_SYSERR;
  return 0;
}

// Opens a file on first use; later calls return at once. Status 'o' is set only after the open
// succeeded, so after a failure the next call tries again. The per-file vectors must have been
// sized by DbCacheSetup.
DbStatus DbOpenFile(int32_t file, DbTask* task) {
  if (task->openFiles[file].status == 'o') return 0;
  DbFileHandle h;
  if (!DbGetFileHooks().OpenById(FileRow(task, file).fileId, &h)) {
    DB_ERROR(S_INUSE, task);
    return S_INUSE;
  }
  task->handles[file] = h;
  task->openFiles[file].handle = h.handle;
  task->openFiles[file].kind = h.kind;
  task->openFiles[file].status = 'o';
  ++task->openFileCount;
  return 0;
}

void DbCloseFile(int32_t file, DbTask* task) {
  if (file < 0 || file >= static_cast<int32_t>(task->openFiles.size())) return;
  if (task->openFiles[file].status != 'o') return;
  DbGetFileHooks().Close(&task->handles[file]);
  task->handles[file] = DbFileHandle{};
  task->openFiles[file].handle = 0;
  task->openFiles[file].kind = 0;
  task->openFiles[file].status = 'c';
  --task->openFileCount;
}

// Reads straight from the file, not through the page cache. On failure `loaded` is cleared, so a
// later call reads again. For a compressed file the next file's page zero is loaded too, and so on
// along the dictionary until a file is uncompressed, already loaded or the last.
DbStatus DbLoadPageZero(int32_t file, DbTask* task) {
  uint8_t head[12];
  DbStatus st = DbReadFile(file, 0, head, 12, task);
  DbPageZero& pz = task->pageZero[file];
  if (st < 0) {
    pz.nextSlot = 0;
    pz.loaded = false;
    return st;
  }
  pz.nextSlot = ce::get_le32(head + 4);
  pz.loaded = true;
  if (FileRow(task, file).flags & DB_FILE_COMPRESSED) {
    int32_t indexFile = file + 1;
    if (indexFile < static_cast<int32_t>(task->pageZero.size()) &&
        !task->pageZero[indexFile].loaded) {
      DbStatus before = task->status;
      int32_t code = task->errCode;
      st = DbLoadPageZero(indexFile, task);
      if (st == S_BADOPEN && code == 0) {
        task->status = before;
        task->errCode = 0;
      }
    }
  }
  return 0;
}

// A count of 0 is treated as not known yet and read again. A failed read also gives 0, so
// ReadPageInto looks at task->status afterwards.
uint32_t DbNextSlot(int32_t file, DbTask* task) {
  if (!task->pageZero[file].loaded || task->pageZero[file].nextSlot == 0) {
    if (DbLoadPageZero(file, task) < 0) return 0;
  }
  return task->pageZero[file].nextSlot;
}

int64_t DbFileSize(int32_t file, DbTask* task) {
  if (!task->pageZero[file].loaded && DbLoadPageZero(file, task) < 0) return -1;
  if (DbOpenFile(file, task) < 0) return -1;
  const DbFileHooks& hooks = DbGetFileHooks();
  DbFileHandle& h = task->handles[file];
  int64_t here = hooks.Seek(&h, 0, 1);
  int64_t end = hooks.Seek(&h, 0, 2);
  if (here < 0 || end < 0 || hooks.Seek(&h, here, 0) < 0) {
    DB_ERROR(S_BADREAD, task);
    return -1;
  }
  return end;
}

// Turns a slot number into a pointer inside the cached page. With 10 slots of 100 bytes, slot 23
// is on page 22/10+1 = 3, two slots in, at byte 4+200 = 204. With `hold` the row is pinned until a
// matching DbReleaseSlot; without it the pointer lasts only until a later fetch reuses the row.
DbStatus DbGetSlot(int32_t file, uint32_t slot, uint8_t** out, bool hold, int32_t pool,
                   DbTask* task) {
  *out = nullptr;
  if (file < 0 || file >= static_cast<int32_t>(task->dict->files.size()) || slot == 0) {
    return DB_ERROR(S_INVADDR, task);
  }
  if (!task->pageZero[file].loaded) {
    DbStatus st = DbLoadPageZero(file, task);
    if (st < 0) return st;
  }
  const DbFileRow& row = FileRow(task, file);
  uint32_t n = static_cast<uint32_t>(row.slotsPerPage);
  uint32_t page = (slot - 1) / n + 1;
  int32_t r = -1;
  DbStatus st = FetchPage(file, page, pool, &r, task);
  if (st < 0) return st;
  DbPage& p = task->cache.pages[r];
  if (p.buffer.empty()) return DB_ERROR(S_INVPTR, task);
  p.referenced = true;
  if (hold) ++p.hold;
  *out = p.buffer.data() + 4 + static_cast<size_t>(row.slotSize) * ((slot - 1) - (page - 1) * n);
  return 0;
}

// Looks the page up but does not load it. Holds are counted, so two holding calls to DbGetSlot
// need two releases. The clock skips held rows, so a page that is still held is found here. One
// release too many resets the count to 0 and returns SYS_BADHOLD.
DbStatus DbReleaseSlot(int32_t file, uint32_t slot, bool hold, DbTask* task) {
  if (slot == 0 || !task->cache.Exists()) return DB_ERROR(S_FAULT, task);
  uint32_t page = (slot - 1) / static_cast<uint32_t>(FileRow(task, file).slotsPerPage) + 1;
  int32_t r = FindRow(task, file, page);
  if (r == -2) return DB_ERROR(SYS_HASHCYCLE, task);
  if (r < 0) return DB_ERROR(S_FAULT, task);
  if (hold) {
    if (--task->cache.pages[r].hold < 0) {
      task->cache.pages[r].hold = 0;
      return DB_ERROR(SYS_BADHOLD, task);
    }
  }
  return 0;
}

// Must follow the dictionary load, which supplies the number of files and the largest page size.
// It can run again after databases are added: resize keeps the rows of files already open, and an
// existing page table is left alone.
DbStatus DbCacheSetup(DbTask* task) {
  DbPageCache& c = task->cache;
  size_t files = task->dict->files.size();
  task->openFiles.resize(files);
  task->handles.resize(files);
  task->pageZero.resize(files);
  for (size_t i = 0; i < files; ++i) {
    if (task->openFiles[i].status != 'o') {
      task->openFiles[i].status = task->dict->files[i].initialStatus == 'o' ? 'c' : 'c';
    }
  }
  if (!c.Exists()) {
    c.hint[0] = c.hint[1] = -1;
    c.poolNo[0] = RegisterPool(c);
    c.poolNo[1] = RegisterPool(c);
    c.pages.assign(static_cast<size_t>(c.pageCount), DbPage{});
    c.buckets.assign(DbHashSize(c.pageCount), -1);
  }
  int32_t size = task->dict->pageSize;
  // The scratch buffers only grow. The packed one gets two pages because ReadPageInto accepts
  // stored lengths up to 2 * P.
  if (size > c.scratchSize) {
    c.packed.assign(static_cast<size_t>(size) * 2, 0);
    c.pageScratch.assign(static_cast<size_t>(size), 0);
    c.scratchSize = size;
  }
  return 0;
}

// Files are closed while their handles still exist, then the tables go. Hold counts are not
// consulted, so pointers from DbGetSlot are dead afterwards. pageCount is kept, so DbCacheSetup
// can build the table again.
void DbCacheDrop(DbTask* task) {
  for (size_t f = 0; f < task->openFiles.size(); ++f) DbCloseFile(static_cast<int32_t>(f), task);
  DbPageCache& c = task->cache;
  c.pages.clear();
  c.buckets.clear();
  c.pools.clear();
  c.packed.clear();
  c.pageScratch.clear();
  c.scratchSize = 0;
  c.hint[0] = c.hint[1] = -1;
  c.poolNo[0] = c.poolNo[1] = -1;
  task->openFiles.clear();
  task->handles.clear();
  task->pageZero.clear();
  task->openFileCount = 0;
}
