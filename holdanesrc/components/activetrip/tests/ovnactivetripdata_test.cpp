// Trip data records and the two route data objects: exact default forms,
// round trips with route data, shared holders, the cheapest candidate and
// damaged forms that must leave a record as it was.
#include "activetrip/ovnactivetripdata.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "ovndataids.h"
#include "ovntest/serialform.h"

namespace {

using ovntest::Bytes;
using ovntest::Form;
using ovntest::Read;

// Resets the id first, then sets the feature number, by which the tests recognise a segment after
// a round trip.
kxSegID_t Seg(uint32_t feature) {
  kxSegID_t id;
  id.Reset();
  id.m_nFeature = feature;
  id.SetValid(true);
  return id;
}

TEST(RouteDataObjects, SegmentListAndHighlightForms) {
  ovnTSEListRef tse;
  tse.Assign(ovnCreateTSEListData());
  // Without a list the form is 13 bytes. Two segments add a two-byte count and 2 * 32 bytes, 79 in
  // all.
  EXPECT_EQ(13u, Form(*tse.Get()).size());
  auto* list = new ovnCTSEList();
  list->Add(Seg(7));
  list->Add(Seg(3));
  tse.Get()->SetList(list);
  Bytes form = Form(*tse.Get());
  ASSERT_EQ(13u + 2 + 64, form.size());

  ovnTSEListRef back;
  back.Assign(ovnCreateTSEListData());
  ASSERT_EQ(0, Read(*back.Get(), form));
  ASSERT_NE(nullptr, back.Get()->GetList());
  ASSERT_EQ(2, back.Get()->GetList()->Count());
  EXPECT_EQ(7u, back.Get()->GetList()->GetAt(0)->m_nFeature);
  EXPECT_EQ(3u, back.Get()->GetList()->GetAt(1)->m_nFeature);

  ovnRoadHighlightRef hl;
  hl.Assign(ovnCreateRoadHighlightData());
  Bytes empty = Form(*hl.Get());
  ASSERT_EQ(16u, empty.size());
  ASSERT_EQ(0, Read(*hl.Get(), empty));
  EXPECT_EQ(0, hl.Get()->GetListCount());

  // A segment count the bytes cannot hold is refused.
  Bytes shortForm(form.begin(), form.end() - 32);
  ovnCTSEList probe;
  ovnCSerialStream s(0);
  // Skipping 13 of the 47 bytes leaves 34: the count of 2 and a single 32-byte segment, where 64
  // bytes are needed.
  s.Attach(shortForm.data() + 13, static_cast<int32_t>(shortForm.size() - 13), 0);
  EXPECT_EQ(-1, probe.Deserialize(s));
  uint16_t tag = 0;
  // The bytes belong to shortForm, so the stream gives them up before it is destroyed.
  s.Detach(tag);
}

TEST(TripDataRecords, DefaultFormsAreExact) {
  // Numbers are little-endian in the order Serialize writes them: thirdValue 0, firstValue 2,
  // secondValue 1. The last five zeros are the empty route data holders.
  ovnActiveTripData_t data;
  EXPECT_EQ((Bytes{0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
            Form(data));
  // The 16 is value, followed by a list count of 0; the three ones are firstOption, secondOption
  // and fourthOption.
  ovnTripParamData_t params;
  EXPECT_EQ((Bytes{0, 16, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}), Form(params));
}

TEST(TripDataRecords, TripDataRoundTripsWithItsRouteData) {
  ovnActiveTripData_t data;
  data.thirdValue = 0x01020304;
  data.fifthValue = -5;
  data.firstByte = 9;
  data.trip = std::make_unique<ovnCActiveTrip>();
  auto* dest = new ovnDestinationElement();
  dest->SetDestinationInfo({10, 20, 0, 1});
  data.trip->InsertElement(dest, -1);
  data.params = std::make_unique<ovnTripParamData_t>();
  data.params->list = {5, 6, 7};
  data.params->thirdOption = 4;
  // Two values travel, and index 1 is the last of them, so a loop that stopped one short would
  // lose the 99.
  data.valueList.count = 2;
  data.valueList.values[1] = 99;
  auto* route = new ovnTSharedData<ovnCRouteList>(ROUTE_LIST_DATA_ID);
  // An object with an empty list counts as present, unlike paths, which is not assigned here and
  // has to come back null.
  route->SetList(new ovnCRouteList());
  data.routeData.route.Assign(route);
  auto* tse = ovnCreateTSEListData();
  tse->SetList(new ovnCTSEList());
  tse->GetList()->Add(Seg(42));
  data.routeData.tse.Assign(tse);

  ovnActiveTripData_t back;
  ASSERT_EQ(0, Read(back, Form(data)));
  // Comparing the forms also covers the fields that have no check of their own below.
  EXPECT_EQ(Form(data), Form(back));
  EXPECT_EQ(0x01020304u, back.thirdValue);
  ASSERT_TRUE(back.trip);
  EXPECT_TRUE(*back.trip == *data.trip);
  ASSERT_TRUE(back.params);
  EXPECT_EQ((std::vector<uint32_t>{5, 6, 7}), back.params->list);
  EXPECT_EQ(4, back.params->thirdOption);
  EXPECT_EQ(99, back.valueList.values[1]);
  ASSERT_NE(nullptr, back.routeData.tse.Get());
  EXPECT_EQ(42u, back.routeData.tse.Get()->GetList()->GetAt(0)->m_nFeature);
  EXPECT_NE(nullptr, back.routeData.route.Get());
  EXPECT_EQ(nullptr, back.routeData.paths.Get());

  // A copy shares the route data objects and copies the trip.
  ovnActiveTripData_t copy(data);
  EXPECT_EQ(data.routeData.route.Get(), copy.routeData.route.Get());
  // One reference belongs to data and one to copy; back holds objects of its own, built while
  // reading.
  EXPECT_EQ(2, route->GetRefCount());
  EXPECT_NE(data.trip.get(), copy.trip.get());
}

TEST(TripDataRecords, PresentRouteListOfLengthZeroLeavesAnEmptyObject) {
  Bytes form = Form(*std::make_unique<ovnActiveTripData_t>());
  // The route list holder is the third presence byte of the block.
  const size_t at = form.size() - 3;
  form[at] = 1;
  // Four bytes of length and four of tag, both 0, which ReadHolder takes as an object without
  // serial data.
  const Bytes zeros(8, 0);
  form.insert(form.begin() + static_cast<std::ptrdiff_t>(at) + 1, zeros.begin(), zeros.end());
  ovnActiveTripData_t back;
  ASSERT_EQ(0, Read(back, form));
  ASSERT_NE(nullptr, back.routeData.route.Get());
  EXPECT_EQ(nullptr, back.routeData.route.Get()->GetList());
}

TEST(TripDataRecords, CandidatesSharedAndTheCheapestFound) {
  ovnRouteCandidateList_t list;
  const uint32_t costs[] = {30, 12, 12};
  for (uint32_t c : costs) {
    auto cand = std::make_unique<ovnRouteCandidate_t>();
    cand->cost = c;
    cand->identifier = static_cast<int32_t>(list.candidates.size());
    list.candidates.push_back(std::move(cand));
  }
  // The two costs of 12 tie, and the earlier candidate wins.
  EXPECT_EQ(list.GetCandidateAt(1), list.GetLowestCandidate());
  EXPECT_EQ(nullptr, list.GetCandidateAt(3));
  EXPECT_EQ(nullptr, ovnRouteCandidateList_t().GetLowestCandidate());

  auto* paths = new ovnTSharedData<ovnCPathList, true>(PATH_LIST_DATA_ID);
  list.candidates[0]->routeData.paths.Assign(paths);
  ovnPathListRef mine;
  list.candidates[0]->GetPathList(mine);
  EXPECT_EQ(paths, mine.Get());
  // The candidate's holder and mine account for the two references.
  EXPECT_EQ(2, paths->GetRefCount());

  ovnRouteCandidateList_t back;
  ASSERT_EQ(0, Read(back, Form(list)));
  ASSERT_EQ(3, back.GetCandidateCount());
  EXPECT_EQ(12u, back.GetCandidateAt(2)->GetCost());
  // The object was given no list, yet WriteHolder marks it present, so the reader creates one too.
  EXPECT_NE(nullptr, back.GetCandidateAt(0)->routeData.paths.Get());
}

TEST(TripDataRecords, DamagedFormsFailAndKeepTheRecord) {
  ovnActiveTripData_t source;
  // With one list value the form is 31 + 4 = 35 bytes, and its last five, from index 30, are the
  // holders' presence bytes.
  source.valueList.count = 1;
  const Bytes good = Form(source);
  // value list count at 4*5 + 1 + 1 + 1
  Bytes sevenValues = good;
  // Seven exceeds kCapacity, so the list is refused on its count alone.
  sevenValues[23] = 7;
  Bytes badTse = good;
  badTse[good.size() - 4] = 1;  // TSE present: 13 bytes that cut the list's count off
  const Bytes tse{13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // Inserted at index 32, right behind the TSE presence byte at 31, where ReadHolder looks for the
  // length and tag.
  badTse.insert(badTse.begin() + static_cast<std::ptrdiff_t>(good.size()) - 3, tse.begin(),
                tse.end());
  Bytes params = good;
  // Index 21 follows the five values (20 bytes) and the trip's presence byte.
  params[21] = 1;  // parameters present, then a negative list count
  // 0xFFFF reads as -1 in an int16_t and is refused before the list is resized.
  const Bytes negative{0, 16, 0, 0, 0, 0xFF, 0xFF};
  params.insert(params.begin() + 22, negative.begin(), negative.end());

  struct Case {
    const char* legend;
    Bytes bytes;
  };
  const Case cases[] = {
      {"short", Bytes(good.begin(), good.end() - 1)},
      {"seven values", sevenValues},
      {"route data whose serial data is refused", badTse},
      {"negative parameter count", params},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnActiveTripData_t data;
    data.fifthValue = 77;
    // Both the 77 and this holder must survive, even when the failure comes in the route data,
    // after fifthValue has been read into the fresh record.
    data.routeData.tse.Assign(ovnCreateTSEListData());
    EXPECT_EQ(-1, Read(data, c.bytes));
    EXPECT_EQ(77, data.fifthValue);
    EXPECT_NE(nullptr, data.routeData.tse.Get());
  }

  ovnRouteCandidateList_t list;
  Bytes many = Form(list);
  // The count follows four 4-byte values, at index 16. It becomes 255 with no bytes behind it, and
  // 0 / 22 allows none.
  many[16] = 0xFF;  // candidate count
  EXPECT_EQ(-1, Read(list, many));
}

TEST(TripDataRecords, TripHolderAndSegmentEvent) {
  ovnActiveTripHolder holder;
  ovnCSerialStream s(16);
  holder.Write(s);
  EXPECT_EQ(1, s.GetLength());
  holder.trip = std::make_unique<ovnCActiveTrip>();
  holder.trip->InsertElement(new ovnViaPointElement(), -1);
  ovnActiveTripHolder copy;
  copy.CopyFrom(holder);
  ASSERT_TRUE(copy.trip);
  // The trips are equal by content, since CopyFrom clones the trip.
  EXPECT_TRUE(*copy.trip == *holder.trip);

  ovnSegmentEventData_t ev;
  ev.value = 5;
  ev.segments.Add(Seg(1));
  ev.number = -3;
  ovnCSerialStream w(64);
  ev.Write(w);
  EXPECT_EQ(4 + 1 + 2 + 32 + 4 + 1, w.GetLength());
  ovnSegmentEventData_t back;
  ovnCSerialStream r(0);
  Bytes bytes(w.GetBuffer(), w.GetBuffer() + w.GetLength());
  r.Attach(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  ASSERT_EQ(0, back.Read(r));
  uint16_t tag = 0;
  r.Detach(tag);
  EXPECT_EQ(-3, back.number);
  EXPECT_EQ(1u, back.segments.GetAt(0)->m_nFeature);
}

}  // namespace

namespace {

TEST(TripDataRecords, EventImpactDataRoundTripsAndRefusesAShortForm) {
  ovnEventImpactData_t data;
  data.flag = 0;
  // Four different bytes make the byte order visible in the expected form below.
  data.value = 0xA0B0C0D0;
  data.number = -3;
  data.impact.m_nEventId = 77;
  data.impact.m_nDelay = 120;
  data.impact.AddSegment(Seg(5));
  const Bytes form = Form(data);
  EXPECT_EQ((Bytes{0, 0xD0, 0xC0, 0xB0, 0xA0, 0xFD, 0xFF, 0xFF, 0xFF}),
            Bytes(form.begin(), form.begin() + 9));
  ovnEventImpactData_t back;
  ASSERT_EQ(0, Read(back, form));
  EXPECT_EQ(form, Form(back));
  EXPECT_EQ(77u, back.impact.m_nEventId);
  ASSERT_EQ(1, back.impact.GetSegmentCount());

  ovnEventImpactData_t kept;
  // The missing byte belongs to the impact, so flag, value and number had been read already; they
  // stay at their defaults because Deserialize holds them in locals.
  EXPECT_EQ(-1, Read(kept, Bytes(form.begin(), form.end() - 1)));
  EXPECT_EQ(1, kept.flag);
  EXPECT_EQ(0u, kept.value);
}

}  // namespace
