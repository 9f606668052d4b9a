// Device paths and files: resolution under the root without regard to
// case, escape attempts, symbolic links, the device's last-error codes,
// share modes, find, copy, move, delete-and-rename and the CRT streams.
#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <ce/cardmount.h>
#include <ce/deviceio.h>
#include <ce/module.h>

#include <cstring>
#include <filesystem>
#include <chrono>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <atomic>

namespace fs = std::filesystem;

namespace {

// Gives each test a device root of its own on the host's disk. The root is a setting of the whole
// process, so it is saved before the change and put back afterwards. Tests prepare and check files
// through the host's file system and exercise the device calls in between.
class DeviceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs apart. The root is the "device" folder
    // one level down, so a test can put files beside it, outside the root, and still have them
    // removed with the parent.
    root_ = fs::path(::testing::TempDir()) /
            ("files_" + std::to_string(::getpid()) + "_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) /
            "device";
    fs::remove_all(root_.parent_path());
    fs::create_directories(root_ / "HDD" / "User");
    savedRoot_ = ce::device_root();
    ce::set_device_root(root_.string());
  }
  // The root goes back first: a later case's device paths would make this
  // folder again.
  void TearDown() override {
    ce::set_device_root(savedRoot_);
    fs::remove_all(root_.parent_path());
  }
  // Goes around the device calls, as another program would. The stream is a temporary that closes
  // at the end of the statement, so the content can be read as soon as this returns.
  void host_write(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
  }
  // A missing file reads as an empty string.
  std::string host_read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Gives the host path relative to the root, so the expected values do not depend on the
  // temporary folder. On "<fail>" the last error is still the one the resolver set.
  std::string resolved(const char16_t* p) {
    std::string host;
    return ce::resolve_device_path(p, host) ? fs::relative(host, root_).generic_string() : "<fail>";
  }
  fs::path root_;
  std::string savedRoot_;
};

TEST_F(DeviceFiles, PathsResolveUnderTheRootWithoutRegardToCase) {
  host_write(root_ / "HDD" / "User" / "Data.bin", "x");
  // Names that exist come back in the spelling on disk, missing ones in the spelling asked for. In
  // \HDD\..\..\etc\passwd the first dot-dot returns to the root and the second has nowhere to go,
  // so the result is etc/passwd below the root, not the host's file.
  struct Case {
    const char* legend;
    const char16_t* path;
    const char* host;
  } cases[] = {
      {"backslashes, other case", u"\\hdd\\USER\\data.BIN", "HDD/User/Data.bin"},
      {"forward slashes", u"/Hdd/user/Data.bin", "HDD/User/Data.bin"},
      {"mixed and doubled separators", u"\\HDD//User\\/Data.bin", "HDD/User/Data.bin"},
      {"missing tail keeps its spelling", u"\\HDD\\USER\\New\\File.TXT", "HDD/User/New/File.TXT"},
      {"dots inside", u"\\HDD\\.\\Other\\..\\User\\Data.bin", "HDD/User/Data.bin"},
      {"dot-dot stops at the root", u"\\..\\..\\..\\HDD\\User\\Data.bin", "HDD/User/Data.bin"},
      {"dot-dot after a name", u"\\HDD\\..\\..\\etc\\passwd", "etc/passwd"},
      {"root itself", u"\\", "."},
      {"card folder", u"\\SDMMC\\PVT_file.bin", "SDMMC/PVT_file.bin"},
      {"card folder by its card name", u"\\SDMMC Card\\PVT_file.bin", "SDMMC/PVT_file.bin"},
      {"card folder by its storage name", u"\\storage card\\a\\..\\b.bin", "SDMMC/b.bin"},
      {"a card name below the root is a plain name", u"\\HDD\\Storage Card", "HDD/Storage Card"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(resolved(c.path), c.host);
  }
  // A colon inside a name is refused as a bad name, while a path that is too long has an error of
  // its own.
  EXPECT_EQ(resolved(u"\\HDD\\a:b"), "<fail>");
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  // MAX_PATH units without the terminator, which is already too long.
  std::u16string longest(MAX_PATH, u'a');
  EXPECT_EQ(resolved(longest.c_str()), "<fail>");
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

// Names in another case are answered from a listing of the folder kept
// between opens; whatever changes the folder (this process, another one,
// within the same clock tick) shows at the next open.
TEST_F(DeviceFiles, CaseFoldedNamesFollowEveryChangeOfTheFolder) {
  const fs::path dir = root_ / "HDD" / "Bench";
  host_write(dir / "Song_0001.mp3", "a");
  // Past a few clock ticks after its last change a folder's listing is kept.
  auto age_folder = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  // Lets the folder settle, so that the two lookups below can leave a kept listing behind for the
  // steps to make stale.
  age_folder();
  EXPECT_EQ(resolved(u"\\hdd\\bench\\song_0001.MP3"), "HDD/Bench/Song_0001.mp3");
  // A miss keeps the caller's spelling. The first step then creates this very name, so an answer
  // remembered from here would show up as wrong.
  EXPECT_EQ(resolved(u"\\hdd\\bench\\song_0002.mp3"), "HDD/Bench/song_0002.mp3");

  // The steps run in order and build on each other: the last one removes the file that the second
  // one added.
  struct Step {
    const char* legend;
    std::function<void()> change;
    const char16_t* path;
    const char* host;
  } steps[] = {
      {"added by another program", [&] { host_write(dir / "Song_0002.mp3", "b"); },
       u"\\HDD\\BENCH\\SONG_0002.MP3", "HDD/Bench/Song_0002.mp3"},
      {"added in the same tick", [&] { host_write(dir / "Song_0003.mp3", "c"); },
       u"\\hdd\\bench\\song_0003.mp3", "HDD/Bench/Song_0003.mp3"},
      {"renamed to another case", [&] { fs::rename(dir / "Song_0001.mp3", dir / "SONG_0001.MP3"); },
       u"\\hdd\\bench\\song_0001.mp3", "HDD/Bench/SONG_0001.MP3"},
      {"removed", [&] { fs::remove(dir / "Song_0003.mp3"); }, u"\\hdd\\bench\\SONG_0003.mp3",
       "HDD/Bench/SONG_0003.mp3"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.legend);
    // There is no pause between the change and the lookup, so an outdated listing cannot hide
    // behind the clock.
    s.change();
    EXPECT_EQ(resolved(s.path), s.host);
  }
  // The folder is quiet again, so this lookup may be answered from a kept listing, which must
  // include the file added by the first step.
  age_folder();
  EXPECT_EQ(resolved(u"\\hdd\\bench\\song_0002.mp3"), "HDD/Bench/Song_0002.mp3");
  // A folder put in the place of another one of the same name.
  fs::remove_all(dir);
  // The path is the same but the folder is a new one. Song_0002.mp3 was in the old folder only, so
  // the next lookup must return the caller's spelling again.
  host_write(dir / "Other.mp3", "d");
  age_folder();
  EXPECT_EQ(resolved(u"\\hdd\\bench\\song_0002.mp3"), "HDD/Bench/song_0002.mp3");
  EXPECT_EQ(resolved(u"\\hdd\\bench\\other.MP3"), "HDD/Bench/Other.mp3");
  // Through the file calls, a file made here is opened by another case at once.
  HANDLE h =
      CreateFileW(u"\\HDD\\Bench\\New.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // Nothing waits between the create and this open, so the new file has to be found under its
  // other spelling at once.
  h = CreateFileW(u"\\hdd\\bench\\NEW.BIN", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

// A card being mounted answers for every name of it, and only for it,
// with the error given until its time on the device clock has passed.
TEST_F(DeviceFiles, AMountingCardFailsItsPathsUntilItsTimeHasPassed) {
  // The mount is timed by a virtual clock that the test moves by hand, so nothing here has to
  // sleep.
  ce::VirtualClockScope clock(5000);
  fs::create_directories(root_ / "SDMMC");
  host_write(root_ / "SDMMC" / "map.img", "m");
  ce::set_card_mounting(3000, ERROR_MEDIA_NOT_AVAILABLE);
  WIN32_FIND_DATAW data;
  // The folder name and both card names, with a pattern and with a plain file, have to give the
  // same answer.
  for (const char16_t* p : {u"\\SDMMC\\*.*", u"\\sdmmc card\\*.*", u"/Storage Card/map.img"}) {
    SCOPED_TRACE(ce::to_utf8(p));
    // Cleared on each pass, so that the code checked comes from this call and not from the pass
    // before.
    SetLastError(0);
    EXPECT_EQ(FindFirstFileW(p, &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_MEDIA_NOT_AVAILABLE);
  }
  EXPECT_EQ(GetFileAttributesW(u"\\SDMMC\\map.img"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_MEDIA_NOT_AVAILABLE);
  EXPECT_EQ(ce_fopen("\\SDMMC\\map.img", "rb"), nullptr);
  EXPECT_NE(GetFileAttributesW(u"\\HDD"), INVALID_FILE_ATTRIBUTES);  // the rest is there
  // The same name below another folder is an ordinary one and is not affected by the mount.
  EXPECT_EQ(resolved(u"\\HDD\\SDMMC\\x"), "HDD/SDMMC/x");
  // The mount was set to 3000: at 2999 the error still stands, and one step more ends it.
  ce::virtual_clock_advance(2999);
  EXPECT_EQ(ce::card_mounting_error(), ERROR_MEDIA_NOT_AVAILABLE);
  ce::virtual_clock_advance(1);
  EXPECT_EQ(ce::card_mounting_error(), 0u);
  // The same search that failed while mounting now finds the file that was there all along.
  HANDLE find = FindFirstFileW(u"\\SDMMC\\*.*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  ce::set_card_mounting(100);  // the default error; 0 ends it at once
  EXPECT_EQ(GetFileAttributesW(u"\\SDMMC"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_AVAILABLE);
  ce::set_card_mounting(0);
  EXPECT_NE(GetFileAttributesW(u"\\SDMMC"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DeviceFiles, SymbolicLinksAreNeverFollowed) {
  // Lies beside the root under the same parent, so it is outside the device but still removed by
  // TearDown.
  fs::path outside = root_.parent_path() / "outside";
  fs::create_directories(outside);
  host_write(outside / "secret.txt", "secret");
  // One link stands in the middle of a path and one at its end, since the two are met at different
  // points of a lookup.
  fs::create_directory_symlink(outside, root_ / "HDD" / "link");
  fs::create_symlink(outside / "secret.txt", root_ / "HDD" / "User" / "file.lnk");

  EXPECT_EQ(resolved(u"\\HDD\\link\\secret.txt"), "<fail>");
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Spelled in another case, so the link is reached through the lookup that ignores case and must
  // be refused there too.
  EXPECT_EQ(
      CreateFileW(u"\\HDD\\LINK\\secret.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(
      CreateFileW(u"\\HDD\\User\\file.lnk", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ce_fopen("\\HDD\\User\\file.lnk", "rb"), nullptr);
  // Opening for writing would empty the target if the link were followed; the content check below
  // would show that.
  EXPECT_EQ(ce_fopen("\\HDD\\link\\secret.txt", "w"), nullptr);
  EXPECT_FALSE(ce::device_path_is_contained(u"\\HDD\\link\\secret.txt"));
  EXPECT_EQ(host_read(outside / "secret.txt"), "secret");
  // Deleting the link removes the link, not its target.
  EXPECT_TRUE(DeleteFileW(u"\\HDD\\User\\file.lnk"));
  EXPECT_TRUE(fs::exists(outside / "secret.txt"));
}

TEST_F(DeviceFiles, ContainedPathsAreTheOnesThatStayInside) {
  // Containment is stricter than resolution. \HDD\..\..\x climbs above the root and counts as
  // outside here, although the resolver would stop it at the root. \HDD\..\x only gets back to the
  // root and is fine.
  struct Case {
    const char* path;
    bool contained;
  } cases[] = {
      {"\\HDD\\USER\\kxErrorlog1.dat", true},
      {"/Hubdeck/Startup.xml", true},
      {"\\HDD\\..\\x", true},
      {"\\HDD\\..\\..\\x", false},
      {"..\\x", false},
      {"COM1:", false},
      {"C:\\x", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ce::device_path_is_contained(c.path), c.contained);
  }
  // On the device a drive letter names nothing.
  std::string host;
  SetLastError(0);
  EXPECT_FALSE(ce::resolve_device_path(u"C:\\x", host));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), GetLastError());
}

TEST_F(DeviceFiles, CreateReadWriteSeekAndSize) {
  HANDLE h = CreateFileW(u"\\hdd\\user\\f.dat", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(GetFileSize(h, nullptr), 11u);
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  char buf[16] = {};
  // The buffer has room for 16 bytes but five are left after offset 6, so a short read still
  // counts as success.
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "world");
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(n, 0u) << "end of file reads nothing and succeeds";
  // Three back from the end of 11 bytes is 8. From there, 20 back would be -12, which has to fail.
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 8u);
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  SetFilePointer(h, 5, nullptr, FILE_BEGIN);
  // Cuts the file at the pointer, which was just set to 5, so "hello" is what stays on disk.
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  CloseHandle(h);
  EXPECT_EQ(host_read(root_ / "HDD" / "User" / "f.dat"), "hello");
}

TEST_F(DeviceFiles, PositionedReadsAndWritesLeaveTheFilePointer) {
  HANDLE h = CreateFileW(u"\\hdd\\user\\p.dat", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  // Parks the pointer at 2, a place none of the positioned transfers below uses, so that any
  // movement shows.
  SetFilePointer(h, 2, nullptr, FILE_BEGIN);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED o{};
  o.Offset = 7;
  o.hEvent = done;
  char buf[8] = {};
  // Asks for 8 bytes at offset 7 of a file of 10, so 3 arrive. The count is reported both in n and
  // in InternalHigh, and the event, created unsignalled, must be set by the time the call returns.
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, &o));
  EXPECT_EQ(std::string(buf, n), "789");
  EXPECT_EQ(o.InternalHigh, 3u);
  EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_OBJECT_0);
  // Starts from a clean structure without an event; a positioned write has to work without one.
  o = OVERLAPPED{};
  o.Offset = 4;
  ASSERT_TRUE(WriteFile(h, "ab", 2, &n, &o));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 2u)
      << "positioned transfers keep the pointer";
  char at[4] = {};
  // "ab" replaced the digits 4 and 5, so the file now reads 0123ab6789 and offset 3 gives "3ab6".
  EXPECT_EQ(ce::read_at(h, 3, at, 4), 4);
  EXPECT_EQ(std::string(at, 4), "3ab6");
  EXPECT_EQ(ce::read_at(h, 10, at, 4), 0) << "at the end";
  EXPECT_EQ(ce::read_at(h, 1000, at, 4), 0) << "past the end";
  // The high half of the offset counts: a write 4 GiB + 5 into a sparse
  // file lands there and reads back from there.
  o = OVERLAPPED{};
  o.OffsetHigh = 1;
  o.Offset = 5;
  ASSERT_TRUE(WriteFile(h, "far", 3, &n, &o));
  DWORD high = 0;
  // The write ends at 4 GiB + 8, so the size has 8 in its low half and 1 in its high half.
  EXPECT_EQ(GetFileSize(h, &high), 8u);
  EXPECT_EQ(high, 1u);
  char far[4] = {};
  o = OVERLAPPED{};
  o.OffsetHigh = 1;
  o.Offset = 5;
  ASSERT_TRUE(ReadFile(h, far, 3, &n, &o));
  EXPECT_EQ(std::string(far, n), "far");
  // Offset 5 near the start still holds the old bytes; a write that had dropped the high half
  // would have put "far" here.
  EXPECT_EQ(ce::read_at(h, 5, at, 4), 4) << "the low offset alone is another place";
  EXPECT_EQ(std::string(at, 4), "b678");
  CloseHandle(h);
  // The handle is closed by now, so the read must fail and not return 0, which would look like the
  // end of the file.
  EXPECT_EQ(ce::read_at(h, 0, at, 4), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  h = CreateFileW(u"\\hdd\\user\\p.dat", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                  nullptr);
  EXPECT_EQ(ce::read_at(h, 0, at, 4), -1) << "a handle opened for writing only";
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(h);
  CloseHandle(done);
}

TEST_F(DeviceFiles, ThreadsShareOneHandleForPositionedReads) {
  std::string content;
  // The letters repeat every 26 bytes, so a read from a wrong place nearly always shows different
  // text.
  for (int i = 0; i < 4096; ++i) content += static_cast<char>('a' + i % 26);
  host_write(root_ / "HDD" / "User" / "shared.dat", content);
  HANDLE h = CreateFileW(u"\\HDD\\User\\shared.dat", GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Counts across the threads; the result is checked once, after all of them have ended.
  std::atomic<int> wrong{0};
  auto reader = [&](int start, bool overlapped) {
    for (int i = 0; i < 400; ++i) {
      // Offsets stay below 4000 and the file has 4096 bytes, so each read can be filled with 16
      // bytes and a short one is an error. Steps of 37 move the expected text by 11 letters each
      // time.
      const uint32_t at = static_cast<uint32_t>((start + i * 37) % 4000);
      char buf[16];
      int64_t got;
      if (overlapped) {
        OVERLAPPED o{};
        o.Offset = at;
        DWORD n = 0;
        got = ReadFile(h, buf, sizeof buf, &n, &o) ? n : -1;
      } else {
        got = ce::read_at(h, at, buf, sizeof buf);
      }
      if (got != 16 || std::string(buf, 16) != content.substr(at, 16)) ++wrong;
    }
  };
  // Two threads use read_at and one uses ReadFile with an OVERLAPPED, all on one handle. If either
  // way went through the shared file pointer, the threads would disturb each other.
  std::thread a(reader, 0, false), b(reader, 11, true), c(reader, 23, false);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(wrong.load(), 0);
  CloseHandle(h);
}

TEST_F(DeviceFiles, DispositionsSetTheDevicesLastErrors) {
  auto open = [](const char16_t* p, DWORD disp) {
    HANDLE h = CreateFileW(p, GENERIC_WRITE, 0, nullptr, disp, 0, nullptr);
    // Read before CloseHandle, which may change the last error.
    DWORD err = GetLastError();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return std::make_pair(h != INVALID_HANDLE_VALUE, err);
  };
  // The rows depend on their order: "create new" makes the file that the next three rows find.
  // Opening an existing file with CREATE_ALWAYS or OPEN_ALWAYS succeeds and still reports
  // ERROR_ALREADY_EXISTS. Nothing clears the error between rows, so the rows expecting
  // ERROR_SUCCESS show that a successful open resets it.
  struct Case {
    const char* legend;
    const char16_t* path;
    DWORD disposition;
    bool ok;
    DWORD error;
  } cases[] = {
      {"open missing file", u"\\HDD\\User\\none", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND},
      {"open in missing folder", u"\\HDD\\Nope\\none", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND},
      {"create in missing folder", u"\\HDD\\Nope\\none", CREATE_ALWAYS, false,
       ERROR_PATH_NOT_FOUND},
      {"create new", u"\\HDD\\User\\a", CREATE_NEW, true, ERROR_SUCCESS},
      {"create new again", u"\\HDD\\User\\A", CREATE_NEW, false, ERROR_FILE_EXISTS},
      {"create always over it", u"\\HDD\\User\\a", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS},
      {"open always existing", u"\\HDD\\User\\a", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},
      {"open always new", u"\\HDD\\User\\b", OPEN_ALWAYS, true, ERROR_SUCCESS},
      {"a folder", u"\\HDD\\User", OPEN_EXISTING, false, ERROR_ACCESS_DENIED},
      {"stream device without driver", u"COM5:", OPEN_EXISTING, false, ERROR_DEV_NOT_EXIST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    auto [ok, err] = open(c.path, c.disposition);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(err, c.error);
  }
}

// A read of an existing file learns what the name is from its open (an
// exact spelling in one call): the same answers as the writes' lookups.
TEST_F(DeviceFiles, PlainReadsOpenFilesAndRefuseTheRest) {
  host_write(root_ / "HDD" / "User" / "Plain.txt", "plain");
  fs::path outside = root_.parent_path() / "outside_read";
  fs::create_directories(outside);
  host_write(outside / "secret.txt", "secret");
  fs::create_directory_symlink(outside, root_ / "HDD" / "linked");
  // This link points to a regular file inside the root and is refused all the same: being a link
  // is enough, wherever it leads.
  fs::create_symlink(root_ / "HDD" / "User" / "Plain.txt", root_ / "HDD" / "User" / "plain.lnk");
  struct Case {
    const char* legend;
    const char16_t* path;
    bool ok;
    DWORD error;
  } cases[] = {
      {"exact spelling", u"\\HDD\\User\\Plain.txt", true, ERROR_SUCCESS},
      {"another case", u"\\hdd\\USER\\plain.TXT", true, ERROR_SUCCESS},
      {"missing file", u"\\HDD\\User\\none", false, ERROR_FILE_NOT_FOUND},
      {"in a missing folder", u"\\HDD\\Nope\\none", false, ERROR_PATH_NOT_FOUND},
      {"a folder", u"\\HDD\\User", false, ERROR_ACCESS_DENIED},
      {"a link", u"\\HDD\\User\\plain.lnk", false, ERROR_ACCESS_DENIED},
      {"through a linked folder", u"\\HDD\\linked\\secret.txt", false, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // The rows that succeed expect ERROR_SUCCESS, so an error from an earlier row must not remain.
    SetLastError(0);
    HANDLE h =
        CreateFileW(c.path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD err = GetLastError();
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok);
    EXPECT_EQ(err, c.error);
    if (h == INVALID_HANDLE_VALUE) continue;
    char b[8] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(h, b, sizeof b, &got, nullptr));
    // Every row that opens leads to the same file, so one expected text is enough.
    EXPECT_EQ(std::string(b, got), "plain");
    CloseHandle(h);
  }
  fs::remove_all(outside);
}

TEST_F(DeviceFiles, ShareModesGuardOpensDeletesAndRenames) {
  // Writes and lets others read only.
  HANDLE h = CreateFileW(u"\\HDD\\User\\s", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Sharing must agree both ways: this reader is admitted because the first handle shares reading,
  // and it has to share writing itself because the first handle writes.
  HANDLE r = CreateFileW(u"\\HDD\\User\\s", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(r, INVALID_HANDLE_VALUE);
  // Offers to share everything, but the first handle does not share writing, so it is refused.
  EXPECT_EQ(CreateFileW(u"\\HDD\\User\\s", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFileW(u"\\HDD\\User\\s"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(MoveFileW(u"\\HDD\\User\\s", u"\\HDD\\User\\t"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(r);
  CloseHandle(h);
  // With both handles closed the same delete works, so it was the open handles that blocked it.
  // The second delete shows that the file is really gone.
  EXPECT_TRUE(DeleteFileW(u"\\HDD\\User\\S"));
  EXPECT_FALSE(DeleteFileW(u"\\HDD\\User\\S"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(DeviceFiles, CopyMoveAndDeleteAndRename) {
  host_write(root_ / "HDD" / "User" / "src.txt", "new");
  host_write(root_ / "HDD" / "User" / "dst.txt", "old");
  // TRUE asks to fail when the target exists, and FALSE below replaces it.
  EXPECT_FALSE(CopyFileW(u"\\HDD\\User\\SRC.txt", u"\\HDD\\User\\dst.txt", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  ASSERT_TRUE(CopyFileW(u"\\HDD\\User\\SRC.txt", u"\\HDD\\User\\dst.txt", FALSE));
  EXPECT_EQ(host_read(root_ / "HDD" / "User" / "dst.txt"), "new");
  EXPECT_FALSE(CopyFileW(u"\\HDD\\User\\missing", u"\\HDD\\User\\x", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // A move has no such switch and refuses an existing target.
  EXPECT_FALSE(MoveFileW(u"\\HDD\\User\\src.txt", u"\\HDD\\User\\dst.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(MoveFileW(u"\\HDD\\User\\src.txt", u"\\HDD\\moved.txt"));
  EXPECT_TRUE(fs::exists(root_ / "HDD" / "moved.txt"));

  // Sets the target back to "old", so that finding "new" there afterwards proves the replacement
  // took place.
  host_write(root_ / "HDD" / "User" / "dst.txt", "old");
  // The file to be replaced comes first and the one that takes its place second; the second name
  // no longer exists afterwards.
  ASSERT_TRUE(DeleteAndRenameFile(u"\\HDD\\User\\dst.txt", u"\\HDD\\moved.txt"));
  EXPECT_EQ(host_read(root_ / "HDD" / "User" / "dst.txt"), "new");
  EXPECT_FALSE(fs::exists(root_ / "HDD" / "moved.txt"));
  // The source was used up by the call before, so repeating it has nothing to move.
  EXPECT_FALSE(DeleteAndRenameFile(u"\\HDD\\User\\dst.txt", u"\\HDD\\moved.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(DeviceFiles, FoldersAttributesAndFind) {
  EXPECT_TRUE(CreateDirectoryW(u"\\HDD\\User\\Maps", nullptr));
  // Names differing only in case are the same folder, even though the host's file system could
  // hold both.
  EXPECT_FALSE(CreateDirectoryW(u"\\hdd\\user\\MAPS", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryW(u"\\HDD\\None\\Maps", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  host_write(root_ / "HDD" / "User" / "Maps" / "a.IMG", "12345");
  host_write(root_ / "HDD" / "User" / "Maps" / "b.img", "1");
  host_write(root_ / "HDD" / "User" / "Maps" / "c.txt", "1");
  // A folder with files in it must not be removed; the three files just written are needed further
  // down.
  EXPECT_FALSE(RemoveDirectoryW(u"\\HDD\\User\\Maps"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_EQ(GetFileAttributesW(u"\\HDD\\User\\maps") & FILE_ATTRIBUTE_DIRECTORY,
            FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(u"\\HDD\\User\\maps\\nothing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(SetFileAttributesW(u"\\HDD\\User\\Maps\\c.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(GetFileAttributesW(u"\\HDD\\User\\Maps\\c.txt") & FILE_ATTRIBUTE_READONLY);

  WIN32_FIND_DATAW fd;
  // The pattern ignores case, so *.img also finds a.IMG, and the results are expected in name
  // order.
  HANDLE f = FindFirstFileW(u"\\HDD\\User\\MAPS\\*.img", &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(fd.cFileName), u"a.IMG");
  EXPECT_EQ(fd.nFileSizeLow, 5u);
  ASSERT_TRUE(FindNextFileW(f, &fd));
  EXPECT_EQ(std::u16string(fd.cFileName), u"b.img");
  // Running out of matches is reported as a failure with its own code. A search that finds nothing
  // from the start, as with *.zip below, gives ERROR_FILE_NOT_FOUND instead.
  EXPECT_FALSE(FindNextFileW(f, &fd));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(f));
  int all = 0;
  f = FindFirstFileW(u"\\HDD\\User\\Maps\\*.*", &fd);
  // FindFirstFileW has already delivered one entry, so the count is taken before asking for the
  // next. Three in all means that "." and ".." are not listed.
  do ++all;
  while (FindNextFileW(f, &fd));
  FindClose(f);
  EXPECT_EQ(all, 3);
  EXPECT_EQ(FindFirstFileW(u"\\HDD\\User\\Maps\\*.zip", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(DeviceFiles, CrtStreamsUseDevicePaths) {
  FILE* f = _wfopen(u"\\HDD\\USER\\log.txt", u"w+b");
  ASSERT_NE(f, nullptr);
  std::fputs("abc", f);
  std::fclose(f);
  EXPECT_EQ(host_read(root_ / "HDD" / "User" / "log.txt"), "abc");
  // Other slashes and another case must reach the file written above. This mode does not create or
  // empty a file, so the change below leaves the other two letters in place.
  f = ce_fopen("/hdd/user/LOG.TXT", "r+b");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 1, SEEK_SET);
  std::fputc('X', f);
  std::fclose(f);
  EXPECT_EQ(host_read(root_ / "HDD" / "User" / "log.txt"), "aXc");
  EXPECT_EQ(ce_fopen("\\HDD\\User\\none.txt", "rb"), nullptr);
  // Opening for writing creates a file but not the folder it should go in.
  EXPECT_EQ(ce_fopen("\\HDD\\Nope\\none.txt", "wb"), nullptr);
  EXPECT_EQ(ce_remove("\\HDD\\User\\log.txt"), 0);
  EXPECT_FALSE(fs::exists(root_ / "HDD" / "User" / "log.txt"));
}

TEST_F(DeviceFiles, AtomicWriteReplacesTheWholeFile) {
  // Longer than the new content, so any remains of the old text would show in the comparison.
  host_write(root_ / "HDD" / "User" / "settings.dat", "old content that is longer");
  ASSERT_TRUE(ce::write_file_atomic(u"\\HDD\\User\\SETTINGS.dat", "new", 3));
  EXPECT_EQ(host_read(root_ / "HDD" / "User" / "settings.dat"), "new");
  int files = 0;
  // Adds one for each regular file. A second file would mean a temporary left behind, or a new
  // SETTINGS.dat beside the old settings.dat.
  for (auto& e : fs::directory_iterator(root_ / "HDD" / "User")) files += e.is_regular_file();
  EXPECT_EQ(files, 1) << "no temporary file is left behind";
  EXPECT_FALSE(ce::write_file_atomic(u"\\HDD\\Missing\\x.dat", "a", 1));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// Writers killed inside write_file_atomic left "S.DAT.~tmp..." files that
// piled up over restarts.
TEST_F(DeviceFiles, StaleTemporariesOfAFileAreRemovedAndNothingElse) {
  const fs::path dir = root_ / "HDD" / "User";
  host_write(dir / "S.DAT", "settings");
  // A temporary is recognised by the file's full name, ".~tmp" and six more characters. "short"
  // has five, T.DAT is another file, and the last entry fits the pattern but is a folder, so just
  // two are removed.
  host_write(dir / "S.DAT.~tmpAb3dEf", "torn");
  host_write(dir / "S.DAT.~tmp0x1y2z", "torn");
  host_write(dir / "S.DAT.~tmpshort", "another name");
  host_write(dir / "T.DAT.~tmpAb3dEf", "another file's");
  fs::create_directories(dir / "S.DAT.~tmpFolder");
  EXPECT_EQ(ce::remove_stale_temporaries(u"\\HDD\\User\\S.DAT"), 2);
  EXPECT_TRUE(fs::exists(dir / "S.DAT"));
  EXPECT_FALSE(fs::exists(dir / "S.DAT.~tmpAb3dEf"));
  EXPECT_TRUE(fs::exists(dir / "S.DAT.~tmpshort"));
  EXPECT_TRUE(fs::exists(dir / "T.DAT.~tmpAb3dEf"));
  EXPECT_TRUE(fs::is_directory(dir / "S.DAT.~tmpFolder"));
  // A missing folder holds nothing to remove and counts as 0, not as an error.
  EXPECT_EQ(ce::remove_stale_temporaries(u"\\HDD\\Missing\\S.DAT"), 0);
}

TEST_F(DeviceFiles, InjectedWriteFailureKeepsTheOldContent) {
  host_write(root_ / "HDD" / "User" / "keep.dat", "old");
  // The number tells which write from now on is the first to fail: 1 fails at once, 2 lets one
  // through, and 0 turns the failures off.
  ce::fail_file_writes_from(1);
  EXPECT_FALSE(ce::write_file_atomic(u"\\HDD\\User\\keep.dat", "new", 3));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(host_read(root_ / "HDD" / "User" / "keep.dat"), "old");
  ce::fail_file_writes_from(2);
  FILE* f = ce_fopen("\\HDD\\User\\s.dat", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fwrite("a", 1, 1, f), 1u);
  // The stream only collects bytes until it is flushed, so each flush is what causes a write that
  // can be counted.
  EXPECT_EQ(std::fflush(f), 0) << "first write passes";
  std::fputs("b", f);
  EXPECT_NE(std::fflush(f), 0) << "second write fails";
  std::fclose(f);
  HANDLE h =
      CreateFileW(u"\\HDD\\User\\h.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  // Failures go on after the first one and also hit handles opened later. Creating the file is no
  // write and still works.
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr)) << "failing until disarmed";
  ce::fail_file_writes_from(0);
  EXPECT_TRUE(WriteFile(h, "x", 1, &n, nullptr));
  CloseHandle(h);
  // Only the byte flushed before the failures began reached the file.
  EXPECT_EQ(host_read(root_ / "HDD" / "User" / "s.dat"), "a");
}

// A driver added for one name family gets its opens, transfers, control
// requests and closes; other handles are not its own.
HANDLE g_driverHandle = nullptr;
// The hooks below capture nothing, so what they share with the test is kept in these two globals.
// This one counts closes of the driver's own handle.
DWORD g_driverClosed = 0;
TEST(DeviceDrivers, NamesOfTheFamilyReachTheirDriver) {
  ce::DeviceIoHooks io{};
  io.read = [](HANDLE h, void* buffer, DWORD length, DWORD* done, bool& handled) -> BOOL {
    // The way to decline: with handled set to false the request is not the driver's, and the value
    // returned along with it is FALSE.
    if (h != g_driverHandle) return handled = false;
    std::memset(buffer, 'r', length);
    *done = length;
    return TRUE;
  };
  // Declines every handle, even the driver's own, which is why WriteFile further down ends with
  // ERROR_INVALID_HANDLE.
  io.write = [](HANDLE h, const void*, DWORD, DWORD*, bool& handled) -> BOOL {
    return handled = false, h == nullptr;
  };
  io.close = [](HANDLE h) { g_driverClosed += h == g_driverHandle; };
  auto control = [](HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                    DWORD* returned, bool& handled) -> BOOL {
    if (h != g_driverHandle) return handled = false;
    // A request on its own handle that is malformed counts as handled and fails with the driver's
    // own error, unlike one for a foreign handle.
    if (code != 7 || !in || inSize != 4 || outSize < 4) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::memcpy(out, in, 4);
    *returned = 4;
    return TRUE;
  };
  ce::add_device_driver(
      u"tdv",
      [](LPCWSTR name, DWORD, DWORD, DWORD, DWORD) -> HANDLE {
        // An event serves as the device handle, so CloseHandle works on it. The global is set on
        // every open, including a refused one, which stores INVALID_HANDLE_VALUE.
        return g_driverHandle = std::u16string(name) == u"TDV1:"
                                    ? CreateEventW(nullptr, TRUE, FALSE, nullptr)
                                    : INVALID_HANDLE_VALUE;
      },
      io, control);
  // The family was registered as "tdv" and matches in any case, but the driver itself compares the
  // whole name exactly and refuses this one.
  HANDLE h = CreateFileW(u"tdv1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "the driver sees the name as written";
  h = CreateFileW(u"TDV1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buf[3];
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "rrr");
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  uint32_t in = 0x12345678, out = 0;
  DWORD got = 0;
  ASSERT_TRUE(DeviceIoControl(h, 7, &in, 4, &out, 4, &got, nullptr));
  EXPECT_EQ(out, in);
  EXPECT_EQ(got, 4u);
  EXPECT_FALSE(DeviceIoControl(h, 8, &in, 4, &out, 4, &got, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // An ordinary event that belongs to no driver: code 7 with correct sizes must still fail on it.
  // Closing it must not be counted either, so the total below stays at 1.
  HANDLE other = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(DeviceIoControl(other, 7, &in, 4, &out, 4, &got, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(other);
  CloseHandle(h);
  EXPECT_EQ(g_driverClosed, 1u);
  // Registering the service of a family: from a library the loader cannot
  // find, none; from one that brings no driver of the family, none; a
  // family whose driver is known gives a service handle.
  EXPECT_EQ(RegisterService(u"TDV", 0, u"NoSuchDriver.dll", 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(RegisterService(u"QQQ", 0, u"coredll.dll", 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The same library that brought nothing for "QQQ" is enough here, because the driver for this
  // family was added above.
  HANDLE service = RegisterService(u"tdv", 0, u"coredll.dll", 0);
  ASSERT_NE(service, nullptr);
  EXPECT_TRUE(CloseHandle(service));
}

}  // namespace
