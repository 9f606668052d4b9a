// The card listener list and the card events, with the card switched by
// the platform's own card calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "ce/clock.h"
#include "ce/files.h"
#include "ce/winmsg.h"
#include "cetest/clocksteps.h"
#include "cetest/deviceroot.h"
#include "mapscreens/cardevents.h"
#include "mapscreens/mapimagemanager.h"

namespace {

// Keeps what it was told; answers `answer`, runs `during` inside its answer.
class Recorder : public CardListener {
 public:
  explicit Recorder(std::vector<std::pair<int, int>>* log, int id, bool answer = true)
      : m_log(log), m_id(id), m_answer(answer) {}
  bool OnCardEvent(const CardEvent& event) override {
    m_log->push_back({m_id, event.kind});
    if (during) during();
    return m_answer;
  }
  std::function<void()> during;

 private:
  std::vector<std::pair<int, int>>* m_log;
  int m_id;
  bool m_answer;
};

using Log = std::vector<std::pair<int, int>>;

class CardEvents : public ::testing::Test {
 protected:
  CardEvents() {
    std::filesystem::create_directories(m_root.path() / "SDMMC");
    CMapImageManager::Instance().Reset();
    CMapImageManager::Instance().SetEngineLoader(
        [this](const std::vector<std::string>& paths) { m_loads.push_back(paths); });
    CardEventState::Instance() = CardEventState{};
  }
  ~CardEvents() override {
    CMapImageManager::Instance().SetEngineLoader(nullptr);
    CardEventState::Instance() = CardEventState{};
  }
  cetest::TempDeviceRoot m_root{"mapscreens_card"};
  std::vector<std::vector<std::string>> m_loads;
  Log m_log;
};

TEST_F(CardEvents, ListenersRegisterOnceForTheirLifeAndAreAskedInOrder) {
  CardListenerList& list = CardListenerList::Instance();
  const uint32_t before = list.Count();
  {
    Recorder a(&m_log, 1), b(&m_log, 2);
    list.Add(&a);  // already there
    EXPECT_EQ(list.Count(), before + 2);
    Recorder* never = nullptr;
    list.Remove(never);
    EXPECT_TRUE(NotifyCardListeners(CardEvent{kCardRemoved}));
    EXPECT_EQ(m_log, (Log{{1, 1}, {2, 1}}));
    {
      auto gone = std::make_unique<Recorder>(&m_log, 3);
      gone.reset();  // destroyed before any event: never asked
    }
    m_log.clear();
    EXPECT_TRUE(NotifyCardListeners(CardEvent{kCardInserted}));
    EXPECT_EQ(m_log, (Log{{1, 0}, {2, 0}}));
  }
  EXPECT_EQ(list.Count(), before);
  EXPECT_TRUE(NotifyCardListeners(CardEvent{kCardInserted}));  // none: true
}

TEST_F(CardEvents, AFalseAnswerStopsTheWalk) {
  Recorder a(&m_log, 1, false), b(&m_log, 2);
  EXPECT_FALSE(NotifyCardListeners(CardEvent{kCardInserted}));
  EXPECT_EQ(m_log, (Log{{1, 0}}));
}

TEST_F(CardEvents, ListenersComingAndGoingDuringAWalkLeaveItWhole) {
  auto a = std::make_unique<Recorder>(&m_log, 1);
  auto b = std::make_unique<Recorder>(&m_log, 2);
  auto c = std::make_unique<Recorder>(&m_log, 3);
  std::unique_ptr<Recorder> late;
  // The first removes the next one and adds a newcomer; the third removes
  // the first.
  a->during = [&] {
    b.reset();
    late = std::make_unique<Recorder>(&m_log, 4);
  };
  c->during = [&] { a.reset(); };
  EXPECT_TRUE(NotifyCardListeners(CardEvent{kCardRemoved}));
  EXPECT_EQ(m_log, (Log{{1, 1}, {3, 1}}));  // the newcomer waits for the next event
  m_log.clear();
  c->during = nullptr;
  EXPECT_TRUE(NotifyCardListeners(CardEvent{kCardInserted}));
  EXPECT_EQ(m_log, (Log{{3, 0}, {4, 0}}));
}

TEST_F(CardEvents, WhileSuspendedEventsAreNotedAndReplayedRemovalFirst) {
  Recorder r(&m_log, 1);
  SuspendCardEvents();
  OnCardInsertedMessage();
  OnCardRemovedMessage();
  OnCardInsertedMessage();  // several insertions count as one
  EXPECT_TRUE(m_log.empty());
  EXPECT_EQ(CardEventState::Instance().pending, kCardPendingInserted | kCardPendingRemoved);
  ReplayCardEvents();
  EXPECT_EQ(m_log, (Log{{1, kCardRemoved}, {1, kCardInserted}}));
  EXPECT_EQ(CardEventState::Instance().pending, 0);
  EXPECT_EQ(CardEventState::Instance().suspended, 0);
  m_log.clear();
  OnCardRemovedMessage();  // awake again: handled at once
  EXPECT_EQ(m_log, (Log{{1, kCardRemoved}}));
  EXPECT_TRUE(m_loads.empty());  // no map on the card was enabled: no reload
}

TEST_F(CardEvents, AnInsertedCardWhoseFolderNeverAppearsIsHandledAfterFiveSeconds) {
  std::filesystem::remove_all(m_root.path() / "SDMMC");
  Recorder r(&m_log, 1);
  ce::VirtualClockScope clock(1000);
  // Never before five seconds; soon after them.
  const uint64_t finished = cetest::StepWhileItWaits([] { HandleCardInserted(); }, 100);
  EXPECT_GE(finished, 6000u);
  EXPECT_LT(finished, 11000u);
  EXPECT_EQ(m_log, (Log{{1, kCardInserted}}));
}

// The card waits' cases step the clock with this helper: a wait that
// returns after a step ends the stepping then, not at the host bound (here
// days; it was 5 s a call, 20 s of this program's cases).
TEST(ClockSteps, AWaitThatReturnsAfterAStepEndsTheSteppingAtOnce) {
  ce::VirtualClockScope clock(1000);
  const uint64_t finished = cetest::StepWhileItWaits([] { Sleep(250); }, 100, 100, UINT32_MAX);
  EXPECT_EQ(finished, 1300u);
}

TEST_F(CardEvents, OnlyTheRegisteredCardMessagesAreHandled) {
  Recorder r(&m_log, 1);
  struct Case {
    const char* legend;
    UINT message;
    bool handled;
    Log told;
  } cases[] = {
      {"removed", RegisterWindowMessageW(u"BRENLO_SD_REMOVE"), true, {{1, kCardRemoved}}},
      {"inserted", RegisterWindowMessageW(u"BRENLO_SD_INSERT"), true, {{1, kCardInserted}}},
      {"the system's own number", 0x502, false, {}},
      {"the shell's name", RegisterWindowMessageW(u"WM_SHSDCardInsert"), false, {}},
      {"no message", 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    m_log.clear();
    EXPECT_EQ(DispatchCardMessage(c.message), c.handled);
    EXPECT_EQ(m_log, c.told);
  }
}

}  // namespace
