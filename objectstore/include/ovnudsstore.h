// An opened object store as its callers use it: open and close of a store
// (layout file, volume, layout version check), clones for other threads,
// transactions, change notification sinks, the sync log and system
// variables, layout queries and the suppression of dummy objects.
//
// ovnCUDSStore wraps one ovnCUDSContext (records, rowsets and the provider
// database hang off the context) and runs open and close on the context's
// open state: the opened mark, the storage connection, the layout path and
// the sync-log id caches. One thread uses a store at a time; other threads take a Clone.
//
// Lifecycle:
//   constructed --Open 0--> opened --Close / last _Release--> released
//   Open on an opened store answers 100001 and changes nothing; a failed
//   Open may leave the database attached (FinalRelease drops it).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "ovndblayout.h"
#include "ovninit.h"
#include "ovnprovider.h"
#include "ovnrecord.h"
#include "ovnstring.h"
#include "ovnudsobject.h"

class ovnCUdaContext;

// Receives each entry of the sync log: the entry record's OID, the local
// OID and the remote OID (0 for a missing or null field).
class IWalkSyncLogCallback {
 public:
  virtual ~IWalkSyncLogCallback() = default;
  virtual void OnSyncLogEntry(int32_t recordOid, int32_t localOid, int32_t remoteOid) = 0;
};

// Collects the distinct non-zero local OIDs of the sync log.
class ovnCSyncLogUniqueOidWalker : public IWalkSyncLogCallback {
 public:
  void OnSyncLogEntry(int32_t recordOid, int32_t localOid, int32_t remoteOid) override;
  const std::set<uint32_t>& GetOids() const { return m_oids; }

 private:
  std::set<uint32_t> m_oids;
};

// One exclusion of SuppressDummyObjects: mode 0 ignores connections with the
// table both ways, 1 only incoming ones, 2 only outgoing ones.
struct ovnSuppressExcl {
  int32_t mode;
  int32_t tableId;
};

enum : int32_t {
  UDS_SUPPRESS_NO_INCOMING = 1,  // references into the table do not count
  UDS_SUPPRESS_BY_FK = 2,        // outgoing connections by foreign-key values
};

class ovnCUDSStore : public ovnCUDSObject {
 public:
  ovnCUDSStore();
  ~ovnCUDSStore() override;

  // The wrapped context (not counted).
  ovnCUDSContext* GetContext() const { return m_pContext.get(); }

  // --- open and close ---
  // 0 opened, 100001 already opened; -65536 connection text too long,
  // -65576 connect refused, -65555 layout file missing or empty, -65556
  // layout unreadable, -65588 storage activation refused, else the
  // database's status.
  int32_t Open(const ovnCUDSInit& params);
  int32_t Clone(ovnCUDSStore** out);
  void Close();
  void FinalRelease() override;
  int32_t Flush();
  bool IsOpened() const;
  bool IsRemote() const { return m_pContext && m_pContext->IsRemote(); }
  int32_t GetFlags() const { return m_pContext ? m_pContext->GetFlags() : 0; }
  // Empty when there is no context.
  const ovnstring_t& GetStorePath() const;

  // --- transactions and notifications ---
  // -65537 without a database; -65541 for a nested begin.
  int32_t BeginTrans();
  int32_t Commit();
  int32_t Abort();
  bool IsInTransaction() const;
  int32_t SetBulkMode(int32_t tableId, bool on);
  void RegisterNotificationSink(ovnCUDSNotificationSink* sink);
  void RevokeNotificationSink(ovnCUDSNotificationSink* sink);
  int32_t SendNotification(ovnCUDSEventArgs* args);

  // --- sync log (table 12) and system variables (table 13) ---
  int32_t FindSyncLogEntry(int32_t oid, bool byRemote, ovnCUDSRecord** out);
  // -65557 when the OID has no entry.
  int32_t GetLocalOID(int32_t remoteOid, int32_t* localOid);
  int32_t GetRemoteOID(int32_t localOid, int32_t* remoteOid);
  int32_t AddSyncLogEntry(int32_t localOid, int32_t remoteOid);
  // 100001 when the local OID has no entry.
  int32_t DeleteSyncLogEntry(int32_t localOid);
  int32_t ClearSyncLog();
  int32_t WalkSyncLog(IWalkSyncLogCallback* callback);
  // 100001 and the empty text for a name never set.
  int32_t GetSystemVariable(const char16_t* name, ovnstring_t& out);
  int32_t SetSystemVariable(const char16_t* name, const char16_t* value);

  // --- layout and table information (false / -65537 when not opened) ---
  bool QueryDbLayout(ovnCDbLayout** out) const;
  bool GetTableInformation(int32_t tableId, ovnCDbTableInfo** out) const;
  bool GetTableInformation(ovnCDbTableInfoEnum** out) const;
  bool GetDbListInfo(ovnCDbListEnumExp** out) const;
  bool GetFieldOrdinal(int32_t tableId, const char16_t* name, uint16_t* ordinal) const;
  bool GetFieldVarType(int32_t tableId, uint16_t ordinal, int32_t* type) const;
  bool GetReferencedTableInfo(int32_t tableId, int32_t refId, ovnCDbTableInfo** out) const;
  int32_t GetDBID(ovnDBID* out, int32_t kind);
  bool GetTableStatusInfo(ovnCDbTableStatusInfo** out) const;

  // --- quick-spell search ---
  // Root records of the objects whose quick-spell text starts with `text`
  // (compared lowercased), restricted to `types` when given.
  int32_t OpenQuickSpellRowset(const char16_t* text, ovnCUDSObjectTypes* types,
                               ovnCUDSRowset** out);

  // --- suppression ---
  // Deletes, in one transaction, the records of the table that no reference
  // connects to another record; table 10 sweeps unused object roots.
  int32_t SuppressDummyObjects(int32_t tableId, int32_t flags, const ovnSuppressExcl* excl,
                               int32_t count);

  // Variant type code of a field property type.
  static int32_t VarTypeOfPropType(uint16_t propType);

 private:
  int32_t GetSyncEntryOID(bool byRemote, int32_t oid, int32_t* out);
  // Sync-log ids changed inside the open transaction, so that an abort can
  // bring the id caches back in step with the table.
  void NoteSyncChange(int32_t localOid, int32_t remoteOid);
  void NoteSyncClear();
  // After an abort: forgets the changed ids and maps the context's remote
  // ids again from the table as it is now.
  void ResyncAfterAbort();
  void ForgetSyncCaches();
  int32_t SeekSysVarRecord(const char16_t* name, ovnCUDSRecord** out);
  int32_t ActivateTableProviders(ovnCDbLayout* layout);
  int32_t ProviderSetDependentNames(ovnCDbLayout* layout, ovnCDbTableLayout* provider);
  int32_t SuppressObjectList();
  int32_t SuppressGetTrueStatusForRecord(
      int32_t tableId, int32_t flags, ovnCUDSRecord* record,
      const std::vector<ovnCUDSObjectPtr<ovnCDbRefLayout>>& refs,
      const std::vector<ovnCUDSObjectPtr<ovnCDbRefLayout>>* incoming, const ovnSuppressExcl* excl,
      int32_t count);
  int32_t SuppressGetFkOids(int32_t tableId,
                            const std::vector<ovnCUDSObjectPtr<ovnCDbRefLayout>>& refs,
                            const ovnSuppressExcl* excl, int32_t count, std::vector<int32_t>* out);
  int32_t ReferencesAnyObject(ovnCUDSRecord* record, int32_t refId, uint32_t direction);
  bool HasDatabase() const;

  // Holds the open state too (opened mark, connection, store path, flags,
  // sync-log id caches): the store keeps no copy of its own.
  ovnCUDSObjectPtr<ovnCUDSContext> m_pContext;
  std::set<int32_t> m_touchedLocal;
  std::set<int32_t> m_touchedRemote;
};

class ovnCEdbDatabase;
class ovnCEdbTable;

// Keeps an object's QuickSpell entries current after its Root record was
// written: kind 0 update, 1 insert, 2 delete (ovnCEdbTable::ChangeKind).
// The table's object-root step calls it.
int32_t ovnQuickSpellUpdate(ovnCEdbTable* table, ovnCUDSRecord* record, ovnCUDSRecord* root,
                            int32_t kind);
// Fills and writes one entry from the record's field; a null or non-text
// value deletes a stored entry.
int32_t ovnQuickSpellWriteEntry(ovnCUDSRecord* entry, ovnCUDSRecord* root, ovnCUDSRecord* record,
                                uint16_t ordinal);

// Prefix search over the QuickSpell text index; each row is the Root record
// of a matching entry (an object matching twice comes twice).
class ovnCQSRowset : public ovnCUDSRowset {
 public:
  ovnCQSRowset();
  // `text` arrives lowercased; null searches with the empty text.
  int32_t Open(const char16_t* text, ovnCUDSObjectTypes* types, ovnCEdbDatabase* database);
  int32_t MoveFirst() override;
  int32_t MoveNext() override;
  int32_t GetRecord(ovnCUDSRecord** out) override;

 private:
  int32_t Settle(int32_t status);
  bool Matches(ovnCUDSRecord* entry) const;

  std::u16string m_strText;
  ovnCUDSObjectPtr<ovnCUDSObjectTypes> m_pTypes;
  ovnCUDSObjectPtr<ovnCUDSRowset> m_pEntries;
  ovnCUDSRecordPtr m_pRoot;
};

// True when the exclusion list drops connections with the table in that
// direction.
bool IsExcludedFromSuppress(bool incoming, int32_t tableId, const ovnSuppressExcl* excl,
                            int32_t count);
