// bench-links: ovnguidance ovnmanager ovnholdanemanager appservices
// Fix-to-publication latency through the guidance component: a fix
// published to the component, its thread's cycle of point-to-point
// guidance and the publications, until a subscriber has the speed made good
// (the cycle's last publication); against two plain threads handing a
// record there and back by condition variable. 2,000 round trips per side,
// five repetitions each in the same run; the counters give the medians in
// microseconds per round trip and the ratio engine/plain (goal: within 5).
// Every wait is bounded: a publication that does not come within a second
// counts as a lost round trip (counter "lost") and the run goes on.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "guidance/ovnguidancecomponent.h"
#include "benchstats.h"

namespace {

constexpr int kTrips = 2000;
// How long a round trip may take before it counts as lost.
constexpr auto kTripWait = std::chrono::seconds(1);

std::mutex g_lock;
std::condition_variable g_cv;
int g_delivered = 0;

void Delivered(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id, ovnCData<>*) {
  if (id != GUIDANCE_PTP_SPEED_MADE_GOOD_ID) return;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_delivered;
  }
  g_cv.notify_one();
}

class Screen : public ovnBCComponent {
 public:
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &Delivered; }
};

class Receiver : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    return id == LDP_DETAILED_PVT_DATA_ID ? &m_Fix : nullptr;
  }
  void Fix(int i) {
    ovnDetailedPVTData_t pvt;
    pvt.m_PVT.m_Position.m_dLatitude = 46.0 + i * 1e-5;
    pvt.m_PVT.m_Position.m_dLongitude = 7.0;
    pvt.m_PVT.m_Position.m_nFixState = OVN_FIX_STATE_VALID;
    pvt.m_PVT.m_fSpeed = 1.4f;
    pvt.m_nFixQuality = OVN_FIX_MODE_GPS;
    m_Fix.Store(pvt);
    Publish(LDP_DETAILED_PVT_DATA_ID);
  }

 private:
  ovnCData<ovnDetailedPVTData_t> m_Fix{LDP_DETAILED_PVT_DATA_ID};
};

// Microseconds per round trip; `lost` counts the trips whose publication
// did not come in time (their wait is in the figure).
double EngineOnce(Receiver& receiver, int& lost) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kTrips; ++i) {
    int before = 0;
    {
      std::lock_guard<std::mutex> guard(g_lock);
      before = g_delivered;
    }
    receiver.Fix(i % 1000);
    std::unique_lock<std::mutex> lock(g_lock);
    if (!g_cv.wait_for(lock, kTripWait, [before] { return g_delivered > before; })) ++lost;
  }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
         kTrips;
}

// The same hand-over between two plain threads: the record goes to the
// worker, which copies it and answers.
double PlainOnce() {
  std::mutex m;
  std::condition_variable cv;
  ovnDetailedPVTData_t slot, copy;
  int sent = 0, answered = 0;
  bool stop = false;
  std::thread worker([&] {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      cv.wait(lock, [&] { return stop || sent > answered; });
      if (stop) return;
      copy = slot;
      ++answered;
      cv.notify_all();
    }
  });
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kTrips; ++i) {
    std::unique_lock<std::mutex> lock(m);
    slot.m_PVT.m_Position.m_dLatitude = 46.0 + i * 1e-5;
    ++sent;
    cv.notify_all();
    // The worker answers at once; bounded all the same.
    cv.wait_for(lock, kTripWait, [&] { return answered == sent; });
  }
  const double us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
      kTrips;
  {
    std::lock_guard<std::mutex> guard(m);
    stop = true;
  }
  cv.notify_all();
  worker.join();
  benchmark::DoNotOptimize(copy);
  return us;
}

void BM_GuidanceEngineAgainstPlainThreads(benchmark::State& state) {
  Receiver receiver;
  auto* guidance = new ovnCGuidanceComponent(0);
  Screen screen;
  guidance->Init();
  guidance->SubscribeTo(&receiver, LDP_DETAILED_PVT_DATA_ID, OVN_GUIDANCE_PRIORITY);
  screen.SubscribeTo(guidance, GUIDANCE_PTP_SPEED_MADE_GOOD_ID, 100);
  ovnCData<ovnGuidanceTarget_t> target(GUIDANCE_WAYPOINT_ID);
  ovnGuidanceTarget_t line;
  line.m_pLine = new ovnCLine;
  for (double lat : {46.0, 46.02}) {
    ovnCLinePoint p(static_cast<float>(lat), 7.0f, nullptr);
    line.m_pLine->AddPoint(&p);
  }
  target.Store(line);
  guidance->DoAction(&target);
  // The target is taken before the first timed fix. The subscription hands
  // over the current value at once, so only a publication after it shows a
  // cycle; and a fix that comes while the target is still queued is taken
  // first (its event ranks higher) and guides nothing: the fix is sent
  // again until a cycle publishes.
  int subscribed = 0;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    subscribed = g_delivered;
  }
  bool started = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!started && std::chrono::steady_clock::now() < give_up) {
    receiver.Fix(0);
    std::unique_lock<std::mutex> lock(g_lock);
    started = g_cv.wait_for(lock, std::chrono::milliseconds(50),
                            [subscribed] { return g_delivered > subscribed; });
  }
  double engine = 0, plain = 0;
  int lost = 0;
  for (auto _ : state) {
    if (!started) {
      state.SkipWithError("the guidance component published nothing within 10 s");
      break;
    }
    std::vector<double> a, b;
    for (int r = 0; r < 5; ++r) {
      a.push_back(EngineOnce(receiver, lost));
      b.push_back(PlainOnce());
    }
    engine = Median(a);
    plain = Median(b);
  }
  screen.UnsubscribeFromAll();
  delete guidance;
  state.counters["engine_us"] = engine;
  state.counters["plain_us"] = plain;
  state.counters["ratio"] = plain > 0 ? engine / plain : 0;
  state.counters["lost"] = lost;
  state.counters["limit"] = 5;
}
BENCHMARK(BM_GuidanceEngineAgainstPlainThreads)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
