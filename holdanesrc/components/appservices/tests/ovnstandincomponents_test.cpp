// Stand-in components of the default table: keys and order, published IDs
// authorised at Init, consumer flags, recorded requests and lifecycle.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "guidance/ovnguidancecomponent.h"
#include "ovndataids.h"
#include "ovnstandincomponents.h"
#include "ovntripdatarecord.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_events;

void Observe(uint32_t key, const char* event) {
  char text[32];
  std::snprintf(text, sizeof(text), "%s:%02x", event, key >> 24);
  std::lock_guard<std::mutex> guard(g_mutex);
  g_events.push_back(text);
}

class Consumer : public ovnBCComponent {};

class StandIns : public ::testing::Test {
 protected:
  StandIns() {
    g_events.clear();
    ovnSetStandInObserver(&Observe);
  }
  ~StandIns() override {
    for (ovnComponentEntry_t& e : table) {
      if (e.m_nKey != OVN_OWNER_SAVED_SETTINGS) delete e.m_pComponent;
    }
    ovnSetStandInObserver(nullptr);
  }
  ovnComponentEntry_t table[OVN_DEFAULT_TABLE_SIZE] = {};
  Consumer savedSettings;  // stands in for the saved-settings component
};

TEST_F(StandIns, DefaultTableHoldsTheComponentsInOrder) {
  ASSERT_EQ(0, ovnFillStandInComponentTable(table, &savedSettings));
  const uint32_t keys[] = {0x0D000000, 0x02000000, 0x04000000, 0x03000000,
                           0x07000000, 0x14000000, 0};
  for (int i = 0; i < OVN_DEFAULT_TABLE_SIZE; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(keys[i], table[i].m_nKey);
    EXPECT_EQ(keys[i] == 0, table[i].m_pComponent == nullptr);
  }
  EXPECT_EQ(&savedSettings, table[0].m_pComponent);
  auto* guidance = dynamic_cast<ovnCGuidanceComponent*>(table[3].m_pComponent);
  ASSERT_NE(nullptr, guidance);
  EXPECT_EQ(0, guidance->GetMapMatchingMode());
  ovnComponentEntry_t refused[OVN_DEFAULT_TABLE_SIZE] = {};
  refused[1] = {0x7F000000, &savedSettings};
  EXPECT_EQ(-1, ovnFillStandInComponentTable(refused, nullptr));
  for (const ovnComponentEntry_t& e : refused) EXPECT_EQ(nullptr, e.m_pComponent);  // left empty
}

TEST_F(StandIns, InitAuthorisesWhatEachPublishes) {
  ASSERT_EQ(0, ovnFillStandInComponentTable(table, &savedSettings));
  struct Case {
    const char* legend;
    int index;
    std::vector<ovnDataID_t> published;
    ovnDataID_t notPublished;
  } cases[] = {
      {"location", 1, {0x02000001, 0x02000002, 0x02000003, 0x02000004, 0x02000007}, 0x02000005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnBCComponent* component = table[c.index].m_pComponent;
    EXPECT_EQ(OVN_RC_NO_DATA_NODE, component->DataReady(c.published[0]));  // not yet authorised
    ASSERT_EQ(0, component->Init());
    for (ovnDataID_t id : c.published) EXPECT_EQ(0, component->DataReady(id)) << std::hex << id;
    EXPECT_EQ(OVN_RC_NO_DATA_NODE, component->DataReady(c.notPublished));
  }
}

// The guidance stand-in stays for engine tests that need a quiet guidance
// owner; the default table holds the guidance component itself.
TEST_F(StandIns, GuidanceStandInAuthorisesWhatItPublishes) {
  ovnCGuidanceStandIn guidance;
  EXPECT_EQ(OVN_RC_NO_DATA_NODE, guidance.DataReady(0x03000022));
  ASSERT_EQ(0, guidance.Init());
  for (ovnDataID_t id : {0x03000022u, 0x03000024u, 0x03000051u})
    EXPECT_EQ(0, guidance.DataReady(id));
  EXPECT_EQ(OVN_RC_NO_DATA_NODE, guidance.DataReady(0x03000052));
}

TEST_F(StandIns, ConsumerFlagsFollowSubscriptions) {
  std::unique_ptr<ovnCGuidanceStandIn> owned(new ovnCGuidanceStandIn());
  ovnCStandInComponent* guidance = owned.get();
  ASSERT_EQ(0, guidance->Init());
  Consumer screen;
  EXPECT_FALSE(guidance->HasConsumers(GUIDANCE_ONROAD_DATA_ID));
  ASSERT_EQ(0, screen.SubscribeTo(guidance, GUIDANCE_ONROAD_DATA_ID, 100));
  EXPECT_TRUE(guidance->HasConsumers(GUIDANCE_ONROAD_DATA_ID));
  EXPECT_FALSE(guidance->HasConsumers(GUIDANCE_OFFROAD_DATA_ID));
  screen.UnsubscribeFrom(guidance, GUIDANCE_ONROAD_DATA_ID);
  EXPECT_FALSE(guidance->HasConsumers(GUIDANCE_ONROAD_DATA_ID));
}

TEST_F(StandIns, RequestsAreRecordedAndLifecycleReported) {
  auto* guidance = new ovnCGuidanceStandIn();
  ASSERT_EQ(0, guidance->Init());
  ovnCData<ovnTripData_t> request(GUIDANCE_MODE_ID);
  guidance->DoAction(&request);
  guidance->DoAction(nullptr);
  EXPECT_EQ(std::vector<ovnDataID_t>{GUIDANCE_MODE_ID}, guidance->GetActions());

  ASSERT_EQ(0, guidance->SuspendComponent());
  ASSERT_EQ(0, guidance->ResumeComponent());
  delete guidance;
  EXPECT_EQ((std::vector<std::string>{"init:03", "suspend:03", "resume:03", "delete:03"}),
            g_events);
}

}  // namespace
