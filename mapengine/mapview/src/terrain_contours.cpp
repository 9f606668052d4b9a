// Contours of the engine side's terrain for the renderer's contour step.
#include "kx/mapview/terrain_contours.h"

#include "kx/draw/drawprep.h"
#include "kx/draw/drawsources.h"
#include "kx/terrain/terrainaccess.h"
#include "kx/terrain/terrainjoin.h"

namespace {

// Passes contour segments from the terrain code to a contour drawer. Both classes install Forward
// as the global segment sink, run the terrain drawing and remove the sink again, so two
// generations must not overlap. One works on a terrain access directly, the other reaches the
// terrain through a draw source.
void Forward(void* user, const int32_t from[2], const int32_t to[2], int32_t level) {
  static_cast<kxCContourDrawer*>(user)->Segment(from, to, level);
}

void NoStart(void*) {}

}  // namespace

void kxCTerrainContours::SetArea(const int32_t rect[4]) {
  for (int32_t i = 0; i < 4; ++i) m_rect[i] = rect[i];
  if (m_pAccess != nullptr) m_pAccess->Update(rect);
}

// Uses the rectangle last stored by SetArea. Terrain that is not prepared or not active yields no
// contours and no error.
void kxCTerrainContours::GenerateContours(kxCContourDrawer* drawer) {
  if (m_pAccess == nullptr || drawer == nullptr || !m_pAccess->prepared || !m_pAccess->active)
    return;
  kxCViewTransform* view = m_pAccess->GetView();
  if (view == nullptr) return;
  int32_t cells[6];
  view->ScreenRectToTerrainCells(m_rect, cells);
  const kxTerrainView_t area{cells[0], cells[1], cells[2], cells[3], cells[4], cells[5]};
  kxContourSetSegmentSink(Forward, drawer);
  kxContourDraw(m_pAccess->Sampler(), area, false);
  // The sink is global; left in place, later contour drawing would still call this drawer, which
  // may be gone by then.
  kxContourSetSegmentSink(nullptr, nullptr);
}

// A level is a multiple of the sampler's step: level 4 at step 20 is height 80 before conversion
// for display.
int32_t kxCTerrainContours::LevelElevation(int32_t level) {
  if (m_pAccess == nullptr) return 0;
  ::kxCTerrainAccess* holder = m_pAccess;
  return kxTerrainHeightToDisplay(&holder, level * m_pAccess->Sampler().step);
}

::kxCTerrainAccess* kxCSourceContours::Access() const {
  kxIContourTerrain* t = m_pSource != nullptr ? m_pSource->prep->Terrain() : nullptr;
  auto* view = dynamic_cast<kxCViewTerrain*>(t);
  // Null when the source has no terrain or one of another type; LevelElevation then returns 0.
  return view != nullptr ? view->Access() : nullptr;
}

void kxCSourceContours::SetArea(const int32_t rect[4]) {
  if (m_pSource == nullptr) return;
  if (auto* view = dynamic_cast<kxIViewTerrain*>(m_pSource->prep->Terrain()))
    view->Update({rect[0], rect[1], rect[2], rect[3]});
}

void kxCSourceContours::GenerateContours(kxCContourDrawer* drawer) {
  if (m_pSource == nullptr || drawer == nullptr || m_pSource->AsTerrain() == nullptr) return;
  kxContourSetSegmentSink(Forward, drawer);
  m_pSource->DrawTerrain(NoStart, nullptr);
  kxContourSetSegmentSink(nullptr, nullptr);
}

int32_t kxCSourceContours::LevelElevation(int32_t level) {
  ::kxCTerrainAccess* access = Access();
  return access != nullptr ? kxCTerrainContours(access).LevelElevation(level) : 0;
}
