// The tag reader component through its entry table: class id, version,
// type by extension, record hand-out on every status, and frees.
#include "tagtestsupport.h"

using namespace tagtest;

namespace {

// Each test gets its own manager with the reader registered through Create, so the calls go
// through the entry table as a client's would. Teardown runs in reverse: the component goes before
// the manager that made it.
class Component : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SysCompMgrCreate(nullptr, &manager_), 0);
    ASSERT_EQ(SysCompMgrRegister(manager_, kClassTagReader, 0, 0, 0, &TagReaderComponent::Create),
              0);
    ASSERT_EQ(SysCompMgrCreateInstance(manager_, kClassTagReader, &c_), 0);
  }
  void TearDown() override {
    SysCompUninit(c_);
    SysCompMgrDestroy(manager_);
  }
  SysCompMgr* manager_ = nullptr;
  void* c_ = nullptr;
};

}  // namespace

TEST_F(Component, ClassIdVersionAndInit) {
  EXPECT_EQ(SysCompInit(c_, nullptr), 0);
  uint32_t id = 0;
  EXPECT_EQ(SysCompGetClassId(c_, &id), 0);
  EXPECT_EQ(id, kClassTagReader);
  EXPECT_EQ(SysCompGetClassId(c_, nullptr), kTagBadArg);
  auto version = SysCompEntry<SysCompGetVersionFn>(c_, 3);
  // The build starts at 9 so that the expected 0 proves the entry wrote it.
  int32_t major = 0, minor = 0, build = 9;
  WCHAR text[32];
  // 15 is the exact fit: 14 characters and the terminator.
  EXPECT_EQ(version(c_, &major, &minor, &build, text, 15), 0);
  EXPECT_EQ(std::u16string(text), u"1.5.0.03262007");
  EXPECT_EQ(major * 100 + minor * 10 + build, 150);
  // Null number outputs are allowed, and capacity 6 leaves room for five characters.
  EXPECT_EQ(version(c_, nullptr, nullptr, nullptr, text, 6), 0);
  EXPECT_EQ(std::u16string(text), u"1.5.0");
  // The null manager is refused before anything is written, so c_ still holds the fixture's
  // component for TearDown.
  EXPECT_EQ(TagReaderComponent::Create(nullptr, &c_), kTagBadArg);
}

// The numbers are spelled out instead of using the constants, which pins the order of the
// extension table.
TEST(TagFileType, ByExtension) {
  struct Case {
    const char16_t* path;
    int32_t type;
  } cases[] = {{u"\\a\\b.mp3", 0}, {u"x.Mp3", 0},      {u"x.MP3", 0},  {u"x.aac", 1},
               {u"x.wma", 2},      {u"x.mp4", 3},      {u"x.m4a", 4},  {u"x.M4B", 5},
               {u"x.m4p", 6},      {u"x.asx", 7},      {u"x.wav", 8},  {u"x.asf", 9},
               {u"x.mid", 10},     {u"x.ogg", 11},     {u"x.3g2", 12}, {u"noext", -1},
               {u"x.flac", -1},    {u"a.mp3.txt", -1}, {u"x.mp3x", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    EXPECT_EQ(TagFileTypeFromPath(c.path), c.type);
  }
}

TEST_F(Component, ReadFileTagsHandsOutARecordOnEveryStatus) {
  DeviceRoot root;
  auto read = SysCompEntry<TagReadFileTagsFn>(c_, kTagEntryReadFileTags);
  auto freeTags = SysCompEntry<TagFreeTagsFn>(c_, kTagEntryFreeTags);
  // Stored with an upper-case extension and opened below in lower case, so the row also needs a
  // file lookup that ignores case.
  root.Write("song.MP3", Concat({Id3v2(3, 0, TextFrame(3, "TIT2", "Hi")), MpegFrames(10)}));
  root.Write("notes.txt", Str("text"));
  // Found 2026-12: "no extension" shared code 11 with Ogg, so such files were read as Ogg.
  root.Write("noext", Concat({OggPage(2, 0, 0, VorbisId(8000, 1000))}));
  struct Case {
    const char16_t* path;
    int32_t status;
    const char* title;
  } cases[] = {{u"\\song.mp3", 0, "Hi"},
               {u"\\missing.mp3", kTagCannotOpen, ""},
               {u"\\notes.txt", kTagBadType, ""},
               {u"\\noext", kTagBadType, ""}};
  for (const Case& c : cases) {
    MediaTagInfo* info = nullptr;
    EXPECT_EQ(read(c_, c.path, &info, 0), c.status);
    // An assertion that stops the test, since the lines below read through the pointer.
    ASSERT_TRUE(info);
    EXPECT_EQ(Text(info->title), c.title);
    // For the rows that fail this is the default set by MediaTagInfoCreate, as no reader has run.
    EXPECT_EQ(info->tagMajor, 2);
    EXPECT_EQ(freeTags(c_, info), 0);
  }
  MediaTagInfo* info = nullptr;
  // Bad arguments are refused before a record is made, so these calls leave nothing to free.
  EXPECT_EQ(read(c_, nullptr, &info, 0), kTagBadArg);
  EXPECT_EQ(read(c_, u"\\song.mp3", nullptr, 0), kTagBadArg);
  EXPECT_EQ(freeTags(c_, nullptr), kTagBadArg);
  auto freeCover = SysCompEntry<TagFreeCoverPictureFn>(c_, kTagEntryFreeCoverPicture);
  EXPECT_EQ(freeCover(c_, nullptr), 0);

  auto stream = SysCompEntry<TagReadStreamTagsFn>(c_, kTagEntryReadStreamTags);
  SysFile* f = SysFileOpen(u"\\song.mp3", 1);
  // 13 is one past the last type, 12. The record is handed out all the same and freed below, and
  // the stream is still the test's to close.
  EXPECT_EQ(stream(c_, f, 13, &info, 0), kTagBadType);
  freeTags(c_, info);
  SysFileClose(f);
}

TEST_F(Component, CoverPictureRequestsWithoutAReader) {
  DeviceRoot root;
  auto cover = SysCompEntry<TagReadCoverPictureFn>(c_, kTagEntryReadCoverPicture);
  // The files must exist, or the open would fail first with kTagCannotOpen.
  for (const char* name : {"a.ogg", "a.mid", "a.3g2"}) root.Write(name, Str("x"));
  int32_t format, size;
  // A non-null start value lets the first pass prove that the entry clears the pointer.
  uint8_t* buffer = reinterpret_cast<uint8_t*>(1);
  for (const char16_t* path : {u"\\a.ogg", u"\\a.mid", u"\\a.3g2"}) {
    EXPECT_EQ(cover(c_, path, &format, &size, &buffer), kTagBadType);
    EXPECT_EQ(buffer, nullptr);
  }
  // The null output is found before the file is opened.
  EXPECT_EQ(cover(c_, u"\\a.ogg", nullptr, &size, &buffer), kTagNullOutput);
  EXPECT_EQ(cover(c_, u"\\none.mp3", &format, &size, &buffer), kTagCannotOpen);
}

TEST(MediaTagInfoFree, FreesChainedComments) {
  // Three COMM frames: two chained nodes and three texts, freed without a leak
  // (the sanitizer build reports any).
  Bytes body;
  // Each frame holds encoding 0, the language, an empty description (its 0 byte) and the text "t".
  for (const char* lang : {"eng", "deu", "fra"}) {
    Bytes d{0};
    Append(d, lang);
    Append(d, Bytes{0, 't'});
    Append(body, Frame(3, "COMM", d));
  }
  Result r = ReadBytes(kTagMp3, Id3v2(3, 0, body));
  // The record itself holds the first comment, so three frames make a chain of two nodes.
  ASSERT_TRUE(r.info->comment.next);
  ASSERT_TRUE(r.info->comment.next->next);
  EXPECT_EQ(r.info->comment.next->next->next, nullptr);
}
