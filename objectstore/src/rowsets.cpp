// In-memory rowsets: the copying and sorting rowset, the empty rowset and
// the single-record rowset.
#include "ovnrowsets.h"

#include <algorithm>

#include "ovnudsstatus.h"

int32_t ovnCUDSInMemRowset::Fill(ovnCUDSRowset* source) {
  if (!source) return UDS_E_INTERNAL;
  source->SetOptions(1);
  int32_t status = source->MoveFirst();
  if (status < 0) return status;
  // An empty source is read once more for a current record: a source that
  // has none answers without one, which adds nothing.
  while (true) {
    ovnCUDSRecordPtr record;
    const int32_t got = source->GetRecord(record.Receive());
    if (got < 0 && status == 0) return got;
    if (record && status == 0) Append(record);
    if (status != 0) break;
    status = source->MoveNext();
    if (status != 0) break;
  }
  return status < 0 ? status : 0;
}

int32_t ovnCUDSInMemRowset::Sort(ovnCUDSSortPred* predicate) {
  if (!predicate) return UDS_E_INTERNAL;
  std::stable_sort(m_records.begin(), m_records.end(),
                   [predicate](const ovnCUDSRecordPtr& a, const ovnCUDSRecordPtr& b) {
                     return predicate->Precedes(a, b);
                   });
  m_bEnumReady = false;
  const int32_t status = predicate->GetStatus();
  return status < 0 ? status : 0;
}

void ovnCUDSInMemRowset::Append(ovnCUDSRecord* record) {
  m_records.emplace_back(record);
  m_bEnumReady = false;
}

int32_t ovnCUDSInMemRowset::MoveFirst() {
  if (!m_bEnumReady) {
    SetEnum(Enum::Create(m_records));
    m_bEnumReady = true;
  }
  return ovnCUDSRowsetOnSTL<ovnCRecordVector>::MoveFirst();
}

int32_t ovnCUDSInMemRowset::MoveNext() {
  if (!m_bEnumReady) return UDS_E_ROWSETCHANGED;
  return ovnCUDSRowsetOnSTL<ovnCRecordVector>::MoveNext();
}

int32_t ovnCUDSNoRowset::GetRecord(ovnCUDSRecord** out) {
  if (out) *out = nullptr;
  return UDS_E_INTERNAL;
}

int32_t ovnCUDSSingleRecordRowset::GetRecord(ovnCUDSRecord** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = m_pRecord.get();
  if (*out) (*out)->_AddRef();
  return 0;
}
