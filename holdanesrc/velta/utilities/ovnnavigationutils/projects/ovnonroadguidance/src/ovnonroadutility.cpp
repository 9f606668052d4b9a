/*
 * Computes the distance and time left on a route, supplies the distance windows for announcing
 * maneuvers, and finds a route element's place in the maneuver list. The functions keep no state;
 * results and resets go through the caller's pointers. Remaining values join the matched position
 * on the current element to figures stored in the later ones. Each window table runs from the
 * nearest window outwards and ends with a zero entry, where GenerateAudibleGuidance stops reading.
 * That method keeps one mask bit per window, and ovnResetPromptMask opens or closes them all.
 */
#include "onroadguidance/ovnonroadutility.h"

#include "activeroutetraffic/ovnactiveroutetraffic.h"
#include "ovnerrorlog.h"
#include "ovnsegidlist.h"

namespace {

const char kSource[] =
    "holdanesrc/velta/utilities/ovnnavigationutils/projects/ovnonroadguidance/private/"
    "ovnonroadutility";

#define W(u, l) \
  { u, l }
#define END \
  { 0, 0 }

// Road-class windows by class + 1 (row 0: class unknown).
const ovnPromptWindow_t kClassRows[10][6] = {
    {W(50, 0), W(240, 0), W(800, 453), W(3200, 1600), END},
    {W(180, 0), W(450, 0), W(1099, 650), W(2099, 1500), END},
    {W(180, 0), W(450, 0), W(1099, 650), W(2099, 1500), END},
    {W(100, 0), W(250, 0), W(899, 500), W(2099, 1200), END},
    {W(100, 0), W(250, 0), W(899, 500), W(2099, 1200), END},
    {W(50, 0), W(150, 0), W(499, 350), END},
    {W(50, 0), W(150, 0), W(499, 350), END},
    {W(50, 0), W(100, 0), W(299, 200), END},
    {W(50, 0), W(100, 0), W(299, 200), END},
    {END},
};
// Rows 1 to 8 equal those of kClassRows, so a change to one table must be repeated in the other to
// keep them so.
const ovnPromptWindow_t kClassRowsMetric[10][6] = {
    {W(50, 0), W(240, 0), W(1100, 453), W(3100, 1600), END},
    {W(180, 0), W(450, 0), W(1099, 650), W(2099, 1500), END},
    {W(180, 0), W(450, 0), W(1099, 650), W(2099, 1500), END},
    {W(100, 0), W(250, 0), W(899, 500), W(2099, 1200), END},
    {W(100, 0), W(250, 0), W(899, 500), W(2099, 1200), END},
    {W(50, 0), W(150, 0), W(499, 350), END},
    {W(50, 0), W(150, 0), W(499, 350), END},
    {W(50, 0), W(100, 0), W(299, 200), END},
    {W(50, 0), W(100, 0), W(299, 200), END},
    {W(120, 0), W(452, 0), W(700, 460), W(1760, 1420), W(3200, 2400), END},
};
// Gaps are deliberate silence for the reader of the table: 600 lies in 453..800 and prompts, 300
// lies in no window.
const ovnPromptWindow_t kStandard[] = {W(50, 0), W(240, 0), W(800, 453), W(3200, 1600), END};
const ovnPromptWindow_t kStandardMetric[] = {W(50, 0), W(240, 0), W(1100, 453), W(3100, 1600), END};
const ovnPromptWindow_t kRamp[] = {W(120, 0),     W(452, 0),     W(700, 460),
                                   W(1760, 1420), W(3200, 2400), END};
const ovnPromptWindow_t kRampMetric[] = {W(120, 0),     W(452, 0),     W(1100, 460),
                                         W(2100, 1420), W(3100, 2400), END};
const ovnPromptWindow_t kModeOne[] = {W(3, 0), W(9, 7), W(88, 45), END};
const ovnPromptWindow_t kModeOneMetric[] = {W(3, 0), W(12, 7), W(91, 45), END};

#undef W
#undef END

// Speeds by road class 0..7 (m/s); larger classes travel as class 7.
const uint32_t kClassSpeed[8] = {38, 29, 25, 18, 11, 10, 9, 3};

}  // namespace

// Whole seconds, rounded down: 1000 m of class 3 take 1000 / 18 = 55, and an element shorter than
// one second's travel takes 0.
uint32_t ovnElementTravelTime(const ovnRouteElement_t& element) {
  const uint32_t roadClass = element.roadClass > 7 ? 7 : element.roadClass;
  return element.length / kClassSpeed[roadClass];
}

// Adds what is left of the current element to the next element's distToEnd, which must therefore
// include that element's own length. With 400 left and 2000 stored in the next element the answer
// is 2400. Null arguments or an unknown index give 0.
int32_t ovnRemainingRouteDistance(int32_t index, ovnCRouteList* route,
                                  const ovnMMResult_t* result) {
  if (route == nullptr || result == nullptr) {
    ovnErrorLogPost(kSource, __LINE__,
                    "NULL Route List or NULL New Position while recalculating EDA.");
    return 0;
  }
  const uint32_t size = route->GetSize();
  const ovnRouteElement_t* element = route->GetRouteElementPtr(static_cast<uint32_t>(index));
  if (element == nullptr) return 0;
  // Only the first of several elements uses the distance ahead; a route of one element subtracts
  // the distance behind, like any later index.
  int32_t d = index == 0 && size > 1
                  ? static_cast<int32_t>(result->m_Matched.m_nDistAhead)
                  : static_cast<int32_t>(element->length - result->m_Matched.m_nDistBehind);
  if (static_cast<uint16_t>(index) < static_cast<uint16_t>(size - 1)) {
    const ovnRouteElement_t* next = route->GetRouteElementPtr(static_cast<uint32_t>(index) + 1);
    if (next != nullptr) d += next->distToEnd;
  }
  return d;
}

// The current element is timed by its class speed and the share still ahead, later ones by their
// stored travelTime or, where an impact is found, by its rule. 0 also stands for bad arguments; -1
// means a later element could not be read.
int32_t ovnRemainingRouteTime(uint32_t index, ovnCRouteList* route, const ovnCImpactList* impacts,
                              const ovnMMResult_t* result, const kxCDbSession* db) {
  if (route == nullptr || result == nullptr) return 0;
  const uint32_t size = route->GetSize();
  const ovnRouteElement_t* element = route->GetRouteElementPtr(index);
  if (element == nullptr) return 0;
  const uint32_t t = ovnElementTravelTime(*element);
  const uint32_t length = element->length;
  uint32_t partial = 0;
  // Multiplying before dividing keeps the share in whole numbers: 400 of 1000 m at 55 s gives 400
  // * 55 / 1000 = 22, where 400 / 1000 would be 0. A zero length is only logged, as it cannot be
  // divided by.
  if (index + 1 < size) {
    if (length == 0)
      ovnErrorLogPost(kSource, __LINE__, "Negative DistFromNodeAhead from MMSegResult.");
    else
      partial = result->m_Matched.m_nDistAhead * t / length;
  } else if (length >= result->m_Matched.m_nDistBehind && length != 0) {
    // The test above keeps this unsigned subtraction from wrapping to a huge value.
    partial = (length - result->m_Matched.m_nDistBehind) * t / length;
  } else {
    ovnErrorLogPost(kSource, __LINE__, "Negative DistFromPrevNode from MMSegResult.");
  }
  int32_t total = static_cast<int32_t>(partial);
  for (uint32_t k = index + 1; k < size; ++k) {
    const ovnRouteElement_t* later = route->GetRouteElementPtr(k);
    if (later == nullptr) return -1;
    ovnEventImpact_t impact;
    if (impacts != nullptr && impacts->FindBySegment(later->segId, db, &impact) == 1)
      total += GetTravelTimeUnderRule(impact.GetRule(), later->length, later->travelTime);
    else
      total += static_cast<int32_t>(later->travelTime);
  }
  return total;
}

// Shortens the distance by the speed, once in region 1 and twice elsewhere, and stops at 0. At
// speed 15, 200 becomes 185 or 170, and 20 becomes 5 or 0.
int32_t ovnPromptDistance(int16_t speed, int32_t distance, int32_t region) {
  const int32_t d = distance - (region == 1 ? speed : 2 * speed);
  return d < 0 ? 0 : d;
}

const ovnPromptWindow_t* ovnDefaultPromptWindows(int32_t maneuverType, int32_t maneuverDetail,
                                                 const ovnRouteElement_t& element, int32_t region,
                                                 int32_t unit, const kxCDbSession*, int32_t mode) {
  const bool metric = unit == 1;
  if (mode == 0 && region == 1) {
    // Road class of the element's segment; 255 unknown. Classes beyond the
    // table take its last row.
    const uint32_t roadClass = element.segId.RoadClass();
    // Class 3 reads row 4; class 12 would be row 13 and is cut to 9.
    uint32_t row = roadClass == 255 ? 0 : roadClass + 1;
    if (row > 9) row = 9;
    return metric ? kClassRowsMetric[row] : kClassRows[row];
  }
  if (mode == 0) {
    const bool ramp =
        (maneuverType == 10 || maneuverType == 11 || maneuverType == 15) && maneuverDetail == 6;
    if (ramp) return metric ? kRampMetric : kRamp;
    return metric ? kStandardMetric : kStandard;
  }
  // Any other mode has no table, and GenerateAudibleGuidance then makes no prompt.
  if (mode == 1) return metric ? kModeOneMetric : kModeOne;
  return nullptr;
}

// Index 0 closes all windows, a changed index opens them, and the same index keeps the mask, so
// that prompts already given are not repeated.
void ovnResetPromptMask(uint16_t index, uint8_t* mask, uint16_t* last) {
  if (mask == nullptr || last == nullptr) return;
  if (index == 0) {
    *mask = 255;
    *last = 0;
  } else if (index != *last) {
    *last = index;
    *mask = 0;
  }
}

// Writes the index of the maneuver that opens the stretch holding `element`; the one ahead is the
// entry after it. With route indexes 0, 2 and 5, elements 0 to 2 give 0, elements 3 to 5 give 1,
// and anything beyond gives 2. An empty list leaves *out unchanged.
void ovnFindManeuverAhead(uint32_t element, uint16_t* out, ovnCManeuverList* maneuvers) {
  if (out == nullptr || maneuvers == nullptr) return;
  const uint32_t n = maneuvers->GetSize();
  for (uint32_t i = 0; i < n; ++i) {
    const ovnCManListElement* m = maneuvers->GetManeuverPtr(i);
    if (m == nullptr) return;
    // Must come before the lookup of i + 1, which is dereferenced unchecked and has no entry after
    // the last maneuver.
    if (i + 1 == n) {
      *out = static_cast<uint16_t>(i);
      return;
    }
    const uint32_t a = m->GetRouteIndex();
    const uint32_t b = maneuvers->GetManeuverPtr(i + 1)->GetRouteIndex();
    if ((a != b && (element < a || b >= element)) || (a == b && element == a)) {
      *out = static_cast<uint16_t>(i);
      return;
    }
  }
}
