// Context holder, transactions and the small holders; see udscontext.h.
#include "userdata/udscontext.h"

#include <algorithm>

#include "ovnextractor.h"

// The leads and all ordinals start as -1, which CreateTableExtractor passes on as 0xFFFFFFFF for a
// lead that was not set.
UdsFieldList::UdsFieldList() : m_nLead1(-1), m_nLead2(-1) {
  std::fill(std::begin(m_aOrdinals), std::end(m_aOrdinals), -1);
}

void UdsFieldList::SetOrdinals(const int32_t* ordinals, int32_t n) {
  // A negative count becomes 0 and one above kMaxOrdinals is cut, so the copy stays inside
  // m_aOrdinals. Surplus ordinals are dropped without a sign to the caller.
  n = std::clamp(n, 0, kMaxOrdinals);
  if (ordinals == nullptr) n = 0;
  std::copy(ordinals, ordinals + n, m_aOrdinals);
  // Entries past the new count keep their old values; readers must stop at m_nCount.
  m_nCount = n;
}

// --- extractor holder ---

UdsExtractorPtr::~UdsExtractorPtr() { Attach(nullptr); }

// Takes over the caller's reference without adding one, and gives up the one held before. The
// extractor already held may be passed only with a further reference to hand over.
void UdsExtractorPtr::Attach(ovnCUDSExtractor* extractor) {
  if (m_pExtractor != nullptr) m_pExtractor->_Release();
  m_pExtractor = extractor;
}

int32_t UdsExtractorPtr::Fetch(void* buffer, uint32_t size, uint32_t* records) {
  // An empty holder answers with an error code instead of crashing, as the other calls of this
  // holder do.
  return m_pExtractor ? m_pExtractor->Fetch(buffer, size, records) : UDS_E_INTERNAL;
}

int32_t UdsExtractorPtr::Update(uintptr_t buffer, uint32_t size, uint32_t records) {
  return m_pExtractor ? m_pExtractor->Update(buffer, size, records) : UDS_E_INTERNAL;
}

int32_t UdsExtractorPtr::Reset() { return m_pExtractor ? m_pExtractor->Reset() : UDS_E_INTERNAL; }

void UdsExtractorPtr::Close() {
  // Closes but does not release: the holder keeps its reference until the next Attach or its own
  // end.
  if (m_pExtractor) m_pExtractor->Close();
}

bool UdsExtractorPtr::FetchOrThrow(void* buffer, uint32_t size, uint32_t* records) {
  // True tells that the store reported no more rows, false that the fetch succeeded with another
  // status. Failures leave as exceptions, so a read loop can end on true.
  return UdsThrowIfFailed(Fetch(buffer, size, records)) == UDS_S_NOMOREROWS;
}

void UdsExtractorPtr::UpdateOrThrow(uintptr_t buffer, uint32_t size, uint32_t records) {
  UdsThrowIfFailed(Update(buffer, size, records));
}

void UdsExtractorPtr::ResetOrThrow() { UdsThrowIfFailed(Reset()); }

// --- value list holder ---

int32_t UdsVariantList::GetInt32(int32_t index) const {
  // An empty holder and an index out of range throw different codes, so a caller can tell them
  // apart.
  if (!m_pList) throw ovnCUDSException(UDS_E_NOTANOBJECT);
  ovnCStdVariant value;
  if (!m_pList->GetAt(index, value)) throw ovnCUDSException(UDS_E_OUTOFRANGE);
  // A value with either of these flag bits set reads as 0 and is not converted, so the caller
  // cannot tell it from a stored 0.
  if (value.wFlags & 0x300) return 0;
  return value.VariantGetAs<int32_t>();
}

void UdsVariantList::SetInt32(int32_t index, int32_t value) {
  if (!m_pList) throw ovnCUDSException(UDS_E_NOTANOBJECT);
  ovnCStdVariant v;
  v.VariantSetInt32(value);
  if (!m_pList->SetAt(index, v)) throw ovnCUDSException(UDS_E_OUTOFRANGE);
}

// --- context holder ---

UdsContextPtr::UdsContextPtr(ovnCUDSStore* store) { *this = store; }

// A holder made this way has no store: transactions go to the context's database, while calls that
// need the store answer UDS_E_INTERNAL.
UdsContextPtr::UdsContextPtr(ovnCUDSContext* context) : m_pContext(context) {}

UdsContextPtr& UdsContextPtr::operator=(const UdsContextPtr& other) {
  // New references first: assigning a holder to itself keeps its context.
  m_pStore = other.m_pStore;
  m_pContext = other.m_pContext;
  return *this;
}

UdsContextPtr& UdsContextPtr::operator=(ovnCUDSStore* store) {
  // A null store gives a null context, so assigning nullptr empties both members and the two stay
  // a pair.
  ovnCUDSObjectPtr<ovnCUDSContext> context(store ? store->GetContext() : nullptr);
  m_pStore = store;
  m_pContext = context;
  return *this;
}

UdsContextPtr::~UdsContextPtr() {
  // Runs while the holder still has its references; the members let go only after this body.
  if (m_pContext) m_pContext->PrintLeaks();
}

int32_t UdsContextPtr::Open(const ovnCUDSInit& init) {
  ovnCUDSStore* store = nullptr;
  const int32_t status = UDSOpen(&init, &store);
  // The holder changes only when a store came back; otherwise it keeps what it had. The status is
  // returned in both cases, so callers must look at it and not at the holder.
  if (store != nullptr) {
    *this = store;
    store->_Release();  // the holder keeps its own reference
  }
  return status;
}

void UdsContextPtr::OpenOrThrow(const char16_t* catalog, const char16_t* name,
                                const char16_t* schema, int32_t poolSize, uint32_t option,
                                const char16_t* fourth, bool remote, const char16_t* fifth,
                                const char16_t* sixth) {
  ovnCUDSInit init;
  // Only the folder is guarded against null here; name and schema go on as given.
  init.m_strFolder = catalog != nullptr ? catalog : u"";
  init.m_strVolumeFile = name;
  init.m_strLayoutFile = schema;
  // A null or empty fourth argument leaves the password as ovnCUDSInit sets it.
  if (fourth != nullptr && fourth[0] != 0) init.m_strPassword = fourth;
  // The fifth and sixth arguments count only with `remote`; without it they are ignored.
  if (remote) {
    init.m_strConnection1 = fifth;
    init.m_strConnection2 = sixth;
    init.m_bConnect = true;
  }
  init.m_nPoolSizeKB = poolSize;
  init.m_dwFlags = option;
  UdsThrowIfFailed(Open(init));
}

void UdsContextPtr::OpenOrThrow(const char16_t* name, const char16_t* schema, int32_t poolSize,
                                uint32_t option, const char16_t* fourth, bool remote,
                                const char16_t* fifth, const char16_t* sixth) {
  // An empty folder stands for "no catalog", the same as passing null to the longer form.
  OpenOrThrow(u"", name, schema, poolSize, option, fourth, remote, fifth, sixth);
}

int32_t UdsContextPtr::Clone(UdsContextPtr& out) const {
  if (!m_pStore) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCUDSStore> clone;
  const int32_t status = m_pStore->Clone(clone.Receive());
  // On failure `out` keeps its former store and context. Any success status is returned as 0.
  if (status < 0) return status;
  out = clone.get();
  return 0;
}

void UdsContextPtr::CloneOrThrow(UdsContextPtr& out) const { UdsThrowIfFailed(Clone(out)); }

void UdsContextPtr::Close() {
  // The holder keeps its store and context pointers after this. A holder made from a context alone
  // does nothing here.
  if (m_pStore) m_pStore->Close();
}

// Takes a plain function pointer, so the lambdas passed in cannot capture. The local holder keeps
// the database referenced while `op` runs.
int32_t UdsContextPtr::WithDatabase(int32_t (*op)(ovnCUDSDatabase*)) const {
  ovnCUDSObjectPtr<ovnCUDSDatabase> db;
  if (!m_pContext || !m_pContext->GetDatabase(db.Receive())) return UDS_E_INTERNAL;
  return op(db);
}

int32_t UdsContextPtr::BeginTrans() {
  // Commit and Abort choose between store and database in the same way, so a transaction is ended
  // where it was begun as long as the holder is not reassigned in between.
  if (m_pStore) return m_pStore->BeginTrans();
  if (!m_pContext) return UDS_E_INTERNAL;
  // As the store does it: what the table status knew belongs to the
  // transaction before.
  ovnCUDSObjectPtr<ovnCDbTableStatusInfo> tables;
  if (m_pContext->GetTableStatusInfo(tables.Receive())) tables->Reset();
  return WithDatabase([](ovnCUDSDatabase* db) { return db->BeginTrans(); });
}

int32_t UdsContextPtr::Commit() {
  if (m_pStore) return m_pStore->Commit();
  return WithDatabase([](ovnCUDSDatabase* db) { return db->Commit(); });
}

int32_t UdsContextPtr::Abort() {
  if (m_pStore) return m_pStore->Abort();
  return WithDatabase([](ovnCUDSDatabase* db) { return db->Abort(); });
}

bool UdsContextPtr::IsInTransaction() const {
  // The comparison with 1 turns the error of a missing context or database into false.
  return WithDatabase([](ovnCUDSDatabase* db) { return db->IsInTransaction() ? 1 : 0; }) == 1;
}

bool UdsContextPtr::IsOpened() const { return m_pContext && m_pContext->IsOpened(); }

bool UdsContextPtr::IsRemote() const { return m_pContext && m_pContext->IsRemote(); }

int32_t UdsContextPtr::GetDBID(ovnDBID* out) {
  if (!m_pStore) return UDS_E_INTERNAL;
  const int32_t status = m_pStore->GetDBID(out, 0);
  // Success codes above 0 become 0, so callers can test for 0 alone; errors pass unchanged.
  return status > 0 ? 0 : status;
}

int32_t UdsContextPtr::Flush() { return m_pContext ? m_pContext->Flush() : UDS_E_INTERNAL; }

int32_t UdsContextPtr::AddSyncLogEntry(int32_t localOid, int32_t remoteOid) {
  return m_pStore ? m_pStore->AddSyncLogEntry(localOid, remoteOid) : UDS_E_INTERNAL;
}

int32_t UdsContextPtr::DeleteSyncLogEntry(int32_t oid) {
  return m_pStore ? m_pStore->DeleteSyncLogEntry(oid) : UDS_E_INTERNAL;
}

bool UdsContextPtr::DeleteSyncLogEntryOrThrow(int32_t oid) {
  // Only status 0 gives true; another success status gives false, and a failure throws.
  return UdsThrowIfFailed(DeleteSyncLogEntry(oid)) == 0;
}

int32_t UdsContextPtr::FindSyncLogEntry(UdsSyncPair* pair) {
  if (!m_pStore || pair == nullptr) return UDS_E_INTERNAL;
  ovnCUDSRecordPtr entry;
  // The pair is both question and answer, and a local id of 0 selects the search by remote id. {0,
  // 57} looks for remote 57; {12, 57} looks for local 12, and the 57 is overwritten by what is
  // found.
  const bool byRemote = pair->localOid == 0;
  const int32_t status = m_pStore->FindSyncLogEntry(byRemote ? pair->remoteOid : pair->localOid,
                                                    byRemote, entry.Receive());
  // Also returns success codes other than 0, such as UDS_S_FALSE, and leaves the pair untouched.
  if (status != 0) return status;
  if (!entry) return UDS_E_CATASTROPHIC;
  const ovnCStdVariant* local = entry->GetField(1);
  const ovnCStdVariant* remote = entry->GetField(2);
  // Both fields are checked before either is written, so a damaged entry does not leave the pair
  // half changed.
  if (local == nullptr || remote == nullptr) return UDS_E_CATASTROPHIC;
  pair->localOid = local->VariantGetAs<int32_t>();
  pair->remoteOid = remote->VariantGetAs<int32_t>();
  return 0;
}

bool UdsContextPtr::FindSyncLogEntryOrThrow(UdsSyncPair* pair) {
  // UDS_S_FALSE is the one status that gives false; in that case the pair still holds the caller's
  // values.
  return UdsThrowIfFailed(FindSyncLogEntry(pair)) != UDS_S_FALSE;
}

int32_t UdsContextPtr::GetLocalOID(int32_t remoteOid, int32_t* localOid) {
  return m_pStore ? m_pStore->GetLocalOID(remoteOid, localOid) : UDS_E_INTERNAL;
}

int32_t UdsContextPtr::GetRemoteOID(int32_t localOid, int32_t* remoteOid) {
  return m_pStore ? m_pStore->GetRemoteOID(localOid, remoteOid) : UDS_E_INTERNAL;
}

bool UdsContextPtr::GetLocalOIDOrThrow(int32_t remoteOid, int32_t* localOid) {
  const int32_t status = GetLocalOID(remoteOid, localOid);
  // Tested before the throw, so that an id without a counterpart is an ordinary false and only
  // other failures become exceptions.
  if (status == UDS_E_NOTANOBJECT) return false;
  UdsThrowIfFailed(status);
  return true;
}

bool UdsContextPtr::GetRemoteOIDOrThrow(int32_t localOid, int32_t* remoteOid) {
  const int32_t status = GetRemoteOID(localOid, remoteOid);
  // As in GetLocalOIDOrThrow, this one error means "none" and must be caught before
  // UdsThrowIfFailed sees it.
  if (status == UDS_E_NOTANOBJECT) return false;
  UdsThrowIfFailed(status);
  return true;
}

int32_t UdsContextPtr::GetSystemVariable(const char16_t* name, ovnstring_t& out) {
  return m_pStore ? m_pStore->GetSystemVariable(name, out) : UDS_E_INTERNAL;
}

bool UdsContextPtr::GetSystemVariableOrThrow(const char16_t* name, ovnstring_t& out) {
  return UdsThrowIfFailed(GetSystemVariable(name, out)) == 0;
}

int32_t UdsContextPtr::SetSystemVariable(const char16_t* name, const char16_t* value) {
  return m_pStore ? m_pStore->SetSystemVariable(name, value) : UDS_E_INTERNAL;
}

int32_t UdsContextPtr::SuppressDummyObjects(int32_t tableId, int32_t flags,
                                            const ovnSuppressExcl* excl, int32_t count) {
  return m_pStore ? m_pStore->SuppressDummyObjects(tableId, flags, excl, count) : UDS_E_INTERNAL;
}

void UdsContextPtr::SuppressUnusedObjects(int32_t flags) {
  // The bits are independent: 1 handles table 1003, 2 handles table 10, and 3 does both in that
  // order. A throw in the first step leaves the second undone.
  if (flags & 1) {
    const ovnSuppressExcl details{0, 1002};
    SuppressDummyObjectsOrThrow(1003, 3, &details, 1);
  }
  if (flags & 2) SuppressDummyObjectsOrThrow(10, 0, nullptr, 0);
}

int32_t UdsContextPtr::CreateTableExtractor(int32_t tableId, const UdsFieldList& list,
                                            UdsExtractorPtr& out) {
  if (!m_pContext) return UDS_E_INTERNAL;
  // Lead entries, then the ordinals: one contiguous run of count + 2.
  uint32_t entries[2 + UdsFieldList::kMaxOrdinals];
  entries[0] = static_cast<uint32_t>(list.m_nLead1);
  entries[1] = static_cast<uint32_t>(list.m_nLead2);
  // Limited again although SetOrdinals does so, because this count bounds the writes into the
  // fixed array. Three ordinals make five entries, the two leads included.
  const int32_t count = std::clamp(list.m_nCount, 0, UdsFieldList::kMaxOrdinals);
  for (int32_t i = 0; i < count; ++i) entries[2 + i] = static_cast<uint32_t>(list.m_aOrdinals[i]);
  ovnCUDSExtractor* extractor = nullptr;
  const int32_t status = m_pContext->CreateTableExtractor(
      tableId, list.m_nFormat, entries, static_cast<uint32_t>(count + 2), &extractor);
  // Done before the status is looked at: the extractor held before is released even on failure,
  // and `out` then has whatever the call delivered, possibly nothing.
  out.Attach(extractor);
  return status;
}

void UdsContextPtr::RegisterNotificationSink(ovnCUDSNotificationSink* sink) {
  // A missing context or sink is passed over without an error, so the caller does not learn that
  // nothing was registered.
  if (m_pContext && sink) m_pContext->RegisterNotificationSink(sink);
}

void UdsContextPtr::RevokeNotificationSink(ovnCUDSNotificationSink* sink) {
  if (m_pContext && sink) m_pContext->UnregisterNotificationSink(sink);
}

void UdsContextPtr::RegisterNotificationSink(UdsNotifyClient& client) {
  // GetSink answers the client's one sink each time, so the later revoke names the same object as
  // this registration.
  RegisterNotificationSink(client.GetSink());
}

void UdsContextPtr::RevokeNotificationSink(UdsNotifyClient& client) {
  RevokeNotificationSink(client.GetSink());
}

// On success the caller receives the reference and has to release it. Once `out` itself is valid,
// every failure leaves it null.
int32_t UdsContextPtr::CreateObject(int32_t tableId, ovnCUDSRecord** out) const {
  if (out == nullptr) return UDS_E_INVALIDARG;
  *out = nullptr;
  if (!m_pContext) return UDS_E_INTERNAL;
  ovnCUDSObject* made = nullptr;
  const int32_t status = m_pContext->CreateObject(tableId, &made);
  if (status < 0) {
    // An object delivered together with an error is released here, since the caller gets null and
    // could not do it.
    if (made) made->_Release();
    return status;
  }
  *out = static_cast<ovnCUDSRecord*>(made);
  return status;
}

// --- notifications ---

UdsNotifyClient::UdsNotifyClient() : m_pSink(new UdsNotifySink(this)) {}

UdsNotifyClient::~UdsNotifyClient() {
  // The owner is cleared before the reference is dropped: whoever else still holds the sink may go
  // on calling it, and OnNotify then answers 0 instead of reaching a destroyed client.
  if (m_pSink) m_pSink->ClearOwner();
  m_pSink.Release();
}

ovnCUDSNotificationSink* UdsNotifyClient::GetSink() const { return m_pSink.get(); }

int32_t UdsNotifySink::OnNotify(ovnCUDSEventArgs* args) {
  return m_pOwner != nullptr ? m_pOwner->OnNotification(args) : 0;
}

bool UdsEventArgs::GetRecord(ovnCUDSRecord** out) const {
  if (out == nullptr) return false;
  *out = m_pArgs ? m_pArgs->GetRecord() : nullptr;
  // Without arguments or without a record the answer is false, and `out` is null.
  if (*out == nullptr) return false;
  (*out)->_AddRef();
  // The reference added above belongs to the caller, who must release it; the record then outlives
  // the event arguments.
  return true;
}

int32_t UdsEventArgs::GetObjectType() const {
  // Reads the record without taking a reference; 0 means that there are no arguments or no record.
  return m_pArgs && m_pArgs->GetRecord() ? m_pArgs->GetRecord()->GetObjectType() : 0;
}

int32_t UdsEventArgs::GetOID() const {
  return m_pArgs && m_pArgs->GetRecord() ? m_pArgs->GetRecord()->GetOID() : 0;
}

// 0 is also the answer when there are no arguments, so it does not prove that an event came.
int32_t UdsEventArgs::GetCode() const { return m_pArgs ? m_pArgs->GetCode() : 0; }
