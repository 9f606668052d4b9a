// The media information screen: size, duration and coordinate texts, the
// rename of the file and its record, and the screen over a real catalogue
// taking the navigation program's whole answers only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

#include "ce/cardmount.h"
#include "ce/uiscript.h"
#include "photoview/mediainfodlg.h"
#include "support/pvfixture.h"
#include "support/videofixture.h"

namespace {

TEST(MediaInfoTexts, SizesDurationsAndCoordinates) {
  // Kilobytes are cut to whole numbers, so 1023 bytes give 0KB; from 1048576 on the text is in
  // megabytes with one decimal. 943718 is just under nine tenths of 1048576, so rounding would
  // turn the last text into 10.9M.
  struct Size {
    int32_t bytes;
    const char16_t* text;
  } sizes[] = {{0, u"0KB"},          {1023, u"0KB"},
               {1048575, u"1023KB"}, {1048576, u"1.0M"},
               {1572864, u"1.5M"},   {10 * 1048576 + 943718, u"10.8M"}};  // the tenth truncated
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.bytes);
    WCHAR out[32];
    PvSizeText(s.bytes, out, 32);
    EXPECT_EQ(std::u16string(out), s.text);
  }
  // Part seconds are dropped, and the hours appear only from 3600000 on. 3725000 is 3725 seconds:
  // 1 hour, 2 minutes and 5 seconds.
  struct Duration {
    int32_t ms;
    const char16_t* text;
  } durations[] = {{0, u"00:00"},
                   {59000, u"00:59"},
                   {3599999, u"59:59"},
                   {3600000, u"01:00:00"},
                   {3725000, u"01:02:05"}};
  for (const Duration& d : durations) {
    SCOPED_TRACE(d.ms);
    WCHAR out[32];
    PvDurationText(d.ms, out, 32);
    EXPECT_EQ(std::u16string(out), d.text);
  }
  // Values are seconds of arc, and the limits are 90 * 3600 and 180 * 3600, themselves still
  // accepted. 163800 is 45 * 3600 with 1800 left over, or 30 minutes. The sign is dropped, so
  // -263700 reads as 73 degrees 15 minutes.
  struct Coordinate {
    int32_t v, limit;
    bool ok;
    const char16_t* text;
  } coordinates[] = {{0, 324000, true, u"000\u00B000'00\""},
                     {163800, 324000, true, u"045\u00B030'00\""},
                     {-263700, 648000, true, u"073\u00B015'00\""},
                     {324000, 324000, true, u"090\u00B000'00\""},
                     {327600, 324000, false, u""},
                     {-648001, 648000, false, u""}};
  for (const Coordinate& c : coordinates) {
    SCOPED_TRACE(c.v);
    // Filled beforehand, so the empty text of a refused value shows that the call cleared the
    // buffer.
    WCHAR out[50] = u"junk";
    EXPECT_EQ(PvCoordinateText(c.v, c.limit, out, 50), c.ok);
    EXPECT_EQ(std::u16string(out), c.text);
  }
}

class Info : public pvtest::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    source_ = std::make_unique<MediaRecordQuerySource>(nullptr, 5, 1, 0, nullptr, nullptr, 1);
  }
  // The read-only switch and PvState are global and would carry over into the next test. PvState
  // refers to the library's client, so it is emptied before the library is taken down.
  void TearDown() override {
    ce::set_card_read_only(false);
    PvState() = PvLibraryState{};
    list_.reset();
    source_.reset();
    LibraryTest::TearDown();
  }
  // Called by each test after it has added its photos, so that the query finds them.
  void Open() {
    list_ = std::make_unique<PvMediaQueryList>(client_.get(), source_.get());
    ASSERT_EQ(list_->Open(), 1);
  }
  // Gives the first row whose path contains the fragment, or -1. Paths come back in lower case, so
  // the fragment has to be in lower case too. Where two paths contain it, the order of the list
  // decides.
  int32_t IndexOf(const char16_t* fragment) {
    for (int32_t i = 0; i < list_->GetCount(); ++i) {
      // Cleared on each pass, so a failed read leaves an empty text and not the path of the row
      // before.
      WCHAR path[260] = {};
      list_->GetItemText(i, 0, path, 260);
      if (std::u16string(path).find(fragment) != std::u16string::npos) return i;
    }
    return -1;
  }
  std::unique_ptr<MediaRecordQuerySource> source_;
  std::unique_ptr<PvMediaQueryList> list_;
};

// Only the last extension is kept: a.b.jpg renamed to c becomes c.jpg, not c.b.jpg. The result is
// 0 on success; with 329 the old file stays where it was.
TEST_F(Info, RenameKeepsTheExtensionAndMovesTheRecordWithTheFile) {
  AddPhoto("a.b.jpg", pvtest::Photo(32, 24, 1));
  AddPhoto("taken.jpg", pvtest::Photo(32, 24, 2));
  Open();
  const int32_t i = IndexOf(u"a.b.jpg");
  ASSERT_GE(i, 0);
  const int32_t id = list_->GetItemId(i);
  EXPECT_EQ(PvRenameMedia(list_.get(), i, u"taken"), 329u) << "the target exists";
  EXPECT_TRUE(std::filesystem::exists(root_->path() / "HDD" / "DCIM" / "a.b.jpg"));
  EXPECT_EQ(PvRenameMedia(list_.get(), i, u"c"), 0u);
  EXPECT_FALSE(std::filesystem::exists(root_->path() / "HDD" / "DCIM" / "a.b.jpg"));
  EXPECT_TRUE(std::filesystem::exists(root_->path() / "HDD" / "DCIM" / "c.jpg"));
  WCHAR path[260] = {};
  ASSERT_TRUE(list_->GetItemText(id, 1, path, 260));
  EXPECT_EQ(std::u16string(path).substr(std::u16string(path).rfind(u'\\') + 1), u"c.jpg");
  // The file goes without the library being told, so its record is still listed and the next
  // rename fails on the disk.
  std::filesystem::remove(root_->path() / "HDD" / "DCIM" / "c.jpg");
  EXPECT_EQ(PvRenameMedia(list_.get(), list_->GetIndexOfId(id), u"d"), 328u) << "file gone";
}

// Answers the rename question at once with a fixed name, so no dialog waits for a user, and
// collects the message ids for the test to check. The name buffer needs room for eight characters,
// the zero included.
class ScriptedInfo : public MediaInfoDlg {
 public:
  using MediaInfoDlg::MediaInfoDlg;
  INT_PTR RunRename(WCHAR* name, const WCHAR*) override {
    SysWcsCopy(name, u"renamed");
    return 1;
  }
  void Tell(UINT text) override { told.push_back(text); }
  std::vector<UINT> told;
};

TEST_F(Info, TheScreenShowsThePanelAndTakesWholeAnswersOfTheNavigationProgramOnly) {
  AddPhoto("IMG_0001.jpg", pvtest::Photo(64, 48, 1));
  Open();
  HMODULE reskit = LoadLibraryW(u"ReskitTest.dll");
  ASSERT_NE(reskit, nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = u"NavInfoWindow";
  RegisterClassW(&wc);
  HWND nav =
      CreateWindowExW(0, u"NavInfoWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  pvtest::NoteLink link;
  link.navigation = nav;
  PvState() = PvLibraryState{reskit, manager_, client_.get(), nullptr, &link};
  PvMediaInfo info{};
  info.width = 64, info.height = 48, info.bitsPerPixel = 24, info.fileSize = 1048576;
  ScriptedInfo screen(list_.get(), 0, reskit, nullptr, info, 1);
  std::u16string before, wrongSender, shortRecord, after;
  // Starts at -1, so a script that never reached the button can be told from a button that is off.
  // The plain numbers and texts around it are read only after the join.
  std::atomic<int> mapOn{-1};
  int32_t line = 0, positionLine = 0, nameBottom = 0, detailsLine = 0, coordBottom = 0;
  int32_t coordTop = 0, positionBottom = 0, detailsBottom = 0, panelTop = 0;
  // DoModal holds the test's own thread until the screen closes, so a second thread has to play
  // both the user and the navigation program.
  std::thread script([&] {
    HWND w = nullptr;
    // At most 2000 waits of 5 ms, about ten seconds, for the dialog to appear.
    for (int i = 0; i < 2000 && !w; ++i) {
      if (!UiOpenDialogs().empty()) w = UiOpenDialogs().back();
      if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ce::wait_ui_idle(5000);
    if (!w) return;
    before = screen.Coordinates()->LatitudeText();
    uint8_t record[704] = {};
    const double latitude = 45.5, longitude = -73.25;
    // The record begins with latitude and longitude as doubles. They are copied in, since a byte
    // array need not be aligned for a double.
    std::memcpy(record, &latitude, 8);
    std::memcpy(record + 8, &longitude, 8);
    COPYDATASTRUCT cds{kNavAnswerItemInfo, 704, record};
    // WPARAM names the sender, here the dialog itself, so the record is ignored although it is
    // complete. SendMessage returns only once the message is handled, so the text can be read
    // straight away.
    SendMessageW(w, WM_COPYDATA, reinterpret_cast<WPARAM>(w), LPARAM(&cds));
    wrongSender = screen.Coordinates()->LatitudeText();
    // 48 bytes still cover both coordinates, yet the answer is refused: it has to be the whole
    // 704.
    cds.cbData = 48;
    SendMessageW(w, WM_COPYDATA, reinterpret_cast<WPARAM>(nav), LPARAM(&cds));
    shortRecord = screen.Coordinates()->LatitudeText();
    cds.cbData = 704;
    SendMessageW(w, WM_COPYDATA, reinterpret_cast<WPARAM>(nav), LPARAM(&cds));
    after = screen.Coordinates()->LatitudeText();
    mapOn = screen.MapButton()->IsEnabled();
    pvtest::Snapshot("media-info");
    // Each caption's line (at its foot) below the box above it, which is
    // drawn over it; the panel below "Details".
    line = screen.CaptionLineHeight();
    const TransLabel* position = screen.PositionCaption();
    const TransLabel* details = screen.DetailsCaption();
    const TransButton* name = screen.NameButton();
    const CoordLabel* coord = screen.Coordinates();
    positionLine = position->GetTop() + position->GetHeight() - line;
    nameBottom = name->GetTop() + name->GetHeight();
    detailsLine = details->GetTop() + details->GetHeight() - line;
    coordBottom = coord->GetTop() + coord->GetHeight();
    coordTop = coord->GetTop();
    positionBottom = position->GetTop() + position->GetHeight();
    detailsBottom = details->GetTop() + details->GetHeight();
    RECT panel{};
    // The panel is a window of its own and this gives screen coordinates. Taking off the dialog's
    // client origin makes its top comparable with the controls' GetTop.
    GetWindowRect(screen.Panel()->GetHandle(), &panel);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    panelTop = panel.top - origin.y;
    // The name button renames the file.
    SendMessageW(w, WM_KEYDOWN, VK_UP, 0);  // from back to name
    SendMessageW(w, WM_KEYDOWN, VK_RETURN, 0);
    // Sent last, because it closes the screen and lets DoModal return.
    SendMessageW(w, WM_KEYDOWN, VK_BACK, 0);
  });
  const INT_PTR r = screen.DoModal(reskit, kUiDialogTemplate, nullptr);
  script.join();
  EXPECT_EQ(r, 1);
  EXPECT_EQ(before, u"") << "no position yet";
  EXPECT_EQ(wrongSender, u"");
  EXPECT_EQ(shortRecord, u"");
  EXPECT_EQ(after, u"045\u00B030'00\"");
  EXPECT_EQ(mapOn, 1);
  EXPECT_EQ(link.requests, (std::vector<int32_t>{kNavRequestCount, kNavRequestItemInfo}));
  EXPECT_EQ(screen.Panel()->Count(), 5);
  EXPECT_GT(line, 0);
  EXPECT_GE(positionLine, nameBottom) << "\"Position\" under the name's box";
  EXPECT_GE(coordTop, positionBottom);
  EXPECT_GE(detailsLine, coordBottom) << "\"Details\" under the coordinates' box";
  EXPECT_GE(panelTop, detailsBottom);
  // A failed rename would have left a message here.
  EXPECT_TRUE(screen.told.empty());
  EXPECT_TRUE(std::filesystem::exists(root_->path() / "HDD" / "DCIM" / "renamed.jpg"));
  DestroyWindow(nav);
  UnregisterClassW(u"NavInfoWindow", nullptr);
  FreeLibrary(reskit);
}

// A photo that carries its own position has its map button on, also when
// the navigation program answers that it is attached to nothing; one
// without a position keeps it off on that answer.
TEST_F(Info, APhotoWithItsOwnPositionCanBeShownOnTheMapUnattached) {
  const int32_t placed = AddPhoto("placed.jpg", pvtest::Photo(64, 48, 1));
  AddPhoto("unplaced.jpg", pvtest::Photo(64, 48, 2));
  auto set = SysCompEntry<MediaLibSetMediaValueFn>(lib_, kMediaLibSetMediaValue);
  // Seconds of arc again: 169194 and 28782. They are stored before the list opens, so the screen
  // finds them in the record.
  const int32_t latitude = 46 * 3600 + 59 * 60 + 54, longitude = 7 * 3600 + 59 * 60 + 42;
  ASSERT_EQ(set(lib_, placed, 0xFF04, &latitude, 4), 0);
  ASSERT_EQ(set(lib_, placed, 0xFF03, &longitude, 4), 0);
  Open();
  HMODULE reskit = LoadLibraryW(u"ReskitTest.dll");
  ASSERT_NE(reskit, nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = u"NavInfoWindow";
  RegisterClassW(&wc);
  HWND nav =
      CreateWindowExW(0, u"NavInfoWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  struct Case {
    const char16_t* file;
    int expected;
  } cases[] = {{u"placed", 1}, {u"unplaced", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected ? "placed" : "unplaced");
    // Lives for one pass only, so PvState is filled afresh with the new link before each screen is
    // made.
    pvtest::NoteLink link;
    link.navigation = nav;
    PvState() = PvLibraryState{reskit, manager_, client_.get(), nullptr, &link};
    PvMediaInfo info{};
    info.width = 64, info.height = 48, info.bitsPerPixel = 24;
    const int32_t index = IndexOf(c.file);
    ASSERT_GE(index, 0);
    ScriptedInfo screen(list_.get(), index, reskit, nullptr, info, 1);
    // Read before and after the answer, since a count of 0 must neither switch off the button of
    // the placed photo nor switch on the other's.
    std::atomic<int> atStart{-1}, afterAnswer{-1};
    std::thread script([&] {
      HWND w = nullptr;
      for (int i = 0; i < 2000 && !w; ++i) {
        if (!UiOpenDialogs().empty()) w = UiOpenDialogs().back();
        if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ce::wait_ui_idle(5000);
      if (!w) return;
      atStart = screen.MapButton()->IsEnabled();
      int32_t none = 0;
      COPYDATASTRUCT cds{kNavAnswerCount, 4, &none};
      SendMessageW(w, WM_COPYDATA, reinterpret_cast<WPARAM>(nav), LPARAM(&cds));
      afterAnswer = screen.MapButton()->IsEnabled();
      SendMessageW(w, WM_KEYDOWN, VK_BACK, 0);
    });
    screen.DoModal(reskit, kUiDialogTemplate, nullptr);
    script.join();
    EXPECT_EQ(atStart, c.expected);
    EXPECT_EQ(afterAnswer, c.expected);
  }
  // PvState still points to the last pass's link, which is gone by now, so it is emptied before
  // the window and the library follow.
  PvState() = PvLibraryState{};
  DestroyWindow(nav);
  UnregisterClassW(u"NavInfoWindow", nullptr);
  FreeLibrary(reskit);
}

}  // namespace
