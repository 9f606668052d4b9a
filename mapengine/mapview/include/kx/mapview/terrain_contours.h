// The contour source of the renderer's contour step over the engine side's
// terrain accessor: the visible rectangle prepares the accessor for the view,
// and its contour sampler hands the contour pieces (screen pixels) to the
// contour drawer. Contour drawing runs one at a time in the process (the
// sampler's segment sink is process-wide); UI thread only.
#pragma once

#include <cstdint>

#include "kx/mapview/contours.h"

class kxCTerrainAccess;
class kxCDrawSource;

class kxCTerrainContours final : public kxIContourSource {
 public:
  // The accessor is not owned; null draws nothing.
  explicit kxCTerrainContours(::kxCTerrainAccess* access) : m_pAccess(access) {}
  void SetArea(const int32_t rect[4]) override;
  void GenerateContours(kxCContourDrawer* drawer) override;
  // The level's elevation in display units (metres or feet).
  int32_t LevelElevation(int32_t level) override;
  ::kxCTerrainAccess* Access() const { return m_pAccess; }

 private:
  ::kxCTerrainAccess* m_pAccess;
  int32_t m_rect[4] = {};
};

// The contour source of a planned frame: the contour pass's draw source
// draws the terrain its drawing preparation holds (a view terrain is
// prepared for the contour step's rectangle first; elevations of the levels
// come from its accessor).
class kxCSourceContours final : public kxIContourSource {
 public:
  // The source is not owned; null, or one of another kind, draws nothing.
  explicit kxCSourceContours(kxCDrawSource* source) : m_pSource(source) {}
  void SetArea(const int32_t rect[4]) override;
  void GenerateContours(kxCContourDrawer* drawer) override;
  int32_t LevelElevation(int32_t level) override;

 private:
  ::kxCTerrainAccess* Access() const;
  kxCDrawSource* m_pSource;
};
