// The toolbar client against a logging "SHL0:" of the test's own: the
// requests and bytes it sends for titles, resets, the GPS indicator and
// the clock.
#include <gtest/gtest.h>

#include <ce/bytes.h>
#include <ce/files.h>
#include <ce/kernel.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <tuple>
#include <vector>

#include "items/toolbarclient.h"
#include "ovncomponenttable.h"
#include "ovndata.h"
#include "ovndataids.h"
#include "ovnldprecords.h"
#include "ovnmanager.h"

namespace {

using namespace toolbar_codes;

// One request as the driver received it, with its input bytes copied, so a test can read them
// after the client's own buffer is gone. The driver hook appends these to g_log in arrival order,
// and the tests compare the codes first and then decode the bytes at fixed little-endian offsets.
// Since the log is shared by the whole process, a test clears it before the step it wants to look
// at.
struct Request {
  DWORD code;
  std::vector<uint8_t> in;
};

// The handle of the latest open. The hook answers requests on this handle only, so a second open
// takes the log away from the first one.
HANDLE g_handle = nullptr;
std::vector<Request> g_log;
// While true, the driver fails kSetClock but still logs it, so refused attempts count as well.
bool g_refuseClock = false;
// The free area the driver reports. The title tests expect these same numbers back as the item's x
// (40) and width (150).
uint16_t g_areaLeft = 40;
uint16_t g_areaWidth = 150;

// Registers the driver once per process although every SetUp calls this. The hooks outlive each
// fixture, which is why they work on the globals and not on members of a test.
void InstallDriver() {
  static bool done = false;
  if (done) return;
  done = true;
  ce::DeviceIoHooks io{};
  io.close = [](HANDLE) {};
  ce::add_device_driver(
      u"SHL",
      [](LPCWSTR, DWORD, DWORD, DWORD, DWORD) -> HANDLE {
        return g_handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      },
      io,
      [](HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
         DWORD* returned, bool& handled) -> BOOL {
        // The assignment is also the return value: the request is marked as not handled and FALSE
        // is returned, with nothing logged.
        if (h != g_handle) return handled = false;
        const auto* bytes = static_cast<const uint8_t*>(in);
        // A null input is logged as an empty vector whatever size came with it, so the pointer is
        // never read.
        g_log.push_back({code, std::vector<uint8_t>(bytes, bytes + (in ? inSize : 0))});
        // The reply is two 16-bit values, left then width, and is written only if the caller's
        // buffer has room for all 4 bytes.
        if (code == kFreeArea && outSize >= 4) {
          auto* o = static_cast<uint8_t*>(out);
          ce::put_le16(o, g_areaLeft);
          ce::put_le16(o + 2, g_areaWidth);
          *returned = 4;
        }
        // Comes after the logging on purpose: the retry test counts the refused request too.
        if (code == kSetClock && g_refuseClock) return FALSE;
        return TRUE;
      });
}

// Reads four bytes without a bounds check, so the vector must hold at least at + 4 bytes.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return ce::get_le32(b.data() + at); }

// Gives the codes alone, so that one comparison checks the order and also that nothing extra was
// sent.
std::vector<DWORD> Codes() {
  std::vector<DWORD> out;
  for (const Request& r : g_log) out.push_back(r.code);
  return out;
}

class Toolbar : public ::testing::Test {
 protected:
  // The client is new for each test but the log and the refusal flag are not, so both are put back
  // before Open. Open itself must send no request: the title test expects kRemoveAll at index 0.
  void SetUp() override {
    InstallDriver();
    g_log.clear();
    g_refuseClock = false;
    ASSERT_TRUE(client.Open());
  }
  CToolbarClient client;
};

}  // namespace

TEST_F(Toolbar, TitleItemAsTheDriverReadsIt) {
  ASSERT_TRUE(client.SetTitle(u"A title of thirty characters!!"));
  ASSERT_EQ((std::vector<DWORD>{kRemoveAll, kSetMode, kFreeArea, kAddItem}), Codes());
  EXPECT_EQ(5u, U32(g_log[1].in, 0));
  // Refers into g_log and is valid only until the log is cleared or grows, so every check on it
  // comes before the next request.
  const std::vector<uint8_t>& item = g_log[3].in;
  ASSERT_EQ(kToolbarItemSize, item.size());
  EXPECT_EQ(1, ce::get_le16(&item[0]));
  EXPECT_EQ(40, ce::get_le16(&item[2])) << "x: the free area's left";
  EXPECT_EQ(150, ce::get_le16(&item[4])) << "width";
  EXPECT_EQ(2, item[6]);
  EXPECT_EQ(1u, U32(item, 8));
  EXPECT_EQ(1, item[12]) << "one run";
  EXPECT_EQ(0, item[13]);
  EXPECT_EQ(1, item[14]);
  EXPECT_EQ(24, item[15]) << "cut to 24 characters";
  EXPECT_EQ('A', item[16]);
  // Characters take two bytes from byte 16, so the 24th is at 16 + 46 = 62 and the byte closing
  // the run at 16 + 48 = 64.
  EXPECT_EQ('c', item[16 + 2 * 23]) << "the 24th character";
  EXPECT_EQ(1, item[16 + 48]) << "separator";
  for (size_t i = 108; i < kToolbarItemSize; ++i) ASSERT_EQ(0, item[i]) << i;

  g_log.clear();
  client.SetTitle(u"");
  // SetTitle sends the item last, so back() is the kAddItem request and byte 15 its run's length.
  EXPECT_EQ(0, g_log.back().in[15]) << "an empty title is a run of no characters";
}

// A block is the run count, then for each run its two look bytes, its length, its characters as
// 16-bit values and the count once more. "AB" and "C" thus take 1 + (3 + 4 + 1) + (3 + 2 + 1) = 15
// bytes.
TEST(ToolbarTextItem, RunsAreEncodedInOrderEachFollowedByTheCount) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::u16string, std::pair<uint8_t, uint8_t>>> runs;
    std::vector<uint8_t> block;
  };
  const std::u16string thirty(30, u'x');
  // Expected bytes for the thirty-character case: one run, look 1 and 4, length 24, then 24
  // two-byte characters and the closing count, 53 bytes in all.
  std::vector<uint8_t> cut = {1, 1, 4, 24};
  for (int i = 0; i < 24; ++i) cut.insert(cut.end(), {'x', 0});
  cut.push_back(1);
  const Case cases[] = {
      {"two runs",
       {{u"AB", {0, 1}}, {u"C", {2, 0}}},
       {0x02, 0x00, 0x01, 0x02, 0x41, 0x00, 0x42, 0x00, 0x02, 0x02, 0x00, 0x01, 0x43, 0x00, 0x02}},
      {"no runs", {}, {0x00}},
      {"thirty characters", {{thirty, {1, 4}}}, cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CToolbarTextItem item(10, 7, 100, 0);
    for (const auto& [text, look] : c.runs) item.AddRun(text.c_str(), look.first, look.second);
    // Larger than the greatest block, and filled from n so that a wrong length shows up as a
    // differing vector.
    uint8_t block[CToolbarTextItem::kMaxBlock + 64] = {};
    const size_t n = item.EncodeRuns(block);
    EXPECT_EQ(c.block, std::vector<uint8_t>(block, block + n));
  }
  // Five runs of 24 characters do not fit 255 bytes: four are sent.
  CToolbarTextItem full(0, 1, 200, 0);
  for (int i = 0; i < 5; ++i) full.AddRun(std::u16string(24, u'a').c_str(), 0, 0);
  uint8_t block[400] = {};
  // A full run takes 3 + 48 + 1 = 52 bytes. Four make 209 with the leading count; a fifth would
  // make 261, so it is left out whole, not shortened.
  EXPECT_EQ(1u + 4 * 52, full.EncodeRuns(block));
  EXPECT_EQ(4, block[0]);
  // A fifth run of 21 characters fills the block to its 255th byte; one of
  // 22 would pass it.
  for (const auto& [chars, runs, bytes] : {std::tuple{21u, 5, 255u}, std::tuple{22u, 4, 209u}}) {
    // After four full runs 46 bytes remain: 21 characters need 3 + 42 + 1 = 46 and end at 255,
    // while 22 need 48 and would end at 257.
    SCOPED_TRACE(chars);
    CToolbarTextItem edge(0, 1, 200, 0);
    for (int i = 0; i < 4; ++i) edge.AddRun(std::u16string(24, u'a').c_str(), 0, 0);
    edge.AddRun(std::u16string(chars, u'z').c_str(), 0, 0);
    uint8_t out[400] = {};
    ASSERT_EQ(bytes, edge.EncodeRuns(out));
    EXPECT_EQ(runs, out[0]);
    // The closing byte repeats the number of runs encoded, not the number added: with 22
    // characters five were added and both counts say 4.
    EXPECT_EQ(runs, out[bytes - 1]);
  }
  // A run keeps at most 47 characters; a null text is empty.
  CToolbarTextItem item(0, 1, 10, 0);
  // The limit of 47 applies to the stored text; the cut to 24 happens later, in EncodeRuns.
  EXPECT_EQ(47u, item.AddRun(std::u16string(60, u'b').c_str(), 0, 0).text.size());
  EXPECT_TRUE(item.AddRun(nullptr, 0, 0).text.empty());
  EXPECT_EQ(2u, item.RunCount());
}

TEST_F(Toolbar, ATwoRunTextItemIsPlacedAsItsRecord) {
  // The id is wider than its 16-bit field in the record: 0x10005 is sent as 5. The last two
  // arguments come out unchanged at bytes 620 and 624.
  CToolbarTextItem item(60, 0x10005, 80, 2, 0x1234, 1129);
  item.AddRun(u"12", 1, 0);
  item.AddRun(u"km", 2, 2);
  ASSERT_TRUE(client.AddTextItem(item));
  ASSERT_EQ((std::vector<DWORD>{kAddItem}), Codes());
  const std::vector<uint8_t>& r = g_log[0].in;
  ASSERT_EQ(kToolbarItemSize, r.size());
  EXPECT_EQ(5, ce::get_le16(&r[0])) << "the id's low 16 bits";
  EXPECT_EQ(60, ce::get_le16(&r[2]));
  EXPECT_EQ(80, ce::get_le16(&r[4]));
  EXPECT_EQ(2, r[6]) << "a text item";
  EXPECT_EQ(2u, U32(r, 8)) << "laid out from the right";
  // The count 2 stands at the front and after each run. The 2 before '1' is a length, and in the
  // second run look, length and closing count are all 2.
  const std::vector<uint8_t> block = {2, 1, 0, 2, '1', 0, '2', 0, 2, 2, 2, 2, 'k', 0, 'm', 0, 2};
  EXPECT_EQ(block, std::vector<uint8_t>(r.begin() + 12, r.begin() + 12 + block.size()));
  EXPECT_EQ(0x1234u, U32(r, 620));
  EXPECT_EQ(1129u, U32(r, 624));
  client.Close();
  EXPECT_FALSE(client.AddTextItem(item)) << "no handle";
}

TEST_F(Toolbar, ResetThenAnotherScreenShowsOnlyItsTitle) {
  client.SetTitle(u"List");
  g_log.clear();
  client.Reset();
  EXPECT_FALSE(client.TitleActive());
  ASSERT_EQ((std::vector<DWORD>{kRemoveAll, kSetMode}), Codes());
  // Reset leaves mode 7, where SetTitle had set mode 5.
  EXPECT_EQ(7u, U32(g_log[1].in, 0));
  g_log.clear();
  client.SetTitle(u"Map");
  const std::vector<DWORD> codes = Codes();
  // Exactly one item is added, so the title from before the reset is not sent again along with the
  // new one.
  EXPECT_EQ(1, std::count(codes.begin(), codes.end(), kAddItem));
  EXPECT_EQ('M', g_log.back().in[16]);
  g_log.clear();
  client.Close();
  // Close empties the toolbar and sends a one-byte kShowWindow before it gives up the handle;
  // after that SetTitle can only return false.
  ASSERT_EQ((std::vector<DWORD>{kRemoveAll, kShowWindow}), Codes());
  EXPECT_EQ(std::vector<uint8_t>{1}, g_log[1].in);
  EXPECT_FALSE(client.SetTitle(u"after close")) << "no handle: nothing sent";
}

// The level is highest around 95 to 100 and falls on both sides: 89 and 110 both give 4. The flag
// depends on the status alone, so "3D" with quality 0 shows level 0 with flag 1. "3X" shows that
// the whole status is compared, not just its first character.
TEST_F(Toolbar, IndicatorLevels) {
  struct Row {
    const char* status;
    uint8_t quality;
    uint32_t level;
    uint32_t flag;
  } rows[] = {
      {"3D", 95, 5, 1},  {"3D", 100, 5, 1}, {"3D", 110, 4, 1}, {"2D", 50, 1, 1},
      {"2D", 51, 2, 1},  {"3D", 82, 3, 1},  {"3D", 89, 4, 1},  {"3D", 0, 0, 1},
      {"3D", 255, 0, 1}, {"NA", 95, 0, 0},  {"3X", 95, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.status) + " " + std::to_string(r.quality));
    g_log.clear();
    client.OnDetailedPvt(r.status, r.quality);
    ASSERT_EQ(1u, g_log.size());
    EXPECT_EQ(kGpsLevel, g_log[0].code);
    EXPECT_EQ(r.level, U32(g_log[0].in, 0));
    EXPECT_EQ(r.flag, U32(g_log[0].in, 4));
  }
}

TEST_F(Toolbar, ClockSetOncePerFixAcquisition) {
  SYSTEMTIME t{};
  t.wYear = 2026;
  t.wMonth = 12;
  // Day of week and milliseconds are set to non-zero values so that the zeros found in the request
  // can only come from the client.
  t.wDayOfWeek = 5;
  t.wDay = 18;
  t.wHour = 15;
  t.wMinute = 4;
  t.wSecond = 33;
  t.wMilliseconds = 250;
  auto clocks = [] {
    return std::count_if(g_log.begin(), g_log.end(),
                         [](const Request& r) { return r.code == kSetClock; });
  };
  client.OnPvt(true, t);
  client.OnPvt(true, t);
  client.OnPvt(true, t);
  EXPECT_EQ(1, clocks());
  // Points into g_log, so it must be read before the next OnPvt, whose request may make the vector
  // move its elements.
  const std::vector<uint8_t>& sent = g_log[0].in;
  ASSERT_EQ(16u, sent.size());
  EXPECT_EQ(2026, ce::get_le16(&sent[0]));
  EXPECT_EQ(0, ce::get_le16(&sent[4])) << "day of week 0";
  EXPECT_EQ(33, sent[12]);
  EXPECT_EQ(0, ce::get_le16(&sent[14])) << "milliseconds 0";
  // Losing the fix sends nothing itself but arms the client again, so the next valid record sets
  // the clock a second time.
  client.OnPvt(false, t);
  client.OnPvt(true, t);
  EXPECT_EQ(2, clocks()) << "the fix came back";
  client.OnPvt(false, t);
  // Refused for one call only. That attempt is the third logged and the retry on the next valid
  // record the fourth; once accepted, a held fix sends no more.
  g_refuseClock = true;
  client.OnPvt(true, t);
  g_refuseClock = false;
  client.OnPvt(true, t);
  EXPECT_EQ(4, clocks()) << "a refused clock is tried again";
  client.OnPvt(true, t);
  EXPECT_EQ(4, clocks());
}

namespace {

// The least a manager needs here: each platform step reports 0, which lets Initialize succeed
// without a device.
class EngineManager : public ovnCManager {
 public:
  int32_t InitPlatform(const WCHAR*) override { return 0; }
  int32_t OnSetSavedSettingsPath(int32_t) override { return 0; }
  int32_t TerminatePlatform() override { return 0; }
  int32_t Configuration() override { return 0; }
};

// The position provider's two records, published as the provider does.
class Fixes : public ovnBCComponent {
 public:
  // Answers only for the two record ids it publishes; for other ids there is no data.
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    if (id == LDP_PVT_DATA_ID) return &m_pvt;
    if (id == LDP_DETAILED_PVT_DATA_ID) return &m_detailed;
    return nullptr;
  }
  void Detailed(const char* status, uint8_t quality) {
    ovnDetailedPVTData_t d;
    // Copies two characters and the terminating zero, so the status must be at least two
    // characters long.
    std::memcpy(d.m_szStatus, status, 3);
    d.m_nQuality = quality;
    // Stored before publishing, so that a subscriber called from Publish loads the new record and
    // not the one before.
    m_detailed.Store(d);
    Publish(LDP_DETAILED_PVT_DATA_ID);
  }
  // The minute marks the record: the test reads it back from the clock request to tell which fix
  // set the clock.
  void Fix(int32_t state, uint8_t minute) {
    ovnPVTData_t p;
    p.m_Position.m_nFixState = state;
    p.m_Time.m_nYear = 2026;
    p.m_Time.m_nMonth = 12;
    p.m_Time.m_nDay = 18;
    p.m_Time.m_nHour = 15;
    p.m_Time.m_nMinute = minute;
    m_pvt.Store(p);
    Publish(LDP_PVT_DATA_ID);
  }

 private:
  ovnCData<ovnPVTData_t> m_pvt{LDP_PVT_DATA_ID};
  ovnCData<ovnDetailedPVTData_t> m_detailed{LDP_DETAILED_PVT_DATA_ID};
};

}  // namespace

TEST_F(Toolbar, ThePositionProvidersRecordsDriveTheIndicatorAndTheClock) {
  CToolbarPositionConsumer absent(client);
  EXPECT_FALSE(absent.Start()) << "no engine: no provider to follow";

  EngineManager manager;
  // The entry with a null component ends the table. The table is put in place before Initialize
  // and stays until the manager has terminated.
  ovnComponentEntry_t table[2] = {{OVN_OWNER_LDP, new Fixes()}, {0, nullptr}};
  g_pComponentTable = table;
  ASSERT_EQ(ovnCManager::Initialize(&manager, nullptr), 0);
  auto* fixes = static_cast<Fixes*>(table[0].m_pComponent);
  {
    // The inner block ends the consumer's life before the manager and the table go away.
    CToolbarPositionConsumer consumer(client);
    ASSERT_TRUE(consumer.Start());
    // Cleared after Start because a new subscription is handed the current record at once, which
    // would otherwise be counted.
    g_log.clear();
    fixes->Detailed("3D", 95);
    fixes->Detailed("NA", 95);
    ASSERT_EQ((std::vector<DWORD>{kGpsLevel, kGpsLevel}), Codes());
    EXPECT_EQ(5u, U32(g_log[0].in, 0));
    EXPECT_EQ(1u, U32(g_log[0].in, 4));
    EXPECT_EQ(0u, U32(g_log[1].in, 0));
    EXPECT_EQ(0u, U32(g_log[1].in, 4));
    g_log.clear();
    // Acquired, held, lost, acquired again: the clock is set twice, each
    // time from the record that brought the fix.
    fixes->Fix(OVN_FIX_STATE_VALID, 4);
    fixes->Fix(OVN_FIX_STATE_VALID, 5);
    fixes->Fix(OVN_FIX_STATE_LOST, 6);
    fixes->Fix(OVN_FIX_STATE_VALID, 7);
    // Of minutes 4, 5, 6 and 7 only 4 and 7 set the clock: 5 finds the fix held, and 6 reports it
    // lost, which sends no request.
    ASSERT_EQ((std::vector<DWORD>{kSetClock, kSetClock}), Codes());
    EXPECT_EQ(4, ce::get_le16(&g_log[0].in[10]));
    EXPECT_EQ(7, ce::get_le16(&g_log[1].in[10]));
    consumer.Stop();
    g_log.clear();
    fixes->Detailed("3D", 95);
    EXPECT_TRUE(g_log.empty()) << "stopped: no longer subscribed";
  }
  ovnCManager::Terminate(&manager);
  g_pComponentTable = nullptr;
}

TEST_F(Toolbar, AnIconItemCarriesItsPixelsFromByte108) {
  CToolbarIconItem icon;
  icon.header.Init(200, 0x20009, 16, 0, 0x55, 1134);
  // Each pixel has its own value, so a shifted or swapped row would be noticed.
  for (int i = 0; i < 256; ++i) icon.pixels[i] = static_cast<uint16_t>(0x7C00 + i);
  ASSERT_TRUE(client.AddIconItem(icon));
  ASSERT_EQ((std::vector<DWORD>{kAddItem}), Codes());
  const std::vector<uint8_t>& r = g_log[0].in;
  ASSERT_EQ(kToolbarItemSize, r.size());
  EXPECT_EQ(9, ce::get_le16(&r[0]));
  EXPECT_EQ(200, ce::get_le16(&r[2]));
  EXPECT_EQ(16, ce::get_le16(&r[4]));
  EXPECT_EQ(1, r[6]) << "an icon item";
  EXPECT_EQ(0x7C00, ce::get_le16(&r[108])) << "top left pixel";
  // A row is 16 pixels of two bytes, so the second starts 32 bytes on. All 256 take 512 bytes and
  // end at 620, where the next field begins.
  EXPECT_EQ(0x7C00 + 16, ce::get_le16(&r[108 + 32])) << "second row";
  EXPECT_EQ(0x7C00 + 255, ce::get_le16(&r[108 + 510])) << "bottom right pixel";
  EXPECT_EQ(0x55u, U32(r, 620));
  EXPECT_EQ(1134u, U32(r, 624));
}

TEST_F(Toolbar, ModeShowHideAndFreeAreaRequests) {
  EXPECT_TRUE(client.SetMode(5));
  EXPECT_TRUE(client.ShowToolbar(0));
  EXPECT_TRUE(client.HideToolbar());
  EXPECT_TRUE(client.ClearItems());
  // Show and hide share one code and differ only in their single byte: ShowToolbar(0) sends 0 and
  // HideToolbar sends 2.
  ASSERT_EQ((std::vector<DWORD>{kSetMode, kShowWindow, kShowWindow, kRemoveAll}), Codes());
  EXPECT_EQ(5u, U32(g_log[0].in, 0));
  EXPECT_EQ(std::vector<uint8_t>{0}, g_log[1].in) << "0 hides like HideToolbar";
  EXPECT_EQ(std::vector<uint8_t>{2}, g_log[2].in);
  uint8_t areas[32] = {};
  // In and out: the buffer's size going in, the number of bytes filled coming out. It therefore
  // has to be set again before the second call.
  DWORD size = sizeof areas;
  ASSERT_TRUE(client.GetFreeAreas(areas, size));
  EXPECT_EQ(4u, size) << "the bytes the driver returned";
  EXPECT_EQ(40, ce::get_le16(areas));
  client.Close();
  size = sizeof areas;
  EXPECT_FALSE(client.GetFreeAreas(areas, size));
  EXPECT_FALSE(client.SetMode(7));
}

// A driver library that is not on the disk: the registration fails and the
// client is left without a handle rather than with the old one.
TEST_F(Toolbar, AFailedRegistrationLeavesNoHandle) {
  // The device root is shared by the process, so it is put back at the end for the tests that
  // follow.
  const std::string saved = ce::device_root();
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("toolbar_reg_" + std::to_string(getpid()));
  // The root is left empty, so the library cannot be found. The process id in its name keeps test
  // runs at the same time apart.
  std::filesystem::create_directories(root);
  ce::set_device_root(root.string());
  EXPECT_FALSE(client.RegisterAndOpen());
  const char sentence[] = "$GPGGA\r\n";
  // SetUp had opened the client, so a failing Write shows that the earlier handle was dropped. The
  // length leaves out the terminating zero.
  EXPECT_FALSE(client.Write(sentence, sizeof sentence - 1)) << "no handle after the failure";
  ce::set_device_root(saved);
  std::filesystem::remove_all(root);
}

TEST(ToolbarLibrary, CopiedIntoTheObjectStore) {
  const std::string saved = ce::device_root();
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("toolbar_copy_" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "HDD" / "App");
  std::filesystem::create_directories(root / "Windows");
  ce::set_device_root(root.string());
  EXPECT_FALSE(CopyToObjectStore(u"\\HDD\\App\\Quickbar.dll", u"\\Windows\\Quickbar.dll"))
      << "no source";
  { std::ofstream(root / "HDD" / "App" / "Quickbar.dll") << "library bytes"; }
  { std::ofstream(root / "Windows" / "Quickbar.dll") << "old"; }
  // Both files were written in blocks of their own, so their streams are closed and the bytes are
  // on disk before the copy starts.
  EXPECT_TRUE(CopyToObjectStore(u"\\HDD\\App\\Quickbar.dll", u"\\Windows\\Quickbar.dll"));
  std::ifstream copied(root / "Windows" / "Quickbar.dll");
  std::string text((std::istreambuf_iterator<char>(copied)), std::istreambuf_iterator<char>());
  EXPECT_EQ("library bytes", text) << "an existing target is replaced";
  ce::set_device_root(saved);
  std::filesystem::remove_all(root);
}
