/*
 * Builds and searches rows of steps that tell which level applies at a scale: an entry's level
 * holds from its scale up to the next entry, and level 0 closes a piece. Rows come from tokens or
 * from ranges; two ranges for one row are cut up by piecesOf and written out by writePieces. Snap
 * mode affects both the building and the lookup of a row, so it should be the same for both. Layer
 * order tables keep layer lists sorted by scale, and a per-map holder reports the first pieces of
 * two level tables.
 */
#include <algorithm>
#include <cstring>

#include "kx/heap.h"
#include "kx/mapconfig/scales.h"
#include "tokens.h"

using Row = std::vector<kxScaleLevelEntry_t>;

// Gives the reading and building functions rows they can change; the queries go through Row and
// RowCount.
struct kxScaleLevelAccess {
  static std::vector<Row>& Rows(kxCScaleLevelTable* t) { return t->m_rows; }
};

namespace {

// One stretch of scales with a single level. Both ends are kept since the next piece may touch
// this one or leave a gap.
struct Piece {
  double low, high;
  uint8_t level;
};

uint8_t zoomLevel(const kxCScaleLevelTable* t, double scale) {
  return kxZoomLevelOf(scale, t->SnapRow());
}

// kxZoomSnapDown works in place on the local copy, and the previous scale it also delivers is not
// needed.
double snapDown(const kxCScaleLevelTable* t, double scale) {
  double previous = 0;
  kxZoomSnapDown(&scale, &previous, t->SnapRow());
  return scale;
}

// Without snap, 10 to 20 at level 3 becomes {0,0} {10,3} {20,0}. The leading entry covers the
// scales below the range and is left out if the range already starts in the lowest zoom levels. An
// empty range still gives one zero entry, so the row is never empty.
Row rowFromRange(const kxCScaleLevelTable* t, const kxScaleRange_t& r) {
  if (r.IsEmpty()) return {{0.0, 0}};
  Row row;
  if (zoomLevel(t, r.low) > (t->Snap() ? 1 : 0)) row.push_back({0.0, 0});
  row.push_back({t->Snap() ? snapDown(t, r.low) : r.low, r.level});
  row.push_back({r.high, 0});
  return row;
}

// Cuts two ranges into ascending pieces, the higher level winning where they overlap. 10 to 30 at
// level 1 and 20 to 40 at level 2 give 10 to 20 at 1, 20 to 30 at 2 and 30 to 40 at 2; writePieces
// later joins the last two.
std::vector<Piece> piecesOf(const kxCScaleLevelTable* t, const kxScaleRange_t& x,
                            const kxScaleRange_t& y) {
  // From here on a.low <= b.low, and every case below relies on that.
  const kxScaleRange_t& a = x.low <= y.low ? x : y;
  const kxScaleRange_t& b = x.low <= y.low ? y : x;
  Piece pa{a.low, a.high, a.level}, pb{b.low, b.high, b.level};
  if (a.high <= 0) return {pb};
  if (a.high < b.low) {
    // Snapped ranges in neighbouring zoom levels count as touching, so equal levels merge although
    // a.high is below b.low.
    if (t->Snap() && a.level == b.level && zoomLevel(t, b.low) == zoomLevel(t, a.high) + 1)
      return {{a.low, b.high, a.level}};
    return {pa, pb};
  }
  if (a.level == b.level) return {{a.low, std::max(a.high, b.high), a.level}};
  if (a.high == b.low) return {pa, pb};
  // The levels differ and the ranges overlap by now. With equal starts the first piece has no
  // width, and writePieces drops it.
  if (b.high > a.high)
    return {{a.low, b.low, a.level},
            {b.low, a.high, std::max(a.level, b.level)},
            {a.high, b.high, b.level}};
  // The second lies inside the first.
  if (b.level < a.level) return {pa};
  // b has the higher level here and cuts through a: 10 to 40 at 1 with 20 to 30 at 2 leaves levels
  // 1, 2, 1.
  if (b.high == a.high) {
    if (b.low == a.low) return {{a.low, a.high, b.level}};
    return {{a.low, b.low, a.level}, pb};
  }
  if (a.low == b.low) return {pb, {b.high, a.high, a.level}};
  return {{a.low, b.low, a.level}, pb, {b.high, a.high, a.level}};
}

// Needs its pieces in ascending order. Pieces 10 to 20 at 1 and 20 to 40 at 2 become {0,0} {10,1}
// {20,2} {40,0} without snap. If no piece has any width the row comes back empty, which the
// builders report as 0.
Row writePieces(const kxCScaleLevelTable* t, std::vector<Piece> in) {
  std::vector<Piece> pieces;
  for (const Piece& p : in) {
    if (p.high == p.low) continue;
    if (!pieces.empty() && pieces.back().high == p.low && pieces.back().level == p.level) {
      pieces.back().high = p.high;
      continue;
    }
    pieces.push_back(p);
  }
  Row row;
  if (pieces.empty()) return row;
  bool snap = t->Snap();
  if (zoomLevel(t, pieces[0].low) > (snap ? 1 : 0)) row.push_back({0.0, 0});
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    bool joined = i > 0 && pieces[i - 1].high == p.low;
    // A start that touches the previous end is not snapped, so both pieces keep the same boundary.
    row.push_back({snap && !joined ? snapDown(t, p.low) : p.low, p.level});
    bool nextStarts = false;
    if (i + 1 < pieces.size()) {
      double next = pieces[i + 1].low;
      nextStarts = next == p.high || (snap && zoomLevel(t, next) == zoomLevel(t, p.high) + 1);
    }
    // A closing zero is written only before a real gap; otherwise the next start ends this piece.
    if (!nextStarts) row.push_back({p.high, 0});
  }
  return row;
}

// An empty range leaves the decision to the other one; two empty ranges give the single zero
// entry.
Row rowFromPair(const kxCScaleLevelTable* t, const kxScaleRange_t& first,
                const kxScaleRange_t& second) {
  if (first.IsEmpty()) return rowFromRange(t, second);
  if (second.IsEmpty()) return rowFromRange(t, first);
  return writePieces(t, piecesOf(t, first, second));
}

// The lowest piece of a level (255: any non-zero); -1 when there is none.
int32_t firstPiece(const Row& row, uint8_t level) {
  for (size_t i = 0; i < row.size(); ++i)
    if (row[i].level != 0 && (level == 255 || row[i].level == level))
      return static_cast<int32_t>(i);
  return -1;
}

// A row number past the end gets the last row, so a one-row table answers for every number.
// kxScaleLevelTableLookup differs and returns 0 there.
const Row* rowOrLast(const kxCScaleLevelTable* t, uint16_t row) {
  if (!t || t->RowCount() == 0) return nullptr;
  return &t->Row(std::min<uint16_t>(row, t->RowCount() - 1));
}

}  // namespace

// The text holds a count, the level from scale 0 on, then that many pairs of scale and level. A
// count of 0 or less leaves one empty row and still returns 1.
int32_t kxScaleLevelTableRead(kxCTokenizer& tokens, kxCScaleLevelTable* table) {
  std::vector<Row>& rows = kxScaleLevelAccess::Rows(table);
  rows.assign(1, Row{});
  int32_t n = kxTokenInt(kxNextTokenOrNull(tokens));
  if (n <= 0) return 1;
  Row& row = rows[0];
  row.push_back({0.0, static_cast<uint8_t>(kxTokenInt(kxNextTokenOrNull(tokens)))});
  for (int32_t i = 0; i < n; ++i) {
    const char* s = kxNextTokenOrNull(tokens);
    if (!s) break;  // the row holds what the text gives
    row.push_back({kxTokenScale(s), static_cast<uint8_t>(kxTokenInt(kxNextTokenOrNull(tokens)))});
  }
  return 1;
}

// With rebuild each range gets a new row. Otherwise count must equal the number of rows, and each
// range is merged into its old row. An empty merged row makes the result 0, but the remaining rows
// are still done.
int32_t kxScaleLevelTableBuild(kxCScaleLevelTable* table, const kxScaleRange_t* ranges,
                               int32_t count, bool rebuild) {
  std::vector<Row>& rows = kxScaleLevelAccess::Rows(table);
  if (count < 0 || count > 0xFFFF) return 0;
  if (rebuild) {
    rows.clear();
    for (int32_t i = 0; i < count; ++i) rows.push_back(rowFromRange(table, ranges[i]));
    return 1;
  }
  if (count != table->RowCount()) return 0;
  int32_t made = 1;
  for (int32_t i = 0; i < count; ++i) {
    // The old row enters the merge as its first non-zero piece, taken at level 1. Both ends must
    // be read before rows[i] is replaced.
    kxScaleRange_t old;
    kxScaleLevelTableFirstStart(table, &old.low, static_cast<uint16_t>(i), 255);
    kxScaleLevelTableFirstEnd(table, &old.high, static_cast<uint16_t>(i), 255);
    old.level = 1;
    rows[i] = rowFromPair(table, old, ranges[i]);
    if (rows[i].empty()) made = 0;
  }
  return made;
}

int32_t kxScaleLevelTableBuildPairs(kxCScaleLevelTable* table, const kxScaleRange_t* first,
                                    const kxScaleRange_t* second, int32_t count) {
  std::vector<Row>& rows = kxScaleLevelAccess::Rows(table);
  // Cleared before the count is checked, so a refused count leaves an empty table, unlike in
  // kxScaleLevelTableBuild.
  rows.clear();
  if (count < 0 || count > 0xFFFF) return 0;
  int32_t made = 1;
  for (int32_t i = 0; i < count; ++i) {
    rows.push_back(rowFromPair(table, first[i], second[i]));
    if (rows.back().empty()) made = 0;
  }
  return made;
}

// Binary search for the step in force at v. Without snap a boundary belongs to the piece it
// starts, with snap to the one before. In {0,0} {10,3} {20,0}, scales 10 and 20 give 3 and 0
// without snap, and 0 and 3 with it. Scales below the first entry get its level.
uint8_t kxScaleLevelTableLookup(const kxCScaleLevelTable* table, double v, uint16_t r) {
  if (r >= table->RowCount()) return 0;
  const Row& row = table->Row(r);
  bool snap = table->Snap();
  int32_t lo = 0, hi = static_cast<int32_t>(row.size()) - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    double s = row[mid].scale;
    if (s == v) return snap && mid > 0 ? row[mid - 1].level : row[mid].level;
    if (s < v) {
      if (mid + 1 == static_cast<int32_t>(row.size()) || v < row[mid + 1].scale ||
          (snap && v == row[mid + 1].scale))
        return row[mid].level;
      lo = mid + 1;
    } else {
      if (mid == 0) return row[0].level;
      double prev = row[mid - 1].scale;
      if (prev < v || (!snap && prev == v)) return row[mid - 1].level;
      hi = mid - 1;
    }
  }
  // A row without entries skips the loop and ends here.
  return 0;
}

// 0 can mean a piece that starts at 0 as well as no piece at all. Level 255 accepts any non-zero
// level.
void kxScaleLevelTableFirstStart(const kxCScaleLevelTable* table, double* out, uint16_t r,
                                 uint8_t level) {
  *out = 0.0;
  const Row* row = rowOrLast(table, r);
  if (!row) return;
  int32_t i = firstPiece(*row, level);
  if (i >= 0) *out = (*row)[i].scale;
}

void kxScaleLevelTableFirstEnd(const kxCScaleLevelTable* table, double* out, uint16_t r,
                               uint8_t level) {
  *out = 0.0;
  const Row* row = rowOrLast(table, r);
  if (!row) return;
  int32_t i = firstPiece(*row, level);
  if (i < 0) return;
  // The next entry ends the piece whatever its level. The last entry has no successor, so the end
  // of the zoom scale is used.
  if (i + 1 < static_cast<int32_t>(row->size()))
    *out = (*row)[i + 1].scale;
  else
    kxZoomLastScale(out, table->SnapRow());
}

// ---- layer order ----

void kxCLayerOrderTable::SetLayers(uint16_t count, const uint8_t* flagsA, const uint8_t* flagsB) {
  // Both arrays must hold count flags. They are copied, so the caller need not keep them.
  m_layerCount = count;
  m_flagsA.assign(flagsA, flagsA + count);
  m_flagsB.assign(flagsB, flagsB + count);
}

bool kxCLayerOrderTable::Listed(uint16_t layer) const {
  return layer < m_layerCount && m_flagsA[layer] && m_flagsB[layer];
}

// A new entry goes behind those of equal scale, so kxLayerOrderFind, which takes the last one not
// above the scale, picks the newest.
void kxCLayerOrderTable::Insert(double scale, const uint16_t* layers, int32_t count) {
  Entry e;
  e.scale = scale;
  if (count > 0) e.layers.assign(layers, layers + count);
  // Equal scales keep their insertion order.
  auto at = std::upper_bound(m_entries.begin(), m_entries.end(), scale,
                             [](double s, const Entry& x) { return s < x.scale; });
  m_entries.insert(at, std::move(e));
}

// The single entry gets -1 so that entries inserted later at scales from 0 up sort behind it.
void kxLayerOrderSet(kxCLayerOrderTable* table, const uint16_t* layers, int32_t count) {
  table->m_entries.clear();
  table->Insert(-1.0, layers, count);
  table->m_ordered = true;
}

// With entries at 5 and 10, scale 7 gives 0, scale 10 gives 1, and scale 3 gives 0 too, because
// the first entry also serves what lies below it.
int32_t kxLayerOrderFind(const kxCLayerOrderTable* table, double scale) {
  if (table->m_entries.empty()) return -1;
  int32_t found = 0;
  for (size_t i = 0; i < table->m_entries.size(); ++i)
    if (table->m_entries[i].scale <= scale) found = static_cast<int32_t>(i);
  return found;
}

// An entry out of range, such as the -1 of kxLayerOrderFind, yields every listed layer from the
// highest number down; a valid one keeps its stored order. The caller takes over *list.
int32_t kxLayerOrderList(const kxCLayerOrderTable* table, int32_t entry, uint16_t** list,
                         int32_t* count) {
  std::vector<uint16_t> out;
  if (entry < 0 || entry >= table->EntryCount()) {
    for (int32_t l = table->m_layerCount - 1; l >= 0; --l)
      if (table->Listed(static_cast<uint16_t>(l))) out.push_back(static_cast<uint16_t>(l));
  } else {
    for (uint16_t l : table->m_entries[entry].layers)
      if (table->Listed(l)) out.push_back(l);
  }
  *list = static_cast<uint16_t*>(
      kxMemAlloc(static_cast<uint32_t>(std::max<size_t>(out.size(), 1) * sizeof(uint16_t)), 0));
  *count = 0;
  // At least one element is requested, so null means a failed allocation and not an empty list.
  if (!*list) return 0;
  if (!out.empty()) std::memcpy(*list, out.data(), out.size() * sizeof(uint16_t));
  *count = static_cast<int32_t>(out.size());
  return 1;
}

// ---- per-map holders ----

kxCMapScaleTables::kxCMapScaleTables(int32_t maps)
    : m_first(static_cast<size_t>(std::max(maps, 0))),
      m_second(static_cast<size_t>(std::max(maps, 0))),
      m_options(static_cast<size_t>(std::max(maps, 0))) {}

// out receives start and end pairs: level 1 of the first table, then levels 1 and 2 of the second.
// A level that is not found leaves 0, 0. An unknown map returns 0 without touching out.
int32_t kxCMapScaleTables::Query(int32_t map, uint16_t row, double out[6]) const {
  if (map < 0 || map >= MapCount()) return 0;
  kxScaleLevelTableFirstStart(&m_first[map], &out[0], row, 1);
  kxScaleLevelTableFirstEnd(&m_first[map], &out[1], row, 1);
  kxScaleLevelTableFirstStart(&m_second[map], &out[2], row, 1);
  kxScaleLevelTableFirstEnd(&m_second[map], &out[3], row, 1);
  kxScaleLevelTableFirstStart(&m_second[map], &out[4], row, 2);
  kxScaleLevelTableFirstEnd(&m_second[map], &out[5], row, 2);
  return 1;
}
