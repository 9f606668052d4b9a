// Street names of a segment from the map's name layers.
#include "kx/network/streetnames.h"

#include <string>

#include "network_fixture.h"

using namespace nett;

TEST_F(Grid, StreetNamesInNameLayerOrder) {
  context.version = 2.0f;
  Load();
  const uint16_t a = store->AddNameLayer(0, 13);
  const uint16_t area = store->AddNameLayer(0, 12);  // not a line layer
  const uint16_t b = store->AddNameLayer(0, 13);
  // The lines go in with layer b before layer a, so the expected order can only come from the
  // layers. The two numbers before the name are the stretch it covers: 0 to 2 includes edge 0-1.
  store->AddNameLine(0, b, 1, 0, 0, 2, "Second Layer Road", 20);
  store->AddNameLine(0, a, 1, 0, 0, 1, "First Road", 10);
  store->AddNameLine(0, area, 1, 0, 0, 2, "Area", 30);
  store->AddNameLine(0, a, 1, 0, 1, 2, "Elsewhere", 11);  // does not cover edge 0-1
  store->AddNameLine(0, b, 1, 0, 0, 2, std::string(60, 'L').c_str(), 21);

  kxCSegmentNames names(&network->Segments(), store.get());
  const kxSegID_t edge = Edge(*grid.East(0, 1), false);
  ASSERT_TRUE(names.Begin(edge));
  // Room for 42 characters and the terminator; the name of 60 is cut to fit.
  char buffer[43];
  int32_t key = 0;
  std::vector<std::pair<std::string, int32_t>> got;
  while (names.Next(buffer, &key)) got.emplace_back(buffer, key);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], std::make_pair(std::string("First Road"), 10));
  EXPECT_EQ(got[1], std::make_pair(std::string("Second Layer Road"), 20));
  EXPECT_EQ(got[2].first, std::string(42, 'L')) << "cut at 42";
  EXPECT_FALSE(names.Running());

  // A name that cannot be read ends the enumeration.
  store->AddNameLine(0, a, 1, 0, 0, 2, nullptr, 12);
  ASSERT_TRUE(names.Begin(edge));
  // First Road still comes. The unreadable name follows it in layer a, so layer b is not reached.
  // The key pointer may be null.
  EXPECT_EQ(names.Next(buffer, nullptr), 1);
  EXPECT_EQ(names.Next(buffer, nullptr), 0);
  EXPECT_FALSE(names.Running());

  // VERSION 1.0 or lower: no enumeration.
  context.version = 1.0f;
  // The version is looked at when an enumeration begins, so changing it after Load takes effect
  // here.
  EXPECT_FALSE(names.Begin(edge));
  EXPECT_EQ(names.Next(buffer, nullptr), 0);
}

TEST_F(Grid, StreetNamesOfAMapWithoutNameLayersEndAtOnce) {
  context.version = 2.0f;
  Load();
  kxCSegmentNames names(&network->Segments(), store.get());
  // Having no name layers is not a failure of Begin; the end shows at the first Next.
  ASSERT_TRUE(names.Begin(Edge(*grid.East(0, 1), true)));
  char buffer[43];
  EXPECT_EQ(names.Next(buffer, nullptr), 0);
}
