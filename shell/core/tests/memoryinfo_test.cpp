// Memory snapshots: derived figures, megabytes, the card's volume by the
// name the storage service gives, the division of RAM, and the kind tables.
#include "shell/memoryinfo.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <ce/memdivision.h>
#include <ce/storemgr.h>

#include "shell/unitdocument.h"
#include "shellfixture.h"

namespace {

TEST(Megabytes, RoundDownAndKeepTheLow32Bits) {
  EXPECT_EQ(BytesToMegabytes(1048575), 0u);
  EXPECT_EQ(BytesToMegabytes(1048576), 1u);
  const uint64_t fiveGiB = 5ull << 30;
  EXPECT_EQ(BytesToMegabytes(static_cast<uint32_t>(fiveGiB)), 1024u) << "the high bits are lost";
  // Card and disk sizes keep their high bits: a large card is not reported small.
  EXPECT_EQ(WideBytesToMegabytes(fiveGiB), 5120u);
  EXPECT_EQ(WideBytesToMegabytes((uint64_t{8} << 30) - 1), 8191u);
  EXPECT_EQ(WideBytesToMegabytes(UINT64_MAX), UINT32_MAX);
}

TEST(MemorySnapshot, DerivedFiguresAndTheDivision) {
  MemoryInfoService service;
  auto m = service.NewMemoryFigures();
  EXPECT_GT(m->GetTotalRam(), 0u);
  EXPECT_EQ(m->GetUsedRam(), m->GetTotalRam() - m->GetFreeRam());
  EXPECT_EQ(m->GetPageSize(), 4096u);
  EXPECT_EQ(m->GetStoreBytes(), m->GetStorePages() * 4096u);
  EXPECT_EQ(m->GetTotalMemoryBytes(), 4096u * (m->GetStorePages() + m->GetRamPages()));
  const DWORD pages = m->GetStorePages() + m->GetRamPages();
  EXPECT_EQ(service.SetMemoryDivision(pages / 2), SYSMEM_CHANGED);
  EXPECT_EQ(service.NewMemoryFigures()->GetStorePages(), pages / 2);
  EXPECT_EQ(m->GetStorePages(), pages / 4) << "a snapshot keeps its figures";
  EXPECT_EQ(service.SetMemoryDivision(0), SYSMEM_FAILED);
  EXPECT_EQ(service.SetMemoryDivision(pages), SYSMEM_FAILED);
  service.SetMemoryDivision(pages / 4);
  MemoryFiguresBase base;
  EXPECT_EQ(base.GetUsedRam(), 0u);
  EXPECT_EQ(base.GetTotalMemoryBytes(), 0u);
}

using CardFigures = shelltest::ShellRoot;

// The card's store answers fixed figures while it lives.
struct CardStoreFigures {
  CardStoreFigures(uint64_t sectors, uint64_t freeSectors) {
    ce::set_store_size(u"DSK2:", sectors, 512, freeSectors);
  }
  ~CardStoreFigures() { ce::set_store_size(u"DSK2:", 0, 0, 0); }
};

TEST_F(CardFigures, TheCardsVolumeByItsNameOrSdmmcCard) {
  std::filesystem::create_directories(Host("SDMMC"));
  {
    // Figures of the card's own store, which no other program moves: a
    // 512 MB card with a quarter free.
    const CardStoreFigures card(1000000, 250000);
    MemoryInfoService byDefault;
    auto m = byDefault.NewMemoryFigures();
    EXPECT_EQ(m->GetCardTotalBytes(), 512000000u);
    EXPECT_EQ(m->GetCardFreeBytes(), 128000000u);
    EXPECT_EQ(m->GetCardUsedBytes(), 384000000u);
    MemoryInfoService named([] { return std::u16string(u"\\Storage Card"); });
    EXPECT_EQ(named.NewMemoryFigures()->GetCardTotalBytes(), 512000000u);
    EXPECT_EQ(named.NewMemoryFigures()->GetCardFreeBytes(), 128000000u);
    const UnitLiveFacts facts = DeviceLiveFacts(u"400638133393");
    EXPECT_EQ(facts.cardSizeMB, 488u);
    EXPECT_EQ(facts.programRamMB, BytesToMegabytes(m->GetTotalMemoryBytes()));
    MemoryInfoService missing([] { return std::u16string(u"\\NoSuchCard"); });
    EXPECT_EQ(missing.NewMemoryFigures()->GetCardTotalBytes(), 0u) << "no card: 0 bytes";
  }
  // Measured again, the figures are the host disk's under the card's
  // folder: its size stays while other programs write, its free space does
  // not.
  struct statvfs disk {};
  ASSERT_EQ(::statvfs(Host("SDMMC").c_str(), &disk), 0);
  MemoryInfoService live;
  auto m = live.NewMemoryFigures();
  EXPECT_EQ(m->GetCardTotalBytes(), uint64_t(disk.f_blocks) * disk.f_frsize);
  EXPECT_LE(m->GetCardFreeBytes(), m->GetCardTotalBytes());
}

TEST(KindTables, ProcessorAndPlatformNumbers) {
  const struct {
    uint16_t arch, level;
    int32_t kind;
  } cpus[] = {{0, 4, 2},  {0, 5, 3},  {0, 6, 1},  {1, 3, 7}, {1, 4, 8}, {1, 5, 9}, {1, 2, 6},
              {4, 3, 11}, {4, 4, 12}, {4, 9, 10}, {5, 4, 5}, {5, 5, 4}, {7, 4, 0}};
  for (const auto& c : cpus) {
    SCOPED_TRACE(std::to_string(c.arch) + "/" + std::to_string(c.level));
    EXPECT_EQ(ProcessorKind(c.arch, c.level), c.kind);
  }
  EXPECT_EQ(PlatformKind(0, 0), 1);
  EXPECT_EQ(PlatformKind(1, 0), 2);
  EXPECT_EQ(PlatformKind(1, 10), 3);
  EXPECT_EQ(PlatformKind(2, 0), 4);
  EXPECT_EQ(PlatformKind(3, 0), 5);
  EXPECT_EQ(PlatformKind(9, 0), 0);
}

}  // namespace
