// Segmented database storage: the records of one database split by the
// value of its key property (the database's first sort order, one 32-bit
// integer property) into one segment file per key.
//
// Files, for B = folder + base name:
//   B.dat   segment list: 8-byte entries (key, segment number), both
//           32-bit little-endian; a shorter tail is ignored
//   B.r     open marker: exists exactly while the database is open, so a
//           marker found at open means a crash and every segment is repaired
//   B_<key as %08x>.db   one segment file per key
// Record identifiers: segment number in bits 31..20, record number in 19..0.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "stow_common.h"
#include "stow_segment.h"
#include "stow_volume.h"

namespace stowvol {

// The transaction state of a session as storage sees it: segments created
// and segment deletions deferred, as (key, database identifier).
struct SessionTx {
  bool active = false;
  std::vector<std::pair<DWORD, DWORD>> created, deferred;
};

class ovnCVolumeStorage {
 public:
  ovnCVolumeStorage(ovnCVolume* volume, DWORD dbid);
  ~ovnCVolumeStorage();

  // 0, kRepaired after a crash repair, or an error. deleteMode opens only
  // to remove the files (no marker).
  LONG Open(const std::u16string& layout, const ovnCDatabaseDef& def, DWORD creation,
            bool deleteMode = false);
  LONG WriteRecord(HandleState& h, SessionTx* tx, DWORD* id, const CEPROPVAL* values, int count);
  LONG ReadRecord(HandleState& h, WORD* count, CEPROPID* ids, LPBYTE* buffer, DWORD* size,
                  DWORD* id);
  LONG Seek(HandleState& h, DWORD type, DWORD_PTR value, WORD count, DWORD* id);
  LONG DeleteRecord(HandleState& h, DWORD id);
  // Transaction-aware deletion of the segment of a key.
  LONG DeleteSegment(DWORD key, SessionTx* tx);
  LONG Close();
  LONG Delete();
  LONG Flush();
  // Keys of every segment.
  std::vector<DWORD> Keys() const;
  // The segment of a key, created when missing (transaction-aware).
  LONG SegmentFor(DWORD key, SessionTx* tx, ovnCSequentialStorage** out);
  ovnCSequentialStorage* FindByKey(DWORD key) const;

  DWORD Id() const { return m_dbid; }
  const Schema& GetSchema() const { return m_schema; }
  bool IsOpen() const { return m_bOpen; }
  int refs = 0;  // sessions that hold this object

 private:
  LONG LoadSegmentList();
  LONG RewriteSegmentList();
  LONG DeleteAllSegments();
  std::u16string ListPath() const { return m_folder + m_base + u".dat"; }
  std::u16string MarkerPath() const { return m_folder + m_base + u".r"; }
  LONG SegmentResult(int64_t segment, const HandleState& h, DWORD record, DWORD* id) const;
  LONG Beginning(HandleState& h,
                 std::map<DWORD, std::unique_ptr<ovnCSequentialStorage>>::iterator it, DWORD* id);

  ovnCVolume* m_volume;
  DWORD m_dbid;
  Schema m_schema;
  StowFile m_list, m_marker;
  std::u16string m_layout, m_base, m_folder;
  DWORD m_highest = 0;
  std::deque<DWORD> m_free;
  std::map<DWORD, std::unique_ptr<ovnCSequentialStorage>> m_segments;  // by number
  std::vector<std::pair<DWORD, DWORD>> m_entries;  // (key, number) in file order
  bool m_bOpen = false;
};

}  // namespace stowvol
