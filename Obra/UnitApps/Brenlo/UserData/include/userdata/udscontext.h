// Context holder of the user data layer: one object store context (the
// store wrapping it when the holder opened or cloned it), its transactions
// and the context's other services, with one failure rule: an empty holder
// answers -65537 (false or 0 for questions) and every OrThrow form throws
// ovnCUDSException on a negative status. Small holders for value lists,
// extractor field lists, extractors and change notifications complete it.
//
// Lifecycle of the engine's holders (ovnCUdsManager):
//   empty --OpenOrThrow--> master --CloneOrThrow--> one clone per user
//   clone --Close, destroy (prints the leak report)--> gone
// A holder made from a record's context holds no store: the store-only
// services (clone, sync log, system variables, suppression, database id)
// then answer -65537; transactions go to the context's database.
// Holders take no locks; each thread works on its own clone.
#pragma once

#include <cstdint>

#include "ovnudsopen.h"
#include "userdata/udsexception.h"

class ovnCUDSExtractor;

// One entry of the sync log: local object id, remote object id.
struct UdsSyncPair {
  int32_t localOid = 0;
  int32_t remoteOid = 0;
};

// Extractor field list: format, two lead entries and up to 64 ordinals; the
// lead entries travel in front of the ordinals (count + 2 entries).
struct UdsFieldList {
  static constexpr int32_t kMaxOrdinals = 64;
  UdsFieldList();
  void SetFirstLead(bool on) { m_nLead1 = on ? -2 : -1; }
  void SetSecondLead(bool on) { m_nLead2 = on ? 0 : -1; }
  // Callers keep n within kMaxOrdinals; more are cut.
  void SetOrdinals(const int32_t* ordinals, int32_t n);

  int32_t m_nFormat = 0;
  int32_t m_nLead1;
  int32_t m_nLead2;
  int32_t m_aOrdinals[kMaxOrdinals];
  int32_t m_nCount = 0;
};

// An extractor with one reference.
class UdsExtractorPtr {
 public:
  UdsExtractorPtr() = default;
  UdsExtractorPtr(const UdsExtractorPtr&) = delete;
  UdsExtractorPtr& operator=(const UdsExtractorPtr&) = delete;
  ~UdsExtractorPtr();
  bool IsNull() const { return m_pExtractor == nullptr; }
  void Attach(ovnCUDSExtractor* extractor);  // takes over one reference
  int32_t Fetch(void* buffer, uint32_t size, uint32_t* records);
  int32_t Update(uintptr_t buffer, uint32_t size, uint32_t records);
  int32_t Reset();
  void Close();
  // True when nothing more is to be fetched (100002).
  bool FetchOrThrow(void* buffer, uint32_t size, uint32_t* records);
  void UpdateOrThrow(uintptr_t buffer, uint32_t size, uint32_t records);
  void ResetOrThrow();

 private:
  ovnCUDSExtractor* m_pExtractor = nullptr;
};

// A value list with one reference (foreign-key lists of records).
class UdsVariantList {
 public:
  UdsVariantList() = default;
  explicit UdsVariantList(ovnCDbVariantList* list) : m_pList(list) {}
  ovnCDbVariantList* Get() const { return m_pList.get(); }
  ovnCDbVariantList** Receive() { return m_pList.Receive(); }
  int32_t GetCount() const { return m_pList ? m_pList->GetCount() : 0; }
  // Entry i as a signed 32-bit value; an entry without a value reads 0.
  // Throws -65557 when empty, -65574 for an index the list lacks.
  int32_t GetInt32(int32_t index) const;
  // Throws -65557 when empty, -65574 when the list refuses the index.
  void SetInt32(int32_t index, int32_t value);

 private:
  ovnCUDSObjectPtr<ovnCDbVariantList> m_pList;
};

class UdsContextPtr {
 public:
  UdsContextPtr() = default;
  explicit UdsContextPtr(ovnCUDSStore* store);
  explicit UdsContextPtr(ovnCUDSContext* context);
  UdsContextPtr(const UdsContextPtr& other) = default;
  UdsContextPtr& operator=(const UdsContextPtr& other);
  UdsContextPtr& operator=(ovnCUDSStore* store);
  // Prints the context's report of living store objects, then releases it.
  ~UdsContextPtr();

  bool IsNull() const { return !m_pContext; }
  ovnCUDSContext* GetContext() const { return m_pContext.get(); }
  ovnCUDSStore* GetStore() const { return m_pStore.get(); }

  // --- opening and cloning ---
  int32_t Open(const ovnCUDSInit& init);
  // The fourth text goes in only when not empty, the fifth and sixth (and
  // the connect flag) only when remote is true.
  void OpenOrThrow(const char16_t* catalog, const char16_t* name, const char16_t* schema,
                   int32_t poolSize, uint32_t option, const char16_t* fourth, bool remote,
                   const char16_t* fifth, const char16_t* sixth);
  // No catalog.
  void OpenOrThrow(const char16_t* name, const char16_t* schema, int32_t poolSize, uint32_t option,
                   const char16_t* fourth, bool remote, const char16_t* fifth,
                   const char16_t* sixth);
  int32_t Clone(UdsContextPtr& out) const;
  void CloneOrThrow(UdsContextPtr& out) const;
  // Closes the store of the held context.
  void Close();

  // --- transactions ---
  int32_t BeginTrans();
  int32_t Commit();
  int32_t Abort();
  void BeginTransOrThrow() { UdsThrowIfFailed(BeginTrans()); }
  void CommitOrThrow() { UdsThrowIfFailed(Commit()); }
  void AbortOrThrow() { UdsThrowIfFailed(Abort()); }
  bool IsInTransaction() const;

  // --- forwarded services ---
  bool IsOpened() const;
  bool IsRemote() const;
  int32_t GetDBID(ovnDBID* out);
  void GetDBIDOrThrow(ovnDBID* out) { UdsThrowIfFailed(GetDBID(out)); }
  int32_t Flush();
  void FlushOrThrow() { UdsThrowIfFailed(Flush()); }
  int32_t AddSyncLogEntry(int32_t localOid, int32_t remoteOid);
  void AddSyncLogEntryOrThrow(int32_t localOid, int32_t remoteOid) {
    UdsThrowIfFailed(AddSyncLogEntry(localOid, remoteOid));
  }
  int32_t DeleteSyncLogEntry(int32_t oid);
  // True on 0, false on a positive status.
  bool DeleteSyncLogEntryOrThrow(int32_t oid);
  int32_t FindSyncLogEntry(UdsSyncPair* pair);
  // False when not found (100001).
  bool FindSyncLogEntryOrThrow(UdsSyncPair* pair);
  int32_t GetLocalOID(int32_t remoteOid, int32_t* localOid);
  int32_t GetRemoteOID(int32_t localOid, int32_t* remoteOid);
  // False when not found (-65557).
  bool GetLocalOIDOrThrow(int32_t remoteOid, int32_t* localOid);
  bool GetRemoteOIDOrThrow(int32_t localOid, int32_t* remoteOid);
  int32_t GetSystemVariable(const char16_t* name, ovnstring_t& out);
  // True on 0, false on a positive status.
  bool GetSystemVariableOrThrow(const char16_t* name, ovnstring_t& out);
  int32_t SetSystemVariable(const char16_t* name, const char16_t* value);
  void SetSystemVariableOrThrow(const char16_t* name, const char16_t* value) {
    UdsThrowIfFailed(SetSystemVariable(name, value));
  }
  int32_t SuppressDummyObjects(int32_t tableId, int32_t flags, const ovnSuppressExcl* excl,
                               int32_t count);
  void SuppressDummyObjectsOrThrow(int32_t tableId, int32_t flags, const ovnSuppressExcl* excl,
                                   int32_t count) {
    UdsThrowIfFailed(SuppressDummyObjects(tableId, flags, excl, count));
  }
  // Bit 0: positions (1003) that nothing but their details use; bit 1: the
  // object roots without an object.
  void SuppressUnusedObjects(int32_t flags);
  int32_t CreateTableExtractor(int32_t tableId, const UdsFieldList& list, UdsExtractorPtr& out);
  void CreateTableExtractorOrThrow(int32_t tableId, const UdsFieldList& list,
                                   UdsExtractorPtr& out) {
    UdsThrowIfFailed(CreateTableExtractor(tableId, list, out));
  }
  void RegisterNotificationSink(ovnCUDSNotificationSink* sink);
  void RevokeNotificationSink(ovnCUDSNotificationSink* sink);
  void RegisterNotificationSink(class UdsNotifyClient& client);
  void RevokeNotificationSink(class UdsNotifyClient& client);

  // A new unsaved record of a user table, with one reference.
  int32_t CreateObject(int32_t tableId, ovnCUDSRecord** out) const;

 private:
  int32_t WithDatabase(int32_t (*op)(ovnCUDSDatabase*)) const;

  ovnCUDSObjectPtr<ovnCUDSStore> m_pStore;
  ovnCUDSObjectPtr<ovnCUDSContext> m_pContext;
};

class UdsNotifySink;

// Owner of change notifications: makes its sink when constructed; the sink
// reaches nobody once the client is gone.
class UdsNotifyClient {
 public:
  UdsNotifyClient();
  UdsNotifyClient(const UdsNotifyClient&) = delete;
  UdsNotifyClient& operator=(const UdsNotifyClient&) = delete;
  virtual ~UdsNotifyClient();
  // The answer goes back to the store (100050 cancels a delete or write).
  virtual int32_t OnNotification(ovnCUDSEventArgs* args) = 0;
  ovnCUDSNotificationSink* GetSink() const;

 private:
  ovnCUDSObjectPtr<UdsNotifySink> m_pSink;
};

class UdsNotifySink : public ovnCUDSNotificationSink {
 public:
  explicit UdsNotifySink(UdsNotifyClient* owner) : m_pOwner(owner) {}
  // 0 once the owner is gone.
  int32_t OnNotify(ovnCUDSEventArgs* args) override;
  void ClearOwner() { m_pOwner = nullptr; }

 private:
  UdsNotifyClient* m_pOwner;  // not counted
};

// Reads one notification: its record (with a reference), type, id, code.
class UdsEventArgs {
 public:
  explicit UdsEventArgs(ovnCUDSEventArgs* args) : m_pArgs(args) {}
  bool GetRecord(ovnCUDSRecord** out) const;
  int32_t GetObjectType() const;
  int32_t GetOID() const;
  int32_t GetCode() const;

 private:
  ovnCUDSObjectPtr<ovnCUDSEventArgs> m_pArgs;
};
