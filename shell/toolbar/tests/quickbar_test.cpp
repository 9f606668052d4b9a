// The toolbar strip and the connection screen at 320 x 240, in process:
// items placed and refused by the status areas' reserved spans, the free
// spans, the battery and signal bitmaps on the screen, the clock text, the
// click dispatch, the item record's text runs, unknown codes, and the
// connection screen's progress, texts and colour.
#include <gtest/gtest.h>

#include <ce/bytes.h>
#include <ce/deviceio.h>
#include <ce/framebuffer.h>
#include <ce/locale.h>
#include <ce/screenhost.h>
#include <ce/winuser.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "shell/quickbar.h"
#include "toolbar_internal.h"

namespace {

using namespace quickbar;

// The initialiser of this namespace constant puts TREK_SCREEN in place before a test body starts
// the driver; the last argument replaces a value the environment already has.
const bool kScreen = [] {
  ::setenv("TREK_SCREEN", "320x240", 1);
  return true;
}();

// One text run as a case wants it written. The length is held apart from the text so that a record
// can claim more characters than it carries, as the 60 claimed for "spill" does.
struct Run {
  uint8_t face, style;
  std::u16string text;
  uint8_t length = 0xFF;  // as written; 0xFF: the text's length
};

// Lays out an item record in little-endian order: id at 0, x at 2, width at 4, content at 6 and
// style at 8, then the text block, the icon and the notify fields at their named offsets. Byte 7
// stays 0. Nothing is checked here, so a case can build a record the driver must refuse.
std::vector<uint8_t> Record(uint16_t id, uint16_t x, uint16_t w, uint8_t content,
                            uint32_t style = 0, const std::vector<Run>& runs = {},
                            uint16_t iconPixel = 0, uint32_t notifyWindow = 0,
                            uint32_t notifyMessage = 0) {
  std::vector<uint8_t> r(kItemRecordSize, 0);
  ce::put_le16(r.data(), id);
  ce::put_le16(r.data() + 2, x);
  ce::put_le16(r.data() + 4, w);
  r[6] = content;
  ce::put_le32(r.data() + 8, style);
  uint8_t* block = r.data() + kTextBlockOffset;
  block[0] = static_cast<uint8_t>(runs.size());
  // Offset of the next run inside the block, past the count byte. A run takes three header bytes,
  // two per character and a closing byte, so "ok" at 1 would put its successor at 9.
  uint32_t p = 1;
  for (const Run& run : runs) {
    const uint8_t length = run.length == 0xFF ? uint8_t(run.text.size()) : run.length;
    // Written into the whole record: a run may spill past the text block.
    uint8_t* q = block + p;
    q[0] = run.face;
    q[1] = run.style;
    q[2] = length;
    // Goes by the text and not by the claimed length: characters claimed but not given stay zero.
    // The bound keeps both bytes of a character inside the record.
    for (size_t c = 0; c < run.text.size() && 12 + p + 3 + 2 * c + 1 < kItemRecordSize; ++c)
      ce::put_le16(q + 3 + 2 * c, run.text[c]);
    // The closing byte repeats the run count and is left out where a long claimed length would put
    // it beyond the record.
    if (12 + p + 3 + 2 * length < kItemRecordSize) q[3 + 2 * length] = block[0];
    p += 2 * length + 4;
  }
  // Written after the runs, so whatever a spilling run left in the icon's bytes is replaced. The
  // 256 pixels are 16 rows of 16.
  for (int i = 0; i < 256; ++i) ce::put_le16(r.data() + kIconOffset + 2 * i, iconPixel);
  ce::put_le32(r.data() + kNotifyWindowOffset, notifyWindow);
  ce::put_le32(r.data() + kNotifyMessageOffset, notifyMessage);
  return r;
}

// Gives a case a freshly started driver, a device folder named after the process and the case, and
// one open context that Io sends its codes through.
class Quickbar : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("quickbar_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root_);
    // Must come before SHL_Init, so that the driver starts on this case's own folder.
    ce::set_device_root(root_.string());
    ASSERT_EQ(SHL_Init(0), 1u);
    // SHL_Init can return before the window thread has made the strip; this waits up to 500 times
    // 10 ms, or 5 seconds, for the window to be published.
    for (int i = 0; i < 500 && !TB().window; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(TB().window.load(), nullptr);
    open_ = SHL_Open(1, 0, 0);
    // Lets the start-up painting finish, so that a case does not read pixels or texts from a
    // half-drawn strip.
    Settle();
  }
  void TearDown() override {
    // Undoes SetUp backwards: the context goes before the driver, and the folder goes once the
    // driver has ended.
    SHL_Close(open_);
    DestroyDriver();
    std::filesystem::remove_all(root_);
  }
  BOOL Io(uint32_t code, const void* in, DWORD inSize, void* out = nullptr, DWORD outSize = 0,
          DWORD* returned = nullptr) {
    return SHL_IOControl(open_, code, static_cast<const BYTE*>(in), inSize, static_cast<BYTE*>(out),
                         outSize, returned);
  }
  BOOL SetAreas(uint32_t flags) { return Io(kSetAreas, &flags, 4); }
  // Gives back the id the driver reports, or 0 for a refused record; cases therefore use ids other
  // than 0.
  uint16_t Add(const std::vector<uint8_t>& record) {
    uint16_t id = 0;
    DWORD n = 0;
    return Io(kAddItem, record.data(), DWORD(record.size()), &id, 2, &n) ? id : 0;
  }
  std::vector<std::pair<uint16_t, uint16_t>> Spans() {
    // Since the driver wants more room than the pairs fill, 64 bytes serve up to 15 pairs. When
    // nothing is copied n stays 0 and the list comes back empty.
    uint8_t out[64] = {};
    DWORD n = 0;
    EXPECT_TRUE(Io(kGetFreeSpans, nullptr, 0, out, sizeof out, &n));
    std::vector<std::pair<uint16_t, uint16_t>> spans;
    for (DWORD i = 0; i + 4 <= n; i += 4)
      spans.emplace_back(ce::get_le16(out + i), ce::get_le16(out + i + 2));
    return spans;
  }
  // Painting happens on the driver's window thread, so call this between a change and a look at
  // the screen or at the drawn texts.
  void Settle() { ASSERT_TRUE(ce::wait_ui_idle(5000)); }
  uint16_t Px(int32_t x, int32_t y) { return ce::screen_host().frame_buffer().pixel(x, y); }
  // Every pixel the bitmap does not key out is on the screen at (x, y).
  ::testing::AssertionResult ShowsArt(uint32_t id, int32_t x, int32_t y) {
    int32_t w, h;
    const uint16_t* px;
    if (!ArtBitmap(id, &w, &h, &px)) return ::testing::AssertionFailure() << "no bitmap " << id;
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) {
        const uint16_t v = px[r * w + c];
        // The bitmap's first pixel gives the colour that is keyed out. Rows from kToolbarHeight
        // down fall below the strip and are not compared.
        if (v == px[0] || y + r >= kToolbarHeight) continue;
        if (Px(x + c, y + r) != v)
          return ::testing::AssertionFailure()
                 << "bitmap " << id << " differs at (" << c << ", " << r << ")";
      }
    return ::testing::AssertionSuccess();
  }
  std::vector<std::u16string> Drawn() {
    // The list is shared with the painting thread, so it is copied under its lock.
    std::lock_guard lk(TB().drawnLock);
    return TB().drawnTexts;
  }
  std::filesystem::path root_;
  DWORD open_ = 0;
};

// The strip shows over the application without taking its keys: a driver
// that starts after the application's window came up leaves it in front.
TEST(QuickbarStart, TheStripLeavesTheForegroundToTheWindowBeforeIt) {
  // Written without the fixture because the application's window has to exist before SHL_Init
  // runs.
  const auto root =
      std::filesystem::temp_directory_path() / ("quickbar_front_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  ce::set_device_root(root.string());
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"QuickbarFrontApp";
  RegisterClassW(&wc);
  HWND app = CreateWindowExW(0, u"QuickbarFrontApp", u"app", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240,
                             nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(app, nullptr);
  // Without the application in front beforehand, the same check at the end would prove nothing.
  ASSERT_EQ(GetForegroundWindow(), app);
  ASSERT_EQ(SHL_Init(0), 1u);
  for (int i = 0; i < 500 && !TB().window; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(TB().window.load(), nullptr);
  // The window is published separately from being shown. Waiting for it to be visible makes the
  // foreground check come after the moment the strip could have taken it.
  for (int i = 0; i < 500 && !IsWindowVisible(TB().window); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(IsWindowVisible(TB().window));
  EXPECT_EQ(GetForegroundWindow(), app) << "the strip took the foreground";
  DestroyDriver();
  DestroyWindow(app);
  std::filesystem::remove_all(root);
}

TEST_F(Quickbar, FreeSpansAndPlacementFollowTheStatusAreas) {
  // Flags 7 on a 320-pixel strip: the places between battery, clock and signal.
  EXPECT_EQ(Spans(), (std::vector<std::pair<uint16_t, uint16_t>>{{33, 21}, {267, 21}}));
  // The cases build on one another, since an item that fits stays on the strip. The left place
  // runs from 33 to 54, so width 22 ends at 55, inside the clock's span; the right one ends at
  // 288, and 280 + 9 gives 289. "overlaps an item" needs the item of the first case.
  struct Case {
    const char* legend;
    uint16_t x, w;
    bool fits;
  } cases[] = {
      {"fills the left place", 33, 21, true},
      {"reaches into the clock span", 33, 22, false},
      {"starts on the battery", 32, 5, false},
      {"ends on the signal", 280, 9, false},
      {"fills the right place", 267, 21, true},
      {"overlaps an item", 40, 5, false},
      {"zero width", 60, 0, false},
  };
  // A new id for every case, so that the outcome rests on the place and not on a repeated id.
  uint16_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(Add(Record(id, c.x, c.w, 2)) != 0, c.fits);
    ++id;
  }
  EXPECT_EQ(Spans(), (std::vector<std::pair<uint16_t, uint16_t>>{}));
  // The PC-link area reserves W - 53 .. W - 32 and drops the item in it.
  ASSERT_TRUE(SetAreas(15));
  // On 320 pixels the PC-link span is 267 to 288, just the right place; the left one is still held
  // by its item.
  EXPECT_EQ(Spans(), (std::vector<std::pair<uint16_t, uint16_t>>{}));
  ASSERT_TRUE(Io(kRemoveAll, nullptr, 0));
  // Removing the items leaves the area flags alone, so the right place stays reserved.
  EXPECT_EQ(Spans(), (std::vector<std::pair<uint16_t, uint16_t>>{{33, 21}}));
  // No areas: the whole strip; an item splits it.
  ASSERT_TRUE(SetAreas(0));
  ASSERT_NE(Add(Record(9, 100, 20, 2)), 0);
  // The item covers 100 to 120, which leaves 100 pixels before it and 200 after it.
  EXPECT_EQ(Spans(), (std::vector<std::pair<uint16_t, uint16_t>>{{0, 100}, {120, 200}}));
  uint32_t flags = 99;
  DWORD n = 0;
  ASSERT_TRUE(Io(kGetAreas, nullptr, 0, &flags, 4, &n));
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(n, 4u);
  // Reset: no items, flags 7.
  ASSERT_TRUE(Io(kReset, nullptr, 0));
  ASSERT_TRUE(Io(kGetAreas, nullptr, 0, &flags, 4, &n));
  EXPECT_EQ(flags, 7u);
}

TEST_F(Quickbar, FreeSpansAreCopiedOnlyIntoRoomForMoreThanAllPairs) {
  uint8_t out[9];
  // The 0xAB fill and the 77 in n are marks that show whether the driver wrote anything.
  std::memset(out, 0xAB, sizeof out);
  DWORD n = 77;
  // Two spans are 8 bytes: exactly 8 bytes of room copies nothing.
  ASSERT_TRUE(Io(kGetFreeSpans, nullptr, 0, out, 8, &n));
  // The call answers TRUE even though it copied nothing; a caller can tell by the count being left
  // as it was.
  EXPECT_EQ(n, 77u);
  EXPECT_EQ(out[0], 0xAB);
  ASSERT_TRUE(Io(kGetFreeSpans, nullptr, 0, out, 9, &n));
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(ce::get_le16(out), 33);
  // Offset 6 is the width of the second pair, the bytes being 33, 21, 267, 21 as 16-bit values.
  EXPECT_EQ(ce::get_le16(out + 6), 21);
}

TEST_F(Quickbar, BatteryAndSignalShowTheirBitmaps) {
  const Geometry g = MakeGeometry(320);
  // Levels 12 and 13 sit on either side of the step from bitmap 108 to 109, 88 already gives the
  // same bitmap as 100, and 255 shows 108 and not the full one.
  struct Battery {
    uint8_t level;
    uint32_t bitmap;
  } batteries[] = {{12, 108}, {13, 109}, {50, 110}, {88, 112}, {100, 112}, {255, 108}};
  for (const Battery& b : batteries) {
    SCOPED_TRACE(b.level);
    // Set straight in the driver's state, which asks for no painting, hence the Repaint. The
    // signal below goes through its code and needs just the wait.
    TB().battery = b.level;
    TB().Repaint();
    Settle();
    EXPECT_TRUE(ShowsArt(b.bitmap, g.battery.left, g.battery.top));
  }
  // With a level of 3 the fix value alone switches between 125 and 145; a level of 9 shows the
  // same bitmap as 5.
  struct Signal {
    uint32_t level, fix, bitmap;
  } signals[] = {{0, 1, 142}, {3, 1, 125}, {3, 0, 145}, {5, 1, 127}, {9, 1, 127}};
  for (const Signal& s : signals) {
    SCOPED_TRACE(s.bitmap);
    const uint32_t in[2] = {s.level, s.fix};
    EXPECT_TRUE(Io(kSetSignal, in, 8));
    Settle();
    EXPECT_TRUE(ShowsArt(s.bitmap, g.signal.left, g.signal.top));
  }
  // Half of the two-word input is refused.
  EXPECT_FALSE(Io(kSetSignal, signals, 4));
  // The PC-link icon only with its flag.
  ASSERT_TRUE(SetAreas(15));
  Settle();
  EXPECT_TRUE(ShowsArt(155, g.pcLink.left, g.pcLink.top));
  // Painting suspended keeps the screen as it was.
  ASSERT_TRUE(Io(kSuspendPaint, nullptr, 0));
  ASSERT_TRUE(SetAreas(0));
  Settle();
  EXPECT_TRUE(ShowsArt(155, g.pcLink.left, g.pcLink.top));
  ASSERT_TRUE(Io(kResumePaint, nullptr, 0));
  Settle();
  // No Repaint is asked for here: resuming must itself bring the screen up to date with the flags
  // changed meanwhile.
  EXPECT_FALSE(ShowsArt(155, g.pcLink.left, g.pcLink.top));
}

TEST_F(Quickbar, ClockShowsDashesUntilSetThenTheChosenFormat) {
  TB().Repaint();
  Settle();
  EXPECT_EQ(Drawn(), std::vector<std::u16string>{u"--:--"});
  // The hours are the edges of the 12-hour clock: 0 and 12 both read 12, and 13 reads 01. Minute 7
  // shows the padding to two digits.
  struct Case {
    uint16_t hour;
    const char16_t* itime;
    const char16_t* text;
  } cases[] = {
      {0, u"0", u"12:07 AM"},  {11, u"0", u"11:07 AM"}, {12, u"0", u"12:07 PM"},
      {13, u"0", u"01:07 PM"}, {0, u"1", u"00:07"},     {13, u"1", u"13:07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hour);
    // Chosen before the time is set, so that the redraw this causes already uses the new format.
    ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, c.itime));
    // The eight words follow SYSTEMTIME: year, month, day of the week, day, hour, minute, second,
    // millisecond.
    const uint16_t t[8] = {2026, 12, 6, 19, c.hour, 7, 0, 0};
    ASSERT_TRUE(Io(kSetTime, t, 16));
    Settle();
    // The local time of this test is UTC.
    EXPECT_EQ(Drawn(), std::vector<std::u16string>{c.text});
  }
  // Month 13, day 40 and hour 25 are each out of range.
  const uint16_t bad[8] = {2026, 13, 0, 40, 25, 0, 0, 0};
  EXPECT_FALSE(Io(kSetTime, bad, 16));
  EXPECT_FALSE(Io(kSetTime, bad, 14));
}

TEST_F(Quickbar, TextRunsAreCutTo23AndStopAtTheEndOfTheBlock) {
  // Frees the whole strip; with the default areas these 100-pixel items would run into reserved
  // spans.
  ASSERT_TRUE(SetAreas(0));
  // A 30-character run keeps 23; its successor still follows its 30.
  const std::u16string thirty(30, u'x');
  ASSERT_NE(Add(Record(1, 0, 100, 2, 0, {{1, 1, thirty}, {2, 0, u"ok"}})), 0);
  // The second run's length would read past the 96-byte block.
  ASSERT_NE(Add(Record(2, 100, 100, 2, 0, {{0, 0, u"first"}, {0, 0, u"spill", 60}})), 0);
  // For item 1 the long run takes 2 * 30 + 4 = 64 bytes, so "ok" starts at 65 and ends at 73,
  // inside the 96. For item 2 "first" ends at 15 and the claimed 60 characters would need 124
  // more, up to 139, so reading stops with one run kept.
  struct Case {
    uint16_t id;
    std::vector<TextRun> runs;
  } cases[] = {
      {1, {{1, 1, std::u16string(23, u'x')}, {2, 0, u"ok"}}},
      {2, {{0, 0, u"first"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<uint8_t> out(kItemRecordSize, 0xEE);
    DWORD n = 0;
    ASSERT_TRUE(Io(kGetItem, &c.id, 2, out.data(), DWORD(out.size()), &n));
    EXPECT_EQ(n, kItemRecordSize);
    const Item back = ParseItemRecord(out.data());
    EXPECT_EQ(back.runs, c.runs);
    EXPECT_EQ(out[7], 0xEE) << "bytes the record does not fill are left";
  }
  const uint16_t none = 77;
  std::vector<uint8_t> out(kItemRecordSize);
  DWORD n = 5;
  EXPECT_FALSE(Io(kGetItem, &none, 2, out.data(), DWORD(out.size()), &n));
  // An unknown id sets the count to 0, unlike the free spans, which leave it alone when they copy
  // nothing.
  EXPECT_EQ(n, 0u);
}

TEST_F(Quickbar, UpdateReplacesOnlyTextOnlyItems) {
  ASSERT_TRUE(SetAreas(0));
  ASSERT_NE(Add(Record(5, 10, 50, 2, 0, {{0, 0, u"old"}})), 0);
  // Reads the whole item back through the driver. This is needed because an update can answer TRUE
  // and change nothing.
  auto runsOf = [&](uint16_t id) {
    std::vector<uint8_t> out(kItemRecordSize);
    DWORD n = 0;
    EXPECT_TRUE(Io(kGetItem, &id, 2, out.data(), DWORD(out.size()), &n));
    return ParseItemRecord(out.data());
  };
  // Icon and text: accepted, nothing changes.
  auto both = Record(5, 200, 60, 3, 0, {{0, 0, u"new"}});
  EXPECT_TRUE(Io(kUpdateItem, both.data(), DWORD(both.size())));
  EXPECT_EQ(runsOf(5).runs[0].text, u"old");
  // Text only: replaced, x and width too, without a placement check.
  auto text = Record(5, 200, 60, 2, 0, {{0, 0, u"new"}});
  EXPECT_TRUE(Io(kUpdateItem, text.data(), DWORD(text.size())));
  const Item after = runsOf(5);
  EXPECT_EQ(after.runs[0].text, u"new");
  EXPECT_EQ(after.x, 200);
  EXPECT_EQ(after.width, 60);
  auto unknown = Record(6, 0, 10, 2);
  EXPECT_FALSE(Io(kUpdateItem, unknown.data(), DWORD(unknown.size())));
  const uint16_t five = 5, six = 6;
  EXPECT_TRUE(Io(kRemoveItem, &five, 2));
  EXPECT_FALSE(Io(kRemoveItem, &six, 2));
  Settle();
  // The last item is gone and the flags are 0, so not even the clock text is left.
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(Quickbar, IconItemsDrawTheirPixelsAndClicksReachTheirOwner) {
  ASSERT_TRUE(SetAreas(0));
  // Full red in the record's 5-5-5 pixels; the screen holds 5-6-5, where the same red is 0xF800.
  const uint16_t red555 = 0x7C00;
  // The owner's window is made after the drawing has settled: this thread
  // serves it only while it waits in a send.
  const uint32_t ownerId = 0x7FFFFF00u;
  ASSERT_NE(Add(Record(1, 40, 20, 1, 2, {}, red555, ownerId, WM_USER + 5)), 0);  // right-aligned
  ASSERT_NE(Add(Record(2, 60, 10, 1, 0, {}, red555, ownerId, WM_USER + 5)), 0);  // clipped to 10
  Settle();
  const uint16_t red565 = 0xF800;
  // Right-aligned, the 16-pixel icon starts at 40 + 20 - 16 = 44. The second item starts at 60 and
  // is cut after its 10 pixels, so 69 is its last red column.
  EXPECT_EQ(Px(44, 5), red565);
  EXPECT_NE(Px(43, 5), red565);
  EXPECT_EQ(Px(69, 15), red565);
  EXPECT_NE(Px(70, 5), red565);
  // The owner: a window of this thread, which serves the toolbar's send
  // while it waits for its own.
  static std::vector<std::pair<WPARAM, LPARAM>> clicks;
  // The list is static because the window procedure is a lambda without captures.
  clicks.clear();
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER + 5) {
      clicks.emplace_back(wp, lp);
      return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
  };
  wc.lpszClassName = u"QuickbarOwner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, u"QuickbarOwner", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  // The items name their owner by its handle: made again with it.
  for (uint16_t id : {1, 2}) {
    std::vector<uint8_t> out(kItemRecordSize);
    DWORD n = 0;
    ASSERT_TRUE(Io(kGetItem, &id, 2, out.data(), DWORD(out.size()), &n));
    // The old item has to go first, or its own place would refuse the record that is added again.
    ASSERT_TRUE(Io(kRemoveItem, &id, 2));
    ce::put_le32(out.data() + kNotifyWindowOffset,
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(owner)));
    ASSERT_EQ(Add(out), id);
  }
  HWND bar = TB().window;
  struct Click {
    int32_t x, y;
    WPARAM id;
    LPARAM where;
  } table[] = {{45, 7, 1, MAKELPARAM(5, 7)},
               {60, 3, 2, MAKELPARAM(0, 3)},  // x + width of the first is the second's
               {70, 3, 0, 0}};                // past the last: nobody
  for (const Click& c : table) {
    SCOPED_TRACE(c.x);
    clicks.clear();
    // The send returns once the strip has handled the click, and the strip's own send to the owner
    // is served during that wait, so the list is complete here. The owner gets the item's id and
    // the point relative to the item's left edge: 45 - 40 = 5.
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    if (c.id == 0) {
      EXPECT_TRUE(clicks.empty());
    } else {
      ASSERT_EQ(clicks.size(), 1u);
      EXPECT_EQ(clicks[0].first, c.id);
      EXPECT_EQ(clicks[0].second, c.where);
    }
  }
  DestroyWindow(owner);
}

TEST_F(Quickbar, UnknownCodesFailWithLastError1) {
  const uint32_t codes[] = {0x12000000, 0x12000001, 0x12000006, 0x1200000E,
                            0x12000067, 0x1200006C, 0x13000004, 0};
  for (uint32_t code : codes) {
    SCOPED_TRACE(code);
    // Cleared so that the 1 found afterwards comes from this call.
    SetLastError(0);
    uint8_t buf[16] = {};
    EXPECT_FALSE(Io(code, buf, sizeof buf, buf, sizeof buf));
    EXPECT_EQ(GetLastError(), 1u);
  }
  // Codes that need an input answer TRUE without one where the table says so.
  for (uint32_t code : {kSetAreas, kAddItem, kRemoveItem, kShow, kGetItem, kUpdateItem,
                        kSetLinkMode, kSetScreenColour}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(Io(code, nullptr, 0));
  }
  for (uint32_t code : {kLinkConfigure, kLinkSetTimeout, kSetSignal, kSetTime, kSetText,
                        kSetNmeaPort, kGetLinkMode, kGetWindow}) {
    SCOPED_TRACE(code);
    // kGetLinkMode takes no input; what it lacks here is room for its answer.
    EXPECT_FALSE(Io(code, nullptr, 0));
  }
}

TEST_F(Quickbar, ConnectionScreenDrawsProgressTextsAndColour) {
  // 320 x 240: x0 = 49, y0 = -2 in the window, which starts 23 rows down.
  const int32_t x0 = 49, y0 = -2 + kToolbarHeight;
  const uint32_t scheme = 1;
  ASSERT_TRUE(Io(kSetScreenColour, &scheme, 4));
  // The input is a 32-bit text id followed by UTF-16 characters, low byte first, with a closing
  // zero.
  std::vector<uint8_t> title(4);
  ce::put_le32(title.data(), 158);
  for (char16_t c : std::u16string(u"Connecté au PC") + u'\0') {
    title.push_back(uint8_t(c));
    title.push_back(uint8_t(c >> 8));
  }
  ASSERT_TRUE(Io(kSetText, title.data(), DWORD(title.size())));
  // Text id 0 is refused, although a proper "A" with its zero follows.
  const uint32_t zeroId[2] = {0, 0x41};
  EXPECT_FALSE(Io(kSetText, zeroId, 8));
  auto progress = [&](uint32_t p) {
    {
      // The progress is shared with the driver's threads. The inner block gives the lock back
      // before the wait, so a paint that needs it can finish.
      std::lock_guard lk(TB().unloadLock);
      TB().unload.progress = p;
    }
    // Changing the number alone asks for no painting.
    InvalidateRect(TB().connWindow, nullptr, FALSE);
    Settle();
  };
  const std::function<void()> show = [] { TB().ShowConnection(true); };
  // Runs the function on the strip's window thread. It has to be a send: the message carries a
  // pointer to a local, which must outlive the call.
  SendMessageW(TB().window, kMsgRun, 0, reinterpret_cast<LPARAM>(&show));
  const uint16_t blue = ce::rgb_to_565(0, 0, 255), clearing = ce::rgb_to_565(214, 239, 231);
  const uint16_t red = ce::rgb_to_565(255, 0, 0);
  // Both ends of the range, 0 and 100, show neither bar nor message; 99 is the last value that
  // does.
  struct Case {
    uint32_t progress;
    int32_t barEnd;  // last blue column + 1, x0-relative; 0 none
    bool message;
  } cases[] = {{50, 110, true}, {99, 202, true}, {0, 0, false}, {100, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    progress(c.progress);
    const int32_t barY = y0 + 198;
    if (c.barEnd) {
      EXPECT_EQ(Px(x0 + 18, barY), blue);
      // Together with the next check this fixes the bar's end to the pixel: for 50, column 109 is
      // blue and 110 is not.
      EXPECT_EQ(Px(x0 + c.barEnd - 1, barY), blue);
      EXPECT_NE(Px(x0 + c.barEnd, barY), blue);
    } else {
      EXPECT_EQ(Px(x0 + 100, barY), clearing);
    }
    // The message area: top y0 + 141 (139 in the window for y0 -2).
    int reds = 0;
    // Counts red pixels over the 200 by 50 area, so the check does not depend on where the letters
    // fall.
    for (int32_t y = y0 + 141; y < y0 + 191; ++y)
      for (int32_t x = x0 + 11; x < x0 + 211; ++x) reds += Px(x, y) == red;
    EXPECT_EQ(reds > 0, c.message);
    // With a message this corner may have any colour, so it is compared with itself; the clearing
    // colour is demanded just where no message shows.
    EXPECT_EQ(Px(x0 + 12, y0 + 141), c.message ? Px(x0 + 12, y0 + 141) : clearing);
    std::lock_guard lk(TB().drawnLock);
    EXPECT_EQ(TB().screenTexts[158], u"Connecté au PC");
    // Text 159 goes with the message, while the title set above stays through every case.
    EXPECT_EQ(TB().screenTexts.count(159), c.message ? 1u : 0u);
  }
  // Column 2 lies left of x0, so this is the colour around the panel.
  EXPECT_EQ(Px(2, 100), ce::rgb_to_565(132, 198, 189));
}

}  // namespace
