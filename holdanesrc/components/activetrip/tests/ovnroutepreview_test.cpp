// Route pre-view sets: requests fill sets by identifier, lookups and keys,
// the route summary from the path list's totals, the whole collection's
// serial form and damaged forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "activetrip/ovnactivetripcomponenthelper.h"
#include "ce/bytes.h"
#include "ce/debug.h"
#include "cetest/deviceroot.h"
#include "ovnerrorlog.h"
#include "ovndataids.h"
#include "ovntest/serialform.h"

namespace {

using ovntest::Bytes;
using ovntest::Form;
using ovntest::Read;

ovnRouteRequest_t PreView(uint32_t id, std::vector<int32_t> routes = {16}) {
  ovnRouteRequest_t r;
  r.requestId = id;
  r.kind = ovnRouteRequestPreView;
  r.ask.routeIdCount = static_cast<int16_t>(routes.size());
  for (size_t i = 0; i < routes.size(); ++i) r.ask.routeIds[i] = routes[i];
  return r;
}

// A path list of one element of the given length (km) and time (units of
// 4000 s), written into the list's own form.
std::unique_ptr<ovnCPathList> PathOf(float km, float time) {
  ovnCPathList empty(nullptr);
  const Bytes form = Form(empty);
  const size_t elementsAt = 17 + 2 * 57 + 2;
  Bytes b(form.begin(), form.begin() + elementsAt);
  ce::append_le32(b, 1);
  kxSegID_t s;
  s.Reset();
  uint8_t image[32];
  s.Save(image);
  b.insert(b.end(), image, image + 32);
  uint32_t bits;
  std::memcpy(&bits, &time, 4);
  ce::append_le32(b, bits);
  std::memcpy(&bits, &km, 4);
  ce::append_le32(b, bits);
  b.insert(b.end(), form.begin() + elementsAt + 4, form.end());
  auto list = std::make_unique<ovnCPathList>(nullptr);
  EXPECT_EQ(0, Read(*list, b));
  return list;
}

TEST(RoutePreView, RequestsFillSetsByIdentifier) {
  ovnActiveTripComponentHelper helper;
  std::vector<int32_t> keys{99};
  EXPECT_EQ(-1, helper.GetSetKeys(keys));
  EXPECT_TRUE(keys.empty());

  ASSERT_EQ(0, helper.RoutePreViewRequest(PreView(7)));
  ASSERT_EQ(0, helper.GetSetKeys(keys));
  EXPECT_EQ(std::vector<int32_t>{7}, keys);
  ASSERT_EQ(0, helper.GetRouteKeys(7, keys));
  EXPECT_EQ(std::vector<int32_t>{16}, keys);
  ASSERT_NE(nullptr, helper.GetRoute(7, 16));

  ASSERT_EQ(0, helper.RoutePreViewRequest(PreView(7, {5, 3})));
  ASSERT_EQ(0, helper.GetRouteKeys(7, keys));
  EXPECT_EQ((std::vector<int32_t>{3, 5}), keys);  // replaced, ascending
  EXPECT_EQ(nullptr, helper.GetRoute(7, 16));
  EXPECT_EQ(-1, helper.GetRouteKeys(8, keys));

  cetest::TempDeviceRoot root("preview");
  std::filesystem::create_directories(root.path() / "LOG");
  ovnErrorLogForgetForTests();
  ASSERT_EQ(0, ovnErrorLogInit("\\LOG\\", 100));
  ce::DebugCapture capture;
  ovnRouteRequest_t notPreView = PreView(9);
  notPreView.kind = 4;
  EXPECT_EQ(-1, helper.RoutePreViewRequest(notPreView));
  EXPECT_EQ(-1, helper.RoutePreViewRequest(PreView(0)));
  EXPECT_NE(std::u16string::npos, capture.text().find(u"Route Pre-View Request error"));
  helper.GetSetKeys(keys);
  EXPECT_EQ(std::vector<int32_t>{7}, keys);

  // An exclusion goes to every route and to the request's identifiers.
  kxSegID_t seg;
  seg.Reset();
  ovnRouteRequest_t r = PreView(3, {1, 2});
  helper.GetCollection().AddRequest(&r, 44, 12, 1, &seg);
  ovnRouteSet* set = nullptr;
  ASSERT_EQ(0, helper.FindSet(3, &set));
  EXPECT_EQ(12u, set->GetValue());
  EXPECT_EQ(std::vector<uint32_t>{44}, set->GetRequest().ask.exclusionIds);
  ASSERT_EQ(1u, set->GetRoute(2)->GetExclusions().size());
  EXPECT_EQ(-1, set->GetRoute(2)->AddExclusion(0, 1, &seg));
  EXPECT_EQ(-1, set->GetRoute(2)->AddExclusion(5, 0, &seg));
}

TEST(RoutePreView, RouteSummaryInMinutesAndMiles) {
  struct Case {
    float km;
    uint32_t miles;
  };
  const Case cases[] = {{16.0945f, 10}, {16.0935f, 9}};
  for (const Case& c : cases) {
    ovnRouteSetEntry entry(16);
    uint32_t minutes = 0, miles = 0;
    EXPECT_EQ(-1, entry.GetRouteSummary(&minutes, &miles));
    auto* shared = new ovnTSharedData<ovnCPathList, true>(PATH_LIST_DATA_ID);
    entry.routeData.paths.Assign(shared);
    EXPECT_EQ(-1, entry.GetRouteSummary(&minutes, &miles));  // no list in the object
    auto** lists = new ovnCPathList*[1];
    lists[0] = PathOf(c.km, 0.15f).release();
    shared->SetLists(lists, 1);
    ASSERT_EQ(0, entry.GetRouteSummary(&minutes, &miles));
    EXPECT_EQ(c.miles, miles) << c.km;
    EXPECT_EQ(10u, minutes);
  }
}

TEST(RoutePreView, CollectionRoundTripsAndCopies) {
  ovnActiveTripComponentHelper helper;
  ovnRouteRequest_t r = PreView(7, {16, 2});
  r.shortValue = 0xBEEF;
  r.ask.texts[1] = std::make_unique<std::string>("Quay Street");
  r.ask.entries.push_back({1, 2, -3, 4});
  std::strcpy(r.ask.firstPlace.text, "Harbour");
  r.ask.matched.m_nLongitude = 123456;
  r.flags[7] = 1;
  r.pathList = PathOf(1.0f, 0.1f);
  r.bundle.pRouteList = new ovnCRouteList();
  r.bundle.nValue5 = 0x0102030405060708ll;
  kxSegID_t seg;
  seg.Reset();
  helper.GetCollection().AddRequest(&r, 9, 77, 1, &seg);
  helper.RoutePreViewRequest(PreView(2));
  const Bytes form = Form(helper);

  ovnActiveTripComponentHelper back;
  ASSERT_EQ(0, Read(back, form));
  EXPECT_EQ(form, Form(back));
  ovnRouteSet* set = nullptr;
  ASSERT_EQ(0, back.FindSet(7, &set));
  EXPECT_EQ(77u, set->GetValue());
  const ovnRouteRequest_t& req = set->GetRequest();
  EXPECT_EQ(0xBEEF, req.shortValue);
  ASSERT_TRUE(req.ask.texts[1]);
  EXPECT_EQ("Quay Street", *req.ask.texts[1]);
  EXPECT_FALSE(req.ask.texts[0]);
  ASSERT_EQ(1u, req.ask.entries.size());
  EXPECT_EQ(-3, req.ask.entries[0].third);
  EXPECT_STREQ("Harbour", req.ask.firstPlace.text);
  EXPECT_EQ(123456, req.ask.matched.m_nLongitude);
  EXPECT_EQ(10u, req.ask.matched.m_Matched.m_nDistAhead);
  ASSERT_TRUE(req.pathList);
  EXPECT_EQ(1, req.pathList->GetSegmentCount());
  EXPECT_NE(nullptr, req.bundle.pRouteList);
  EXPECT_EQ(std::vector<uint32_t>{9}, req.ask.exclusionIds);
  ASSERT_NE(nullptr, set->GetRoute(2));
  EXPECT_EQ(9u, set->GetRoute(2)->GetExclusions()[0].GetIdentifier());

  ovnActiveTripComponentHelper copy;
  copy.Assign(helper);
  EXPECT_EQ(form, Form(copy));
  ovnRouteSet* copied = nullptr;
  ASSERT_EQ(0, copy.FindSet(7, &copied));
  EXPECT_NE(r.pathList.get(), copied->GetRequest().pathList.get());  // copied, not shared
}

TEST(RoutePreView, DamagedFormsFailAndKeepTheSets) {
  ovnActiveTripComponentHelper source;
  source.RoutePreViewRequest(PreView(7));
  const Bytes good = Form(source);
  // set key at 4, request at 16: id, kind, short, two numbers, then the ask:
  // i32, 141, 53, 53, u8, three texts of 4, u16 entries -> route id count.
  const size_t routeIds = 16 + 20 + 4 + 141 + 53 + 53 + 1 + 12 + 2;
  Bytes sevenRoutes = good;
  sevenRoutes[routeIds] = 7;
  Bytes manySets = good;
  manySets[3] = 0x10;
  struct Case {
    const char* legend;
    Bytes bytes;
  };
  const Case cases[] = {
      {"short", Bytes(good.begin(), good.end() - 1)},
      {"seven route identifiers", sevenRoutes},
      {"set count beyond the bytes", manySets},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnActiveTripComponentHelper helper;
    helper.RoutePreViewRequest(PreView(3));
    EXPECT_EQ(-1, Read(helper, c.bytes));
    std::vector<int32_t> keys;
    helper.GetSetKeys(keys);
    EXPECT_EQ(std::vector<int32_t>{3}, keys);
  }
  EXPECT_EQ(1, good[routeIds]);  // the offset reads the default count
}

}  // namespace

namespace {

TEST(RouteSetRecords, ValuesAndPairHaveTheirFixedFormsAndRefuseShortOnes) {
  using ovntest::Bytes;
  ovnRouteSetValues_t values;
  EXPECT_EQ(Bytes(20, 0), ovntest::Form(values));
  values.Set(-1, 2, 3, 0x80000000u, 5);
  const Bytes form = ovntest::Form(values);
  ASSERT_EQ(20u, form.size());
  EXPECT_EQ((Bytes{0, 0, 0, 0x80}), Bytes(form.begin() + 12, form.begin() + 16));
  ovnRouteSetValues_t back;
  ASSERT_EQ(0, ovntest::Read(back, form));
  EXPECT_EQ(-1, back.GetFirst());
  EXPECT_EQ(0x80000000u, back.GetFourth());
  EXPECT_EQ(5, back.GetFifth());
  ovnRouteSetValues_t kept;
  EXPECT_EQ(-1, ovntest::Read(kept, Bytes(form.begin(), form.end() - 1)));
  EXPECT_EQ(0, kept.GetFirst());

  ovnRouteSetPair_t pair;
  pair.Set(9, -9);
  const Bytes pairForm = ovntest::Form(pair);
  EXPECT_EQ((Bytes{9, 0, 0, 0, 0xF7, 0xFF, 0xFF, 0xFF}), pairForm);
  ovnRouteSetPair_t pairBack;
  ASSERT_EQ(0, ovntest::Read(pairBack, pairForm));
  EXPECT_EQ(-9, pairBack.GetValue());
  EXPECT_EQ(-1, ovntest::Read(pairBack, Bytes(pairForm.begin(), pairForm.end() - 2)));
  EXPECT_EQ(9u, pairBack.GetKey());
}

}  // namespace
