// Layout file reader and writer (format table in layoutformat.h). The file
// is outside input: every count is bounded by the data actually present,
// field ordinals must run 1..n, index keys must name existing fields, ids
// must be unique, and a storage library must be a known plug-in name.
#include <string>

#include "layoutformat.h"
#include "ovndblayout.h"

using namespace layoutfmt;

namespace {

std::string Narrow(const ovnstring_t& s) {
  std::string out;
  for (int32_t i = 0; i < s.length(); ++i) out += s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
  return out;
}

}  // namespace

// ---------------------------------------------------------------- field

bool ovnCDbFieldLayout::Save(ovnCSeqStream& stream) const {
  // The order of the writes is the file format and must match Load. The && chain stops at the
  // first failed write.
  return m_strName.save(stream) && WriteU16(stream, m_wOrdinal) && WriteU32(stream, m_dwFlags) &&
         WriteU16(stream, m_wType) && m_varDefault.Save(stream);
}

// A default value that cannot be read fails the field: the stream is then
// no longer known to be aligned on the next record.
bool ovnCDbFieldLayout::Load(int16_t version, ovnCSeqStream& stream) {
  if (!m_strName.load(stream) || !ReadU16(stream, &m_wOrdinal) || !ReadU32(stream, &m_dwFlags) ||
      !ReadU16(stream, &m_wType))
    return false;
  // Files older than kVersionDefaults hold no default value here. Trying to read one would eat the
  // start of the next record.
  if (version >= kVersionDefaults) {
    ovnCStdVariant value;
    if (!value.Load(stream)) return false;
    m_varDefault.VariantAssign(value, true);
  }
  return true;
}

// ---------------------------------------------------------------- index

bool ovnCDbIndexLayout::Save(ovnCSeqStream& stream) const {
  // The key count and keys go out ahead of the name, and Load depends on that order to find where
  // the name begins.
  if (!WriteI32(stream, GetKeyCount())) return false;
  for (uint16_t key : m_keys)
    if (!WriteU16(stream, key)) return false;
  return m_strName.save(stream) && WriteI32(stream, m_nFlags) && WriteI32(stream, m_nIndexId);
}

bool ovnCDbIndexLayout::Load(int16_t, ovnCSeqStream& stream) {
  int32_t count = 0;
  if (!ReadI32(stream, &count)) return false;
  // Drops keys the object already had, so that the loop below does not append to them. A count of
  // zero or less reads no keys and goes straight on to the name.
  m_keys.clear();
  // Keys arrive one by one, so a forged count ends at the end of the data.
  for (int32_t i = 0; i < count; ++i) {
    uint16_t key;
    if (!ReadU16(stream, &key)) return false;
    m_keys.push_back(key);
  }
  return m_strName.load(stream) && ReadI32(stream, &m_nFlags) && ReadI32(stream, &m_nIndexId);
}

// ---------------------------------------------------------------- reference

// Object type sets matter only on references out of Root (the path search
// reads them there), so only those are written; the set in memory stays.
bool ovnCDbRefLayout::Save(ovnCSeqStream& stream) const {
  const ovnCDbTableLayout* target = GetTargetTable();
  // A reference can be written only while it is linked: the ids below come from its source table,
  // its target index and that index's table. The source index may be absent and is then written as
  // id 0.
  if (!m_pSourceTable || !m_pTargetIndex || !target) return false;
  const bool keepTypes =
      m_pSourceTable->GetTableID() == ovnTableRoot && target->GetTableID() != ovnTableQuickSpell;
  if (!WriteI32(stream, m_pSourceTable->GetTableID()) || !WriteI32(stream, target->GetTableID()) ||
      !WriteI32(stream, m_pSourceIndex ? m_pSourceIndex->GetIndexID() : 0) ||
      !WriteI32(stream, m_pTargetIndex->GetIndexID()) || !m_strName.save(stream) ||
      !m_strSecondName.save(stream) || !WriteI32(stream, m_nRefId) || !WriteI32(stream, m_nFlags))
    return false;
  // The type count is written even when there are no types, since Load expects one in every file
  // of version kVersionRefTypes or later.
  if (!keepTypes || !m_pObjectTypes) return WriteI32(stream, 0);
  ovnCUDSObjectPtr<ovnCTypeEnum> types;
  if (!m_pObjectTypes->EnumTypes(types.Receive())) return false;
  // This count has to equal the number of types the enumerator delivers, or the reader would lose
  // its place in the stream.
  if (!WriteI32(stream, m_pObjectTypes->GetCount())) return false;
  int32_t type;
  while (types->Next(&type))
    if (!WriteI32(stream, type)) return false;
  return true;
}

// Reads the record and then turns its ids into index pointers, so the tables it names must already
// be registered in the layout. The source table pointer is not set here. That happens in
// RegisterRef, which LoadBody calls for the references it keeps.
bool ovnCDbRefLayout::Load(int16_t version, ovnCSeqStream& stream, ovnCDbLayout* layout) {
  int32_t sourceIndexId = 0, targetIndexId = 0;
  // The two table ids stay in members because LoadBody needs them afterwards, to recognise
  // references between system tables and to find the source table.
  if (!ReadI32(stream, &m_nLoadedSource) || !ReadI32(stream, &m_nLoadedTarget) ||
      !ReadI32(stream, &sourceIndexId) || !ReadI32(stream, &targetIndexId) ||
      !m_strName.load(stream) || !m_strSecondName.load(stream) || !ReadI32(stream, &m_nRefId) ||
      !ReadI32(stream, &m_nFlags))
    return false;
  if (version >= kVersionRefTypes) {
    int32_t count = 0;
    if (!ReadI32(stream, &count)) return false;
    for (int32_t i = 0; i < count; ++i) {
      int32_t type;
      if (!ReadI32(stream, &type) || !AddObjectType(type)) return false;
    }
  }
  if (!layout) return false;
  ovnCUDSObjectPtr<ovnCDbTableLayout> source, target;
  if (!layout->GetTable(m_nLoadedSource, source.Receive()) ||
      !layout->GetTable(m_nLoadedTarget, target.Receive()))
    return false;
  // Id 0 means that no source index was saved, so m_pSourceIndex stays as it is. Any other id must
  // exist in the source table.
  if (sourceIndexId != 0 && !source->GetIndex(sourceIndexId, m_pSourceIndex.Receive()))
    return false;
  // The target index has no such "none" value. GetTargetTable goes through it, so a reference
  // without one would have no target table.
  return target->GetIndex(targetIndexId, m_pTargetIndex.Receive());
}

// ---------------------------------------------------------------- table

bool ovnCDbTableLayout::Save(ovnCSeqStream& stream) const {
  if (!WriteI32(stream, m_nTableId) || !m_strName.save(stream) ||
      !m_strStorageLibrary.save(stream) || !m_strStorageFunctions.save(stream) ||
      !WriteI32(stream, m_nFlags) || !WriteI32(stream, m_nExtraValue) ||
      !WriteI32(stream, GetFieldCount()))
    return false;
  for (const auto& f : m_fields)
    if (!f->Save(stream)) return false;
  if (!WriteI32(stream, GetIndexCount())) return false;
  for (const auto& i : m_indexes)
    if (!i->Save(stream)) return false;
  return true;
}

bool ovnCDbTableLayout::Load(int16_t version, ovnCSeqStream& stream, std::string* problem) {
  // Puts the table's id and name in front of the reason, as far as they have been read. A table
  // 120 named Mail gives: table 120 "Mail": record cut short. If even the id was missing, the text
  // shows table 0 with an empty name.
  auto fail = [&](const std::string& why) {
    if (problem)
      *problem = "table " + std::to_string(m_nTableId) + " \"" + Narrow(m_strName) + "\": " + why;
    return false;
  };
  if (!ReadI32(stream, &m_nTableId) || !m_strName.load(stream)) return fail("record cut short");
  if (version >= kVersionStorage) {
    if (!m_strStorageLibrary.load(stream) || !m_strStorageFunctions.load(stream))
      return fail("record cut short");
    // An empty library name is accepted and means that the table names no plug-in.
    if (!m_strStorageLibrary.empty() && !ovnIsKnownStoragePlugin(m_strStorageLibrary))
      return fail("storage library \"" + Narrow(m_strStorageLibrary) + "\" is not a known plug-in");
  }
  // Values that an older file does not hold keep the 0 set by the constructor.
  if (version >= kVersionTableFlags && !ReadI32(stream, &m_nFlags)) return fail("record cut short");
  if (version >= kVersionExtraValue && !ReadI32(stream, &m_nExtraValue))
    return fail("record cut short");

  uint32_t fieldCount = 0;
  if (!ReadU32(stream, &fieldCount)) return fail("record cut short");
  // At most 65535 fields can pass. The last one has i = 65534 and ordinal 65535, while a 65536th
  // would need an ordinal that does not fit in 16 bits.
  for (uint32_t i = 0; i < fieldCount; ++i) {
    ovnCUDSObjectPtr<ovnCDbFieldLayout> field(new ovnCDbFieldLayout());
    if (!field) return fail("out of memory");
    if (!field->Load(version, stream))
      return fail("field " + std::to_string(i + 1) + " cut short or damaged");
    // Ordinals index the record's property arrays: they must run 1..n.
    if (i >= 0xFFFF || field->GetOrdinal() != i + 1)
      return fail("field " + std::to_string(i + 1) + " has ordinal " +
                  std::to_string(field->GetOrdinal()) + ", expected " + std::to_string(i + 1));
    AddFieldLayout(field);
  }

  uint32_t indexCount = 0;
  if (!ReadU32(stream, &indexCount)) return fail("record cut short");
  for (uint32_t i = 0; i < indexCount; ++i) {
    ovnCUDSObjectPtr<ovnCDbIndexLayout> index(new ovnCDbIndexLayout());
    if (!index) return fail("out of memory");
    if (!index->Load(version, stream)) return fail("index " + std::to_string(i + 1) + " cut short");
    for (int32_t k = 0; k < index->GetKeyCount(); ++k) {
      const uint16_t key = index->GetKeyOrdinal(k);
      // Ordinals start at 1, so in a table of 4 fields the keys 1 to 4 pass while 0 and 5 fail.
      // The fields have to be read before the indexes for this test to work.
      if (key == 0 || key > fieldCount)
        return fail("index " + std::to_string(index->GetIndexID()) + " keys field " +
                    std::to_string(key) + " of " + std::to_string(fieldCount));
    }
    // An index equal to one already in the table is not added a second time.
    AddIndexLayout(index, nullptr);
  }
  return true;
}

// ---------------------------------------------------------------- lists

bool ovnCDbListInfo::Load(ovnCSeqStream& stream) {
  // All four values are read before any is stored, so a record that is cut short leaves the object
  // unchanged.
  int32_t v[4];
  for (int32_t& x : v)
    if (!ReadI32(stream, &x)) return false;
  m_nRefId1 = v[0];
  m_nRefId2 = v[1];
  m_nListNumber = v[2];
  m_nRefId3 = v[3];
  return true;
}

bool ovnCDbListInfo::Save(ovnCSeqStream& stream) const {
  return WriteI32(stream, m_nRefId1) && WriteI32(stream, m_nRefId2) &&
         WriteI32(stream, m_nListNumber) && WriteI32(stream, m_nRefId3);
}

// ---------------------------------------------------------------- layout

bool ovnCDbLayout::Fail(const std::string& problem) {
  // Returns false so that callers can record the problem and leave in a single return statement.
  m_strLoadProblem = problem;
  return false;
}

// A load starts from an empty layout whatever the object held before, so a
// second load never stacks system tables or lists on the first.
bool ovnCDbLayout::Load(ovnCSeqStream& stream) {
  m_strLoadProblem.clear();
  Clear();
  // Clear leaves the lists and the layout name alone, so both are reset here.
  m_lists.clear();
  m_strName = static_cast<const char16_t*>(nullptr);
  // LoadBody can fail without a text of its own, as when LinkObjectRoots returns false. The
  // general message below then makes sure that a failed load has a reason to show.
  const bool ok = LoadBody(stream);
  if (ok)
    m_strLoadProblem.clear();
  else if (m_strLoadProblem.empty())
    m_strLoadProblem = "layout file damaged";
  return ok;
}

// The stages build on each other: references look up tables and indexes, and lists look up
// references. System tables go in first so that references in the file can name them too.
bool ovnCDbLayout::LoadBody(ovnCSeqStream& stream) {
  m_graph.clear();
  AddSystemTables();

  int32_t marker = 0;
  if (!ReadI32(stream, &marker)) return Fail("no header");
  int16_t version = kVersionPlain;
  // A file without the marker has no header, and its first number is already the table count. A
  // leading 12 that is not kMarker thus means 12 tables in the plain version.
  uint32_t tableCount = static_cast<uint32_t>(marker);
  if (marker == kMarker) {
    uint16_t raw = 0;
    if (!ReadU16(stream, &raw)) return Fail("header cut short");
    version = static_cast<int16_t>(raw);
    if (version >= kVersionName && !m_strName.load(stream)) return Fail("layout name cut short");
    if (!ReadU32(stream, &tableCount)) return Fail("header cut short");
  }

  for (uint32_t t = 0; t < tableCount; ++t) {
    ovnCUDSObjectPtr<ovnCDbTableLayout> table(new ovnCDbTableLayout(this));
    std::string why;
    if (!table || !table->Load(version, stream, &why)) {
      // This table is not registered yet, so Clear would not reach it. Its fields and indexes hold
      // references to it and would keep it alive if it were not unlinked here.
      if (table) table->Unlink();
      Clear();
      return Fail(why.empty() ? "table record " + std::to_string(t + 1) + " damaged" : why);
    }
    // The record had to be read in full even though it is thrown away, because records carry no
    // length by which they could be skipped.
    if (table->GetTableID() < ovnFirstUserTable) {
      table->Unlink();  // system tables are built in
      continue;
    }
    ovnCUDSObjectPtr<ovnCDbTableLayout> twin;
    // RegisterTable does not refuse a second table with the same id, so the duplicate has to be
    // caught here.
    if (GetTable(table->GetTableID(), twin.Receive())) {
      table->Unlink();
      Clear();
      return Fail("table id " + std::to_string(table->GetTableID()) + " appears twice");
    }
    RegisterTable(table);
  }

  uint32_t refCount = 0;
  if (!ReadU32(stream, &refCount)) {
    Clear();
    return Fail("reference count missing");
  }
  for (uint32_t r = 0; r < refCount; ++r) {
    ovnCUDSObjectPtr<ovnCDbRefLayout> ref(new ovnCDbRefLayout());
    // A reference that is not registered holds no table of its own, so it
    // is simply dropped: unlinking it would cut the live indexes it names
    // off their tables.
    if (!ref || !ref->Load(version, stream, this)) {
      Clear();
      return Fail("reference record " + std::to_string(r + 1) +
                  " damaged or names a missing table or index");
    }
    // Both ends must be system tables for the record to be skipped. A reference between a system
    // table and a user table exists only in the file and is kept.
    if (ref->GetLoadedSourceTableID() < ovnFirstUserTable &&
        ref->GetLoadedTargetTableID() < ovnFirstUserTable)
      continue;  // between system tables: built in
    ovnCUDSObjectPtr<ovnCDbRefLayout> twin;
    if (GetRef(ref->GetRefID(), twin.Receive())) {
      Clear();
      return Fail("reference id " + std::to_string(ref->GetRefID()) + " appears twice");
    }
    ovnCUDSObjectPtr<ovnCDbTableLayout> source;
    // The result needs no test, because ref->Load has just found the same source table in this
    // layout.
    GetTable(ref->GetLoadedSourceTableID(), source.Receive());
    source->RegisterRef(ref);
  }

  if (version >= kVersionLists) {
    int32_t listCount = 0;
    if (!ReadI32(stream, &listCount)) return Fail("list count missing");
    for (int32_t l = 0; l < listCount; ++l) {
      ovnCUDSObjectPtr<ovnCDbListInfo> list(new ovnCDbListInfo());
      if (!list || !list->Load(stream)) {
        Clear();
        return Fail("list record " + std::to_string(l + 1) + " cut short");
      }
      if (!RegisterList(list))
        return Fail("list " + std::to_string(list->GetListNumber()) + " names a missing reference");
    }
  }
  if (!LinkObjectRoots()) {
    Clear();
    return false;
  }
  return true;
}

bool ovnCDbLayout::Save(ovnCSeqStream& stream) const {
  // The current version is written whatever version was loaded, which is why the Save methods
  // write every optional part without a version test.
  if (!WriteI32(stream, kMarker) || !WriteU16(stream, static_cast<uint16_t>(kFileVersion)) ||
      !m_strName.save(stream) || !WriteI32(stream, GetTableCount()))
    return false;
  for (const auto& t : m_tables)
    if (!t->Save(stream)) return false;
  if (!WriteI32(stream, GetRefCount())) return false;
  // References are taken from the map rather than from the tables, so the records match the count
  // above and each id is written once.
  for (const auto& entry : m_refMap)
    if (!entry.second->Save(stream)) return false;
  if (!WriteI32(stream, GetListCount())) return false;
  for (const auto& l : m_lists)
    if (!l->Save(stream)) return false;
  return true;
}
