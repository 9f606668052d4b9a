// Map scale structures: the zoom scale table of every loaded map, scale level
// tables (step functions from a scale to a level, 0 = off) and layer order
// tables. Scales are doubles in the map's scale unit.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/configfile.h"

// ---- zoom scale table ------------------------------------------------------

// Row i belongs to the map with load index i; a row may stand for the default
// table. Any row index outside the rows selects the default table.
class kxCZoomTable {
 public:
  static constexpr int32_t kDefaultCount = 20;
  static const double kDefaultScales[kDefaultCount];

  int32_t RowCount() const { return static_cast<int32_t>(m_rows.size()); }
  // The scales of a row (the default table for rows outside).
  const double* Scales(int32_t row, int32_t* count) const;

 private:
  friend int32_t kxZoomTableAllocRows(int32_t count);
  friend int32_t kxZoomTableLoadRow(int32_t row, kxCTokenizer& tokens);
  struct Row {
    bool isDefault = true;
    std::vector<double> scales;
  };
  std::vector<Row> m_rows;
};

kxCZoomTable* kxZoomTableInstance();
void kxZoomTableDestroy();
// Creates `count` rows standing for the default table; 0 when rows exist.
int32_t kxZoomTableAllocRows(int32_t count);
// Reads "n s1 ... sn" into a row (entry 0 is 0.0); n = 0 selects the default
// table and gives 0, as does a row outside the rows.
int32_t kxZoomTableLoadRow(int32_t row, kxCTokenizer& tokens);
// 255 when the scale lies beyond the row's last level.
uint8_t kxZoomLevelOf(double scale, int32_t row);
void kxZoomLevelScale(double* out, int32_t row, int32_t level);
void kxZoomSnapDown(double* scale, double* previous, int32_t row);
void kxZoomLastScale(double* out, int32_t row);

struct kxZoomRange_t {
  int16_t row;
  uint8_t minLevel;
  uint8_t maxLevel;
};
bool kxZoomLevelInRange(double scale, const kxZoomRange_t& range);

// ---- scale level tables ----------------------------------------------------

struct kxScaleRange_t {
  double low = 0.0;
  double high = 0.0;
  uint8_t level = 0;
  bool IsEmpty() const { return low == 0.0 && high == 0.0; }
};

struct kxScaleLevelEntry_t {
  double scale;
  uint8_t level;
};

class kxCScaleLevelTable {
 public:
  explicit kxCScaleLevelTable(bool snap = false, int16_t snapRow = -1)
      : m_snap(snap ? 1 : 0), m_snapRow(snapRow) {}

  uint16_t RowCount() const { return static_cast<uint16_t>(m_rows.size()); }
  const std::vector<kxScaleLevelEntry_t>& Row(uint16_t row) const { return m_rows[row]; }
  bool Snap() const { return m_snap != 0; }
  int16_t SnapRow() const { return m_snapRow; }
  void SetSnap(bool snap, int16_t snapRow) {
    m_snap = snap ? 1 : 0;
    m_snapRow = snapRow;
  }

 private:
  friend struct kxScaleLevelAccess;
  std::vector<std::vector<kxScaleLevelEntry_t>> m_rows;
  uint8_t m_snap;
  int16_t m_snapRow;
};

// Replaces the table by one row read from "n L0 S1 L1 ... Sn Ln".
int32_t kxScaleLevelTableRead(kxCTokenizer& tokens, kxCScaleLevelTable* table);
// rebuild: one row per range; otherwise range i is merged into row i (count
// must equal the row count). 1 when every row was made.
int32_t kxScaleLevelTableBuild(kxCScaleLevelTable* table, const kxScaleRange_t* ranges,
                               int32_t count, bool rebuild);
int32_t kxScaleLevelTableBuildPairs(kxCScaleLevelTable* table, const kxScaleRange_t* first,
                                    const kxScaleRange_t* second, int32_t count);
uint8_t kxScaleLevelTableLookup(const kxCScaleLevelTable* table, double scale, uint16_t row);
// Start and end of the lowest piece of the given level (255: any non-zero).
void kxScaleLevelTableFirstStart(const kxCScaleLevelTable* table, double* out, uint16_t row,
                                 uint8_t level);
void kxScaleLevelTableFirstEnd(const kxCScaleLevelTable* table, double* out, uint16_t row,
                               uint8_t level);

// ---- layer order by scale ----------------------------------------------------

class kxCLayerOrderTable {
 public:
  struct Entry {
    std::vector<uint16_t> layers;
    double scale = -1.0;  // -1.0 serves every scale
  };
  // Layers are listed only when both of their flags are set.
  void SetLayers(uint16_t count, const uint8_t* flagsA, const uint8_t* flagsB);
  // Appends an entry after every entry of a scale not above its own.
  void Insert(double scale, const uint16_t* layers, int32_t count);
  int32_t EntryCount() const { return static_cast<int32_t>(m_entries.size()); }
  bool Ordered() const { return m_ordered; }

 private:
  friend void kxLayerOrderSet(kxCLayerOrderTable*, const uint16_t*, int32_t);
  friend int32_t kxLayerOrderFind(const kxCLayerOrderTable*, double);
  friend int32_t kxLayerOrderList(const kxCLayerOrderTable*, int32_t, uint16_t**, int32_t*);
  bool Listed(uint16_t layer) const;
  std::vector<Entry> m_entries;
  uint16_t m_layerCount = 0;
  std::vector<uint8_t> m_flagsA, m_flagsB;
  bool m_ordered = false;
};

void kxLayerOrderSet(kxCLayerOrderTable* table, const uint16_t* layers, int32_t count);
int32_t kxLayerOrderFind(const kxCLayerOrderTable* table, double scale);
// The list is engine memory (kxMemFree); 0 when it cannot be made.
int32_t kxLayerOrderList(const kxCLayerOrderTable* table, int32_t entry, uint16_t** list,
                         int32_t* count);

// ---- per-map holders ---------------------------------------------------------

class kxCMapScaleTables {
 public:
  explicit kxCMapScaleTables(int32_t maps);
  int32_t MapCount() const { return static_cast<int32_t>(m_first.size()); }
  kxCScaleLevelTable* First(int32_t map) { return &m_first[map]; }
  kxCScaleLevelTable* Second(int32_t map) { return &m_second[map]; }
  uint8_t& Option(int32_t map) { return m_options[map]; }
  // Level-1 piece of the first table, level-1 and level-2 pieces of the
  // second (start, end each); 0 for a map outside.
  int32_t Query(int32_t map, uint16_t row, double out[6]) const;

 private:
  std::vector<kxCScaleLevelTable> m_first, m_second;
  std::vector<uint8_t> m_options;
};

class kxCMapScaleTableSet {
 public:
  explicit kxCMapScaleTableSet(int32_t maps) : m_single(maps), m_groups(maps) {}
  int32_t MapCount() const { return static_cast<int32_t>(m_single.size()); }
  kxCScaleLevelTable& Single(int32_t map) { return m_single[map]; }
  kxCScaleLevelTable* Group(int32_t map) { return m_groups[map].tables; }
  bool complete = false;  // every map's tables were read

 private:
  struct TableGroup {
    kxCScaleLevelTable tables[4];
  };
  std::vector<kxCScaleLevelTable> m_single;
  std::vector<TableGroup> m_groups;
};
