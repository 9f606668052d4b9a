// External place database: the place databases of the loaded maps opened
// together in one database task, and the tables built from their
// dictionaries. Each database's record types come in groups, walked in
// order: a zip group (rows, texts, and with the place index three or four
// more), an attribute group (type table, text stream, value stream), a
// record-set group (five types) and ordinary place layers (index rows,
// occurrence rows, texts). Tables bind in this order, which is also the
// order of the fast cache's 164-byte entries.
//
// An instance belongs to one thread. Clone makes a further instance over the
// same open databases for another thread's handle; closing either leaves
// the other working.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/db_tables.h"
#include "dbengine/dbengine.h"
#include "kx/places/attributes.h"
#include "kx/places/placeindex.h"
#include "kx/places/placelayer.h"
#include "kx/places/placetable.h"
#include "kx/places/ziptable.h"

struct kxPlaceTableConfig_t {
  int16_t table = -1;                                // table number within the database
  std::vector<std::pair<uint16_t, uint16_t>> links;  // place layer, column
  int16_t collation = 2;
};

struct kxPlaceDbConfig_t {
  kxPlaceTableConfig_t zip, marine, extendedAddress;
  uint16_t zipSort = 2;       // "CASE"
  uint32_t zipRule = 1;       // 0 "USA"
  uint32_t zipSortOrder = 1;  // 2 "CI ST SE ZI"
  bool zipUsesPlaceIndex = false;
  bool placeUsesZipIndex = false;
};

// A place layer of the configuration: the two members translated here.
struct kxPlaceLayerRef_t {
  int16_t placeTable = -1;
  int16_t database = -1;
};

struct kxSimpleAddress_t {
  uint16_t layer = 0;  // global place table number
  uint16_t lower = 0, upper = 0;
};

struct kxPlaceDbSource_t {
  int16_t recordSetLayer = -1;
  int16_t helpIndexLayer = -1;
  kxPlaceDbConfig_t config;
  std::vector<kxSimpleAddress_t> simpleAddresses;
};

struct kxPlaceDbRanges_t {
  int16_t first[5] = {}, last[5] = {}, count[5] = {};  // files, records, fields, sets, members
  int32_t database = -1;
  uint16_t placeTables = 0;
};

// Names of map objects as the map layers hold them: the rows of marine and
// topographic place layers name their objects rather than texts of their
// own. Answers false when the object or its name cannot be read.
class kxIPlaceObjectNames {
 public:
  virtual ~kxIPlaceObjectNames() = default;
  virtual bool ReadObjectName(int16_t layerId, uint32_t object, int16_t part, char* buffer,
                              int32_t length) = 0;
};

class ExternalDBase : public kxLetterRangeCache {
 public:
  static constexpr int kLetterCacheEntries = 5;

  // names: the databases' paths joined by ';'. layers and descriptors are
  // borrowed and outlive every instance (clones share them).
  ExternalDBase(const char* names, kxPlaceLayerRef_t* layers, uint16_t layerCount,
                kxCPlaceLayerGroup* descriptors, uint16_t descriptorCount,
                const kxPlaceDbSource_t* databases, DbTask* shared);
  ~ExternalDBase() override;
  ExternalDBase(const ExternalDBase&) = delete;
  ExternalDBase& operator=(const ExternalDBase&) = delete;

  // A new instance over the same databases with a task of its own; null
  // when this one is not valid. The new one may be invalid (check it).
  ExternalDBase* Clone(DbTask* shared) const;
  bool IsValidate() const { return m_valid; }
  bool IsClone() const { return m_clone; }

  DbTask* Task() const { return m_task; }
  uint16_t PlaceTableCount() const { return static_cast<uint16_t>(m_tables.size()); }
  MainLayRecord* GetPlaceTable(int32_t n) const;
  uint16_t DatabaseCount() const { return static_cast<uint16_t>(m_ranges.size()); }
  ZipCityTbl* GetZipTable(int32_t k) const;
  AddFieldsDiversity* GetAddFields(int32_t k) const;
  PlaceIndexTbl* GetPlaceIndex(int32_t k) const;
  const kxPlaceDbRanges_t* GetRanges(int32_t k) const;
  // The record set of the first place table (in number order) that a place
  // layer descriptor with the layer identifier names; null when none has one.
  PlaceRecordSet* FindRecordSetByLayerId(int16_t layerId) const;

  // Shared text columns of the place tables.
  std::vector<std::string>& Columns() { return m_columns; }
  void NeedColumns(uint32_t count, uint32_t size);

  // Where the names of marine and topographic rows come from (borrowed;
  // clones take them over): one source for every database, or one for
  // database k (its map's layers), which comes first.
  void SetObjectNames(kxIPlaceObjectNames* names) { m_objectNames = names; }
  void SetObjectNames(int32_t k, kxIPlaceObjectNames* names);
  kxIPlaceObjectNames* ObjectNames() const { return m_objectNames; }
  // The source of database k (by its number in this list).
  kxIPlaceObjectNames* ObjectNames(int32_t k) const;
  // The source of the database the task numbers `taskDatabase`.
  kxIPlaceObjectNames* ObjectNamesOfTaskDatabase(int32_t taskDatabase) const;

  // Letter ranges of place table n (five most recently used tables).
  const kxLetterRange_t* Ranges(uint32_t key) override;

 private:
  ExternalDBase() = default;
  bool ReadDictionary();
  bool WalkDatabase(int32_t k, const kxPlaceDbSource_t& source, int32_t* nextTable);
  bool FindSet(int32_t k, int32_t owner, int32_t member, int32_t* set) const;
  void ResetLetterCache();

  bool m_clone = false;
  bool m_valid = false;
  kxIPlaceObjectNames* m_objectNames = nullptr;
  std::vector<kxIPlaceObjectNames*> m_dbObjectNames;  // by database, null: m_objectNames
  DbTask* m_task = nullptr;
  kxPlaceLayerRef_t* m_layers = nullptr;
  uint16_t m_layerCount = 0;
  kxCPlaceLayerGroup* m_descriptors = nullptr;
  uint16_t m_descriptorCount = 0;
  std::vector<std::unique_ptr<MainLayRecord>> m_tables;
  std::vector<std::unique_ptr<ZipCityTbl>> m_zips;
  std::vector<std::unique_ptr<AddFieldsDiversity>> m_addFields;
  std::vector<std::unique_ptr<PlaceIndexTbl>> m_placeIndexes;
  std::vector<kxPlaceDbRanges_t> m_ranges;
  std::vector<int16_t> m_dbLayerIds;
  std::vector<std::string> m_columns;
  uint32_t m_columnSize = 0;
  // Dictionary of the task (task-wide rows).
  std::vector<DbRecordRow> m_records;
  std::vector<DbFieldRow> m_fields;
  std::vector<DbSetRow> m_sets;
  std::vector<DbMemberRow> m_members;

  struct LetterEntry {
    std::unique_ptr<kxLetterRange_t[]> ranges;
    int64_t table = -1;
    int32_t previous = 0, next = 0;
  };
  LetterEntry m_letters[kLetterCacheEntries];
  int32_t m_letterHead = kLetterCacheEntries - 1;
};
