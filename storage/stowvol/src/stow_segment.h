// One segment of a database: the records of one key value in one file of
// fixed-size records behind a header that holds the storage functions'
// results. Records are appended or rewritten in place; a record's number
// is its position (the first is 11).
//
// File layout (little-endian):
//   0      4   word whose top byte is the version (0xFF reads as 0); new
//              files get 0x02FFFFFF
//   4      ..  one block per storage function in slot order (16 control
//              bytes, then its results as 16-byte CEPROPVAL32)
//   H      S   record n at H + S * (n - 11)
// H is 512 for version 2 and 10 * R for versions 0 and 1, R = (N + 1) * 16.
// Version 2 records are packed: the properties except the key, each at its
// stored width, reals of ordinals 2..5 as scaled integers. Versions 0 and 1
// keep plain records: a 16-byte header (first byte 1 = deleted) and one
// CEPROPVAL32 per ordinal.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "stow_common.h"
#include "stow_functions.h"

namespace stowvol {

constexpr int kCacheRecords = 50;
constexpr DWORD kHeaderSizeV2 = 512;

// Expanded records of a handle's cache; one record is N + 1 CEPROPVALs
// (slot 0 the record header). Blocks lent to callers stay alive in the
// lent set until they are given back.
struct CacheBlock {
  std::vector<CEPROPVAL> vals;
};

// What one database handle keeps between calls.
struct HandleState {
  BYTE mode = 0;                // 0 records, m = storage function slot m - 1
  int64_t currentSegment = -1;  // segment number, -1 none
  DWORD currentRecord = 0;      // record number inside the current segment
  uint64_t boundSegment = 0;    // serial of the segment the cache holds
  std::shared_ptr<CacheBlock> block;
  DWORD first = 0, end = 0;  // cached record numbers [first, end)
  void Empty() { first = end = 0; }
};

// Lends a pointer into block to a caller; true when ptr was lent and is now
// given back (the block is freed with its last holder).
void LendBlock(void* ptr, std::shared_ptr<CacheBlock> block);
bool ReturnLentBlock(void* ptr);
void ClearLentBlocks();

class ovnCSequentialStorage : public IParseCallback {
 public:
  ovnCSequentialStorage(const Schema* schema, std::u16string folder, std::u16string baseName);
  ~ovnCSequentialStorage() override;

  LONG Open(DWORD key, const std::u16string& layout, DWORD disposition);
  // *number: 0 for a new record, else the record to rewrite; the record's
  // number on success.
  LONG WriteRecord(HandleState* h, DWORD* number, const CEPROPVAL* values, int count);
  LONG ReadRecord(HandleState& h, WORD* count, CEPROPID* ids, LPBYTE* buffer, DWORD* size,
                  DWORD* record);
  LONG Seek(HandleState& h, DWORD type, int32_t value, DWORD* record);
  LONG DeleteRecord(HandleState* h, DWORD number);
  LONG Repair();
  LONG Close();
  LONG Flush();
  LONG Delete();
  LONG CutBack();

  // The time mark's value (zero without one), and setting it from outside.
  uint64_t TimeMark() const;
  bool AssignTimeMark(uint64_t value);
  // Reads record n expanded into out (N + 1 values); kErrNoRecord past the
  // end, kErrBadContents for a record cut short.
  LONG ReadExpanded(DWORD number, std::vector<CEPROPVAL>& out) const;

  DWORD Key() const { return m_dwKey; }
  uint64_t Serial() const { return m_serial; }
  bool IsOpen() const { return m_file.IsOpen(); }
  DWORD HeaderSize() const { return m_dwHeader; }
  DWORD StoredSize() const { return m_dwStored; }
  const std::vector<std::u16string>& DeleteList() const { return m_deleteList; }

  bool FunctionFound(const std::u16string& name, const WORD* ordinals, int count) override;

 private:
  struct Slot {
    int count = 0;
    WORD ordinals[kMaxOrdinals] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    IStgFunction* fn = nullptr;
  };
  void Register(IStgFunction* fn, const WORD* ordinals, int count);
  // Header offset of a slot's block, or 0 when the slot does not run.
  DWORD BlockOffset(int slot) const;
  void LoadResults(DWORD offset, int resultCount, BYTE* control, CEPROPVAL* results) const;
  void StoreResults(DWORD offset, int resultCount, BYTE control, const CEPROPVAL* results);
  void InitFunctions();
  bool UpdateFunctions(DWORD number, bool isNew, const CEPROPVAL* expanded);
  void ComputeLayout();
  void Expand(const uint8_t* stored, CEPROPVAL* out) const;
  void Pack(const CEPROPVAL& value, int ordinal, uint8_t* stored) const;
  bool WriteHeader();
  bool LoadCache(HandleState& h, DWORD number);
  bool InCache(const HandleState& h, DWORD number) const {
    return h.boundSegment == m_serial && h.block && number >= h.first && number < h.end;
  }
  uint64_t RecordOffset(DWORD number) const {
    return m_dwHeader + static_cast<uint64_t>(m_dwStored) * (number - kFirstRecord);
  }

  const Schema* m_schema;
  std::u16string m_folder, m_baseName;
  std::vector<std::u16string> m_deleteList;
  StowFile m_file;
  DWORD m_dwKey = 0;
  uint64_t m_serial;
  // Header object.
  bool m_bFresh = false;
  std::vector<uint8_t> m_header;
  DWORD m_dwHeader = kHeaderSizeV2;
  int m_version = 2;
  Slot m_slots[kMaxSlots];
  ovnCStgCount m_count;
  ovnCStgTimeMark m_timeMark;
  ovnCStgBBOX m_bbox;
  ovnCStgLength m_length;
  // Records.
  std::vector<uint8_t> m_record;  // the last record written or read for writing
  std::vector<int> m_width, m_offset;
  std::vector<DWORD> m_packing;
  DWORD m_dwStored = 0;
};

}  // namespace stowvol
