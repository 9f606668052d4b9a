// In-memory rows of the database engine's dictionary tables, as d_internals
// copies them (topics 2 to 9). Indexes inside the rows are task-wide: the
// dictionary's index plus the owning database's first row of that table.
#pragma once

#include <cstdint>

// File row (topic 0 element 19 counts them).
struct DbFileRow {
  uint32_t fileId;     // from the file hooks' GetFileId
  char type;           // 'd' data, 'k' key, others
  char initialStatus;  // open status letter from the dictionary
  int16_t slotsPerPage;
  int16_t slotSize;
  int16_t pageSize;
  uint16_t flags;      // 0xF0 compressed (0x10 method 16), 0x02 variable pages
  int16_t recordType;  // record held by the file (compacted), -1 none
};
static_assert(sizeof(DbFileRow) == 16);

constexpr uint16_t DB_FILE_COMPRESSED = 0xF0;
constexpr uint16_t DB_FILE_METHOD16 = 0x10;
constexpr uint16_t DB_FILE_VARIABLE = 0x02;
constexpr uint16_t DB_FILE_PAGEZERO_OK = 0x04;

// Open-file row (topic 2).
struct DbOpenFileRow {
  int32_t handle;
  int32_t kind;  // 0 none
  char status;   // 'o' open, 'c' closed
  char pad[3];
};
static_assert(sizeof(DbOpenFileRow) == 12);

// Record row (topic 3), six 16-bit values as in the dictionary.
struct DbRecordRow {
  int16_t file;        // task-wide file index
  int16_t length;      // record length in the slot
  int16_t dataOffset;  // where the data part starts
  int16_t firstField;  // task-wide field index
  int16_t fieldCount;  // -1: the database's system record
  int16_t flags;
};
static_assert(sizeof(DbRecordRow) == 12);

// Field row (topic 7): the dictionary's 20-byte entry without bytes 10-13.
struct DbFieldRow {
  char keyType;    // 'n' not a key
  char fieldType;  // 'k' compound key
  int16_t length;
  int16_t dims[3];
  int16_t offset;  // offset in the slot; for 'k' its first key row
  int16_t record;  // task-wide record index
  uint16_t flags;
};
static_assert(sizeof(DbFieldRow) == 16);

// Set row (topic 4).
struct DbSetRow {
  int16_t order;
  int16_t owner;          // task-wide record index
  int16_t pointerOffset;  // of the set pointer in the owner's slot
  int16_t firstMember;    // task-wide member index
  int16_t memberCount;
  int16_t flags;  // bit 0: set pointer carries a time stamp
};
static_assert(sizeof(DbSetRow) == 12);

// Member row (topic 5).
struct DbMemberRow {
  int16_t record;
  int16_t pointerOffset;  // of the member pointer in the member's slot
  int16_t firstSort;
  int16_t sortCount;
};
static_assert(sizeof(DbMemberRow) == 8);

// Sort row (topic 6).
struct DbSortRow {
  int16_t field;
  int16_t set;
};
static_assert(sizeof(DbSortRow) == 4);

// Key row (topic 8).
struct DbKeyRow {
  int16_t keyField;
  int16_t field;
  int16_t offset;  // of the component within the key
  int16_t unused;
};
static_assert(sizeof(DbKeyRow) == 8);

// Database entry (topic 9): 572 bytes, little-endian, in this order.
namespace dbentry {
constexpr int kFileCount = 0, kFirstFile = 2, kRecordCount = 4, kFirstRecord = 6, kFieldCount = 8,
              kFirstField = 10, kSetCount = 12, kFirstSet = 14, kMemberCount = 16,
              kFirstMember = 18, kSortCount = 20, kFirstSort = 22, kKeyCount = 24, kFirstKey = 26,
              kKeyedBefore = 28, kPageSize = 30, kNames = 32, kDirectory = 36, kName = 300,
              kVersion = 560, kCompacted = 562, kHeader1 = 564, kHeader2 = 566, kHeader3 = 568,
              kSize = 572;
constexpr int kDirectoryMax = 264, kNameMax = 260;
}  // namespace dbentry
