// The default component table: keys, order and the real components in it.
#include <gtest/gtest.h>

#include "alarms/ovnalarmcomponent.h"
#include "guidance/ovnguidancecomponent.h"
#include "ldpcom/ovnldpcom.h"
#include "navinfo/ovnnavinfocomponent.h"
#include "nmea/ovnnmeacomponent.h"
#include "ovndefaulttable.h"

namespace {

// Fills a table once with a valid saved-settings component and once with null, then checks keys,
// positions and concrete types, or that the table was emptied. Nothing is initialised, so the test
// frees the created components itself.
class Consumer : public ovnBCComponent {};

TEST(DefaultTableFill, HoldsTheRealComponentsInOrder) {
  ovnComponentEntry_t table[OVN_DEFAULT_TABLE_SIZE] = {};
  Consumer savedSettings;
  ASSERT_EQ(0, ovnFillDefaultComponentTable(table, &savedSettings));
  // Position matters, not key order: 0x04000000 comes before 0x03000000.
  const uint32_t keys[] = {0x0D000000, 0x02000000, 0x04000000, 0x03000000,
                           0x07000000, 0x14000000, 0};
  for (int i = 0; i < OVN_DEFAULT_TABLE_SIZE; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(keys[i], table[i].m_nKey);
    EXPECT_EQ(keys[i] == 0, table[i].m_pComponent == nullptr);
  }
  EXPECT_EQ(&savedSettings, table[0].m_pComponent);
  EXPECT_NE(nullptr, dynamic_cast<ovnCLdpCom*>(table[1].m_pComponent));
  EXPECT_NE(nullptr, dynamic_cast<ovnCNavInfoComponent*>(table[2].m_pComponent));
  auto* guidance = dynamic_cast<ovnCGuidanceComponent*>(table[3].m_pComponent);
  // Stops here on a wrong type, since the pointer is used next.
  ASSERT_NE(nullptr, guidance);
  EXPECT_EQ(0, guidance->GetMapMatchingMode());
  EXPECT_NE(nullptr, dynamic_cast<ovnCAlarmComponent*>(table[4].m_pComponent));
  EXPECT_NE(nullptr, dynamic_cast<ovnCNMEAComponent*>(table[5].m_pComponent));
  // Starts at 1 because entry 0 points to a local object that must not be deleted; the last entry
  // is null, which delete ignores.
  for (int i = 1; i < OVN_DEFAULT_TABLE_SIZE; ++i) delete table[i].m_pComponent;

  ovnComponentEntry_t refused[OVN_DEFAULT_TABLE_SIZE] = {};
  // A leftover entry is planted so that the check below proves the table is cleared even when the
  // call is refused.
  refused[1] = {0x7F000000, &savedSettings};
  EXPECT_EQ(-1, ovnFillDefaultComponentTable(refused, nullptr));
  for (const ovnComponentEntry_t& e : refused) EXPECT_EQ(nullptr, e.m_pComponent);  // left empty
}

}  // namespace
