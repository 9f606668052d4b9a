// The symbol cluster index and the symbol sink.
#include "kx/raster/symbols.h"

#include <algorithm>
#include <cstdlib>

#include "kx/raster/view_services.h"
#include "kx/view/db_view.h"

namespace {

// Bounds are north, west, south, east; positions x = longitude, y = -latitude.
bool Inside(const double* bounds, const double* position) {
  // All four edges are inclusive. As y is minus the latitude, north gives the lower limit: with
  // north 50 and south 40, y = -45 passes because -50 <= -45 <= -40.
  return bounds[1] <= position[0] && position[0] <= bounds[3] && -bounds[0] <= position[1] &&
         position[1] <= -bounds[2];
}

}  // namespace

kxCSymbolClusterIndex::kxCSymbolClusterIndex() { ResetRows(); }

kxCSymbolClusterIndex::~kxCSymbolClusterIndex() = default;

void kxCSymbolClusterIndex::SetSlotCount(uint32_t count) {
  m_nSlots = std::min<uint32_t>(count, 4);
}

// Picks the row whose multiple of s = 46 lies nearest to y: y = 100 gives 123 / 46 - 1 = 1, the
// multiple 92. The result can be negative or above 9, so callers check the range.
int32_t kxCSymbolClusterIndex::RowOf(int32_t y) {
  const int32_t s = 512 / 11;
  return static_cast<int32_t>((int64_t{y} + s / 2) / s - 1);
}

// end() marks an empty row. The rows hold list iterators, so this must run after clusters are
// erased and before the rows are read again. With a range 512 high the thresholds go from 46 to
// 465.
void kxCSymbolClusterIndex::ResetRows() {
  const int32_t d = m_nRangeBottom - m_nRangeTop;
  for (int32_t k = 0; k < 10; ++k) m_rows[k] = {m_clusters.end(), ((k + 1) * d) / 11};
}

void kxCSymbolClusterIndex::OfferToRow(Iter it) {
  const int32_t k = RowOf(it->y);
  if (k < 0 || k > 9) return;
  RowEntry_t& e = m_rows[k];
  if (e.cluster == m_clusters.end() ||
      std::llabs(int64_t{it->y} - e.threshold) < std::llabs(int64_t{e.cluster->y} - e.threshold)) {
    e.cluster = it;
  }
}

const kxSymbolCluster_t* kxCSymbolClusterIndex::RowEntry(int32_t k) const {
  if (k < 0 || k > 9 || m_rows[k].cluster == m_clusters.end()) return nullptr;
  return &*m_rows[k].cluster;
}

bool kxCSymbolClusterIndex::InsidePrevious(const double* position) const {
  return Inside(m_previous, position);
}

int kxCSymbolClusterIndex::AddSymbol(int32_t x, int32_t y, kxSymbolRef_t symbol, bool anchored,
                                     const double* position, const double* bounds) {
  // The new bounds are stored even when the symbol is then skipped, as Refresh works from them. A
  // position inside the previous bounds returns early, uncounted and without touching a cluster.
  // For any other, the view's result, when there is a view, replaces the x and y passed in.
  if (anchored && bounds != nullptr) {
    std::copy(bounds, bounds + 4, m_current);
    if (position != nullptr) {
      if (InsidePrevious(position)) return 1;
      if (m_pView != nullptr) {
        const kxScreenPoint p = m_pView->MapToScreen(position[0], position[1]);
        x = p.x;
        y = p.y;
      }
    }
  }
  ++m_nOffered;
  // Half the icon width plus 3, and the base only grows here: an icon 16 wide gives 11. With
  // several slots the search radius is then 3 * 11 = 33.
  const int32_t e = symbol.icon != nullptr ? symbol.icon->width / 2 + 3 : 3;
  if (m_nBaseRadius < e) m_nBaseRadius = e;
  const int64_t r = m_nSlots > 1 ? 3 * m_nBaseRadius : m_nBaseRadius;
  m_nLastSearchRadius = static_cast<int32_t>(r);

  if (m_nSlots > 0) {
    Iter nearest = m_clusters.end();
    int64_t best = 0;
    auto consider = [&](Iter c) {
      const int64_t cr = c->radius;
      if (!(c->x + cr > x - r && c->x - cr < x + r)) return;
      const int64_t dx = int64_t{c->x} - x, dy = int64_t{c->y} - y;
      const int64_t d = dx * dx + dy * dy;
      if (nearest == m_clusters.end() || d < best) nearest = c, best = d;
    };
    const int32_t k = RowOf(y);
    // An empty row holds end(), so the forward walk does nothing and the backward walk starts from
    // the tail. Both walks stop early by relying on the ascending y order of the list.
    Iter start = k < 0 ? m_clusters.begin() : (k > 9 ? m_clusters.end() : m_rows[k].cluster);
    for (Iter c = start; c != m_clusters.end(); ++c) {
      if (int64_t{c->y} + c->radius < y - r) continue;
      if (int64_t{c->y} - c->radius > y + r) break;
      consider(c);
    }
    for (Iter c = start; c != m_clusters.begin();) {
      --c;
      if (int64_t{c->y} - c->radius > y + r) continue;
      if (int64_t{c->y} + c->radius < y - r) break;
      consider(c);
    }
    if (nearest != m_clusters.end()) {
      kxSymbolCluster_t& c = *nearest;
      if (c.drawn != 0 || symbol.icon == nullptr) return 1;
      // Starting from the new symbol means a slot is given up only if it ranks lower. With ranks
      // 5, 2, 7, 4 a new rank 3 replaces the 2, while a new rank 1 leaves index at -1 and is
      // dropped. Equal ranks are ordered by icon address.
      kxSymbolRef_t smallest = symbol;
      int32_t index = -1;
      for (uint32_t i = 0; i < m_nSlots; ++i) {
        kxSymbolRef_t& slot = c.slots[i];
        if (slot.icon == nullptr) {
          slot = symbol;
          return 1;
        }
        if (slot.icon == symbol.icon) return 1;
        if (slot.rank < smallest.rank ||
            (slot.rank == smallest.rank &&
             reinterpret_cast<uintptr_t>(slot.icon) < reinterpret_cast<uintptr_t>(smallest.icon))) {
          smallest = slot;
          index = static_cast<int32_t>(i);
        }
      }
      if (index >= 0) {
        c.slots[index] = symbol;
        c.radius = m_nSlots > 1 ? 2 * m_nBaseRadius : m_nBaseRadius;
      }
      return 1;
    }
  }

  kxSymbolCluster_t fresh{};
  fresh.slots[0] = symbol;
  fresh.radius = m_nBaseRadius;
  fresh.x = x;
  fresh.y = y;
  if (position != nullptr) fresh.mapX = position[0], fresh.mapY = position[1];
  fresh.anchored = anchored ? 1 : 0;
  fresh.bounds = m_current;
  fresh.view = m_pView;
  // The place is found by y, then x, behind any equals. Inserting into a list leaves the iterators
  // held in m_rows valid.
  Iter at = std::find_if(m_clusters.begin(), m_clusters.end(), [&](const kxSymbolCluster_t& c) {
    return c.y > y || (c.y == y && c.x > x);
  });
  OfferToRow(m_clusters.insert(at, fresh));
  return 1;
}

void kxCSymbolClusterIndex::Refresh() {
  std::copy(m_current, m_current + 4, m_previous);
  // Only anchored clusters inside the current bounds stay. Their new screen positions can break
  // the y order, and erasing leaves row iterators dangling, so the sort and the row rebuild must
  // both follow this loop.
  for (Iter c = m_clusters.begin(); c != m_clusters.end();) {
    const double position[2] = {c->mapX, c->mapY};
    if (c->anchored != 0 && Inside(m_current, position)) {
      if (c->view != nullptr) {
        const kxScreenPoint p = c->view->MapToScreen(c->mapX, c->mapY);
        c->x = p.x;
        c->y = p.y;
      }
      ++c;
    } else {
      c = m_clusters.erase(c);
    }
  }
  // std::list::sort is stable.
  m_clusters.sort([](const kxSymbolCluster_t& a, const kxSymbolCluster_t& b) { return a.y < b.y; });
  m_nOffered = static_cast<uint32_t>(m_clusters.size());
  ResetRows();
  for (Iter c = m_clusters.begin(); c != m_clusters.end(); ++c) OfferToRow(c);
}

void kxCSymbolClusterIndex::Clear() {
  m_clusters.clear();
  m_nOffered = 0;
  m_nLastSearchRadius = 0;
  std::fill(m_current, m_current + 4, 0.0);
  // Zeroed previous bounds contain only the point (0, 0), so AddSymbol stops skipping other
  // positions. The base radius and the slot count are kept.
  std::fill(m_previous, m_previous + 4, 0.0);
  ResetRows();
}

void kxCSymbolClusterIndex::ExportClusters(std::list<kxClusterInfo_t>& out) const {
  for (const kxSymbolCluster_t& c : m_clusters) {
    out.push_back(
        {c.x, c.y, 0, 0, {c.slots[0].icon, c.slots[1].icon, c.slots[2].icon, c.slots[3].icon}});
  }
}

kxCSymbolSink::kxCSymbolSink(kxCMapStyleSet* styles, kxCSymbolClusterIndex* index)
    : m_pIndex(index), m_pStyles(styles) {
  if (m_pIndex != nullptr) m_pIndex->SetSlotCount(4);
}

void kxCSymbolSink::AddSymbol(int32_t x, int32_t y, const kxBitmap_t* icon, int32_t value,
                              const double* position, const double* bounds) {
  if (m_pIndex != nullptr) m_pIndex->AddSymbol(x, y, {value, icon}, true, position, bounds);
}

void kxCSymbolSink::AddProjectedSymbol(kxIPerspective* perspective, int32_t x, int32_t y,
                                       const kxBitmap_t* icon, int32_t value, const double*,
                                       const double*) {
  if (m_pIndex == nullptr || perspective == nullptr) return;
  const kxPoint_t p = perspective->Project(x, y);
  // Points on or above the horizon row are dropped. The rest go in unanchored, so the next Refresh
  // removes their clusters and they have to be offered again.
  if (p.y <= perspective->HorizonRow()) return;
  m_pIndex->AddSymbol(p.x, p.y, {value, icon}, false, nullptr, nullptr);
}

void kxCSymbolSink::Refresh() {
  if (m_pIndex != nullptr) m_pIndex->Refresh();
}

void kxCSymbolSink::Draw(kxCCanvas* canvas, kxDrawSymbolsFn draw, void* context) {
  if (m_pIndex != nullptr && draw != nullptr && !m_pIndex->Clusters().empty()) {
    draw(context, canvas, m_pIndex);
  }
}

void kxCSymbolSink::Clear() {
  if (m_pIndex != nullptr) m_pIndex->Clear();
}

void kxCSymbolSink::SetSlotCount(uint32_t count) {
  m_nSlots = std::min<uint32_t>(count, 4);
  if (m_pIndex != nullptr) m_pIndex->SetSlotCount(m_nSlots);
}
