// The user's enabled maps as one byte record for the saved settings: each
// presentation named by its file's path or, when it has several files, by
// its provider and product, so that maps which have gone are dropped when
// the record is read against the maps found.
#pragma once

#include <cstdint>
#include <vector>

#include "mapscreens/mappresentation.h"

constexpr uint32_t SS_MAP_SELECTION_ID = 0x0D011080;

std::vector<uint8_t> EncodeSelection(const MapPresentationList& list);
// False when the header is wrong; otherwise `out` holds the presentations
// of `available` that the records name, in record order.
bool DecodeSelection(const uint8_t* bytes, size_t size, const MapPresentationList& available,
                     MapPresentationList* out);
