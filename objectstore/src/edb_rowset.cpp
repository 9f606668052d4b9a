// Rowsets of the device-database provider: a scan positions the table's
// cursor with the device-database seeks, the record fetcher reads the row,
// the restriction's filter accepts or rejects it. Also the record fetcher
// that binds rows to recycled record objects.
//
// Seeks per seek type (first / next):
//   0 equal     0x20 with all values      / 0x80
//   1 <         4 (end), 0x10 with values / 8 by 1 (backward)
//   2 <=        4 (end), 0x400            / 8 by 1 (backward)
//   3 >         2 (beginning), 0x40       / 8 by +1
//   4 >=        2 (beginning), 0x200      / 8 by +1
//   5 object id 1 with the id             / 1 with the next id
//   6 table     2 with the skip count     / 8 by +1
//   7 prefix    0x120 with one value      / 0x80
#include <ce/error.h>

#include <algorithm>
#include <cstring>

#include <lodeaccess/uda.h>

#include "ovndblayout.h"
#include "ovnedbprovider.h"
#include "ovnquery.h"
#include "ovnrecord.h"
#include "ovnudsstatus.h"

namespace {

// Property value for a seek: the value's id, length 0, flags and content.
void CopyForSeek(const ovnCStdVariant& v, CEPROPVAL* out) {
  out->propid = v.propid;
  out->wLenData = 0;
  out->wFlags = v.wFlags;
  out->val = v.val;
}

int32_t ReadOid(const ovnCStdVariant& v) { return v.val.lVal; }

}  // namespace

// --- scans ---

int32_t ovnBCEdbRowsetScroll::Seek(uint32_t code, uintptr_t value, uint16_t count) {
  if (!m_pCursor) return UDS_E_NOTINITIALIZED;
  if (UdaSeekDatabase(m_pCursor->GetHandle(), code, static_cast<DWORD_PTR>(value), count,
                      nullptr) == 0)
    return EdbStatusFromLastError();
  return 0;
}

ovnCEdbTableScan::ovnCEdbTableScan(ovnCUDSHandle* cursor, ovnCUDSRestriction* restriction)
    : ovnBCEdbRowsetScroll(cursor, restriction),
      m_nSkip(restriction ? restriction->GetStartOffset() : 0) {}

int32_t ovnCEdbTableScan::SeekFirst() {
  return Seek(CEDB_SEEK_BEGINNING, static_cast<uintptr_t>(static_cast<intptr_t>(m_nSkip)), 0);
}

int32_t ovnCEdbTableScan::SeekNext() { return Seek(CEDB_SEEK_CURRENT, 1, 0); }

int32_t ovnCEdbFkScan::SeekFirst() {
  if (!m_pRestriction) return UDS_E_INTERNAL;
  const int32_t count = m_pRestriction->GetIndexPointCount();
  // An equality scan needs at least one key value.
  if (count <= 0 || count > CEDB_MAXSORTPROP) return UDS_E_INTERNAL;
  CEPROPVAL values[CEDB_MAXSORTPROP];
  for (int32_t i = 0; i < count; ++i) {
    const ovnCStdVariant* v = m_pRestriction->GetIndexPoint(i);
    if (!v) return UDS_E_INTERNAL;
    CopyForSeek(*v, &values[i]);
  }
  return Seek(CEDB_SEEK_VALUEFIRSTEQUAL, reinterpret_cast<uintptr_t>(values),
              static_cast<uint16_t>(count));
}

int32_t ovnCEdbFkScan::SeekNext() { return Seek(CEDB_SEEK_VALUENEXTEQUAL, 0, 0); }

int32_t ovnCEdbPkSeek::SeekFirst() {
  if (m_pRestriction && m_pRestriction->GetPKeyEnumerator()) return SeekNext();
  const ovnCStdVariant* v = m_pRestriction ? m_pRestriction->GetIndexPoint(0) : nullptr;
  if (!v) return UDS_E_INTERNAL;
  const int32_t oid = ReadOid(*v);
  if (oid == 0) return UDS_S_NOMOREROWS;
  return Seek(CEDB_SEEK_CEOID, static_cast<uint32_t>(oid), 0);
}

bool ovnCEdbPkSeek::SingleOid(int32_t* oid) const {
  if (!m_pRestriction || m_pRestriction->GetPKeyEnumerator()) return false;
  const ovnCStdVariant* v = m_pRestriction->GetIndexPoint(0);
  if (!v) return false;
  *oid = ReadOid(*v);
  return true;
}

int32_t ovnCEdbPkSeek::SeekNext() {
  IUDSEnumVariant* e = m_pRestriction ? m_pRestriction->GetPKeyEnumerator() : nullptr;
  if (!e) return UDS_S_NOMOREROWS;
  ovnCStdVariant next;
  if (!e->Next(&next) || next.IsNull()) return UDS_S_NOMOREROWS;
  const int32_t oid = ReadOid(next);
  if (oid == 0) return UDS_S_NOMOREROWS;
  return Seek(CEDB_SEEK_CEOID, static_cast<uint32_t>(oid), 0);
}

ovnCEdbRangeScan::~ovnCEdbRangeScan() { ovnPoolFree(m_pValues); }

int32_t ovnCEdbRangeScan::SeekFirst() {
  if (!m_pRestriction) return UDS_E_INVALIDARG;
  uint32_t position = 0;
  uint32_t valueSeek = 0;
  switch (m_pRestriction->GetSeekType()) {
    case ovnSeekLess:
      position = CEDB_SEEK_END;
      valueSeek = CEDB_SEEK_VALUESMALLER;
      m_nDirection = -1;
      break;
    case ovnSeekLessEqual:
      position = CEDB_SEEK_END;
      valueSeek = CEDB_SEEK_VALUESMALLEROREQUAL;
      m_nDirection = -1;
      break;
    case ovnSeekGreater:
      position = CEDB_SEEK_BEGINNING;
      valueSeek = CEDB_SEEK_VALUEGREATER;
      m_nDirection = 1;
      break;
    case ovnSeekGreaterEqual:
      position = CEDB_SEEK_BEGINNING;
      valueSeek = CEDB_SEEK_VALUEGREATEROREQUAL;
      m_nDirection = 1;
      break;
    default: return UDS_E_INVALIDARG;
  }
  if (!m_pValues) {
    const int32_t count = m_pRestriction->GetIndexPointCount();
    if (count <= 0 || count > CEDB_MAXSORTPROP) return UDS_E_INTERNAL;
    m_pValues =
        static_cast<CEPROPVAL*>(ovnPoolAlloc(sizeof(CEPROPVAL) * static_cast<size_t>(count)));
    if (!m_pValues) return UDS_E_INTERNAL;
    for (int32_t i = 0; i < count; ++i) {
      const ovnCStdVariant* v = m_pRestriction->GetIndexPoint(i);
      if (!v) {
        ovnPoolFree(m_pValues);
        m_pValues = nullptr;
        return UDS_E_INTERNAL;
      }
      CopyForSeek(*v, &m_pValues[i]);
    }
    m_nValues = static_cast<uint16_t>(count);
  }
  // The positioning seek only moves the cursor; its answer is of no use.
  if (m_pCursor) UdaSeekDatabase(m_pCursor->GetHandle(), position, 0, 0, nullptr);
  return Seek(valueSeek, reinterpret_cast<uintptr_t>(m_pValues), m_nValues);
}

int32_t ovnCEdbRangeScan::SeekNext() {
  if (!m_pValues || m_nValues == 0) return UDS_E_INTERNAL;
  // The storage layer keeps stepping in the direction of the value seek
  // (backward after a smaller-than seek), so the step is always one row on;
  // a step of -1 would walk back over the keys the range excludes.
  return Seek(CEDB_SEEK_CURRENT, 1, 0);
}

ovnCEdbStringPrefixScan::~ovnCEdbStringPrefixScan() { ovnPoolFree(m_pValue); }

int32_t ovnCEdbStringPrefixScan::SeekFirst() {
  if (!m_pRestriction || m_pRestriction->GetIndexPointCount() != 1) return UDS_E_INVALIDARG;
  const ovnCStdVariant* v = m_pRestriction->GetIndexPoint(0);
  if (!v) return UDS_E_INTERNAL;
  if (!m_pValue) {
    m_pValue = static_cast<CEPROPVAL*>(ovnPoolAlloc(sizeof(CEPROPVAL)));
    if (!m_pValue) return UDS_E_INTERNAL;
  }
  CopyForSeek(*v, m_pValue);
  return Seek(CEDB_SEEK_PREFIX | CEDB_SEEK_VALUEFIRSTEQUAL, reinterpret_cast<uintptr_t>(m_pValue),
              1);
}

int32_t ovnCEdbStringPrefixScan::SeekNext() { return Seek(CEDB_SEEK_VALUENEXTEQUAL, 0, 0); }

// --- rowset ---

ovnCEdbRowset::~ovnCEdbRowset() {
  DropNextRows(false);
  m_pScan.Release();
  // A cached cursor goes to its next rowset without this one's hint.
  if (m_bReadAheadStop && m_pCursor) UdaSetReadAheadStop(m_pCursor->GetHandle(), nullptr);
  if (m_pCursor) m_pCursor->SetFree(true);
  m_pCursor.Release();
  m_pTable.Release();
  m_pFetcher.Release();
  m_pContext.Release();
  m_pRestriction.Release();
}

int32_t ovnCEdbRowset::Initialize() {
  if (!m_pTable) return UDS_E_INTERNAL;
  ovnCEdbDatabase* db = m_pTable->PeekEdbDatabase();
  if (db) db->GetContext(m_pContext.Receive());
  int32_t status = PrepareRestriction(m_pRestriction, m_pContext, m_pTable->GetTableId());
  if (status < 0) return status;
  const int32_t seek = m_pRestriction ? m_pRestriction->GetSeekType() : ovnSeekNone;
  // A scan of the whole table lets the storage pass over the rows its
  // filter certainly rejects, on a cursor of its own: cached cursors are
  // shared, and the test would follow them. Where the storage cannot, the
  // shared cursor serves as before.
  std::vector<UdaRowTerm> terms;
  if (!m_pCursor && seek == ovnSeekNone && GetStorageRejectTest(terms)) {
    ovnCUDSObjectPtr<ovnCUDSHandle> own;
    if (m_pTable->OpenCursor(true, 0, own.Receive()) == 0 && own &&
        UdaSetRowFilter(own->GetHandle(), terms.data(), static_cast<DWORD>(terms.size()))) {
      m_pCursor = own;
      m_bStorageTest = true;
    }
  }
  if (!m_pCursor) {
    const int32_t indexId = m_pRestriction ? m_pRestriction->GetIndexID() : 0;
    status = m_pTable->OpenSharedCursor(indexId, m_pCursor.Receive());
    if (status != 0) return status;
    m_pCursor->SetFree(false);
  }
  ovnBCEdbRowsetScroll* scan = nullptr;
  switch (seek) {
    case ovnSeekEqual: scan = new ovnCEdbFkScan(m_pCursor, m_pRestriction); break;
    case ovnSeekByOID:
      scan = new ovnCEdbPkSeek(m_pCursor, m_pRestriction);
      m_bSeeksById = true;
      break;
    case ovnSeekNone: scan = new ovnCEdbTableScan(m_pCursor, m_pRestriction); break;
    case ovnSeekPrefix: scan = new ovnCEdbStringPrefixScan(m_pCursor, m_pRestriction); break;
    default: scan = new ovnCEdbRangeScan(m_pCursor, m_pRestriction); break;
  }
  if (!scan) return UDS_E_INTERNAL;
  m_pScan = scan;
  m_pFetcher = new ovnCEdbRecFetch(m_pCursor, m_pTable, m_pRestriction, GetOptions());
  if (!m_pFetcher) return UDS_E_INTERNAL;
  return 0;
}

bool ovnCEdbRowset::GetStorageRejectTest(std::vector<UdaRowTerm>& terms) {
  terms.clear();
  ovnCUDSRecordFilter* filter = m_pRestriction ? m_pRestriction->PeekFilter() : nullptr;
  // Skipped rows would count towards a start offset.
  if (!filter || m_pRestriction->GetStartOffset() != 0 || !m_pTable) return false;
  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  if (!m_pTable->GetTableLayout(layout.Receive()) || !layout) return false;
  return filter->GetStorageRejectTest(layout, &terms) && !terms.empty();
}

int32_t ovnCEdbRowset::MoveFirst() {
  if (!m_pScan || !m_pFetcher) return UDS_E_NOTINITIALIZED;
  // The first seek puts the cursor where it belongs.
  DropNextRows(false);
  m_pFetcher->Reset();
  // A seek by id (a bound record looked up per row of a walk) keeps what
  // it let go of until a batch of them goes back at once.
  if (!m_bSeeksById) static_cast<ovnCEdbRecFetch*>(m_pFetcher.get())->GiveBackBlocks();
  if (m_bStorageTest) {
    // The filter's condition may have changed since the last walk.
    std::vector<UdaRowTerm> terms;
    GetStorageRejectTest(terms);
    if (!UdaSetRowFilter(m_pCursor->GetHandle(), terms.data(), static_cast<DWORD>(terms.size())) &&
        !UdaSetRowFilter(m_pCursor->GetHandle(), nullptr, 0))
      return EdbStatusFromLastError();
  }
  SetReadAheadStop();
  int32_t status = SeekFirstRow();
  if (status != 0) return status;
  for (;;) {
    const int32_t r = FilterCurrentRecord();
    if (r == 0) return 0;
    if (r < 0) return r;
    if (r == UDS_S_REJECT_STOP) return UDS_S_NOMOREROWS;
    status = m_pScan->SeekNext();
    if (status != 0) return status;
    m_pFetcher->Reset();
  }
}

void ovnCEdbRowset::SetReadAheadStop() {
  const int32_t seek = m_pRestriction ? m_pRestriction->GetSeekType() : ovnSeekNone;
  const bool range = seek == ovnSeekLess || seek == ovnSeekLessEqual || seek == ovnSeekGreater ||
                     seek == ovnSeekGreaterEqual;
  ovnCUDSRecordFilter* filter = range ? m_pRestriction->PeekFilter() : nullptr;
  UdaRowTerm stop{};
  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  bool have = filter && m_pTable && m_pTable->GetTableLayout(layout.Receive()) && layout &&
              filter->GetReadAheadStop(layout, &stop);
  // An equality walk by a number (a segment's points, a list's entries)
  // ends where the first key passes the value: the storage may read up to
  // there in large batches.
  const ovnCStdVariant* key = seek == ovnSeekEqual && m_pRestriction->GetIndexPointCount() > 0
                                  ? m_pRestriction->GetIndexPoint(0)
                                  : nullptr;
  if (!have && key && key->VariantGetType() == stdvt_int32 && (key->propid >> 16) != 0) {
    stop.op = UDA_TERM_COMPARE;
    stop.ordinal = static_cast<WORD>(key->propid >> 16);
    stop.compare = UDA_COMPARE_LE;
    stop.value.propid = static_cast<CEPROPID>(stop.ordinal) << 16 | CEVT_I4;
    stop.value.val.lVal = key->VariantGetAs<int32_t>();
    have = true;
  }
  if (!m_pCursor || (!have && !m_bReadAheadStop)) return;
  // Storage that does not read ahead says so; the walk is the same, and
  // the caller's last error stays as it was.
  const DWORD lastError = GetLastError();
  m_bReadAheadStop =
      UdaSetReadAheadStop(m_pCursor->GetHandle(), have ? &stop : nullptr) != FALSE && have;
  SetLastError(lastError);
}

int32_t ovnCEdbRowset::MoveNext() {
  if (!m_pScan || !m_pFetcher) return UDS_E_NOTINITIALIZED;
  int32_t r = 0;
  do {
    m_pFetcher->Reset();
    if (r == UDS_S_REJECT_STOP) return UDS_S_NOMOREROWS;
    const int32_t status = StepNext();
    if (status != 0) return status;
    r = FilterCurrentRecord();
  } while (r != 0);
  return 0;
}

int32_t ovnCEdbRowset::StepNext() {
  // The fetcher is always the table's own (Initialize).
  auto* fetcher = static_cast<ovnCEdbRecFetch*>(m_pFetcher.get());
  if (m_next.next < m_next.rows.size()) {
    if (HeldRowsStand()) {
      fetcher->TakeRow(m_next.rows[m_next.next++], m_next.provider);
      return 0;
    }
    // Something changed: the rows left may not hold what a read gives now,
    // so the walk goes on from the current row by seeks.
    const int32_t status = DropNextRows(true);
    if (status != 0) return status;
  }
  // The rows let go of go back before the storage reads more.
  fetcher->GiveBackBlocks();
  const uint32_t type = m_nBatch != 0 && m_pCursor ? m_pScan->StepSeekType() : 0;
  if (type == 0 || !CanTakeRows()) return m_pScan->SeekNext();
  const HANDLE cursor = m_pCursor->GetHandle();
  m_next.rows.resize(m_nBatch);
  // Records read their values on first use (a field array asks the storage
  // for what a row left unread); a filter reads the stored values as such.
  const bool filtered = m_pRestriction && m_pRestriction->PeekFilter();
  StampHeldRows();
  const DWORD n = UdaReadNextRecords(cursor, type | (filtered ? 0 : UDA_NEXT_UNREAD_OK), m_nBatch,
                                     m_next.rows.data());
  if (n == static_cast<DWORD>(-1)) {
    m_nBatch = 0;
    m_next.rows.clear();
    return m_pScan->SeekNext();
  }
  m_next.rows.resize(n);
  m_next.next = 0;
  if (n == 0) return EdbStatusFromLastError();
  // A walk that goes on takes more at a time; one that ends early wastes
  // little.
  constexpr uint32_t kMostRows = 256;
  m_nBatch = std::min(kMostRows, 2 * m_nBatch);
  fetcher->TakeRow(m_next.rows[m_next.next++], m_next.provider);
  return 0;
}

uint32_t ovnCEdbRowset::GetRowsHeldAhead() const {
  if (m_next.next >= m_next.rows.size() || !HeldRowsStand()) return 0;
  return static_cast<uint32_t>(m_next.rows.size() - m_next.next);
}

void ovnCEdbRowset::StampHeldRows() {
  // Taken before the read: a change that comes in between only makes the
  // rows look older than they are.
  m_next.stamp = UdaChangeCount();
  const DWORD lastError = GetLastError();
  unsigned long long volume = 0;
  m_next.volumeKnown = m_pCursor && UdaGetVolumeChangeCount(m_pCursor->GetHandle(), &volume);
  m_next.volumeStamp = volume;
  SetLastError(lastError);
}

bool ovnCEdbRowset::HeldRowsStand() const {
  const uint64_t now = UdaChangeCount();
  if (now == m_next.stamp) return true;
  // Another volume's change moves the process's count too (a copy between
  // two stores writes one as it reads the other): the volume's own count
  // tells. The process's is read first, so a change in between shows next
  // time.
  if (!m_next.volumeKnown || !m_pCursor) return false;
  const DWORD lastError = GetLastError();
  unsigned long long volume = 0;
  const bool stands =
      UdaGetVolumeChangeCount(m_pCursor->GetHandle(), &volume) && volume == m_next.volumeStamp;
  SetLastError(lastError);
  if (stands) m_next.stamp = now;
  return stands;
}

bool ovnCEdbRowset::CanTakeRows() {
  if (m_next.provider >= 0) return true;
  if (m_nBatch == 0 || !m_pCursor) return false;
  // Only buffers the storage lends can be handed over.
  const HANDLE cursor = m_pCursor->GetHandle();
  int32_t caps = 0;
  DWORD provider = 0;
  if (m_pTable->GetProviderCaps(cursor, &caps) != 0 || !(caps & 1) ||
      !UdaGetProviderID(cursor, &provider)) {
    m_nBatch = 0;
    return false;
  }
  m_next.provider = static_cast<int32_t>(provider);
  return true;
}

int32_t ovnCEdbRowset::SeekFirstRow() {
  int32_t oid = 0;
  if (!m_pScan->SingleOid(&oid) || oid == 0 || !CanTakeRows()) return m_pScan->SeekFirst();
  UdaNextRecord entry{};
  // One row, read for the step it serves: the process's count alone keeps
  // it (no call for its volume's).
  m_next.stamp = UdaChangeCount();
  m_next.volumeKnown = false;
  if (!UdaReadRecordById(m_pCursor->GetHandle(), static_cast<CEOID>(oid), &entry)) {
    if (GetLastError() != ERROR_NOT_SUPPORTED) return EdbStatusFromLastError();
    m_nBatch = 0;
    return m_pScan->SeekFirst();
  }
  // The fetcher is always the table's own (Initialize).
  static_cast<ovnCEdbRecFetch*>(m_pFetcher.get())->TakeRow(entry, m_next.provider);
  return 0;
}

int32_t ovnCEdbRowset::DropNextRows(bool rewind) {
  int32_t status = 0;
  if (m_next.next < m_next.rows.size()) {
    ovnCEdbDatabase* db = m_pTable ? m_pTable->PeekEdbDatabase() : nullptr;
    if (db) {
      const ovnDBID dbid = *db->GetVolumeGuid();
      std::vector<void*> buffers;
      for (size_t i = m_next.next; i < m_next.rows.size(); ++i)
        if (m_next.rows[i].buffer) buffers.push_back(m_next.rows[i].buffer);
      ovnUdaFreeRecordMemories(&dbid, m_next.provider, buffers.data(), buffers.size());
    }
    if (rewind && m_next.next > 0 && m_pCursor &&
        !UdaRewindNextRecords(m_pCursor->GetHandle(), static_cast<DWORD>(m_next.next - 1)))
      status = EdbStatusFromLastError();
  }
  m_next.rows.clear();
  m_next.next = 0;
  return status;
}

int32_t ovnCEdbRowset::GetRecord(ovnCUDSRecord** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = nullptr;
  if (!m_pFetcher) return UDS_E_NOTINITIALIZED;
  if (!m_pContext) {
    ovnCEdbDatabase* db = m_pTable ? m_pTable->PeekEdbDatabase() : nullptr;
    ovnCUDSObjectPtr<ovnCUDSContext> context;
    if (!db || !db->GetContext(context.Receive())) return UDS_E_INTERNAL;
  }
  auto* fetcher = static_cast<ovnCEdbRecFetch*>(m_pFetcher.get());
  if (fetcher->HoldsTakenRow() && !HeldRowsStand()) {
    // Handed over before a change: read afresh from the cursor, put back
    // on this row.
    fetcher->Reset();
    const int32_t status = DropNextRows(true);
    if (status != 0) return status;
  }
  return m_pFetcher->Fetch(out);
}

int32_t ovnCEdbRowset::FilterCurrentRecord() {
  ovnCUDSRecordFilter* filter = m_pRestriction ? m_pRestriction->PeekFilter() : nullptr;
  if (!filter) return 0;
  // The filter decides on the stored values where it can, so that a
  // rejected row never becomes a record, and an accepted one only when the
  // caller asks for it. A row in the context's shared read buffer becomes
  // its record at once: the next read elsewhere overwrites that buffer.
  ovnCUDSRowValues row;
  if (m_pFetcher->ReadRow(&row) == 0) {
    const int32_t decided = filter->FilterRow(row);
    if (decided != UDS_S_PROCEED) {
      if (decided != 0 || m_pFetcher->KeepsRow()) return decided;
      ovnCUDSRecordPtr record;
      return GetRecord(record.Receive());
    }
  }
  ovnCUDSRecordPtr record;
  const int32_t status = GetRecord(record.Receive());
  if (status != 0) return status;
  return m_pRestriction->PeekFilter()->Filter(record);
}

int32_t ovnCEdbRowset::RemoveAll() {
  if (!m_pTable) return UDS_E_NOTINITIALIZED;
  ovnCUDSLocalTrans trans(static_cast<ovnCUDSDatabase*>(m_pTable->PeekEdbDatabase()), false);
  int32_t status = trans.Start();
  if (status != 0) return status;
  status = MoveFirst();
  if (status < 0) return status;
  if (status == UDS_S_NOMOREROWS) return 0;
  for (;;) {
    ovnCUDSRecordPtr record;
    status = GetRecord(record.Receive());
    if (status < 0) return status;
    if (record) {
      status = record->Delete();
      if (status != 0) return status;
    }
    status = MoveNext();
    if (status == UDS_S_NOMOREROWS) return trans.End(true);
    if (status < 0) return status;
  }
}

int32_t ovnCEdbRowset::OpenStream(int32_t ordinal, uint32_t mode, ovnCUDSDBStream** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = nullptr;
  if (!m_pCursor || !m_pTable) return UDS_E_NOTINITIALIZED;
  // The stream is the current row's: the cursor goes back there.
  if (const int32_t status = DropNextRows(true); status != 0) return status;
  CEPROPID prop = 0;
  if (mode & 4) {
    int32_t caps = 0;
    const int32_t status = m_pTable->GetProviderCaps(m_pCursor->GetHandle(), &caps);
    if (status != 0) return status;
    if (!(caps & 2)) return UDS_E_NOTSUPPORTED;
    prop = static_cast<CEPROPID>(ordinal);
  } else {
    prop = static_cast<CEPROPID>(ordinal) << 16 | CEVT_STREAM;
  }
  DWORD access = 0;
  if (mode & 1) access |= CEDB_STREAM_READ;
  if (mode & 2) access |= CEDB_STREAM_WRITE;
  HANDLE h = UdaOpenStream(m_pCursor->GetHandle(), prop, access);
  if (h == INVALID_HANDLE_VALUE) return EdbStatusFromLastError();
  ovnCUDSObjectPtr<ovnCUDSHandle> holder(new ovnCUDSHandle(h));
  if (!holder) {
    UdaCloseHandle(h);
    return UDS_E_INTERNAL;
  }
  ovnCEdbStream* stream = new ovnCEdbStream(holder);
  if (!stream) return UDS_E_INTERNAL;
  stream->_AddRef();
  *out = stream;
  return 0;
}

int32_t ovnCEdbRowset::SetOptions(int32_t options) {
  ovnCUDSRowset::SetOptions(options);
  if (m_pFetcher) m_pFetcher->SetOptions(options);
  return 0;
}

bool ovnCEdbRowset::SetKeySearchCriteria(int32_t criteria) {
  if (!m_pRestriction) return false;
  const int32_t seek = m_pRestriction->GetSeekType();
  if (seek != ovnSeekEqual && seek != ovnSeekByOID) return false;
  if (m_pRestriction->GetIndexPointCount() != 1) return false;
  ovnCStdVariant* point = m_pRestriction->GetIndexPoint(0);
  // A whole-number key (every link lookup of a walk) is rewritten in place:
  // the type keeps the field ordinal bits, as the copy below does.
  if (point && point->VariantGetType() == stdvt_int32) {
    point->VariantSetInt32(criteria);
    return true;
  }
  ovnCStdVariant v;
  v.VariantSetInt32(criteria);
  // The new key keeps the field ordinal the old one carried: storage that
  // seeks by property id (a volume plug-in) finds nothing without it.
  if (const ovnCStdVariant* old = m_pRestriction->GetIndexPoint(0))
    v.propid = (old->propid & 0xFFFF0000u) | (v.propid & 0xFFFFu);
  return m_pRestriction->SetIndexPoint(0, v);
}

bool ovnCEdbRowset::BindToContext(ovnCUDSContext* context) {
  m_pContext = context;
  if (m_pFetcher) {
    m_pFetcher->SetContext(context);
    // Back in its cache: nothing of a walk left off stays lent meanwhile.
    // A seek by id (a bound record looked up per row of a walk) lets go
    // of one block a lookup: those go back a batch at a time, once the
    // fetcher holds a batch's worth.
    if (!context && !m_bSeeksById)
      static_cast<ovnCEdbRecFetch*>(m_pFetcher.get())->GiveBackBlocks();
  }
  return true;
}

// --- record fetcher ---

ovnCEdbRecFetch::~ovnCEdbRecFetch() {
  FreePendingRow();
  GiveBackBlocks();
  m_pCursor.Release();
  m_pTable.Release();
  m_pRestriction.Release();
  ovnPoolFree(m_pPropIds);
  m_pRecord.Release();
}

void ovnCEdbRecFetch::SetContext(ovnCUDSContext* context) {
  if (m_pRecord) m_pRecord->SetContext(context);
}

void ovnCEdbRecFetch::TakeRow(const UdaNextRecord& entry, int32_t provider) {
  FreePendingRow();
  if (!m_pLayout && m_pTable) m_pTable->GetTableLayout(m_pLayout.Receive());
  m_row = PendingRow{entry.buffer, entry.count, true, provider, entry.oid};
  m_bRowRead = true;
  m_bTaken = true;
  m_dwTakenError = entry.error;
}

int32_t ovnCEdbRecFetch::ReadRow(ovnCUDSRowValues* row) {
  ovnCEdbDatabase* db = m_pTable ? m_pTable->PeekEdbDatabase() : nullptr;
  if (!db || !m_pCursor) return UDS_E_INTERNAL;
  if (m_bRowRead && m_bTaken && m_dwTakenError != 0) {
    // The read failed as it was handed over: the cursor stands on that
    // row (the last of its batch), so a read again reads it there.
    const DWORD error = m_dwTakenError;
    FreePendingRow();
    SetLastError(error);
    return EdbStatusFromLastError();
  }
  if (m_bRowRead && !m_pLayout) {
    FreePendingRow();
    return UDS_E_INTERNAL;
  }
  if (!m_bRowRead) {
    int32_t caps = 0;
    const int32_t status = m_pTable->GetProviderCaps(m_pCursor->GetHandle(), &caps);
    if (status != 0) return status;
    if (!m_pLayout && !m_pTable->GetTableLayout(m_pLayout.Receive())) return UDS_E_INTERNAL;
    CEPROPID* ids = nullptr;
    uint16_t count = 0;
    if (!(caps & 1)) {
      if (!m_pPropIds) {
        const int32_t n = m_pLayout->GetFieldCount();
        if (n <= 0 || n > 0xFFFF) return UDS_E_INTERNAL;
        m_pPropIds =
            static_cast<CEPROPID*>(ovnPoolAlloc(sizeof(CEPROPID) * static_cast<size_t>(n)));
        if (!m_pPropIds) return UDS_E_INTERNAL;
        for (int32_t i = 0; i < n; ++i) {
          ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
          if (!m_pLayout->GetField(static_cast<uint16_t>(i + 1), field.Receive())) {
            ovnPoolFree(m_pPropIds);
            m_pPropIds = nullptr;
            return UDS_E_INTERNAL;
          }
          m_pPropIds[i] = static_cast<CEPROPID>(field->GetOrdinal()) << 16 | field->GetType();
        }
        m_nProps = static_cast<uint16_t>(n);
      }
      ids = m_pPropIds;
      count = m_nProps;
    }
    PendingRow read;
    uint32_t size = 0;
    read.count = count;
    read.oid = EdbReadRecord(db, m_pCursor->GetHandle(), caps, &read.count, ids, &read.buffer,
                             &size, &read.owned, &read.provider, &m_nProvider);
    if (read.oid == 0) return EdbStatusFromLastError();
    m_row = read;
    m_bRowRead = true;
  }
  if (row) {
    row->values = reinterpret_cast<const ovnCStdVariant*>(m_row.buffer);
    row->count = m_row.count;
    row->oid = static_cast<int32_t>(m_row.oid);
    row->layout = m_pLayout.get();
  }
  return 0;
}

void ovnCEdbRecFetch::FreePendingRow() {
  if (!m_bRowRead) return;
  m_bRowRead = false;
  m_bTaken = false;
  m_dwTakenError = 0;
  if (!m_row.owned || !m_row.buffer) {
    m_row = PendingRow{};
    return;
  }
  ovnCEdbDatabase* db = m_pTable ? m_pTable->PeekEdbDatabase() : nullptr;
  if (m_row.provider == -1 || !db)
    ovnPoolFree(m_row.buffer);
  else
    GiveBackLater(m_row.buffer, m_row.provider);
  m_row = PendingRow{};
}

void ovnCEdbRecFetch::GiveBackLater(void* block, int32_t provider) {
  // A batch of the rowset holds at most 256 rows.
  constexpr size_t kMostBlocks = 256;
  if (!m_blocks.empty() && (provider != m_nBlocksProvider || m_blocks.size() >= kMostBlocks))
    GiveBackBlocks();
  m_blocks.push_back(block);
  m_nBlocksProvider = provider;
}

void ovnCEdbRecFetch::GiveBackBlocks() {
  if (m_blocks.empty()) return;
  ovnCEdbDatabase* db = m_pTable ? m_pTable->PeekEdbDatabase() : nullptr;
  if (db) {
    // The database's id, as the records bound to its rows give theirs back.
    ovnUdaFreeRecordMemories(db->GetDBIDPtr(), m_nBlocksProvider, m_blocks.data(), m_blocks.size());
  } else {
    // As a row read but never bound goes without its database.
    for (void* block : m_blocks) ovnPoolFree(block);
  }
  m_blocks.clear();
}

int32_t ovnCEdbRecFetch::Fetch(ovnCUDSRecord** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = nullptr;
  if (m_bFetched && m_pRecord) {
    *out = m_pRecord.get();
    (*out)->_AddRef();
    return 0;
  }
  ovnCEdbDatabase* db = m_pTable ? m_pTable->PeekEdbDatabase() : nullptr;
  if (!db || !db->PeekContext()) return UDS_E_INTERNAL;
  // A row handed over whole (a walk's every row) is ready as it stands.
  const bool ready = m_bRowRead && m_bTaken && m_dwTakenError == 0 && m_pLayout && m_pCursor;
  if (!ready) {
    const int32_t status = ReadRow(nullptr);
    if (status != 0) return status;
  }
  // The recycled record is held already: the caller's reference is the
  // only one taken (a walk fetches once a row).
  const bool made = !m_pRecord;
  if (made) {
    m_pRecord = ovnCUDSRecord::Create();
    if (!m_pRecord) {
      FreePendingRow();
      return UDS_E_INTERNAL;
    }
  }
  ovnCUDSRecord* record = m_pRecord.get();
  // A value block in the shared read buffer is copied; one of our own is
  // handed to the record.
  if (!record->BindToTableEx(m_pTable, reinterpret_cast<ovnCStdVariant*>(m_row.buffer), m_row.count,
                             m_row.owned, m_row.provider)) {
    FreePendingRow();
    if (made) m_pRecord.Release();
    return UDS_E_BINDRECORD;
  }
  m_bRowRead = false;
  m_bTaken = false;
  record->SetOID(static_cast<int32_t>(m_row.oid));
  m_row = PendingRow{};
  m_bFetched = true;
  record->_AddRef();
  *out = record;
  return 0;
}

void ovnCEdbRecFetch::Reset() {
  FreePendingRow();
  m_bFetched = false;
  if (!m_pRecord) return;
  ovnCUDSRecord* r = m_pRecord.get();
  // Our own reference is the only one left when nobody else holds it.
  const bool unshared = r->GetRefCount() == 1 && r->GetUsageCount() == 0;
  // A record a binding cache held once is recycled too once every cache
  // let go (the reference count says so).
  if (unshared && r->GetOID() != 0 && !r->HasDependencies() && !(m_nOptions & 1) &&
      r->IsRecyclable()) {
    ovnCFieldArray& fields = r->GetFieldArray();
    const int32_t provider = fields.GetStorageTag();
    if (void* lent = fields.DestroyKeepingLentBlock()) GiveBackLater(lent, provider);
    r->ClearBindingCache(true);
    r->ResetForRecycle();
    return;
  }
  m_pRecord.Release();
}
