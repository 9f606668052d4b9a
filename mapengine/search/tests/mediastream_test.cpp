// Media of search results: the list of a place's items and each item read,
// seeked and read to its end as a stream over a stretch of a file.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kx/layers/multimedia.h"
#include "kx/search/mediastream.h"
#include "kx/search/search.h"
#include "memsource.h"

namespace {

using namespace kxsearch;

// A file of 300 bytes (byte i holds i & 0xFF); reads can be made to fail.
struct MemoryBytes : kxIMediaBytes {
  // Keeps the pointer, not its value: the stream owns this object, and a test can still make later
  // reads fail by changing its own flag.
  explicit MemoryBytes(bool* failing) : failing(failing) {
    for (int i = 0; i < 300; ++i) file.push_back(static_cast<uint8_t>(i));
  }
  bool Open() override { return true; }
  void Close() override {}
  int32_t ReadAt(uint32_t offset, void* buffer, int32_t count) override {
    if (*failing) return -1;
    // Clips at the end of the file, not of the item: a read of 64 at 280 gives 20. Stopping at the
    // item's last byte, 199, is left to the stream.
    const int32_t n = std::min<int32_t>(count, static_cast<int32_t>(file.size()) - offset);
    std::memcpy(buffer, file.data() + offset, static_cast<size_t>(n));
    return n;
  }
  std::vector<uint8_t> file;
  bool* failing;
};

// The item covers bytes 100 to 199, with 100 more on both sides, so a read that strays outside it
// gets real bytes of other values instead of an error. The flag must outlive the stream.
kxCMediaStream Item(bool* failing) {
  auto d = std::make_shared<kxMediaData_t>();
  d->name = "JPEG";
  d->text = "pic";
  d->start = 100;
  d->size = 100;
  d->bytes = std::make_unique<MemoryBytes>(failing);
  return kxCMediaStream(d);
}

// The steps share one position, so their order matters.
TEST(kxCMediaStream, ReadSeekAndReadToTheEnd) {
  bool failing = false;
  kxCMediaStream s = Item(&failing);
  ASSERT_TRUE(s.Open());
  uint8_t buf[64];
  EXPECT_EQ(s.Read(buf, 64), 64);
  EXPECT_EQ(buf[0], 100) << "the item starts at its offset in the file";
  // 64 of the 100 bytes are taken, which leaves 36; the next read gives 0, not -1.
  EXPECT_EQ(s.Read(buf, 64), 36);
  EXPECT_EQ(buf[35], 199);
  EXPECT_EQ(s.Read(buf, 64), 0);
  // Seek returns a status, not the new position. Origin 2 counts from the end, 100 - 10 = 90;
  // origin 1 below counts from the current position, 20 + 5 = 25.
  EXPECT_EQ(s.Seek(-10, 2), 0u);
  EXPECT_EQ(s.Tell(), 90);
  EXPECT_EQ(s.Read(buf, 64), 10);
  EXPECT_EQ(s.Seek(20, 0), 0u);
  EXPECT_EQ(s.Seek(5, 1), 0u);
  EXPECT_EQ(s.Tell(), 25);
  EXPECT_EQ(s.Seek(500, 0), 0u);
  EXPECT_EQ(s.Read(buf, 64), 0) << "beyond the size";
  EXPECT_EQ(s.Rewind(), 0u);
  failing = true;
  EXPECT_EQ(s.Read(buf, 8), -1);
  EXPECT_EQ(s.Tell(), 0) << "a failed read keeps the position";
  EXPECT_EQ(s.Close(), 1);
  EXPECT_STREQ(s.GetName(), "JPEG");
  EXPECT_EQ(s.GetSize(), 100u);
}

// Found 2026-12: a negative seek stored its position, and the next read
// started before the item's first byte.
TEST(kxCMediaStream, NegativeSeekIsRefusedAndKeepsThePosition) {
  bool failing = false;
  kxCMediaStream s = Item(&failing);
  ASSERT_EQ(s.Seek(30, 0), 0u);
  // The three seeks all aim at -1, one byte too low, once from each origin: 0 - 1, 30 - 31 and 100
  // - 101. Starting at 30 tells a kept position from one reset to 0.
  EXPECT_EQ(s.Seek(-1, 0), 0x80040004u);
  EXPECT_EQ(s.Seek(-31, 1), 0x80040004u);
  EXPECT_EQ(s.Seek(-101, 2), 0x80040004u);
  EXPECT_EQ(s.Tell(), 30);
  uint8_t b = 0;
  EXPECT_EQ(s.Read(&b, 1), 1);
  // File offset 100 + 30.
  EXPECT_EQ(b, 130);
}

class TwoItems : public kxCMultimediaReader {
 public:
  int32_t GetCount() const override { return 2; }
  const char* GetCode(int32_t i) const override { return i ? "WAVE" : "JPEG"; }
  const char* GetText(int32_t i) const override { return i ? "bell" : "door"; }
  uint8_t GetLanguage(int32_t) const override { return 255; }
  // Refusing to create an item is what makes OpenItem return null in the list test.
  bool CreateItem(int32_t, kxMultimediaItemHolder*) const override { return false; }
  bool Load(const kxCMediaFile*, uint32_t) override { return true; }
};

struct MediaDb : memsrc::MemDatabase {
  kxCMultimediaReader* GetMediaItem(const char* ref) override {
    // Kept so that the test can check that the MEDIA text arrives here unchanged.
    last = ref;
    return new TwoItems();
  }
  std::string last;
};

TEST(kxCMediaList, AResultsMediaAttributeGivesItsList) {
  memsrc::MemTable table;
  table.AddRow("Abbey", {}, {{"MEDIA", "0:4"}});
  MediaDb db;
  db.categories = {{"Places", &table, {}, false, false}};
  kxCDbSearch s(&db);
  ASSERT_EQ(s.SelectCategory(0), 0u);
  kxCSearchResult* r = nullptr;
  ASSERT_EQ(s.GetResultById(1, &r), 0u);
  ASSERT_TRUE(r->HasMedia());
  // The caller owns the list that GetMedia returns.
  std::unique_ptr<kxCMediaList> list(r->GetMedia());
  ASSERT_TRUE(list);
  EXPECT_EQ(db.last, "0:4");
  EXPECT_EQ(list->GetItemCount(), 2);
  EXPECT_STREQ(list->GetItemName(1), "WAVE");
  EXPECT_STREQ(list->GetItemText(0), "door");
  EXPECT_EQ(list->GetItemKind(0), 255);
  list->SetMode(3);
  EXPECT_EQ(list->GetMode(), 3u);
  EXPECT_EQ(list->OpenItem(0), nullptr) << "an item without data opens nothing";
}

}  // namespace
