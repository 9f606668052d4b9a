// Payloads of two route data objects: the traffic segment list of the route
// (TSE_LIST_DATA_ID) and the road highlight tables (ROAD_HIGHLIGHT_DATA_ID),
// both shared, counted objects (ovnTSharedData).
//
// The segment list is the active route traffic's, the road highlight table
// the map view's.
//
// Forms (little-endian): segment list: u16 count, each identifier's 32
// bytes; highlight table: its own form.
#pragma once

#include <cstdint>

#include "activeroutetraffic/ovnactiveroutetraffic.h"
#include "activetrip/ovnroadhighlight.h"
#include "kx/segid.h"
#include "ovndataids.h"
#include "ovnserialstream.h"
#include "ovnshareddata.h"

class ovnCPathList;

// Identifiers with the 16-bit count form; a read that the bytes left cannot
// hold fails and leaves the list as it was.
int32_t ovnWriteSegIDs(ovnCSerialStream& s, const kxCSegIDList& list);
int32_t ovnReadSegIDs(ovnCSerialStream& s, kxCSegIDList& list);
void ovnCopySegIDs(kxCSegIDList& to, const kxCSegIDList& from);

using ovnTSEListData = ovnTSharedData<ovnCTSEList>;
using ovnRoadHighlightData = ovnTSharedData<ovnCRoadHighlight, true>;
using ovnTSEListRef = ovnTSharedDataRef<ovnCTSEList>;
using ovnRoadHighlightRef = ovnTSharedDataRef<ovnCRoadHighlight, true>;

// New objects with no reference yet.
inline ovnTSEListData* ovnCreateTSEListData() { return new ovnTSEListData(TSE_LIST_DATA_ID); }
inline ovnRoadHighlightData* ovnCreateRoadHighlightData() {
  return new ovnRoadHighlightData(ROAD_HIGHLIGHT_DATA_ID);
}
