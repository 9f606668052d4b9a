// The rings that carry posts between programs and the marks of live
// windows, over a table made here (no program attaches it): refusals the
// sender must fall back from, delivery in order across the index wrap, a
// waiting reader woken by a post, dead handles told at once.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ce/devicewide.h"

namespace {

using ce::dev::Post;
using ce::dev::RingPost;
using ce::dev::Table;

std::vector<uint64_t> g_seen;
void note(const Post& p) { g_seen.push_back(p.wparam); }

struct Rings : ::testing::Test {
  std::unique_ptr<Table> t = std::make_unique<Table>();
  void SetUp() override {
    ce::dev::init_table(t.get());
    t->procs[3].state = ce::dev::kProcRunning;
    g_seen.clear();
  }
  RingPost post(uint64_t n) {
    return ce::dev::ring_post(t.get(), 3, Post{0x01600002u, 0x400, n, 0});
  }
};

TEST_F(Rings, RefusedWhileClosedEndedOrFullSoTheSenderUsesTheBroker) {
  EXPECT_EQ(post(0), RingPost::kBroker);  // nobody reads it yet
  ce::dev::ring_open(t.get(), 3);
  EXPECT_EQ(ce::dev::ring_post(t.get(), 4, Post{}), RingPost::kBroker);  // no program there
  EXPECT_EQ(ce::dev::ring_post(t.get(), ce::dev::kProcSlots, Post{}), RingPost::kBroker);
  for (uint32_t i = 0; i < ce::dev::kPostRing; ++i) ASSERT_EQ(post(i), RingPost::kPosted) << i;
  // Full: nothing overwritten; the two that overflowed go round, and the
  // ring takes no post until the receiver played both after what it holds.
  EXPECT_EQ(post(990), RingPost::kOverflow);
  EXPECT_EQ(post(991), RingPost::kOverflow);
  EXPECT_FALSE(ce::dev::ring_idle(t.get(), 3));
  EXPECT_EQ(ce::dev::ring_drain(t.get(), 3, 0, note), ce::dev::kPostRing);
  EXPECT_EQ(g_seen.size(), ce::dev::kPostRing);
  EXPECT_EQ(g_seen.back(), ce::dev::kPostRing - 1);
  EXPECT_TRUE(ce::dev::ring_idle(t.get(), 3));
  EXPECT_EQ(post(992), RingPost::kOverflow);
  for (int i = 0; i < 3; ++i) ce::dev::ring_overflow_done(t.get(), 3);
  ce::dev::ring_overflow_done(t.get(), 3);  // one too many changes nothing
  EXPECT_EQ(post(1), RingPost::kPosted);
  // Its program ended: what was pending goes, the next program starts closed.
  EXPECT_EQ(post(2), RingPost::kPosted);
  {
    ce::dev::Lock lk(t.get());
    ce::dev::release_process(t.get(), 3, 0);
  }
  EXPECT_TRUE(ce::dev::ring_idle(t.get(), 3));
  t->procs[3].state = ce::dev::kProcRunning;
  EXPECT_EQ(post(3), RingPost::kBroker);
  ce::dev::ring_open(t.get(), 3);
  EXPECT_EQ(post(4), RingPost::kPosted);
}

TEST_F(Rings, PostsArriveInOrderAcrossTheIndexWrap) {
  ce::dev::ring_open(t.get(), 3);
  t->posts[3].written = 0xFFFFFF80u;
  t->posts[3].taken = 0xFFFFFF80u;
  std::vector<uint64_t> want;
  for (uint64_t n = 0; n < 600; ++n) {
    if (n % 200 == 199) ce::dev::ring_drain(t.get(), 3, 0, note);
    ASSERT_EQ(post(n), RingPost::kPosted) << n;
    want.push_back(n);
  }
  ce::dev::ring_drain(t.get(), 3, 0, note);
  EXPECT_EQ(g_seen, want);
  EXPECT_TRUE(ce::dev::ring_idle(t.get(), 3));
}

TEST_F(Rings, WaitingReaderIsWokenByAPostAndOtherwiseWaitsItsBound) {
  ce::dev::ring_open(t.get(), 3);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ce::dev::ring_drain(t.get(), 3, 30, note), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(25));
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    post(7);
  });
  t0 = std::chrono::steady_clock::now();
  size_t got = 0;
  // Bounded: the post comes long before the wait's end.
  while (got == 0 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10))
    got = ce::dev::ring_drain(t.get(), 3, 10000, note);
  writer.join();
  EXPECT_EQ(got, 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_EQ(g_seen, std::vector<uint64_t>{7});
}

TEST_F(Rings, WindowsAreKnownWhileMarkedAndTheirProgramRuns) {
  const uint32_t first = ce::dev::window_base(3), last = ce::dev::window_base(4) - 2;
  ce::dev::window_live(t.get(), first, true);
  ce::dev::window_live(t.get(), last, true);
  EXPECT_TRUE(ce::dev::window_known(t.get(), first));
  EXPECT_TRUE(ce::dev::window_known(t.get(), first | 1));  // "with owned windows"
  EXPECT_TRUE(ce::dev::window_known(t.get(), last));
  EXPECT_FALSE(ce::dev::window_known(t.get(), first + 2));
  EXPECT_FALSE(ce::dev::window_known(t.get(), ce::dev::window_base(4)));  // slot 4 runs nothing
  EXPECT_TRUE(ce::dev::window_known(t.get(), 0x10000));  // no program's range: the broker decides
  ce::dev::window_live(t.get(), last, false);
  EXPECT_FALSE(ce::dev::window_known(t.get(), last));
  EXPECT_TRUE(ce::dev::window_known(t.get(), first));
  {
    ce::dev::Lock lk(t.get());
    ce::dev::release_process(t.get(), 3, 0);
  }
  EXPECT_FALSE(ce::dev::window_known(t.get(), first));
  t->procs[3].state = ce::dev::kProcRunning;  // the slot's next program has none yet
  EXPECT_FALSE(ce::dev::window_known(t.get(), first));
}

}  // namespace
