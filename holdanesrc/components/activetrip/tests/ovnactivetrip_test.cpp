// The active trip: element order and ownership, pending stops and
// destinations, equality rules, maneuver indices and the serial form with
// its damaged variants.
#include "activetrip/ovnactivetrip.h"

#include <gtest/gtest.h>

#include <vector>

#include "explication/ovnmaneuverlist.h"
#include "ovntest/serialform.h"

namespace {

using ovntest::Bytes;
using ovntest::Form;
using ovntest::Read;

// Returns a heap element with no owner yet; InsertElement hands it to the trip, and a test that
// skips that step wraps it in a unique_ptr.
ovnViaPointElement* Via(int32_t x, int32_t y, const char* name = nullptr) {
  auto* v = new ovnViaPointElement();
  v->SetPosition(kxPosition_t(x, y));
  v->SetName(name);
  return v;
}

// A nonzero exclusion adds one exclusion with that identifier, a name and a single segment, which
// the serial form test expects to be gone after a read.
ovnDestinationElement* Dest(int32_t x, int32_t y, uint32_t exclusion = 0) {
  auto* d = new ovnDestinationElement();
  d->SetDestinationInfo({x, y, 1, 0});
  if (exclusion) {
    ovnExclusionInfo e;
    e.SetIdentifier(exclusion);
    e.name = "closed bridge";
    kxSegID_t id;
    id.Reset();
    e.segments.Add(id);
    d->exclusions.push_back(e);
  }
  return d;
}

TEST(ActiveTrip, InsertTakeAndPending) {
  ovnCActiveTrip trip;
  EXPECT_EQ(nullptr, trip.TakeFirstElement());
  EXPECT_TRUE(trip.InsertElement(Via(1, 1), -1));
  EXPECT_FALSE(trip.InsertElement(Dest(3, 3), 5));  // appended, but not at index 5
  // Index 0 puts this stop in front, so the order becomes (0, 0), (1, 1), (3, 3) with the
  // destination last.
  ovnViaPointElement* first = Via(0, 0);
  EXPECT_TRUE(trip.InsertElement(first, 0));
  ASSERT_EQ(3, trip.GetCount());
  EXPECT_EQ(first, trip.GetAt(0));
  EXPECT_TRUE(trip.IsLastElement(trip.GetAt(2)));
  EXPECT_EQ(1, trip.GetDestinationCount());

  // The null entry stands for old content that the call must replace: pending[0] is then the
  // second element, the first having been reached.
  std::vector<ovnActiveTripElement*> pending{nullptr};
  trip.GetAt(0)->SetReached();
  EXPECT_EQ(2, trip.GetPendingElements(pending));
  EXPECT_EQ(trip.GetAt(1), pending[0]);
  EXPECT_EQ(trip.GetAt(1), trip.GetFirstPendingElement());
  ovnActiveTripElement* dest = nullptr;
  EXPECT_EQ(1, trip.GetNextDestination(&dest));
  EXPECT_EQ(trip.GetAt(2), dest);
  // Without a place for the result the answer is 0, though a destination is still pending.
  EXPECT_EQ(0, trip.GetNextDestination(nullptr));

  // The caller owns a taken element, hence the unique_ptr. It also keeps first alive for the last
  // check below.
  std::unique_ptr<ovnActiveTripElement> taken(trip.TakeFirstElement());
  EXPECT_EQ(first, taken.get());
  EXPECT_EQ(2, trip.GetCount());

  ovnCActiveTrip empty;
  std::vector<ovnActiveTripElement*> kept{first};
  EXPECT_EQ(0, empty.GetPendingElements(kept));
  EXPECT_EQ(1u, kept.size());  // an empty trip leaves the caller's sequence alone
}

TEST(ActiveTrip, EqualityIgnoresIndexCaseAndFirstViaFlag) {
  std::unique_ptr<ovnViaPointElement> a(Via(5, 6, "Harbour"));
  std::unique_ptr<ovnViaPointElement> b(Via(5, 6, "HARBOUR"));
  // The index, the first flag and the letter case of the name all differ now, yet the elements
  // count as equal; the second flag then breaks that.
  b->SetManeuverIndex(9);
  b->SetFirstViaFlag(0);
  EXPECT_TRUE(a->IsEqual(*b));
  b->SetSecondViaFlag(0);
  EXPECT_TRUE(a->IsNotEqual(*b));
  std::unique_ptr<ovnViaPointElement> unnamed(Via(5, 6));
  EXPECT_FALSE(a->IsEqual(*unnamed));

  std::unique_ptr<ovnDestinationElement> d1(Dest(1, 2)), d2(Dest(1, 2));
  EXPECT_TRUE(d1->IsEqual(*d2));
  d2->SetDestinationInfo({1, 2, 1, 1});
  EXPECT_FALSE(d1->IsEqual(*d2));

  ovnCActiveTrip t1, t2;
  t1.InsertElement(Via(1, 1, "x"), -1);
  t1.InsertElement(Dest(2, 2, 4), -1);
  t2.Assign(t1);
  EXPECT_TRUE(t1 == t2);
  EXPECT_STREQ("x", t2.GetAt(0)->GetName());
  // Marking only t2's element shows two things: Assign cloned the elements, and the reached state
  // takes part in the comparison.
  t2.GetAt(1)->SetReached();
  EXPECT_TRUE(t1 != t2);
}

TEST(ActiveTrip, ManeuverIndicesGoToThePendingStopsInOrder) {
  ovnCManeuverList list;
  for (int32_t i = 0; i < 12; ++i) {
    ovnCManListElement m;
    // Types 23 and 24 sit at indices 4 and 9 among ten maneuvers of type 1; those are the indices
    // the via point and the destination get below.
    m.SetManeuverType(i == 4 ? 23 : i == 9 ? 24 : 1);
    ASSERT_EQ(0, list.AddManeuver(m));
  }
  ovnCActiveTrip trip;
  EXPECT_EQ(-1, trip.AssignManeuverIndices(&list));  // empty trip
  trip.InsertElement(Via(1, 1), -1);
  trip.InsertElement(Dest(2, 2), -1);
  EXPECT_EQ(-1, trip.AssignManeuverIndices(nullptr));
  ASSERT_EQ(0, trip.AssignManeuverIndices(&list));
  EXPECT_EQ(4, trip.GetAt(0)->GetManeuverIndex());
  EXPECT_EQ(9, trip.GetAt(1)->GetManeuverIndex());

  // A third such maneuver makes three for two pending stops, and the mismatch is refused.
  ovnCManListElement third;
  third.SetManeuverType(24);
  list.AddManeuver(third);
  EXPECT_EQ(-1, trip.AssignManeuverIndices(&list));
}

TEST(ActiveTrip, SerialFormRoundTripsClassesFlagsAndExclusions) {
  ovnCActiveTrip trip;
  ovnViaPointElement* via = Via(100, -200, "not carried");
  via->SetFirstViaFlag(0);
  via->SetManeuverIndex(3);
  via->SetReached();
  trip.InsertElement(via, -1);
  trip.InsertElement(Dest(300, 400, 77), -1);
  Bytes form = Form(trip);
  // count, then type + 19 bytes, type + 31 bytes + one exclusion (4 + 4 + 13 + 1)
  ASSERT_EQ(4u + 4 + 19 + 4 + 31 + 22, form.size());

  ovnCActiveTrip back;
  ASSERT_EQ(0, Read(back, form));
  ASSERT_EQ(2, back.GetCount());
  auto* v = dynamic_cast<ovnViaPointElement*>(back.GetAt(0));
  // The type written before each element selects the class that is created, which the casts check.
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(0, v->GetFirstViaFlag());
  EXPECT_EQ(1, v->IsReached());
  EXPECT_EQ(3, v->GetManeuverIndex());
  EXPECT_EQ(nullptr, v->GetName());
  kxPosition_t p;
  v->GetPosition(&p);
  EXPECT_EQ(-200, p.y);
  auto* d = dynamic_cast<ovnDestinationElement*>(back.GetAt(1));
  ASSERT_NE(nullptr, d);
  ovnDestinationInfo_t info;
  d->GetDestinationInfo(&info);
  EXPECT_EQ(300, info.lon);
  EXPECT_EQ(1, info.firstFlag);
  ASSERT_EQ(1u, d->exclusions.size());
  EXPECT_EQ(77u, d->exclusions[0].GetIdentifier());
  EXPECT_EQ("closed bridge", d->exclusions[0].name.value_or(""));
  EXPECT_EQ(0, d->exclusions[0].segments.GetCount());  // segments do not travel
}

TEST(ActiveTrip, DamagedFormsFailAndKeepTheTrip) {
  ovnCActiveTrip source;
  source.InsertElement(Via(1, 2), -1);
  source.InsertElement(Dest(3, 4, 5), -1);
  const Bytes good = Form(source);

  struct Case {
    const char* legend;
    Bytes bytes;
  };
  Bytes unknown = good;
  unknown[4] = 9;  // the first element's type
  Bytes huge = good;
  // Little-endian 0x7FFFFFFF, the largest positive int32_t, which a test for negative counts alone
  // would let through.
  huge[0] = 0xFF, huge[1] = 0xFF, huge[2] = 0xFF, huge[3] = 0x7F;
  Bytes manyExclusions = good;
  // The trip's count takes 4 bytes, the via point 4 + 19 and the next type 4, so the destination's
  // body starts at 31 and its count lies 10 bytes in.
  manyExclusions[4 + 4 + 19 + 4 + 10] = 0xFF;  // the destination's exclusion count
  const Case cases[] = {
      {"short by one byte", Bytes(good.begin(), good.end() - 1)},
      {"unknown element type", unknown},
      {"count beyond the bytes", huge},
      {"exclusion count beyond the bytes", manyExclusions},
      {"empty", Bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCActiveTrip trip;
    // Names are not part of the form, so finding "kept" afterwards proves that the original
    // element is still there.
    trip.InsertElement(Via(7, 7, "kept"), -1);
    EXPECT_EQ(-1, Read(trip, c.bytes));
    ASSERT_EQ(1, trip.GetCount());
    EXPECT_STREQ("kept", trip.GetAt(0)->GetName());
  }
}

}  // namespace
