// The slot library between programs under the broker daemon: a request
// waiting in an application's slot ends with 109 when the program playing
// the shell ends before it answers, however it ends, and the next request
// finds no shell. Every wait is bounded.
#include <gtest/gtest.h>

#include <filesystem>

#include "device.h"

namespace {

namespace fs = std::filesystem;
using device_test::Device;

struct Ending {
  const char* name;
  std::vector<std::string> shellArgs;
  bool terminate;  // ended from outside rather than by itself
};
void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class SlotsDevice : public ::testing::TestWithParam<Ending> {};

TEST_P(SlotsDevice, WaitEndsWith109WhenTheShellEnds) {
  const Ending& e = GetParam();
  Device d(false);
  fs::copy_file(device_test::bin_dir() + "/deckapp_slotpeer", d.root() / "Windows" / "peer.exe");
  std::vector<std::string> start = {"start", "\\Windows\\peer.exe", "shell"};
  start.insert(start.end(), e.shellArgs.begin(), e.shellArgs.end());
  const auto shell = d.ctl(start);
  ASSERT_EQ(shell.size(), 2u);
  ASSERT_EQ(shell[0], "ok");
  ASSERT_TRUE(d.said("slotpeer: shell ready")) << d.output();
  const auto app = d.ctl({"start", "\\Windows\\peer.exe", "app"});
  ASSERT_EQ(app.size(), 2u);
  // The request reached the shell, which never answers it.
  ASSERT_TRUE(d.said("slotpeer: request in slot 0")) << d.output();
  if (e.terminate) {
    // The holding shell lives on: nothing answers the request meanwhile.
    // (A shell that exits may be gone, and the request ended, before
    // this reads the output.)
    EXPECT_EQ(d.output().find("slotpeer: result"), std::string::npos);
    ASSERT_EQ(d.ctl({"terminate", shell[1], "9"})[0], "ok");
  }
  EXPECT_EQ(d.exit_code(shell[1]), e.terminate ? 9 : 7) << d.output();
  ASSERT_TRUE(d.said("slotpeer: result 109")) << d.output();
  // The request's one answer is the 109, after the request reached the shell.
  const std::string out = d.output();
  EXPECT_EQ(out.find("slotpeer: result "), out.find("slotpeer: result 109")) << out;
  EXPECT_LT(out.find("slotpeer: request in slot 0"), out.find("slotpeer: result ")) << out;
  // With no shell left nothing is posted.
  ASSERT_TRUE(d.said("slotpeer: then 50")) << d.output();
  EXPECT_EQ(d.exit_code(app[1]), 0) << d.output();
}

// An application's window thread waiting in a request: busy while the
// shell only has the request (its answer may come at once), settled once a
// screen of the shell's holds it, as only the shell can end the wait then.
TEST(SlotsWaitIdle, ARequestTheShellHoldsLeavesTheWindowsSettledAndOneItHasNotTakenDoesNot) {
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "taken" : "not taken");
    Device d(false);
    fs::copy_file(device_test::bin_dir() + "/deckapp_slotpeer", d.root() / "Windows" / "peer.exe");
    const auto shell = d.ctl({"start", "\\Windows\\peer.exe", "shell", taken ? "taken" : "hold"});
    ASSERT_EQ(shell.size(), 2u);
    ASSERT_TRUE(d.said("slotpeer: shell ready")) << d.output();
    const auto app = d.ctl({"start", "\\Windows\\peer.exe", "app", "window"});
    ASSERT_EQ(app.size(), 2u);
    ASSERT_TRUE(d.said(taken ? "slotpeer: request taken" : "slotpeer: request in slot 0"))
        << d.output();
    EXPECT_EQ(d.ctl({"wait-idle", taken ? "5000" : "1000"})[0], taken ? "ok" : "err");
    EXPECT_EQ(d.output().find("slotpeer: result"), std::string::npos);
    ASSERT_EQ(d.ctl({"terminate", shell[1], "9"})[0], "ok");
    ASSERT_TRUE(d.said("slotpeer: result 109")) << d.output();
    EXPECT_EQ(d.exit_code(app[1]), 0) << d.output();
  }
}

// The shell's start thread, its dispatcher and the program it started in
// one slot: the program posts while the start's answer may still wait for
// the start thread to wake, and neither request is lost or answered twice.
TEST(SlotsShared, AProgramStartedInASlotAndItsStarterEachGetTheirOwnAnswer) {
  Device d(false);
  fs::copy_file(device_test::bin_dir() + "/deckapp_slotpeer", d.root() / "Windows" / "peer.exe");
  const auto peer = d.ctl({"start", "\\Windows\\peer.exe", "shared", "500"});
  ASSERT_EQ(peer.size(), 2u);
  EXPECT_EQ(d.exit_code(peer[1], 200000), 0) << d.output();
  EXPECT_TRUE(d.said("slotpeer: shared lost 0 of 500")) << d.output();
}

INSTANTIATE_TEST_SUITE_P(Endings, SlotsDevice,
                         ::testing::Values(Ending{"Exits", {"exit"}, false},
                                           Ending{"IsTerminated", {"hold"}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
