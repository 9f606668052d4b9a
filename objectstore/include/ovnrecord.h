// One row of an object store table in memory: field values bound to a table
// layout, the OID, modification state, the serialized form, and the links
// that bind it to other records (owners held in memory until they are
// stored, the records bound to it, and owners found earlier). Records are
// reference counted; a record and the records bound to it are used by one
// thread at a time. Writes and deletes go through the record's table.
//
// Binding lifecycle:  in memory (owner has no OID)
//                       --tree write stores the owner, EnforceConstraint-->
//                     resolved (child's foreign key holds the owner's key)
//                       --Unbind--> unbound (foreign key null)
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <set>

#include "ovnfieldarray.h"
#include "ovnkeyedarray.h"
#include "ovnprovider.h"
#include "ovnstring.h"
#include "ovnudsobject.h"
#include "ovnvariantlist.h"

class ovnCUDSQuery;
class ovnCUDSRestriction;
class ovnCUDSRecordWriteStack;
class ovnBCRecordVisitor;

typedef ovnCUDSObjectPtr<ovnCUDSRecord> ovnCUDSRecordPtr;
typedef std::deque<ovnCUDSRecordPtr> ovnCRecordDeque;

// Directions through a reference: 1 owner to bound records, 2 bound record
// to owner; a mask of 0 means both.
enum ovnbrf : uint32_t {
  ovnbrfChildren = 1,
  ovnbrfOwner = 2,
  ovnbrfBoth = 3,
};

// The records bound to one record in memory, per reference id.
class ovnCChildRecords : public ovnCKeyedArray<ovnCRecordDeque> {
 public:
  // Appends under the reference id (entry made when missing).
  bool Append(int32_t refId, ovnCUDSRecord* child);
  // Takes the child's slot out of the sequence.
  void RemoveChild(int32_t refId, ovnCUDSRecord* child);
  // Empties the child's slot in place (walks skip empty slots).
  void EmptySlot(int32_t refId, ovnCUDSRecord* child);
  ovnCRecordDeque* GetSequence(int32_t refId);
  // VisitBound for each non-empty slot of every live entry; stops at false.
  bool Walk(ovnBCRecordVisitor* visitor);
  bool HasEntries() const { return GetCount() > 0; }
};

struct ovnCBindingCacheValue {
  ovnCUDSRecordPtr record;
  uint32_t rdState = 0;
};

class ovnCUDSRecord : public ovnCUDSObject {
 public:
  static ovnCUDSRecord* Create() { return new ovnCUDSRecord(); }
  ovnCUDSRecord();
  ~ovnCUDSRecord() override;

  int32_t GetObjectType() override { return m_nObjectType; }

  // --- virtual operations of the record (library calls go through these) ---
  virtual int32_t Write();
  virtual int32_t Delete();
  virtual int32_t BindRecord(ovnCUDSRecord* child, int32_t refId, bool noCache);
  virtual void Discard();
  virtual void InternalDiscard();
  virtual int32_t InternalWrite();
  virtual int32_t InternalWriteP();
  virtual int32_t InternalDelete(ovnCDbRefLayout* via);
  virtual int32_t _EnumBoundRecords(int32_t refId, ovnCUDSQuery* query, bool asRowset,
                                    ovnCUDSObject** out, uint32_t directions, ovnbrf* outDirection,
                                    bool* outSelfRef);

  // --- binding to a table ---
  bool BindToTableEx(ovnCUDSTable* table, const ovnCStdVariant* values, int32_t count, bool attach,
                     int32_t storageTag);
  bool BindToTable(ovnCUDSTable* table) { return BindToTableEx(table, nullptr, 0, true, -1); }
  void AdjustFieldTypes(ovnCDbFieldEnum* fields);
  bool GetTableLayout(ovnCDbTableLayout** out) const;
  ovnCUDSTable* PeekTable() const { return m_pTable.get(); }

  // --- context ---
  bool GetContext(ovnCUDSContext** out) const;
  // The same without a reference: the record's own context, else its
  // table's database's (held while the record is).
  ovnCUDSContext* PeekContext() const;
  void SetContext(ovnCUDSContext*) {}

  // --- fields (1-based ordinals) ---
  int32_t GetFieldCount() const { return m_fields.GetFieldCount(); }
  ovnCStdVariant* GetField(uint16_t ordinal) const { return m_fields.GetField(ordinal); }
  CEPROPVAL* GetDataPtr() const { return m_fields.GetValues(); }
  uint16_t GetFieldOrdinal(const char16_t* name) const;
  ovnCStdVariant* GetFieldByName(const char16_t* name) const;
  // A failed set leaves the record's modified flag as it was.
  bool SetField(uint16_t ordinal, const ovnCStdVariant& value);
  bool SetFieldByName(const char16_t* name, const ovnCStdVariant& value);
  // `from`'s fields 1..count as SetField takes each, nulls skipped (see
  // ovnCFieldArray::SetFields).
  bool SetFieldsFrom(const ovnCUDSRecord& from, uint16_t count);
  void DestroyFieldArray() { m_fields.Destroy(); }
  ovnCFieldArray& GetFieldArray() { return m_fields; }

  // --- identity ---
  int32_t GetOID() const { return m_nOID; }
  void SetOID(int32_t oid) { m_nOID = oid; }
  int32_t GetGCEOID() const;
  bool SetGCEOID(int32_t id);

  // --- modification state ---
  bool IsModified() const { return m_bModified; }
  int64_t GetFieldChangeMask() const { return m_fields.GetFieldChangeMask(); }
  bool IsFieldChanged(uint16_t ordinal) const { return m_fields.IsFieldChanged(ordinal); }
  bool IsDeleted() const { return m_bDeleted; }
  void MarkDeleted() { m_bDeleted = true; }
  void SetSkipWrite(bool propagate);
  bool IsSkipWrite() const { return m_bSkipWrite; }
  // Refusing here (a cascade's child) also keeps the rowset that produced
  // the record from recycling it; a binding cache's refusal
  // (PutRecordToBindingCache) counts only while a cache holds the record.
  void AllowCaching(bool allow) {
    m_bCachingAllowed = allow;
    m_bRecycleRefused = !allow;
  }
  bool IsCachingAllowed() const { return m_bCachingAllowed; }
  // Whether a rowset's fetcher holding the only reference may bind its next
  // row into this object: caching allowed, or refused only by binding
  // caches that have all let go since.
  bool IsRecyclable() const { return m_bCachingAllowed || !m_bRecycleRefused; }
  // Makes the object as a new one for its next row: caching allowed again.
  void ResetForRecycle() {
    m_bCachingAllowed = true;
    m_bRecycleRefused = false;
  }
  bool IsApplyingBindings() const { return m_bApplyingBindings; }
  bool HasDependencies() const;

  // --- copying and serialized form ---
  bool Clone(ovnCUDSRecord** out);
  int32_t FieldsFromRecord(ovnCUDSRecord* source, bool keepModified);
  bool Serialize(ovnCSeqStream& stream) const;
  // Reads a record of a user table of the context's layout; the field count
  // must match the table's. False leaves the record untouched.
  bool Deserialize(ovnCUDSContext* context, ovnCSeqStream& stream, int32_t* storedOid);

  // --- binding (record references) ---
  int32_t BindRecord(ovnCUDSRecord* child, const ovnstring_t& refName);
  int32_t EnforceConstraint(ovnCUDSRecord* child, int32_t refId);
  int32_t Unbind(int32_t refId);
  void UnbindChild(int32_t refId, ovnCUDSRecord* child);
  ovnCChildRecords* GetChildRecordContainer() const { return m_pChildRecords; }
  void RemoveBindingFromCache(int32_t refId);
  void RemoveBindingFromCacheIfNotEqualRec(int32_t refId, ovnCUDSRecord* owner);
  void ClearBindingCache(bool forgetOnly);
  int32_t EnumBoundRecords(int32_t refId, ovnCUDSQuery* query, ovnCUDSRowset** rowset,
                           uint32_t directions);
  int32_t EnumBoundRecords(const ovnstring_t& refName, ovnCUDSQuery* query, ovnCUDSRowset** rowset);
  int32_t FindRef(const char16_t* name, int32_t* refId, ovnbrf* direction) const;
  int32_t GetFirstBoundRecord(const ovnstring_t& refName, ovnCUDSRecord** record);
  int32_t GetFirstBoundRecord(int32_t refId, ovnCUDSRecord** record, uint32_t directions);
  int32_t CreateVirtualRoot(ovnCUDSRecord** root);
  bool GetVirtualRoot(ovnCUDSRecord** root) const;
  int32_t GetVirtualKey() const { return m_nObjectType + ovnObjectRootRefBase; }
  // The owner held in memory under the reference id, or null (borrowed).
  ovnCUDSRecord* PeekMemOwner(int32_t refId) const;

  // --- foreign-key values ---
  bool GetFkOids(ovnCDbVariantList** list);
  bool SetFkOids(ovnCDbVariantList* list);
  int32_t RebindFK();

  // --- forests and tree walks ---
  int32_t GetForestID() const { return m_nForestId; }
  int32_t IncrementUsage();
  int32_t DecrementUsage();
  int32_t GetUsageCount() const { return m_nUsage.load(); }
  int32_t RecordTreeDetour(int32_t flags, ovnCUDSRecordWriteStack** stack);
  bool ApplyVisitor(ovnBCRecordVisitor* visitor);

  static int32_t s_cRecords;

  // Marks used by the tree walk.
  bool m_bInWalk = false;
  bool m_bOnUnboundList = false;

  // Used by the forest manager and the tree walk.
  void SetForestID(int32_t id) { m_nForestId = id; }
  void SetBindStatus(bool release, ovnCUDSRecord* owner, int32_t refId, bool markModified);
  void SetModified(bool modified);
  // Puts back what a write changed, after its transaction was aborted.
  void RestoreWriteState(int32_t oid, int32_t gceoid, bool modified, bool skipWrite,
                         const ovnCFieldBits& changed);
  // Binds the record again in memory to cached owners that have no id.
  void RebindToUnstoredOwners();
  // For writes that restore a change set.
  ovnCFieldBits GetChangedFields() const { return m_fields.GetChangedFields(); }
  void SetChangedFields(const ovnCFieldBits& bits) { m_fields.SetChangedFields(bits); }
  ovnCKeyedArray<ovnCUDSRecordPtr>* GetBindInformation() const { return m_pBindInfo; }

 private:
  friend class ovnCUDSRecordWriteStack;
  void BindToContext();
  void UnbindFromContext() { m_pContext.Release(); }
  void CreateBindInformation();
  void RemoveMemBinding(int32_t refId);
  void PutRecordToBindingCache(int32_t refId, ovnCUDSRecord* owner);
  bool GetFkOrdinals(std::set<uint16_t>& ordinals);
  int32_t GetTrueBrf(ovnCDbRefLayout* ref, uint32_t requested, ovnbrf* direction, bool* selfRef);
  int32_t EnumCachedBoundRecords(int32_t refId, ovnbrf direction, bool asRowset,
                                 ovnCUDSQuery* filter, ovnCUDSObject** out);
  int32_t GetOwnerRecAsRowset(ovnCDbRefLayout* ref, ovnCUDSQuery* query, ovnCUDSRowset** out,
                              bool selfRef);
  int32_t RestrictionFromQuery(ovnCUDSQuery* query, ovnCUDSRestriction* restriction,
                               ovnCDbIndexLayout* keyIndex, ovnCDbVariantList* keyValues,
                               bool* usesKeyIndex);
  int32_t NewObject(int32_t refId, ovnCUDSRecord** owner);
  int32_t VisitOwners(ovnCUDSRecordWriteStack* stack, int32_t flags, ovnCUDSRecord* current,
                      int32_t* pushed);
  int32_t WriteP();
  int32_t ResolveKeyConflict();
  int32_t FindRivalRecord(ovnCUDSRecord** rival);
  int32_t RemoveBoundRecords(ovnCDbRefLayout* ref);
  int32_t SendEvent(ovnNotificationCode code);

  bool m_bApplyingBindings = false;
  bool m_bDeleteGuard = false;
  int32_t m_nForestId = 0;
  bool m_bSkipWrite = false;
  std::atomic<int32_t> m_nUsage{0};
  bool m_bModified = false;
  int32_t m_nOID = 0;
  int32_t m_nObjectType = 0;
  ovnCUDSObjectPtr<ovnCUDSTable> m_pTable;
  ovnCFieldArray m_fields;
  ovnCKeyedArray<ovnCUDSRecordPtr>* m_pBindInfo = nullptr;
  ovnCChildRecords* m_pChildRecords = nullptr;
  // A release found no bind information to release: the record answers
  // as if its (empty) containers had been made.
  bool m_bBindInfoPending = false;
  bool m_bDeleted = false;
  ovnCUDSObjectPtr<ovnCUDSContext> m_pContext;
  ovnCKeyedArray<ovnCBindingCacheValue>* m_pBindingCache = nullptr;
  bool m_bCachingAllowed = true;
  // Caching was refused by AllowCaching, not (only) by a binding cache.
  bool m_bRecycleRefused = false;
};

// Records reached by a tree walk: the walk list keeps every record reached
// (owners ahead of the records that reached them); the records from the
// top to the end are the stack still to process.
class ovnCUDSRecordWriteStack : public ovnCUDSObject {
 public:
  ~ovnCUDSRecordWriteStack() override;
  // Inserts before the top and makes it the top; false for null or a
  // record already on the walk list.
  bool Push(ovnCUDSRecord* record);
  // Inserts right after the top (processed after it).
  bool InsertAfterTop(ovnCUDSRecord* record);
  void Pop();
  ovnCUDSRecord* Top() const;
  int32_t GetActiveCount() const { return m_nActive; }
  const std::vector<ovnCUDSRecordPtr>& GetWalkList() const { return m_walk; }
  const std::vector<ovnCUDSRecordPtr>& GetUnboundList() const { return m_unbound; }
  void AddUnbound(ovnCUDSRecord* record);

 private:
  std::vector<ovnCUDSRecordPtr> m_walk;
  std::vector<ovnCUDSRecordPtr> m_unbound;
  size_t m_top = 0;
  int32_t m_nActive = 0;
};

class ovnBCRecordVisitor : public ovnCUDSObject {
 public:
  virtual bool Visit(ovnCUDSRecord* record) = 0;
  virtual bool WantsRemoved() = 0;
  virtual bool VisitBound(ovnCUDSRecord* record, int32_t reserved, int32_t refId);
};

class ovnCStackVisitor : public ovnBCRecordVisitor {
 public:
  ovnCStackVisitor(ovnCUDSRecord* owner, ovnCUDSRecordWriteStack* stack, bool enforce)
      : m_pOwner(owner), m_pStack(stack), m_bEnforce(enforce) {}
  bool Visit(ovnCUDSRecord* child) override;
  bool WantsRemoved() override { return false; }
  bool VisitBound(ovnCUDSRecord* child, int32_t reserved, int32_t refId) override;
  int32_t GetStatus() const { return m_nStatus; }

 private:
  int32_t m_nStatus = 0;
  ovnCUDSRecordPtr m_pOwner;
  ovnCUDSObjectPtr<ovnCUDSRecordWriteStack> m_pStack;
  bool m_bEnforce;
  int32_t m_nRefId = 0;
};

class ovnCUnbindVisitor : public ovnBCRecordVisitor {
 public:
  bool Visit(ovnCUDSRecord*) override { return false; }
  bool WantsRemoved() override { return false; }
  bool VisitBound(ovnCUDSRecord* child, int32_t reserved, int32_t refId) override;
};
