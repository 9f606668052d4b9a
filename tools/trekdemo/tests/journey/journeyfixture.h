// The fixture every journey suite derives from: before each journey the
// suite's booted device (named after the suite without "Journey"), driving,
// back on the map. A suite boots its own device, which it ends as it ends;
// a journey after a failed one boots anew, so it starts from a device that
// works, and a suite whose journeys change what the next one starts from
// boots anew for each (FreshEachJourney). After a failed journey a
// snapshot and the journals are kept.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "journey.h"
#include "peg/pegrecords.h"

namespace journey {

// The programs whose journals the journeys read.
inline constexpr const char* kTrekmoor = "Trekmoor.exe";
inline constexpr const char* kMedia = "Sonapix.exe";
inline constexpr const char* kShell = "HubdeckV.exe";
// Trekmoor's main menu as the kit's journal names it.
inline constexpr const char* kMainMenu = "UiKitWindow#1";

// `word` in single quotes for the shell, its own quotes kept.
inline std::string Quote(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The sqlite3 client's rows (one a line) for a query on a database.
inline std::vector<std::string> SqlRows(const std::string& db, const std::string& query) {
  std::vector<std::string> rows;
  if (FILE* p =
          ::popen(("sqlite3 -readonly " + Quote(db) + " " + Quote(query) + " 2>&1").c_str(), "r")) {
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, p)) {
      std::string row = buffer;
      while (!row.empty() && (row.back() == '\n' || row.back() == '\r')) row.pop_back();
      rows.push_back(row);
    }
    ::pclose(p);
  }
  return rows;
}

// The 16-bit bitmaps of `ids` from the image pack the device loads, in
// that order; empty (and `why` says why) when one is missing.
std::vector<PegBitmap> PackBitmaps(const Device& d, const std::vector<uint32_t>& ids,
                                   std::string* why);

class Fixture : public ::testing::Test {
 protected:
  // The suite's device ends with the suite: nothing of it is left to the next.
  static void TearDownTestSuite() { EndShared(); }

  void SetUp() override {
    std::string suite = ::testing::UnitTest::GetInstance()->current_test_suite()->name();
    if (suite.ends_with("Journey")) suite.resize(suite.size() - 7);
    std::string error;
    d = Shared(suite, &error, Options(), FreshEachJourney());
    ASSERT_NE(d, nullptr) << error;
    d->Drive(true);
    ASSERT_TRUE(d->BackToMap()) << "not back on the map: " << d->Texts().Dump();
  }
  void TearDown() override {
    if (d && HasFailure()) {
      d->Keep(::testing::UnitTest::GetInstance()->current_test_info()->name());
      // What the failed journey left (a screen, a setting, the clock) is
      // not the next journey's start.
      EndShared();
    }
  }
  // What the suite's device boots with.
  virtual BootOptions Options() const { return {}; }
  // Each journey on a device of its own: what it stores or leaves set is
  // what another journey of the suite starts from otherwise.
  virtual bool FreshEachJourney() const { return false; }
  // Device time MainMenu lets pass once the menu is up: the hold passes
  // 2.5 s without a fix, and the screens behind the menu ask for one.
  virtual uint32_t MenuSettle() const { return 1500; }
  // The folder under "<build>/snapshots/" Snap writes to.
  virtual std::string SnapFolder() const { return "journeys"; }

  bool TapAt(const Text& t) { return d->Tap((t.left + t.right) / 2, (t.top + t.bottom) / 2); }
  // Taps the middle of the first text `program` shows equal to `text` (with
  // `part`, holding it); a failure with the screen when none shows.
  bool TapText(const std::string& text, const std::string& program = kTrekmoor, bool part = false) {
    const Journal j = d->Texts(program);
    const Text* t = j.Find(text, part);
    if (!t) {
      ADD_FAILURE() << "no \"" << text << "\" on the screen:\n" << j.Dump();
      return false;
    }
    return TapAt(*t);
  }
  // The same, of the texts drawn by a control whose name starts with `control`.
  bool TapIn(const std::string& control, const std::string& text,
             const std::string& program = kTrekmoor) {
    const Journal j = d->Texts(program);
    for (const Text& t : j.texts)
      if (t.text == text && t.control.starts_with(control)) return TapAt(t);
    ADD_FAILURE() << "no \"" << text << "\" in " << control << " on the screen:\n" << j.Dump();
    return false;
  }
  // Waits (device time) until `program` shows `text` (with `part`, a text
  // holding it).
  bool Shows(const std::string& text, uint32_t ms = 3000, const std::string& program = kTrekmoor,
             bool part = false) {
    return d->WaitFor([&] { return d->Texts(program).Has(text, part); }, ms);
  }
  // Waits (device time) until Trekmoor's top screen is `screen`.
  bool TopIs(const std::string& screen, uint32_t ms = 3000) {
    return d->WaitFor([&] { return d->Texts().Top() == screen; }, ms);
  }
  // The main menu, as the held menu key opens it, then MenuSettle.
  bool MainMenu() {
    d->Hold(kMenu, 2500);
    return TopIs(kMainMenu) && (MenuSettle() == 0 || d->Wait(MenuSettle()));
  }
  // The main menu's View -> `item`.
  bool ViewItem(const std::string& item) {
    return MainMenu() && TapText("View") && Shows(item) && TapText(item);
  }
  // The main pages by the page key, up to `screen`.
  bool PageTo(const std::string& screen) {
    for (int i = 0; i < 8; ++i) {
      if (!d->Press(kPage)) return false;
      if (TopIs(screen, 2000)) return true;
    }
    return false;
  }
  // A snapshot through the broker, "<build>/snapshots/<SnapFolder>/<name>.png";
  // its path.
  std::string Snap(const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::path(d->Out()).parent_path().parent_path() / "snapshots" / SnapFolder();
    std::filesystem::create_directories(dir);
    const std::string path = (dir / (name + ".png")).string();
    EXPECT_TRUE(d->AskOk({"snap", path}));
    return path;
  }

  // The media application's journal.
  Journal Media() { return d->Texts(kMedia); }
  // Waits (device time) until the shell has started the media application;
  // its main window is then `media_`. A failure, with the device's output,
  // when it did not come.
  void FindMedia() {
    std::vector<std::string> found;
    ASSERT_TRUE(d->WaitFor(
        [&] {
          found = d->Ask({"win_find", "Sonapix", "Sonapix"});
          return found.size() >= 2 && found[0] == "ok";
        },
        5000))
        << "the shell started no media application:\n"
        << d->Log();
    media_ = static_cast<uint32_t>(std::stoul(found[1]));
  }
  // Waits (device time) until the media application's main window takes
  // the keys.
  bool MediaInFront(uint32_t ms = 3000) {
    return d->WaitFor([&] { return d->Foreground() == media_; }, ms);
  }
  // From the map, View -> Media: the media application's main menu in front.
  bool OpenMedia() { return d->OpenMedia() && MediaInFront(); }
  // Escape until Trekmoor is in front again.
  void BackToTrekmoor() {
    for (int i = 0; i < 8 && !d->TrekmoorInFront(); ++i) {
      d->Press(kEscape);
      d->Wait(300);
    }
    EXPECT_TRUE(d->TrekmoorInFront());
  }

  Device* d = nullptr;
  uint32_t media_ = 0;  // the media application's main window, once FindMedia found it
};

}  // namespace journey
