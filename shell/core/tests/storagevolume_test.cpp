// The storage volume service: stores and partitions over the platform, the
// card's volume name, sizes by type (wrapping at 4 GiB), the format that
// empties the card, and the figures that come from them: the unit's disk
// size and the card's kilobytes by the paths file.
#include "shell/storagevolume.h"

#include <gtest/gtest.h>

#include <ce/storemgr.h>

#include <memory>
#include <vector>

#include "shell/shellpathsfile.h"
#include "shell/unitdocument.h"
#include "shellfixture.h"

namespace {

// Runs the volume service against a device root on the host, where the folder SDMMC stands for the
// card and ce::set_store_size gives the stores their sizes. Walking the stores hands ownership
// along: NextStore deletes the store passed in and returns the next, so a loop that runs to its
// end leaves nothing to free, and one that breaks off must delete what it holds. Partition objects
// are held by unique_ptr and keep the state they read until Refresh. MadeUpStores replaces two
// lookup steps with a table, so that the inherited searches can be tried on other sets of stores.
class Volumes : public shelltest::ShellRoot {
 protected:
  // Store sizes are set through a free function and belong to no fixture object, so they are
  // zeroed here; otherwise the sizes of one test could reach the next in the same process.
  ~Volumes() override {
    ce::set_store_size(u"DSK1:", 0, 0, 0);
    ce::set_store_size(u"DSK2:", 0, 0, 0);
  }
  void CardIn() { std::filesystem::create_directories(Host("SDMMC")); }
  StorageVolumeService service_;
};

// The name is copied before the loop steps on, because NextStore deletes s.
std::vector<std::u16string> DeviceNames(StorageVolumeServiceBase& service) {
  std::vector<std::u16string> names;
  for (StoreInfo* s = service.NextStore(nullptr); s; s = service.NextStore(s))
    names.push_back(s->GetDeviceName());
  return names;
}

TEST_F(Volumes, StoresAndTheCardsVolumeName) {
  EXPECT_EQ(DeviceNames(service_), std::vector<std::u16string>{u"DSK1:"});
  WCHAR name[VOLUMENAMESIZE] = u"unchanged";
  EXPECT_FALSE(service_.GetRemovableVolumeName(name));
  EXPECT_EQ(std::u16string(name), u"unchanged") << "no card: the buffer stays";
  EXPECT_FALSE(service_.GetRemovableVolumeName(nullptr));

  CardIn();
  EXPECT_EQ(DeviceNames(service_), (std::vector<std::u16string>{u"DSK1:", u"DSK2:"}));
  EXPECT_TRUE(service_.GetRemovableVolumeName(name));
  EXPECT_EQ(std::u16string(name), u"\\SDMMC");

  std::unique_ptr<StoreInfo> disk(service_.FirstStore());
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->GetDeviceType() & service_.GetInternalDiskTypes(), 0x15u);
  std::unique_ptr<PartitionInfo> part(service_.FirstPartition(disk.get()));
  ASSERT_TRUE(part);
  EXPECT_EQ(std::u16string(part->GetVolumeName()), u"\\HDD");
  EXPECT_TRUE(part->IsMounted());
  // part still belongs to the unique_ptr, so NextPartition must leave its argument alive, unlike
  // NextStore.
  EXPECT_EQ(service_.NextPartition(part.get()), nullptr) << "one partition per store";
  StorageServiceRef ref(&service_);
  EXPECT_EQ(ref.FirstPartition(nullptr), nullptr);
  EXPECT_EQ(ref.NextPartition(nullptr), nullptr);
}

TEST_F(Volumes, SizesByTypeWrapAtFourGibibytes) {
  CardIn();
  const uint64_t gib = 1ull << 30;
  ce::set_store_size(u"DSK1:", 3 * gib / 512, 512, 0);
  ce::set_store_size(u"DSK2:", 6 * gib / 512, 512, 0);
  StorageServiceRef ref(&service_);
  // A store counts when its type shares a bit with the mask. 0x40000015 takes both stores: 3 + 6 =
  // 9 GiB, less 2 x 4 GiB, leaves 1 GiB in 32 bits, the same as adding the wrapped 3 and 2.
  const struct {
    DWORD mask;
    uint32_t bytes;
  } cases[] = {
      {0x15, static_cast<uint32_t>(3 * gib)},        // the internal disk
      {0x4, static_cast<uint32_t>(3 * gib)},         // one of its bits
      {0x40000000, static_cast<uint32_t>(2 * gib)},  // 6 GiB modulo 2^32
      {0x40000015, static_cast<uint32_t>(gib)},      // 5 GiB modulo 2^32
      {0x2, static_cast<uint32_t>(3 * gib)},         // the internal disk is flash
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(ref.GetTotalSizeOfType(c.mask), c.bytes);
  }
  // The unit reports the internal disk's size from its stores.
  EXPECT_EQ(DeviceLiveFacts(u"400638133393").diskSizeMB, 3072u);
  // A disk beyond 4 GiB is reported whole, not modulo 2^32.
  EXPECT_EQ(ref.GetTotalBytesOfType(0x40000000), 6 * gib);
  // 5 GiB cut to 32 bits would be 1 GiB, or 1024 MB, so the 5120 below shows that the unit's
  // figure does not pass through the wrapped sum.
  ce::set_store_size(u"DSK1:", 5 * gib / 512, 512, 0);
  EXPECT_EQ(ref.GetTotalBytesOfType(0x15), 5 * gib);
  EXPECT_EQ(DeviceLiveFacts(u"400638133393").diskSizeMB, 5120u);
}

TEST_F(Volumes, FormattingTheCardEmptiesItAndMountsItAgain) {
  Put("SDMMC/Maps/a.img", "map");
  Put("SDMMC/Music/Deep/b.mp3", "tune");
  Put("hdd/User/keep.dat", "mine");
  StoreInfo* card = nullptr;
  for (StoreInfo* s = service_.NextStore(nullptr); s; s = service_.NextStore(s))
    if (s->GetDeviceType() & service_.GetRemovableType()) {
      // Breaking off here keeps the card's store alive, since one more step would delete it; the
      // test deletes it by hand further down.
      card = s;
      break;
    }
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(service_.FormatFirstPartition(card));
  // is_empty throws on a missing path, so the card's folder itself must survive the format.
  EXPECT_TRUE(std::filesystem::is_empty(Host("SDMMC")));
  EXPECT_EQ(Take("hdd/User/keep.dat"), "mine");
  std::unique_ptr<PartitionInfo> part(service_.FirstPartition(card));
  ASSERT_TRUE(part);
  EXPECT_TRUE(part->IsMounted());

  EXPECT_TRUE(service_.DismountPartition(part.get()));
  EXPECT_TRUE(part->IsMounted()) << "the object keeps what it read";
  part->Refresh();
  EXPECT_FALSE(part->IsMounted());
  EXPECT_TRUE(service_.MountPartition(part.get()));
  part->Refresh();
  EXPECT_TRUE(part->IsMounted());
  // part is used again after this, so a partition object must not need the store it was found
  // through.
  delete card;

  // The card taken out: nothing opens, nothing is formatted.
  std::filesystem::remove_all(Host("SDMMC"));
  EXPECT_FALSE(service_.FormatPartition(part.get()));
  EXPECT_FALSE(service_.MountPartition(part.get()));
}

// Stores and partitions made up by the test over the service's own
// algorithms.
class MadeUpStores : public StorageVolumeService {
 public:
  struct Store {
    DWORD type;
    const char16_t* volume;  // null: no partition
  };
  explicit MadeUpStores(std::vector<Store> stores) : stores_(std::move(stores)) {}
  // The sector count carries the table index and is read before previous is deleted. With three
  // stores, a previous of index 1 leads to 2, and one of index 2 gives 3, which is past the end
  // and ends the walk with null.
  StoreInfo* NextStore(StoreInfo* previous) override {
    const size_t next = previous ? previous->GetSectorCount() + 1 : 0;
    delete previous;
    if (next >= stores_.size()) return nullptr;
    STOREINFO si{};
    si.dwDeviceType = stores_[next].type;
    si.snNumSectors = next;  // the index, to find the next
    return new StoreInfo(si, nullptr);
  }
  // The store must come from this object's NextStore, because its sector count is used as an index
  // without a check.
  PartitionInfo* FirstPartition(StoreInfo* store) override {
    const Store& s = stores_[store->GetSectorCount()];
    if (!s.volume) return nullptr;
    PARTINFO pi{};
    // copy adds no terminator; the zeroed struct and the limit of VOLUMENAMESIZE - 1 leave one in
    // place.
    std::u16string(s.volume).copy(pi.szVolumeName, VOLUMENAMESIZE - 1);
    return new PartitionInfo(pi, nullptr, nullptr);
  }

 private:
  std::vector<Store> stores_;
};

TEST_F(Volumes, ACardWithoutPartitionIsSkipped) {
  // The search has to go on past the second store, which is removable but has no partition, to
  // reach the third.
  MadeUpStores stores({{0x15, u"\\HDD"}, {0x40000000, nullptr}, {0x40000000, u"\\Second"}});
  WCHAR name[VOLUMENAMESIZE] = {};
  EXPECT_TRUE(stores.GetRemovableVolumeName(name));
  EXPECT_EQ(std::u16string(name), u"\\Second");

  MadeUpStores emptyName({{0x40000000, u""}});
  EXPECT_FALSE(emptyName.GetRemovableVolumeName(name)) << "an empty volume name answers 0";
}

TEST_F(Volumes, FlashSpaceComesFromTheFlashVolume) {
  // The unit's internal disk is its flash: the memory screen's space.
  uint64_t total = 7, free = 7;
  ASSERT_TRUE(service_.GetFlashSpace(&total, &free));
  ULARGE_INTEGER avail{}, all{}, allFree{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\HDD", &avail, &all, &allFree));
  EXPECT_EQ(total, all.QuadPart);
  EXPECT_LE(free, total);

  // 0x15 has bits 0x10, 0x4 and 0x1 but not 0x2, so the first store is no flash here; the second
  // is flash without a partition, which leaves the third.
  MadeUpStores stores({{0x15, u"\\HDD"}, {0x2, nullptr}, {0x2, u"\\hdd"}});
  ASSERT_TRUE(stores.GetFlashSpace(&total, &free));
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\hdd", &avail, &all, &allFree));
  EXPECT_EQ(total, all.QuadPart);
  EXPECT_GT(free, 0u);
  EXPECT_LE(free, total);
}

TEST_F(Volumes, NextStoreAfterDeletesItsArgumentAtTheEnd) {
  // Static because a local struct cannot use the function's automatic variables.
  static bool deleted = false;
  struct Watched : StoreInfo {
    Watched() : StoreInfo(STOREINFO{}, nullptr) {}
    ~Watched() override { deleted = true; }
  };
  EXPECT_EQ(service_.NextStoreAfter(new Watched), nullptr);
  EXPECT_TRUE(deleted);
}

TEST_F(Volumes, TheCardsKilobytesUnderTheFolderTheServiceNames) {
  Put("Windows/Hubdeck/HubdeckPaths.dat", "SDMusic={/Music/*.*}\r\n");
  Put("SDMMC/Music/one.mp3", std::string(2048, 'x'));
  Put("SDMMC/Music/Live/two.mp3", std::string(1536, 'x'));
  CShellPaths paths;
  const auto& music = paths.CardLists().List(ShellPathKind::Music);
  // 2048 + 1536 bytes are 3.5 KB, and the half is dropped. The file in Live counts, so subfolders
  // are included.
  EXPECT_EQ(CardPathUsageKB(music, service_), 2 + 1);
  std::filesystem::remove_all(Host("SDMMC"));
  Put("Music/one.mp3", std::string(4096, 'x'));
  EXPECT_EQ(CardPathUsageKB(music, service_), 0) << "no card: nothing, not the root's files";
}

}  // namespace
