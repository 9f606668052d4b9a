// Layer image registry: filing layers into resolution groups, choosing a
// group for a view and collecting its tiles with the gaps filled.
#include "kx/maps/layerregistry.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <set>
#include <string>
#include <tuple>

namespace {

kxCLayerImageRegistry* g_registry = nullptr;

bool meets(const kxTileBox_t& a, const kxTileBox_t& b) {
  return a.east >= b.west && a.west <= b.east && a.north >= b.south && a.south <= b.north;
}

bool inside(const kxTileBox_t& inner, const kxTileBox_t& outer) {
  return inner.west >= outer.west && inner.east <= outer.east && inner.south >= outer.south &&
         inner.north <= outer.north;
}

// Compares exactly and in step with GroupLess: two keys are the same just when neither sorts
// before the other, so findGroup's position is either the key's own group or the place to insert
// it.
bool sameKey(const kxLayerGroup& a, const kxLayerGroup& b) {
  return a.degPerPixelY == b.degPerPixelY && a.degPerPixelX == b.degPerPixelX &&
         a.cellWidth == b.cellWidth && a.cellHeight == b.cellHeight;
}

}  // namespace

kxCLayerImageRegistry* kxCLayerImageRegistry::Instance() {
  if (!g_registry) g_registry = new (std::nothrow) kxCLayerImageRegistry();
  return g_registry;
}

kxCLayerImageRegistry* kxCLayerImageRegistry::Existing() { return g_registry; }

void kxCLayerImageRegistry::Destroy() {
  delete g_registry;
  g_registry = nullptr;
}

// The registry owns the layer records, handed over by AddLayerImage as plain pointers; the groups'
// member lists only borrow them.
kxCLayerImageRegistry::~kxCLayerImageRegistry() {
  for (int32_t i = 0; i < m_layers.GetCount(); ++i) delete m_layers[i];
  m_layers.Clear();
  m_files.clear();  // closes the files; their blocks go with the cache
  m_groups.Clear();
}

// Vertical degrees per pixel decide first, then horizontal, then the cell size, so a higher group
// index never means a finer vertical resolution. FindTiles sorts its result by this index.
bool kxCLayerImageRegistry::GroupLess(const kxLayerGroup& a, const kxLayerGroup& b) {
  if (a.degPerPixelY != b.degPerPixelY) return a.degPerPixelY < b.degPerPixelY;
  if (a.degPerPixelX != b.degPerPixelX) return a.degPerPixelX < b.degPerPixelX;
  if (a.cellWidth != b.cellWidth) return a.cellWidth < b.cellWidth;
  return a.cellHeight < b.cellHeight;
}

// Gives the first position whose group does not sort before the key: the key's group if there is
// one, else where it belongs, up to the count itself. An empty array gives 0. With five groups and
// a key equal to number 3, the halving goes 0..4, 2..4, 3..4 and both walks stop at once on 3.
int32_t kxCLayerImageRegistry::findGroup(const kxLayerGroup& key) const {
  const int32_t count = m_groups.GetCount();
  int32_t hi = count - 1, i = 0;
  while (hi - i > 1) {
    if (!GroupLess(m_groups[i], m_groups[hi])) break;
    const int32_t mid = (hi + i) / 2;
    if (GroupLess(key, m_groups[mid]))
      hi = mid;
    else
      i = mid;
  }
  while (i < count && GroupLess(m_groups[i], key)) ++i;
  while (i > 0 && GroupLess(key, m_groups[i - 1])) --i;
  return i;
}

// Groups are held by value: an insertion moves them, so every layer's group
// pointer is set again from the member lists.
void kxCLayerImageRegistry::repointGroups() {
  for (int32_t g = 0; g < m_groups.GetCount(); ++g)
    for (kxCTiledLayer* l : m_groups[g].layers) l->group = &m_groups[g];
}

// Returns the layer's index, or -1 with the arrays as they were. The index is the layer's place in
// both m_layers and m_files and its mapId, so a refusal takes back what was already appended to
// keep the two in step.
int32_t kxCLayerImageRegistry::AddLayerImage(const char* path) {
  if (!path) return -1;
  const int32_t index = m_layers.GetCount();
  auto files = std::unique_ptr<kxCTiledLayerImage>(new (std::nothrow) kxCTiledLayerImage());
  auto layer = std::unique_ptr<kxLayerImage>(new (std::nothrow) kxLayerImage());
  if (!files || !layer || !files->Open(path, index, &m_cache)) return -1;
  files->Describe(*layer);
  layer->mapId = index;
  // The resolution divides by the pixel sizes and the tile grid by the tile
  // sizes: a layer whose header makes either meaningless is refused.
  if (layer->tileWidth <= 0 || layer->tileHeight <= 0 || !std::isfinite(layer->cellWidth) ||
      !std::isfinite(layer->cellHeight) || !(layer->cellWidth > 0) || !(layer->cellHeight > 0))
    return -1;

  kxLayerGroup key;
  // A cell 10 degrees wide in tiles of 500 pixels gives 0.02 degrees per pixel.
  key.degPerPixelX = layer->cellWidth / layer->tileWidth;
  key.degPerPixelY = layer->cellHeight / layer->tileHeight;
  key.cellWidth = layer->cellWidth;
  key.cellHeight = layer->cellHeight;
  try {
    // An empty slot is reserved first; moving the opened file into it as the last step then cannot
    // fail.
    m_files.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (!m_layers.Add(layer.get())) {
    m_files.pop_back();
    return -1;
  }
  const int32_t at = findGroup(key);
  if (at == m_groups.GetCount() || !sameKey(m_groups[at], key)) {
    if (!m_groups.InsertAt(key, at)) {
      m_layers.RemoveAt(index);
      m_files.pop_back();
      return -1;
    }
  }
  m_groups[at].layers.push_back(layer.get());
  repointGroups();
  m_files.back() = std::move(files);
  // Until here the unique_ptr frees the record on an early return; from now on m_layers owns it.
  layer.release();
  return index;
}

// Null, an empty array or a pointer outside it gives -1. An insertion moves the groups, so a
// pointer kept from before an AddLayerImage call must not be passed.
int32_t kxCLayerImageRegistry::GetGroupIndex(const kxLayerGroup* group) const {
  const kxLayerGroup* base = m_groups.GetData();
  if (!group || !base || group < base || group >= base + m_groups.GetCount()) return -1;
  return static_cast<int32_t>(group - base);
}

void kxCLayerImageRegistry::Describe(int32_t index, RasterLayerInfo& info) const {
  const kxLayerImage* l = m_layers[index];
  l->GetInfo(info, m_groups.GetData(), m_groups.GetCount());
}

// Group over wanted resolution: above 1 is coarser, below 1 finer. The axis farther from 1
// decides, a value below 1 being measured by its inverse: 0.5 and 3 compare as 2 and 3 and give 3.
// The wanted sizes must be above 0.
double kxCLayerImageRegistry::Ratio(double groupX, double groupY, double wantX, double wantY) {
  const double vx = groupX / wantX, vy = groupY / wantY;
  if (vx >= 1 && vy >= 1) return std::max(vx, vy);
  if (vx <= 1 && vy <= 1) return std::min(vx, vy);
  if (vx <= 1 && 1 <= vy) return 1 / vx > vy ? vx : vy;
  return 1 / vy > vx ? vy : vx;
}

// Picks the nearest resolution among the groups that overlap the box and are not excluded, within
// ratios of 0.5 to 4, or -1 when none fits.
int32_t kxCLayerImageRegistry::ChooseGroup(const kxTileBox_t& box, double wantX, double wantY,
                                           const std::vector<int32_t>& excluded) const {
  if (!(wantX > 0) || !(wantY > 0)) return -1;
  auto qualifies = [&](int32_t g) {
    return std::find(excluded.begin(), excluded.end(), g) == excluded.end() &&
           m_groups[g].Overlaps(box);
  };
  auto ratio = [&](int32_t g) {
    return Ratio(m_groups[g].degPerPixelX, m_groups[g].degPerPixelY, wantX, wantY);
  };
  const int32_t count = m_groups.GetCount();
  if (count == 1) {
    if (!qualifies(0)) return -1;
    const double r = ratio(0);
    return r >= 0.5 && r <= 4.0 ? 0 : -1;
  }
  double bestFine = 0.0, bestCoarse = 100000.0;
  int32_t fine = -1, coarse = -1;
  bool first = true;
  for (int32_t g = 0; g < count; ++g) {
    if (!qualifies(g)) continue;
    const double f = ratio(g);
    // The first candidate is taken whatever its ratio. A first ratio of 6 stays in bestCoarse
    // until one of 4 or less replaces it; if none does, the tests after the loop refuse it.
    if (first) {
      first = false;
      if (f <= 1) {
        bestFine = f;
        fine = g;
      } else {
        bestCoarse = f;
        coarse = g;
      }
      continue;
    }
    if (f <= 1 && f > bestFine && f >= 0.5) {
      bestFine = f;
      fine = g;
    }
    if (f >= 1 && f < bestCoarse && f <= 4.0) {
      bestCoarse = f;
      coarse = g;
    }
  }
  if (bestFine >= 0.5 && bestCoarse >= 4.0) return fine;
  if (bestCoarse <= 4.0 && bestFine <= 0.5) return coarse;
  // With both in range the one closer to 1 wins and a tie goes to the finer group: 0.8 counts as
  // 1.25, so it beats 1.5 but loses to 1.2.
  if (bestFine >= 0.5 && bestCoarse <= 4.0) return 1 / bestFine > bestCoarse ? coarse : fine;
  return -1;
}

void kxCLayerImageRegistry::collect(int32_t group, const kxTileBox_t& box,
                                    std::vector<std::unique_ptr<kxRasterTile>>& tiles,
                                    kxCBoxList& gaps) {
  const size_t before = tiles.size();
  m_groups[group].CollectTiles(box, tiles, gaps);
  for (size_t i = before; i < tiles.size(); ++i) tiles[i]->groupIndex = group;
}

// False means memory ran out, with the set emptied. A view that no group fits is a success with an
// empty set.
bool kxCLayerImageRegistry::FindTiles(const kxTileBox_t& view, double wantX, double wantY,
                                      kxRasterTileSet& set, bool fillGaps) {
  set.Clear();
  try {
    const int32_t chosen = ChooseGroup(view, wantX, wantY, {});
    if (chosen < 0) return true;
    std::vector<std::unique_ptr<kxRasterTile>>& tiles = set.m_tiles;
    kxCBoxList gaps;
    collect(chosen, view, tiles, gaps);

    if (fillGaps && gaps.Count() > 0) {
      typedef std::tuple<int32_t, int32_t, int32_t, int32_t> TileKey;  // group, column, row, layer
      // Neighbouring gaps can reach the same tile; this set lets it in once.
      std::set<TileKey> have;
      for (const auto& t : tiles) have.emplace(t->groupIndex, t->column, t->row, t->mapId);
      std::vector<bool> done(gaps.Count(), false);
      for (uint32_t i = 0; i < gaps.Count(); ++i) {
        if (done[i]) continue;
        const kxTileBox_t part = gaps[i];
        std::vector<int32_t> excluded{chosen};
        for (;;) {
          const int32_t g = ChooseGroup(part, wantX, wantY, excluded);
          if (g < 0) break;
          // Excluding the group just chosen is what ends the loop. It does not stop once the gap
          // is covered: further groups that fit add their tiles too.
          excluded.push_back(g);
          if (!m_groups[g].Overlaps(part)) continue;
          std::vector<std::unique_ptr<kxRasterTile>> found;
          kxCBoxList unused;
          collect(g, part, found, unused);
          for (auto& t : found) {
            if (!meets(t->box, view) ||
                !have.emplace(t->groupIndex, t->column, t->row, t->mapId).second)
              continue;  // deleted with `found`
            // A later gap lying wholly within this one tile needs no search of its own; one
            // covered only by several tiles together is still searched.
            for (uint32_t j = i + 1; j < gaps.Count(); ++j)
              if (inside(gaps[j], t->box)) done[j] = true;
            tiles.push_back(std::move(t));
          }
        }
      }
    }
    // Descending index puts coarser groups first and finer ones last. Within one group the order
    // is not fixed, as std::sort is not stable.
    std::sort(tiles.begin(), tiles.end(),
              [](const std::unique_ptr<kxRasterTile>& a, const std::unique_ptr<kxRasterTile>& b) {
                return a->groupIndex > b->groupIndex;
              });
  } catch (const std::bad_alloc&) {
    set.Clear();
    return false;
  }
  return true;
}
