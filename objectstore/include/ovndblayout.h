// Database layout (schema) of the object store: tables, fields, indexes,
// references and list descriptions, the four built-in system tables, the
// layout file reader and writer, the object-root link step and the
// reference-path search.
//
// Ownership: the layout owns its tables; every table, field, index and
// reference also holds a counted reference back to its owner, so a layout is
// freed only after Clear() has broken those cycles. Lookups hand objects out
// with one reference for the caller. A layout is filled by one thread
// (Load) and then only read; it carries no lock of its own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ovnentitytree.h"
#include "ovnenum.h"
#include "ovnstream.h"
#include "ovnstring.h"
#include "ovnsync.h"
#include "ovnudsobject.h"
#include "ovnvariant.h"

class ovnCDbLayout;
class ovnCDbTableLayout;
class ovnCDbFieldLayout;
class ovnCDbIndexLayout;
class ovnCDbRefLayout;
class ovnCDbListInfo;
class ovnCDbTableInfo;

typedef std::vector<ovnCUDSObjectPtr<ovnCDbFieldLayout>> ovnCDbFieldVector;
typedef std::vector<ovnCUDSObjectPtr<ovnCDbIndexLayout>> ovnCDbIndexVector;
typedef std::vector<ovnCUDSObjectPtr<ovnCDbRefLayout>> ovnCDbRefVector;
typedef std::vector<ovnCUDSObjectPtr<ovnCDbTableLayout>> ovnCDbTableVector;
typedef std::vector<ovnCUDSObjectPtr<ovnCDbListInfo>> ovnCDbListVector;

typedef ovnCUDSObjectEnum<ovnCDbFieldLayout, ovnCDbFieldVector> ovnCDbFieldEnum;
typedef ovnCUDSObjectEnum<ovnCDbIndexLayout, ovnCDbIndexVector> ovnCDbIndexEnum;
typedef ovnCUDSObjectEnum<ovnCDbRefLayout, ovnCDbRefVector> ovnCDbRefEnum;
typedef ovnCUDSObjectEnum<ovnCDbTableLayout, ovnCDbTableVector> ovnCDbTableEnum;
typedef ovnCUDSObjectEnum<ovnCDbListInfo, ovnCDbListVector> ovnCDbListEnum;

// Ids the layout gives meaning to.
enum : int32_t {
  ovnTableRoot = 10,
  ovnTableQuickSpell = 11,
  ovnTableSyncLog = 12,
  ovnTableSysVars = 13,
  ovnFirstUserTable = 1000,
  ovnTableTrail = 65536,
  ovnRefRootQuickSpell = 777,
  ovnObjectRootRefBase = 1000000,    // + table id: Root -> table reference
  ovnObjectRootIndexBase = 2000000,  // + table id: object-root index
};

// Field flags
enum : uint32_t {
  ovnFieldQuickSpell = 2,
  ovnFieldPropFlag2 = 4,
  ovnFieldObjectRoot = 16,
};
// Table flags
enum : int32_t {
  ovnTableAvoidInPaths = 2,
  ovnTableSystem = 4,
  ovnTableNoObjectRoot = 8,
};
// Index flags
enum : int32_t {
  ovnIndexPrimary = 2,
  ovnIndexDescending = 8,
  ovnIndexUnique = 16,
  ovnIndexObjectRoot = 64,
};
// Reference flags (deleting a source record)
enum : int32_t {
  ovnRefCascade = 2,
  ovnRefCheckOnDelete = 4,
  ovnRefUnbindOnCascade = 8,
};
// FindRefPaths options
enum : int32_t { ovnRefPathAvoidFlagged = 2 };

class ovnCDbFieldLayout : public ovnCUDSObject {
 public:
  ovnCDbFieldLayout();
  ovnCDbFieldLayout(const char16_t* name, uint16_t ordinal, uint16_t type, uint32_t flags);
  ~ovnCDbFieldLayout() override;

  const ovnstring_t& GetName() const { return m_strName; }
  uint16_t GetOrdinal() const { return m_wOrdinal; }
  uint16_t GetType() const { return m_wType; }
  uint32_t GetFlags() const { return m_dwFlags; }
  // Null unless loaded from a layout file of version 14 or later.
  const ovnCStdVariant& GetDefaultValue() const { return m_varDefault; }
  // Borrowed; null until the field is added to a table.
  ovnCDbTableLayout* GetTable() const { return m_pTable.get(); }

  void SetTable(ovnCDbTableLayout* table);
  void ReleaseTable();

  bool Save(ovnCSeqStream& stream) const;
  bool Load(int16_t version, ovnCSeqStream& stream);

 private:
  ovnstring_t m_strName;
  uint16_t m_wOrdinal;
  uint16_t m_wType;
  uint32_t m_dwFlags;
  ovnCUDSObjectPtr<ovnCDbTableLayout> m_pTable;
  ovnCStdVariant m_varDefault;
};

class ovnCDbIndexLayout : public ovnCUDSObject {
 public:
  ovnCDbIndexLayout();
  ovnCDbIndexLayout(uint16_t firstKey, const char16_t* name, int32_t flags, int32_t indexId);
  ovnCDbIndexLayout(const char16_t* name, int32_t flags, int32_t indexId);
  ~ovnCDbIndexLayout() override;

  int32_t GetKeyCount() const { return static_cast<int32_t>(m_keys.size()); }
  // 0xFFFF for a position outside the key list.
  uint16_t GetKeyOrdinal(int32_t position) const;
  void AddKey(uint16_t ordinal) { m_keys.push_back(ordinal); }
  const ovnstring_t& GetName() const { return m_strName; }
  int32_t GetFlags() const { return m_nFlags; }
  int32_t GetIndexID() const { return m_nIndexId; }
  ovnCDbTableLayout* GetTable() const { return m_pTable.get(); }

  // Same keys, same flags and exactly equal names.
  bool IsEqual(const ovnCDbIndexLayout* other) const;
  // Same keys and flags; names ignored.
  bool HasSameKeys(const ovnCDbIndexLayout* other) const;

  void SetTable(ovnCDbTableLayout* table);
  void ReleaseTable();

  bool Save(ovnCSeqStream& stream) const;
  bool Load(int16_t version, ovnCSeqStream& stream);

 private:
  std::vector<uint16_t> m_keys;
  ovnstring_t m_strName;
  int32_t m_nFlags;
  int32_t m_nIndexId;
  ovnCUDSObjectPtr<ovnCDbTableLayout> m_pTable;
};

class ovnCDbRefLayout : public ovnCUDSObject {
 public:
  ovnCDbRefLayout();
  ovnCDbRefLayout(ovnCDbIndexLayout* sourceIndex, ovnCDbIndexLayout* targetIndex,
                  const char16_t* name, const char16_t* secondName, int32_t refId, int32_t flags);
  ~ovnCDbRefLayout() override;

  const ovnstring_t& GetName() const { return m_strName; }
  const ovnstring_t& GetSecondName() const { return m_strSecondName; }
  int32_t GetRefID() const { return m_nRefId; }
  int32_t GetFlags() const { return m_nFlags; }
  int32_t GetListNumber() const { return m_nListNumber; }
  // All borrowed; null when absent.
  ovnCDbIndexLayout* GetSourceIndex() const { return m_pSourceIndex.get(); }
  ovnCDbIndexLayout* GetTargetIndex() const { return m_pTargetIndex.get(); }
  ovnCDbTableLayout* GetSourceTable() const { return m_pSourceTable.get(); }
  // The owning table of the target index.
  ovnCDbTableLayout* GetTargetTable() const;
  ovnCUDSObjectTypes* GetObjectTypes() const { return m_pObjectTypes.get(); }

  void SetSourceTable(ovnCDbTableLayout* table);
  // Indexes drop their owning tables; the indexes and the source table go.
  void Unlink();
  void SetListNumber(int32_t number) { m_nListNumber = number; }
  bool IsSelfReference() const;
  bool Connects(int32_t sourceTableId, int32_t targetTableId) const;
  // False only when memory runs out.
  bool AddObjectType(int32_t tableId);

  // Writes the record; false for a reference that is not fully linked.
  bool Save(ovnCSeqStream& stream) const;
  // Reads the record and resolves its tables and indexes in `layout`.
  bool Load(int16_t version, ovnCSeqStream& stream, ovnCDbLayout* layout);
  // Table ids read by the last Load (before resolution).
  int32_t GetLoadedSourceTableID() const { return m_nLoadedSource; }
  int32_t GetLoadedTargetTableID() const { return m_nLoadedTarget; }

 private:
  ovnstring_t m_strName;
  ovnstring_t m_strSecondName;
  int32_t m_nRefId;
  int32_t m_nFlags;
  ovnCUDSObjectPtr<ovnCDbIndexLayout> m_pSourceIndex;
  ovnCUDSObjectPtr<ovnCDbIndexLayout> m_pTargetIndex;
  ovnCUDSObjectPtr<ovnCDbTableLayout> m_pSourceTable;
  int32_t m_nListNumber;
  ovnCUDSObjectPtr<ovnCUDSObjectTypes> m_pObjectTypes;
  int32_t m_nLoadedSource = 0;
  int32_t m_nLoadedTarget = 0;
};

class ovnCDbTableLayout : public ovnCUDSObject {
 public:
  ovnCDbTableLayout();
  explicit ovnCDbTableLayout(ovnCDbLayout* layout);
  ovnCDbTableLayout(ovnCDbLayout* layout, int32_t tableId, const char16_t* name, int32_t flags);
  ~ovnCDbTableLayout() override;

  const ovnstring_t& GetName() const { return m_strName; }
  int32_t GetTableID() const { return m_nTableId; }
  int32_t GetFlags() const { return m_nFlags; }
  ovnCDbLayout* GetLayout() const { return m_pLayout.get(); }
  void SetLayout(ovnCDbLayout* layout);
  uint16_t GetObjectRootOrdinal() const { return m_wObjectRootOrdinal; }
  void SetObjectRootOrdinal(uint16_t ordinal) { m_wObjectRootOrdinal = ordinal; }
  int32_t GetExtraValue() const { return m_nExtraValue; }
  void SetExtraValue(int32_t value) { m_nExtraValue = value; }
  const ovnstring_t& GetStorageLibrary() const { return m_strStorageLibrary; }
  void SetStorageLibrary(const char16_t* name) { m_strStorageLibrary = name; }
  const ovnstring_t& GetStorageFunctions() const { return m_strStorageFunctions; }
  void SetStorageFunctions(const char16_t* text) { m_strStorageFunctions = text; }
  int32_t GetFieldCount() const { return static_cast<int32_t>(m_fields.size()); }
  int32_t GetIndexCount() const { return static_cast<int32_t>(m_indexes.size()); }
  int32_t GetTableRefCount() const { return static_cast<int32_t>(m_refs.size()); }
  bool HasQuickSpellFields() const { return m_bHasQuickSpell; }

  bool GetFieldOrdinal(const char16_t* name, uint16_t* ordinal) const;
  bool GetField(uint16_t ordinal, ovnCDbFieldLayout** out) const;
  bool AddField(const char16_t* name, uint16_t type, uint32_t flags, ovnCDbFieldLayout** out);
  void AddFieldLayout(ovnCDbFieldLayout* field);
  bool EnumFields(ovnCDbFieldEnum** out) const;

  bool GetIndexID(const char16_t* name, int32_t* indexId) const;
  bool GetIndex(int32_t indexId, ovnCDbIndexLayout** out) const;
  bool AddIndex(uint16_t firstKey, const char16_t* name, int32_t flags, ovnCDbIndexLayout** out);
  // An index equal to one present is dropped and the present one handed out.
  void AddIndexLayout(ovnCDbIndexLayout* index, ovnCDbIndexLayout** out);
  bool EnumIndexes(ovnCDbIndexEnum** out) const;
  // Indexes whose keys and flags no earlier index shares; cached on first use.
  bool EnumDistinctIndexes(ovnCDbIndexEnum** out);

  bool GetRefID(const char16_t* name, int32_t* refId) const;
  bool GetRef(int32_t refId, ovnCDbRefLayout** out) const;
  // refId -1 takes the layout's reference count + 1.
  bool AddRef(ovnCDbIndexLayout* sourceIndex, ovnCDbIndexLayout* targetIndex, int32_t refId,
              const char16_t* name, const char16_t* secondName, int32_t flags,
              ovnCDbRefLayout** out);
  void RegisterRef(ovnCDbRefLayout* ref);
  bool EnumRefs(ovnCDbRefEnum** out) const;

  // A new detached description with one reference for the caller.
  bool GetTableInfo(ovnCDbTableInfo** out) const;
  // Breaks the owner cycles of this table and its members.
  void Unlink();

  bool Save(ovnCSeqStream& stream) const;
  // Reads one table record. Field ordinals must run 1..n in record order,
  // index keys must name those fields and a storage library must be a known
  // plug-in name; the reason for a refusal goes to *problem when given.
  bool Load(int16_t version, ovnCSeqStream& stream, std::string* problem = nullptr);

 private:
  ovnstring_t m_strName;
  int32_t m_nTableId;
  ovnCUDSObjectPtr<ovnCDbLayout> m_pLayout;
  int32_t m_nFlags;
  uint16_t m_wObjectRootOrdinal;
  int32_t m_nExtraValue;
  ovnstring_t m_strStorageLibrary;
  ovnstring_t m_strStorageFunctions;
  ovnCDbFieldVector m_fields;
  ovnCDbIndexVector m_indexes;
  ovnCDbIndexVector m_distinctIndexes;
  ovnCDbRefVector m_refs;
  bool m_bHasQuickSpell;
};

// One list description: references 1, 2 (optional) and 3 carry the list
// number. 16 bytes in the layout file.
class ovnCDbListInfo : public ovnCUDSObject {
 public:
  ovnCDbListInfo() = default;
  ovnCDbListInfo(int32_t refId1, int32_t listNumber, int32_t refId3, int32_t refId2);
  ovnCDbListInfo(const ovnCDbListInfo& other);
  ovnCDbListInfo& operator=(const ovnCDbListInfo& other);
  ~ovnCDbListInfo() override;

  int32_t GetRefID1() const { return m_nRefId1; }
  int32_t GetRefID2() const { return m_nRefId2; }
  int32_t GetListNumber() const { return m_nListNumber; }
  int32_t GetRefID3() const { return m_nRefId3; }

  bool Load(ovnCSeqStream& stream);
  bool Save(ovnCSeqStream& stream) const;

 private:
  int32_t m_nRefId1 = 0;
  int32_t m_nRefId2 = 0;
  int32_t m_nListNumber = 0;
  int32_t m_nRefId3 = 0;
};

// A step of the reference graph: the table it leads to and the reference
// used. The type set is never null.
struct ovnCRefGraphNode {
  ovnstring_t m_strName;
  int32_t m_nTableId = 0;
  int32_t m_nRefId = 0;
  ovnCUDSObjectPtr<ovnCUDSObjectTypes> m_pObjectTypes;
  ovnCUDSObjectPtr<ovnCDbTableLayout> m_pTable;
};
typedef std::multimap<int32_t, ovnCRefGraphNode> ovnCRefGraph;

class ovnCDbLayout : public ovnCUDSObject {
 public:
  enum : int32_t { kEngineVersionMajor = 1, kEngineVersionMinor = 7, kFileVersion = 17 };

  ovnCDbLayout();
  ~ovnCDbLayout() override;

  // --- tables ---
  bool GetTableID(const char16_t* name, int32_t* tableId) const;
  bool GetTable(int32_t tableId, ovnCDbTableLayout** out) const;
  void RegisterTable(ovnCDbTableLayout* table);
  bool EnumTables(ovnCDbTableEnum** out) const;
  int32_t GetTableCount() const { return static_cast<int32_t>(m_tables.size()); }
  const ovnCDbTableVector& GetTables() const { return m_tables; }

  // --- references ---
  void RegisterRefInMap(ovnCDbRefLayout* ref);
  bool GetRef(int32_t refId, ovnCDbRefLayout** out) const;
  // The same without a reference (held by the layout); null when missing.
  ovnCDbRefLayout* PeekRef(int32_t refId) const {
    auto it = m_refMap.find(refId);
    return it != m_refMap.end() ? it->second.get() : nullptr;
  }
  bool GetRefIDByTarget(const char16_t* secondName, int32_t targetTableId, int32_t* refId) const;
  // Entries of the reference map. Hides the object's reference count:
  // reach that as ovnCUDSObject::GetRefCount().
  int32_t GetRefCount() const { return static_cast<int32_t>(m_refMap.size()); }
  const std::map<int32_t, ovnCUDSObjectPtr<ovnCDbRefLayout>>& GetRefMap() const { return m_refMap; }

  // --- lists ---
  bool RegisterList(ovnCDbListInfo* list);
  bool EnumLists(ovnCDbListEnum** out) const;
  int32_t GetListCount() const { return static_cast<int32_t>(m_lists.size()); }
  const ovnCDbListVector& GetLists() const { return m_lists; }

  // Unlinks every table and empties tables, maps and the graph; the list
  // descriptions and the name stay.
  void Clear();

  // --- name and version text ---
  const ovnstring_t& GetName() const { return m_strName; }
  void SetName(const char16_t* name) { m_strName = name; }
  // name + " (engine_version: 1.7)"
  void GetVersionText(ovnstring_t& out) const;

  // --- built-in tables and the link step ---
  void AddSystemTables();
  bool AddTrackStorageTables(ovnCDbTableLayout* trackSegment);
  bool LinkObjectRoots();

  // --- layout file ---
  // Replaces whatever the layout held by the file's content.
  bool Load(ovnCSeqStream& stream);
  // Always version 17; leaves the layout in memory as it is.
  bool Save(ovnCSeqStream& stream) const;
  // Why the last Load failed ("" after a success).
  const std::string& GetLoadProblem() const { return m_strLoadProblem; }

  // --- reference paths ---
  bool FindRefPaths(int32_t fromTable, int32_t toTable, int32_t options,
                    const ovnCUDSObjectTypes* excluded, ovnCDbRefIDTree** out);
  // direction 1: forward from start; 0: backward (paths read destination first).
  bool SearchRefPaths(int32_t direction, int32_t startTable, int32_t destTable, int32_t options,
                      const ovnCUDSObjectTypes* excluded, ovnCDbRefIDTree* tree);
  void BuildRefGraph();
  const ovnCRefGraph& GetRefGraph() const { return m_graph; }
  // Changes whenever the table map does; unique over every layout of the
  // process, so a stamp seen names one layout in one state.
  uint64_t GetTableMapStamp() const { return m_nTableMapStamp; }

 private:
  bool Fail(const std::string& problem);
  bool LoadBody(ovnCSeqStream& stream);
  static uint64_t NextTableMapStamp();

  ovnCRefGraph m_graph;
  ovnCDbTableVector m_tables;
  std::map<int32_t, ovnCUDSObjectPtr<ovnCDbTableLayout>> m_tableMap;
  uint64_t m_nTableMapStamp = NextTableMapStamp();
  std::map<int32_t, ovnCUDSObjectPtr<ovnCDbRefLayout>> m_refMap;
  ovnCDbListVector m_lists;
  ovnstring_t m_strName;
  std::string m_strLoadProblem;
  // Layouts are shared by the contexts of several threads, and the graph is
  // the one thing built after the load: its first build is serialised.
  ovnCSpinLock m_graphLock;
};

// Detached snapshot of one table: name, id and field count.
class ovnCDbTableInfo : public ovnCUDSObject {
 public:
  ovnCDbTableInfo(const char16_t* name, int32_t tableId, int32_t fieldCount);
  ~ovnCDbTableInfo() override;
  const char16_t* GetTableName() const { return m_strName.c_str(); }
  int32_t GetTableID() const { return m_nTableId; }
  int32_t GetFieldCount() const { return m_nFieldCount; }

 private:
  ovnstring_t m_strName;
  int32_t m_nTableId;
  int32_t m_nFieldCount;
};

// Table descriptions of a layout in registration order. Callers outside the
// library hold these across a close of the store, so the enumerator walks
// its own copy of the table list and stays valid after the layout's Clear.
class ovnCDbTableInfoEnum : public ovnCUDSObject {
 public:
  explicit ovnCDbTableInfoEnum(ovnCDbLayout* layout);
  ~ovnCDbTableInfoEnum() override;
  // A new description with one reference for the caller; false at the end.
  bool Next(ovnCDbTableInfo** out);
  void Reset();

 private:
  ovnCDbTableVector m_tables;  // before m_pEnum: it must outlive the walk
  ovnCUDSObjectPtr<ovnCDbTableEnum> m_pEnum;
};

// List descriptions of a layout, over its own copy of the list like the
// table enumerator.
class ovnCDbListEnumExp : public ovnCUDSObject {
 public:
  explicit ovnCDbListEnumExp(ovnCDbLayout* layout);
  ~ovnCDbListEnumExp() override;
  bool Next(ovnCDbListInfo** out);
  void Reset();

 private:
  ovnCDbListVector m_lists;
  ovnCUDSObjectPtr<ovnCDbListEnum> m_pEnum;
};

// True for a storage plug-in the store may load: a bare name from the
// fixed list ("Stowvol"), optionally with ".dll"; never a path.
bool ovnIsKnownStoragePlugin(const char16_t* name);
