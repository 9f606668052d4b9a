/*
 * Checks the two text records and the facade without a map database. A location is written to a
 * stream and read back into records of smaller capacity, which shows what travels and where texts
 * are cut. Cross streets are filled, copied and reset, and a facade created with a null database
 * has to decline its calls.
 */
#include "vlocate/ovnvehiclelocate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(VehicleLocateRecords, TextsTravelCutToTheReadersCapacity) {
  ovnVehicleLocation_t from(80);
  from.SetText(ovnVehicleLocation_t::kStreet, "MAIN STREET");
  from.SetText(ovnVehicleLocation_t::kPostcode, "12345-6789");
  from.m_nState = 3;
  ovnCSerialStream out(256);
  ASSERT_EQ(from.Serialize(out), 0);
  // Five lengths and the two texts; nothing else travels.
  EXPECT_EQ(out.GetLength(), 5 * 4 + 11 + 10);

  std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetLength());
  ovnCSerialStream in(256);
  in.Attach(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  ovnVehicleLocation_t small(6);
  // Old text, to show that an empty one in the stream replaces it.
  small.SetText(ovnVehicleLocation_t::kArea, "OLD");
  ASSERT_EQ(small.Deserialize(in), 0);
  uint16_t tag = 0;
  in.Detach(tag);
  EXPECT_STREQ(small.Text(ovnVehicleLocation_t::kStreet), "MAIN ");
  EXPECT_STREQ(small.Text(ovnVehicleLocation_t::kArea), "");
  EXPECT_STREQ(small.Text(ovnVehicleLocation_t::kPostcode), "12345");
  // The state of 3 set on the sender is not in the stream.
  EXPECT_EQ(small.m_nState, 0u);

  // A length past the end of the form is refused.
  std::vector<uint8_t> lying = {200, 0, 0, 0, 'A'};
  ovnCSerialStream bad(256);
  bad.Attach(lying.data(), 5, 0);
  EXPECT_NE(small.Deserialize(bad), 0);
  bad.Detach(tag);

  // A reader of capacity 0 (settings with a text capacity of 0) keeps empty
  // texts and stays inside its buffers.
  ovnCSerialStream again(256);
  again.Attach(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  ovnVehicleLocation_t none(0);
  EXPECT_EQ(none.Deserialize(again), 0);
  again.Detach(tag);
  EXPECT_STREQ(none.Text(ovnVehicleLocation_t::kStreet), "");
  EXPECT_STREQ(none.Text(ovnVehicleLocation_t::kPostcode), "");

  // Copying grows the target to the larger source.
  small = from;
  EXPECT_EQ(small.m_nCapacity, 80);
  EXPECT_STREQ(small.Text(ovnVehicleLocation_t::kStreet), "MAIN STREET");
  EXPECT_EQ(small.m_nState, 3u);
}

TEST(VehicleLocateRecords, CrossStreetsResetAndCopy) {
  // Capacity includes the terminator, so seven characters remain of the name.
  ovnCrossStreet_t a(8);
  EXPECT_EQ(a.m_nKind, 9);
  EXPECT_EQ(a.m_nDistance, -1);
  a.SetName("ELM AVENUE");
  EXPECT_STREQ(a.Name(), "ELM AVE");
  a.m_bValid = 1;
  a.m_nDistance = 120;
  a.m_nKind = 2;
  // Room for three characters only, so the copy has to grow it.
  ovnCrossStreet_t b(4);
  b = a;
  EXPECT_STREQ(b.Name(), "ELM AVE");
  EXPECT_EQ(b.m_nDistance, 120);
  b.Reset();
  EXPECT_EQ(b.m_bValid, 0);
  EXPECT_EQ(b.m_nDistance, -1);
  // Reset leaves the kind as it was; the initial 9 does not come back.
  EXPECT_EQ(b.m_nKind, 2);
  EXPECT_STREQ(b.Name(), "");
}

TEST(VehicleLocateFacade, WithoutADatabaseEveryOperationDeclines) {
  ovnCVehicleLocate vl;
  ovnVLSettings_t settings;
  vl.Create(nullptr, &settings);
  EXPECT_FALSE(vl.IsCreated());
  ovnMMResult_t result;
  EXPECT_EQ(vl.SetPosition(result), -1);
  // Prefilled to show that a declined call still empties the buffer.
  char name[8] = "x";
  EXPECT_EQ(vl.GetCurrentStreetName(name, sizeof name), -1);
  EXPECT_STREQ(name, "");
  vl.Destroy();
}

}  // namespace
