// Stream files: the three kinds behind one set of calls, and the
// file-system helpers on a device root of the test's own.
#include "media/sysfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ce/files.h"
#include "ce/storemgr.h"
#include "sysfile_internal.h"

namespace {

namespace fs = std::filesystem;

class SysFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("media_sysfile_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    ce::set_device_root(root_.string());
  }
  void TearDown() override {
    ce::fail_file_writes_from(0);
    fs::remove_all(root_);
  }
  fs::path host(const std::string& name) const { return root_ / name; }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(host(name), std::ios::binary) << bytes;
  }
  std::string slurp(const std::string& name) const {
    std::ifstream in(host(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root_;
};

std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return v;
}

TEST_F(SysFileTest, OpenModesPickAccessDispositionAndPosition) {
  put("a.bin", "hello");
  struct Case {
    int32_t mode;
    bool canWrite;
    int64_t position;
  } cases[] = {{0, false, 0}, {8, false, 0}, {1, false, 0},
               {3, true, 5},  {4, true, 0},  {6, true, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SysFile* f = SysFileOpen(u"\\a.bin", c.mode);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(SysFileTell(f), c.position);
    EXPECT_EQ(SysFileWrite(f, "!", 1), c.canWrite ? 1 : 0);
    EXPECT_EQ(SysFileClose(f), 1);
    put("a.bin", "hello");
  }
  // Mode 3 on a missing file creates it and stands at 0; mode 1 needs the file.
  SysFile* created = SysFileOpen(u"\\new.bin", 3);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(SysFileTell(created), 0);
  SysFileClose(created);
  EXPECT_TRUE(fs::exists(host("new.bin")));
  EXPECT_EQ(SysFileOpen(u"\\missing.bin", 1), nullptr);
  // Mode 2 empties an existing file.
  SysFile* emptied = SysFileOpen(u"\\a.bin", 2);
  ASSERT_NE(emptied, nullptr);
  EXPECT_EQ(SysFileGetSize(emptied), 0);
  SysFileClose(emptied);
}

// Byte 0x8E is "\u00C4" in the OEM code page (and another letter in the
// ANSI one); a path past 259 bytes is refused before any conversion.
TEST_F(SysFileTest, NarrowPathsOpenThroughTheOemCodePage) {
  put("\u00C4.txt", "oem");
  SysFile* f = SysFileOpenNarrow("\\\x8E.txt", 1);
  ASSERT_NE(f, nullptr);
  char buf[4] = {};
  EXPECT_EQ(SysFileRead(f, buf, 3), 3);
  EXPECT_STREQ(buf, "oem");
  SysFileClose(f);
  EXPECT_EQ(SysFileOpenNarrow(nullptr, 1), nullptr);
  const std::string name = std::string(250, 'n') + ".txt";
  for (const char* folder : {"dd", "ddddddd"}) {
    fs::create_directories(host(folder));
    put(std::string(folder) + "/" + name, "x");
  }
  const std::string fits = "\\dd\\" + name;          // 258 bytes
  const std::string tooLong = "\\ddddddd\\" + name;  // 263 bytes
  f = SysFileOpenNarrow(fits.c_str(), 1);
  EXPECT_NE(f, nullptr);
  SysFileClose(f);
  EXPECT_EQ(SysFileOpenNarrow(tooLong.c_str(), 1), nullptr);
}

TEST_F(SysFileTest, GrowableMemoryStreamAppendsA16KChunkAndKeepsItsSize) {
  SysFile* m = SysMemFileOpen(nullptr, 100);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(SysFileGetSize(m), 100);
  const auto data = pattern(150);
  EXPECT_EQ(SysFileWrite(m, data.data(), 150), 150);
  EXPECT_EQ(SysFileGetSize(m), 150);
  EXPECT_EQ(m->capacity, 100 + kMemChunkBytes);
  ASSERT_NE(m->chunks->head->next, nullptr);
  EXPECT_EQ(m->chunks->head->next->size, kMemChunkBytes);
  EXPECT_EQ(SysFileTell(m), 150);

  EXPECT_EQ(SysFileSeek(m, 5, 0), 1);  // unknown origin: no move
  EXPECT_EQ(SysFileTell(m), 150);
  EXPECT_EQ(SysFileSeek(m, 0, 100), 0);  // a chunk boundary: end of the first chunk
  EXPECT_EQ(m->chunks->current, m->chunks->head);
  EXPECT_EQ(SysFileTell(m), 100);
  EXPECT_EQ(SysFileSeek(m, 1, 1000), 0);  // past the end stands at the end
  EXPECT_EQ(SysFileTell(m), 150);

  std::vector<uint8_t> back(200);
  EXPECT_EQ(SysFileSeek(m, 0, 0), 0);
  EXPECT_EQ(SysFileRead(m, back.data(), 200), 150);
  back.resize(150);
  EXPECT_EQ(back, data);
  EXPECT_EQ(SysMemFileSetSize(m, 120), 120);
  EXPECT_EQ(SysMemFileSetSize(m, 1 << 20), 100 + kMemChunkBytes);
  EXPECT_EQ(SysFileClose(m), 1);
}

// A growable stream's data starts as its first chunk, and a size set past
// the written end reaches into the last one: bytes never written read as
// zeros, not as what the heap held (the heap is filled first with blocks of
// the chunks' sizes, freed again).
TEST_F(SysFileTest, GrowableMemoryStreamReadsUnwrittenBytesAsZeros) {
  for (size_t n : {sizeof(SysMemChunk) + kMemChunkBytes, size_t{4096}}) {
    std::vector<void*> blocks;
    for (int i = 0; i < 8; ++i) blocks.push_back(std::memset(std::malloc(n), 0xA5, n));
    for (void* b : blocks) std::free(b);
  }
  for (int32_t first : {0, 100}) {
    SCOPED_TRACE(first);
    SysFile* m = SysMemFileOpen(nullptr, first);
    ASSERT_NE(m, nullptr);
    const int32_t size = static_cast<int32_t>(SysFileGetSize(m));
    std::vector<uint8_t> back(static_cast<size_t>(size), 0xEE);
    EXPECT_EQ(SysFileRead(m, back.data(), size), size);
    EXPECT_EQ(back, std::vector<uint8_t>(back.size(), 0));
    // Into a second chunk, then the size stretched to its capacity.
    const auto data = pattern(size + 10);
    ASSERT_EQ(SysFileSeek(m, 0, 0), 0);
    ASSERT_EQ(SysFileWrite(m, data.data(), size + 10), size + 10);
    const int32_t all = SysMemFileSetSize(m, 1 << 20);
    ASSERT_EQ(all, size + kMemChunkBytes);
    std::vector<uint8_t> tail(static_cast<size_t>(all - size - 10), 0xEE);
    ASSERT_EQ(SysFileSeek(m, 0, size + 10), 0);
    EXPECT_EQ(SysFileRead(m, tail.data(), static_cast<int32_t>(tail.size())),
              static_cast<int32_t>(tail.size()));
    EXPECT_EQ(tail, std::vector<uint8_t>(tail.size(), 0));
    EXPECT_EQ(SysFileClose(m), 1);
  }
}

TEST_F(SysFileTest, FixedMemoryStreamStaysInsideTheCallersBuffer) {
  uint8_t buffer[10] = {};
  SysFile* m = SysMemFileOpen(buffer, 8);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(SysFileWrite(m, "0123456789", 10), 8);
  EXPECT_EQ(buffer[8], 0);
  EXPECT_EQ(SysFileSeek(m, 2, -3), 0);
  char got[8];
  EXPECT_EQ(SysFileRead(m, got, 8), 3);
  EXPECT_EQ(std::string(got, 3), "567");
  EXPECT_EQ(SysFileClose(m), 1);
  EXPECT_EQ(SysFileGetSize(nullptr), -1);
}

TEST_F(SysFileTest, WriterTakesOneBufferWithoutWakingItsThreadAndBypassesLargerWrites) {
  SysFile* w = SysFileOpen(u"\\out.bin", 7);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->kind, kSysFileWriter);
  const auto big = pattern(kWriterBufferBytes + 1);
  EXPECT_EQ(SysFileWrite(w, big.data(), kWriterBufferBytes), kWriterBufferBytes);
  EXPECT_EQ(w->writer->wakes.load(), 0u);
  EXPECT_EQ(w->writer->fillIndex, 0);
  EXPECT_EQ(fs::file_size(host("out.bin")), 0u);
  // The next byte hands the full buffer over.
  EXPECT_EQ(SysFileWrite(w, big.data() + kWriterBufferBytes, 1), 1);
  EXPECT_EQ(w->writer->fillIndex, 1);
  EXPECT_EQ(w->writer->wakes.load(), 1u);
  // One byte more than a buffer: flushed first, then straight to the file.
  EXPECT_EQ(SysFileWrite(w, big.data(), kWriterBufferBytes + 1), kWriterBufferBytes + 1);
  EXPECT_EQ(fs::file_size(host("out.bin")), 2u * kWriterBufferBytes + 2);
  EXPECT_EQ(SysFileTell(w), 2 * kWriterBufferBytes + 2);
  EXPECT_NE(SysFileClose(w), 0);
  std::string all = slurp("out.bin");
  EXPECT_EQ(all.compare(0, kWriterBufferBytes + 1, std::string(big.begin(), big.end())), 0);
}

TEST_F(SysFileTest, WriterStreamOfOneMebibyteReadsBackWhole) {
  const auto data = pattern(1 << 20);
  SysFile* w = SysFileOpen(u"\\big.bin", 7);
  ASSERT_NE(w, nullptr);
  for (size_t at = 0; at < data.size();) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>(999, data.size() - at));
    ASSERT_EQ(SysFileWrite(w, data.data() + at, n), n);
    at += n;
  }
  EXPECT_EQ(SysFileGetSize(w), 1 << 20);  // flushes
  EXPECT_EQ(SysFileSeek(w, 0, 10), 0);
  EXPECT_EQ(SysFileWrite(w, "Z", 1), 1);
  EXPECT_NE(SysFileClose(w), 0);
  auto expected = data;
  expected[10] = 'Z';
  const std::string got = slurp("big.bin");
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), expected);
}

TEST_F(SysFileTest, WriterLatchesAShortWriteOfItsThread) {
  SysFile* w = SysFileOpen(u"\\full.bin", 7);
  ASSERT_NE(w, nullptr);
  const auto data = pattern(kWriterBufferBytes);
  ce::fail_file_writes_from(1);
  EXPECT_EQ(SysFileWrite(w, data.data(), kWriterBufferBytes), kWriterBufferBytes);
  SysFileWrite(w, data.data(), 10);  // hands the full buffer to the thread
  EXPECT_EQ(SysFileGetSize(w), -1);  // the flush sees the failure
  EXPECT_EQ(SysFileWrite(w, data.data(), 10), 0);
  ce::fail_file_writes_from(0);
  EXPECT_EQ(SysFileWrite(w, data.data(), 10), 0);
  SysFileClose(w);
  EXPECT_EQ(fs::file_size(host("full.bin")), 0u);
}

TEST_F(SysFileTest, CopyDataMovesTheCountInPieces) {
  const auto data = pattern(10000);
  SysFile* src = SysMemFileOpen(const_cast<uint8_t*>(data.data()), 10000);
  SysFile* dst = SysMemFileOpen(nullptr, 0);
  ASSERT_TRUE(src && dst);
  EXPECT_EQ(SysFileSeek(src, 0, 100), 0);
  EXPECT_EQ(SysFileCopyData(src, dst, 9000), 9000);
  EXPECT_EQ(SysFileCopyData(src, dst, 5000), 900);  // the source runs out
  std::vector<uint8_t> back(9900);
  SysFileSeek(dst, 0, 0);
  EXPECT_EQ(SysFileRead(dst, back.data(), 9900), 9900);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + 100));
  SysFileClose(src);
  SysFileClose(dst);
}

TEST_F(SysFileTest, FileInfoClassesTimesAndSizes) {
  put("plain.txt", "12345");
  put("secret.txt", "x");
  ASSERT_TRUE(SetFileAttributesW(u"\\secret.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  fs::create_directories(host("dir"));
  SysFileInfo info{};
  ASSERT_EQ(SysGetFileInfo(&info, u"\\plain.txt"), 1);
  EXPECT_EQ(info.attributeClass, 16);
  EXPECT_EQ(info.size, 5u);
  EXPECT_GT(info.lastWrite, 1600000000u);
  ASSERT_EQ(SysGetFileInfo(&info, u"\\SECRET.TXT"), 1);
  EXPECT_EQ(info.attributeClass, 2);
  ASSERT_EQ(SysGetFileInfo(&info, u"\\dir"), 1);
  EXPECT_EQ(info.attributeClass, 8);
  EXPECT_EQ(SysGetFileInfo(&info, u"\\none.txt"), 0);
  EXPECT_EQ(SysGetFileSizeByName(u"\\plain.txt"), 5u);
  EXPECT_EQ(SysFileExists(u"\\plain.txt"), 1);
  EXPECT_EQ(SysFileExists(u"\\dir"), 0);
  EXPECT_TRUE(SysIsDirectory(u"\\dir"));

  // 1980-01-01 00:00 UTC as a file time; the day before 1970 gives 0.
  const uint64_t t1980 = 116444736000000000ull + 315532800ull * 10000000ull;
  EXPECT_EQ(SysFileTimeToSeconds(static_cast<uint32_t>(t1980), static_cast<uint32_t>(t1980 >> 32)),
            315532800u);
  const uint64_t t1969 = 116444736000000000ull - 86400ull * 10000000ull;
  EXPECT_EQ(SysFileTimeToSeconds(static_cast<uint32_t>(t1969), static_cast<uint32_t>(t1969 >> 32)),
            0u);
  EXPECT_EQ(SysAttributeClass(FILE_ATTRIBUTE_NORMAL), 16);
  EXPECT_EQ(SysAttributeClass(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE), 1);
}

TEST_F(SysFileTest, FreeSpaceOfALargeCardIsNotCutTo32Bits) {
  fs::create_directories(host("SDMMC"));
  ce::set_store_size(u"DSK2:", 20000000, 512, 10000000);  // 5.12 GB free
  uint64_t bytes = 0;
  EXPECT_EQ(SysGetFreeSpace(u"\\SDMMC\\", &bytes), kSysOk);
  EXPECT_EQ(bytes, 5120000000ull);
  ce::set_store_size(u"DSK2:", 0, 512, 0);
  EXPECT_EQ(SysGetFreeSpace(u"", &bytes), kSysBadArg);
  EXPECT_EQ(SysGetFreeSpace(u"\\nowhere\\at\\all", &bytes), kSysFail);
  EXPECT_EQ(bytes, 0u);
}

TEST_F(SysFileTest, FindWalksAFolderByKindWithTheFolderPathInFront) {
  fs::create_directories(host("M/sub"));
  put("M/a.jpg", "1");
  put("M/b.png", "22");
  auto names = [](SysFind* f, std::vector<std::u16string>& out, std::vector<int32_t>& kinds) {
    WCHAR buf[MAX_PATH];
    int32_t folder = -1;
    while (SysFindNextName(f, buf, &folder)) {
      out.push_back(buf);
      kinds.push_back(folder);
    }
  };
  std::vector<std::u16string> all, files;
  std::vector<int32_t> allKinds, fileKinds;
  SysFind* f = SysFindFirst(u"\\M\\", kSysFindAll);
  ASSERT_NE(f, nullptr);
  names(f, all, allKinds);
  SysFindClose(f);
  EXPECT_EQ(all, (std::vector<std::u16string>{u"\\M\\a.jpg", u"\\M\\b.png", u"\\M\\sub"}));
  EXPECT_EQ(allKinds, (std::vector<int32_t>{0, 0, 1}));
  f = SysFindFirst(u"\\M/*.png", kSysFindFiles);
  names(f, files, fileKinds);
  SysFindClose(f);
  EXPECT_EQ(files, (std::vector<std::u16string>{u"\\M/b.png"}));

  f = SysFindFirst(u"\\M\\*.*", kSysFindFolders);
  WCHAR buf[MAX_PATH];
  SysFileInfo info{};
  ASSERT_EQ(SysFindNext(f, buf, &info), 1);
  EXPECT_EQ(std::u16string(buf), u"\\M\\sub");
  EXPECT_EQ(info.attributeClass, 8);
  EXPECT_EQ(SysFindNext(f, buf, &info), 0);
  SysFindClose(f);
  f = SysFindFirst(u"\\nothing\\", kSysFindAll);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(SysFindNextName(f, buf, nullptr), 0);
  SysFindClose(f);
}

}  // namespace
