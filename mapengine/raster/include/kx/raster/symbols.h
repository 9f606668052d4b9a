// Symbol cluster index and symbol sink. The index keeps the point symbols the
// map view is about to draw, in screen space, merging symbols that would
// overlap into clusters of up to four slots (highest ranked kept). Clusters
// sit in a list sorted by screen row with a ten-entry row index as search
// start. Clusters anchored to a map position survive a pan: on refresh they
// are projected again and kept while inside the view's bounds. The sink is
// the view's thin adapter that feeds the index. Map view thread only.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "kx/raster/canvas.h"

class kxCDbView;
class kxCMapStyleSet;
class kxIPerspective;

struct kxSymbolRef_t {
  int32_t rank;
  const kxBitmap_t* icon;  // null: no symbol
};

struct kxSymbolCluster_t {
  double mapX, mapY;  // longitude, negated latitude (degrees)
  uint8_t drawn;
  uint8_t anchored;
  const double* bounds;
  kxCDbView* view;
  kxSymbolRef_t slots[4];
  int32_t radius;
  int32_t x, y;
};

struct kxClusterInfo_t {
  int32_t x, y;
  int32_t reserved0, reserved1;
  const kxBitmap_t* icons[4];
};

class kxCSymbolClusterIndex {
 public:
  kxCSymbolClusterIndex();
  ~kxCSymbolClusterIndex();
  kxCSymbolClusterIndex(const kxCSymbolClusterIndex&) = delete;
  kxCSymbolClusterIndex& operator=(const kxCSymbolClusterIndex&) = delete;

  // Counts above 4 are taken as 4.
  void SetSlotCount(uint32_t count);
  void SetView(kxCDbView* view) { m_pView = view; }
  // position: map x, y; bounds: north, west, south, east. Returns 1.
  int AddSymbol(int32_t x, int32_t y, kxSymbolRef_t symbol, bool anchored,
                const double* position = nullptr, const double* bounds = nullptr);
  void Refresh();
  void Clear();
  void ExportClusters(std::list<kxClusterInfo_t>& out) const;

  // The view's drawing reads the clusters in list order and sets their flag.
  std::list<kxSymbolCluster_t>& Clusters() { return m_clusters; }
  uint32_t GetSlotCount() const { return m_nSlots; }
  int32_t GetBaseRadius() const { return m_nBaseRadius; }
  int32_t GetLastSearchRadius() const { return m_nLastSearchRadius; }
  uint32_t GetOfferedCount() const { return m_nOffered; }
  // The row index entry's cluster for entry k (0-9), or null at the list end.
  const kxSymbolCluster_t* RowEntry(int32_t k) const;

 private:
  using Iter = std::list<kxSymbolCluster_t>::iterator;
  struct RowEntry_t {
    Iter cluster;
    int32_t threshold;
  };
  static int32_t RowOf(int32_t y);
  void ResetRows();
  void OfferToRow(Iter it);
  bool InsidePrevious(const double* position) const;

  RowEntry_t m_rows[10];
  int32_t m_nRangeTop = 0, m_nRangeBottom = 512;
  uint32_t m_nSlots = 4;
  int32_t m_nBaseRadius = 4;
  double m_current[4] = {};
  double m_previous[4] = {};
  kxCDbView* m_pView = nullptr;
  std::list<kxSymbolCluster_t> m_clusters;
  uint32_t m_nOffered = 0;
  int32_t m_nLastSearchRadius = 0;
};

// The view's drawing of an index's symbols (first argument passed through).
using kxDrawSymbolsFn = void (*)(void* context, kxCCanvas* canvas, kxCSymbolClusterIndex* index);

class kxCSymbolSink {
 public:
  kxCSymbolSink(kxCMapStyleSet* styles, kxCSymbolClusterIndex* index);
  virtual ~kxCSymbolSink() = default;
  virtual void AddSymbol(int32_t x, int32_t y, const kxBitmap_t* icon, int32_t value,
                         const double* position, const double* bounds);
  virtual void AddProjectedSymbol(kxIPerspective* perspective, int32_t x, int32_t y,
                                  const kxBitmap_t* icon, int32_t value, const double* unused1,
                                  const double* unused2);
  virtual void EndSymbols() {}
  virtual void Refresh();

  // Calls the view's drawing only when the index holds a symbol.
  void Draw(kxCCanvas* canvas, kxDrawSymbolsFn draw, void* context);
  void Clear();
  void SetSlotCount(uint32_t count);
  uint32_t GetSlotCount() const { return m_nSlots; }

 private:
  kxCSymbolClusterIndex* m_pIndex;
  uint32_t m_nSlots = 4;
  kxCMapStyleSet* m_pStyles;
};
