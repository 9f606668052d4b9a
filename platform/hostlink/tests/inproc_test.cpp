// The broker hosted in process (no CEHOST): the power model and its
// notification queues, suspend and resume, reboot requests, "PWR1:",
// "UPD0:" and the platform's key lock, the card switch, and the calls that answer for a program
// alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/deviceio.h"
#include "ce/files.h"
#include "ce/hostlink.h"
#include "ce/locale.h"
#include "ce/msgqueue.h"
#include "ce/process.h"
#include "ce/sysinfo.h"
#include "cetest/deviceroot.h"
#include "window_table.h"

namespace {

using ce::hostlink::control;

// Polls with a timeout of 0, so an empty queue gives back the zeroed record at once. The tests
// read Message 0 as "nothing arrived", which also means that a record has to be in the queue
// before this is called.
POWER_BROADCAST read_record(HANDLE q, POWER_BROADCAST_POWER_INFO* info = nullptr) {
  uint8_t buf[256];
  DWORD n = 0, flags = 0;
  POWER_BROADCAST pb{};
  if (!ReadMsgQueue(q, buf, sizeof buf, &n, 0, &flags)) return pb;
  // The header is three DWORDs, 12 bytes, and the payload follows it directly. The info part is
  // copied only when the bytes read cover it, so a record without a payload leaves the caller's
  // info as it was.
  std::memcpy(&pb, buf, 12);
  if (info && n >= 12 + sizeof *info) std::memcpy(info, buf + 12, sizeof *info);
  return pb;
}

HANDLE make_queue(const char16_t* name) {
  // The test holds the read end. ALLOW_BROKEN lets the queue live while nobody holds the write
  // end, 0 sets no limit on the number of messages, and 256 matches the buffer in read_record.
  MSGQUEUEOPTIONS o{sizeof o, MSGQUEUE_ALLOW_BROKEN, 0, 256, TRUE};
  return CreateMsgQueue(name, &o);
}

TEST(BrokerInProcess, PowerFiguresFollowTheModel) {
  EXPECT_FALSE(ce::hostlink::under_daemon());
  SYSTEM_POWER_STATUS_EX2 s;
  // A size one byte short of the structure has to give 0.
  EXPECT_EQ(GetSystemPowerStatusEx2(&s, sizeof s - 1, TRUE), 0u);
  struct Case {
    const char* legend;
    // A request changes one part of the model and the rest carries over, so the order of the rows
    // matters: "on battery" sends no level and still expects the 40 that "charging" set.
    std::vector<std::string> request;
    // The flag is a set of bits: 1 high, 2 low, 4 critical, 8 charging. At 40 percent on AC that
    // is 8 + 1 = 9, and without AC the same level gives 1.
    BYTE ac, flag, percent;
  } cases[] = {
      {"full on AC", {"battery", "100"}, 1, 1, 100}, {"charging", {"battery", "40"}, 1, 9, 40},
      {"on battery", {"ac", "off"}, 0, 1, 40},       {"low", {"battery", "20"}, 0, 2, 20},
      {"critical", {"battery", "5"}, 0, 4, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ASSERT_EQ(control(c.request)[0], "ok");
    // Success is the number of bytes filled in, here the whole structure of 56, not a plain TRUE.
    ASSERT_EQ(GetSystemPowerStatusEx2(&s, sizeof s, TRUE), 56u);
    EXPECT_EQ(s.ACLineStatus, c.ac);
    EXPECT_EQ(s.BatteryFlag, c.flag);
    EXPECT_EQ(s.BatteryLifePercent, c.percent);
  }
  EXPECT_EQ(control({"battery", "-1"})[0], "err");
  EXPECT_EQ(control({"ac", "maybe"})[0], "err");
  // The model outlives this test in the process, so it is put back to AC and full. The queue test
  // that follows changes the battery alone and expects an AC status of 1.
  control({"ac", "on"});
  control({"battery", "100"});
}

TEST(BrokerInProcess, PowerChangesAndResumeReachTheQueuesThatAskedForThem) {
  HANDLE q = make_queue(u"PowerQueueTest");
  HANDLE only_resume = make_queue(u"ResumeOnly");
  // The two masks differ by PBT_POWERINFOCHANGE, so one battery change must reach q and pass
  // only_resume by.
  HANDLE n1 = RequestPowerNotifications(q, PBT_RESUME | PBT_POWERINFOCHANGE);
  HANDLE n2 = RequestPowerNotifications(only_resume, PBT_RESUME);
  ASSERT_TRUE(n1 && n2);
  ASSERT_EQ(control({"battery", "30"})[0], "ok");
  POWER_BROADCAST_POWER_INFO info{};
  POWER_BROADCAST pb = read_record(q, &info);
  EXPECT_EQ(pb.Message, PBT_POWERINFOCHANGE);
  // Length counts the payload without the 12-byte header: five DWORDs and five bytes make 25,
  // padded to 28.
  EXPECT_EQ(pb.Length, 28u);
  EXPECT_EQ(info.bBatteryLifePercent, 30);
  EXPECT_EQ(info.bACLineStatus, 1);
  EXPECT_EQ(read_record(only_resume).Message, 0u);  // not asked for

  // Suspend holds its caller until resume; other threads run on.
  std::atomic<bool> back{false};
  // The call does not return while the device is suspended, so it needs a thread of its own; this
  // one must stay free to send the resume.
  std::thread sleeper([&] {
    EXPECT_EQ(SetSystemPowerState(nullptr, POWER_STATE_SUSPEND, POWER_FORCE), 0u);
    back = true;
  });
  // The pause gives the sleeper time to get into the call, so that the resume below meets a
  // suspended device.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(back);
  ASSERT_EQ(control({"resume"})[0], "ok");
  sleeper.join();
  EXPECT_TRUE(back);
  // This is the first record since the battery change was read: q's mask holds no suspend notice,
  // so the resume comes straight after it.
  EXPECT_EQ(read_record(q).Message, PBT_RESUME);
  EXPECT_EQ(read_record(only_resume).Message, PBT_RESUME);

  EXPECT_EQ(StopPowerNotifications(n1), 0u);
  // The first stop used the handle up, so a second one must report an error.
  EXPECT_NE(StopPowerNotifications(n1), 0u);
  // A real change of level, from 30 to 100, that q would have been told of before the stop. It
  // also leaves the battery full for later tests.
  control({"battery", "100"});
  EXPECT_EQ(read_record(q).Message, 0u);
  StopPowerNotifications(n2);
  CloseMsgQueue(q);
  CloseMsgQueue(only_resume);

  // An unnamed queue cannot be found again: refused.
  MSGQUEUEOPTIONS o{sizeof o, 0, 0, 256, TRUE};
  // Creating the queue without a name is allowed; it is the request for notifications below that
  // fails.
  HANDLE unnamed = CreateMsgQueue(nullptr, &o);
  EXPECT_EQ(RequestPowerNotifications(unnamed, PBT_RESUME), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseMsgQueue(unnamed);
}

TEST(BrokerInProcess, RebootRequestsAreCountedWithTheirReason) {
  // The reply is "ok", the count and the reason. The count runs on for the whole process, so the
  // test compares it with the earlier figure and does not expect a fixed number.
  auto before = control({"reboots"});
  ASSERT_EQ(before.size(), 3u);
  EXPECT_TRUE(KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr));
  auto after = control({"reboots"});
  EXPECT_EQ(std::stoi(after[1]), std::stoi(before[1]) + 1);
  EXPECT_NE(after[2].find("KernelIoControl"), std::string::npos);
  EXPECT_FALSE(KernelIoControl(0x01010000u, nullptr, 0, nullptr, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(BrokerInProcess, PlatformKeyLockIsTheDevices) {
  // out starts at 7 so that the 0 expected below can only come from the call having written it.
  uint32_t value = 0, out = 7;
  DWORD got = 0;
  ASSERT_TRUE(KernelIoControl(IOCTL_HAL_KEY_LOCK, &value, 4, &out, 4, &got));
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(got, 4u);
  // The broker's figure runs opposite to the value passed in: a value of 0 reads back as "1", and
  // a value of 1 as "0".
  EXPECT_EQ(control({"keylock"}), (std::vector<std::string>{"ok", "1"}));
  value = 1;
  ASSERT_TRUE(KernelIoControl(IOCTL_HAL_KEY_LOCK, &value, 4, nullptr, 0, nullptr));
  EXPECT_EQ(control({"keylock"})[1], "0");
  // Without its value the request changes nothing.
  EXPECT_FALSE(KernelIoControl(IOCTL_HAL_KEY_LOCK, nullptr, 0, nullptr, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(control({"keylock"})[1], "0");
}

TEST(BrokerInProcess, UpdateDriverCountdownRunsOnlyWhileOn) {
  // With the virtual clock the countdown moves by exact milliseconds and the test waits for
  // nothing. It is switched on before the driver is opened and off again at the end, so later
  // tests run on real time.
  ce::virtual_clock_enable(1000);
  HANDLE u =
      CreateFileW(u"UPD0:", GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(u, INVALID_HANDLE_VALUE);
  // Of the codes used here, 0xF23A38CC alone takes input, the period as a 4-byte count of seconds;
  // the others are sent with no buffer at all.
  auto call = [&](DWORD code, uint32_t seconds = 0) {
    return DeviceIoControl(u, code, code == 0xF23A38CCu ? &seconds : nullptr,
                           code == 0xF23A38CCu ? 4 : 0, nullptr, 0, nullptr, nullptr) != FALSE;
  };
  // Each step: a request (0 for none), the clock moved after it, then the
  // driver's state: on, period, restarts, milliseconds left, power-offs.
  struct Step {
    const char* legend;
    DWORD code;
    uint32_t seconds;
    uint64_t advance;
    std::vector<std::string> state;
  } steps[] = {
      {"off at first", 0, 0, 0, {"ok", "0", "0", "0", "0", "0"}},
      {"period set", 0xF23A38CCu, 30, 5000, {"ok", "0", "30", "0", "30000", "0"}},
      {"on: it runs", 0xF23A38C4u, 0, 5000, {"ok", "1", "30", "0", "25000", "0"}},
      {"off: it stands", 0xF23A38C8u, 0, 9000, {"ok", "0", "30", "0", "25000", "0"}},
      {"on again", 0xF23A38C4u, 0, 4000, {"ok", "1", "30", "0", "21000", "0"}},
      {"restarted", 0xF23A38DCu, 0, 1000, {"ok", "1", "30", "1", "29000", "0"}},
      {"just short", 0, 0, 28999, {"ok", "1", "30", "1", "1", "0"}},
      // Run out: the device powered off; the driver comes back off.
      {"runs out", 0, 0, 40000, {"ok", "0", "30", "1", "30000", "1"}},
      {"on again after power-on", 0xF23A38C4u, 0, 0, {"ok", "1", "30", "1", "30000", "1"}},
      {"a shorter period", 0xF23A38CCu, 1, 0, {"ok", "1", "1", "1", "1000", "1"}},
      {"runs out again", 0, 0, 1000, {"ok", "0", "1", "1", "1000", "2"}},
      // A period of 0 never powers off.
      {"no period", 0xF23A38CCu, 0, 0, {"ok", "0", "0", "1", "0", "2"}},
      {"on without a period", 0xF23A38C4u, 0, 90000, {"ok", "1", "0", "1", "0", "2"}},
  };
  // Field 3 is the power driver's count of off requests, which other tests raise too, so the check
  // after the loop is for two more than this.
  const std::string offsBefore = control({"pwr1"})[3];
  // The rows build on one another. A period of 30 s stays at 30000 while off, 5000 ms on leaves
  // 25000, 9000 off changes nothing, and 4000 on leaves 21000. The restart goes back to 30000,
  // then 1000 and 28999 leave 1.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.legend);
    if (s.code) {
      ASSERT_TRUE(call(s.code, s.seconds));
    }
    // One large step counts as one expiry: with 1 ms left, moving on 40000 gives a single
    // power-off and a full 30000 again, because the driver is off from then on and the rest of the
    // step is not counted.
    ce::virtual_clock_advance(s.advance);
    EXPECT_EQ(control({"upd0"}), s.state);
  }
  // The countdown's power-offs are the power driver's too.
  EXPECT_EQ(std::stoi(control({"pwr1"})[3]), std::stoi(offsBefore) + 2);
  DWORD got = 0;
  // Setting the period without its four bytes is told apart from the unknown code below by its
  // error.
  EXPECT_FALSE(DeviceIoControl(u, 0xF23A38CCu, nullptr, 0, nullptr, 0, &got, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_FALSE(DeviceIoControl(u, 0xF23A38D0u, nullptr, 0, nullptr, 0, &got, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(ReadFile(u, &got, 4, &got, nullptr));
  CloseHandle(u);
  EXPECT_EQ(CreateFileW(u"UPD1:", GENERIC_READ, 3, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  ce::virtual_clock_disable();
}

// A 1,020-byte firmware request: two 504-byte path fields, 12 zero bytes.
std::vector<uint8_t> image_request(const std::u16string& first, const std::u16string& second) {
  // 504 + 504 + 12 = 1020. The zero fill also ends both paths, so a path may have up to 251 UTF-16
  // units; 252 units fill the 504 bytes and leave no room for the zero.
  std::vector<uint8_t> b(1020, 0);
  for (size_t i = 0; i < first.size(); ++i) ce::put_le16(b.data() + 2 * i, first[i]);
  for (size_t i = 0; i < second.size(); ++i) ce::put_le16(b.data() + 504 + 2 * i, second[i]);
  return b;
}

TEST(BrokerInProcess, UpdateDriverKeepsFirmwareRequestsForImagesThatAreThere) {
  cetest::TempDeviceRoot root("hostlink_upd0_images");
  std::filesystem::create_directories(root.path() / "HDD");
  // The host folder is SDMMC, while the requests below name it "\SDMMC Card": the driver has to
  // find the image through the card's other name.
  std::filesystem::create_directories(root.path() / "SDMMC");
  std::ofstream(root.path() / "HDD" / "RV340_OS.BIN") << "os";
  std::ofstream(root.path() / "SDMMC" / "RV340_BL.NB0") << "bl";
  HANDLE u =
      CreateFileW(u"UPD0:", GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(u, INVALID_HANDLE_VALUE);
  const std::u16string os = u"\\HDD\\RV340_OS.BIN", bl = u"\\SDMMC Card\\RV340_BL.NB0";
  struct Case {
    const char* legend;
    DWORD code;
    std::u16string first, second;
    // The buffer is 1020 bytes in every row; this is the size the driver is told, so 1019 tests
    // its length check without a shorter buffer.
    DWORD size;
    DWORD error;  // 0: taken
    // What the broker keeps: "ok", the request's code in decimal, then the paths as they were
    // sent, with no alias resolved. 0xF23A2008 is 4063895560. "loader only" sends a second path
    // too, but that field comes back empty, as its code uses the first alone.
    std::vector<std::string> kept;
  } cases[] = {
      {"both",
       0xF23A2008u,
       os,
       bl,
       1020,
       0,
       {"ok", "4063895560", "\\HDD\\RV340_OS.BIN", "\\SDMMC Card\\RV340_BL.NB0"}},
      {"loader only",
       0xF23A2004u,
       bl,
       bl,
       1020,
       0,
       {"ok", "4063895556", "\\SDMMC Card\\RV340_BL.NB0", ""}},
      {"no such image", 0xF23A2000u, u"\\HDD\\RV340_BL.NB0", u"", 1020, ERROR_FILE_NOT_FOUND, {}},
      {"second missing", 0xF23A2008u, os, u"", 1020, ERROR_FILE_NOT_FOUND, {}},
      {"short request", 0xF23A2000u, os, u"", 1019, ERROR_INSUFFICIENT_BUFFER, {}},
      {"system only",
       0xF23A2000u,
       os,
       u"",
       1020,
       0,
       {"ok", "4063895552", "\\HDD\\RV340_OS.BIN", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Taken anew for each row, because an accepted row replaces the request kept before it.
    const auto before = control({"upd0_image"});
    auto b = image_request(c.first, c.second);
    DWORD got = 0;
    const BOOL taken = DeviceIoControl(u, c.code, b.data(), c.size, nullptr, 0, &got, nullptr);
    EXPECT_EQ(taken != FALSE, c.error == 0);
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(control({"upd0_image"}), before);  // a refused request is not kept
      continue;
    }
    EXPECT_EQ(control({"upd0_image"}), c.kept);
  }
  // A path that fills its field without its zero is refused.
  auto b = image_request(std::u16string(252, u'x'), u"");
  // The 252 units run right up to the second field, whose zero bytes could pass for the missing
  // end. The refusal shows that the search for the zero stops at the field's edge.
  EXPECT_FALSE(DeviceIoControl(u, 0xF23A2000u, b.data(), 1020, nullptr, 0, nullptr, nullptr));
  CloseHandle(u);
}

TEST(BrokerInProcess, WatchdogStartsAndFileSystemNoticesAreCounted) {
  const int starts = std::stoi(control({"watchdog"})[1]);
  // Six words make the 24 bytes the call asks for. The first is the watchdog's handle, and the
  // broker reports it in decimal: 0x1234 is 4660.
  uint32_t in[6] = {0x1234, 0, 0, 0, 0, 0};
  HANDLE core = ce::from_h32(KLIB_KERNEL_CORE);
  // The 2 stands in the place of the output size although there is no output buffer: this call
  // uses that argument to say which watchdog request is meant.
  EXPECT_TRUE(KernelLibIoControl(core, IOCTL_KLIB_WATCHDOG, in, 24, nullptr, 2, nullptr));
  EXPECT_EQ(control({"watchdog"}),
            (std::vector<std::string>{"ok", std::to_string(starts + 1), "4660", "0"}));
  struct Refused {
    const char* legend;
    HANDLE lib;
    // Each row departs from the accepted call in one value, so the error it expects belongs to
    // that value.
    DWORD code, inSize, request, watchdog, error;
  } refused[] = {
      {"no watchdog", core, 19, 24, 2, 0, ERROR_INVALID_HANDLE},
      {"short input", core, 19, 20, 2, 0x1234, ERROR_INVALID_PARAMETER},
      {"another request", core, 19, 24, 3, 0x1234, ERROR_NOT_SUPPORTED},
      {"another code", core, 18, 24, 2, 0x1234, ERROR_NOT_SUPPORTED},
      {"another module", ce::from_h32(2), 19, 24, 2, 0x1234, ERROR_NOT_SUPPORTED},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.legend);
    in[0] = r.watchdog;
    EXPECT_FALSE(KernelLibIoControl(r.lib, r.code, in, r.inSize, nullptr, r.request, nullptr));
    EXPECT_EQ(GetLastError(), r.error);
  }
  // None of the five refused calls may have raised the count.
  EXPECT_EQ(control({"watchdog"})[1], std::to_string(starts + 1));

  const int notices = std::stoi(control({"fs_power"})[1]);
  FileSystemPowerFunction(FSNOTIFY_POWER_OFF);
  EXPECT_EQ(control({"fs_power"}),
            (std::vector<std::string>{"ok", std::to_string(notices + 1), "2"}));
}

TEST(BrokerInProcess, PowerDriverIsOneForTheDevice) {
  HANDLE a =
      CreateFileW(u"PWR1:", GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE b =
      CreateFileW(u"PWR1:", GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  DWORD lock = 0, on = 1, got = 0;
  // The off requests are the device's count since it started, whoever made
  // them before.
  const int offs = std::stoi(control({"pwr1"}).at(3));
  // The requests are spread over both handles on purpose: the single state read below must show
  // them all, which it could not if each handle had its own.
  EXPECT_TRUE(DeviceIoControl(a, 0x42FE0u, &lock, 4, nullptr, 0, &got, nullptr));
  EXPECT_TRUE(DeviceIoControl(b, 0x42FD4u, &on, 4, nullptr, 0, &got, nullptr));
  EXPECT_TRUE(DeviceIoControl(b, 0x42FE4u, nullptr, 0, nullptr, 0, &got, nullptr));
  auto state = control({"pwr1"});
  EXPECT_EQ(state, (std::vector<std::string>{"ok", "1", "1", std::to_string(offs + 1)}));
  // The power state word reads the on/off control back through any handle.
  DWORD word = 7;
  // The on word was set through b and is read here through a; word starts at 7 so that the 1 must
  // have been written.
  EXPECT_TRUE(DeviceIoControl(a, 0x42FD8u, nullptr, 0, &word, 4, &got, nullptr));
  EXPECT_EQ(word, 1u);
  EXPECT_EQ(got, 4u);
  // Two bytes cannot hold the 4-byte word, so the call must fail.
  EXPECT_FALSE(DeviceIoControl(a, 0x42FD8u, nullptr, 0, &word, 2, &got, nullptr));
  EXPECT_FALSE(DeviceIoControl(a, 0x42FE0u, nullptr, 0, nullptr, 0, &got, nullptr));
  EXPECT_FALSE(DeviceIoControl(a, 0x12345u, nullptr, 0, nullptr, 0, &got, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(a);
  CloseHandle(b);
}

TEST(BrokerInProcess, CardOutAndInTogglesAllThreeAliases) {
  cetest::TempDeviceRoot root("hostlink_card");
  std::filesystem::create_directories(root.path() / "SDMMC" / "Maps");
  const char16_t* names[] = {u"\\SDMMC\\Maps", u"\\SDMMC Card\\Maps", u"\\Storage Card\\Maps"};
  // Two rounds show that a card put back can be taken out again. Ending on "in" leaves the card in
  // place for later tests.
  for (const char* step : {"out", "in", "out", "in"}) {
    SCOPED_TRACE(step);
    ASSERT_EQ(control({"card", step})[0], "ok");
    // All three names lead to the one host folder, which stays on disk throughout. Taking the card
    // out hides it from the program and deletes nothing.
    for (auto n : names)
      EXPECT_EQ(GetFileAttributesW(n) != INVALID_FILE_ATTRIBUTES, std::string(step) == "in");
    EXPECT_EQ(control({"card", "state"})[1], step);
  }
}

TEST(BrokerInProcess, AloneAProgramStandsInTheSystemFolderWithDefaultLocale) {
  WCHAR path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  EXPECT_EQ(std::u16string(path), u"\\Windows\\platform_hostlink_inproc_tests.exe");
  // Four units hold three characters and the closing zero. The result counts the three, so the
  // error code is what tells a cut path from a whole one.
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, 4), 3u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(OpenProcess(0, FALSE, 0x40000001u), nullptr);
  WCHAR itime[4];
  // The length includes the closing zero, so the one digit "0" gives 2.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, itime, 4), 2);
  EXPECT_EQ(std::u16string(itime), u"0");
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x1001, itime, 4), 0);
  // The time format is either "0" or "1", so "2" must be refused.
  WCHAR bad[] = u"2";
  EXPECT_FALSE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, bad));
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
  // The clock commands need the daemon's device clock.
  EXPECT_EQ(control({"clock", "advance", "10"})[0], "err");
}

}  // namespace

namespace {

using ce::hostlink::Box;
using ce::hostlink::TopWindow;
using ce::hostlink::WindowTable;

// Builds a shown window; Box gives left, top, right and bottom edges, not a width and height. An
// owner of 0 means none.
TopWindow window(const char16_t* cls, Box box, bool topmost = false, uint32_t owner = 0) {
  TopWindow w;
  w.cls = cls;
  w.box = box;
  w.visible = true;
  w.topmost = topmost;
  w.owner = owner;
  return w;
}

TEST(WindowTable, HiddenWindowGivesTheOneBeneathAPaintForItsRectangleOnly) {
  WindowTable t;
  const uint32_t a = t.create(window(u"A", {0, 0, 240, 320}));
  // Created later, so it lies in front of a and leaves a only the strip above y = 23, as the two
  // visible regions below show.
  const uint32_t b = t.create(window(u"B", {0, 23, 240, 320}));
  EXPECT_EQ(a % 2, 0u);
  EXPECT_EQ(b % 2, 0u);
  EXPECT_EQ(t.visible_region(a), (std::vector<Box>{{0, 0, 240, 23}}));
  EXPECT_EQ(t.visible_region(b), (std::vector<Box>{{0, 23, 240, 320}}));
  // Creating the windows left paints waiting. Taking them here empties both lists, so what is
  // found after the hide comes from the hide alone.
  t.take_paints(a);
  t.take_paints(b);
  t.show(b, false);
  // Only b's rectangle is due: the top 23 rows of a were in view all along and need no painting.
  EXPECT_EQ(t.take_paints(a), (std::vector<Box>{{0, 23, 240, 320}}));
  EXPECT_TRUE(t.take_paints(b).empty());
  EXPECT_EQ(t.at(120, 150), a);
}

// Keys go to the window last activated that is still shown: hiding it hands
// them back to the one before, and a hidden window never has them.
TEST(WindowTable, TheForegroundIsTheLastActivatedWindowStillShown) {
  WindowTable t;
  const uint32_t shell = t.create(window(u"Shell", {0, 0, 240, 320}));
  const uint32_t app = t.create(window(u"App", {0, 0, 240, 320}));
  t.raise(shell, false);
  t.raise(app, false);
  EXPECT_EQ(t.foreground(), app);
  // Raised before it is ever shown, as the shell's hidden main window is.
  TopWindow unseen = window(u"Hidden", {0, 0, 240, 320});
  unseen.visible = false;
  const uint32_t hidden = t.create(unseen);
  // Raising activates a window, but a hidden one is passed over when the foreground is looked up,
  // so app keeps it. It is passed over again once app is hidden, and shell is next.
  t.raise(hidden, false);
  EXPECT_EQ(t.foreground(), app);
  t.show(app, false);
  EXPECT_EQ(t.foreground(), shell);
  t.show(shell, false);
  EXPECT_EQ(t.foreground(), 0u);
  // Hiding app took it out of the running, and showing it does not put it back; that takes another
  // raise.
  t.show(app, true);
  EXPECT_EQ(t.foreground(), 0u) << "shown again, not activated again";
  t.raise(app, false);
  EXPECT_EQ(t.foreground(), app);
}

TEST(WindowTable, TopMostStaysInFrontAndRaisingWithOwnedBringsTheOwnedWindowAlong) {
  WindowTable t;
  const uint32_t bar = t.create(window(u"Bar", {0, 0, 240, 23}, true));
  const uint32_t a = t.create(window(u"A", {0, 0, 240, 320}));
  const uint32_t b = t.create(window(u"B", {0, 23, 240, 320}));
  // Owned by a, yet it starts in front of b as the newest ordinary window. Only bar, being
  // topmost, stays ahead although it was created first.
  const uint32_t owned = t.create(window(u"Dlg", {20, 100, 220, 200}, false, a));
  EXPECT_EQ(t.z_order(), (std::vector<uint32_t>{bar, owned, b, a}));
  t.raise(a, false);
  // z_order lists front to back. With false, a is lifted alone and even passes the window it owns;
  // with true, below, the owned window comes along and ends up in front of a.
  EXPECT_EQ(t.z_order(), (std::vector<uint32_t>{bar, a, owned, b}));
  EXPECT_EQ(t.foreground(), a);
  t.raise(b, false);
  t.raise(a, true);
  EXPECT_EQ(t.z_order(), (std::vector<uint32_t>{bar, owned, a, b}));
  // Both a and bar cover this point, and the topmost bar wins it.
  EXPECT_EQ(t.at(120, 10), bar);
  EXPECT_EQ(t.at(120, 150), owned);
  EXPECT_EQ(t.find(u"", u"")->hwnd, bar);
}

// The foreground is the window activated last of those shown: raising a
// window alone (a strip shown without activation) leaves it, and a hidden
// or closed foreground hands it back to the one activated before.
TEST(WindowTable, HiddenOrClosedForegroundHandsTheKeysBack) {
  WindowTable t;
  const uint32_t shell = t.create(window(u"Shell", {0, 0, 240, 320}));
  const uint32_t app = t.create(window(u"App", {0, 23, 240, 320}));
  const uint32_t bar = t.create(window(u"Bar", {0, 0, 240, 23}));
  const uint32_t box = t.create(window(u"Box", {20, 100, 220, 200}));
  EXPECT_EQ(t.foreground(), 0u) << "nothing activated yet";
  t.raise(shell, false);
  t.raise(app, false);
  // Moves bar to the front of the order without activating it, so the front window and the
  // foreground differ from here on.
  t.bring_to_top(bar);
  EXPECT_EQ(t.foreground(), app);
  EXPECT_EQ(t.z_order().front(), bar);
  t.raise(shell, true);
  t.show(shell, false);
  EXPECT_EQ(t.foreground(), app) << "the hidden shell";
  t.show(shell, true);
  EXPECT_EQ(t.foreground(), app) << "shown again without activation";
  t.raise(box, false);
  EXPECT_EQ(t.foreground(), box);
  t.destroy(box);
  EXPECT_EQ(t.foreground(), app);
  t.show(app, false);
  // bar and shell are still shown, but bar was never activated and shell has not been since it was
  // hidden, so nothing takes the keys and the answer is 0.
  EXPECT_EQ(t.foreground(), 0u) << "no shown window was activated";
}

}  // namespace

namespace {

// A write-protected card: reads go on, every change fails with error 19
// on all three of the card's names, until "rw" or the card goes out.
TEST(BrokerInProcess, AReadOnlyCardRefusesEveryChangeWithWriteProtect) {
  cetest::TempDeviceRoot root("hostlink_card_ro");
  std::filesystem::create_directories(root.path() / "SDMMC" / "Music");
  std::ofstream(root.path() / "SDMMC" / "Music" / "a.txt") << "kept";
  // The card is put in first so that the test does not depend on the state an earlier one left.
  ASSERT_EQ(control({"card", "in"})[0], "ok");
  ASSERT_EQ(control({"card", "ro"})[0], "ok");
  for (const char16_t* base : {u"\\SDMMC", u"\\SDMMC Card", u"\\Storage Card"}) {
    const std::u16string b(base), file = b + u"\\Music\\a.txt", fresh = b + u"\\Music\\b.txt";
    SCOPED_TRACE(std::string(b.begin(), b.end()));
    HANDLE r = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    EXPECT_NE(r, INVALID_HANDLE_VALUE);
    if (r != INVALID_HANDLE_VALUE) CloseHandle(r);
    struct Change {
      const char* what;
      bool done;
    };
    // The attempts run in this order while the table is filled in. "create" asks for read access
    // alone: OPEN_ALWAYS would still have to make the missing file, and that is a change to the
    // card.
    const Change changes[] = {
        {"write", CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr) !=
                      INVALID_HANDLE_VALUE},
        {"create", CreateFileW(fresh.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr) !=
                       INVALID_HANDLE_VALUE},
        {"delete", DeleteFileW(file.c_str()) != FALSE},
        {"rename", MoveFileW(file.c_str(), fresh.c_str()) != FALSE},
        {"folder", CreateDirectoryW((b + u"\\New").c_str(), nullptr) != FALSE},
        {"attributes", SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL) != FALSE},
    };
    for (const Change& c : changes) EXPECT_FALSE(c.done) << c.what;
    // Repeated because the attempts above ended with the attributes call; GetLastError must speak
    // for the delete.
    DeleteFileW(file.c_str());
    EXPECT_EQ(GetLastError(), 19u);
  }
  // Looked up on the host, past the emulated file calls, to show that the failed deletes and
  // renames really left the file.
  EXPECT_TRUE(std::filesystem::exists(root.path() / "SDMMC" / "Music" / "a.txt"));
  // Other folders stay writable.
  EXPECT_TRUE(CreateDirectoryW(u"\\Temp", nullptr));
  ASSERT_EQ(control({"card", "rw"})[0], "ok");
  EXPECT_TRUE(DeleteFileW(u"\\SDMMC\\Music\\a.txt"));
  // Protected again, then taken out and put in without "rw": the new folder below can be made only
  // if removal dropped the protection.
  ASSERT_EQ(control({"card", "ro"})[0], "ok");
  ASSERT_EQ(control({"card", "out"})[0], "ok");
  ASSERT_EQ(control({"card", "in"})[0], "ok");
  EXPECT_TRUE(CreateDirectoryW(u"\\SDMMC\\Again", nullptr));
}

}  // namespace

namespace {

// A full card: files on it open and are created, but every write of data
// fails with ERROR_DISK_FULL (a C stream's flush fails too), other
// folders take writes; "room" or the card going out ends it.
TEST(BrokerInProcess, AFullCardFailsEveryWriteOfDataOnTheCardAlone) {
  cetest::TempDeviceRoot root("hostlink_card_full");
  std::filesystem::create_directories(root.path() / "SDMMC");
  ASSERT_EQ(control({"card", "in"})[0], "ok");
  ASSERT_EQ(control({"card", "full"})[0], "ok");
  // Returns 0 for a good write, else its error, and 0xFFFFFFFF when the file did not even open, so
  // an open that fails is not mistaken for a full card.
  auto write = [](const char16_t* path) {
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return DWORD(0xFFFFFFFF);
    DWORD done = 0;
    const BOOL ok = WriteFile(f, "photo", 5, &done, nullptr);
    // Read before CloseHandle, which could replace the error.
    const DWORD error = ok ? 0 : GetLastError();
    CloseHandle(f);
    return error;
  };
  EXPECT_EQ(write(u"\\SDMMC\\a.jpg"), DWORD(ERROR_DISK_FULL));
  EXPECT_EQ(write(u"\\Storage Card\\b.jpg"), DWORD(ERROR_DISK_FULL));
  // Creating the file worked and no byte reached it, so it exists on the host with size 0.
  EXPECT_EQ(std::filesystem::file_size(root.path() / "SDMMC" / "a.jpg"), 0u);
  if (FILE* f = _wfopen(u"\\SDMMC\\c.txt", u"wb")) {
    std::fputs("text", f);
    // fputs just fills the stream's buffer; the flush is the first real write, so this is where
    // the full card shows.
    EXPECT_NE(std::fflush(f), 0);
    std::fclose(f);
  } else {
    ADD_FAILURE() << "the card's file did not open";
  }
  EXPECT_EQ(write(u"\\Temp.txt"), 0u) << "other folders take writes";
  ASSERT_EQ(control({"card", "room"})[0], "ok");
  EXPECT_EQ(write(u"\\SDMMC\\a.jpg"), 0u);
  // Filled again so that the last write tests removal, and not the "room" request, as the thing
  // that ends it.
  ASSERT_EQ(control({"card", "full"})[0], "ok");
  ASSERT_EQ(control({"card", "out"})[0], "ok");
  ASSERT_EQ(control({"card", "in"})[0], "ok");
  EXPECT_EQ(write(u"\\SDMMC\\a.jpg"), 0u) << "a card put in again has room";
}

}  // namespace
