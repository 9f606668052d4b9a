// Stand-in components: published IDs authorised at Init, consumer flags, recorded requests and
// lifecycle.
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
  // The top byte of the key names the component: 0x03000000 >> 24 is 3, so an init event becomes
  // "init:03".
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
  // Clearing the observer keeps components destroyed later from reporting into this list.
  ~StandIns() override { ovnSetStandInObserver(nullptr); }
};

TEST_F(StandIns, InitAuthorisesWhatEachPublishes) {
  ovnCLocationStandIn location;
  struct Case {
    const char* legend;
    ovnBCComponent* component;
    std::vector<ovnDataID_t> published;
    ovnDataID_t notPublished;
  } cases[] = {
      {"location",
       &location,
       {0x02000001, 0x02000002, 0x02000003, 0x02000004, 0x02000007},
       0x02000005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnBCComponent* component = c.component;
    // Asking before Init shows that the later success comes from Init and not from construction.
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
  // An ID with the same 0x03 owner byte that is not in the published list stays refused, so
  // authorisation goes by single ID and not by owner.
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
  // A null request must leave no entry, which is why one action is expected after two calls.
  guidance->DoAction(nullptr);
  EXPECT_EQ(std::vector<ovnDataID_t>{GUIDANCE_MODE_ID}, guidance->GetActions());

  ASSERT_EQ(0, guidance->SuspendComponent());
  ASSERT_EQ(0, guidance->ResumeComponent());
  // The destructor reports the last event, so the object has to be gone before the list is
  // compared.
  delete guidance;
  EXPECT_EQ((std::vector<std::string>{"init:03", "suspend:03", "resume:03", "delete:03"}),
            g_events);
}

}  // namespace
