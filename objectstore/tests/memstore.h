// A small in-memory provider for record and query tests: tables keep rows by
// OID (each stored row a record object of its own), refuse duplicate unique
// keys, raise the read state on every write and delete, run
// PrepareRestriction like the real provider and honour the seek types the
// queries choose (equal, ranges, prefix on one key, by OID, the whole table
// after a skip count), scanning along the index away from the seek point.
// Tables count writes and deletes and keep the last restriction's seek and
// index; the database counts transactions and can fail its commit.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ovndblayout.h"
#include "ovnprovider.h"
#include "ovnquery.h"
#include "ovnrecord.h"
#include "ovnudsstatus.h"

namespace memstore {

// Walks a list of rows fixed when the rowset was opened, and runs the filter only as the caller
// moves. Rows written later do not appear, and deleted ones stay alive here because the list holds
// them. The records handed out are the table's stored rows, not copies.
class Rowset : public ovnCUDSRowset {
 public:
  // The call counter is a plain pointer that may be null. Whoever owns it must outlive the last
  // move.
  Rowset(std::vector<ovnCUDSRecordPtr> rows, ovnCUDSRecordFilter* filter, int32_t* filterCalls)
      : ovnCUDSRowset(0), m_rows(std::move(rows)), m_filter(filter), m_calls(filterCalls) {}
  int32_t MoveFirst() override {
    // Position -1 lies before the first row, so Step can advance first and serve both moves.
    // Starting over runs the filter again from the first row.
    m_pos = -1;
    return Step();
  }
  int32_t MoveNext() override { return Step(); }
  int32_t GetRecord(ovnCUDSRecord** out) override {
    *out =
        m_pos >= 0 && m_pos < static_cast<int32_t>(m_rows.size()) ? m_rows[m_pos].get() : nullptr;
    // Before the first move and after the end the out pointer is null. Otherwise the caller
    // receives a reference of its own and must release it.
    if (!*out) return UDS_S_NOMOREROWS;
    (*out)->_AddRef();
    return 0;
  }

 private:
  // Filter results decide the walk: 0 accepts the row, a negative status is returned at once,
  // UDS_S_REJECT_STOP ends the set, and other positive values skip the row.
  int32_t Step() {
    while (++m_pos < static_cast<int32_t>(m_rows.size())) {
      // Counts each row looked at, even when no filter is set.
      if (m_calls) ++*m_calls;
      const int32_t s = m_filter ? m_filter->Filter(m_rows[m_pos]) : 0;
      if (s == 0) return 0;
      if (s < 0) return s;
      if (s == UDS_S_REJECT_STOP) break;
    }
    // Needed after a stop, which leaves the loop in mid-list. With five rows and a stop at index 2
    // the position becomes 5, so GetRecord finds nothing and a further MoveNext cannot resume at
    // index 3.
    m_pos = static_cast<int32_t>(m_rows.size());
    return UDS_S_NOMOREROWS;
  }
  std::vector<ovnCUDSRecordPtr> m_rows;
  ovnCUDSObjectPtr<ovnCUDSRecordFilter> m_filter;
  int32_t* m_calls;
  int32_t m_pos = -1;
};

class Table : public ovnCUDSTable {
 public:
  Table(ovnCUDSDatabase* db, int32_t id, ovnCUDSContext* ctx) : ovnCUDSTable(db, id), m_ctx(ctx) {}
  // Narrows a copy of all rows in steps: prepare the restriction, then select by skip count, OID
  // or index. The filter is left to the rowset.
  int32_t OpenRowset(ovnCUDSRestriction* r, ovnCUDSRowset** out) override {
    *out = nullptr;
    if (r) {
      // Must run before the seek type and index are read, since preparing the restriction settles
      // both. A null restriction skips this and leaves lastSeek and lastIndex from the previous
      // call.
      const int32_t s = PrepareRestriction(r, m_ctx, GetTableId());
      if (s < 0) return s;
      lastSeek = r->GetSeekType();
      lastIndex =
          r->PeekIndexLayout() ? std::u16string(r->PeekIndexLayout()->GetName().c_str()) : u"";
    }
    std::vector<ovnCUDSRecordPtr> rows;
    // The map is ordered by OID, so a scan without an index returns rows in that order.
    for (auto& kv : m_rows) rows.push_back(kv.second);
    const bool keyed = r && (r->GetSeekType() == ovnSeekByOID ||
                             (r->PeekIndexLayout() && r->GetIndexPointCount() > 0));
    // The skip count applies only when neither OID nor index points select the rows. It is capped
    // at the row count: an offset of 10 over 3 rows erases 3.
    if (r && !keyed && r->GetStartOffset() > 0)
      rows.erase(
          rows.begin(),
          rows.begin() + std::min<size_t>(rows.size(), static_cast<size_t>(r->GetStartOffset())));
    if (r && r->GetSeekType() == ovnSeekByOID) {
      // Without a point the OID is 0, which no stored row has, so the result is empty.
      const int32_t oid =
          r->GetIndexPointCount() ? r->GetIndexPoint(0)->VariantGetAs<int32_t>() : 0;
      rows.erase(
          std::remove_if(rows.begin(), rows.end(), [&](auto& x) { return x->GetOID() != oid; }),
          rows.end());
    } else if (r && r->PeekIndexLayout() && r->GetIndexPointCount() > 0) {
      ovnCDbIndexLayout* index = r->PeekIndexLayout();
      const uint16_t key = index->GetKeyOrdinal(0);
      // Sorts by the index's first key alone. Being stable, it keeps rows with equal first keys in
      // OID order.
      std::stable_sort(rows.begin(), rows.end(), [&](auto& a, auto& b) {
        return VariantSortCompare(*a->GetField(key), *b->GetField(key)) < 0;
      });
      const ovnCStdVariant point = *r->GetIndexPoint(0);
      const ovnSeekType seek = r->GetSeekType();
      std::vector<ovnCUDSRecordPtr> kept;
      for (auto& row : rows) {
        // Compares as many keys as there are points, and only the equal seek uses the result. On
        // ByScoreAlt with points 5 and 100, equal needs Score 5 and Alt 100, while the range seeks
        // look at Score alone.
        bool all = true;
        for (int32_t k = 0; k < index->GetKeyCount() && k < r->GetIndexPointCount(); ++k)
          all =
              all && row->GetField(index->GetKeyOrdinal(k))->VariantCompare(*r->GetIndexPoint(k)) ==
                         ovnCmpEqual;
        const int32_t c = row->GetField(key)->VariantCompare(point);
        bool keep = false;
        switch (seek) {
          case ovnSeekEqual: keep = all; break;
          case ovnSeekLess: keep = c == ovnCmpLess; break;
          case ovnSeekLessEqual: keep = c == ovnCmpLess || c == ovnCmpEqual; break;
          case ovnSeekGreater: keep = c == ovnCmpGreater; break;
          case ovnSeekGreaterEqual: keep = c == ovnCmpGreater || c == ovnCmpEqual; break;
          case ovnSeekPrefix: {
            const ovnCStdVariant* f = row->GetField(key);
            // Both sides must be text before GetText is used. Calling rfind from position 0
            // matches only at the start, and compares exactly, case included.
            keep = f->VariantGetType() == stdvt_text && point.VariantGetType() == stdvt_text &&
                   std::u16string(f->GetText()).rfind(point.GetText(), 0) == 0;
            break;
          }
          default: keep = true;
        }
        if (keep) kept.push_back(row);
      }
      // Scans below a point run downwards from it: altitudes 10, 20 and 30 with less-or-equal 20
      // give 20, then 10.
      if (seek == ovnSeekLess || seek == ovnSeekLessEqual) std::reverse(kept.begin(), kept.end());
      rows = kept;
    }
    *out = new Rowset(rows, r ? r->PeekFilter() : nullptr, &filterCalls);
    (*out)->_AddRef();
    return 0;
  }
  int32_t WriteRecord(ovnCUDSRecord* record) override {
    // Checked before anything changes, so a refused write is not counted and a new record keeps
    // OID 0.
    if (HasDuplicateKey(record)) return UDS_E_DUPLICATEKEY;
    ++writes;
    ovnCUDSRecordPtr row;
    // OID 0 marks a record not yet stored. It receives the next OID and a separate row object, so
    // later unsaved edits to the caller's record do not reach the store.
    if (record->GetOID() == 0) {
      record->SetOID(s_nextOid++);
      row = ovnCUDSRecord::Create();
      row->BindToTable(this);
      row->SetOID(record->GetOID());
      m_rows[record->GetOID()] = row;
    } else {
      row = m_rows[record->GetOID()];
      if (!row) return UDS_E_INTERNAL;
    }
    // Ordinals start at 1. Copying only changed fields lets two record objects for one OID update
    // different fields without undoing each other's values.
    for (int32_t n = 1; n <= record->GetFieldCount(); ++n)
      if (record->IsFieldChanged(static_cast<uint16_t>(n)))
        row->SetField(static_cast<uint16_t>(n), *record->GetField(static_cast<uint16_t>(n)));
    m_ctx->UpdateRdState(GetTableId());
    return 0;
  }
  int32_t DeleteRecord(ovnCUDSRecord* record) override {
    ++deletes;
    // Erasing an OID that is not stored does nothing, but the delete is still counted and the read
    // state still rises.
    m_rows.erase(record->GetOID());
    m_ctx->UpdateRdState(GetTableId());
    return 0;
  }
  // Returns a borrowed pointer, or null for an unknown OID. Asking count first keeps the map's
  // index operator from inserting an empty row.
  ovnCUDSRecord* Row(int32_t oid) { return m_rows.count(oid) ? m_rows[oid].get() : nullptr; }
  size_t Size() const { return m_rows.size(); }

  std::map<int32_t, ovnCUDSRecordPtr> m_rows;
  ovnCUDSContext* m_ctx;
  ovnSeekType lastSeek = ovnSeekNone;
  std::u16string lastIndex;
  int32_t filterCalls = 0;
  int32_t writes = 0;
  int32_t deletes = 0;
  // Shared by all tables, so an OID is unique across them.
  static inline int32_t s_nextOid = 100;

 private:
  // Another stored row with the record's values in every key of a unique
  // index.
  bool HasDuplicateKey(ovnCUDSRecord* record) {
    ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
    if (!GetTableLayout(layout.Receive())) return false;
    ovnCUDSObjectPtr<ovnCDbIndexEnum> indexes;
    if (!layout->EnumIndexes(indexes.Receive())) return false;
    ovnCDbIndexLayout* raw = nullptr;
    while (indexes->Next(&raw)) {
      ovnCUDSObjectPtr<ovnCDbIndexLayout> index;
      // Attach takes over the reference that Next handed out, so each index is released at the end
      // of its turn.
      index.Attach(raw);
      if (!(index->GetFlags() & ovnIndexUnique)) continue;
      for (auto& kv : m_rows) {
        // A record being updated must not clash with its own stored row.
        if (kv.first == record->GetOID()) continue;
        bool same = true;
        for (int32_t k = 0; same && k < index->GetKeyCount(); ++k) {
          const uint16_t ord = index->GetKeyOrdinal(k);
          same = kv.second->GetField(ord)->VariantCompare(*record->GetField(ord)) == ovnCmpEqual;
        }
        if (same) return true;
      }
    }
    return false;
  }
};

class Database : public ovnCUDSDatabase {
 public:
  Database(ovnCUDSContext* ctx, ovnCDbLayout* layout) : ovnCUDSDatabase(ctx, layout), m_ctx(ctx) {}
  int32_t OpenTable(int32_t id, int32_t, ovnCUDSTable** out) override {
    // A table is created on first opening and the same object is returned from then on, which lets
    // its rows and counters persist between calls.
    auto& t = m_tables[id];
    if (!t) t = new Table(this, id, m_ctx);
    *out = t.get();
    (*out)->_AddRef();
    return 0;
  }
  int32_t BeginTrans() override {
    ++begins;
    SetInTransaction(true);
    return 0;
  }
  // A failing commit is still counted and still ends the transaction. Like Abort, it leaves the
  // rows as they were written, because no earlier state is kept.
  int32_t Commit() override {
    ++commits;
    SetInTransaction(false);
    return failCommit ? -5 : 0;
  }
  int32_t Abort() override {
    ++aborts;
    SetInTransaction(false);
    return 0;
  }
  uint64_t GetSessionHandle() override { return 7; }
  Table* GetTable(int32_t id) {
    ovnCUDSTable* t = nullptr;
    OpenTable(id, 1, &t);
    // Gives back the reference at once, so the result is borrowed and lasts only while m_tables
    // holds the table, that is until Drop.
    t->_Release();
    return static_cast<Table*>(t);
  }
  // Stored rows hold their table: break the cycle first.
  void Drop() {
    for (auto& t : m_tables) t.second->m_rows.clear();
    m_tables.clear();
  }
  std::map<int32_t, ovnCUDSObjectPtr<Table>> m_tables;
  ovnCUDSContext* m_ctx;
  int32_t begins = 0;
  int32_t commits = 0;
  int32_t aborts = 0;
  bool failCommit = false;
};

// Waypoint(Name text, Alt int, Score int) with indexes ByName (unique),
// ByAlt and the two-key ByScoreAlt; Position(WaypointId int, Lat double)
// bound to its waypoint by OID through reference 1 "Position"/"Waypoint".
enum : int32_t { kWaypoint = 1001, kPosition = 1002, kRefPos = 1 };

struct Store {
  Store() {
    // Restarting the counter gives every new store the same OIDs, beginning with 100, whatever ran
    // before.
    Table::s_nextOid = 100;
    layout = new ovnCDbLayout();
    ovnCUDSObjectPtr<ovnCDbTableLayout> wp(
        new ovnCDbTableLayout(layout, kWaypoint, u"Waypoint", 0));
    layout->RegisterTable(wp);
    wp->AddField(u"Name", CEVT_LPWSTR, 0, nullptr);
    wp->AddField(u"Alt", CEVT_I4, 0, nullptr);
    wp->AddField(u"Score", CEVT_I4, 0, nullptr);
    wp->AddIndex(1, u"ByName", ovnIndexUnique, nullptr);
    wp->AddIndex(2, u"ByAlt", 0, nullptr);
    ovnCUDSObjectPtr<ovnCDbIndexLayout> two;
    wp->AddIndex(3, u"ByScoreAlt", 0, two.Receive());
    // AddIndex set Score, field 3, as the first key, and this appends Alt, field 2. The order
    // matters because scans sort by the first key.
    two->AddKey(2);
    ovnCUDSObjectPtr<ovnCDbTableLayout> pos(
        new ovnCDbTableLayout(layout, kPosition, u"Position", 0));
    layout->RegisterTable(pos);
    pos->AddField(u"WaypointId", CEVT_I4, 0, nullptr);
    pos->AddField(u"Lat", CEVT_R8, 0, nullptr);
    ovnCUDSObjectPtr<ovnCDbIndexLayout> posIdx;
    pos->AddIndex(1, u"ByWaypoint", 0, posIdx.Receive());
    wp->AddRef(nullptr, posIdx, kRefPos, u"Position", u"Waypoint", ovnRefCheckOnDelete, nullptr);
    ctx = new ovnCUDSContext();
    db = new Database(ctx, layout);
    ctx->AttachDatabase(db);
  }
  ~Store() {
    // Rows are dropped first, while the context and layout still exist. The layout is cleared
    // last, which breaks its own cycles before the final release.
    db->Drop();
    db.Release();
    ctx.Release();
    layout->Clear();
    layout.Release();
  }
  ovnCUDSRecordPtr New(int32_t table) {
    ovnCUDSObjectPtr<ovnCUDSObject> o;
    ctx->InternalCreateObject(table, o.Receive());
    return ovnCUDSRecordPtr(static_cast<ovnCUDSRecord*>(o.get()));
  }
  ovnCUDSRecordPtr Waypoint(const char16_t* name, int32_t alt, int32_t score = 0) {
    ovnCUDSRecordPtr r = New(kWaypoint);
    ovnCStdVariant v;
    v.VariantSetString(name, true);
    r->SetField(1, v);
    // Lets go of the text before the variant is reused for numbers.
    v.VariantClear();
    v.VariantSetInt32(alt);
    r->SetField(2, v);
    v.VariantSetInt32(score);
    r->SetField(3, v);
    // The status is not passed on, so a test of a refused write has to check the table or the
    // record instead.
    r->Write();
    return r;
  }
  ovnCUDSRecordPtr Position(ovnCUDSRecord* wp, double lat) {
    ovnCUDSRecordPtr r = New(kPosition);
    ovnCStdVariant v;
    // The waypoint must have been written already, or its OID is still 0 and the position points
    // at nothing.
    v.VariantSetInt32(wp->GetOID());
    r->SetField(1, v);
    v.VariantSetDouble(lat);
    r->SetField(2, v);
    r->Write();
    return r;
  }
  // Field 1 (a text or number) of every record the query lets through.
  std::vector<std::string> Names(int32_t table, ovnCUDSQuery* query, int32_t* status = nullptr) {
    std::vector<std::string> out;
    ovnCUDSObjectPtr<ovnCUDSRowset> rs;
    int32_t s = ctx->OpenRowset(table, query, rs.Receive());
    if (s == 0) {
      // A walk that runs to its end leaves UDS_S_NOMOREROWS in s, so that value, not 0, is what
      // status reports for a complete listing.
      for (s = rs->MoveFirst(); s == 0; s = rs->MoveNext()) {
        ovnCUDSRecordPtr r;
        rs->GetRecord(r.Receive());
        // Waypoints answer with their name in field 1. For other tables field 2 is read, so a
        // position gives its latitude.
        const ovnCStdVariant* f = r->GetField(table == kWaypoint ? 1 : 2);
        if (f->VariantGetType() == stdvt_text) {
          std::string n;
          // Narrows each unit to one char, which keeps only ASCII names intact.
          for (const char16_t* p = f->GetText(); *p; ++p) n += static_cast<char>(*p);
          out.push_back(n);
        } else {
          // The cast cuts off the fraction, so 47.9 is listed as "47".
          out.push_back(std::to_string(static_cast<int>(f->VariantGetAs<double>())));
        }
      }
    }
    if (status) *status = s;
    return out;
  }
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  ovnCUDSObjectPtr<ovnCUDSContext> ctx;
  ovnCUDSObjectPtr<Database> db;
};

}  // namespace memstore
