// Drawing pieces of chart objects: the light sector of a light, the colours
// of light codes and of depth ranges.
#pragma once

#include <cstdint>

#include "kx/raster/canvas.h"

class kxCPerspective;

// The light sector's direction table: 181 (x, y) pairs for 0, 2, ..., 360
// degrees, 256 cos and 256 sin of the angle, rounded half up and truncated
// toward zero.
const kxPoint_t* kxLightDirections();

// The (red, green, blue) of a light colour code and whether its outer edge
// is solid (codes 1..13) or dashed.
struct kxLightColour_t {
  uint8_t red, green, blue;
  bool solid;
};
kxLightColour_t kxLightColourOf(uint8_t code);

// A light sector at (x, y) between two bearings in degrees (seen from
// seaward, as charts give them; the view rotation already added): the two
// limit lines from radius 4 to 35 in the canvas's colour 0 and the outer
// edge in the light's colour, solid or dashed. With a perspective both radii
// grow by (tilt + 1) squared and every point passes its projection.
void kxDrawLightSector(kxCCanvas* canvas, kxCPerspective* perspective, int32_t x, int32_t y,
                       double startBearing, double endBearing, uint32_t colour, bool solid);

// The palette entry of a depth range (metres): 349 deep, 350 shallow or no
// value, 351 between 5 and 20.
int32_t kxDepthRangePalette(double first, double second);
