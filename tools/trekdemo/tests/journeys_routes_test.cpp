// Journeys of what a person makes of the way: a route from Create -> Route,
// its points, Done, saved under its name and found again in Go To; a trail
// from Create -> Trail.
#include <gtest/gtest.h>

#include <string>

#include "journey.h"
#include "journeyfixture.h"

namespace {

using journey::Journal;
using journey::kMainMenu;
using journey::Text;

class RoutesJourney : public journey::Fixture {};

TEST_F(RoutesJourney, ARouteOfHereAndAPointOnTheMapIsSavedShownAndDeleted) {
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("Create"));
  ASSERT_TRUE(Shows("Route")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Route"));
  ASSERT_TRUE(Shows("Add Point From")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Current Location"));
  ASSERT_TRUE(Shows("Route Point 01")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("Route0001"));
  ASSERT_TRUE(TapText("Add Point"));
  ASSERT_TRUE(Shows("Point on Map")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Point on Map"));
  ASSERT_TRUE(Shows("Enter to select, ESC to cancel")) << d->Texts().Dump();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(d->Press(journey::kRight));
  ASSERT_TRUE(d->Press(journey::kEnter));
  ASSERT_TRUE(Shows("Route Point 02")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("DONE"));
  ASSERT_TRUE(Shows("Route Options")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Save Route"));
  ASSERT_TRUE(Shows("Alert is OFF")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("Route0001"));
  ASSERT_TRUE(TapText("Save"));
  ASSERT_TRUE(TopIs(journey::kMapScreen)) << d->Texts().Dump();
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("Go To"));
  ASSERT_TRUE(Shows("Route")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Route"));
  ASSERT_TRUE(Shows("Go to Route")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("Route0001")) << d->Texts().Dump();
  // Its page: the name, two points and the length in the unit's statute
  // units, as the map's scale shows them.
  ASSERT_TRUE(d->Press(journey::kDown));
  ASSERT_TRUE(d->Press(journey::kRight));
  ASSERT_TRUE(Shows("POINTS")) << d->Texts().Dump();
  const Journal page = d->Texts();
  const Text* points = page.Find("POINTS");
  ASSERT_NE(points, nullptr);
  EXPECT_TRUE(page.Has("Route0001")) << page.Dump();
  EXPECT_TRUE(page.Has("2")) << page.Dump();
  const Text* length = page.Find(" mi", true);
  ASSERT_NE(length, nullptr) << page.Dump();
  EXPECT_NE(length->text, "0.00 mi") << "the second point lies east of the first";
  // Back in the list, its delete arrow asks and Yes deletes it.
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(Shows("Go to Route")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("Route0001"));
  const Text row = *d->Texts().Find("Route0001");
  ASSERT_TRUE(TapText("Route0001"));
  ASSERT_TRUE(d->Tap(207, (row.top + row.bottom) / 2));
  ASSERT_TRUE(Shows("Delete Route")) << d->Texts().Dump();
  ASSERT_TRUE(d->Tap(161, 243));
  EXPECT_TRUE(d->WaitFor([&] { return !d->Texts().Has("Route0001"); }, 3000)) << d->Texts().Dump();
  // The list opened anew reads the store: no route left.
  ASSERT_TRUE(d->BackToMap());
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("Go To"));
  ASSERT_TRUE(Shows("Route"));
  ASSERT_TRUE(TapText("Route"));
  ASSERT_TRUE(Shows("Go to Route")) << d->Texts().Dump();
  d->Wait(500);
  EXPECT_FALSE(d->Texts().Has("Route0001")) << d->Texts().Dump();
}

// Create -> Trail names the track driven so far on the keyboard; OK saves
// it and Go To -> Trail lists it with its length.
TEST_F(RoutesJourney, CreateTrailSavesTheDrivenTrackUnderItsName) {
  d->Wait(5000);
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("Create"));
  ASSERT_TRUE(Shows("Trail"));
  ASSERT_TRUE(TapText("Trail"));
  ASSERT_TRUE(Shows("Enter Trail Name")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("Trail0001"));
  ASSERT_TRUE(d->Tap(65, 290));  // OK
  ASSERT_TRUE(d->WaitFor([&] { return !d->Texts().Has("Enter Trail Name"); }, 3000))
      << d->Texts().Dump();
  ASSERT_TRUE(d->BackToMap());
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("Go To"));
  ASSERT_TRUE(Shows("Trail"));
  ASSERT_TRUE(TapText("Trail"));
  ASSERT_TRUE(Shows("Select Trail")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("Trail0001")) << d->Texts().Dump();
  ASSERT_TRUE(d->Press(journey::kDown));
  ASSERT_TRUE(d->Press(journey::kRight));
  ASSERT_TRUE(Shows("LENGTH")) << d->Texts().Dump();
  const Journal page = d->Texts();
  EXPECT_TRUE(page.Has("Trail0001")) << page.Dump();
  const Text* length = page.Find(" mi", true);
  ASSERT_NE(length, nullptr) << page.Dump();
  EXPECT_NE(length->text.find_first_of("123456789"), std::string::npos)
      << "a driven track has a length: " << length->text;
}

class MemoryJourney : public RoutesJourney {};

// Settings -> Memory -> View Usage: the shell's memory screen gives the
// internal memory's free and total megabytes and the used share (it showed
// 0 MB of 0 MB: the unit listed no store with the flash bit it asks for);
// its card tab the card's (it gave the PC disk's).
TEST_F(MemoryJourney, ViewUsageGivesTheInternalMemorysAndTheCardsSpace) {
  ASSERT_TRUE(MainMenu());
  ASSERT_TRUE(TapText("View"));
  ASSERT_TRUE(Shows("Settings"));
  ASSERT_TRUE(TapText("Settings"));
  ASSERT_TRUE(Shows("Memory")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Memory"));
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts("HubdeckV.exe").Has("View Usage"); }, 5000))
      << d->Texts("HubdeckV.exe").Dump();
  const Journal menu = d->Texts("HubdeckV.exe");
  const Text* t = menu.Find("View Usage");
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(d->Tap((t->left + t->right) / 2, (t->top + t->bottom) / 2));
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts("HubdeckV.exe").Has("Memory Usage:"); }, 5000))
      << d->Texts("HubdeckV.exe").Dump();
  const Journal j = d->Texts("HubdeckV.exe");
  // The value left of each label, on its row.
  auto valueOf = [&](const std::string& label) -> long long {
    const Text* l = j.Find(label);
    if (!l) return -1;
    for (const Text& v : j.texts)
      if (v.right < l->left && v.bottom >= l->top && v.top <= l->bottom && v.text.ends_with(" MB"))
        return std::stoll(v.text);
    return -1;
  };
  const long long total = valueOf("total"), free = valueOf("available");
  EXPECT_GT(total, 0) << j.Dump();
  EXPECT_GE(free, 0) << j.Dump();
  EXPECT_LE(free, total);
  // The unit's own memory, not the size of the PC disk the device lies on.
  EXPECT_EQ(total, 1024) << j.Dump();
  EXPECT_LT(free, total) << "the installed programs and maps take room";
  const Text* percent = j.Find("%", true);
  ASSERT_NE(percent, nullptr) << j.Dump();
  const long long used = std::stoll(percent->text);
  EXPECT_EQ(used, total > 0 ? (total - free) * 100 / total : 0) << j.Dump();
  // The right key turns to the card's tab: the card's own size (2 GB), not
  // the PC disk's.
  ASSERT_TRUE(d->Press(journey::kRight));
  ASSERT_TRUE(d->WaitFor([&] { return d->Texts("HubdeckV.exe").Has("SD Card Usage:"); }, 5000))
      << d->Texts("HubdeckV.exe").Dump();
  const Journal card = d->Texts("HubdeckV.exe");
  const Text* cardTotal = nullptr;
  if (const Text* l = card.Find("total"))
    for (const Text& v : card.texts)
      if (v.right < l->left && v.bottom >= l->top && v.top <= l->bottom && v.text.ends_with(" MB"))
        cardTotal = &v;
  ASSERT_NE(cardTotal, nullptr) << card.Dump();
  EXPECT_EQ(cardTotal->text, "2048 MB") << card.Dump();
  ASSERT_TRUE(d->Press(journey::kEscape));
}

class AlarmClockJourney : public RoutesJourney {};

// Profiles -> Hiking -> Alerts -> Set Alarm Clock, set two minutes ahead
// of the unit's clock on the pen: Set, Back, and on the map the clock rings
// on device time with the time it was set for, its "am" in its own place.
TEST_F(AlarmClockJourney, TheAlarmClockSetAheadRingsWithItsTime) {
  // The clock rings on the receiver's time of day: the demo drive's fixes
  // start at 10:00:00, a second each, on the suite's own fresh boot; the
  // clock is set for 10:02 am.
  constexpr int kHour = 10, kMinute = 2;
  d->Hold(journey::kMenu, 2500);
  ASSERT_TRUE(TopIs(kMainMenu));
  ASSERT_TRUE(TapText("View"));
  ASSERT_TRUE(Shows("Profiles"));
  ASSERT_TRUE(TapText("Profiles"));
  ASSERT_TRUE(Shows("Hiking")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Hiking"));
  ASSERT_TRUE(Shows("Activate Profile")) << d->Texts().Dump();
  ASSERT_TRUE(d->Tap(211, 38));  // the Alerts tab
  ASSERT_TRUE(Shows("GPS FIX")) << d->Texts().Dump();
  for (int i = 0; i < 8 && !d->Texts().Has("Set Alarm Clock"); ++i)
    ASSERT_TRUE(d->Drag(225, 280, 225, 120));
  ASSERT_TRUE(Shows("Set Alarm Clock")) << d->Texts().Dump();
  ASSERT_TRUE(TapText("Set Alarm Clock"));
  ASSERT_TRUE(Shows("Set")) << d->Texts().Dump();
  ASSERT_TRUE(Shows("12")) << "a fresh unit's alarm clock at 12:00 am";
  // A tap on a column lights it; a tap in its upper half steps it up.
  ASSERT_TRUE(d->Tap(104, 128));
  for (int i = 0; i < kHour; ++i) ASSERT_TRUE(d->Tap(105, 88));  // 12 -> 10
  ASSERT_TRUE(d->Tap(139, 128));
  for (int i = 0; i < kMinute; ++i) ASSERT_TRUE(d->Tap(140, 88));
  {
    const Journal clock = d->Texts();
    EXPECT_TRUE(clock.Has("10")) << clock.Dump();
    EXPECT_TRUE(clock.Has("am")) << clock.Dump();
  }
  ASSERT_TRUE(TapText("Set"));
  ASSERT_TRUE(d->Press(journey::kEscape));
  ASSERT_TRUE(Shows("Set Alarm Clock")) << "back on the Alerts page";
  d->Wait(1000);  // the page takes the alarm once it is on top again
  ASSERT_TRUE(d->BackToMap());
  // Device time on with the drive's fixes, a second at a time.
  for (int i = 0; i < 200 && !d->Texts().Has("Dismiss"); ++i) d->Wait(1000);
  const Journal box = d->Texts();
  ASSERT_TRUE(box.Has("Dismiss")) << box.Dump();
  EXPECT_TRUE(box.Has("Alarm")) << box.Dump();
  EXPECT_TRUE(box.Has("10:02")) << box.Dump();
  EXPECT_TRUE(box.Has("am")) << box.Dump();
  EXPECT_FALSE(box.Has("pm")) << box.Dump();
  EXPECT_TRUE(box.Has("Snooze")) << box.Dump();
  ASSERT_TRUE(TapText("Dismiss"));
  EXPECT_TRUE(d->WaitFor([&] { return !d->Texts().Has("Dismiss"); }, 3000)) << d->Texts().Dump();
  EXPECT_TRUE(TopIs(journey::kMapScreen)) << d->Texts().Dump();
}

}  // namespace
