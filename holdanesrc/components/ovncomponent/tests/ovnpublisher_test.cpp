// Publishing and subscribing: delivery order by priority, the three delivery
// kinds, suspended subscriptions, hooks, authorisation and GetData.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "ovnbccomponent.h"
#include "ovnmanagerdata.h"
#include "ovnosabstraction.h"
#include "testlog.h"

namespace {

// Publisher holds a record for kID alone. For kOtherID its GetDataPtr gives null, so a
// subscription to that ID exists without data and the Record callback is not reached through it.
constexpr ovnDataID_t kID = SERVER_CONFIG_DATA_ID;
constexpr ovnDataID_t kOtherID = SOUND_VOICE_FILE_DATA_ID;

// Record is a plain function with no fixture to write to, so the fixture lends it its list through
// this pointer. While it is null, Record still updates lastKind but logs no name.
std::vector<std::string>* g_deliveries = nullptr;

// Publisher with one server record and a log of its hook calls. Tests steer it through hasData,
// which hides the record from GetDataPtr, and firstResult, the answer of the first-subscribe hook.
class Publisher : public ovnBCComponent {
 public:
  Publisher() : data(kID) {}
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    return (id == kID && hasData) ? &data : nullptr;
  }
  int32_t OnFirstSubscribe() override {
    hooks.push_back("first");
    return firstResult;
  }
  int32_t OnLastUnsubscribe() override {
    hooks.push_back("last");
    return 0;
  }
  int32_t OnSubscribe(ovnDataID_t id) override {
    // The comparison turns into 1 or 0, so a subscription to kID logs "sub 1" and one to kOtherID
    // logs "sub 0".
    hooks.push_back("sub " + std::to_string(id == kID));
    return 0;
  }
  int32_t OnUnsubscribe(ovnDataID_t id) override {
    hooks.push_back("unsub " + std::to_string(id == kID));
    return 0;
  }
  // Changes the stored record without telling anyone. Consumers see the new kind at the next
  // Publish, or through a first delivery or a resume.
  void Set(int32_t kind) {
    ovnServerConfigData_t s;
    s.m_nKind = kind;
    data.Store(s);
  }

  ovnCServerConfigData data;
  bool hasData = true;
  int32_t firstResult = 0;
  std::vector<std::string> hooks;
};

// Declared ahead because Consumer returns its address, while its body needs the complete Consumer.
void Record(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t, ovnCData<>* data);

class Consumer : public ovnBCComponent {
 public:
  explicit Consumer(std::string n) : name(std::move(n)) {}
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &Record; }
  std::string name;
  // The tests store kinds from 1 upwards, so -1 still standing here means that nothing was
  // delivered.
  int32_t lastKind = -1;
};

// Both casts are unchecked. They hold because Consumer is the class that hands out this callback,
// and because the data delivered under kID is an ovnCServerConfigData. A test that delivers
// another record type needs its own callback.
void Record(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t, ovnCData<>* data) {
  auto* c = static_cast<Consumer*>(consumer);
  ovnServerConfigData_t s;
  static_cast<ovnCServerConfigData*>(data)->Load(s);
  c->lastKind = s.m_nKind;
  if (g_deliveries != nullptr) g_deliveries->push_back(c->name);
}

// Keeps the whole sequence of kinds instead of the last one, so a missing or doubled delivery
// shows up in the comparison.
class Smart : public ovnCSmartData {
 public:
  void OnData(ovnCData<>* data) override {
    ovnServerConfigData_t s;
    static_cast<ovnCServerConfigData*>(data)->Load(s);
    kinds.push_back(s.m_nKind);
  }
  std::vector<int32_t> kinds;
};

// An event handle slot that tests can poll without blocking.
struct Event {
  // Auto-reset and initially not signalled: a successful poll consumes the signal. After one true
  // result, another true result proves that the event was set again in between.
  Event() : handle(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~Event() { CloseHandle(handle); }
  bool Signalled() { return ovnEventWait(handle, 0) == 0; }
  HANDLE handle;
};

class PublishSubscribe : public ::testing::Test {
 protected:
  void SetUp() override {
    testlog::Start();
    g_deliveries = &deliveries;
  }
  void TearDown() override {
    // Cleared while the fixture still exists, so no later callback can write into its destroyed
    // list.
    g_deliveries = nullptr;
    testlog::Stop();
  }
  std::vector<std::string> deliveries;
};

}  // namespace

// The cases fix these rules. Beside a single entry a newcomer goes first unless its priority is
// lower. In a longer list it goes first only with a strictly higher priority, otherwise before the
// first later entry whose priority is not above its own. For D(251) joining B(251), C(10), A(10):
// equal to B, so not first, but ahead of C, which gives B, D, C, A.
TEST_F(PublishSubscribe, DeliveryFollowsPriorityAndJoinRules) {
  struct Case {
    const char* legend;
    std::vector<std::pair<const char*, uint8_t>> joins;
    std::vector<std::string> order;
  } cases[] = {
      {"A(10), B(251), C(10) deliver B, C, A", {{"A", 10}, {"B", 251}, {"C", 10}}, {"B", "C", "A"}},
      {"D(251) joins B, C, A second",
       {{"A", 10}, {"B", 251}, {"C", 10}, {"D", 251}},
       {"B", "D", "C", "A"}},
      {"D(251) joins B alone first", {{"B", 251}, {"D", 251}}, {"D", "B"}},
      {"lower priority of a single entry goes after it", {{"B", 251}, {"E", 5}}, {"B", "E"}},
      {"higher priority than the first of two goes first",
       {{"A", 10}, {"C", 10}, {"F", 200}},
       {"F", "C", "A"}},
      {"newcomer goes before equal priorities past the first",
       {{"A", 200}, {"B", 100}, {"C", 50}, {"D", 100}},
       {"A", "D", "B", "C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Publisher pub;
    pub.hasData = false;  // no first deliveries: only Publish counts
    std::vector<std::unique_ptr<Consumer>> consumers;
    for (const auto& [name, priority] : c.joins) {
      consumers.push_back(std::make_unique<Consumer>(name));
      ASSERT_EQ(consumers.back()->SubscribeTo(&pub, kID, priority), 0);
    }
    pub.hasData = true;
    // The node for kID was made while GetDataPtr gave null, so the record is handed over here. The
    // result is 1 with such a node present, against 0 on a publisher that nobody subscribed to.
    EXPECT_EQ(pub.SetDataPtr(kID, &pub.data), 1);
    // The list belongs to the fixture and lives through all cases, so names from the previous
    // round must go first.
    deliveries.clear();
    pub.Publish(kID);
    EXPECT_EQ(deliveries, c.order);
    for (auto& consumer : consumers) consumer->UnsubscribeFrom(&pub, kID);
  }
}

TEST_F(PublishSubscribe, RepeatedSubscriptionKeepsItsPlace) {
  Publisher pub;
  Consumer a("A"), b("B"), c("C");
  a.SubscribeTo(&pub, kID, 10);
  b.SubscribeTo(&pub, kID, 251);
  c.SubscribeTo(&pub, kID, 10);
  EXPECT_EQ(a.SubscribeTo(&pub, kID, 255), 0);  // new priority, same position
  // A new subscription with 255 would have gone ahead of B (251). A stays last, so the repeat does
  // not move the existing entry.
  EXPECT_EQ(pub.GetConsumerOrder(kID), (std::vector<ovnBCComponent*>{&b, &c, &a}));
  // Three and not four: the repeat added no second callback entry for A.
  EXPECT_EQ(pub.GetNumActiveConsumers(kID), 3u);
}

// The publisher's record carries over from block to block, so each first delivery shows the kind
// the previous block left: 1 for the callback, 2 for the data object, 3 for the smart data.
TEST_F(PublishSubscribe, ThreeDeliveryKinds) {
  Publisher pub;
  pub.Set(1);

  {
    SCOPED_TRACE("callback: first delivery at once, then every Publish");
    Consumer cb("cb");
    ASSERT_EQ(cb.SubscribeTo(&pub, kID, 100), 0);
    EXPECT_EQ(cb.lastKind, 1);
    pub.Set(2);
    pub.Publish(kID);
    EXPECT_EQ(cb.lastKind, 2);
    cb.UnsubscribeFrom(&pub, kID);
  }
  {
    SCOPED_TRACE("data object: copy plus signalled events");
    Consumer dc("dc");
    ovnCServerConfigData mine(kID);
    Event e1, e2;
    // The list takes the addresses of the handle slots, so the Event objects have to stay in place
    // while the subscription lasts.
    ovnEventList_t events{&e1.handle, &e2.handle};
    ASSERT_EQ(dc.SubscribeDataTo(&pub, kID, &mine, &events, 100), 0);
    ovnServerConfigData_t got;
    mine.Load(got);
    EXPECT_EQ(got.m_nKind, 2);
    EXPECT_TRUE(e1.Signalled());
    EXPECT_TRUE(e2.Signalled());
    pub.Set(3);
    pub.Publish(kID);
    mine.Load(got);
    EXPECT_EQ(got.m_nKind, 3);
    // The poll after the first delivery reset this event, so a signal here comes from the second
    // Publish.
    EXPECT_TRUE(e1.Signalled());
    // Needed before the block ends: locals die in reverse order, so the events and the data object
    // would be gone before the destructor of dc runs.
    dc.UnsubscribeFrom(&pub, kID);
  }
  {
    SCOPED_TRACE("smart data: its operation plus signalled events");
    Consumer sc("sc");
    Smart smart;
    Event e;
    ovnEventList_t events{&e.handle};
    ASSERT_EQ(sc.SubscribeSmartDataTo(&pub, kID, &smart, &events, 100), 0);
    pub.Set(4);
    pub.Publish(kID);
    // 3 is the first delivery made on subscribing, 4 the one made by Publish.
    EXPECT_EQ(smart.kinds, (std::vector<int32_t>{3, 4}));
    EXPECT_TRUE(e.Signalled());
    sc.UnsubscribeFrom(&pub, kID);
  }
}

// An empty event list and a null one are refused alike, and the refused subscription must leave no
// trace in the consumer.
TEST_F(PublishSubscribe, FirstSubscriptionOfDataKindNeedsEvents) {
  Publisher pub;
  Consumer dc("dc");
  ovnCServerConfigData mine(kID);
  ovnEventList_t none;
  EXPECT_EQ(dc.SubscribeDataTo(&pub, kID, &mine, &none, 1), -1);
  EXPECT_EQ(dc.SubscribeDataTo(&pub, kID, &mine, nullptr, 1), -1);
  EXPECT_TRUE(testlog::Contains("null EventHandle in AddNewDataNode"));
  EXPECT_EQ(dc.GetSubscriptionFlags(&pub, kID), -1);  // no tracking entry left
  // Despite its name, this code also answers a null data object, not just a null publisher.
  EXPECT_EQ(dc.SubscribeDataTo(&pub, kID, nullptr, &none, 1), OVN_RC_NULL_PUBLISHER);
  EXPECT_EQ(dc.SubscribeTo(nullptr, kID, 1), OVN_RC_NULL_PUBLISHER);
  EXPECT_EQ(dc.UnsubscribeFrom(nullptr, kID), OVN_RC_NULL_PUBLISHER);
}

TEST_F(PublishSubscribe, SuspendedSubscriptionsReceiveNothingUntilResumed) {
  Publisher pub;
  pub.Set(1);
  Consumer cb("cb");
  Consumer dc("dc");
  ovnCServerConfigData mine(kID);
  Event e;
  ovnEventList_t events{&e.handle};
  cb.SubscribeTo(&pub, kID, 10);
  dc.SubscribeDataTo(&pub, kID, &mine, &events, 10);
  e.Signalled();  // drop the first delivery's signal

  EXPECT_EQ(cb.SuspendSubscription(&pub, kID), 0);
  dc.SuspendAllSubscriptions();
  // The flags tell how a subscription stands: 1 is active, 2 suspended on its own, 3 suspended
  // through SuspendAllSubscriptions. The two suspended states are kept apart so that resuming all
  // can skip the first.
  EXPECT_EQ(cb.GetSubscriptionFlags(&pub, kID), 2);
  EXPECT_EQ(dc.GetSubscriptionFlags(&pub, kID), 3);
  EXPECT_EQ(pub.GetNumActiveConsumers(kID), 0u);
  pub.Set(2);
  deliveries.clear();
  pub.Publish(kID);
  EXPECT_TRUE(deliveries.empty());
  EXPECT_FALSE(e.Signalled());
  ovnServerConfigData_t got;
  mine.Load(got);
  // Still the kind from the first delivery: the Publish of kind 2 passed the suspended entry by.
  EXPECT_EQ(got.m_nKind, 1);

  // ResumeAll leaves a subscription suspended on its own alone.
  cb.ResumeAllSubscriptions();
  EXPECT_EQ(cb.GetSubscriptionFlags(&pub, kID), 2);
  EXPECT_TRUE(deliveries.empty());

  // A callback consumer gets the current data on resume, a data consumer not.
  EXPECT_EQ(cb.ResumeSubscription(&pub, kID), 0);
  EXPECT_EQ(deliveries, (std::vector<std::string>{"cb"}));
  EXPECT_EQ(cb.lastKind, 2);
  dc.ResumeAllSubscriptions();
  mine.Load(got);
  EXPECT_EQ(got.m_nKind, 1);
  EXPECT_FALSE(e.Signalled());
  // The data consumer missed kind 2 while suspended and resuming did not catch it up, so it takes
  // another Publish to bring its copy up to date.
  pub.Publish(kID);
  mine.Load(got);
  EXPECT_EQ(got.m_nKind, 2);
  EXPECT_TRUE(e.Signalled());
  EXPECT_EQ(dc.SuspendSubscription(&pub, kOtherID), -1);
}

TEST_F(PublishSubscribe, HooksFollowActiveConsumers) {
  Publisher pub;
  pub.hasData = false;
  Consumer a("A"), b("B");
  a.SubscribeTo(&pub, kID, 1);
  b.SubscribeTo(&pub, kID, 1);
  a.SubscribeTo(&pub, kOtherID, 1);
  // "first" comes once for the whole publisher, ahead of the hook for the ID. B adds nothing
  // because kID already had an active consumer, while kOtherID gets its own "sub 0" but no second
  // "first".
  EXPECT_EQ(pub.hooks, (std::vector<std::string>{"first", "sub 1", "sub 0"}));
  // 1 with three subscriptions in place, so this is not a count of subscriptions.
  EXPECT_EQ(pub.GetInUseCount(), 1);
  pub.hooks.clear();
  a.UnsubscribeFrom(&pub, kID);
  EXPECT_TRUE(pub.hooks.empty());
  a.UnsubscribeFrom(&pub, kOtherID);
  EXPECT_EQ(pub.hooks, (std::vector<std::string>{"unsub 0"}));
  pub.hooks.clear();
  b.UnsubscribeFrom(&pub, kID);
  // The reverse of the start: the hook for the ID runs before the one for the whole publisher.
  EXPECT_EQ(pub.hooks, (std::vector<std::string>{"unsub 1", "last"}));
  EXPECT_EQ(pub.GetInUseCount(), 0);
  EXPECT_EQ(pub.DoUnsubscribe(&b, kID), -1);
}

TEST_F(PublishSubscribe, FailedFirstSubscribeHookIsReported) {
  Publisher pub;
  pub.firstResult = -1;
  Consumer a("A");
  EXPECT_EQ(a.SubscribeTo(&pub, kID, 1), 0);  // the hook does not fail the subscription
  // The failed hook keeps the publisher out of use although the subscription itself stands.
  EXPECT_EQ(pub.GetInUseCount(), 0);
  EXPECT_TRUE(testlog::Contains("BCInitialize: OnFirstSubscribe Failure"));
}

// Tries each kind of mismatch: no node yet, a known ID with a foreign consumer, and a known
// consumer with the wrong ID. All give -1 and the one real entry stays active.
TEST_F(PublishSubscribe, UnsubscribeOfUnknownConsumerChangesNothing) {
  Publisher pub;
  Consumer a("A"), stranger("S");
  EXPECT_EQ(pub.DoUnsubscribe(&a, kID), -1);  // no node at all
  a.SubscribeTo(&pub, kID, 1);
  EXPECT_EQ(pub.DoUnsubscribe(&stranger, kID), -1);
  EXPECT_EQ(pub.DoUnsubscribe(&a, kOtherID), -1);
  EXPECT_EQ(pub.GetNumActiveConsumers(kID), 1u);
  EXPECT_EQ(pub.SetConsumerState(OVN_CONSUMER_SUSPENDED, &stranger, kID), -1);
}

TEST_F(PublishSubscribe, UntouchedPublisherIgnoresPublishAndState) {
  Publisher pub;
  pub.Publish(kID);  // no lock was ever made: returns at once
  EXPECT_EQ(pub.SetConsumerState(OVN_CONSUMER_ACTIVE, nullptr, kID), -1);
  EXPECT_EQ(pub.SetDataPtr(kID, &pub.data), 0);
}

// Follows one ID through its stages: no node, authorised but not ready, ready. GetData picks the
// node by the ID inside the request object and fills that object on success.
TEST_F(PublishSubscribe, AuthorisationAndGetData) {
  Publisher pub;
  pub.Set(6);
  ovnCServerConfigData request(kID);

  EXPECT_EQ(pub.GetData(&request), OVN_RC_NO_DATA_NODE);
  EXPECT_EQ(pub.DataReady(kID), OVN_RC_NO_DATA_NODE);
  Consumer a("A");
  a.SubscribeTo(&pub, kOtherID, 1);
  ovnCVoiceFileData voice(kOtherID);
  EXPECT_EQ(pub.GetData(&voice), OVN_RC_NO_DATA_NODE);  // node made by a subscription only

  EXPECT_EQ(pub.Authorize(kID), 0);
  EXPECT_EQ(pub.GetNumActiveConsumers(kID), 0u);  // the placeholder is suspended
  EXPECT_EQ(pub.GetData(&request), -1);
  EXPECT_TRUE(testlog::Contains("Unknown GetDataStatus"));
  EXPECT_EQ(pub.DataReady(kID), 0);
  // DataReady wakes the placeholder that Authorize made, so it counts as an active consumer
  // although nobody subscribed to kID.
  EXPECT_EQ(pub.GetNumActiveConsumers(kID), 1u);
  EXPECT_EQ(pub.GetData(&request), 0);
  ovnServerConfigData_t got;
  request.Load(got);
  EXPECT_EQ(got.m_nKind, 6);
  EXPECT_EQ(pub.Authorize(kID), 0);  // stays ready
  EXPECT_EQ(pub.GetData(&request), 0);
  EXPECT_EQ(pub.GetData(nullptr), -1);
  EXPECT_TRUE(testlog::Contains("null ptr in GetData"));
}

TEST_F(PublishSubscribe, NoAuthorisationMode) {
  Publisher pub;
  pub.SetNoAuthorize();
  pub.Set(7);
  EXPECT_EQ(pub.Authorize(kID), -1);
  EXPECT_TRUE(testlog::Contains("Publisher does not need to Authorize"));
  // Succeeds with no node and no prior Authorize, which returned OVN_RC_NO_DATA_NODE in the
  // authorising mode.
  EXPECT_EQ(pub.DataReady(kID), 0);
  ovnCServerConfigData request(kID);
  EXPECT_EQ(pub.GetData(&request), 0);
  ovnServerConfigData_t got;
  request.Load(got);
  EXPECT_EQ(got.m_nKind, 7);
  ovnCVoiceFileData voice(kOtherID);
  // No record exists for this ID. In this mode that gives -1, where the authorising mode reported
  // a missing node.
  EXPECT_EQ(pub.GetData(&voice), -1);
}

TEST_F(PublishSubscribe, DestroyedPublisherReleasesItsConsumers) {
  // Declared outside the block so that it outlives the publisher, the reverse of the next test.
  Consumer a("A");
  {
    Publisher pub;
    a.SubscribeTo(&pub, kID, 1);
    EXPECT_EQ(a.GetSubscriptionFlags(&pub, kID), 1);
  }
  // The consumer's tracking entry went with the publisher; destroying the
  // consumer must not touch the publisher again (ASan).
  EXPECT_TRUE(testlog::Messages().empty());
}

// The consumer goes without an explicit unsubscribe, so its destructor has to take its entry out
// of the publisher.
TEST_F(PublishSubscribe, DestroyedConsumerLeavesThePublisher) {
  Publisher pub;
  {
    Consumer a("A");
    a.SubscribeTo(&pub, kID, 1);
    EXPECT_EQ(pub.GetNumActiveConsumers(kID), 1u);
  }
  EXPECT_EQ(pub.GetNumActiveConsumers(kID), 0u);
  deliveries.clear();
  pub.Publish(kID);
  EXPECT_TRUE(deliveries.empty());
}

TEST_F(PublishSubscribe, NewcomerOfAnExistingNodeGetsCurrentDataAtOnce) {
  Publisher pub;
  pub.Set(5);
  Consumer holder("H");
  holder.SubscribeTo(&pub, kID, 1);  // keeps the node alive
  Consumer cb("cb");
  ASSERT_EQ(cb.SubscribeTo(&pub, kID, 9), 0);
  // lastKind started at -1 and nothing was published, so 5 can only come from the delivery made on
  // subscribing.
  EXPECT_EQ(cb.lastKind, 5);
  Consumer dc("dc");
  ovnCServerConfigData mine(kID);
  Event e;
  ovnEventList_t events{&e.handle};
  ASSERT_EQ(dc.SubscribeDataTo(&pub, kID, &mine, &events, 9), 0);
  ovnServerConfigData_t got;
  mine.Load(got);
  EXPECT_EQ(got.m_nKind, 5);
  EXPECT_TRUE(e.Signalled());
  EXPECT_EQ(pub.GetNumActiveConsumers(kID), 3u);
}

// Fault found while building the publisher: a data subscription whose first
// copy failed left its consumer entry in place while the consumer dropped its
// tracking entry, so later deliveries wrote into a data object that its owner
// had already freed. The entry is now taken back with the failed subscription.
TEST_F(PublishSubscribe, FailedFirstCopyLeavesNoConsumerEntry) {
  Publisher pub;
  pub.Set(5);
  Consumer dc("dc");
  Event e;
  ovnEventList_t events{&e.handle};
  {
    // The ID matches but the record type does not, so the subscription gets as far as its first
    // copy and fails there.
    ovnCVoiceFileData wrongType(kID);  // a record the publisher's data cannot fill
    EXPECT_EQ(dc.SubscribeDataTo(&pub, kID, &wrongType, &events, 9), -1);
  }
  EXPECT_TRUE(testlog::Contains("Failed to set data in subscribe"));
  EXPECT_EQ(dc.GetSubscriptionFlags(&pub, kID), -1);
  EXPECT_EQ(pub.GetNumActiveConsumers(kID), 0u);
  EXPECT_EQ(pub.GetInUseCount(), 0);
  // The subscription was fully entered before the copy failed, so taking it back runs the closing
  // hooks as well and leaves them paired.
  EXPECT_EQ(pub.hooks, (std::vector<std::string>{"first", "sub 1", "unsub 1", "last"}));
  pub.Publish(kID);  // must not reach the destroyed object (ASan)
  EXPECT_FALSE(e.Signalled());
}

// Fault found while building the publisher: a consumer subscribed to one ID
// by callback and by data object holds one tracking entry, and unsubscribing
// removed only the first of its two consumer entries; the other went on
// delivering into a freed data object. Every entry of the consumer now goes.
TEST_F(PublishSubscribe, UnsubscribeRemovesEveryEntryOfTheConsumer) {
  Publisher pub;
  Consumer both("both");
  Event e;
  ovnEventList_t events{&e.handle};
  {
    ovnCServerConfigData mine(kID);
    ASSERT_EQ(both.SubscribeTo(&pub, kID, 5), 0);
    ASSERT_EQ(both.SubscribeDataTo(&pub, kID, &mine, &events, 5), 0);
    // A callback and a data object are separate entries, even for the same consumer and ID.
    EXPECT_EQ(pub.GetNumActiveConsumers(kID), 2u);
    // This one call has to remove both entries, because the data object dies at the end of the
    // block while the consumer lives on.
    EXPECT_EQ(both.UnsubscribeFrom(&pub, kID), 0);
  }
  EXPECT_EQ(pub.GetNumActiveConsumers(kID), 0u);
  EXPECT_TRUE(pub.GetConsumerOrder(kID).empty());
  pub.Publish(kID);  // ASan: nothing reaches the freed object
}

TEST_F(PublishSubscribe, SuspendingCoversEveryEntryOfTheConsumer) {
  Publisher pub;
  pub.Set(1);
  Consumer both("both");
  ovnCServerConfigData mine(kID);
  Event e;
  ovnEventList_t events{&e.handle};
  both.SubscribeTo(&pub, kID, 5);
  both.SubscribeDataTo(&pub, kID, &mine, &events, 5);
  // Drops the signal of the first delivery. The event would otherwise stay set and the check after
  // Publish would see it.
  e.Signalled();
  EXPECT_EQ(both.SuspendSubscription(&pub, kID), 0);
  EXPECT_EQ(pub.GetNumActiveConsumers(kID), 0u);
  pub.Set(2);
  deliveries.clear();
  pub.Publish(kID);
  EXPECT_TRUE(deliveries.empty());
  EXPECT_FALSE(e.Signalled());
  EXPECT_EQ(both.ResumeSubscription(&pub, kID), 0);
  EXPECT_EQ(pub.GetNumActiveConsumers(kID), 2u);
  EXPECT_EQ(deliveries, (std::vector<std::string>{"both"}));  // the callback entry only
}

TEST_F(PublishSubscribe, PublishingWhileConsumersComeAndGo) {
  // Deliveries run under the publisher lock, so a consumer that unsubscribes
  // is never called afterwards; run under ASan, this would catch a delivery
  // into a data object already freed.
  Publisher pub;
  pub.Set(1);
  // Must happen before the thread starts, since the pointer is read there without a lock.
  // Callbacks come from this thread on subscribing and from the other on Publish.
  g_deliveries = nullptr;  // the callback runs on two threads here
  std::atomic<bool> stop{false};
  std::thread publisher([&] {
    while (!stop) pub.Publish(kID);
  });
  for (int i = 0; i < 200; ++i) {
    Consumer cb("cb");
    auto mine = std::make_unique<ovnCServerConfigData>(kID);
    Event e;
    ovnEventList_t events{&e.handle};
    // i stays below 200 and fits the priority type. It also varies the order against the data
    // entry of priority 7: up to i = 7 the data entry goes ahead of the callback, from 8 on behind
    // it.
    ASSERT_EQ(cb.SubscribeTo(&pub, kID, static_cast<uint8_t>(i)), 0);
    ASSERT_EQ(cb.SubscribeDataTo(&pub, kID, mine.get(), &events, 7), 0);
    // Has to come before the end of the round, because the events and the data object are
    // destroyed before cb. Its destructor alone would unsubscribe too late, with the other thread
    // still publishing.
    cb.UnsubscribeFromAll();
  }
  // Set before the join, which would otherwise wait forever on the publishing loop. The join in
  // turn comes before pub goes out of scope.
  stop = true;
  publisher.join();
  EXPECT_EQ(pub.GetNumActiveConsumers(kID), 0u);
}
