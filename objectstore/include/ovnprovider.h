// Provider model of the object store as the record layer sees it: the
// abstract database, table and rowset, the scoped transaction, change
// notifications and the store context's record-side services (forest
// manager, field array cache, read states, sync-log id map, table status).
//
// The device-database provider implements the abstract classes; tests use
// small in-memory doubles. Objects are reference counted (ovnCUDSObject);
// a context and everything reached through it is used by one thread at a
// time, guarded by the context's lock where callers share it.
#pragma once

#include <ce/cedb.h>

#include <cstdint>
#include <map>
#include <vector>

#include "ovndblayout.h"
#include "ovnstream.h"
#include "ovnstring.h"
#include "ovnsync.h"
#include "ovnudsobject.h"
#include "ovnudsstatus.h"

class ovnCUDSContext;
class ovnCUDSRecord;
class ovnCUDSRestriction;
class ovnCUDSRowset;
class ovnCUDSTable;
class ovnCUDSQuery;
class ovnCFieldArrayCache;
class ovnCUDSErrorInfo;
class ovnCUDSExtractor;
class ovnCUDSInit;
class ovnCUDSObjectTypes;
class ovnCUDSRowsetCache;
class ovnCUdaContext;

// Identifier of a store's database: its volume identifier.
typedef CEGUID ovnDBID;
// Record layout of a bulk extractor (0 or 1, the storage layer's modes).
typedef int32_t ovnExtractorFormat;

// Storage access hooks. The storage access provider's exports are bound
// here when the library is wired to a back end; unbound, a remove-children
// call reports "no provider did it" and attached record memory goes back to
// the memory pool.
typedef int32_t (*ovnUdaRemoveChildrenFn)(uint64_t storageHandle, const char16_t* tableName,
                                          int32_t ownerOid);
typedef void (*ovnUdaFreeRecordMemoryFn)(const ovnDBID* dbid, int32_t storageTag, void* values);
void ovnSetStorageHooks(ovnUdaRemoveChildrenFn removeChildren,
                        ovnUdaFreeRecordMemoryFn freeRecordMemory);
int32_t ovnUdaRemoveChildren(uint64_t storageHandle, const char16_t* tableName, int32_t ownerOid);
void ovnUdaFreeRecordMemory(const ovnDBID* dbid, int32_t storageTag, void* values);
// Several blocks of one storage tag in one call (a rowset's recycled rows);
// unbound, each goes back as ovnUdaFreeRecordMemory gives it.
typedef void (*ovnUdaFreeRecordMemoriesFn)(const ovnDBID* dbid, int32_t storageTag,
                                           void* const* values, size_t count);
void ovnSetStorageBatchFreeHook(ovnUdaFreeRecordMemoriesFn freeRecordMemories);
void ovnUdaFreeRecordMemories(const ovnDBID* dbid, int32_t storageTag, void* const* values,
                              size_t count);
// Fills the values that a row the storage handed out left unread (field
// `ordinal` asked for); false when they cannot be read (or no storage hook
// is set).
typedef bool (*ovnUdaLoadRecordFieldsFn)(const ovnDBID* dbid, int32_t storageTag, void* values,
                                         uint16_t ordinal);
void ovnSetLoadFieldsHook(ovnUdaLoadRecordFieldsFn loadFields);
bool ovnUdaLoadRecordFields(const ovnDBID* dbid, int32_t storageTag, void* values,
                            uint16_t ordinal);

class ovnCUDSDatabase : public ovnCUDSObject {
 public:
  // The context is not counted: it owns the database.
  ovnCUDSDatabase(ovnCUDSContext* context, ovnCDbLayout* layout);
  ~ovnCUDSDatabase() override;

  // Mounting, cloning and closing belong to a provider over storage; the
  // base answers -65538 (in-memory providers need none of them).
  virtual int32_t Open(const ovnCUDSInit& params, ovnCUdaContext* connection);
  // A second database object for `context` on the same store.
  virtual int32_t Clone(ovnCUDSContext* context, ovnCUDSDatabase** out);
  virtual bool IsOpened() const { return false; }
  virtual int32_t Close() { return UDS_E_NOTIMPL; }
  // Table of an id; `flags` is passed as 1 by the record layer. The table
  // comes back with one reference.
  virtual int32_t OpenTable(int32_t tableId, int32_t flags, ovnCUDSTable** out) = 0;
  virtual int32_t BeginTrans() = 0;
  virtual int32_t Commit() = 0;
  virtual int32_t Abort() = 0;
  // `text` arrives lowercased.
  virtual int32_t OpenQuickSpellRowset(const char16_t* text, ovnCUDSObjectTypes* types,
                                       ovnCUDSRowset** out);
  virtual int32_t GetDBID(int32_t kind, ovnDBID* out);
  // The storage session handle that UdaRemoveChildren takes.
  virtual uint64_t GetSessionHandle() = 0;
  virtual int32_t Flush() { return UDS_E_NOTIMPL; }
  virtual bool NotifyVolumeOpened(int32_t) { return false; }
  // Null while no volume is mounted.
  virtual CEGUID* GetVolumeGuid() { return nullptr; }

  bool GetContext(ovnCUDSContext** out);
  bool GetLayout(ovnCDbLayout** out);
  ovnCDbLayout* PeekLayout() const { return m_pLayout.get(); }
  bool IsInTransaction() const { return m_bInTransaction; }
  // The owning context, not counted; null once the context is gone.
  ovnCUDSContext* PeekContext() const { return m_pContext; }
  void ForgetContext() { m_pContext = nullptr; }
  // The identifier the field arrays of this database's records point at.
  const ovnDBID* GetDBIDPtr() const { return &m_dbid; }

 protected:
  void SetInTransaction(bool on) { m_bInTransaction = on; }
  ovnDBID m_dbid{};

 private:
  ovnCUDSContext* m_pContext;
  bool m_bInTransaction;
  ovnCUDSObjectPtr<ovnCDbLayout> m_pLayout;
};

class ovnCUDSTable : public ovnCUDSObject {
 public:
  ovnCUDSTable(ovnCUDSDatabase* database, int32_t tableId);
  ~ovnCUDSTable() override;

  // The table id.
  int32_t GetObjectType() override { return m_nTableId; }
  int32_t GetTableId() const { return m_nTableId; }
  bool GetTableLayout(ovnCDbTableLayout** out);
  // The same without a reference: good while the database's layout holds
  // it (the write path asks for it several times an object).
  ovnCDbTableLayout* PeekTableLayout();
  bool GetDatabase(ovnCUDSDatabase** out);
  ovnCUDSDatabase* PeekDatabase() const { return m_pDatabase.get(); }

  // Restriction may be null (whole table). Rowset with one reference.
  virtual int32_t OpenRowset(ovnCUDSRestriction* restriction, ovnCUDSRowset** out) = 0;
  // Inserts a record with OID 0 (the new OID goes to the record through
  // SetOID), else updates the fields whose change bit is set; -65583 on a
  // duplicate unique key; 0 when there is nothing to write. Updates the
  // context's read state of the table on every stored row.
  virtual int32_t WriteRecord(ovnCUDSRecord* record) = 0;
  // Deletes the row of the record's OID; 0 for OID 0.
  virtual int32_t DeleteRecord(ovnCUDSRecord* record) = 0;
  virtual int32_t UpdateDatabaseInfo(bool force);
  // Bulk reader over the table: -65538 in the base.
  virtual int32_t CreateExtractor(ovnExtractorFormat format, uint32_t* fields, uint32_t count,
                                  ovnCUDSExtractor** out);

 private:
  int32_t m_nTableId;
  ovnCUDSObjectPtr<ovnCUDSDatabase> m_pDatabase;
  // The table layout last found, good while the database's layout is the
  // one seen and its table map stamp is unchanged (stamps are never
  // reused, so another layout at the same address cannot match). A table
  // belongs to one context, so this needs no lock.
  ovnCDbLayout* m_pLayoutSeen = nullptr;
  uint64_t m_nLayoutStamp = 0;
  ovnCDbTableLayout* m_pTableLayoutSeen = nullptr;
};

class ovnCUDSRowset : public ovnCUDSObject {
 public:
  explicit ovnCUDSRowset(uint32_t features) : m_dwFeatures(features) {}
  int32_t GetObjectType() override { return 2; }

  // 0 on a record, 100002 when there is none, negative on failure.
  virtual int32_t MoveFirst() = 0;
  virtual int32_t MoveNext() = 0;
  // The current record with one reference.
  virtual int32_t GetRecord(ovnCUDSRecord** out) = 0;
  virtual int32_t RemoveAll();
  virtual int32_t MoveLast();
  virtual int32_t MovePrev();
  virtual int32_t OpenStream(int32_t ordinal, uint32_t mode, ovnCUDSDBStream** out);
  virtual int32_t SetOptions(int32_t options);
  virtual bool SetKeySearchCriteria(int32_t criteria);
  virtual bool BindToContext(ovnCUDSContext* context);
  // Rows the storage has read ahead of the current one that the next moves
  // take without reading again, while nothing changes; a caller that reads
  // in batches and writes between them ends a batch where this is 0 and so
  // wastes none.
  virtual uint32_t GetRowsHeldAhead() const { return 0; }

  uint32_t GetFeatures() const { return m_dwFeatures; }
  int32_t GetOptions() const { return m_nOptions; }
  void SetAcquiredFromPoolStatus(bool on) { m_bFromPool = on; }
  bool GetAcquiredFromPoolStatus() const { return m_bFromPool; }
  // Detaches a rowset lent by the context's pool; true when none was held.
  bool MakePoolAccessible();

 private:
  uint32_t m_dwFeatures;
  int32_t m_nOptions = 0;
  bool m_bFromPool = false;
};

// Scoped transaction: joins one that the database already has open, and
// only what this object started is committed or aborted by it.
//   not started --Start(BeginTrans 0)--> started --End(status 0)--> not started
// A failed commit leaves it started, so the destructor aborts.
class ovnCUDSLocalTrans {
 public:
  ovnCUDSLocalTrans(ovnCUDSDatabase* database, bool startNow);
  ovnCUDSLocalTrans(ovnCUDSContext* context, bool startNow);
  ovnCUDSLocalTrans(const ovnCUDSLocalTrans&) = delete;
  ovnCUDSLocalTrans& operator=(const ovnCUDSLocalTrans&) = delete;
  ~ovnCUDSLocalTrans();

  int32_t Start();
  int32_t End(bool commit);
  bool IsStarted() const { return m_bStarted; }

 private:
  bool m_bStarted = false;
  ovnCUDSObjectPtr<ovnCUDSDatabase> m_pDatabase;
};

enum ovnNotificationCode : int32_t {
  ovnNotifyNone = 0,
  ovnNotifyBeforeDelete = 1,
  ovnNotifyBeforeWrite = 2,
  ovnNotifyDuplicateKey = 3,
};

class ovnCUDSEventArgs : public ovnCUDSObject {
 public:
  ovnCUDSEventArgs() = default;
  ovnCUDSEventArgs(ovnCUDSRecord* record, ovnNotificationCode code)
      : m_pRecord(record), m_code(code) {}
  // Borrowed: the sender holds the record for the call.
  ovnCUDSRecord* GetRecord() const { return m_pRecord; }
  ovnNotificationCode GetCode() const { return m_code; }

 private:
  ovnCUDSRecord* m_pRecord = nullptr;
  ovnNotificationCode m_code = ovnNotifyNone;
};

class ovnCUDSNotificationSink : public ovnCUDSObject {
 public:
  virtual int32_t OnNotify(ovnCUDSEventArgs* args) = 0;
};

// Forest bookkeeping of records bound in memory (one manager per context).
class ovnCUDSRecordForestMgr : public ovnCUDSObject {
 public:
  struct ovnCForestInfo {
    int32_t m_nRefCount = 0;
    int32_t m_nRecordCount = 0;
  };

  int32_t CreateForest(int32_t refCount, int32_t recordCount);
  bool AddRefForest(int32_t id, int32_t delta, int32_t* newCount);
  bool AddRefForest(int32_t id, int32_t* newCount) { return AddRefForest(id, 1, newCount); }
  bool ReleaseForest(int32_t id, int32_t* newCount) { return AddRefForest(id, -1, newCount); }
  ovnCForestInfo* GetForestInfo(int32_t id);
  int32_t GetForestRefCount(int32_t id);
  int32_t GetForestRecordCount(int32_t id);
  int32_t GetRealForestId(int32_t id) { return id; }
  void DeleteForest(int32_t id);
  bool MergeForests(ovnCUDSRecord* a, ovnCUDSRecord* b);
  int32_t GetForestCount() const { return static_cast<int32_t>(m_forests.size()); }

 private:
  std::map<int32_t, ovnCForestInfo> m_forests;
  int32_t m_nNextId = 1;
};

// Whether a table holds rows, remembered per table until the next
// transaction begins (Reset). Status 0 nothing known, 1 looked up without a
// row test, 2 the table has rows, 4 it has none. A delete skips its
// reference checks only against a table answered 4, so that answer is never
// kept: a row added later in the same transaction must not slip past the
// checks. Ids 1000..1255 sit in an array, others in a map.
class ovnCDbTableStatusInfo : public ovnCUDSObject {
 public:
  enum : int32_t { kUnknown = 0, kLookedUp = 1, kHasRows = 2, kEmpty = 4 };
  // The kept status, else ComputeStatus; 0 or a failure code.
  int32_t GetStatus(ovnCUDSContext* context, int32_t tableId, int32_t flags, int32_t* status);
  // The status itself, or a negative failure code.
  int32_t GetStatus(ovnCUDSContext* context, int32_t tableId, int32_t flags) {
    int32_t status = kUnknown;
    const int32_t s = GetStatus(context, tableId, flags, &status);
    return s < 0 ? s : status;
  }
  // Flag 0x04 tests the table for a row through the context; a failure to
  // open or move the rowset is returned and nothing is kept.
  int32_t ComputeStatus(ovnCUDSContext* context, int32_t tableId, int32_t flags, int32_t* status);
  int32_t LookupStatus(int32_t tableId) const;
  void Reset();

 private:
  int32_t m_status[256] = {};
  std::map<int32_t, int32_t> m_others;
};

// Change counters per table id, 0 at first. A record cache stores the count
// it saw and treats a different count as a change. Ids 1000..1255 sit in an
// array, others in a map; every counter is 32 bits wide so that a cache
// never sees an equal count again after a number of writes it can reach.
class ovnCUDSRdStateInfo {
 public:
  ovnCUDSRdStateInfo() = default;
  ovnCUDSRdStateInfo(const ovnCUDSRdStateInfo&) = delete;
  ovnCUDSRdStateInfo& operator=(const ovnCUDSRdStateInfo&) = delete;
  // The counter after the increment.
  uint32_t UpdateRdState(int32_t tableId);
  uint32_t GetRdState(int32_t tableId) const;

 private:
  uint32_t m_counters[256] = {};
  std::map<int32_t, uint32_t> m_others;
};

// The object every caller works through: it owns the provider database and
// the per-context caches (rowset cache, field array cache, read state, read
// buffer, sync-log id caches, table status) and hands out records, rowsets,
// extractors and storage handles. None of its state is shared with clones.
// The store object (ovnCUDSStore) runs open and close on these members.
class ovnCUDSContext : public ovnCUDSObject {
 public:
  ovnCUDSContext();
  ~ovnCUDSContext() override;

  // Takes the provider database (the store's open does this); null drops it
  // together with the storage handles handed out through GetHandle.
  void AttachDatabase(ovnCUDSDatabase* database);
  bool GetDatabase(ovnCUDSDatabase** out);
  bool QueryDbLayout(ovnCDbLayout** out);
  // Not counted; null only when the pool could not supply it.
  ovnCSyncObject* GetLockObject() { return m_pLock; }

  // --- open state (filled by the store's open) ---
  bool IsOpened() const { return m_pDatabase && m_bOpened; }
  bool IsRemote() const { return m_hConnection != nullptr; }
  int32_t GetFlags() const { return m_lFlags; }
  // Empties both sync-log id caches; the database's Flush, 0 without one.
  int32_t Flush();

  // --- objects, rowsets, extractors and handles ---
  // -65567 for a system table id (below 1000).
  int32_t CreateObject(int32_t tableId, ovnCUDSObject** out);
  // Creates a record of the table bound to the cached initial values or to
  // the layout's defaults; -65543 when binding fails.
  int32_t InternalCreateObject(int32_t tableId, ovnCUDSObject** out);
  int32_t OpenRowset(int32_t tableId, ovnCUDSQuery* query, ovnCUDSRowset** out);
  // Root records of the objects whose quick-spell text starts with the text
  // (lowercased here); -65537 without a database.
  int32_t OpenQuickSpellRowset(const char16_t* text, ovnCUDSObjectTypes* types,
                               ovnCUDSRowset** out);
  // The record of the table with that object id: -65536 for table id 0,
  // -65557 when there is none.
  int32_t GetObjectListEntry(int32_t oid, int32_t tableId, ovnCUDSRecord** out);
  // Storage handle of the table's shared cursor (index 0), null on any
  // failure. The context keeps the cursor open until its database goes,
  // even when the cursor cache does not hold it.
  HANDLE GetHandle(int32_t tableId);
  // -65537 without a database.
  int32_t CreateTableExtractor(int32_t tableId, int32_t format, uint32_t* ordinals, uint32_t count,
                               ovnCUDSExtractor** out);
  // Gives a rowset lent by the rowset cache back (the table id is unused).
  void ReleaseRowset(int32_t tableId, ovnCUDSRowset* rowset);
  bool GetRowsetCache(ovnCUDSRowsetCache** out);
  // The same without a reference: null without one.
  ovnCUDSRowsetCache* PeekRowsetCache() const { return m_pRowsetCache.get(); }
  // The database's layout without a reference: null without either.
  ovnCDbLayout* PeekDbLayout() const { return m_pDatabase ? m_pDatabase->PeekLayout() : nullptr; }
  void PrintLeaks();

  // Sinks are asked in registration order; each sink is held once.
  bool RegisterNotificationSink(ovnCUDSNotificationSink* sink);
  bool UnregisterNotificationSink(ovnCUDSNotificationSink* sink);
  int32_t SendNotification(ovnCUDSEventArgs* args);
  bool HasNotificationSinks() const { return !m_sinks.empty(); }

  bool GetRecordForestMgr(ovnCUDSRecordForestMgr** out);
  ovnCFieldArrayCache* GetFieldArrayCache() { return m_pFieldArrayCache; }
  bool GetTableStatusInfo(ovnCDbTableStatusInfo** out);

  // --- read state, read buffer, cursor caching switch, error information ---
  uint32_t UpdateRdState(int32_t tableId) { return m_rdState.UpdateRdState(tableId); }
  uint32_t GetRdState(int32_t tableId) const { return m_rdState.GetRdState(tableId); }
  // Frees the current buffer; a size above 0 allocates a new one from the
  // pool and records the size (a failed allocation leaves a null buffer).
  void EnableRdBuffer(uint32_t size);
  void GetRdBuffer(uint32_t* size, uint8_t** buffer) const;
  // While set, the provider's cursor cache keeps no new cursor of this
  // context.
  void DenyCursorCaching(bool deny) { m_bCursorCachingDenied = deny; }
  bool IsCursorCachingDenied() const { return m_bCursorCachingDenied; }
  void SetErrorInfo(ovnCUDSErrorInfo* info);
  // True with the slot's object and one reference for the caller.
  bool GetErrorInfo(ovnCUDSErrorInfo** out);

  // Sync-log ids: the caches first, then the "SyncLog" table, so a clone or
  // a reopened store maps what the log holds. 100001 when the id has no
  // entry; a failure of the table read gives its status.
  int32_t GetLocalOID(int32_t remoteOid, int32_t* localOid);
  int32_t GetRemoteOID(int32_t localOid, int32_t* remoteOid);
  // The log entry of an id (by its remote or local id): 0 with the record,
  // 100001 when there is none.
  int32_t FindSyncLogEntry(int32_t oid, bool byRemote, ovnCUDSRecord** out);
  void MapRemoteOID(int32_t remoteOid, int32_t localOid);
  // The map follows the sync log: a deleted entry, a cleared log.
  void UnmapRemoteOID(int32_t remoteOid) { m_remoteToLocal.erase(remoteOid); }
  void ClearRemoteOIDs() { m_remoteToLocal.clear(); }

 private:
  // Open, clone and close of a store run on the context's open state.
  friend class ovnCUDSStore;

  bool m_bOpened = false;
  ovnCUDSObjectPtr<ovnCUDSDatabase> m_pDatabase;
  std::vector<ovnCUDSObjectPtr<ovnCUDSNotificationSink>> m_sinks;
  ovnCUdaContext* m_hConnection = nullptr;
  ovnstring_t m_strStorePath;
  ovnCUDSObjectPtr<ovnCUDSRecordForestMgr> m_pRecordForestMgr;
  ovnCUDSObjectPtr<ovnCUDSErrorInfo> m_pErrorInfo;
  ovnCUDSObjectPtr<ovnCUDSRowsetCache> m_pRowsetCache;
  ovnCUDSRdStateInfo m_rdState;
  int32_t m_lFlags = 0;
  uint8_t* m_pRdBuffer = nullptr;
  uint32_t m_cbRdBuffer = 0;
  ovnCCritSec* m_pLock = nullptr;  // owned, from the memory pool
  bool m_bCursorCachingDenied = false;
  ovnCFieldArrayCache* m_pFieldArrayCache = nullptr;
  std::map<int32_t, int32_t> m_localToRemote;
  std::map<int32_t, int32_t> m_remoteToLocal;
  ovnCUDSObjectPtr<ovnCDbTableStatusInfo> m_pTableStatusInfo;
  // Cursors whose handles GetHandle gave out, kept open for the caller.
  std::vector<ovnCUDSObjectPtr<ovnCUDSObject>> m_handedCursors;
};

// The record of the table with that object id, read through an object-id
// seek: -65536 for table id 0, -65557 when there is none.
int32_t ovnReadObjectByOID(ovnCUDSDatabase* database, int32_t oid, int32_t tableId,
                           ovnCUDSRecord** out);
