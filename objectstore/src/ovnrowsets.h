// Rowsets that hold their records in memory: the container rowset over a
// sequence of records, the in-memory rowset that copies another rowset and
// can sort it, the empty rowset and the single-record rowset. Moves return
// 0 on a record and 100002 when there is none. Records are held with a
// reference each; one thread uses a rowset at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "ovnprovider.h"
#include "ovnquery.h"
#include "ovnrecord.h"

// Walks a container of records in place (the container's owner keeps it
// alive and unchanged while the rowset walks it), skipping null slots and
// records that the filter does not accept.
template <class C>
class ovnCUDSRowsetOnSTL : public ovnCUDSRowset {
 public:
  typedef ovnCUDSObjectEnum<ovnCUDSRecord, C> Enum;

  ovnCUDSRowsetOnSTL() : ovnCUDSRowset(0) {}
  ovnCUDSRowsetOnSTL(const C& container, ovnCUDSRecordFilter* filter)
      : ovnCUDSRowset(0), m_pEnum(Enum::Create(container)), m_pFilter(filter) {}

  int32_t MoveFirst() override {
    if (!m_pEnum) return 100002;
    m_pEnum->Reset();
    return Step();
  }
  int32_t MoveNext() override {
    if (!m_pEnum) return 100002;
    return Step();
  }
  int32_t GetRecord(ovnCUDSRecord** out) override {
    if (!out) return -65536;
    *out = m_pCurrent.get();
    if (*out) (*out)->_AddRef();
    return *out ? 0 : 100002;
  }

 protected:
  void SetEnum(Enum* e) { m_pEnum = e; }
  void SetFilter(ovnCUDSRecordFilter* filter) { m_pFilter = filter; }

 private:
  // Container rowsets return a filter failure at once.
  int32_t Step() {
    m_pCurrent.Release();
    for (;;) {
      ovnCUDSObjectPtr<ovnCUDSRecord> next;
      if (!m_pEnum->Next(next.Receive())) return 100002;
      if (!next) continue;
      if (m_pFilter) {
        const int32_t s = m_pFilter->Filter(next);
        if (s < 0) return s;
        if (s == 100021) return 100002;
        if (s != 0) continue;
      }
      m_pCurrent = next;
      return 0;
    }
  }

  ovnCUDSObjectPtr<Enum> m_pEnum;
  ovnCUDSObjectPtr<ovnCUDSRecord> m_pCurrent;
  ovnCUDSObjectPtr<ovnCUDSRecordFilter> m_pFilter;
};

typedef std::vector<ovnCUDSRecordPtr> ovnCRecordVector;

class ovnCUDSInMemRowset : public ovnCUDSRowsetOnSTL<ovnCRecordVector> {
 public:
  static ovnCUDSInMemRowset* Create() { return new ovnCUDSInMemRowset(); }
  int32_t Fill(ovnCUDSRowset* source);
  // Unstable sort by the predicate; the predicate's first failure status
  // is returned.
  int32_t Sort(ovnCUDSSortPred* predicate);
  void Append(ovnCUDSRecord* record);
  int32_t GetCount() const { return static_cast<int32_t>(m_records.size()); }
  int32_t MoveFirst() override;
  int32_t MoveNext() override;

 private:
  ovnCRecordVector m_records;
  bool m_bEnumReady = false;
};

class ovnCUDSNoRowset : public ovnCUDSRowset {
 public:
  ovnCUDSNoRowset() : ovnCUDSRowset(0) {}
  int32_t MoveFirst() override { return 100002; }
  int32_t MoveNext() override { return 100002; }
  int32_t GetRecord(ovnCUDSRecord** out) override;
};

class ovnCUDSSingleRecordRowset : public ovnCUDSRowset {
 public:
  explicit ovnCUDSSingleRecordRowset(ovnCUDSRecord* record) : ovnCUDSRowset(0), m_pRecord(record) {}
  int32_t MoveFirst() override { return m_pRecord ? 0 : 100002; }
  int32_t MoveNext() override { return 100002; }
  int32_t GetRecord(ovnCUDSRecord** out) override;

 private:
  ovnCUDSRecordPtr m_pRecord;
};

// The rowset over a record's children held in memory under one reference.
typedef ovnCUDSRowsetOnSTL<ovnCRecordDeque> ovnCUDSDequeRowset;
