// Writer of small databases for the engine's tests: ".dbd" dictionaries,
// data and key files slot by slot, and compressed files with their page
// index. Written from the file formats, independently of the readers, so a
// test can also write files that are wrong in one chosen way.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ce/bytes.h"

namespace dbw {

using Bytes = std::vector<uint8_t>;

struct FileEntry {
  std::string name;  // relative to the dictionary's folder
  char status = 'c';
  char type = 'd';  // 'd' data, 'k' key
  int16_t slotsPerPage = 4;
  int16_t slotSize = 32;
  int16_t pageSize = 256;
  uint16_t flags = 0;  // 0xF0 compressed, 0x02 variable pages
};
struct RecordEntry {
  int16_t file = 0, length = 0, dataOffset = 6, firstField = 0, fieldCount = 0, flags = 0;
};
struct FieldEntry {
  char keyType = 'n';
  char fieldType = 'c';
  int16_t length = 0;
  int16_t dims[3] = {0, 0, 0};
  int16_t offset = 0;
  int16_t record = 0;
  uint16_t flags = 0;
};
struct SetEntry {
  int16_t order = 0, owner = 0, pointerOffset = 0, firstMember = 0, memberCount = 0, flags = 0;
};
struct MemberEntry {
  int16_t record = 0, pointerOffset = 0, firstSort = 0, sortCount = 0;
};
struct SortEntry {
  int16_t field = 0, set = 0;
};
struct KeyEntry {
  int16_t keyField = 0, field = 0, offset = 0, unused = 0;
};

struct Dictionary {
  std::string version = "V3.01";  // five characters; 0x1A is appended
  int16_t pageSize = 256;
  std::vector<FileEntry> files;
  std::vector<RecordEntry> records;
  std::vector<FieldEntry> fields;
  std::vector<SetEntry> sets;
  std::vector<MemberEntry> members;
  std::vector<SortEntry> sorts;
  std::vector<KeyEntry> keys;
  std::vector<std::string> names;  // record, field, set names; padded when short
  Bytes trailer;                   // bytes after the name section
};

// File entry size of a version text (60, 72, 560 or 1084; 0 unknown).
int FileEntrySize(const std::string& version);
Bytes EncodeDictionary(const Dictionary& dict);

// A data or key file built slot by slot (slots from 1).
class SlotFile {
 public:
  SlotFile(int16_t slotsPerPage, int16_t slotSize, int16_t pageSize);
  uint32_t Add(const Bytes& bytes = {});
  uint8_t* Slot(uint32_t slot);
  uint32_t NextSlot() const { return nextSlotOverride_ ? nextSlotOverride_ : count_ + 1; }
  void OverrideNextSlot(uint32_t next) { nextSlotOverride_ = next; }
  uint32_t PageCount() const;  // pages 1..n in use
  int16_t pageSize() const { return pageSize_; }
  int16_t slotsPerPage() const { return slotsPerPage_; }
  // Page zero (next slot at offset 4) and every page in use.
  Bytes Image() const;

 private:
  int16_t slotsPerPage_, slotSize_, pageSize_;
  uint32_t count_ = 0;
  uint32_t nextSlotOverride_ = 0;
  std::vector<Bytes> slots_;
};

// Slot helpers of a non-compacted record: type word and own address.
void PutRecordHeader(uint8_t* slot, uint16_t type, uint32_t address);
void PutSetPointer(uint8_t* slot, int offset, uint32_t count, uint32_t first, uint32_t last);
void PutMemberPointer(uint8_t* slot, int offset, uint32_t owner, uint32_t prev, uint32_t next);

struct CompressOptions {
  bool variable = false;          // lengths from the next page's offset
  std::set<uint32_t> rawPages;    // stored uncompressed (negative offset)
  std::set<uint32_t> emptyPages;  // no data stored (offset 0)
  std::set<uint32_t> shortPages;  // stored as a stream of half a page
  int16_t indexSlotsPerPage = 16;
  int16_t indexSlotSize = 8;
  int16_t indexPageSize = 4 + 16 * 8;
};
struct CompressedFile {
  Bytes data;   // page zero, then the page streams
  Bytes index;  // the page index file (slot p describes page p)
};
CompressedFile Compress(const SlotFile& file, const CompressOptions& options = {});

// Writes through a temporary file and a rename; false on failure.
bool WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace dbw
