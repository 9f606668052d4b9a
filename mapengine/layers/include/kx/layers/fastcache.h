// Fast caches: files that hold, back to back, the headers the engine would
// otherwise read from every layer file ("fast_lay.dta", 92-byte records),
// place database table ("fast_db.dta", 164) and the arc cache
// ("fast_cache.dta", 1), so that opening a map set reads one file instead
// of hundreds. The set finds the files when maps load: the three files of
// the first map's folder serve every map when any of them exists, otherwise
// each map names its own. One file at a time is loaded into memory behind
// the engine-wide read cursor that the readers take records from (under the
// set's lock); a reader whose record size differs, or that finds nothing
// loaded, reads its own files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class kxCLockObject;

enum : int32_t { kxFastLayers = 0, kxFastDatabases = 1, kxFastArcs = 2 };

// The paths of one map's three caches (empty: none).
struct kxFastCachePaths {
  std::string path[3];
};

class FastCaches {
 public:
  FastCaches();
  ~FastCaches();
  // `folder` is the first map's folder, ending in a separator; `perMap`
  // the paths each map's configuration names. False only without a lock.
  bool Load(const std::string& folder, const std::vector<kxFastCachePaths>& perMap);
  void Lock();
  void Unlock();
  // Loads the map's cache of the kind (map 0xFFFF unloads); the same file
  // selected again keeps the cursor where the readers left it.
  void Select(uint16_t map, int32_t kind);
  // The place databases' entries (kind 1) of the map whose layer has the
  // identifier; nothing is loaded for an identifier no map has (unless one
  // entry serves every map).
  void SetLayerMaps(std::vector<std::pair<int32_t, uint16_t>> layerMaps);
  void SelectDatabase(int32_t layerId);
  void ReleaseSelection() { Unload(); }
  void Unload();
  // The set the readers that open after the map load consult (the place
  // databases of a handle, a handle's road network files); null when none.
  static FastCaches* Current();
  void Publish();
  bool IsLoaded() const { return m_loaded; }
  bool IsShared() const { return m_shared; }
  const kxFastCachePaths* Entry(uint16_t map) const;

 private:
  void LoadFile(const std::string& path, uint32_t recordSize);

  kxCLockObject* m_lock = nullptr;
  bool m_loaded = false;
  bool m_current = false;
  bool m_shared = false;
  std::vector<kxFastCachePaths> m_entries;
  std::vector<std::pair<int32_t, uint16_t>> m_layerMaps;
  std::string m_selected;
};

// The next record of the loaded cache when its record size is `recordSize`
// and one is left (the cursor moves past it); null otherwise.
const uint8_t* kxFastCacheTake(uint32_t recordSize);

// ---- database and arc records ----
//
// Database record (164 bytes, little-endian): a table's record count in
// word 0 (some readers take word 1, or word 2 in their alternative mode);
// a short list holds its entry count in word 0 (at most 255, 0 empty) and,
// when byte 12 is 255, the entries of 6 bytes (u32 value, two bytes) from
// byte 13 on, as far as they fit before byte 164.
constexpr uint32_t kxFastDbRecordSize = 164;
constexpr uint32_t kxFastDbListOffset = 13;

struct kxFastDbEntry {
  uint32_t value;
  uint8_t a, b;
};

// The next database record's 32-bit word 0, 1 or 2; false (nothing taken)
// when no database cache is loaded or it is used up.
bool kxFastDbTakeWord(int32_t word, uint32_t* out);
// The next record as a short list: its count (0..255) and, when the record
// holds them, up to `capacity` entries; false when no record is left, or
// the count is beyond 255 or the entries would not fit the record.
bool kxFastDbTakeList(uint32_t* count, kxFastDbEntry* entries, uint32_t capacity, bool* hasEntries);
// The arc cache's answer for the next road network file pair: 1 present
// (register without testing), 0 absent (fail at once), -1 no cache (test
// the files).
int32_t kxFastArcTake();
