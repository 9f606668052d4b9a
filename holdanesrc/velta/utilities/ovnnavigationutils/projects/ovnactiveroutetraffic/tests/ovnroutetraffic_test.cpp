// Trip status and route traffic records: serial forms and their damaged
// counts, the impact order, and the distance and time to an impact.
#include "activeroutetraffic/ovnroutetraffic.h"

#include <gtest/gtest.h>

#include "ovndataids.h"
#include "ovntest/serialform.h"

namespace {

using ovntest::Bytes;
using ovntest::Form;
using ovntest::Read;

kxSegID_t Seg(uint32_t feature) {
  kxSegID_t s;
  ovnrecords_detail::ZeroSeg(s);
  s.m_nFeature = feature;
  s.SetValid(true);
  return s;
}

ovnEventImpact_t* Impact(uint32_t id, uint32_t element, uint32_t delay = 0) {
  auto* p = new ovnEventImpact_t;
  p->m_nEventId = id;
  p->m_nElementIndex = element;
  p->m_nDelay = delay;
  return p;
}

// A route of `n` elements of 100 m at class 3 (18 m/s), times to the end
// computed.
ovnRouteListData_t* SharedRoute(uint32_t n) {
  auto* shared = new ovnRouteListData_t(ROUTE_LIST_DATA_ID);
  auto* list = new ovnCRouteList;
  for (uint32_t i = 0; i < n; ++i) {
    ovnRouteElement_t e;
    e.segId = Seg(i + 1);
    e.length = 100;
    e.roadClass = 3;
    list->AddRouteElement(e);
  }
  list->ComputeRemaining();
  shared->SetList(list);
  return shared;
}

}  // namespace

TEST(TripStatus, RoundTripAndShortForm) {
  ovnTripStatusData_t status;
  status.m_nStatus = OVN_TRIP_COMPLETED;
  status.m_nExplicated = 1;
  const Bytes form = Form(status);
  ASSERT_EQ(form.size(), 5u);
  ovnTripStatusData_t back;
  ASSERT_EQ(Read(back, form), 0);
  EXPECT_EQ(back.m_nStatus, 7);
  EXPECT_EQ(back.m_nExplicated, 1);

  ovnTripStatusData_t kept;
  kept.m_nStatus = 2;
  EXPECT_EQ(Read(kept, Bytes(form.begin(), form.begin() + 4)), -1);
  EXPECT_EQ(kept.m_nStatus, 2);
  EXPECT_EQ(kept.m_nExplicated, 0);
}

TEST(EventImpact, RoundTripKeepsRuleSegmentsAndCoveredOrder) {
  ovnEventImpact_t impact;
  impact.m_nEventId = 77;
  impact.SetRule({2, 0x1F4});  // only the low byte of the value travels
  impact.m_nElementIndex = 4;
  impact.m_nDelay = 90;
  impact.m_nSource = 3;
  impact.m_ElementStart = kxPosition_t(-5, 6);
  impact.AddSegment(Seg(9));
  impact.AddSegment(Seg(4));
  impact.AddCoveredElement(7);
  impact.AddCoveredElement(4);
  impact.AddCoveredElement(7);
  const Bytes form = Form(impact);
  EXPECT_EQ(form.size(), static_cast<size_t>(ovnEventImpact_t::kMinSerialSize + 2 * 32 + 2 * 4));

  ovnEventImpact_t back;
  ASSERT_EQ(Read(back, form), 0);
  EXPECT_EQ(back.delayKind, 2);
  EXPECT_EQ(back.delayValue, 0xF4);
  EXPECT_EQ(back.m_nSource, 3);
  EXPECT_EQ(back.m_ElementStart, kxPosition_t(-5, 6));
  ASSERT_EQ(back.GetSegmentCount(), 2);
  EXPECT_EQ(back.GetSegment(0)->m_nFeature, 9u);
  EXPECT_EQ(back.GetSegment(1)->m_nFeature, 4u);
  EXPECT_EQ(back.GetCoveredElements(), (std::vector<uint32_t>{4, 7}));

  // Counts past the bytes left: refused, the impact unchanged.
  const size_t segCountAt = ovnEventImpact_t::kMinSerialSize - 8;
  for (size_t at : {segCountAt, form.size() - 12}) {
    Bytes damaged = form;
    damaged[at + 3] = 0x7F;
    ovnEventImpact_t kept;
    kept.m_nEventId = 5;
    kept.AddSegment(Seg(1));
    EXPECT_EQ(Read(kept, damaged), -1) << at;
    EXPECT_EQ(kept.m_nEventId, 5u);
    EXPECT_EQ(kept.GetSegmentCount(), 1);
  }
}

TEST(ImpactList, OrdersByElementAndFreesWhatItRefuses) {
  ovnCImpactList list;
  EXPECT_EQ(list.Insert(Impact(1, 7)), 0);
  EXPECT_EQ(list.Insert(Impact(2, 3)), 0);
  EXPECT_EQ(list.Insert(Impact(3, 5)), 0);
  EXPECT_EQ(list.Insert(Impact(4, 0)), -1);  // freed (ASan would see a leak)
  EXPECT_EQ(list.Insert(nullptr), -1);
  ASSERT_EQ(list.Count(), 3u);
  ovnEventImpact_t out;
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(list.GetAt(i, &out), 0);
    EXPECT_EQ(out.m_nElementIndex, std::vector<uint32_t>({3, 5, 7})[i]);
  }
  EXPECT_EQ(list.GetAt(3, &out), -1);
  EXPECT_EQ(list.Contains(3), 1);
  EXPECT_EQ(list.RemoveById(3), 1);
  EXPECT_EQ(list.Contains(3), 0);

  ovnCImpactList copy(list);
  EXPECT_EQ(copy.Count(), 2u);
}

TEST(RouteTraffic, SerialFormOrdersImpactsAndCarriesTheRoute) {
  ovnRouteTrafficData_t traffic;
  traffic.m_Impacts.Insert(Impact(1, 7));
  traffic.m_Impacts.Insert(Impact(2, 3));
  traffic.m_Impacts.Insert(Impact(3, 5));
  traffic.m_ElementEnds[4] = {1, 2, 3, 4};

  // Without a route: one 0 byte for it.
  Bytes form = Form(traffic);
  EXPECT_EQ(form.size(),
            4 + 3 * static_cast<size_t>(ovnEventImpact_t::kMinSerialSize) + 1 + 4 + 20);
  ovnRouteTrafficData_t back;
  ASSERT_EQ(Read(back, form), 0);
  EXPECT_EQ(back.m_RouteList.Get(), nullptr);
  uint32_t count = 0;
  back.GetImpactCount(&count);
  ASSERT_EQ(count, 3u);
  ovnEventImpact_t out;
  back.GetImpact(0, &out);
  EXPECT_EQ(out.m_nEventId, 2u);
  EXPECT_EQ(back.GetImpact(3, &out), -1);
  EXPECT_EQ(back.m_ElementEnds.at(4)[3], 4);

  // With a route: it reads back as a shared list of its own.
  traffic.m_RouteList.Assign(SharedRoute(3));
  form = Form(traffic);
  ovnRouteTrafficData_t withRoute;
  ASSERT_EQ(Read(withRoute, form), 0);
  ASSERT_NE(withRoute.m_RouteList.Get(), nullptr);
  EXPECT_EQ(withRoute.m_RouteList.Get()->GetList()->GetSize(), 3u);

  // An impact written at element 0 is dropped on reading.
  ovnRouteTrafficData_t zero;
  Bytes one = Form(zero);
  one[0] = 1;
  ovnEventImpact_t atZero;
  Bytes impactForm = Form(atZero);
  one.insert(one.begin() + 4, impactForm.begin(), impactForm.end());
  ovnRouteTrafficData_t dropped;
  ASSERT_EQ(Read(dropped, one), 0);
  dropped.GetImpactCount(&count);
  EXPECT_EQ(count, 0u);
}

TEST(RouteTraffic, DamagedFormsFailAndKeepTheRecord) {
  ovnRouteTrafficData_t traffic;
  traffic.m_Impacts.Insert(Impact(1, 2));
  traffic.m_RouteList.Assign(SharedRoute(2));
  const Bytes good = Form(traffic);
  const size_t routeAt = 4 + ovnEventImpact_t::kMinSerialSize;

  struct Case {
    const char* what;
    Bytes form;
  };
  std::vector<Case> cases;
  Bytes hugeCount = good;
  hugeCount[3] = 0x40;
  cases.push_back({"impact count past the bytes", hugeCount});
  Bytes routeTooLong = good;
  routeTooLong[routeAt + 1 + 3] = 0x10;
  cases.push_back({"route length past the bytes", routeTooLong});
  Bytes brokenRoute = good;
  // The list's element count, after the shared object's header, the
  // presence byte, both totals and the maximum size.
  brokenRoute[routeAt + 1 + 8 + 12 + 1 + 12 + 3] = 0x7F;
  cases.push_back({"route list that does not read back", brokenRoute});
  cases.push_back({"cut in the element ends", Bytes(good.begin(), good.end() - 1)});

  for (const Case& c : cases) {
    ovnRouteTrafficData_t kept;
    kept.m_Impacts.Insert(Impact(9, 9));
    kept.m_ElementEnds[1] = {0, 0, 0, 0};
    EXPECT_EQ(Read(kept, c.form), -1) << c.what;
    uint32_t count = 0;
    kept.GetImpactCount(&count);
    EXPECT_EQ(count, 1u) << c.what;
    EXPECT_EQ(kept.m_RouteList.Get(), nullptr) << c.what;
    EXPECT_EQ(kept.m_ElementEnds.size(), 1u) << c.what;
  }
}

TEST(RouteTraffic, DistanceAndTimeToAnImpact) {
  ovnRouteTrafficData_t traffic;
  ovnMMResult_t mm;
  mm.m_Matched.m_nDistAhead = 40;
  int32_t d = 99, t = 99;
  traffic.m_Impacts.Insert(Impact(1, 2, 30));
  traffic.m_Impacts.Insert(Impact(2, 4, 50));
  EXPECT_EQ(traffic.GetDistanceToImpact(mm, 1, 0, &d), -1);  // no route
  EXPECT_EQ(d, 0);
  d = 99;
  EXPECT_EQ(traffic.GetDistanceToImpact(mm, 0, 5, &d), -1);  // no such impact
  EXPECT_EQ(d, 99);

  traffic.m_RouteList.Assign(SharedRoute(6));
  ASSERT_EQ(traffic.GetDistanceToImpact(mm, 1, 0, &d), 0);
  EXPECT_EQ(d, 40);  // the next element: exactly the distance ahead
  ASSERT_EQ(traffic.GetDistanceToImpact(mm, 0, 1, &d), 0);
  EXPECT_EQ(d, 40 + 300);
  EXPECT_EQ(traffic.GetDistanceToImpact(mm, 4, 1, &d), -1);  // not ahead
  EXPECT_EQ(d, 0);

  // 100 m at 18 m/s: 5 s per element; 40 m ahead: 2 s.
  ASSERT_EQ(traffic.GetTimeToImpact(mm, 1, 0, &t), 0);
  EXPECT_EQ(t, 2);
  ASSERT_EQ(traffic.GetTimeToImpact(mm, 0, 0, &t), 0);
  EXPECT_EQ(t, 2 + 5);
  // From element 0 to the impact on 4, the one on 2 delays by 30 s.
  ASSERT_EQ(traffic.GetTimeToImpact(mm, 0, 0, &t), 0);
  ovnRouteTrafficData_t copy = traffic;
  ASSERT_EQ(copy.GetTimeToImpact(mm, 0, 1, &t), 0);
  EXPECT_EQ(t, 2 + 30 + 15);
}
