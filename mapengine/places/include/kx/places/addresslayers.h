// Place layers of address search: one per map source whose first map's
// folder holds "gplaces.ini", which names a place database of the embedded
// database engine and a state file. A place table binds the database
// (place records of type 10002 in file 2, zip index records of type 10003
// in file 3, the zip and city records 10000 and 10001), its sort rules and
// the sorted state list.
//
// Place record field 2000 (u32): bit 31 an alternative name, bits 24-30 the
// name's index + 1, bits 0-23 the name record number; fields 2001 and 2002
// (f32) the coordinates when record type 2 has three fields.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct DbTask;

// States by name (byte order), ids with the source's base number added.
class kxCStateList {
 public:
  // Reads [STATES] QTY and the lines "0", "1", ...; false when the file does
  // not open or QTY is 0. A line of fewer than two words ends the list.
  bool Load(const char* path, uint16_t base);
  // -1 when the list is not loaded or the name is absent.
  int32_t StateId(const char* name) const;
  bool Loaded() const { return m_loaded; }
  size_t Count() const { return m_entries.size(); }

 private:
  std::vector<std::pair<std::string, uint16_t>> m_entries;
  bool m_loaded = false;
};

// The collations place tables select: by name ("NO_CASE" 0,
// "COMPOSITE_KEY" 1, "CASE" 2, then the map configuration's sort orders)
// and by sort order file. `kxEngineSortOrders` gives the engine's own (the
// collations and loaded sort orders of mapengine/names); tests may record
// what is asked with the recording form, which answers the three built-in
// names.
struct kxPlaceSortOrders {
  std::function<int32_t(const char* name, int32_t def)> byName;
  std::function<int32_t(const char* path)> fromFile;
};
kxPlaceSortOrders kxEngineSortOrders();
struct kxRecordingSortOrders {
  std::vector<std::string> names, files;
  int32_t fileAnswer = -1;
  kxPlaceSortOrders Orders();
};

struct kxPlaceSource_t {
  std::string firstMapPath;  // the source's first map file (in-image path)
  uint16_t base = 0;
  uint16_t mapCount = 0;
};

class kxCPlaceTable {
 public:
  // Without `orders` the engine's (kxEngineSortOrders).
  kxCPlaceTable(const std::string& gplacesPath, uint16_t base, const kxPlaceSortOrders* orders);
  ~kxCPlaceTable();
  kxCPlaceTable(const kxCPlaceTable&) = delete;
  kxCPlaceTable& operator=(const kxCPlaceTable&) = delete;

  // Opens in a task of its own (common state of the session, may be null).
  bool Open(DbTask* common);
  // A table for another session: its own task bound to this table's open
  // database, the same counts and rules, and this table's state list
  // (shared); null when this table is not open or the task fails.
  std::unique_ptr<kxCPlaceTable> Clone(DbTask* common) const;
  bool IsOpen() const { return m_open; }

  uint32_t PlaceCount() const { return m_placeCount; }
  uint32_t ZipIndexCount() const { return m_zipCount; }
  bool HasCoordinates() const { return m_hasCoordinates; }
  int32_t Collation() const { return m_collation; }
  int32_t ZipRule() const { return m_zipRule; }
  int32_t ZipOrder() const { return m_zipOrder; }
  const kxCStateList* States() const { return m_states.get(); }
  int32_t StateId(const char* name) const { return m_states ? m_states->StateId(name) : -1; }

  // Field 2000 of place record r (1 .. count); false when it cannot be read.
  bool NameReference(uint32_t record, uint32_t* reference) const;
  // Fields 2001 and 2002 widened to doubles; zeros and false without them.
  bool Coordinates(uint32_t record, double out[2]) const;
  // The first word of zip index record z.
  bool ZipNameRecord(uint32_t zip, uint32_t* nameRecord) const;

 private:
  bool ReadField(int32_t file, uint32_t slot, int32_t field, void* out, uint32_t size) const;
  uint32_t LastSlot(int32_t recordType) const;

  std::string m_path;
  uint16_t m_base;
  const kxPlaceSortOrders* m_orders;
  bool m_open = false;
  DbTask* m_task = nullptr;
  int32_t m_dbn = -1;
  std::vector<uint8_t> m_types;  // 12 bytes per record type
  uint32_t m_placeCount = 0;
  uint32_t m_zipCount = 0;
  bool m_useZipIndex = false;
  bool m_hasCoordinates = false;
  int32_t m_collation = 0;
  int32_t m_zipRule = 1;
  int32_t m_zipOrder = 1;
  std::shared_ptr<kxCStateList> m_states;
};

class kxCPlaceLayers {
 public:
  // One entry per source: a place layer where "gplaces.ini" lies beside the
  // source's first map and its table opens, else none.
  static std::unique_ptr<kxCPlaceLayers> Build(const std::vector<kxPlaceSource_t>& sources,
                                               DbTask* session, const kxPlaceSortOrders* orders);
  // Clones of every layer for another session; null for an empty collection.
  std::unique_ptr<kxCPlaceLayers> Clone(DbTask* session) const;
  size_t Count() const { return m_tables.size(); }
  kxCPlaceTable* At(size_t i) const { return i < m_tables.size() ? m_tables[i].get() : nullptr; }

 private:
  std::vector<std::unique_ptr<kxCPlaceTable>> m_tables;
};
