// Shared route-data objects: reference counts across holders, one
// destruction, serial forms of each variant and rebuilding a list from a
// serial delivery.
#include "ovnshareddata.h"

#include <gtest/gtest.h>

#include <vector>

#include "explication/ovnmaneuverlist.h"
#include "explication/ovnroutelist.h"
#include "ovndataids.h"
#include "routeplanner/ovnpathlist.h"

namespace {

using RouteData = ovnTSharedData<ovnCRouteList>;
using PathData = ovnTSharedData<ovnCPathList, true>;

// A list that counts its destructions.
int g_destroyed = 0;
struct CountedList : ovnCRouteList {
  ~CountedList() { ++g_destroyed; }
};

std::vector<uint8_t> Serial(ovnCData<>& data) {
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  uint16_t tag = 0;
  EXPECT_EQ(data.GetSerialData(&buffer, &length, &tag), 0);
  std::vector<uint8_t> out(buffer, buffer + length);
  delete[] buffer;
  return out;
}

// A kind-4 object holding a serial form.
class SerialSource : public ovnCData<> {
 public:
  SerialSource(ovnDataID_t id, std::vector<uint8_t> form) : ovnCData<>(id, 64, 0), m_form(form) {
    m_nFormatTag = OVN_DATA_FORMAT_SERIAL;
  }
  int32_t GetSerialData(uint8_t** buffer, uint32_t* length, uint16_t* tag) override {
    *buffer = new uint8_t[m_form.size()];
    std::copy(m_form.begin(), m_form.end(), *buffer);
    *length = static_cast<uint32_t>(m_form.size());
    *tag = 0;
    return 0;
  }

 private:
  std::vector<uint8_t> m_form;
};

}  // namespace

TEST(SharedRouteData, TwoHoldersOneDestruction) {
  g_destroyed = 0;
  auto* shared = new ovnTSharedData<CountedList>(ROUTE_LIST_DATA_ID);
  shared->SetList(new CountedList);
  EXPECT_EQ(shared->GetFormatTag(), OVN_DATA_FORMAT_SHARED);
  EXPECT_EQ(shared->GetSize(), sizeof(ovnTSharedData<CountedList>));
  EXPECT_EQ(shared->SetData(shared), -1);
  EXPECT_EQ(shared->Reserved(), -1);
  {
    ovnTSharedDataRef<CountedList> a, b;
    ASSERT_EQ(a.OnData(shared), 0);
    b.Assign(a);
    EXPECT_EQ(shared->GetRefCount(), 2);
    b.Assign(b.Get());  // itself: stays alive
    EXPECT_EQ(shared->GetRefCount(), 2);
    a.Reset();
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(shared->GetRefCount(), 1);
  }
  EXPECT_EQ(g_destroyed, 1);
}

TEST(SharedRouteData, SerialFormsOfEachVariant) {
  auto* route = new RouteData(ROUTE_LIST_DATA_ID);
  route->AddRef();
  EXPECT_EQ(Serial(*route), (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  route->Release();

  auto* paths = new PathData(PATH_LIST_DATA_ID);
  paths->AddRef();
  EXPECT_EQ(Serial(*paths).size(), 16u);
  ovnCPathList** lists =
      new ovnCPathList* [2] { new ovnCPathList(nullptr), new ovnCPathList(nullptr) };
  lists[1]->SetRequestValue1(42);
  paths->SetLists(lists, 2);
  const std::vector<uint8_t> form = Serial(*paths);
  auto* back = new PathData(PATH_LIST_DATA_ID);
  back->AddRef();
  std::vector<uint8_t> copy = form;
  ASSERT_EQ(back->SetSerialData(0, copy.data(), static_cast<uint32_t>(copy.size()), 0), 0);
  ASSERT_EQ(back->GetListCount(), 2);
  EXPECT_EQ(back->GetListAt(1)->GetRequestValue1(), 42);
  EXPECT_EQ(Serial(*back), form);
  // A count past the form is refused.
  copy = form;
  copy[12] = 0xFF;
  EXPECT_EQ(back->SetSerialData(0, copy.data(), static_cast<uint32_t>(copy.size()), 0), -1);
  back->Release();
  paths->Release();
}

TEST(SharedRouteData, SerialDeliveryRebuildsAnEqualList) {
  auto* maneuvers = new ovnTSharedData<ovnCManeuverList>(MANEUVER_LIST_DATA_ID);
  maneuvers->AddRef();
  auto* list = new ovnCManeuverList;
  ovnCManListElement m;
  m.SetManeuverType(24);
  m.SetRoadName("End Rd");
  list->AddManeuver(m);
  maneuvers->SetList(list);
  const std::vector<uint8_t> form = Serial(*maneuvers);

  SerialSource delivery(MANEUVER_LIST_DATA_ID, form);
  ovnTSharedDataRef<ovnCManeuverList> holder;
  ASSERT_EQ(holder.OnData(&delivery), 0);
  ASSERT_NE(holder.Get(), nullptr);
  EXPECT_NE(holder.Get(), maneuvers);
  EXPECT_EQ(holder.Get()->GetRefCount(), 1);
  ASSERT_NE(holder.Get()->GetList(), nullptr);
  EXPECT_STREQ(holder.Get()->GetList()->GetManeuverPtr(0)->GetRoadName(), "End Rd");
  EXPECT_EQ(Serial(*holder.Get()), form);

  // A damaged delivery leaves the holder empty.
  std::vector<uint8_t> bad = form;
  bad[12] = 1;
  bad.resize(20);
  SerialSource broken(MANEUVER_LIST_DATA_ID, bad);
  EXPECT_EQ(holder.OnData(&broken), -1);
  EXPECT_EQ(holder.Get(), nullptr);
  maneuvers->Release();
}
