// Image handler behaviour seen through its own operations: the sorted,
// upper-cased file table, the 8.3 name rule, open-file slots, seeks and
// reads at the end of a member, and refused tables.
#include <string>

#include "fixture.h"
#include "kx/imagehandler.h"

namespace {

using kxtest::Bytes;

// Fixture for the image handler tests. Each test builds an image in memory, plugs it through
// Plugged and then talks to the handler directly, without the file system's number mapping in
// between.
class Handler : public StorageTest {
 protected:
  // Writes the image under the device root and mounts it. The handler comes back through Mount's
  // second argument and belongs to the mount, so the pointer is dead after ImageMount::Shutdown.
  // Null means that the mount itself failed; a bad table does not show here.
  CVFSImageHandler* Plugged(const std::string& path, const Bytes& image) {
    root.Write(path, image);
    CVFSImageHandler* h = nullptr;
    if (ImageMount::Mount(path.c_str(), &h) < 0) return nullptr;
    return h;
  }
};

TEST_F(Handler, TableIsUpperCasedAndSorted) {
  CVFSImageHandler* h = Plugged(
      "\\i.imi", kxtest::BuildMapImage(
                     {{"ROADS.DBD", Bytes(3, 1)}, {"roads.key", Bytes(4, 2)}, {"A", Bytes(5, 3)}}));
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->GetCount(), 3);
  // The members go in as ROADS.DBD, roads.key, A and come out sorted, so A moves from last to
  // index 0. A name without an extension keeps its dot in the table, hence "A.".
  const char* want[] = {"A.", "ROADS.DBD", "ROADS.KEY"};
  for (int32_t i = 0; i < 3; ++i) {
    char name[20];
    ASSERT_EQ(h->GetName(i, name, sizeof(name)), 1);
    EXPECT_STREQ(name, want[i]);
  }
  // Index 3 is one past the last entry. It is refused with 0, here even with a null buffer of size
  // 0.
  EXPECT_EQ(h->GetName(3, nullptr, 0), 0);
  struct Case {
    const char* legend;
    const char* name;
    int32_t index;
  } cases[] = {
      {"lower case finds upper case", "roads.dbd", 1},
      {"no extension", "a", 0},
      {"nine characters before the dot", "ROADSDATA.DBD", -1},
      {"last dot splits", "A.B.C", -1},
      {"forbidden character", "RO*DS.DBD", -1},
      {"four-character extension", "ROADS.DBDX", -1},
      {"empty", "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(h->Find(c.name), c.index);
  }
  // ValidName accepts A.B.C, so the -1 that Find gave for it above means that no such member is in
  // the table.
  EXPECT_TRUE(CVFSImageHandler::ValidName("A.B.C"));
  EXPECT_TRUE(CVFSImageHandler::ValidName(".profile"));
  EXPECT_FALSE(CVFSImageHandler::ValidName("n\xE4me.txt"));
}

TEST_F(Handler, SeekAndReadAtTheEndOfAMember) {
  CVFSImageHandler* h = Plugged("\\i.imi", kxtest::BuildMapImage({{"F.BIN", Bytes(100, 7)}}));
  ASSERT_NE(h, nullptr);
  int32_t s = h->OpenByName("f.bin");
  ASSERT_EQ(s, 0);
  EXPECT_EQ(h->Seek(s, 90, 0), 90);
  uint8_t buf[20];
  // From position 90 of 100 bytes, a request for 20 returns the 10 that are left and sets the end
  // flag.
  EXPECT_EQ(h->Read(s, buf, 20), 10);
  EXPECT_EQ(h->IsEof(s), 1);
  EXPECT_EQ(h->Seek(s, 0, 0), 0);
  EXPECT_EQ(h->IsEof(s), 1);  // seeking keeps the flag
  // Origin 2 counts from the end: 100 + 50 is held at 100 and does not fail.
  EXPECT_EQ(h->Seek(s, 50, 2), 100);
  // Origin 1 counts from the current position: 100 - 101 is below zero, so the seek fails and the
  // position stays at 100, as Tell confirms.
  EXPECT_EQ(h->Seek(s, -101, 1), -1);
  EXPECT_EQ(h->Tell(s), 100);
  EXPECT_EQ(h->Seek(s, 0, 3), -1);
  EXPECT_EQ(h->CloseFile(s), 1);
  EXPECT_EQ(h->CloseFile(s), 0);
  EXPECT_EQ(h->Read(s, buf, 1), -1);
  EXPECT_EQ(h->OpenByIndex(0), 0);  // the freed slot is reused
  EXPECT_EQ(h->OpenByIndex(1), -1);
}

TEST_F(Handler, TablesThatDoNotFitTheFileAreRefused) {
  Bytes image = kxtest::BuildMapImage({{"F.BIN", Bytes(10, 7)}});
  struct Case {
    const char* legend;
    uint32_t count;
  } cases[] = {
      {"count times 24 wraps", 0x0AAAAAABu},
      {"table longer than the file", 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Bytes b = image;
    // The entry count is the first 32-bit word of the image. 0x0AAAAAAB times 24 is 2^32 + 8,
    // which a 32-bit product would see as a table of 8 bytes.
    kxtest::SetLE32(b, 0, c.count);
    CVFSImageHandler* h = Plugged("\\bad.imi", b);
    ASSERT_NE(h, nullptr);  // mounting opens the file only
    // The table is checked on first use. -1 marks a refused table, while 0 further down is a valid
    // table without members.
    EXPECT_EQ(h->GetCount(), -1);
    EXPECT_EQ(h->Find("F.BIN"), -1);
    // Mounts are matched by path, so the second case would get the first case's image back if it
    // were still mounted.
    ImageMount::Shutdown();
  }
  CVFSImageHandler* empty = Plugged("\\empty.imi", kxtest::BuildMapImage({}));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetCount(), 0);
}

TEST_F(Handler, MemberDataBeyondTheImageReadsAsFailure) {
  Bytes b = kxtest::BuildMapImage({{"F.BIN", Bytes(10, 7)}});
  kxtest::SetLE32(b, 8 + 16, 0xFFFFFFF0u);  // start near the 4 GB end
  CVFSImageHandler* h = Plugged("\\far.imi", b);
  ASSERT_NE(h, nullptr);
  int32_t s = h->OpenByName("F.BIN");
  uint8_t buf[10];
  EXPECT_EQ(h->Read(s, buf, 10), -1);
}

TEST(kxCMemoryStream, ImageHeldInMemoryMountsThroughTheFileSystem) {
  // This test does not use the fixture, so it has to set up the engine lock table itself before
  // mounting.
  kxEngineLockTableInitStandalone();
  Bytes image = kxtest::BuildMapImage({{"MEM.TXT", Bytes{'h', 'i'}}});
  auto* stream = new kxCMemoryStream("mem.imi", image.data(), static_cast<uint32_t>(image.size()));
  int32_t id = ImageMount::Mount("mem.imi", nullptr, stream, true);
  ASSERT_GE(id, 0);
  int32_t h = CVFileSystem::Instance()->OpenByName("mem.txt", id);
  char buf[3] = {};
  EXPECT_EQ(CVFileSystem::Instance()->Read(h, buf, 2), 2);
  EXPECT_STREQ(buf, "hi");
  ImageMount::Shutdown();  // deletes the handler and the stream it owns
}

TEST_F(Handler, DumpWritesTheTableToTheEngineLog) {
  // A lambda that converts to a plain function pointer cannot capture, so the log text must be
  // static. It outlives the test body and is therefore cleared first.
  static std::string log;
  log.clear();
  kxSetLogHook([](const char* t) {
    log += t;
    log += '\n';
    return 1;
  });
  CVFSImageHandler* h =
      Plugged("\\i.imi", kxtest::BuildMapImage({{"F.BIN", Bytes(10, 7)}}, 0x4242));
  ASSERT_NE(h, nullptr);
  h->OpenByName("F.BIN");
  CVFileSystem::Instance()->Dump();
  kxSetLogHook(nullptr);
  EXPECT_NE(log.find("CVFileSystem: 1 subsystem entries"), std::string::npos);
  // The checksum 0x4242 passed to BuildMapImage is printed in decimal, 16962.
  EXPECT_NE(log.find("  chk sum=16962"), std::string::npos);
  EXPECT_NE(log.find("    0) #  0(       F.BIN) pos=0 eof=0"), std::string::npos);
  // The data of a single member starts at 32: 8 bytes of header and one table entry of 24.
  EXPECT_NE(log.find("             F.BIN  strat=       32  size=      10"), std::string::npos);
}

}  // namespace
