// Journeys over the shell keeping the device usable (journey/README.md):
// an application the shell started that dies in front of the user gives
// the screen and the keys back to Trekmoor.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "journey.h"
#include "journeyfixture.h"

namespace {

namespace fs = std::filesystem;

class ShellRecoveryJourney : public journey::Fixture {
 protected:
  // Each journey ends an application: a device of its own each time.
  bool FreshEachJourney() const override { return true; }
  void SetUp() override {
    journey::Fixture::SetUp();
    if (HasFatalFailure()) return;
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    if (!bin || !fs::exists(fs::path(bin) / "Sonapix")) GTEST_SKIP() << "the build has no Sonapix";
    FindMedia();
  }
  std::string SnapFolder() const override { return "shellrecovery"; }

  // The broker's id of the running program whose path ends in `file`; ""
  // when none runs.
  std::string ProcessOf(const std::string& file) {
    const std::vector<std::string> ps = d->Ask({"ps"});
    for (size_t i = 1; i < ps.size(); ++i) {
      const std::string& row = ps[i];
      if (row.find(" running ") == std::string::npos) continue;
      if (row.size() >= file.size() &&
          row.compare(row.size() - file.size(), file.size(), file) == 0)
        return row.substr(0, row.find(' '));
    }
    return "";
  }
};

// The media application's main menu in front (View -> Media), then its
// process dies: Trekmoor comes to the front on its View menu, and Escape
// and the page key answer.
TEST_F(ShellRecoveryJourney, AMediaApplicationThatDiesGivesTheKeysBackToTrekmoor) {
  ASSERT_TRUE(OpenMedia()) << d->Texts().Dump();
  // The process is looked up again until the broker takes the kill: a
  // listing taken while the program was still starting can name an id the
  // broker no longer holds.
  std::string media;
  ASSERT_TRUE(d->WaitFor(
      [&] {
        media = ProcessOf("Sonapix.exe");
        return !media.empty() && d->AskOk({"terminate", media, "1"});
      },
      5000))
      << "media process " << media << "\n"
      << d->Log();
  // The broker sees the end on a host thread of its own: until it has, the
  // device's clock must not run on (a starved machine would spend the
  // device time below before the end is known). Bounded only as a guard.
  const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!ProcessOf("Sonapix.exe").empty() && std::chrono::steady_clock::now() < by)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The shell learns of the end on a thread of its own, which a loaded
  // machine may run only after several device seconds have been stepped.
  ASSERT_TRUE(d->WaitFor([&] { return d->TrekmoorInFront(); }, 20000))
      << "foreground: " << d->WindowClass(d->Foreground()) << "\n"
      << d->Log();
  // Trekmoor as the user left it, its View menu open; its keys answer:
  // Escape leaves the View menu, and the menus back to the map.
  ASSERT_TRUE(d->Texts().Has("Media")) << d->Texts().Dump();
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts().Top() != "UiKitWindow#4"; }, 2000))
      << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap()) << d->Texts().Dump();
  ASSERT_TRUE(PageTo("UiKitWindow#6")) << d->Texts().Dump();
  EXPECT_TRUE(d->TrekmoorInFront());
}

}  // namespace
