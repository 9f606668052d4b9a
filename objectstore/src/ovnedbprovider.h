// Device-database provider of the object store: the database, table, rowset,
// scans, record fetcher, handle holders, stream, extractor, unmount holder
// and cursor cache over the storage access API (Uda calls). Every table of
// the layout is one device database of a mounted volume; a failed storage
// call becomes a status through EdbStatusFromLastError.
//
// Ownership: a database owns its cursor cache and its table map (tables
// hold their database back; Close breaks that cycle). Cursors are shared as
// ovnCUDSHandle objects by the cache, rowsets, scans and fetchers; the
// storage handle closes with the last reference. One thread uses a database
// and everything reached through it at a time; clones serve other threads.
#pragma once

#include <ce/cedb.h>
#include <ce/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <lodeaccess/uda.h>

#include "ovninit.h"
#include "ovnextractor.h"
#include "ovnprovider.h"
#include "ovnquery.h"
#include "ovnrecord.h"
#include "ovnstring.h"
#include "ovnudsobject.h"

class ovnCEdbDatabase;
class ovnCEdbTable;
class ovnCUdaContext;

// Source of object identifiers for a seek by identifier: each Next gives
// the following identifier; false (or a null value or 0) ends the seek.
class IUDSEnumVariant {
 public:
  virtual ~IUDSEnumVariant() = default;
  virtual bool Next(ovnCStdVariant* out) = 0;
};

// Holder of a storage handle (cursor or stream). A rowset clears `free`
// while it uses the cursor; the cursor cache hands out free cursors only.
class ovnCUDSHandle : public ovnCUDSObject {
 public:
  explicit ovnCUDSHandle(HANDLE handle) : m_hHandle(handle) {}
  // Closes the handle unless it is -1 or 0.
  ~ovnCUDSHandle() override;
  HANDLE GetHandle() const { return m_hHandle; }
  bool IsFree() const { return m_bFree; }
  void SetFree(bool free) { m_bFree = free; }

 private:
  bool m_bFree = true;
  HANDLE m_hHandle;
  uint32_t m_dwValue = 0;
};

// Long byte field (property type 100) of the current record as a stream.
class ovnCEdbStream : public ovnCUDSDBStream {
 public:
  explicit ovnCEdbStream(ovnCUDSHandle* handle) : m_pHandle(handle) {}
  int32_t Write(const void* data, uint32_t size, uint32_t* written) override;
  int32_t Read(void* data, uint32_t size, uint32_t* read) override;
  // Origin 0 start, 2 end, any other value the current position.
  int32_t Seek(ovnSeekOrigin origin, int32_t offset, int32_t* position) override;
  int32_t SetSize(uint32_t size) override;
  int32_t SaveChanges() override;

 private:
  ovnCUDSObjectPtr<ovnCUDSHandle> m_pHandle;
};

class ovnCEdbExtractor : public ovnCUDSExtractor {
 public:
  explicit ovnCEdbExtractor(HANDLE handle) : ovnCUDSExtractor(handle) {}
  ~ovnCEdbExtractor() override;
  // Fetch result codes of the storage layer as statuses: 0 -> 0, 1 -> -65590,
  // 2 -> 100002, 3 -> -65591, 4 -> -65593, 5 -> -65589, others -> -65559.
  static int32_t MapFetchResult(uint32_t result);
  int32_t Fetch(void* buffer, uint32_t size, uint32_t* records) override;
  // -65589 in the PC build.
  int32_t Reset() override;
  // -65589 in the PC build.
  int32_t Update(uintptr_t buffer, uint32_t size, uint32_t records) override;
  // The storage call's boolean; a second Close answers 0.
  int32_t Close() override;
};

// Unmounts its volume when the last database object that shares it goes.
class ovnCEdbUnmount : public ovnCUDSObject {
 public:
  explicit ovnCEdbUnmount(const CEGUID& volume) : m_guid(volume) {}
  ~ovnCEdbUnmount() override;
  const CEGUID& GetGuid() const { return m_guid; }

 private:
  CEGUID m_guid;
};

// Open database handles per (table id, sort index id), oldest evicted first
// when a positive limit is exceeded.
class ovnCEdbCursorCache : public ovnCUDSObject {
 public:
  explicit ovnCEdbCursorCache(ovnCEdbDatabase* database) : m_pDatabase(database) {}
  ~ovnCEdbCursorCache() override { Clear(); }
  // True when stored, or when the context denies caching (nothing stored);
  // false with limit 0.
  bool Add(int32_t tableId, int32_t sortIndexId, ovnCUDSHandle* handle);
  // The first free handle of the key with one reference.
  bool Find(int32_t tableId, int32_t sortIndexId, ovnCUDSHandle** out);
  // The same without a reference: good until the cache next changes.
  ovnCUDSHandle* Peek(int32_t tableId, int32_t sortIndexId) const;
  // Negative stores -1 (unlimited), 0 turns caching off. A lowered limit
  // evicts the oldest entries down to it.
  void SetLimit(int32_t limit);
  int32_t GetLimit() const { return m_nLimit; }
  void Clear() { m_entries.clear(); }
  int32_t GetCount() const { return static_cast<int32_t>(m_entries.size()); }
  void Unbind() { m_pDatabase = nullptr; }

 private:
  struct Entry {
    ovnCUDSObjectPtr<ovnCUDSHandle> handle;
    uint32_t sequence;
  };
  static uint64_t Key(int32_t tableId, int32_t sortIndexId) {
    return static_cast<uint64_t>(static_cast<uint32_t>(tableId)) << 32 |
           static_cast<uint32_t>(sortIndexId);
  }
  void EvictOldest();

  ovnCEdbDatabase* m_pDatabase;  // not counted: the database owns the cache
  std::multimap<uint64_t, Entry> m_entries;
  int32_t m_nLimit = -1;
  uint32_t m_nSequence = 0;
};

// Reads the record under the cursor: the context's read buffer when one is
// set (and bit 0x01 of the read flags is clear), else a buffer of the
// storage layer or of the memory pool (`owned` true). Returns the record's
// object id, 0 on failure (the last error tells why). `knownProvider`, when
// given, keeps the cursor's provider id across reads (negative: not asked
// yet); a cursor's provider never changes.
CEOID EdbReadRecord(ovnCEdbDatabase* database, HANDLE cursor, int32_t readFlags, uint16_t* count,
                    CEPROPID* ids, uint8_t** buffer, uint32_t* size, bool* owned,
                    int32_t* providerId, int32_t* knownProvider = nullptr);

class ovnCEdbDatabase : public ovnCUDSDatabase {
 public:
  ovnCEdbDatabase(ovnCUDSContext* context, ovnCDbLayout* layout);
  ~ovnCEdbDatabase() override;

  // Mounts "folder\volume" (created when missing, anew with flag 0x80) and
  // opens a storage session.
  int32_t Open(const ovnCUDSInit& params, ovnCUdaContext* connection) override;
  // A second database object on the same volume with a session of its own.
  int32_t Clone(ovnCUDSContext* context, ovnCUDSDatabase** out) override;
  bool IsOpened() const override { return m_bOpened; }
  // Aborts an open transaction, closes the session, forgets cursors and
  // tables and drops this object's share of the volume. Always 0.
  int32_t Close() override;

  int32_t OpenTable(int32_t tableId, int32_t flags, ovnCUDSTable** out) override;
  // While another database object of the same volume (a clone, another
  // thread's) holds a transaction, waits for its end up to the write wait;
  // still held then: -1460 (the storage's time-out).
  int32_t BeginTrans() override;
  int32_t Commit() override;
  int32_t Abort() override;
  int32_t GetDBID(int32_t kind, ovnDBID* out) override;
  uint64_t GetSessionHandle() override;
  // An ovnCQSRowset over this database (quick-spell prefix search).
  int32_t OpenQuickSpellRowset(const char16_t* text, ovnCUDSObjectTypes* types,
                               ovnCUDSRowset** out) override;
  int32_t Flush() override;
  bool NotifyVolumeOpened(int32_t status) override;
  CEGUID* GetVolumeGuid() override { return &m_guid; }

  // How long a BeginTrans waits for another session's transaction on the
  // same volume, in milliseconds, for every database object.
  static constexpr int32_t kDefaultWriteWaitMs = 10000;
  static void SetWriteWait(int32_t ms);
  static int32_t GetWriteWait();

  HANDLE GetSession() const { return m_hSession; }
  void CopyVolumeGuid(CEGUID* out) const { *out = m_guid; }
  bool FindTable(int32_t tableId, ovnCEdbTable** out);
  // The open table object of that id, without a reference (the database
  // holds it until it closes); null when none is open.
  ovnCEdbTable* PeekTable(int32_t tableId) const {
    auto it = m_tables.find(tableId);
    return it == m_tables.end() ? nullptr : it->second.get();
  }
  void AddTable(int32_t tableId, ovnCEdbTable* table);
  // Forgets the table object of that id (a conversion that rolled back).
  void RemoveTable(int32_t tableId) { m_tables.erase(tableId); }
  // Drops the name-to-id answers of FindDatabaseOid: databases were
  // created, dropped or renamed.
  void ForgetDatabaseNames() { m_names.clear(); }
  // The time of BeginTrans inside a transaction, else the current local
  // time (stored as the new transaction time).
  void GetTransactionTime(FILETIME* out);
  // 0 with the id, 100001 when the volume has no database of that name.
  int32_t FindDatabaseOid(const char16_t* name, CEOID* out);
  bool GetCursorCache(ovnCEdbCursorCache** out);
  ovnCEdbCursorCache* PeekCursorCache() const { return m_pCursorCache.get(); }

  // The owning context's read buffer and cursor caching switch; without a
  // context there is no buffer and caching is allowed.
  void EnableRdBuffer(uint32_t size);
  void GetRdBuffer(uint32_t* size, uint8_t** buffer) const;
  void DenyCursorCaching(bool deny);
  bool IsCursorCachingDenied() const;

 private:
  void SetTransactionTimeNow();

  ovnCUDSObjectPtr<ovnCEdbUnmount> m_pUnmount;
  ovnCUDSObjectPtr<ovnCEdbCursorCache> m_pCursorCache;
  CEGUID m_guid{};
  HANDLE m_hSession = INVALID_HANDLE_VALUE;
  bool m_bOpened = false;
  FILETIME m_ftTransaction{};
  ovnDBID m_dbidCache{};
  std::map<int32_t, ovnCUDSObjectPtr<ovnCEdbTable>> m_tables;
  std::map<std::u16string, CEOID> m_names;
};

// One table of the layout as one device database of the volume.
class ovnCEdbTable : public ovnCUDSTable {
 public:
  enum ChangeKind : int32_t { kUpdate = 0, kInsert = 1, kDelete = 2 };

  ovnCEdbTable(ovnCEdbDatabase* database, int32_t tableId, CEOID dbOid = 0)
      : ovnCUDSTable(database, tableId), m_oidDatabase(dbOid) {}

  int32_t OpenRowset(ovnCUDSRestriction* restriction, ovnCUDSRowset** out) override;
  // Outside a transaction the Root record, the property write and the
  // read-back run in one transaction of their own: all or nothing.
  int32_t WriteRecord(ovnCUDSRecord* record) override;
  // Removes the record's Root record too.
  int32_t DeleteRecord(ovnCUDSRecord* record) override;
  int32_t UpdateDatabaseInfo(bool withoutSortOrders) override;
  int32_t CreateExtractor(ovnExtractorFormat format, uint32_t* fields, uint32_t count,
                          ovnCUDSExtractor** out) override;

  // Finds or creates the device database; registers the table with its
  // database. Open flag 1 skips the structure check.
  int32_t Open(int32_t flags);
  int32_t OpenCursor(bool fresh, int32_t indexId, ovnCUDSHandle** out);
  int32_t OpenSharedCursor(int32_t indexId, ovnCUDSHandle** out) {
    return OpenCursor(false, indexId, out);
  }
  // The shared cursor for one call that opens no other cursor: the cached
  // one without a reference, else one opened into `owned`. Null with the
  // status in `status` when none opens.
  ovnCUDSHandle* PeekSharedCursor(int32_t indexId, ovnCUDSObjectPtr<ovnCUDSHandle>& owned,
                                  int32_t* status);
  int32_t FillDatabaseInfo(CEDBASEINFOEX* info, bool withSortOrders);
  int32_t FillSortOrder(ovnCDbIndexLayout* index, SORTORDERSPECEX* sort);
  // Pool-allocated list, freed by the caller with ovnPoolFree.
  static bool BuildPropertySpecs(ovnCDbTableLayout* layout, uint16_t* count, CEPROPSPEC** out);
  int32_t UpdateObjectRoot(ovnCUDSRecord* record, ChangeKind kind);
  int32_t GetProviderCaps(HANDLE handle, int32_t* caps);
  CEOID GetDatabaseOid() const { return m_oidDatabase; }
  ovnCEdbDatabase* PeekEdbDatabase() const { return static_cast<ovnCEdbDatabase*>(PeekDatabase()); }
  // The record of `table` with that object id (a seek by id); -65557 when
  // there is none.
  static int32_t GetObjectListEntry(ovnCEdbDatabase* database, CEOID oid, int32_t tableId,
                                    ovnCUDSRecord** out);
  // The layout this (Root) table last found to have the standard Root
  // fields; held, so that no other layout can take its address.
  ovnCDbTableLayout* PeekCheckedRootLayout() const { return m_checkedRootLayout.get(); }
  void SetCheckedRootLayout(ovnCDbTableLayout* layout) { m_checkedRootLayout = layout; }

  // --- structure check and conversion (edb_convert.cpp) ---
  typedef std::map<CEPROPID, std::u16string> PropMap;     // stored id -> name
  typedef std::map<std::u16string, CEPROPID> NewPropMap;  // name -> layout id
  typedef std::map<CEOID, CEOID> OidMap;                  // old -> new record id
  // Compares the stored properties and sort orders with the layout:
  // changed fields convert the table, changed indexes only replace the
  // sort orders.
  int32_t CheckStructure();
  // Descriptions of the stored database; `specs` (with its name buffers) is
  // freed by the caller with FreeDatabaseInfo.
  int32_t ReadDatabaseInfo(bool shared, CEDBASEINFOEX* info, uint16_t* count, CEPROPSPEC** specs);
  static void FreeDatabaseInfo(CEPROPSPEC* specs, uint16_t count);
  static bool PropertyMatchesField(const CEPROPSPEC& prop, const ovnCDbFieldLayout* field);
  // Key count and key ordinals only; flags and types are not compared.
  static bool SortOrderMatchesIndex(const SORTORDERSPECEX& sort, const ovnCDbIndexLayout* index);
  // All or nothing: on failure the old database, its name and the foreign
  // keys of other tables are as before and no temporary database is left.
  int32_t ConvertTable(const PropMap& old, ovnCDbTableLayout* layout);
  int32_t CopyRecords(const NewPropMap& created, const PropMap& old, ovnCDbTableLayout* layout,
                      ovnCUDSHandle* source, HANDLE target, OidMap* ids);
  static void FillDefaults(ovnCStdVariant* values, uint16_t count, ovnCDbTableLayout* layout);
  // Rewrites the keys other tables hold by object id of this table's records.
  int32_t RemapReferences(const OidMap& ids, ovnCDbTableLayout* layout);

 private:
  int32_t ConvertTableSteps(const PropMap& old, ovnCDbTableLayout* layout);
  int32_t WriteRecordInner(ovnCUDSRecord* record);
  int32_t DeleteObjectRoot(ovnCUDSRecord* record);

  CEOID m_oidDatabase;
  int32_t m_nProviderCaps = -1;
  ovnCUDSObjectPtr<ovnCDbTableLayout> m_checkedRootLayout;
};

// Positions a cursor on the next candidate row.
class ovnBCEdbRowsetScroll : public ovnCUDSObject {
 public:
  ovnBCEdbRowsetScroll(ovnCUDSHandle* cursor, ovnCUDSRestriction* restriction)
      : m_pRestriction(restriction), m_pCursor(cursor) {}
  virtual int32_t SeekFirst() = 0;
  virtual int32_t SeekNext() = 0;
  // The storage seek that SeekNext is (CEDB_SEEK_CURRENT by 1 or
  // CEDB_SEEK_VALUENEXTEQUAL), so that a walk can take its next rows in
  // batches; 0 for a scan whose steps are seeks of their own.
  virtual uint32_t StepSeekType() const { return 0; }
  // The one record id a seek by id looks for, so that its row can come
  // with the seek; false for other scans.
  virtual bool SingleOid(int32_t*) const { return false; }

 protected:
  // 0 when a row was reached, else the status of the last error.
  int32_t Seek(uint32_t code, uintptr_t value, uint16_t count);
  ovnCUDSObjectPtr<ovnCUDSRestriction> m_pRestriction;
  ovnCUDSObjectPtr<ovnCUDSHandle> m_pCursor;
};

class ovnCEdbTableScan : public ovnBCEdbRowsetScroll {
 public:
  ovnCEdbTableScan(ovnCUDSHandle* cursor, ovnCUDSRestriction* restriction);
  int32_t SeekFirst() override;
  int32_t SeekNext() override;
  uint32_t StepSeekType() const override { return CEDB_SEEK_CURRENT; }

 private:
  int32_t m_nSkip;
};

class ovnCEdbFkScan : public ovnBCEdbRowsetScroll {
 public:
  using ovnBCEdbRowsetScroll::ovnBCEdbRowsetScroll;
  int32_t SeekFirst() override;
  int32_t SeekNext() override;
  uint32_t StepSeekType() const override { return CEDB_SEEK_VALUENEXTEQUAL; }
};

class ovnCEdbPkSeek : public ovnBCEdbRowsetScroll {
 public:
  using ovnBCEdbRowsetScroll::ovnBCEdbRowsetScroll;
  int32_t SeekFirst() override;
  int32_t SeekNext() override;
  bool SingleOid(int32_t* oid) const override;
};

class ovnCEdbRangeScan : public ovnBCEdbRowsetScroll {
 public:
  using ovnBCEdbRowsetScroll::ovnBCEdbRowsetScroll;
  ~ovnCEdbRangeScan() override;
  int32_t SeekFirst() override;
  int32_t SeekNext() override;
  uint32_t StepSeekType() const override { return CEDB_SEEK_CURRENT; }

 private:
  CEPROPVAL* m_pValues = nullptr;
  uint16_t m_nValues = 0;
  int32_t m_nDirection = 1;
};

class ovnCEdbStringPrefixScan : public ovnBCEdbRowsetScroll {
 public:
  using ovnBCEdbRowsetScroll::ovnBCEdbRowsetScroll;
  ~ovnCEdbStringPrefixScan() override;
  int32_t SeekFirst() override;
  int32_t SeekNext() override;
  uint32_t StepSeekType() const override { return CEDB_SEEK_VALUENEXTEQUAL; }

 private:
  CEPROPVAL* m_pValue = nullptr;
};

// Reads the row under a cursor into a record.
class ovnBCRecFetch : public ovnCUDSObject {
 public:
  virtual int32_t Fetch(ovnCUDSRecord** out) = 0;
  // The current row's stored values without a record; -65538 when the
  // fetcher can only make records.
  virtual int32_t ReadRow(ovnCUDSRowValues*) { return UDS_E_NOTIMPL; }
  // True when the row ReadRow read stays valid until Fetch or Reset
  // whatever else reads meanwhile (its values are not in a shared buffer).
  virtual bool KeepsRow() const { return false; }
  virtual void Reset() = 0;
  virtual void SetOptions(int32_t) {}
  virtual void SetContext(ovnCUDSContext*) {}
};

// Rows of a walk that the storage handed over ahead of its steps
// (UdaReadNextRecords), good while the process's change count stands.
struct ovnEdbNextRows {
  std::vector<UdaNextRecord> rows;
  size_t next = 0;  // the first not served yet
  // The process's change count and that of the rows' volume (when the
  // storage counts one) as the rows were read; the first moves on as
  // other volumes change while the second stands.
  mutable uint64_t stamp = 0;
  uint64_t volumeStamp = 0;
  bool volumeKnown = false;
  int32_t provider = -1;
};

class ovnCEdbRecFetch : public ovnBCRecFetch {
 public:
  ovnCEdbRecFetch(ovnCUDSHandle* cursor, ovnCEdbTable* table, ovnCUDSRestriction* restriction,
                  int32_t options)
      : m_nOptions(options), m_pRestriction(restriction), m_pTable(table), m_pCursor(cursor) {}
  ~ovnCEdbRecFetch() override;
  // The current row's record; made from the row ReadRow read, if any.
  int32_t Fetch(ovnCUDSRecord** out) override;
  // Reads the current row's values without making its record; they stay
  // valid until Fetch or Reset. 0, or the storage's failure.
  int32_t ReadRow(ovnCUDSRowValues* row) override;
  bool KeepsRow() const override { return m_bRowRead && m_row.owned; }
  // Keeps the record object for the next row when nobody else holds it.
  void Reset() override;
  void SetOptions(int32_t options) override { m_nOptions = options; }
  void SetContext(ovnCUDSContext* context) override;
  // Makes a row handed over ahead the current row, as ReadRow would have
  // read it (its buffer becomes this fetcher's); an entry whose read
  // failed makes ReadRow fail the same way.
  void TakeRow(const UdaNextRecord& entry, int32_t provider);
  // Whether the current row came so and is not yet in a record.
  bool HoldsTakenRow() const { return m_bRowRead && m_bTaken; }
  // Gives back the blocks of rows let go since the last call (the rowset
  // calls it before it reads more rows, and when it ends).
  void GiveBackBlocks();

 private:
  // A row read but not yet given to a record.
  struct PendingRow {
    uint8_t* buffer = nullptr;
    uint16_t count = 0;
    bool owned = false;
    int32_t provider = -1;
    CEOID oid = 0;
  };
  void FreePendingRow();
  // A lent block nobody holds any more, given back with the others of its
  // batch (one storage call for them, not one a row).
  void GiveBackLater(void* block, int32_t provider);

  ovnCUDSObjectPtr<ovnCUDSRecord> m_pRecord;
  // Blocks waiting to go back, all of provider m_nBlocksProvider.
  std::vector<void*> m_blocks;
  int32_t m_nBlocksProvider = -1;
  ovnCUDSObjectPtr<ovnCDbTableLayout> m_pLayout;
  PendingRow m_row;
  bool m_bRowRead = false;
  // The current row came from TakeRow; its read's error, if any.
  bool m_bTaken = false;
  DWORD m_dwTakenError = 0;
  int32_t m_nOptions;
  uint16_t m_nProps = 0;
  int32_t m_nProvider = -1;  // the cursor's provider id, once asked
  CEPROPID* m_pPropIds = nullptr;
  ovnCUDSObjectPtr<ovnCUDSRestriction> m_pRestriction;
  ovnCUDSObjectPtr<ovnCEdbTable> m_pTable;
  ovnCUDSObjectPtr<ovnCUDSHandle> m_pCursor;
  bool m_bFetched = false;
};

// Cursor over one table: a scan positions, the fetcher reads, the
// restriction's filter accepts or rejects.
class ovnCEdbRowset : public ovnCUDSRowset {
 public:
  explicit ovnCEdbRowset(ovnCEdbTable* table) : ovnCUDSRowset(12), m_pTable(table) {}
  ovnCEdbRowset(ovnCEdbTable* table, ovnCUDSRestriction* restriction)
      : ovnCUDSRowset(0), m_pRestriction(restriction), m_pTable(table) {}
  ~ovnCEdbRowset() override;

  int32_t Initialize();
  int32_t MoveFirst() override;
  int32_t MoveNext() override;
  int32_t GetRecord(ovnCUDSRecord** out) override;
  int32_t RemoveAll() override;
  int32_t OpenStream(int32_t ordinal, uint32_t mode, ovnCUDSDBStream** out) override;
  int32_t SetOptions(int32_t options) override;
  bool SetKeySearchCriteria(int32_t criteria) override;
  bool BindToContext(ovnCUDSContext* context) override;
  uint32_t GetRowsHeldAhead() const override;
  // 0 accepted, 100020 rejected, 100021 rejected and nothing later matches.
  virtual int32_t FilterCurrentRecord();
  ovnCUDSHandle* PeekCursor() const { return m_pCursor.get(); }

 private:
  // The scan's next step: from the rows handed over ahead while they hold,
  // else a batch of them, else the scan's own seek.
  int32_t StepNext();
  // The scan's first seek, with its row where the storage can.
  int32_t SeekFirstRow();
  // Whether the storage lends the rows it reads, so that they can come
  // with the seeks (the provider to free them by known then).
  bool CanTakeRows();
  // Puts the storage cursor back on the current row when rows handed over
  // ahead are left (or only forgets them with `rewind` false); those go.
  int32_t DropNextRows(bool rewind);
  // The change counts just before rows are read, and whether rows read then
  // still hold what a read would give: nothing changed their volume.
  void StampHeldRows();
  bool HeldRowsStand() const;
  ovnEdbNextRows m_next;
  // Rows the next batch takes; 0 once the storage has said it hands over
  // none.
  uint32_t m_nBatch = 8;
  ovnCUDSObjectPtr<ovnCUDSRestriction> m_pRestriction;
  ovnCUDSObjectPtr<ovnCUDSContext> m_pContext;
  ovnCUDSObjectPtr<ovnBCRecFetch> m_pFetcher;
  ovnCUDSObjectPtr<ovnCEdbTable> m_pTable;
  ovnCUDSObjectPtr<ovnCUDSHandle> m_pCursor;
  ovnCUDSObjectPtr<ovnBCEdbRowsetScroll> m_pScan;
  // The cursor is this rowset's own and the storage runs the filter's
  // certain rejections on it.
  bool m_bStorageTest = false;
  // Its scan seeks records by id (ovnCEdbPkSeek).
  bool m_bSeeksById = false;
  // The storage holds the filter's range stop for this rowset's walk.
  bool m_bReadAheadStop = false;
  bool GetStorageRejectTest(std::vector<UdaRowTerm>& terms);
  // Hands the filter's range stop (or none) to the storage before a walk.
  void SetReadAheadStop();
};

// Writes formatted text to the library's trace file when one is set, and
// flushes it. The sink is process-wide; null turns tracing off.
typedef void (*ovnTraceSink)(const char* text);
void ovnSetTraceSink(ovnTraceSink sink);
void ovnTraceWrite(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text of a signed value in a radix (2..36), "-" before negative values.
void ovnIntToString(ovnstring_t& out, int32_t value, int32_t radix);
