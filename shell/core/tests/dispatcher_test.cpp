// Requests of the applications through the slots: each code's fields at
// their offsets against the real settings objects, the screens' messages
// and the codes, modes and screens that are refused.
#include "shell/commanddispatcher.h"

#include <gtest/gtest.h>

#include <ce/backlight.h>
#include <ce/bytes.h>
#include <ce/mmsystem.h>
#include <ce/registry.h>
#include <ce/utf.h>

#include <array>
#include <chrono>
#include <thread>

#include "shell/appprocess.h"
#include "shell/backlightvolume.h"
#include "shell/shelldatafile.h"
#include "shell/shelltexts.h"
#include "shell/systemsettings.h"
#include "shell/timezonelist.h"
#include "shell/unitinfo.h"
#include "fakeslots.h"
#include "shellfixture.h"
#include "tzlist/tzlist.h"

namespace {

// Runs single passes of the dispatcher over fake slots and real settings objects. A test posts
// 32-bit words into slot 5, calls RunOnce and reads the result and the reply fields from the same
// record, because answers overwrite the request. Requests that need a screen go to a callback,
// which notes them in posts_ or refuses them. Stored values are checked in store_, which the
// settings, levels and zones share.
struct ScreenPost {
  uint32_t message;
  DWORD processId;
  uint32_t slot;
  bool operator==(const ScreenPost&) const = default;
};

// Members stand in the order of their dependencies: store_ comes before the levels, zones,
// settings and processes that are built on it. dispatcher_ is last and so is destroyed first,
// while the slots and settings it was given still exist.
class Dispatcher : public shelltest::ShellRoot {
 protected:
  void SetUp() override {
    ce::backlight::set_present(true);
    ce::audio::set_present(true);
    dispatcher_ = std::make_unique<CCommandDispatcherThread>(
        ShellCommandContext{slots_, processes_, settings_, store_, levels_, zones_, unit_,
                            [this](uint32_t m, DWORD pid, uint32_t slot) {
                              // Plays a main screen that cannot take the message. Nothing is
                              // recorded, and the dispatcher has to answer the application itself.
                              if (!screenTakes_) return false;
                              posts_.push_back({m, pid, slot});
                              return true;
                            }});
  }
  // Posts the words into slot 5 (slots 0-4 empty) and serves it.
  uint32_t Run(const std::vector<uint32_t>& words) {
    slots_.Post(5, words);
    EXPECT_TRUE(dispatcher_->RunOnce(1000));
    // Still kPending when the request was handed to a screen and not completed in this pass.
    return slots_.slot[5].result;
  }
  int32_t Stored(uint32_t id) {
    // A failed Get leaves the -1, so -1 reads as "absent" in the checks below.
    int32_t v = -1;
    store_.Get(id, v);
    return v;
  }

  Slots slots_;
  ShellDataFile store_;
  CBacklightVolume levels_{store_};
  ShellTextLoader texts_;
  TimeZoneList zones_{store_, texts_};
  CSystemSettings settings_{ShellSettingsContext{store_, levels_, zones_, texts_}};
  CAppProcessManager processes_{&store_};
  UnitInfo unit_{UnitPlatform{}};
  std::vector<ScreenPost> posts_;
  bool screenTakes_ = true;
  std::unique_ptr<CCommandDispatcherThread> dispatcher_;
};

TEST_F(Dispatcher, RefusedCodesModesAndScreens) {
  // The first word is the code, and the place of the mode depends on it: in {6, 1, 50, 3} the
  // refused mode 3 is the fourth word, in {8, 1, 3} it is the third. Code 11 is the exception
  // here, as it completes with 0 but also posts and stores nothing.
  const struct {
    std::vector<uint32_t> words;
    uint32_t result;
  } cases[] = {{{0}, 87},           {{19}, 87},      {{0xFFFFFFFF}, 87}, {{6, 1, 50, 3}, 87},
               {{7, 1, 50, 9}, 87}, {{8, 1, 3}, 87}, {{9, 1, 7}, 87},    {{10, 1, 3}, 87},
               {{13}, 50},          {{11}, 0},       {{1, 4242}, 87},    {{2, 999}, 87},
               {{3, 999}, 87},      {{4, 999}, 87}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0]);
    EXPECT_EQ(Run(c.words), c.result);
  }
  EXPECT_TRUE(posts_.empty());
  EXPECT_TRUE(store_.Records().empty()) << "refused requests change nothing";
}

TEST_F(Dispatcher, ScreenRequestsReachTheMainScreenWithTheirRequester) {
  const struct {
    std::vector<uint32_t> words;
    uint32_t message;
    uint32_t result;  // kPending: the screen completes it later
  } cases[] = {{{9, 77, 0}, kUiAppMemory, kPending},
               {{9, 77, 1}, kUiAppUsbMode, kPending},
               {{9, 77, 2}, kUiAppAbout, kPending},
               {{9, 77, 3}, kUiAppCalibrate, kPending},
               {{9, 77, 4}, kUiAppMemoryMenu, kPending},
               {{9, 77, 5}, kUiAppKeypadTest, kPending},
               {{9, 77, 6}, kUiAppDiagnostics, kPending},
               {{6, 77, 0, 1}, kUiAppVolumeBrightness, kPending},
               {{7, 77, 0, 1}, kUiAppVolumeBrightness, kPending},
               {{10, 77, 1}, kUiAppAbout, kPending}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    posts_.clear();
    EXPECT_EQ(Run(c.words), c.result);
    // The second word, 77, must arrive as the process id. The slot number goes with it because the
    // screen completes the request later by slot.
    EXPECT_EQ(posts_, (std::vector<ScreenPost>{{c.message, 77, 5}}));
  }
  // A request waiting for its screen is not run again by the next pass.
  posts_.clear();
  slots_.Post(5, {9, 77, 0});
  ASSERT_TRUE(dispatcher_->RunOnce(1000));
  // The slot still has its command at this point, so HaveCommand keeps returning true. The
  // dispatcher must tell a request already handed over from a new one, or the screen would open
  // twice.
  EXPECT_FALSE(dispatcher_->RunOnce(0));
  EXPECT_EQ(posts_.size(), 1u);
  // Does the screen's part and finishes the request.
  slots_.CommandComplete(5, 0);
  posts_.clear();
  EXPECT_EQ(Run({12}), 0u) << "the hidden menu completes at once";
  EXPECT_EQ(posts_, (std::vector<ScreenPost>{{kUiHiddenMenu, 0, 5}}));

  screenTakes_ = false;
  // A refusing screen turns the request into an immediate 50. Left pending, it would have nobody
  // to complete it.
  EXPECT_EQ(Run({9, 77, 0}), 50u) << "no screen to take it";
  EXPECT_EQ(Run({12}), 50u);
  EXPECT_EQ(Run({6, 77, 0, 1}), 50u);
}

TEST_F(Dispatcher, LevelsMeasureDaylightAndDimming) {
  // Codes 6 and 7 carry the value at offset 8 and the mode at offset 12. Mode 0 stores the value,
  // and mode 2 writes the current level over it.
  EXPECT_EQ(Run({6, 1, 60, 0}), 0u);
  EXPECT_EQ(Stored(kSetBrightness), 60);
  EXPECT_EQ(Run({6, 1, 0, 2}), 0u);
  EXPECT_EQ(slots_.Word(5, 8), static_cast<uint32_t>(levels_.GetBrightnessPercent()));
  EXPECT_EQ(Run({7, 1, 40, 0}), 0u);
  EXPECT_EQ(Stored(kSetVolume), 40);
  EXPECT_EQ(Run({7, 1, 0, 2}), 0u);
  EXPECT_EQ(slots_.Word(5, 8), 40u);

  // Code 14 has the mode first, at offset 4, and the value at offset 8. The 1234 is a marker that
  // a read without a stored value must not touch.
  EXPECT_EQ(Run({14, 2, 1234}), 0u);
  EXPECT_EQ(slots_.Word(5, 8), 1234u) << "no stored units: the field stays";
  EXPECT_EQ(Run({14, 0, 2}), 0u);
  EXPECT_EQ(Run({14, 2, 0}), 0u);
  EXPECT_EQ(slots_.Word(5, 8), 2u);

  EXPECT_EQ(Run({16, 0, 0}), 0u);
  EXPECT_EQ(Stored(kSetDaylightSavings), 1) << "byte 0 stores 1";
  // The 7 would still be there if the read wrote nothing, so the 0 checked next really comes from
  // the dispatcher.
  EXPECT_EQ(Run({16, 2, 7}), 0u);
  EXPECT_EQ(slots_.slot[5].record[8], 0) << "setting 1 reads as 0";
  EXPECT_EQ(Run({16, 0, 1}), 0u);
  EXPECT_EQ(Run({16, 2, 7}), 0u);
  EXPECT_EQ(slots_.slot[5].record[8], 1);

  EXPECT_EQ(Run({17, 2, 9}), 0u);
  EXPECT_EQ(slots_.slot[5].record[8], 9) << "no dimming stored: the byte stays";
  // 0x301 lies in the record as the bytes 01 03. Dimming takes the first byte and ignores the 3,
  // so the stored value is a single 1.
  EXPECT_EQ(Run({17, 0, 0x301}), 0u);
  ShellDataFile::Record r;
  ASSERT_TRUE(store_.Find(kSetDimming, r));
  EXPECT_EQ(r.value, std::vector<uint8_t>{1}) << "one byte";
  EXPECT_EQ(Run({17, 2, 0}), 0u);
  EXPECT_EQ(slots_.slot[5].record[8], 1);

  // A new process reads what the requests saved.
  ShellDataFile reread;
  int32_t units = 0;
  EXPECT_TRUE(reread.Get(kSetMeasureUnits, units));
  EXPECT_EQ(units, 2);
}

TEST_F(Dispatcher, OptionsGetAndSetByMask) {
  std::vector<uint32_t> get = {8, 1, 2};
  EXPECT_EQ(Run(get), 0u);
  // The word at offset 64 is the mask of valid fields. With an empty store it comes back as 0, and
  // the caller can tell absent options from options that are 0.
  EXPECT_EQ(slots_.Word(5, 64), 0u) << "nothing stored, nothing valid";

  // Set: the lock timer is adjusted; 0x200, 0x800 and 0x1000 only stored.
  const struct {
    uint32_t lock, applied;
  } locks[] = {{2, 60000}, {3, 60000}, {0, 0}, {600000, 600000}, {4, 4}};
  // 2 and 3 are raised to 60000, while 0, 4 and 600000 pass unchanged. The pair {4, 4} has to stay
  // last, because the read after the loop expects a lock timer of 4.
  for (const auto& l : locks) {
    SCOPED_TRACE(l.lock);
    // Word n sits at offset 4 * n, so 18 words reach up to the USB mode at offset 68.
    std::vector<uint32_t> set(18, 0);
    set[0] = 8;
    set[2] = 0;
    set[3] = 30;                                        // 12 backlight timer
    set[4] = 5;                                         // 16 backlight level
    set[5] = 90000;                                     // 20 power-off
    set[6] = l.lock;                                    // 24 lock timer
    set[8] = 2;                                         // 32 colour
    set[14] = 1;                                        // 56 measure
    set[16] = 0x1 | 0x2 | 0x100 | 0x4 | 0x200 | 0x800;  // 64 mask
    // Filled in although its mask bit is missing: the value must be ignored, and kSetUsbMode stays
    // absent.
    set[17] = 3;                                        // 68 USB mode, not in the mask
    EXPECT_EQ(Run(set), 0u);
    EXPECT_EQ(Stored(kSetKeyLockTimer), static_cast<int32_t>(l.applied));
  }
  EXPECT_EQ(Stored(kSetBacklightTimer), 30);
  EXPECT_EQ(Stored(kSetBacklightLevel), 5);
  EXPECT_EQ(Stored(kSetPowerOffTimer), 90000);
  EXPECT_EQ(Stored(kSetColorPreference), 2);
  EXPECT_EQ(Stored(kSetMeasureUnits), 1);
  EXPECT_EQ(Stored(kSetUsbMode), -1) << "outside the mask";

  EXPECT_EQ(Run(get), 0u);
  // The mask read back names the same fields as the one sent, so the USB mode is not reported as
  // valid either.
  EXPECT_EQ(slots_.Word(5, 64), 0x1u | 0x2 | 0x100 | 0x4 | 0x200 | 0x800);
  EXPECT_EQ(slots_.Word(5, 12), 30u);
  EXPECT_EQ(slots_.Word(5, 16), 5u);
  EXPECT_EQ(slots_.Word(5, 20), 90000u);
  EXPECT_EQ(slots_.Word(5, 24), 4u);
  EXPECT_EQ(slots_.Word(5, 32), 2u);
  EXPECT_EQ(slots_.Word(5, 56), 1u);
  EXPECT_EQ(Run({8, 1, 1}), 0u) << "mode 1 does nothing";
}

TEST_F(Dispatcher, SerialNumberVersionsAndTimeZones) {
  // Reads a UTF-16 text at a byte offset of the record up to its zero unit. Word loads four bytes,
  // hence the mask to the low 16 bits. There is no length limit, so the field must be terminated.
  auto text = [&](size_t offset) {
    std::u16string t;
    for (size_t i = offset; slots_.Word(5, i) & 0xFFFF; i += 2)
      t.push_back(ce::get_le16(&slots_.slot[5].record[i]));
    return ce::to_utf8(t.c_str());
  };
  EXPECT_EQ(Run({10, 1, 2}), 0u);
  EXPECT_EQ(text(12), "\\00000000") << "no serial number";
  unit_.serial_ = u"4006381333931";
  // The serial number is set after the dispatcher was built and after a first request, so it has
  // to be looked up for each request.
  EXPECT_EQ(Run({10, 1, 2}), 0u);
  EXPECT_EQ(text(12), "4006381333931");

  // Six 32-byte texts; a field without terminator keeps 15 characters.
  slots_.Post(5, {18, 1, 0});
  const char16_t* texts[] = {
      u"1.48", u"26/11/08", u"GPS 3.1", u"2008/11/26", u"ABCDEFGHIJKLMNOPQRST", u""};
  // The texts go in after Post, which clears the record. Text i starts at 12 + 32 * i, so the
  // fifth is at 140. Its 20 letters fill all 16 units and leave no terminator; the reader stops
  // after 15 units, at the O.
  for (size_t i = 0; i < 6; ++i)
    for (size_t k = 0; texts[i][k] && k < 16; ++k)
      ce::put_le16(&slots_.slot[5].record[12 + 32 * i + 2 * k], texts[i][k]);
  ASSERT_TRUE(dispatcher_->RunOnce(1000));
  EXPECT_EQ(slots_.slot[5].result, 0u);
  EXPECT_EQ(*unit_.firmwareVersion_, u"1.48");
  EXPECT_EQ(*unit_.firmwareDate_, u"26/11/08");
  EXPECT_EQ(*unit_.gpsVersion_, u"GPS 3.1");
  EXPECT_EQ(*unit_.gpsDate_, u"2008/11/26");
  EXPECT_EQ(*unit_.reported5_, u"ABCDEFGHIJKLMNO");
  EXPECT_EQ(*unit_.reported6_, u"");

  EXPECT_EQ(Run({15, 9}), 0u) << "any mode completes";
  // Time zones written from the machine's tzdata.
  std::vector<tzlist::Built> built;
  std::string error;
  // Without zone data on the host the test ends as skipped here, after the serial number and
  // version checks have run.
  if (!tzlist::BuildZones("/usr/share/zoneinfo", built, error)) GTEST_SKIP() << error;
  Put("Windows/Registry.seed", tzlist::RegistrySeed(built));
  ASSERT_EQ(ce::registry_reload(), ERROR_SUCCESS);
  const std::vector<uint8_t> data = tzlist::DataFile(built);
  Put("Windows/Hubdeck/ovnSHTzList.dat", std::string(data.begin(), data.end()));
  // Built again by hand, because the fixture made zones_ before the registry seed and the data
  // file were written.
  zones_.Build();
  TimeZoneEntry first, stored;
  ASSERT_TRUE(zones_.GetEntry(1, first));
  // 264 words are 1056 bytes, so the last word, index 263, is the zone index at offset 1052. Mode
  // 2 looks up that index and answers with the name at 12 and the short name at 532.
  std::vector<uint32_t> byIndex(264, 0);
  byIndex[0] = 15;
  byIndex[1] = 2;
  byIndex[263] = 1;  // offset 1052
  EXPECT_EQ(Run(byIndex), 0u);
  EXPECT_EQ(text(12), ce::to_utf8(first.name.c_str()));
  EXPECT_EQ(text(532), ce::to_utf8(first.shortName.c_str()));

  store_.Set(kSetTimeZone, int32_t{4});
  ASSERT_TRUE(zones_.GetEntry(4, stored));
  // Mode 1 ignores the index sent and answers for the stored zone, writing its index 4 over the 0.
  byIndex[1] = 1;
  byIndex[263] = 0;
  EXPECT_EQ(Run(byIndex), 0u);
  EXPECT_EQ(slots_.Word(5, 1052), 4u) << "the stored zone";
  EXPECT_EQ(text(12), ce::to_utf8(stored.name.c_str()));
}

TEST_F(Dispatcher, AnEmptyWaitTimesOutAndTheRefreshRebuilds) {
  EXPECT_FALSE(dispatcher_->RunOnce(0));
  // A refresh alone counts as a pass with work, though no slot has a request.
  SetEvent(slots_.refresh);
  EXPECT_TRUE(dispatcher_->RunOnce(0));
}

// A request in a slot taken while the dispatcher waits wakes that wait,
// with no refresh seen (the monitor thread resets it, and may before the
// dispatcher wakes).
TEST_F(Dispatcher, ARequestInASlotTakenDuringTheWaitWakesIt) {
  // Slot 5 does not exist when RunOnce starts to wait. Post creates it 100 ms later and sets the
  // slot's own event, so the wait must already include the events of empty slots.
  std::thread app([this] {
    Sleep(100);
    slots_.Post(5, {12});
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(dispatcher_->RunOnce(5000));
  const auto took = std::chrono::steady_clock::now() - start;
  app.join();
  // The time is the real proof. A pass that noticed the request at the end of its 5000 ms could
  // return true as well, but not within half of that.
  EXPECT_LT(took, std::chrono::milliseconds(2500));
  EXPECT_EQ(slots_.slot[5].result, 0u);
}

}  // namespace
