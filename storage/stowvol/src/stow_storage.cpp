// Segmented database storage over segment files.
#include "stow_storage.h"

#include <ce/bytes.h>

#include <algorithm>

namespace stowvol {

// Stores one database as a set of segment files, one for each key value, plus a list file mapping
// keys to segment numbers. Open reads that list into m_entries and m_segments; the record calls
// pick a segment, by key for a new record or by the top bits of an identifier, and hand it the
// work. The reading position lives in the caller's HandleState, so one object can serve several
// handles. When the set of segments changes, the list file follows, by an append in SegmentFor or
// by a rewrite elsewhere. Records can be reached only between Open and Close.
ovnCVolumeStorage::ovnCVolumeStorage(ovnCVolume* volume, DWORD dbid)
    : m_volume(volume), m_dbid(dbid) {}

ovnCVolumeStorage::~ovnCVolumeStorage() { Close(); }

// The schema checks come before any file access, so a definition refused here changes nothing on
// disk. After them the order is fixed: load the list, repair if a marker is found, then create the
// marker.
LONG ovnCVolumeStorage::Open(const std::u16string& layout, const ovnCDatabaseDef& def,
                             DWORD creation, bool deleteMode) {
  if (m_bOpen) return kErrAlreadyOpen;
  // The key: the first sort order, valid, of exactly one 32-bit integer.
  const CEDBASEINFOEX& info = def.info;
  if (!(info.dwFlags & CEDB_VALIDSORTSPEC) || info.wNumSortOrder < 1 ||
      info.rgSortSpecs[0].wNumProps != 1)
    return kErrBadArgument;
  const CEPROPID key = info.rgSortSpecs[0].rgPropID[0];
  if (TypeFromPropID(key) != CEVT_I4 && TypeFromPropID(key) != CEVT_UI4) return kErrBadArgument;
  // Segments are given the address of m_schema, so it must be complete before LoadSegmentList
  // makes the first one and must outlive them all.
  m_schema = Schema{};
  m_schema.dbid = m_dbid;
  // The high half of a property identifier is the ordinal, the low half the type: 0x00020003 is
  // ordinal 2, type CEVT_I4. Ordinals count from 1.
  m_schema.keyOrdinal = static_cast<WORD>(key >> 16);
  for (const PropSpec& p : def.props) m_schema.props.push_back(p.propid);
  if (m_schema.keyOrdinal < 1 || m_schema.keyOrdinal > m_schema.Count()) return kErrBadArgument;
  m_layout = layout;
  m_folder = m_volume->Folder();
  m_base = m_volume->DatabaseBase(def.Name());
  // Set before the list is loaded, because Close returns at once on an object that is not open and
  // the error paths below need it to release what was loaded.
  m_bOpen = true;
  if (creation == 1 || creation == 2) {
    DeleteFileW(MarkerPath().c_str());
    LONG r = LoadSegmentList();
    if (r != kOk) return Close(), r;
    // The old list is read first because its keys are what leads to the segment files to delete.
    // The second load then resets m_free and m_highest, so numbering starts again at 1.
    if (!m_entries.empty()) {
      DeleteAllSegments();
      r = LoadSegmentList();
      if (r != kOk) return Close(), r;
    }
    if (deleteMode) return kOk;
  } else {
    const LONG r = LoadSegmentList();
    if (r != kOk) return Close(), r;
  }
  LONG result = kOk;
  // This test must stay ahead of m_marker.Open, which creates the marker itself. If a repair
  // fails, m_marker is not open yet, so Close leaves the old marker file and the next Open tries
  // the repair again.
  if (!m_entries.empty() && FileExists(MarkerPath())) {
    for (auto& [number, segment] : m_segments)
      if (segment->Repair() != kOk) return Close(), kErrRecovery;
    result = kRepaired;
  }
  if (deleteMode) return result;
  if (!m_marker.Open(MarkerPath(), 0, CREATE_ALWAYS)) return Close(), kErrFile;
  return result;
}

LONG ovnCVolumeStorage::LoadSegmentList() {
  m_segments.clear();
  m_entries.clear();
  m_free.clear();
  m_highest = 0;
  if (!m_list.IsOpen() && !m_list.Open(ListPath(), FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS,
                                       FILE_FLAG_WRITE_THROUGH))
    return kErrFile;
  const int64_t size = m_list.Size();
  if (size < 0) return kErrFile;
  std::vector<uint8_t> bytes(static_cast<size_t>(size / 8) * 8);
  if (!bytes.empty() && m_list.ReadAt(0, bytes.data(), static_cast<DWORD>(bytes.size())) !=
                            static_cast<int64_t>(bytes.size()))
    return kErrFile;
  bool dropped = false;
  for (size_t at = 0; at < bytes.size(); at += 8) {
    const DWORD key = ce::get_le32(&bytes[at]);
    const DWORD number = ce::get_le32(&bytes[at + 4]);
    auto segment = std::make_unique<ovnCSequentialStorage>(&m_schema, m_folder, m_base);
    // An entry is kept only if its number fits, neither its number nor its key was taken by an
    // earlier entry, and its file opens. The first of two duplicates therefore wins. Opening comes
    // last, so a file is not touched for an entry that fails the cheaper tests.
    const bool usable = number <= kMaxSegment && !m_segments.count(number) && !FindByKey(key) &&
                        segment->Open(key, m_layout, OPEN_EXISTING) == kOk;
    if (!usable) {
      dropped = true;
      if (number <= kMaxSegment && !m_segments.count(number)) m_free.push_back(number);
      continue;
    }
    m_entries.emplace_back(key, number);
    m_highest = std::max(m_highest, number);
    m_segments[number] = std::move(segment);
  }
  // A number freed by a dropped entry may still be in use by another.
  std::erase_if(m_free, [this](DWORD n) { return m_segments.count(n) != 0; });
  return dropped ? RewriteSegmentList() : kOk;
}

// Writes m_entries in their order. The list handle is closed first because it does not share
// deletion, and Windows would refuse to replace the file under it.
LONG ovnCVolumeStorage::RewriteSegmentList() {
  std::vector<uint8_t> out;
  for (const auto& [key, number] : m_entries) {
    ce::append_le32(out, key);
    ce::append_le32(out, number);
  }
  // Through a temporary file and a rename: a crash keeps the old list.
  m_list.Close();
  const bool written = ce::write_file_atomic(ListPath().c_str(), out.data(), out.size());
  // Reopened even when the write failed, so that SegmentFor still has a list to append to.
  const bool reopened = m_list.Open(ListPath(), FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS,
                                    FILE_FLAG_WRITE_THROUGH);
  return written && reopened ? kOk : kErrFile;
}

ovnCSequentialStorage* ovnCVolumeStorage::FindByKey(DWORD key) const {
  for (const auto& [number, segment] : m_segments)
    if (segment->Key() == key) return segment.get();
  return nullptr;
}

// The order is that of the segment numbers, not of the key values.
std::vector<DWORD> ovnCVolumeStorage::Keys() const {
  std::vector<DWORD> keys;
  for (const auto& [number, segment] : m_segments) keys.push_back(segment->Key());
  return keys;
}

// The segment file is made before the list entry, and the members change only after both
// succeeded. A failure thus leaves the number available and the maps as they were. The pointer
// returned stays owned by m_segments.
LONG ovnCVolumeStorage::SegmentFor(DWORD key, SessionTx* tx, ovnCSequentialStorage** out) {
  if (ovnCSequentialStorage* s = FindByKey(key)) {
    *out = s;
    return kOk;
  }
  DWORD number;
  if (!m_free.empty()) {
    number = m_free.front();
  } else {
    if (m_highest >= kMaxSegment) return kErrBadArgument;  // identifier bits full
    // The first segment of an empty list gets number 1, which makes its identifiers start at
    // 0x00100000 and keeps them apart from 0, the request for a new record in WriteRecord.
    number = m_highest + 1;
  }
  auto segment = std::make_unique<ovnCSequentialStorage>(&m_schema, m_folder, m_base);
  LONG r = segment->Open(key, m_layout, CREATE_ALWAYS);
  if (r != kOk) return r;
  uint8_t entry[8];
  ce::put_le32(entry, key);
  ce::put_le32(entry + 4, number);
  if (!m_list.Append(entry, 8)) {
    // The list does not name it, so its file would never be found again.
    segment->Delete();
    return kErrFile;
  }
  if (!m_free.empty()) m_free.pop_front();
  // A reused number can lie below the highest one: taking 2 from the free list while m_highest is
  // 7 must leave it at 7.
  m_highest = std::max(m_highest, number);
  m_entries.emplace_back(key, number);
  *out = segment.get();
  m_segments[number] = std::move(segment);
  // DeleteSegment looks this pair up to tell a segment born in the running transaction from an
  // older one.
  if (tx && tx->active) tx->created.emplace_back(key, m_dbid);
  return kOk;
}

// With *id 0 the key among the values selects the segment, which is created if needed. Otherwise
// the identifier alone selects it, and a key value passed along does not move the record to
// another segment.
LONG ovnCVolumeStorage::WriteRecord(HandleState& h, SessionTx* tx, DWORD* id,
                                    const CEPROPVAL* values, int count) {
  if (!m_bOpen) return kErrNotOpen;
  if (!id || (count > 0 && !values)) return kErrBadArgument;
  ovnCSequentialStorage* segment = nullptr;
  DWORD number = 0;
  if (*id == 0) {
    const CEPROPVAL* key = nullptr;
    for (int i = 0; i < count && !key; ++i) {
      const WORD type = TypeFromPropID(values[i].propid);
      if ((values[i].propid >> 16) == m_schema.keyOrdinal && (type == CEVT_I4 || type == CEVT_UI4))
        key = &values[i];
    }
    if (!key) return kErrBadArgument;
    // The key is taken as its 32 bits whatever its sign, so a CEVT_I4 of -1 and a CEVT_UI4 of
    // 0xFFFFFFFF reach the same segment.
    const LONG r = SegmentFor(key->val.ulVal, tx, &segment);
    if (r != kOk) return r;
  } else {
    auto it = m_segments.find(*id >> 20);
    if (it == m_segments.end()) return kErrBadContents;
    segment = it->second.get();
    number = *id & kMaxRecord;
  }
  // SegmentFor hands back a segment without its number, so the number is looked up here.
  DWORD segmentNumber = 0;
  for (const auto& [n, s] : m_segments)
    if (s.get() == segment) segmentNumber = n;
  const LONG r = segment->WriteRecord(&h, &number, values, count);
  // kErrRefused also passes on to the identifier below: the caller gets both the code and the id.
  if (r != kOk && r != kErrRefused) return r;
  *id = segmentNumber << 20 | number;
  return r;
}

// With mode 0, segment 3 and record 5 give 0x00300005. With another mode the record argument is
// not used and the result is built from the database identifier and the mode.
LONG ovnCVolumeStorage::SegmentResult(int64_t segment, const HandleState& h, DWORD record,
                                      DWORD* id) const {
  const DWORD high = static_cast<DWORD>(segment) << 20;
  if (h.mode != 0)
    *id = (((m_dbid | 0xFE000000u) << 4) | static_cast<DWORD>(h.mode - 1)) | high;
  else
    *id = high | record;
  return kOk;
}

LONG ovnCVolumeStorage::Beginning(
    HandleState& h, std::map<DWORD, std::unique_ptr<ovnCSequentialStorage>>::iterator it,
    DWORD* id) {
  // Segments without a record (or without the function's value) are passed.
  for (; it != m_segments.end(); ++it) {
    DWORD record = 0;
    if (it->second->Seek(h, CEDB_SEEK_BEGINNING, 0, &record) == kOk) {
      h.currentSegment = it->first;
      return SegmentResult(it->first, h, record, id);
    }
  }
  return kErrNoRecord;
}

LONG ovnCVolumeStorage::Seek(HandleState& h, DWORD type, DWORD_PTR value, WORD count, DWORD* id) {
  if (!m_bOpen) return kErrNotOpen;
  // Only the low 32 bits count, read as signed: 0xFFFFFFFF is a step of -1.
  const int32_t step = static_cast<int32_t>(static_cast<uint32_t>(value));
  auto current = h.currentSegment >= 0 ? m_segments.find(static_cast<DWORD>(h.currentSegment))
                                       : m_segments.end();
  switch (type) {
    case CEDB_SEEK_CEOID: {
      const DWORD oid = static_cast<DWORD>(value);
      auto it = m_segments.find(oid >> 20);
      if (it == m_segments.end()) return kErrNoRecord;
      DWORD record = 0;
      const LONG r =
          it->second->Seek(h, CEDB_SEEK_CEOID, static_cast<int32_t>(oid & kMaxRecord), &record);
      if (r != kOk) return r;
      h.currentSegment = it->first;
      return SegmentResult(it->first, h, record, id);
    }
    case CEDB_SEEK_BEGINNING: return Beginning(h, m_segments.begin(), id);
    case CEDB_SEEK_CURRENT: {
      if (current == m_segments.end()) return kErrNoRecord;
      DWORD record = 0;
      // The step applies within the current segment. If it finds nothing there, the search goes on
      // at the first record of a later segment, whatever was left of the step.
      if (current->second->Seek(h, CEDB_SEEK_CURRENT, step, &record) == kOk)
        return SegmentResult(current->first, h, record, id);
      return Beginning(h, std::next(current), id);
    }
    case CEDB_SEEK_VALUENEXTEQUAL: {
      if (current == m_segments.end()) return kErrNoRecord;
      DWORD record = 0;
      // A segment holds a single key value, so the next equal record is the next one in this
      // segment; its end is the end of the matches and no other segment is tried.
      const LONG r = current->second->Seek(h, CEDB_SEEK_CURRENT, 1, &record);
      if (r != kOk) return r;
      return SegmentResult(current->first, h, record, id);
    }
    case CEDB_SEEK_VALUEFIRSTEQUAL: {
      const auto* v = reinterpret_cast<const CEPROPVAL*>(value);
      // Here value is a pointer to one property value, not a number.
      if (count != 1 || !v) return kErrNoRecord;
      const WORD t = TypeFromPropID(v->propid);
      if ((t != CEVT_I4 && t != CEVT_UI4) || (v->propid >> 16) != m_schema.keyOrdinal)
        return kErrNoRecord;
      for (auto it = m_segments.begin(); it != m_segments.end(); ++it)
        if (it->second->Key() == v->val.ulVal) {
          DWORD record = 0;
          const LONG r = it->second->Seek(h, CEDB_SEEK_BEGINNING, 0, &record);
          if (r != kOk) return r;
          h.currentSegment = it->first;
          return SegmentResult(it->first, h, record, id);
        }
      return kErrNoRecord;
    }
    // An unknown seek type also drops the position, so a following ReadRecord returns
    // kErrNoRecord.
    default: h.currentSegment = -1; return kErrBadArgument;
  }
}

LONG ovnCVolumeStorage::ReadRecord(HandleState& h, WORD* count, CEPROPID* ids, LPBYTE* buffer,
                                   DWORD* size, DWORD* id) {
  if (!m_bOpen) return kErrNotOpen;
  auto it = h.currentSegment >= 0 ? m_segments.find(static_cast<DWORD>(h.currentSegment))
                                  : m_segments.end();
  if (it == m_segments.end()) return kErrNoRecord;
  DWORD record = 0;
  const LONG r = it->second->ReadRecord(h, count, ids, buffer, size, &record);
  if (r != kOk) return r;
  *id = record | it->first << 20;
  return kOk;
}

// The segment comes from the identifier, not from the handle's current position.
LONG ovnCVolumeStorage::DeleteRecord(HandleState& h, DWORD id) {
  if (!m_bOpen) return kErrNotOpen;
  auto it = m_segments.find(id >> 20);
  if (it == m_segments.end()) return kErrBadContents;
  return it->second->DeleteRecord(&h, id & kMaxRecord);
}

LONG ovnCVolumeStorage::DeleteSegment(DWORD key, SessionTx* tx) {
  if (!m_bOpen) return kErrNotOpen;
  auto it = std::find_if(m_segments.begin(), m_segments.end(),
                         [key](const auto& e) { return e.second->Key() == key; });
  if (it == m_segments.end()) return kErrNoRecord;
  if (tx && tx->active) {
    const std::pair<DWORD, DWORD> entry(key, m_dbid);
    // A segment older than the transaction is only noted in deferred; its file, its list entry and
    // its records stay reachable. One created in this transaction is removed at once.
    if (std::find(tx->created.begin(), tx->created.end(), entry) == tx->created.end()) {
      tx->deferred.push_back(entry);
      return kOk;
    }
  }
  // Delete needs the object that erase destroys, and the number must be read from m_entries before
  // the entry goes. The list is written last: after a crash in between it names a missing file, an
  // entry LoadSegmentList drops.
  it->second->Delete();
  m_segments.erase(it);
  for (const auto& [k, number] : m_entries)
    if (k == key) m_free.push_back(number);
  std::erase_if(m_entries, [key](const auto& e) { return e.first == key; });
  return RewriteSegmentList();
}

LONG ovnCVolumeStorage::DeleteAllSegments() {
  for (auto& [number, segment] : m_segments) segment->Delete();
  m_segments.clear();
  m_entries.clear();
  return RewriteSegmentList();
}

LONG ovnCVolumeStorage::Close() {
  if (!m_bOpen) return kOk;
  LONG result = kOk;
  // A failure is remembered but does not stop the loop, so the remaining segments are closed too.
  // The marker goes after them, so a crash during this loop is still seen at the next Open.
  for (auto& [number, segment] : m_segments)
    if (segment->Close() != kOk) result = kErrFile;
  m_segments.clear();
  m_entries.clear();
  m_free.clear();
  m_list.Close();
  if (m_marker.IsOpen()) {
    m_marker.Close();
    DeleteFileW(MarkerPath().c_str());
  }
  m_highest = 0;
  m_bOpen = false;
  return result;
}

LONG ovnCVolumeStorage::Delete() {
  if (!m_bOpen) return kErrNotOpen;
  DeleteAllSegments();
  m_list.Close();
  if (m_marker.IsOpen()) {
    m_marker.Close();
    DeleteFileW(MarkerPath().c_str());
  }
  // With this cleared, the Close in the destructor has nothing left to do.
  m_bOpen = false;
  return kOk;
}

LONG ovnCVolumeStorage::Flush() {
  if (!m_bOpen) return kOk;
  m_list.Flush();
  for (auto& [number, segment] : m_segments) {
    const LONG r = segment->Flush();
    if (r != kOk) return r;
  }
  return kOk;
}

}  // namespace stowvol
