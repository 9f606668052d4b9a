// The point list shape of the map objects engine: a decoded line or area and
// every clipper input and output. The shape never owns its storage: decoded
// records keep their own arrays, clipper outputs live in the shared clip
// buffers.
#pragma once

#include <cstdint>

#include "kx/geometry/geometry.h"

struct kxCShape {
  kxIntPoint_t* points = nullptr;
  uint32_t count = 0;
  // One start index per part plus an end entry.
  uint16_t* parts = nullptr;
  uint32_t partCount = 0;
  kxIntPoint_t boxMin{INT32_MAX, INT32_MAX};
  kxIntPoint_t boxMax{INT32_MAX, INT32_MAX};
  bool boxValid = false;
  // Areas only: flag j belongs to the edge from point j to j + 1; 0 = no outline.
  uint8_t* flags = nullptr;

  void SetPoints(kxIntPoint_t* pts, uint32_t n, uint16_t* partTable, uint32_t nParts,
                 uint8_t* edgeFlags = nullptr) {
    points = pts;
    count = n;
    parts = partTable;
    partCount = nParts;
    flags = edgeFlags;
    boxValid = false;
  }
};

// Minimum and maximum over the points; an empty shape gets both corners at
// (INT32_MAX, INT32_MAX) and no valid box.
void kxShapeBounds(kxCShape& shape);
