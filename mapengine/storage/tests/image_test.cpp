// Map images: mounting, member lookup, reading through in-image paths and
// the file hooks, override images, tagged blocks.
#include <cstring>
#include <string>
#include <thread>

#include "fixture.h"
#include "kx/vfs.h"

using kxtest::Bytes;
using kxtest::ImageMember;

namespace {

// Member bytes carry no terminating NUL; a member ends by its length alone.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Fixture with two images on the card: Area.imi with four members and Over.imi with another
// shared.txt. SetUp writes them without mounting, so each test decides what is plugged and in
// which order.
class ImageTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    std::string big(5000, 0);
    // The byte at offset i is the letter 'a' + i % 26, so a test can tell from the letter whether
    // a read came from the right place. Offset 27 holds 'b'.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    root.Write("\\SDMMC\\Maps\\Area.imi",
               kxtest::BuildMapImage({{"rmp.ini", text("[T_Layers]\r\n")},
                                      {"Roads.dbd", text(big)},
                                      {"A", text("no extension")},
                                      {"shared.txt", text("from area")}}));
    root.Write("\\SDMMC\\Maps\\Over.imi",
               kxtest::BuildMapImage({{"SHARED.TXT", text("from override")}}));
  }
};

TEST_F(ImageTest, MountIsCountedAndUnplugsAtZero) {
  int32_t a = ImageMount::Mount("\\SDMMC\\Maps\\Area.imi");
  ASSERT_GE(a, 0);
  EXPECT_EQ(ImageMount::Mount("\\sdmmc\\maps\\AREA.IMI"), a);  // same image, any case
  EXPECT_EQ(ImageMount::GetMountCount(a), 2);
  // The count goes from 2 to 1 and the image stays plugged; the next Unmount takes it to 0 and
  // unplugs it.
  ImageMount::Unmount(a);
  EXPECT_TRUE(CVFileSystem::Instance()->IsPlugged(a));
  ImageMount::Unmount(a);
  EXPECT_FALSE(CVFileSystem::Instance()->IsPlugged(a));
  // Numbers that name no mounted image are ignored, so a caller may pass on the -1 of a failed
  // Mount.
  ImageMount::Unmount(-1);
  ImageMount::Unmount(1000);
  EXPECT_EQ(ImageMount::Mount("\\SDMMC\\Maps\\Missing.imi"), -1);
  EXPECT_EQ(CVFileSystem::Instance()->GetImageCount(), 0);
}

TEST_F(ImageTest, MemberOpensSeeksAndReadsByInImagePathWithoutRegardToCase) {
  ASSERT_GE(ImageMount::Mount("\\SDMMC\\Maps\\Area.imi"), 0);
  kxCEngineFile f;
  // The path is the prefix \\.\, then the image path with its own leading backslash, then '|' and
  // the member name.
  ASSERT_TRUE(kxCEngineFile::Register("\\\\.\\\\SDMMC\\Maps\\Area.imi|roads.DBD", &f));
  // A clear top bit marks the id of an image member. Ids of real files have it set.
  EXPECT_EQ(static_cast<uint32_t>(f.id) & 0x80000000u, 0u);
  ASSERT_TRUE(kxCEngineFile::Open(&f));
  EXPECT_EQ(f.handle.kind, kxFileKindImage);
  EXPECT_EQ(kxCEngineFile::Seek(&f, 2, 0), 5000);
  char buf[8] = {};
  // The arguments are origin, offset and count. 27 % 26 is 1, so the three bytes start at 'b'.
  EXPECT_EQ(kxCEngineFile::ReadAt(&f, 0, 27, 3, buf), 3);
  EXPECT_STREQ(buf, "bcd");
  // A read cut at the end of the member returns the shorter count...
  EXPECT_EQ(kxCEngineFile::ReadAt(&f, 2, -2, 8, buf), 2);
  // ...which ReadAtExact reports as a file failure.
  EXPECT_EQ(kxCEngineFile::ReadAtExact(&f, 2, -2, 8, buf), -1);
  // Exactly one error is on record, so the short ReadAt before it reported none. Code that needs
  // the full count must compare the result or use ReadAtExact.
  EXPECT_EQ(errors(), std::vector<int32_t>{kxErrFile});
  char path[kxMaxPathById];
  ASSERT_TRUE(kxCEngineFile::GetPath(&f, path));
  // The member name comes back as the table holds it, in upper case, although it was registered as
  // roads.DBD.
  EXPECT_STREQ(path, "\\\\.\\\\SDMMC\\Maps\\Area.imi|ROADS.DBD");
  kxCEngineFile::Close(&f);
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(ImageTest, OverrideImageLinkedBeforeIsSearchedFirst) {
  CVFileSystem* fs = CVFileSystem::Instance();
  int32_t area = ImageMount::Mount("\\SDMMC\\Maps\\Area.imi");
  int32_t over = ImageMount::Mount("\\SDMMC\\Maps\\Over.imi");
  // With true as the last argument, the override is searched ahead of the image that the lookup
  // names.
  ASSERT_TRUE(fs->Link(area, over, true));
  int32_t id = fs->GetFileId("shared.txt", area);
  // The upper 16 bits of a member id are the number of the plugged image, so the shift shows which
  // image answered.
  EXPECT_EQ(id >> 16, over);
  EXPECT_EQ(fs->GetFileId("rmp.ini", area) >> 16, area);
  // A cycle still ends.
  ASSERT_TRUE(fs->Link(over, area, true));
  EXPECT_EQ(fs->GetFileId("rmp.ini", over) >> 16, area);
  // A name that neither image holds is the hard case for the cycle: no match stops the search, so
  // it has to notice that it has been to both images.
  EXPECT_EQ(fs->GetFileId("nothing.x", over), CVFileSystem::kNotFound);
  int32_t h = fs->OpenById(id);
  char buf[32] = {};
  EXPECT_EQ(fs->Read(h, buf, sizeof(buf) - 1), static_cast<int32_t>(std::strlen("from override")));
  EXPECT_STREQ(buf, "from override");
  EXPECT_EQ(fs->IsAtEnd(h), 1);
  EXPECT_TRUE(fs->Close(h));
  // Unplugging removes the override from the links.
  ImageMount::Unmount(over);
  EXPECT_EQ(fs->GetFileId("shared.txt", area) >> 16, area);
  // The handle is closed and its image is gone. IsAtEnd answers 1 for it, so a loop that reads
  // until the end still stops.
  EXPECT_EQ(fs->IsAtEnd(h), 1);
}

TEST_F(ImageTest, OpenMembersSeekAndReadByTheirNumberUntilTheirImageGoes) {
  CVFileSystem* fs = CVFileSystem::Instance();
  const int32_t area = ImageMount::Mount("\\SDMMC\\Maps\\Area.imi");
  ASSERT_GE(area, 0);
  const int32_t h = fs->OpenByName("roads.dbd", area);
  ASSERT_GE(h, 0);
  char buf[8] = {};
  EXPECT_EQ(kxFileSeekById(h, 27, 0), 27);  // the new position
  EXPECT_EQ(fs->Tell(h), 27);
  EXPECT_EQ(kxFileReadById(h, buf, 3), 3);
  EXPECT_STREQ(buf, "bcd");
  EXPECT_EQ(kxFileSeekById(h, 0, 2), 5000);  // the end: the member's length
  // Relative to the current position, which the seek before left at 5000.
  EXPECT_EQ(kxFileSeekById(h, -2, 1), 4998);
  // Two of the eight bytes asked for are left. The read after it, at the end, gives 0 and not -1,
  // so the end can be told from a failure.
  EXPECT_EQ(kxFileReadById(h, buf, sizeof buf), 2);
  EXPECT_EQ(kxFileReadById(h, buf, sizeof buf), 0);
  // Numbers no plugged image handed out, and a null buffer.
  for (int32_t bad : {-1, static_cast<int32_t>(0x7FFF0000), (area + 5) << 16}) {
    // The upper half of a handle selects the image, so these numbers point at slots with nothing
    // plugged and must fail before any handler is reached.
    EXPECT_EQ(kxFileSeekById(bad, 0, 0), -1) << bad;
    EXPECT_EQ(kxFileReadById(bad, buf, 1), -1) << bad;
  }
  // A null buffer is refused even at the end of the member, where a real buffer would read 0
  // bytes.
  EXPECT_EQ(kxFileReadById(h, nullptr, 1), -1);
  EXPECT_TRUE(fs->Close(h));
  ImageMount::Unmount(area);
  EXPECT_EQ(kxFileSeekById(h, 0, 0), -1);
  EXPECT_EQ(kxFileReadById(h, buf, 1), -1);
}

TEST_F(ImageTest, PlugReusesTheLowestFreeSlot) {
  int32_t a = ImageMount::Mount("\\SDMMC\\Maps\\Area.imi");
  int32_t b = ImageMount::Mount("\\SDMMC\\Maps\\Over.imi");
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  ImageMount::Unmount(a);
  // Slot 0 is free here, but Over.imi is still mounted in slot 1, so this call raises its count
  // and returns the old number. The next mount is a new image and takes slot 0.
  EXPECT_EQ(ImageMount::Mount("\\SDMMC\\Maps\\Over.imi"), 1);
  EXPECT_EQ(ImageMount::Mount("\\SDMMC\\Maps\\Area.imi"), 0);
}

TEST_F(ImageTest, HookPathsDependOnWhetherAnImageIsMounted) {
  root.Write("\\FILE.DAT", text("plain file"));
  const char* inImage = "\\\\.\\Img|FILE.DAT";
  // No image mounted: the part after '|' names a real file.
  kxFileHandle_t h = hooks.Open(inImage);
  EXPECT_EQ(h.kind, kxFileKindReal);
  hooks.Close(h.handle, h.kind);
  root.Write("\\Img", kxtest::BuildMapImage({{"FILE.DAT", text("member")}}));
  ASSERT_GE(ImageMount::Mount("\\Img"), 0);
  // The doubled backslash makes the image part \Img, the same text that was mounted.
  h = hooks.Open("\\\\.\\\\Img|file.dat");
  EXPECT_EQ(h.kind, kxFileKindImage);
  char buf[7] = {};
  EXPECT_EQ(hooks.Read(h.handle, h.kind, buf, 6), 6);
  EXPECT_STREQ(buf, "member");
  EXPECT_EQ(hooks.Close(h.handle, h.kind), 1);
  EXPECT_EQ(hooks.Exists("\\\\.\\\\Img|FILE.DAT"), 1);
  EXPECT_EQ(hooks.Exists("\\\\.\\\\Img|OTHER.DAT"), 0);
  // The directory ends after the last backslash of the member part and keeps the prefix, the image
  // and the '|', so a file name can be appended to it directly.
  EXPECT_STREQ(hooks.GetDirectory("\\\\.\\\\Img|sub\\x.dbd"), "\\\\.\\\\Img|sub\\");
  EXPECT_STREQ(hooks.GetFileName("\\\\.\\\\Img|sub\\x.dbd"), "x.dbd");
  kxFindData_t fd{};
  // A bare name is looked up in the mounted image. The result is a full in-image path with the
  // member spelled as the caller wrote it.
  EXPECT_EQ(hooks.FindFirst("file.dat", &fd), 1);
  EXPECT_STREQ(fd.path, "\\\\.\\\\Img|file.dat");
  EXPECT_EQ(hooks.FindNext("file.dat", &fd), 0);
}

TEST_F(ImageTest, RealFilesGetStableCaseSensitiveIds) {
  root.Write("\\Maps\\a.dbd", text("0123456789"));
  int32_t id = hooks.GetFileId("\\Maps\\a.dbd");
  EXPECT_NE(static_cast<uint32_t>(id) & 0x80000000u, 0u);
  EXPECT_EQ(hooks.GetFileId("\\Maps\\a.dbd"), id);
  // Ids of real files go by the exact text of the path, so two spellings get two ids. Code that
  // compares ids must keep to one spelling.
  EXPECT_NE(hooks.GetFileId("\\MAPS\\A.DBD"), id);
  kxFileHandle_t h = hooks.OpenById(id);
  ASSERT_EQ(h.kind, kxFileKindReal);
  char buf[100];
  // Four bytes before the end of a 10-byte file is position 6.
  EXPECT_EQ(hooks.Seek(h.handle, h.kind, -4, 2), 6);
  // Real files differ from image members here: four bytes are left, and the short read fails
  // instead of returning 4.
  EXPECT_EQ(hooks.Read(h.handle, h.kind, buf, 100), -1);  // fewer bytes than asked
  hooks.Close(h.handle, h.kind);
  // The top bit says real file, but no path was registered under 999, so the handle has no kind.
  EXPECT_EQ(hooks.OpenById(static_cast<int32_t>(0x80000000u | 999)).kind, kxFileKindNone);
}

TEST_F(ImageTest, ValidPathLengthsAndJoinStaysInside) {
  struct Case {
    const char* legend;
    std::string path;
    int32_t valid;
  } cases[] = {
      {"260 characters", "\\" + std::string(259, 'a'), 1},
      {"261 characters", "\\" + std::string(260, 'a'), 0},
      {"empty", "", 0},
      {"over-long image part", "\\\\.\\" + std::string(300, 'i') + "|x", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // The limit of 260 counts the leading backslash but not the terminating NUL.
    EXPECT_EQ(hooks.IsValidPath(c.path.c_str()), c.valid);
  }
  EXPECT_STREQ(hooks.JoinPath("\\Maps\\", "a.dbd"), "\\Maps\\a.dbd");
  EXPECT_EQ(hooks.JoinPath("", "a.dbd"), nullptr);
  // Names from map files cannot leave the folder (found in review: the
  // absolute and ".." forms used to pass through unchanged).
  for (const char* bad :
       {"\\Other\\a.dbd", "C:\\a.dbd", "..\\a.dbd", "sub\\..\\..\\a", "\\\\host\\share\\a"}) {
    SCOPED_TRACE(bad);
    // The form sub\..\..\a starts with a harmless folder and climbs out later, so looking at the
    // start of the name is not enough. Callers must expect null.
    EXPECT_EQ(hooks.JoinPath("\\Maps\\", bad), nullptr);
  }
}

TEST_F(ImageTest, ThreadsReadDifferentMembersOfOneImageAtOnce) {
  ASSERT_GE(ImageMount::Mount("\\SDMMC\\Maps\\Area.imi"), 0);
  // Each thread registers and opens a file object of its own, while the image beneath is shared.
  // If one thread moved the shared position between the other's seek and read, the letter would
  // not match its offset.
  auto worker = [](int32_t offset, bool* ok) {
    kxCEngineFile f;
    *ok = kxCEngineFile::Register("\\\\.\\\\SDMMC\\Maps\\Area.imi|ROADS.DBD", &f) &&
          kxCEngineFile::Open(&f);
    for (int i = 0; *ok && i < 300; ++i) {
      char c = 0;
      int32_t at = (offset + i * 7) % 5000;
      *ok = kxCEngineFile::ReadAt(&f, 0, at, 1, &c) == 1 && c == 'a' + at % 26;
    }
    kxCEngineFile::Close(&f);
  };
  bool ok1 = false, ok2 = false;
  // The starting offsets differ by 13, half the alphabet, so at the same step the threads expect
  // different letters and a swapped read is noticed. Each thread has its own result flag, read
  // after the join.
  std::thread t1(worker, 0, &ok1), t2(worker, 13, &ok2);
  t1.join();
  t2.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

// The path helpers used to share two static buffers between all threads.
TEST_F(ImageTest, PathResultsAreKeptPerThread) {
  auto worker = [this](const char* path, const char* want, bool* ok) {
    *ok = true;
    for (int i = 0; i < 2000 && *ok; ++i) {
      // The result points into a buffer that belongs to the path helpers, so it is compared before
      // the next call. The two paths differ in length and text, which makes a mix of both show up.
      const char* d = hooks.GetDirectory(path);
      *ok = d && std::strcmp(d, want) == 0;
    }
  };
  bool ok1 = false, ok2 = false;
  std::thread t1(worker, "\\One\\a.dbd", "\\One\\", &ok1);
  std::thread t2(worker, "\\Second\\Dir\\b.dbd", "\\Second\\Dir\\", &ok2);
  t1.join();
  t2.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

TEST_F(ImageTest, TaggedBlocksComeFromTheFirstIconFileHoldingBoth) {
  Bytes a = text("AAAA-product"), b = text("BBBB");
  // The first icon file lacks block a, so the pair has to come from bmp2bit.ics; the b of one file
  // is not combined with the a of another.
  root.Write("\\Tagged.imi",
             kxtest::BuildMapImage({{"bmp4bit.ics", kxtest::BuildTaggedBlockFile(nullptr, &b)},
                                    {"bmp2bit.ics", kxtest::BuildTaggedBlockFile(&a, &b)}}));
  char bufA[12] = {}, bufB[4] = {};
  ASSERT_TRUE(ImageFile::ReadTaggedBlocks("\\Tagged.imi", false, bufA, 12, bufB, 4));
  // The blocks fill their buffers exactly, 12 and 4 bytes, and have no NUL, so the strings are
  // built with explicit lengths.
  EXPECT_EQ(std::string(bufA, 12), "AAAA-product");
  EXPECT_EQ(std::string(bufB, 4), "BBBB");
  EXPECT_FALSE(ImageFile::ReadTaggedBlocks("\\Tagged.imi", true, bufA, 12, bufB, 4));
  // The images mounted for reading are released again after the success as well as after the
  // failure.
  EXPECT_EQ(CVFileSystem::Instance()->GetImageCount(), 0);
}

TEST_F(ImageTest, MemberReaderMountsForAsLongAsItIsOpen) {
  ImageFileReader r;
  // Open mounts the image on its own; no Mount call is needed before it. Close gives that mount
  // back, so the image count returns to 0.
  ASSERT_TRUE(r.Open("A", "\\SDMMC\\Maps\\Area.imi"));
  EXPECT_EQ(CVFileSystem::Instance()->GetImageCount(), 1);
  char buf[13] = {};
  EXPECT_EQ(r.Read(buf, 12), 12);
  EXPECT_STREQ(buf, "no extension");
  r.Close();
  EXPECT_EQ(CVFileSystem::Instance()->GetImageCount(), 0);
  EXPECT_TRUE(ImageFile::Exists("rmp.ini", "\\SDMMC\\Maps\\Area.imi"));
  // An image that cannot be mounted counts as a member that does not exist.
  EXPECT_FALSE(ImageFile::Exists("rmp.ini", "\\SDMMC\\Maps\\None.imi"));
}

}  // namespace
