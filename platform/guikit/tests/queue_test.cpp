// The kit's queue, signals, run loop, deferred destruction and timers, as
// the screens meet them.
#include <gtest/gtest.h>

#include <vector>

#include "peg/pegkit.h"
#include "peg/pegresource.h"

namespace {

// Records every message it is handed.
struct Recorder : PegThing {
  explicit Recorder(const PegRect& r, WORD id = 0, int* deaths = nullptr)
      : PegThing(r, id), m_deaths(deaths) {}
  ~Recorder() override {
    if (m_deaths) ++*m_deaths;
  }
  int Message(const PegMessage& m) override {
    seen.push_back(m);
    return PegThing::Message(m);
  }
  std::vector<PegMessage> seen;
  int* m_deaths;
};

TEST(PegMessageQueue, FullQueueDropsTheNextPostUntilARecordIsTaken) {
  PegMessageQueue q;
  for (size_t i = 0; i < PegMessageQueue::kRecords; ++i)
    ASSERT_TRUE(q.Post(PegMessage(kPegMsgFirstUser, nullptr, static_cast<SHORT>(i))));
  EXPECT_FALSE(q.Post(PegMessage(kPegMsgTimer)));
  EXPECT_FALSE(q.MergePost(PegMessage(kPegMsgTimer)));  // nothing to merge with either
  EXPECT_EQ(q.Pending(), 401u);
  PegMessage m;
  ASSERT_TRUE(q.TryTake(&m));
  EXPECT_EQ(m.param, 0);  // first in, first out
  EXPECT_TRUE(q.Post(PegMessage(kPegMsgTimer)));
  size_t n = 0;
  SHORT last = -1;
  while (q.TryTake(&m)) {
    ++n;
    last = m.param;
  }
  EXPECT_EQ(n, 401u);
  EXPECT_EQ(last, 0);  // the timer message came last (parameter 0)
}

TEST(PegMessageQueue, MergePostGivesAPendingMessageTheNewPayload) {
  PegMessageQueue q;
  PegThing a({0, 0, 9, 9}), b({0, 0, 9, 9});
  PegMessage first(kPegMsgPointerMove, &a, SHORT(0x8000 - 0x10000));
  first.point = {1, 2};
  ASSERT_TRUE(q.Post(first));
  ASSERT_TRUE(q.Post(PegMessage(kPegMsgTimer, &a, 7)));

  PegMessage moved = first;
  moved.point = {30, 40};
  moved.source = &b;
  EXPECT_TRUE(q.MergePost(moved));
  EXPECT_EQ(q.Pending(), 2u);

  struct {
    const char* legend;
    PegMessage m;
  } const separate[] = {
      {"other parameter", PegMessage(kPegMsgPointerMove, &a, 0)},
      {"other target", PegMessage(kPegMsgPointerMove, &b, SHORT(0x8000 - 0x10000))},
      {"other type", PegMessage(kPegMsgPointerDown, &a, SHORT(0x8000 - 0x10000))},
  };
  for (const auto& row : separate) {
    SCOPED_TRACE(row.legend);
    const size_t before = q.Pending();
    EXPECT_TRUE(q.MergePost(row.m));
    EXPECT_EQ(q.Pending(), before + 1);
  }
  PegMessage m;
  ASSERT_TRUE(q.TryTake(&m));
  EXPECT_EQ(m.type, kPegMsgPointerMove);
  EXPECT_EQ(m.point.x, 30);
  EXPECT_EQ(m.point.y, 40);
  EXPECT_EQ(m.source, &b);
  ASSERT_TRUE(q.TryTake(&m));
  EXPECT_EQ(m.type, kPegMsgTimer);  // the merged message kept its place
}

// Input queued before a map reload is dropped; the rest keeps its order
// and the freed records are posted to again (the tail moved back).
TEST(PegMessageQueue, PurgeTypesDropsOnlyThoseTypes) {
  PegMessageQueue q;
  PegThing a({0, 0, 9, 9});
  for (WORD t : {kPegMsgKeyDown, kPegMsgTimer, kPegMsgPointerDown, kPegMsgPaint, kPegMsgKeyUp})
    ASSERT_TRUE(q.Post(PegMessage(t, &a)));
  q.PurgeTypes({kPegMsgPointerDown, kPegMsgPointerUp, kPegMsgKeyDown, kPegMsgKeyUp});
  EXPECT_EQ(q.Pending(), 2u);
  ASSERT_TRUE(q.Post(PegMessage(kPegMsgShow, &a)));
  PegMessage m;
  std::vector<WORD> left;
  while (q.TryTake(&m)) left.push_back(m.type);
  EXPECT_EQ(left, (std::vector<WORD>{kPegMsgTimer, kPegMsgPaint, kPegMsgShow}));
}

TEST(PegThing, SignalsGoOnlyWithMaskBitParentAndId) {
  PegKit kit(240, 297);
  struct {
    const char* legend;
    WORD mask;
    bool parent;
    WORD id;
    bool posted;
  } const rows[] = {
      {"all three", 1u << kPegSigClicked, true, 42, true},
      {"other mask bit", 1u << kPegSigFocusIn, true, 42, false},
      {"no parent", 1u << kPegSigClicked, false, 42, false},
      {"id 0", 1u << kPegSigClicked, true, 0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.legend);
    PegWindow parent({0, 0, 99, 99});
    auto* child = new PegThing({10, 10, 20, 20}, row.id);
    child->SetSignals(row.mask);
    if (row.parent) parent.Add(child, false);
    EXPECT_EQ(child->CheckSendSignal(kPegSigClicked), row.posted);
    PegMessage m;
    ASSERT_EQ(kit.Queue().TryTake(&m), row.posted);
    if (row.posted) {
      EXPECT_EQ(m.type, 0x8000 + 16 * 42 + 4);
      EXPECT_EQ(m.param, 42);
      EXPECT_EQ(m.target, &parent);
      EXPECT_EQ(m.source, child);
    }
    if (!row.parent) delete child;
  }
}

TEST(PegPresentationManager, LastRemovalEndsTheLoopOnTheSecondExitUnlessAChildCameBack) {
  PegKit kit(240, 297);
  PegPresentationManager& pm = kit.Presentation();
  PegMessageQueue& q = kit.Queue();

  // Removing the last screen: the loop ends when 22 comes round again.
  auto* screen = new PegWindow({0, 0, 239, 296});
  pm.Add(screen);
  delete pm.Remove(screen);
  EXPECT_EQ(q.Pending(), 1u);
  EXPECT_EQ(pm.Execute(), 0);
  EXPECT_EQ(q.Pending(), 0u);

  // A screen added between the two handlings keeps the loop running.
  screen = new PegWindow({0, 0, 239, 296});
  pm.Add(screen);
  delete pm.Remove(screen);
  PegMessage m;
  ASSERT_TRUE(q.TryTake(&m));
  EXPECT_EQ(pm.Dispatch(m), 0);  // first handling posts it once more
  pm.Add(new PegWindow({0, 0, 239, 296}));
  EXPECT_EQ(pm.Execute(), -1);  // the queue ran dry; no exit
  EXPECT_NE(pm.First(), nullptr);

  // 22 from the program (no source) ends it at once, children or not.
  q.Post(PegMessage(kPegMsgExit));
  EXPECT_EQ(pm.Execute(), 0);
}

TEST(PegMessageQueue, IdleHookRunsAfterThePendingDrawing) {
  PegKit kit(40, 30);
  PegPresentationManager& pm = kit.Presentation();
  auto* w = new PegWindow({0, 0, 39, 29}, kPegFrameNone);
  w->SetColour(kPegColourNormal, kPegRed);
  pm.Add(w);
  std::vector<bool> pendingAtIdle;
  int calls = 0;
  kit.Queue().SetIdleHook([&] {
    pendingAtIdle.push_back(pm.HasPending());
    // The first call stands for input arriving; the second finds nothing.
    if (++calls == 1) return kit.Queue().Post(PegMessage(kPegMsgFirstUser, w));
    return false;
  });
  EXPECT_EQ(pm.Execute(), -1);
  EXPECT_EQ(pendingAtIdle, (std::vector<bool>{false, false}));
  EXPECT_EQ(kit.Screen().GetPixel(20, 15), PegGetColour(kPegRed));
}

TEST(PegThing, DestroyRemovesNowDeletesOnMessage3AndTakesMessagesAndTimersAlong) {
  PegKit kit(240, 297);
  int deaths = 0;
  auto* screen = new PegWindow({0, 0, 239, 296});
  kit.Presentation().Add(screen);
  auto* child = new Recorder({10, 10, 50, 50}, 5, &deaths);
  screen->Add(child);
  child->SetTimer(1, 1, 1);
  kit.Queue().Post(PegMessage(kPegMsgFirstUser, child));
  screen->Destroy(child);
  EXPECT_EQ(screen->Find(5), nullptr);  // off the tree at once
  EXPECT_EQ(deaths, 0);                 // but alive until message 3
  kit.Timers().Tick();
  EXPECT_EQ(kit.Presentation().Execute(), -1);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(kit.Timers().Count(), 0u);
  kit.Timers().Tick();
  EXPECT_EQ(kit.Queue().Pending(), 0u);
  // Its user message, posted before the destroy message, reached it while
  // alive; nothing reached it after.
  // Destroying twice posts one deletion only.
  auto* again = new Recorder({0, 0, 5, 5}, 6, &deaths);
  screen->Add(again);
  screen->Destroy(again);
  screen->Destroy(again);
  EXPECT_EQ(kit.Presentation().Execute(), -1);
  EXPECT_EQ(deaths, 2);
}

TEST(PegThing, AnObjectDeletedOnTheSpotTakesItsPendingMessagesAlong) {
  PegKit kit(240, 297);
  auto* gone = new Recorder({0, 0, 9, 9});
  Recorder stays({0, 0, 9, 9});
  PegMessage fromGone(kPegMsgFirstUser, &stays);
  fromGone.source = gone;
  kit.Queue().Post(PegMessage(kPegMsgFirstUser, gone));
  kit.Queue().Post(fromGone);
  delete gone;
  EXPECT_EQ(kit.Presentation().Execute(), -1);
  ASSERT_EQ(stays.seen.size(), 1u);
  EXPECT_EQ(stays.seen[0].source, nullptr);  // no dangling sender
}

// Posts a message to `to` from its destructor, as a widget telling a
// sibling it goes.
struct PostsWhenDeleted : PegThing {
  PostsWhenDeleted(PegThing* to) : PegThing({0, 0, 9, 9}), m_to(to) {}
  ~PostsWhenDeleted() override {
    PegMessage m(kPegMsgFirstUser, m_to);
    m.source = this;
    PegKit::Current()->Queue().Post(m);
  }
  PegThing* m_to;
};

TEST(PegThing, ADeletedTreeTakesEveryWidgetsMessagesAlongAndKeepsTheOthers) {
  // Small trees scan the widgets on the stack; the 100-widget one goes past
  // that. A widget posting from its destructor to one deleted after it
  // must not leave that message behind.
  for (const int wide : {3, 100}) {
    SCOPED_TRACE(wide);
    PegKit kit(240, 297);
    Recorder outside({0, 0, 9, 9});
    auto* root = new Recorder({0, 0, 99, 99});
    std::vector<PegThing*> all{root};
    auto* inner = new Recorder({0, 0, 50, 50});
    root->Add(inner);
    all.push_back(inner);
    for (int i = 0; i < wide; ++i) {
      auto* leaf = new Recorder({0, 0, 5, 5});
      inner->Add(leaf);
      all.push_back(leaf);
    }
    auto* late = new Recorder({0, 0, 5, 5});  // deleted after the poster
    root->Add(late);
    root->Add(new PostsWhenDeleted(late));
    root->Add(new PostsWhenDeleted(&outside));
    all.push_back(late);
    for (PegThing* t : all) {
      kit.Queue().Post(PegMessage(kPegMsgFirstUser, t));
      PegMessage toOutside(kPegMsgFirstUser, &outside, 1);
      toOutside.source = t;
      kit.Queue().Post(toOutside);
    }
    kit.Queue().Post(PegMessage(kPegMsgFirstUser, &outside, 2));
    delete root;
    EXPECT_EQ(kit.Queue().Pending(), all.size() + 2);
    EXPECT_EQ(kit.Presentation().Execute(), -1);
    ASSERT_EQ(outside.seen.size(), all.size() + 2);
    for (const PegMessage& m : outside.seen) EXPECT_EQ(m.source, nullptr);
    EXPECT_EQ(outside.seen[all.size()].param, 2);
  }
}

// Messages for the presentation manager (a paint or the resources posted
// at start) name no widget of a tree being deleted; the tree's own still go
// when they wait behind them, as target or as source.
TEST(PegThing, ADeletedTreeLeavesThePresentationsMessagesAndStillTakesItsOwn) {
  enum Named { kNone, kLeafTarget, kLeafSource };
  for (const Named named : {kNone, kLeafTarget, kLeafSource}) {
    SCOPED_TRACE(named);
    PegKit kit(240, 297);
    PegThing* pm = &kit.Presentation();
    auto* root = new Recorder({0, 0, 99, 99});
    auto* leaf = new Recorder({0, 0, 5, 5});
    root->Add(leaf);
    kit.Queue().Post(PegMessage(kPegMsgFirstUser, pm, 1));
    if (named == kLeafTarget) kit.Queue().Post(PegMessage(kPegMsgFirstUser, leaf, 2));
    if (named == kLeafSource) {
      PegMessage m(kPegMsgFirstUser, pm, 3);
      m.source = leaf;
      kit.Queue().Post(m);
    }
    delete root;
    std::vector<SHORT> left;
    PegMessage m;
    while (kit.Queue().TryTake(&m)) {
      EXPECT_EQ(m.target, pm);
      EXPECT_EQ(m.source, nullptr);
      left.push_back(m.param);
    }
    const std::vector<SHORT> kept =
        named == kLeafSource ? std::vector<SHORT>{1, 3} : std::vector<SHORT>{1};
    EXPECT_EQ(left, kept);
  }
}

TEST(PegTimerManager, FirstTwoPeriodThreeFiresAtTicks2_5_8AndRestartsAndStops) {
  PegKit kit(240, 297);
  Recorder owner({0, 0, 9, 9});
  auto firedAt = [&](int ticks) {
    std::vector<int> at;
    for (int t = 1; t <= ticks; ++t) {
      kit.Timers().Tick();
      PegMessage m;
      while (kit.Queue().TryTake(&m)) {
        EXPECT_EQ(m.type, kPegMsgTimer);
        EXPECT_EQ(m.target, &owner);
        EXPECT_EQ(m.param, 9);
        at.push_back(t);
      }
    }
    return at;
  };
  owner.SetTimer(9, 2, 3);
  EXPECT_EQ(firedAt(9), (std::vector<int>{2, 5, 8}));
  // Restart: counts again from its new first delay.
  owner.SetTimer(9, 1, 0);
  EXPECT_EQ(kit.Timers().Count(), 1u);
  EXPECT_EQ(firedAt(4), (std::vector<int>{1}));  // period 0: once, then gone
  EXPECT_EQ(kit.Timers().Count(), 0u);
  owner.SetTimer(9, 2, 2);
  owner.KillTimer(9);
  EXPECT_EQ(firedAt(6), std::vector<int>{});
  // Expiries not yet taken merge into one message.
  owner.SetTimer(9, 1, 1);
  kit.Timers().Tick();
  kit.Timers().Tick();
  EXPECT_EQ(kit.Queue().Pending(), 1u);
}

}  // namespace
