// Place layers of address search: one per map source whose first map's
// folder holds "gplaces.ini", which names a place database of the embedded
// database engine and a state file. A place table binds the database
// (place records of type 10002 in file 2, zip index records of type 10003
// in file 3, the zip and city records 10000 and 10001), its sort rules and
// the sorted state list.
//
// Place record field 2000 (u32): bit 31 an alternative name, bits 24-30 the
// name's index + 1, bits 0-23 the name record number (a row of the zip and
// city table); fields 2001 and 2002 (f32) the coordinates when record type
// 2 has three fields.
//
// A table has two record cursors over the records in name order: the name
// cursor over the place records, the zip cursor over the zip index records
// (named by their name record's first name). The place layer moves the
// cursor in use and keeps its own copy of the position.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kx/places/ziptable.h"

struct DbTask;
class PlaceNameRecord;

// A cursor over the records first .. last of a table, in the order of the
// names its driver reads (the order they are stored in). The position is
// two words: the record number and the record's key (the name record it
// names). Moves answer false and keep the position when they fail.
class kxCRecordRangeCursor {
 public:
  // The record's name into `buffer` and its key; false when unreadable.
  using Driver = std::function<bool(uint32_t record, char* buffer, int32_t length, uint32_t* key)>;

  void SetDriver(Driver driver) { m_driver = std::move(driver); }
  void SetRange(uint32_t first, uint32_t last);
  void SetCollation(int32_t kind) { m_collation.Select(static_cast<uint16_t>(kind)); }
  int32_t Collation() const { return m_collation.Kind(); }
  uint32_t First() const { return m_first; }
  uint32_t Last() const { return m_last; }

  // The first record whose name begins with `name` (collation, primary
  // weights); its record number out.
  bool SeekName(const char* name, uint32_t* record);
  bool SeekKey(uint32_t record);
  bool MoveFirst();
  bool MoveLast();
  bool MoveNext();
  bool MovePrevious();
  // Record number 0 before the first move.
  void Position(uint32_t out[2]) const;

 private:
  bool MoveTo(uint32_t record);

  Driver m_driver;
  kxCCollation m_collation;
  uint32_t m_first = 1, m_last = 0;
  uint32_t m_record = 0, m_key = 0;
};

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
  // Name buffers of the cursors: 45 characters and the terminator.
  static constexpr int32_t kNameBytes = 46;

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

  // Row n of the zip and city table with its names (ZipCityTbl::GetName).
  bool NameRecord(uint32_t n, PlaceNameRecord* out);
  // The name place record r refers to: its own name or alternative name of
  // that index, at most length - 1 characters. The name record is zip index
  // record z's first word when z (> 0) is readable, else the reference's.
  // 1 with the name; 0 with an empty buffer. `own`, `indexed` and
  // `nameRecord` are filled when asked and the reference was read.
  int32_t PlaceName(uint32_t record, uint32_t zip, char* buffer, int32_t length,
                    bool* own = nullptr, bool* indexed = nullptr, uint32_t* nameRecord = nullptr);
  // The first name of zip index record z's name record when z > 0 (none
  // when z cannot be read), else of the name record of place record r.
  int32_t NameOf(uint32_t record, uint32_t zip, char* buffer, int32_t length);
  ZipCityTbl* ZipTable() { return &m_zip; }

  // The cursor in use: the zip cursor needs the zip index; refused while a
  // move has not been taken over by the layer. The new cursor moves to its
  // first record.
  bool SelectZipCursor(bool zip);
  bool ZipCursorSelected() const { return m_zipSelected; }
  kxCRecordRangeCursor* Cursor() { return m_zipSelected ? &m_zipCursor : &m_nameCursor; }
  // Runs a move on the cursor in use; success copies its position and sets
  // the moved flag.
  bool Move(const std::function<bool(kxCRecordRangeCursor*)>& move);
  bool Moved() const { return m_moved; }
  void ClearMoved() { m_moved = false; }
  const uint32_t* Position() const { return m_position; }

 private:
  bool ReadField(int32_t file, uint32_t slot, int32_t field, void* out, uint32_t size) const;
  uint32_t LastSlot(int32_t recordType) const;
  void MakeCursors(int32_t collation);
  int32_t CopyName(uint32_t nameRecord, bool alternate, int32_t index, char* buffer,
                   int32_t length);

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
  ZipCityTbl m_zip;
  kxCRecordRangeCursor m_nameCursor, m_zipCursor;
  bool m_zipSelected = false;
  bool m_moved = false;
  uint32_t m_position[2] = {0, 0};
};

// A place layer: its table (owned) and the position of its last move.
// Every move first checks that the table is open; next and previous start
// from the layer's own position.
class kxCPlaceLayer {
 public:
  explicit kxCPlaceLayer(std::unique_ptr<kxCPlaceTable> table) : m_table(std::move(table)) {}
  kxCPlaceTable* Table() const { return m_table.get(); }
  bool IsOpen() const { return m_table && m_table->IsOpen(); }
  bool SeekKey(uint32_t record);
  bool SeekName(const char* name, uint32_t* record = nullptr);
  bool First();
  bool Last();
  bool Next();
  bool Previous();
  // The position: record number and key.
  void CopyPosition(uint32_t out[2]) const { out[0] = m_position[0], out[1] = m_position[1]; }
  // The cursor in use (each then at its first record).
  bool SelectZipCursor(bool zip);
  // The name at the current position: the place's name on the name cursor,
  // the zip index record's on the zip cursor.
  int32_t CurrentName(char* buffer, int32_t length);

 private:
  bool Run(const std::function<bool(kxCRecordRangeCursor*)>& move);

  std::unique_ptr<kxCPlaceTable> m_table;
  uint32_t m_position[2] = {0, 0};
};

class kxCPlaceLayers {
 public:
  // One entry per source: a place layer where "gplaces.ini" lies beside the
  // source's first map and its table opens, else none.
  static std::unique_ptr<kxCPlaceLayers> Build(const std::vector<kxPlaceSource_t>& sources,
                                               DbTask* session, const kxPlaceSortOrders* orders);
  // Clones of every layer for another session; null for an empty collection.
  std::unique_ptr<kxCPlaceLayers> Clone(DbTask* session) const;
  size_t Count() const { return m_layers.size(); }
  kxCPlaceLayer* Layer(size_t i) const { return i < m_layers.size() ? m_layers[i].get() : nullptr; }
  kxCPlaceTable* At(size_t i) const { return Layer(i) ? Layer(i)->Table() : nullptr; }

 private:
  std::vector<std::unique_ptr<kxCPlaceLayer>> m_layers;
};
