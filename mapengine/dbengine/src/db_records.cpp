// Record and set navigation of the database engine: currency (d_crget,
// d_crset), field and record reads, record scans in slot order and set
// navigation between owners and members.
//
// Record slot of a non-compacted database (little-endian):
//   0  2  record type within the database; bit 15 deleted, bit 14 lock
//   2  4  the record's own address
//   then the record data; fields sit at their offsets from the slot start.
// A compacted database has no slot header; each data file holds one type.
// Set pointer in an owner: u32 member count, first member, last member
// (+ u32 time stamp when set flag bit 0). Member pointer: u32 owner,
// previous member, next member.
#include "db_internal.h"

#include <algorithm>
#include <cstring>

namespace {

// Moves a task's current record by address, by scan or along set links, and copies data out of the
// slot it names. The d_ functions enter through DB_CALL, run a step such as CrRead, RecordScan or
// SetNavigate, and leave through DbReturn; a step puts its outcome in task->status, so its return
// value is often dropped. Numbers from callers are local to the current database, and the Check
// functions turn them into rows of the task-wide tables. Slots are read through SlotRef while
// ExclusiveAccess is in force.
constexpr uint16_t kDeletedBit = 0x8000;
constexpr uint16_t kTypeMask = 0x3FFF;

// Page access runs with the open state forced to exclusive.
class ExclusiveAccess {
 public:
  // Declare it before a SlotRef of the same scope: destructors run in reverse order, so the slot
  // is then released while the state is still 2.
  explicit ExclusiveAccess(DbTask* task) : task_(task), saved_(task->openState) {
    task->openState = 2;
  }
  ~ExclusiveAccess() { task_->openState = saved_; }

 private:
  DbTask* task_;
  int32_t saved_;
};

// Turns an address into a task-wide file row: 0x01000005 in a database whose firstFile is 4 gives
// 5. The file number is not checked, so the address must be known to be valid before the result
// serves as an index.
int32_t GlobalFile(const DbTask* task, DbAddress a) {
  return task->Db().firstFile + static_cast<int32_t>(a >> 24);
}

// Accepts an address only if its file is a data file of the current database and its slot lies in
// the used range. The high 8 bits are the file and the low 24 the slot. Slot 0 is refused, which
// leaves address 0 free to mean no record.
DbStatus CheckAddr(DbAddress a, DbTask* task) {
  const DbDatabase& db = task->Db();
  uint32_t file = a >> 24;
  uint32_t slot = a & 0xFFFFFFu;
  if (file >= static_cast<uint32_t>(db.fileCount) || slot == 0) return DB_ERROR(S_INVADDR, task);
  int32_t g = db.firstFile + static_cast<int32_t>(file);
  if (task->dict->files[g].type != 'd') return DB_ERROR(S_INVADDR, task);
  uint32_t next = DbNextSlot(g, task);
  // DbNextSlot returns a slot number, so a failure inside it shows only in the status.
  if (task->status < 0) return task->status;
  // next is one past the last slot allowed; when it is 0 there is no upper bound to test.
  if (next != 0 && slot >= next) return DB_ERROR(S_INVADDR, task);
  return 0;
}

// A pinned record slot, released when it goes out of scope.
class SlotRef {
 public:
  // Test status() before using data(), which is null until DbGetSlot hands out a slot. The
  // destructor goes by the same pointer, so no hold is given back that was not taken.
  SlotRef(DbTask* task, DbAddress a)
      : task_(task), file_(GlobalFile(task, a)), slot_(a & 0xFFFFFFu) {
    status_ = DbGetSlot(file_, slot_, &data_, true, 0, task);
  }
  ~SlotRef() {
    if (data_) DbReleaseSlot(file_, slot_, true, task_);
  }
  DbStatus status() const { return status_; }
  const uint8_t* data() const { return data_; }
  int32_t size() const { return task_->dict->files[file_].slotSize; }
  int32_t file() const { return file_; }

 private:
  DbTask* task_;
  int32_t file_;
  uint32_t slot_;
  uint8_t* data_ = nullptr;
  DbStatus status_;
};

// Task-wide record index of the record in a slot; -1 deleted. Compacted
// databases take it from the file.
DbStatus RecordIndexOf(const SlotRef& ref, DbTask* task, int32_t* index) {
  const DbDatabase& db = task->Db();
  if (db.compacted) {
    // The file row names its record type by task-wide row, so it is tested against this database's
    // own stretch of the table.
    int16_t rt = task->dict->files[ref.file()].recordType;
    if (rt < db.firstRecord || rt >= db.firstRecord + db.recordCount) {
      return DB_ERROR(S_INVADDR, task);
    }
    *index = rt;
    return 0;
  }
  uint16_t head = ce::get_le16(ref.data());
  if (head & kDeletedBit) {
    *index = -1;
    return 0;
  }
  // The mask drops the lock bit: header 0x4002 gives local type 2, and with firstRecord 5 the row
  // is 7. The range test follows because the type is read from the file, and a larger one would
  // reach another database's rows or run off the table.
  int32_t local = head & kTypeMask;
  if (local >= db.recordCount) return DB_ERROR(S_BADDATA, task);
  *index = db.firstRecord + local;
  return 0;
}

DbStatus ReadType(DbAddress a, DbTask* task, int32_t* index) {
  ExclusiveAccess ex(task);
  SlotRef ref(task, a);
  if (ref.status() < 0) return ref.status();
  return RecordIndexOf(ref, task, index);
}

// Record numbers count from DB_RECORD_BASE within the current database; global receives the row in
// the shared table and is left alone on failure.
DbStatus CheckRecordType(int32_t type, DbTask* task, int32_t* global) {
  int32_t local = type - DB_RECORD_BASE;
  if (local < 0 || local >= task->Db().recordCount) return DB_ERROR(S_INVREC, task);
  *global = task->Db().firstRecord + local;
  return 0;
}

DbStatus CheckSet(int32_t set, DbTask* task, int32_t* global) {
  int32_t local = set - DB_SET_BASE;
  if (local < 0 || local >= task->Db().setCount) return DB_ERROR(S_INVSET, task);
  *global = task->Db().firstSet + local;
  return 0;
}

// A field number carries its record: 2003 is field 3 of record 2, both counted within the
// database. The record row then gives the first field row to add the 3 to.
DbStatus CheckField(int32_t field, DbTask* task, int32_t* global) {
  const DbDatabase& db = task->Db();
  int32_t rec = field / 1000;
  int32_t rest = field % 1000;
  if (field < 0 || rest < 0 || rec >= db.recordCount) return DB_ERROR(S_INVFLD, task);
  const DbRecordRow& r = task->dict->records[db.firstRecord + rec];
  if (r.fieldCount < 1 || rest >= r.fieldCount || rest >= db.fieldCount) {
    return DB_ERROR(S_INVFLD, task);
  }
  *global = r.firstField + rest;
  return 0;
}

DbStatus CrSet(DbAddress a, DbTask* task) {
  if (a == 0) {
    task->currentRecord = 0;
    return 0;
  }
  DbStatus st = CheckAddr(a, task);
  if (st < 0) return st;
  task->currentRecord = a;
  int32_t index = 0;
  st = ReadType(a, task, &index);
  if (st < 0) return st;
  // A deleted record cannot stay current, so the task ends up with no current record, the same as
  // after address 0.
  if (index < 0) {
    task->currentRecord = 0;
    return DbError(DB_DELETED, nullptr, 0, task);
  }
  return 0;
}

// Copies one field of a slot into a caller buffer of `size` bytes.
void CopyField(const DbTask* task, const uint8_t* slot, int32_t field, uint8_t* out,
               uint32_t size) {
  const DbDictionary& d = *task->dict;
  const DbFieldRow& f = d.fields[field];
  uint32_t length = static_cast<uint32_t>(f.length);
  // A buffer shorter than the field gets the leading bytes and no error.
  uint32_t n = std::min(length, size);
  if (f.fieldType != 'k') {
    std::memcpy(out, slot + f.offset, n);
    return;
  }
  std::memset(out, 0, n);
  // For a compound key, offset is not a byte position but the first row in the key table; the rows
  // of one key must stand together, as the walk ends at the first row of another. With parts of 4
  // and 8 bytes at 0 and 4 and room for 6, it copies 4 bytes and then 2. Bytes that no part covers
  // stay zero from the memset.
  for (size_t k = static_cast<size_t>(f.offset); k < d.keys.size() && d.keys[k].keyField == field;
       ++k) {
    const DbKeyRow& key = d.keys[k];
    const DbFieldRow& part = d.fields[key.field];
    uint32_t at = static_cast<uint32_t>(key.offset);
    if (at >= n) continue;
    uint32_t len = std::min(static_cast<uint32_t>(part.length), n - at);
    std::memcpy(out + at, slot + part.offset, len);
  }
}

DbStatus CrRead(int32_t field, void* buffer, uint32_t size, DbTask* task) {
  if (!buffer) return DB_ERROR(S_INVPTR, task);
  int32_t g = 0;
  DbStatus st = CheckField(field, task, &g);
  if (st < 0) return st;
  if (task->currentRecord == 0) return DB_ERROR(S_NOCR, task);
  // Tested on each read, since SlotRef uses the address as a table index without checking it.
  st = CheckAddr(task->currentRecord, task);
  if (st < 0) return st;
  ExclusiveAccess ex(task);
  SlotRef ref(task, task->currentRecord);
  if (ref.status() < 0) return ref.status();
  int32_t index = 0;
  st = RecordIndexOf(ref, task, &index);
  if (st < 0) return st;
  if (index < 0) return DbError(DB_DELETED, nullptr, 0, task);
  // The field number names one record type and the slot may hold another; the field's offset would
  // then point into unrelated data.
  if (task->dict->fields[g].record != index) return DB_ERROR(S_INVFLD, task);
  CopyField(task, ref.data(), g, static_cast<uint8_t*>(buffer), size);
  return 0;
}

DbStatus RecRead(void* buffer, uint32_t size, DbTask* task) {
  if (!buffer) return DB_ERROR(S_INVPTR, task);
  if (task->currentRecord == 0) return DB_ERROR(S_NOCR, task);
  DbStatus st = CheckAddr(task->currentRecord, task);
  if (st < 0) return st;
  ExclusiveAccess ex(task);
  SlotRef ref(task, task->currentRecord);
  if (ref.status() < 0) return ref.status();
  int32_t index = 0;
  st = RecordIndexOf(ref, task, &index);
  if (st < 0) return st;
  if (index < 0) return DbError(DB_DELETED, nullptr, 0, task);
  // The slot must name itself: a stored address other than the current one means it is not the
  // record asked for. Compacted slots have no such field to compare.
  if (!task->Db().compacted && ce::get_le32(ref.data() + 2) != task->currentRecord) {
    return DB_ERROR(S_INVADDR, task);
  }
  const DbRecordRow& r = task->dict->records[index];
  // The slot header is not part of the result: a record of length 40 with dataOffset 6 gives 34
  // bytes, or 20 if the buffer holds just 20.
  uint32_t length = static_cast<uint32_t>(r.length - r.dataOffset);
  std::memcpy(buffer, ref.data() + r.dataOffset, std::min(length, size));
  return 0;
}

// kind: 0 first, 1 next, 2 previous, 3 last.
DbStatus RecordScan(int kind, int32_t type, DbTask* task) {
  DbCurrency& pos = task->cur[task->currentDb];
  DbAddress from = 0;
  // Next and previous take the type from the scan position, so the type argument is ignored. With
  // a type but no address yet, next acts as first and previous as last.
  if (kind == 1 || kind == 2) {
    if (pos.scanType < 0) return DB_ERROR(S_NOTYPE, task);
    type = DB_RECORD_BASE + pos.scanType;
    from = pos.scanAddress;
    if (from == 0) kind = kind == 1 ? 0 : 3;
  }
  int32_t g = 0;
  DbStatus st = CheckRecordType(type, task, &g);
  if (st < 0) return st;
  const DbDatabase& db = task->Db();
  int32_t file = task->dict->records[g].file;
  uint32_t count = DbNextSlot(file, task);
  if (task->status < 0) return task->status;
  if (static_cast<int32_t>(count) <= 0) return task->status;
  int64_t slot = 0, step = 1;
  switch (kind) {
    case 0:
      slot = 1;
      step = 1;
      break;
    case 1:
      slot = static_cast<int64_t>(from & 0xFFFFFFu) + 1;
      step = 1;
      break;
    case 2:
      slot = static_cast<int64_t>(from & 0xFFFFFFu) - 1;
      step = -1;
      break;
    default:
      slot = static_cast<int64_t>(count) - 1;
      step = -1;
      break;
  }
  uint32_t localFile = static_cast<uint32_t>(file - db.firstFile);
  // With count 5 the scan covers slots 1 to 4. A file may hold several record types, so slots of
  // another type are passed over like deleted ones.
  for (; slot > 0 && slot < static_cast<int64_t>(count); slot += step) {
    DbAddress a = DbEncodeAddress(localFile, static_cast<uint32_t>(slot));
    int32_t index = -1;
    {
      // The inner scope lets go of the slot before the next one is read, so a long scan pins one
      // slot at a time.
      ExclusiveAccess ex(task);
      SlotRef ref(task, a);
      if (ref.status() < 0) return ref.status();
      if (db.compacted) {
        index = g;
      } else {
        uint16_t head = ce::get_le16(ref.data());
        index = (head & kDeletedBit) ? -1 : db.firstRecord + (head & kTypeMask);
      }
    }
    if (index == g) {
      task->currentRecord = a;
      pos.scanType = g - db.firstRecord;
      pos.scanAddress = a;
      return 0;
    }
  }
  // When next runs off the end the address is cleared, so a further d_recnext starts again at the
  // first record. Previous leaves the position where it was.
  if (kind == 1)
    pos.scanAddress = 0;
  else if (kind == 0 || kind == 3)
    pos.scanType = g - db.firstRecord;
  return DbError(DB_END_OF_SCAN, nullptr, 0, task);
}

// The member row of a set for a record index; -1 when the record is none of
// the set's member types.
int32_t MemberRowOf(const DbTask* task, int32_t set, int32_t record) {
  const DbSetRow& s = task->dict->sets[set];
  // A set can have several member types, each with its own pointer offset, so the row is picked by
  // the type found in the slot.
  for (int32_t m = s.firstMember; m < s.firstMember + s.memberCount; ++m) {
    if (task->dict->members[m].record == record) return m;
  }
  return -1;
}

// kind: 0 first, 1 last, 2 next, 3 previous member.
DbStatus SetNavigate(int kind, int32_t set, DbTask* task) {
  int32_t g = 0;
  DbStatus st = CheckSet(set, task, &g);
  if (st < 0) return st;
  DbAddress owner = task->setOwner[g];
  if (owner == 0) return DB_ERROR(S_NOCO, task);
  DbAddress member = task->setMember[g];
  // Without a current member, next becomes first (2 to 0) and previous becomes last (3 to 1),
  // which read the owner instead of a member.
  if ((kind == 2 || kind == 3) && member == 0) kind -= 2;
  DbAddress result = 0;
  if (kind == 2 || kind == 3) {
    st = CheckAddr(member, task);
    if (st < 0) return st;
    ExclusiveAccess ex(task);
    SlotRef ref(task, member);
    if (ref.status() < 0) return ref.status();
    int32_t index = 0;
    st = RecordIndexOf(ref, task, &index);
    if (st < 0) return st;
    if (index < 0) return DbError(DB_DELETED, nullptr, 0, task);
    int32_t m = MemberRowOf(task, g, index);
    if (m < 0) return DB_ERROR(-19, task);
    const uint8_t* p = ref.data() + task->dict->members[m].pointerOffset;
    // The member points to a different owner, so its links do not belong to this set occurrence.
    // Dropping the member makes the next call start again from the owner.
    if (ce::get_le32(p) != owner) {
      task->setMember[g] = 0;
      return DbError(DB_OWNER_MISMATCH, nullptr, 0, task);
    }
    result = ce::get_le32(p + (kind == 2 ? 8 : 4));
    // Stored links may loop: a chain longer than the owner's count ends.
    if (result != 0 && ++task->setSteps[g] > task->setLimit[g]) return DB_ERROR(S_BADDATA, task);
  } else {
    st = CheckAddr(owner, task);
    if (st < 0) return st;
    ExclusiveAccess ex(task);
    SlotRef ref(task, owner);
    if (ref.status() < 0) return ref.status();
    int32_t index = 0;
    st = RecordIndexOf(ref, task, &index);
    if (st < 0) return st;
    if (index < 0) return DbError(DB_DELETED, nullptr, 0, task);
    const uint8_t* p = ref.data() + task->dict->sets[g].pointerOffset;
    result = ce::get_le32(p + (kind == 0 ? 4 : 8));
    // The owner's count bounds the walk. With 3 members, first sets the steps to 1 and two more
    // moves bring them to 3; a fourth link that is not 0 fails with S_BADDATA.
    task->setLimit[g] = ce::get_le32(p);
    task->setSteps[g] = 1;
  }
  // At the end of the set the member and the current record stay as they were, so repeating the
  // call gives the same answer.
  if (result == 0) return DbError(DB_END_OF_SET, nullptr, 0, task);
  // A stored link is outside input: check it before it becomes currency.
  st = CheckAddr(result, task);
  if (st < 0) return st;
  task->setMember[g] = result;
  task->currentRecord = result;
  return 0;
}

DbStatus CurrentType(DbTask* task, int32_t* type) {
  if (task->currentRecord == 0) return DB_ERROR(S_NOCR, task);
  int32_t index = 0;
  DbStatus st = ReadType(task->currentRecord, task, &index);
  if (st < 0) return st;
  if (index < 0) {
    // As in CrSet, finding the record deleted clears the currency. type is not written then, nor
    // on any other failure.
    task->currentRecord = 0;
    return DbError(DB_DELETED, nullptr, 0, task);
  }
  *type = DB_RECORD_BASE + index - task->Db().firstRecord;
  return 0;
}

// Needs a variable named task in the function, because DbEnter gets its address and may replace
// it; the code after the macro must use that task. It declares st_ and can return, so it stands
// once, at the top of the function.
#define DB_CALL(fn, dbn)                      \
  DbStatus st_ = DbEnter((fn), (dbn), &task); \
  if (st_ < 0) return DbReturn(st_, task)

}  // namespace

DbStatus d_crget(DbAddress* address, DbTask* task, int32_t dbn) {
  DB_CALL(108, dbn);
  if (!address) return DbReturn(DB_ERROR(S_INVPTR, task), task);
  if (task->currentRecord == 0) {
    // Written straight to the status, past DbError: no error record is made, so this case causes
    // no callback.
    task->status = S_NOCR;  // not recorded
    return DbReturn(S_NOCR, task);
  }
  *address = task->currentRecord;
  return DbReturn(task->status, task);
}

DbStatus d_crset(const DbAddress* address, DbTask* task, int32_t dbn) {
  DB_CALL(110, dbn);
  // A null pointer counts as address 0 and clears the current record.
  CrSet(address ? *address : 0, task);
  return DbReturn(task->status, task);
}

DbStatus d_crread(int32_t field, void* buffer, uint32_t size, DbTask* task, int32_t dbn) {
  DB_CALL(109, dbn);
  CrRead(field, buffer, size, task);
  return DbReturn(task->status, task);
}

DbStatus d_recread(void* buffer, uint32_t size, DbTask* task, int32_t dbn) {
  DB_CALL(197, dbn);
  RecRead(buffer, size, task);
  return DbReturn(task->status, task);
}

DbStatus d_recfrst(int32_t type, DbTask* task, int32_t dbn) {
  DB_CALL(189, dbn);
  RecordScan(0, type, task);
  return DbReturn(task->status, task);
}

DbStatus d_reclast(int32_t type, DbTask* task, int32_t dbn) {
  DB_CALL(190, dbn);
  RecordScan(3, type, task);
  return DbReturn(task->status, task);
}

DbStatus d_recnext(DbTask* task, int32_t dbn) {
  DB_CALL(193, dbn);
  RecordScan(1, 0, task);
  return DbReturn(task->status, task);
}

DbStatus d_recprev(DbTask* task, int32_t dbn) {
  DB_CALL(194, dbn);
  RecordScan(2, 0, task);
  return DbReturn(task->status, task);
}

DbStatus d_recset(int32_t type, DbTask* task, int32_t dbn) {
  DB_CALL(198, dbn);
  int32_t g = 0;
  if (CheckRecordType(type, task, &g) >= 0) {
    // The current record must lie in the file that holds the given type; the slot itself is not
    // read. On success d_recnext and d_recprev go on from the current record.
    if (task->currentRecord == 0 ||
        GlobalFile(task, task->currentRecord) != task->dict->records[g].file) {
      DB_ERROR(S_INVREC, task);
    } else {
      DbCurrency& pos = task->cur[task->currentDb];
      pos.scanType = g - task->Db().firstRecord;
      pos.scanAddress = task->currentRecord;
    }
  }
  return DbReturn(task->status, task);
}

DbStatus d_setor(int32_t set, DbTask* task, int32_t dbn) {
  DB_CALL(220, dbn);
  int32_t g = 0;
  if (CheckSet(set, task, &g) < 0) return DbReturn(task->status, task);
  int32_t type = 0;
  DbStatus st = CurrentType(task, &type);
  // Anything but 0 ends the call, not just negative codes, because CurrentType leaves type unset
  // for a deleted record.
  if (st != 0) return DbReturn(task->status, task);
  int32_t index = task->Db().firstRecord + type - DB_RECORD_BASE;
  if (task->dict->sets[g].owner != index) return DbReturn(DB_ERROR(S_NOTOWNER, task), task);
  task->setOwner[g] = task->currentRecord;
  // A new owner starts without a member, so d_findnm goes to the first one and d_findpm to the
  // last. That read of the owner also sets setLimit, which still belongs to the previous owner
  // here.
  task->setMember[g] = 0;
  task->setSteps[g] = 0;
  return DbReturn(task->status, task);
}

DbStatus d_findfm(int32_t set, DbTask* task, int32_t dbn) {
  DB_CALL(144, dbn);
  SetNavigate(0, set, task);
  return DbReturn(task->status, task);
}

DbStatus d_findlm(int32_t set, DbTask* task, int32_t dbn) {
  DB_CALL(145, dbn);
  SetNavigate(1, set, task);
  return DbReturn(task->status, task);
}

DbStatus d_findnm(int32_t set, DbTask* task, int32_t dbn) {
  DB_CALL(146, dbn);
  SetNavigate(2, set, task);
  return DbReturn(task->status, task);
}

DbStatus d_findpm(int32_t set, DbTask* task, int32_t dbn) {
  DB_CALL(147, dbn);
  SetNavigate(3, set, task);
  return DbReturn(task->status, task);
}

DbStatus d_members(int32_t set, int32_t* count, DbTask* task, int32_t dbn) {
  DB_CALL(182, dbn);
  int32_t g = 0;
  if (!count) return DbReturn(DB_ERROR(S_INVPTR, task), task);
  if (CheckSet(set, task, &g) < 0) return DbReturn(task->status, task);
  DbAddress owner = task->setOwner[g];
  if (owner == 0) return DbReturn(DB_ERROR(S_NOCO, task), task);
  if (CheckAddr(owner, task) < 0) return DbReturn(task->status, task);
  ExclusiveAccess ex(task);
  SlotRef ref(task, owner);
  // The count comes from the owner's slot, not from walking the chain, and the current record and
  // member are left alone. If the slot cannot be read, count is not written.
  if (ref.status() >= 0) {
    *count = static_cast<int32_t>(ce::get_le32(ref.data() + task->dict->sets[g].pointerOffset));
  }
  return DbReturn(task->status, task);
}

// Opens a run of calls that DbLeave closes. It enters the engine but does not go through DbReturn,
// so an error stays recorded in the task and reaches the callback only later.
DbStatus DbSetCurrentRecord(int32_t dbn, uint32_t file, uint32_t slot, DbTask* task) {
  DbStatus st = DbEnter(0, dbn, &task);
  if (st < 0) return st;
  CrSet(DbEncodeAddress(file, slot), task);
  return task->status;
}

DbStatus DbRecRead(void* buffer, uint32_t size, DbTask* task) {
  if (!task || task == DB_DEFAULT_TASK) return S_INVTASK;
  // A failure earlier in the run sticks: the read is skipped and the same status comes back, so a
  // caller can test once at the end. S_DBOPEN is returned without being recorded.
  if (task->status < 0 || task->DbCount() == 0) return task->status < 0 ? task->status : S_DBOPEN;
  RecRead(buffer, size, task);
  return task->status;
}

DbStatus DbCrRead(int32_t field, void* buffer, uint32_t size, DbTask* task) {
  if (!task || task == DB_DEFAULT_TASK) return S_INVTASK;
  if (task->status < 0 || task->DbCount() == 0) return task->status < 0 ? task->status : S_DBOPEN;
  CrRead(field, buffer, size, task);
  return task->status;
}

DbStatus DbCurrentRecordType(DbTask* task, int32_t* type) {
  if (!task || task == DB_DEFAULT_TASK) return S_INVTASK;
  if (task->DbCount() == 0) return S_DBOPEN;
  if (!type) return DB_ERROR(S_INVPTR, task);
  // The task's status is returned, so a failure left by an earlier step comes back here even if
  // the type was found.
  CurrentType(task, type);
  return task->status;
}

// Ends a run begun by DbSetCurrentRecord: DbReturn passes the recorded error, if there is one, to
// the callback and clears the record.
DbStatus DbLeave(DbTask* task) {
  if (!task || task == DB_DEFAULT_TASK) return S_INVTASK;
  return DbReturn(task->status, task);
}
