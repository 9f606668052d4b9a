// The route set's serial form: lists behind presence bytes, the five values,
// byte-for-byte round trips and short forms refused.
#include <gtest/gtest.h>

#include "activetrip/ovnrouteset.h"
#include "ovntest/serialform.h"

namespace {

void Fill(ovnRouteSet_t& set, bool route, bool maneuvers, bool path) {
  if (route) {
    set.pRouteList = new ovnCRouteList();
    set.pRouteList->SetTotalDist(1234.5f);
    set.pRouteList->SetTotalTime(99.0f);
  }
  if (maneuvers) set.pManeuverList = new ovnCManeuverList();
  if (path) set.pPathList = new ovnCPathList(nullptr);
  set.nValue1 = 0xA1B2C3D4u;
  set.nValue2 = 7;
  set.nValue3 = -5;
  set.nValue4 = 1 << 30;
  set.nValue5 = -0x123456789ALL;
}

TEST(RouteSet, RoundTripsByteForByteWithAnyListsPresent) {
  for (int mask = 0; mask < 8; ++mask) {
    ovnRouteSet_t a;
    Fill(a, mask & 1, mask & 2, mask & 4);
    const ovntest::Bytes form = ovntest::Form(a);
    ovnRouteSet_t b;
    Fill(b, true, true, true);  // replaced by the read
    ASSERT_EQ(0, ovntest::Read(b, form)) << mask;
    EXPECT_EQ((mask & 1) != 0, b.pRouteList != nullptr) << mask;
    EXPECT_EQ((mask & 2) != 0, b.pManeuverList != nullptr) << mask;
    EXPECT_EQ((mask & 4) != 0, b.pPathList != nullptr) << mask;
    EXPECT_EQ(a.nValue5, b.nValue5);
    EXPECT_EQ(form, ovntest::Form(b)) << mask;
  }
  ovnRouteSet_t none;
  const ovntest::Bytes form = ovntest::Form(none);
  // Three absent bytes, 4 + 4 + 4 + 4 + 8 value bytes.
  EXPECT_EQ(3u + 24u, form.size());
  EXPECT_EQ(0, form[0]);
}

TEST(RouteSet, ShortFormsAreRefused) {
  ovnRouteSet_t a;
  Fill(a, true, true, true);
  const ovntest::Bytes form = ovntest::Form(a);
  for (size_t n = 0; n < form.size(); ++n) {
    ovnRouteSet_t b;
    EXPECT_EQ(-1, ovntest::Read(b, ovntest::Bytes(form.begin(), form.begin() + n))) << n;
  }
}

}  // namespace

namespace {

// Copies own their lists: the copy reads back the same form, and freeing
// the source first leaves the copy whole.
TEST(RouteSet, CopiesAreDeepAndOutliveTheirSource) {
  auto* source = new ovnRouteSet_t;
  Fill(*source, true, true, true);
  ovnRouteSet_t copy(*source);
  ovnRouteSet_t assigned;
  assigned = *source;
  const ovntest::Bytes form = ovntest::Form(*source);
  EXPECT_NE(source->pRouteList, copy.pRouteList);
  EXPECT_NE(source->pManeuverList, assigned.pManeuverList);
  delete source;
  EXPECT_EQ(form, ovntest::Form(copy));
  EXPECT_EQ(form, ovntest::Form(assigned));
  ovnRouteSet_t none;
  assigned = none;
  EXPECT_EQ(nullptr, assigned.pRouteList);
  EXPECT_EQ(0u, assigned.nValue1);
}

}  // namespace
