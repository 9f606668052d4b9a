// The storage manager's stores and partitions over the disk and the card
// folder, the format that empties a volume, and file creation times.
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <windows.h>

#include <ce/storemgr.h>

#include <cetest/deviceroot.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks the storage manager against a temporary device root, where plain folders stand for the
// disk and the card. Tests create or remove those folders, set sizes through ce::set_store_size or
// environment variables, and compare what the store, partition and free space calls report. Two
// helpers walk the search handles and return copied records, so tests hold no open search. The
// later tests use a second fixture and check that attributes and creation times set on a file come
// back by path, by handle and in a folder listing.
std::vector<STOREINFO> AllStores() {
  std::vector<STOREINFO> out;
  STOREINFO si{};
  si.cbSize = sizeof si;
  HANDLE search = FindFirstStore(&si);
  // A failed search gives an empty list and no test failure here, so callers check the size before
  // they index.
  if (search == INVALID_HANDLE_VALUE) return out;
  do {
    out.push_back(si);
    // The record is cleared and its size set again before each step, so nothing of the previous
    // store can pass for data of the next.
    si = STOREINFO{};
    si.cbSize = sizeof si;
  } while (FindNextStore(search, &si));
  // Read before FindCloseStore, which could change the last error; it shows that the loop ended at
  // the end of the list and not on a failure.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  FindCloseStore(search);
  return out;
}

// Opens the store by its full name, for example \StoreMgr\DSK1:, and returns the first partition's
// record by value, so it outlives the handles closed here. It also expects that there is no second
// partition.
PARTINFO FirstPartitionOf(const char16_t* device) {
  PARTINFO pi{};
  pi.cbSize = sizeof pi;
  HANDLE store = OpenStore((std::u16string(u"\\StoreMgr\\") + device).c_str());
  EXPECT_NE(store, INVALID_HANDLE_VALUE);
  HANDLE search = FindFirstPartition(store, &pi);
  EXPECT_NE(search, INVALID_HANDLE_VALUE);
  PARTINFO next{};
  next.cbSize = sizeof next;
  EXPECT_FALSE(FindNextPartition(search, &next));
  FindClosePartition(search);
  CloseHandle(store);
  return pi;
}

// The set sizes and the environment variables belong to the whole process, not to one device root.
// They are reset after each test, even a failed one, so that no figure leaks into the next.
class StoreManager : public ::testing::Test {
 protected:
  void TearDown() override {
    ce::set_store_size(u"DSK1:", 0, 0, 0);
    ce::set_store_size(u"DSK2:", 0, 0, 0);
    ::unsetenv("TREK_DISK_MB");
    ::unsetenv("TREK_CARD_MB");
  }
  // Built anew for each test and destroyed after TearDown, so folders made by one test are not
  // seen by another.
  cetest::TempDeviceRoot root_{"storemgr"};
};

TEST_F(StoreManager, TheCardStoreIsListedWhileItsFolderExists) {
  auto stores = AllStores();
  ASSERT_EQ(stores.size(), 1u);
  EXPECT_EQ(std::u16string(stores[0].szDeviceName), u"DSK1:");
  EXPECT_EQ(stores[0].dwDeviceType, 0x17u) << "disk and flash";
  EXPECT_EQ(OpenStore(u"DSK2:"), INVALID_HANDLE_VALUE);

  // Creating the folder is all it takes for the card to appear; no call announces it.
  fs::create_directories(root_.path() / "SDMMC");
  stores = AllStores();
  ASSERT_EQ(stores.size(), 2u);
  EXPECT_EQ(std::u16string(stores[1].szDeviceName), u"DSK2:");
  EXPECT_EQ(stores[1].dwDeviceType, 0x40000000u);
  EXPECT_EQ(std::u16string(FirstPartitionOf(u"DSK1:").szVolumeName), u"\\HDD");
  EXPECT_EQ(std::u16string(FirstPartitionOf(u"DSK2:").szVolumeName), u"\\SDMMC");
}

TEST_F(StoreManager, RecordsOfTheWrongSizeAreRefused) {
  STOREINFO si{};
  // Four bytes short, and zero further down: the size field is checked before a record is filled.
  si.cbSize = sizeof si - 4;
  EXPECT_EQ(FindFirstStore(&si), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  HANDLE store = OpenStore(u"DSK1:");
  PARTINFO pi{};
  pi.cbSize = 0;
  EXPECT_EQ(FindFirstPartition(store, &pi), INVALID_HANDLE_VALUE);
  // The partition opened elsewhere in these tests is Part00; a name that does not exist gives no
  // handle.
  EXPECT_EQ(OpenPartition(store, u"Part01"), INVALID_HANDLE_VALUE);
  // A store handle is no partition handle.
  EXPECT_FALSE(MountPartition(store));
  CloseHandle(store);
}

TEST_F(StoreManager, SizesAboveFourGibibytesAreKeptWhole) {
  fs::create_directories(root_.path() / "SDMMC");
  // 12,582,912 sectors. The count fits in 32 bits but the 6,442,450,944 bytes do not, so a size
  // kept in 32-bit bytes anywhere on the way would show up here.
  const uint64_t sectors = (6ull << 30) / 512;  // 6 GiB
  ce::set_store_size(u"DSK2:", sectors, 512, sectors / 3);
  auto stores = AllStores();
  ASSERT_EQ(stores.size(), 2u);
  EXPECT_EQ(stores[1].snNumSectors, sectors);
  EXPECT_EQ(stores[1].dwBytesPerSector, 512u);
  EXPECT_EQ(stores[1].snFreeSectors, sectors / 3);
  EXPECT_EQ(FirstPartitionOf(u"DSK2:").snNumSectors, sectors);
  // Unset, the disk is measured from the host.
  EXPECT_GT(stores[0].snNumSectors, 0u);
  EXPECT_EQ(stores[0].dwBytesPerSector, 512u);
}

TEST_F(StoreManager, FreeSpaceOfAPathInAStoreIsTheSetFigure) {
  fs::create_directories(root_.path() / "SDMMC" / "Music");
  const uint64_t sectors = (6ull << 30) / 512;
  ce::set_store_size(u"DSK2:", sectors, 512, sectors / 3);
  ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
  // The path is a folder below the card's root, so the store must be found from the start of the
  // path.
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\SDMMC\\Music", &freeToCaller, &total, &totalFree));
  EXPECT_EQ(total.QuadPart, 6ull << 30);
  // A third of the sectors is 4,194,304, and times 512 bytes that is 2 GiB.
  EXPECT_EQ(freeToCaller.QuadPart, 2ull << 30);
  EXPECT_EQ(totalFree.QuadPart, 2ull << 30);
  // A folder outside both stores is measured from the host.
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\", nullptr, &total, nullptr));
  // The host's real size is unknown to the test, so it can only check that the card's figure was
  // not used.
  EXPECT_NE(total.QuadPart, 6ull << 30);
}

// Found on the booted device: the internal memory's usage showed the
// host disk's size. A configured capacity holds what the disk's files take.
TEST_F(StoreManager, TheInternalDiskHasItsConfiguredCapacity) {
  fs::create_directories(root_.path() / "HDD" / "USER");
  // 3 MiB here and 1 MiB in the folder above it: the disk's files take 4 MiB, counted through all
  // its folders.
  std::ofstream(root_.path() / "HDD" / "USER" / "track.bin") << std::string(3 << 20, 'x');
  std::ofstream(root_.path() / "HDD" / "a.txt") << std::string(1 << 20, 'y');
  const struct {
    const char* value;
    uint64_t total;  // 0: measured from the host
  } cases[] = {{"64", 64ull << 20}, {"3", 3ull << 20}, {"0", 0}, {"-5", 0}, {"12MB", 0}, {"", 0}};
  // Only whole positive numbers count as a capacity. "12MB" is refused as a whole and not read as
  // 12, and zero, negative and empty values also fall back to the host.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("TREK_DISK_MB=") + c.value);
    ::setenv("TREK_DISK_MB", c.value, 1);
    ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\HDD\\USER", &freeToCaller, &total, &totalFree));
    const auto stores = AllStores();
    ASSERT_FALSE(stores.empty());
    // Measured from the host, the total can be anything but zero; the other two checks show that
    // the capacity of an earlier case did not stick.
    if (c.total == 0) {
      EXPECT_NE(total.QuadPart, 0u);
      EXPECT_NE(total.QuadPart, 3ull << 20);
      EXPECT_NE(total.QuadPart, 64ull << 20);
      continue;
    }
    EXPECT_EQ(total.QuadPart, c.total);
    // With 64 the rest is 60 MiB. With 3 the files already take more than the capacity, so the
    // free space is 0 and must not wrap round to a huge unsigned number.
    const uint64_t left = c.total > (4ull << 20) ? c.total - (4ull << 20) : 0;
    EXPECT_EQ(totalFree.QuadPart, left);
    EXPECT_EQ(freeToCaller.QuadPart, left);
    // For 64 MiB this is 131,072 sectors, of which 122,880 are free.
    EXPECT_EQ(stores[0].snNumSectors, c.total / 512);
    EXPECT_EQ(stores[0].snFreeSectors, left / 512);
    // The card is not the disk.
    fs::create_directories(root_.path() / "SDMMC");
    // TREK_CARD_MB is not set here, so the disk's capacity must not show up as the card's.
    ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\SDMMC", nullptr, &total, nullptr));
    EXPECT_NE(total.QuadPart, c.total);
  }
  ::unsetenv("TREK_DISK_MB");
  // A set size still comes first.
  ce::set_store_size(u"DSK1:", 2048, 512, 1024);
  ::setenv("TREK_DISK_MB", "64", 1);
  ULARGE_INTEGER total{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\HDD", nullptr, &total, nullptr));
  // 2048 sectors of 512 bytes make 1 MiB, and not the 64 MiB from the environment.
  EXPECT_EQ(total.QuadPart, 1u << 20);
  ::unsetenv("TREK_DISK_MB");
}

// Found on the booted device: the card's free space (and so the camera's
// photos left) was the host disk's. A configured card holds what its files
// take, and the internal disk keeps its own figure.
TEST_F(StoreManager, TheCardHasItsConfiguredCapacity) {
  fs::create_directories(root_.path() / "SDMMC" / "DCIM");
  // These 2 MiB are what brings the free space from 16 MiB down to 14 MiB.
  std::ofstream(root_.path() / "SDMMC" / "DCIM" / "a.jpg") << std::string(2 << 20, 'x');
  fs::create_directories(root_.path() / "HDD");
  ::setenv("TREK_CARD_MB", "16", 1);
  ::setenv("TREK_DISK_MB", "64", 1);
  ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\SDMMC\\DCIM", &freeToCaller, &total, &totalFree));
  EXPECT_EQ(total.QuadPart, 16ull << 20);
  EXPECT_EQ(freeToCaller.QuadPart, 14ull << 20);
  EXPECT_EQ(totalFree.QuadPart, 14ull << 20);
  const auto stores = AllStores();
  ASSERT_EQ(stores.size(), 2u);
  // 32,768 sectors in all and 28,672 free: the store record and the free space call must agree.
  EXPECT_EQ(stores[1].snNumSectors, (16ull << 20) / 512);
  EXPECT_EQ(stores[1].snFreeSectors, (14ull << 20) / 512);
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\HDD", nullptr, &total, nullptr));
  // Both variables are set at once, so a mix-up between disk and card would give 16 MiB here.
  EXPECT_EQ(total.QuadPart, 64ull << 20);
  // Not a whole positive number: measured from the host again.
  ::setenv("TREK_CARD_MB", "x", 1);
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\SDMMC", nullptr, &total, nullptr));
  EXPECT_NE(total.QuadPart, 16ull << 20);
  ::unsetenv("TREK_CARD_MB");
  ::unsetenv("TREK_DISK_MB");
}

TEST_F(StoreManager, FormatEmptiesOnlyADismountedCard) {
  fs::create_directories(root_.path() / "SDMMC" / "Maps" / "Deep");
  std::ofstream(root_.path() / "SDMMC" / "Maps" / "Deep" / "a.dat") << "map";
  std::ofstream(root_.path() / "SDMMC" / "top.txt") << "x";
  fs::create_directories(root_.path() / "HDD");
  std::ofstream(root_.path() / "HDD" / "keep.txt") << "disk";
  // A link on the card that leads to the disk: a format that followed links while deleting would
  // take keep.txt with it.
  fs::create_symlink(root_.path() / "HDD", root_.path() / "SDMMC" / "link");

  HANDLE store = OpenStore(u"DSK2:");
  HANDLE part = OpenPartition(store, u"Part00");
  ASSERT_NE(part, INVALID_HANDLE_VALUE);
  // Still mounted, so the format is refused, and it must refuse before it deletes anything.
  EXPECT_EQ(FormatVolume(part, nullptr, nullptr, nullptr, nullptr),
            static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(fs::exists(root_.path() / "SDMMC" / "top.txt"));

  ASSERT_TRUE(DismountPartition(part));
  PARTINFO pi{};
  pi.cbSize = sizeof pi;
  // Dismounting does not end the handle: it still answers, now without the mounted flag, and can
  // be formatted and mounted again.
  ASSERT_TRUE(GetPartitionInfo(part, &pi));
  EXPECT_EQ(pi.dwAttributes & PARTITION_ATTRIBUTE_MOUNTED, 0u);
  EXPECT_EQ(FormatVolume(part, nullptr, nullptr, nullptr, nullptr), 0u);
  // Only the content goes. The folder itself has to stay, since a card without its folder is no
  // longer listed.
  EXPECT_TRUE(fs::is_directory(root_.path() / "SDMMC"));
  EXPECT_TRUE(fs::is_empty(root_.path() / "SDMMC"));
  // The link went, not the disk it pointed at.
  EXPECT_TRUE(fs::exists(root_.path() / "HDD" / "keep.txt"));
  ASSERT_TRUE(MountPartition(part));
  ASSERT_TRUE(GetPartitionInfo(part, &pi));
  EXPECT_EQ(pi.dwAttributes & PARTITION_ATTRIBUTE_MOUNTED, PARTITION_ATTRIBUTE_MOUNTED);
  CloseHandle(part);
  CloseHandle(store);
}

TEST_F(StoreManager, HandlesOfARemovedCardFail) {
  fs::create_directories(root_.path() / "SDMMC");
  HANDLE store = OpenStore(u"DSK2:");
  HANDLE part = OpenPartition(store, u"Part00");
  // The card is pulled while both handles are open; the calls below must notice this at the time
  // of use and not rely on what was true when the handles were opened.
  fs::remove_all(root_.path() / "SDMMC");
  PARTINFO pi{};
  pi.cbSize = sizeof pi;
  EXPECT_FALSE(GetPartitionInfo(part, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_NE(FormatVolume(part, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_FALSE(DismountStore(store));
  CloseHandle(part);
  CloseHandle(store);
}

// These tests set no store sizes and no environment variables, so a fresh device root is all they
// need.
class CreationTimes : public ::testing::Test {
 protected:
  cetest::TempDeviceRoot root_{"ctime"};
};

TEST_F(CreationTimes, TheHiddenAttributeStaysWithTheFile) {
  fs::create_directories(root_.path() / "HDD");
  std::ofstream(root_.path() / "HDD" / "h.txt") << "x";
  // A plain file reports the archive attribute, which also stays when other attributes are set
  // without naming it.
  EXPECT_EQ(GetFileAttributesW(u"\\HDD\\h.txt"), FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_TRUE(SetFileAttributesW(u"\\HDD\\h.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  // The name is in another letter case, so the attributes must be found for the file and not for
  // the spelling.
  EXPECT_EQ(GetFileAttributesW(u"\\HDD\\H.TXT"),
            FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  WIN32_FIND_DATAW fd{};
  HANDLE find = FindFirstFileW(u"\\HDD\\*.txt", &fd);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // The search has its own way of filling in attributes, so it is checked apart from the call by
  // path.
  EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
  FindClose(find);
  // Clearing both from the read-only state: the mode first, then the bit.
  ASSERT_TRUE(SetFileAttributesW(u"\\HDD\\h.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"\\HDD\\h.txt"), FILE_ATTRIBUTE_ARCHIVE);
}

TEST_F(CreationTimes, ASetCreationTimeIsReadBackByHandleAndByFind) {
  fs::create_directories(root_.path() / "HDD");
  HANDLE f = CreateFileW(u"\\HDD\\made.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  FILETIME written{}, created{};
  ASSERT_TRUE(GetFileTime(f, &created, nullptr, &written));
  // Unset: the file system's birth time, never later than the last write.
  EXPECT_LE((uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime,
            (uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime);

  SYSTEMTIME st{};
  // 26 November 2008, 09:00. It lies well before the file's own times, so the set value cannot be
  // mistaken for a measured one.
  st.wYear = 2008;
  st.wMonth = 11;
  st.wDay = 26;
  st.wHour = 9;
  FILETIME set{};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &set));
  // A null pointer leaves that time as it is; only the creation time is given.
  ASSERT_TRUE(SetFileTime(f, &set, nullptr, nullptr));
  ASSERT_TRUE(GetFileTime(f, &created, nullptr, &written));
  EXPECT_EQ(created.dwLowDateTime, set.dwLowDateTime);
  EXPECT_EQ(created.dwHighDateTime, set.dwHighDateTime);
  // The last write stays what it was.
  EXPECT_NE(written.dwHighDateTime, set.dwHighDateTime);
  CloseHandle(f);

  WIN32_FIND_DATAW fd{};
  // The handle is closed by now, so the time must have been kept with the file and not with the
  // handle.
  HANDLE find = FindFirstFileW(u"\\HDD\\*.bin", &fd);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.ftCreationTime.dwLowDateTime, set.dwLowDateTime);
  EXPECT_EQ(fd.ftCreationTime.dwHighDateTime, set.dwHighDateTime);
  FindClose(find);
}

// A folder's listing reads each entry's own attributes: a hidden file, a
// set creation time, an attribute of another program and none sit side by
// side, and a link is not listed.
TEST_F(CreationTimes, AFolderListingGivesEachEntryItsOwnAttributes) {
  const fs::path hdd = root_.path() / "HDD";
  fs::create_directories(hdd);
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) std::ofstream(hdd / name) << "x";
  fs::create_symlink(hdd / "d.txt", hdd / "e.txt");
  ASSERT_TRUE(SetFileAttributesW(u"\\HDD\\a.txt", FILE_ATTRIBUTE_HIDDEN));
  SYSTEMTIME st{};
  st.wYear = 2008;
  st.wMonth = 11;
  st.wDay = 26;
  FILETIME set{};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &set));
  HANDLE f = CreateFileW(u"\\HDD\\b.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetFileTime(f, &set, nullptr, nullptr));
  CloseHandle(f);
  // Some file systems take no user attributes. The result is kept so that the rest is still
  // checked and the test is marked as skipped only at its end.
  const bool other = ::setxattr((hdd / "c.txt").c_str(), "user.other", "1", 1, 0) == 0;

  // Keyed by name because the order of a listing is not fixed.
  std::map<std::u16string, WIN32_FIND_DATAW> listed;
  WIN32_FIND_DATAW fd{};
  HANDLE find = FindFirstFileW(u"\\HDD\\*.*", &fd);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // FindFirstFileW has already filled the first entry, so it is stored before the next one is
  // asked for.
  do listed[fd.cFileName] = fd;
  while (FindNextFileW(find, &fd));
  FindClose(find);
  ASSERT_EQ(listed.size(), 4u) << "the link is not listed";
  auto created = [](const WIN32_FIND_DATAW& d) {
    return (uint64_t(d.ftCreationTime.dwHighDateTime) << 32) | d.ftCreationTime.dwLowDateTime;
  };
  // Both halves are joined into one number, since comparing them apart would not give the order in
  // time.
  const uint64_t setTime = (uint64_t(set.dwHighDateTime) << 32) | set.dwLowDateTime;
  for (const auto& [name, d] : listed) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    EXPECT_EQ(d.dwFileAttributes, name == u"a.txt" ? FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN
                                                   : FILE_ATTRIBUTE_ARCHIVE);
    // Only b.txt had its time set. The others were made during the test and so must be later than
    // 2008; a value carried over from b.txt would fail here.
    if (name == u"b.txt")
      EXPECT_EQ(created(d), setTime);
    else
      EXPECT_GT(created(d), setTime) << "the file system's birth time";
    EXPECT_EQ(d.nFileSizeLow, 1u);
  }
  if (!other) GTEST_SKIP() << "no user attributes on this file system";
}

}  // namespace
