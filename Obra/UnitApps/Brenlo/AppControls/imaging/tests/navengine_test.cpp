// What sets the navigation build of the image engine apart: its nine
// classes in order, the WBMP component, the GIF decoder's animation scan
// and frame count, and ".tn" files dated with the picture's time in hidden
// "_cache" folders.
#include "imaging/navimageengine.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ce/clock.h"
#include "ce/files.h"
#include "ce/winuser.h"
#include "imaging/imageprocessing.h"
#include "media/imgcodec.h"
#include "media/imgsession.h"
#include "media/thumbengine.h"
#include "media/thumbgen.h"
#include "media/frameroutines.h"
#include "turbo_oracle.h"
#include "media/thumbstore.h"
#include "testimages/writers.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Tests the navigation engine from its class registration up to thumbnails on disk. This struct
// creates a component manager and registers the engine's classes with it; the codec, generator and
// engine tests build on it, so it has to outlive the sessions and engines made from it. The GIF
// tests assemble files in memory and open decode sessions on them. The thumbnail tests redirect
// the device root to a temporary folder and compare files, their times and attributes there. The
// engine tests also replace the clock and pump messages themselves, because the engine works from
// a timer.
struct Manager {
  Manager() {
    EXPECT_EQ(SysCompMgrCreate(nullptr, &m), 0);
    EXPECT_EQ(NavEngineRegister(m), 0);
  }
  ~Manager() { SysCompMgrDestroy(m); }
  SysCompMgr* m = nullptr;
};

TEST(NavEngine, RegistersItsNineClassesInOrder) {
  Manager manager;
  int32_t n = 0;
  const NavEngineClass* want = NavEngineClasses(&n);
  // The manager's table also holds what the manager registers itself.
  std::vector<SysClassRecord> rows;
  for (int32_t i = 0; i < SysRecordArrayCount(manager.m->classes); ++i) {
    void* e = nullptr;
    SysRecordArrayGet(manager.m->classes, i, &e);
    const auto* r = static_cast<SysClassRecord*>(e);
    // Keeps the records whose class id is in the engine's own list, copied out of the manager's
    // table so that they can be sorted without touching it.
    if (std::any_of(want, want + n,
                    [&](const NavEngineClass& c) { return c.classId == r->classId; }))
      rows.push_back(*r);
  }
  // Sorting by registration number makes the comparison depend on the order the classes were
  // registered in, not on the order the manager keeps them in.
  std::sort(rows.begin(), rows.end(), [](const SysClassRecord& a, const SysClassRecord& b) {
    return a.registration < b.registration;
  });
  ASSERT_EQ(n, 9);
  // Asserted before the loop, which indexes both lists up to 8.
  ASSERT_EQ(rows.size(), 9u);
  const uint32_t ids[9] = {0x81001001, 0x81001102, 0x81002102, 0x81001004, 0x81001003,
                           0x81001005, 0x94140201, 0x90840323, 0x90840320};
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].classId, ids[i]);
    EXPECT_EQ(want[i].classId, ids[i]);
    EXPECT_EQ(rows[i].mainType, want[i].kind);
    EXPECT_EQ(rows[i].subType, want[i].index);
    EXPECT_EQ(rows[i].priority, want[i].priority);
  }
  // A second registration is refused by the manager.
  EXPECT_EQ(NavEngineRegister(manager.m), 5);
}

TEST(NavEngine, TheWbmpComponentAnswersItsClassAndProperties) {
  Manager manager;
  void* c = nullptr;
  ASSERT_EQ(SysCompMgrCreateInstance(manager.m, kClassWbmpDecoder, &c), 0);
  uint32_t id = 0;
  ASSERT_EQ(SysCompGetClassId(c, &id), 0);
  EXPECT_EQ(id, 0x81001005u);
  int32_t word = 0;
  // Nothing is open yet.
  EXPECT_EQ(ImgCodecGetProp(c, kImgPropSize, &word, 4), kImgNotOpen);
  EXPECT_EQ(ImgCodecSetProp(c, kImgPropOutputSize, &word, 4), kImgNotOpen);
  // Points at a single 4-byte word, so the decode call has to answer that nothing is open before
  // it writes a row.
  uint8_t* planes[3] = {reinterpret_cast<uint8_t*>(&word), nullptr, nullptr};
  int32_t count = 1, first = 0;
  EXPECT_EQ(ImgCodecDecode(c, planes, nullptr, &first, &count), kImgNotOpen);

  std::vector<uint8_t> bits(40 * 20, 1);
  Bytes file = imgw::Wbmp(40, 20, bits);
  SysFile* s = SysMemFileOpen(file.data(), static_cast<int32_t>(file.size()));
  // Init parses the header and leaves the stream at the pixel data. From here on the component
  // uses the stream, so Uninit comes before the close at the end of the test.
  ASSERT_EQ(SysCompInit(c, s), 0);
  EXPECT_EQ(SysFileTell(s), 4) << "at the first row: after 0, 0, 40, 20";
  // Unknown properties answer 3 and buffers too small for a known one answer 2. The size is a pair
  // of words, so 4 bytes are refused as well as 2. Refused rows list no words, and their buffers
  // are not looked at.
  const struct {
    uint32_t prop;
    int32_t size;
    int32_t status;
    std::vector<int32_t> words;
  } gets[] = {
      {kImgPropOrganisation, 4, 0, {2}},
      {kImgPropSize, 8, 0, {40, 20}},
      {kImgPropPaletteSize, 4, 0, {8}},
      {kImgPropBitsPerPixel, 4, 0, {1}},
      {kImgPropOutputSize, 8, 0, {40, 20}},
      {kImgPropNativeFormat, 4, 0, {22}},
      {kImgPropProgress, 4, 3, {}},
      {kImgPropRegion, 16, 3, {}},
      {kImgPropSize, 4, 2, {}},
      {kImgPropSize, 2, 2, {}},
      {kImgPropFrame, 32, 2, {}},
  };
  for (const auto& g : gets) {
    SCOPED_TRACE(testing::Message() << g.prop << " size " << g.size);
    int32_t buffer[8] = {};
    ASSERT_EQ(ImgCodecGetProp(c, g.prop, buffer, g.size), g.status);
    for (size_t i = 0; i < g.words.size(); ++i) EXPECT_EQ(buffer[i], g.words[i]);
  }
  ImgInfoHeader info{};
  ASSERT_EQ(ImgCodecGetProp(c, kImgPropInfoHeader, &info, 40), 0);
  EXPECT_EQ(info.size, 40u);
  // Rows of 40 one-bit pixels take 5 bytes, padded to 8, and there are 20 of them.
  EXPECT_EQ(info.imageSize, 20u * 8);
  EXPECT_EQ(info.xResolution, 300);
  // Of the properties tried here, setting is accepted for the output size alone; the others answer
  // unsupported even with a buffer that is large enough.
  for (uint32_t p : {kImgPropOrganisation, kImgPropSize, kImgPropProgress, kImgPropBitsPerPixel,
                     kImgPropRegion, kImgPropNativeFormat, kImgPropInfoHeader}) {
    int32_t v[2] = {1, 1};
    EXPECT_EQ(ImgCodecSetProp(c, p, v, 8), kImgUnsupported) << p;
  }
  int32_t size[2] = {10, 10};
  ASSERT_EQ(ImgCodecSetProp(c, kImgPropOutputSize, size, 8), 0);
  // The chosen size is written back into the caller's buffer. 40 x 20 for a 10 x 10 box has ratios
  // 4 and 2, and the larger one gives 10 x 5.
  EXPECT_EQ(size[0], 10);
  EXPECT_EQ(size[1], 5);
  ASSERT_EQ(SysCompUninit(c), 0);
  SysFileClose(s);
}

// ---- GIF ------------------------------------------------------------------------

Bytes ThreeFrames(int loop) {
  std::vector<imgw::GifFrame> frames;
  const int sizes[3][4] = {{0, 0, 20, 10}, {5, 2, 3, 4}, {1, 1, 18, 8}};
  const int delays[3] = {10, 25, 40};
  for (int i = 0; i < 3; ++i) {
    imgw::GifFrame f;
    f.left = sizes[i][0], f.top = sizes[i][1], f.w = sizes[i][2], f.h = sizes[i][3];
    f.indexes.assign(static_cast<size_t>(f.w) * f.h, static_cast<uint8_t>(i + 1));
    f.delay = delays[i];
    f.interlace = i == 2;
    frames.push_back(f);
  }
  return imgw::GifFrames(20, 10, 2, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, frames,
                         loop);
}

// The NETSCAPE2.0 block moved from the front to just before the trailer.
Bytes LoopBlockLast(const Bytes& gif) {
  const uint8_t app[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  auto at = std::search(gif.begin(), gif.end(), std::begin(app), std::end(app));
  const size_t length = sizeof app + 4 + 1;  // sub-block of 3 bytes with its size, terminator
  Bytes block(at, at + static_cast<std::ptrdiff_t>(length));
  Bytes out(gif.begin(), at);
  // Copies up to but not including the last byte, the trailer, which is put back after the moved
  // block.
  out.insert(out.end(), at + static_cast<std::ptrdiff_t>(length), gif.end() - 1);
  out.insert(out.end(), block.begin(), block.end());
  out.push_back(0x3B);
  return out;
}

// Opens a decode session on its own copy of the bytes. The session is closed before its stream,
// and the vector goes last, because members are destroyed after the destructor's body. A refused
// open leaves s null, so only the stream is closed then.
struct Session {
  Session(SysCompMgr* m, Bytes b) : bytes(std::move(b)) {
    stream = SysMemFileOpen(bytes.data(), static_cast<int32_t>(bytes.size()));
    status = ImgDecOpen(m, stream, 0, &s);
  }
  ~Session() {
    if (s) ImgDecClose(s);
    SysFileClose(stream);
  }
  Bytes bytes;
  SysFile* stream = nullptr;
  ImgDecSession* s = nullptr;
  int32_t status;
};

// With the loop block in front, the scan has what it needs after the first frame, and the delay
// sum is 10. With the block at the end or absent, the three delays 10 + 25 + 40 are added up
// first. The frame count is 3 either way, so it does not depend on where that scan stopped.
TEST(NavEngineGif, ThreeFramesReportTheirCountLoopAndDelays) {
  Manager manager;
  const Bytes front = ThreeFrames(7);
  ASSERT_FALSE(front.empty());
  const struct {
    const char* legend;
    Bytes file;
    int32_t delaySum, looping, loopCount;
  } cases[] = {
      // The scan stops once a loop block and a delay have been seen.
      {"loop block first", front, 10, 1, 7},
      {"loop block last", LoopBlockLast(front), 75, 1, 7},
      {"no loop block", ThreeFrames(-1), 75, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Session s(manager.m, c.file);
    ASSERT_EQ(s.status, 0);
    int32_t frames = 0;
    ASSERT_EQ(ImgDecGetProp(s.s, kImgPropFrameCount, &frames, 4), 0);
    EXPECT_EQ(frames, 3);
    // Three words come back in this order: the delay sum, whether the animation loops, and the
    // loop count. They start at -1 so that a word left unwritten cannot pass for a 0.
    int32_t anim[3] = {-1, -1, -1};
    ASSERT_EQ(ImgDecGetProp(s.s, kImgPropLoopCount, anim, 12), 0);
    EXPECT_EQ(anim[0], c.delaySum);
    EXPECT_EQ(anim[1], c.looping);
    EXPECT_EQ(anim[2], c.loopCount);
    // The count leaves the decode where it was: the first frame still
    // decodes whole.
    ImageBuffer b{};
    b.format = kFormatRgb565;
    // A new stream on the same bytes, so this decode starts at the file's beginning whatever
    // position the session has reached.
    SysFile* again =
        SysMemFileOpen(const_cast<uint8_t*>(c.file.data()), static_cast<int32_t>(c.file.size()));
    // Width and height are left 0 on the way in; the call takes them from the picture and
    // allocates the planes, which the test then frees.
    EXPECT_EQ(ImageDecodeToBuffer(manager.m, again, 4, &b), 0);
    EXPECT_EQ(b.width, 20);
    ImageBufferFree(&b);
    SysFileClose(again);
  }
}

TEST(NavEngineGif, BlocksCutShortEndTheScanWithAReadError) {
  Manager manager;
  // The loop block goes last so that the scan has to walk through all the frames. With the block
  // in front it would stop after the first delay, and cuts further on would go unnoticed.
  const Bytes gif = LoopBlockLast(ThreeFrames(3));
  // Every cut after the screen's global table ends inside some block (or
  // before the trailer): the open answers 4102, never reads past the end.
  const size_t tableEnd = 13 + 3 * 4;
  // (Only the trailer may go: the loop block ends the scan before it.)
  for (size_t cut = tableEnd + 1; cut + 1 < gif.size(); ++cut) {
    SCOPED_TRACE(cut);
    Session s(manager.m, Bytes(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(cut)));
    EXPECT_EQ(s.status, kImgStreamReadFailed);
  }
  // A frame whose size reaches far past the screen is counted within the
  // screen's bounds.
  Bytes wide = ThreeFrames(-1);
  // The image descriptor of the second frame: its separator, then left 5, top 2, width 3 and
  // height 4 as little-endian words. Bytes 5 to 8 are therefore width and height.
  const uint8_t desc[] = {0x2C, 5, 0, 2, 0, 3, 0, 4, 0};
  auto at = std::search(wide.begin(), wide.end(), std::begin(desc), std::end(desc));
  ASSERT_NE(at, wide.end());
  at[5] = 0xFF, at[6] = 0xFF, at[7] = 0xFF, at[8] = 0xFF;  // 65535 x 65535
  Session s(manager.m, wide);
  ASSERT_EQ(s.status, 0);
  int32_t frames = -1;
  EXPECT_EQ(ImgDecGetProp(s.s, kImgPropFrameCount, &frames, 4), 0);
  // The altered size no longer matches the frame's pixel data, so only an upper limit is checked
  // and not an exact count.
  EXPECT_LE(frames, 3);
}

TEST(NavEngineGif, SeveralRowsDecodeAtAPitchOfTheCallersChoice) {
  Manager manager;
  const Bytes gif =
      imgw::Gif(20, 4, 2, {{0, 0, 0}, {9, 9, 9}}, 0, 0, 20, 4, std::vector<uint8_t>(80, 1));
  void* c = nullptr;
  ASSERT_EQ(SysCompMgrCreateInstance(manager.m, kClassGifDecoder, &c), 0);
  Bytes copy = gif;
  SysFile* s = SysMemFileOpen(copy.data(), static_cast<int32_t>(copy.size()));
  ASSERT_EQ(SysCompInit(c, s), 0);
  // 64 bytes a row for a 20-pixel frame (the media application's build
  // asks for 20 when more than one row is wanted).
  std::vector<uint8_t> rows(64 * 4, 0xEE);
  uint8_t* planes[3] = {rows.data(), nullptr, nullptr};
  const int32_t strides[3] = {64, 0, 0};
  int32_t first = -1, count = 4;
  // Four rows are wanted in one call, and count has to come back as 4. With a pitch of 64, row 3
  // starts at byte 192.
  ASSERT_EQ(ImgCodecDecode(c, planes, strides, &first, &count), 0);
  EXPECT_EQ(count, 4);
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(rows[r * 64 + 19], 1) << r;
    // The first byte past the 20 pixels keeps its filling, so the decoder writes the frame's width
    // and leaves the padding alone.
    EXPECT_EQ(rows[r * 64 + 20], 0xEE) << r << ": the rest of the row is left";
  }
  SysCompUninit(c);
  SysFileClose(s);
}

// The generator of this build fits a camera's Exif thumbnail by its
// power-of-two reductions even when the thumbnail lies the other way than
// the photo: a landscape 160 x 120 thumbnail of a portrait photo, for a
// 40 x 40 box, is decoded at a quarter (40 x 30) and its centred part with
// the photo's shape (15 x 30) kept. (The media application's build decodes
// it whole and gives 20 x 40.)
TEST(NavEngineThumbs, ATurnedExifThumbnailIsReducedBeforeItIsCut) {
  // The thumbnail is embedded by an outside tool, so the test is skipped where the tool is not
  // installed.
  if (!HaveTool("exiftool")) GTEST_SKIP() << "needs exiftool";
  const fs::path dir = fs::temp_directory_path() / ("appimaging_exif_" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto put = [&](const char* name, const Bytes& b) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  std::vector<uint8_t> rgb(120 * 240 * 3, 100), small(160 * 120 * 3, 200);
  put("cam.jpg", imgw::Jpeg(120, 240, 3, rgb));
  put("thumb.jpg", imgw::Jpeg(160, 120, 3, small));
  std::string out;
  ASSERT_EQ(RunTool("exiftool -q -q -overwrite_original '-ThumbnailImage<=" +
                        (dir / "thumb.jpg").string() + "' '" + (dir / "cam.jpg").string() + "'",
                    &out),
            0);
  std::ifstream in(dir / "cam.jpg", std::ios::binary);
  Bytes photo((std::istreambuf_iterator<char>(in)), {});
  fs::remove_all(dir);
  Manager manager;
  // A memory file without a caller's buffer: it is emptied, the photo is written into it, and it
  // is rewound, because the write leaves the position at the end.
  SysFile* s = SysMemFileOpen(nullptr, 4096);
  SysMemFileSetSize(s, 0);
  SysFileWrite(s, photo.data(), static_cast<int32_t>(photo.size()));
  SysFileSeek(s, 0, 0);
  CTEImageTG g(manager.m);
  const TGRequest request{nullptr, s, 0x16000777, 40, 40, 0, 0};
  const TGOptions options{16, 0, 1, 1};
  ASSERT_EQ(g.Begin(&request, &options), 0);
  int32_t st = 0;
  // Step does a part of the work and answers 0 while there is more. The limit of 10000 turns a
  // generator that never finishes into a failed test instead of a hang.
  for (int i = 0; i < 10000 && (st = g.Step()) == 0; ++i) {
  }
  ASSERT_EQ(st, kTGDone);
  TGResult r{};
  ASSERT_EQ(g.GetResult(&r), 0);
  // Shows that the result came from the embedded thumbnail; a picture made from the photo itself
  // would not test the reduction.
  EXPECT_EQ(r.exifUsed, 1);
  auto* frame = static_cast<ImageFrame*>(r.result);
  // The photo is 120 x 240, half as wide as high, so the 40 x 30 reduction keeps its 30 rows and
  // 30 / 2 = 15 columns.
  EXPECT_EQ(frame->width, 15);
  EXPECT_EQ(frame->height, 30);
  FrameDestroy(frame);
}

// ---- ".tn" files ------------------------------------------------------------------

class NavThumbFiles : public ::testing::Test {
 protected:
  // The process id and test name give each test its own folder, so parallel runs do not meet, and
  // remains of an earlier run are removed first. The device root is a setting outside the fixture,
  // so the old value is kept and TearDown puts it back.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("appimaging_tn_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "Photos");
    saved_ = ce::device_root();
    ce::set_device_root(root_.string());
    callbacks_ = {&Count, nullptr, &PathAt, this};
  }
  void TearDown() override {
    ce::set_device_root(saved_);
    fs::remove_all(root_);
  }
  static int32_t Count(int32_t* n, void*) {
    *n = 1;
    return 0;
  }
  // Answers an empty path. The storer tests name their picture through SetSource, and the engine
  // tests bring a path callback of their own.
  static int32_t PathAt(int32_t, WCHAR* path, void*) {
    path[0] = 0;
    return 0;
  }
  // Sets access and modification time alike, in whole seconds. It has to run after the file is
  // written, since writing changes the time.
  void SetTime(const fs::path& p, time_t when) {
    const timespec t[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
  }
  fs::path root_;
  std::string saved_;
  TEClientCallbacks callbacks_{};
};

TEST_F(NavThumbFiles, ATnFileIsAJpegDatedWithThePictureInAHiddenCache) {
  std::vector<uint8_t> samples(16 * 12 * 3, 120);
  const Bytes jpeg = imgw::Jpeg(16, 12, 3, samples);
  std::ofstream(root_ / "Photos" / "a.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  SetTime(root_ / "Photos" / "a.jpg", 1700000123);

  CTEThumbStorer store;
  ASSERT_EQ(store.Init(&callbacks_, 80, 60), 0);
  ASSERT_EQ(store.SetSource(u"\\Photos\\a.jpg"), 0);
  ASSERT_EQ(store.SourceTime(), 1700000123u);
  // Comes after SetSource and before the write: the target file is derived from the picture's
  // path, and the time it is given from the picture's own.
  ASSERT_EQ(store.PrepareThumbWrite(), 0);
  Bytes copy = jpeg;
  SysFile* m = SysMemFileOpen(copy.data(), static_cast<int32_t>(copy.size()));
  ASSERT_EQ(store.WriteThumbFile(m), 0);
  SysFileClose(m);

  // The folder below "_cache" depends on the box size: 78405880 for 80 x 60 here, and 98007350 for
  // 100 x 75 in the engine test. Thumbnails of different boxes thus do not overwrite each other.
  const fs::path tn = root_ / "Photos" / "_cache" / "78405880" / "a.jpg.tn";
  ASSERT_TRUE(fs::exists(tn));
  EXPECT_EQ(fs::file_size(tn), jpeg.size()) << "the stream alone, no trailer";
  struct stat st {};
  ASSERT_EQ(stat(tn.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1700000123);
  const DWORD attributes = GetFileAttributesW(u"\\Photos\\_cache");
  // INVALID_FILE_ATTRIBUTES has all bits set, so without this assertion a missing folder would
  // pass as hidden.
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  if (std::system("djpeg -version > /dev/null 2>&1 < /dev/null") != 0 &&
      std::system("command -v djpeg > /dev/null") != 0)
    GTEST_SKIP() << "needs djpeg";
  const std::string cmd = "djpeg -pnm " + tn.string() + " > /dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);

  // Read back while the times agree: the file as it lies.
  SysFile* f = store.OpenThumb(nullptr, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(SysFileGetSize(f), static_cast<int64_t>(jpeg.size()));
  SysFileClose(f);
}

// A different time marks a thumbnail as out of date, and opening it deletes it, even for a single
// second. A matching time with fewer than 10 bytes counts as missing but leaves the file in place.
// With exactly 10 bytes it opens, whatever the bytes are.
TEST_F(NavThumbFiles, OneSecondOffDeletesTheFileAndShortFilesCountAsMissing) {
  const fs::path cache = root_ / "Photos" / "_cache" / "78405880";
  fs::create_directories(cache);
  for (const char* name : {"b.jpg", "c.jpg", "d.jpg"}) {
    std::ofstream(root_ / "Photos" / name) << "picture";
    SetTime(root_ / "Photos" / name, 1700000000);
  }
  const Bytes body(40, 0xAB);
  // Writes the first bytes of body and dates the file afterwards. The temporary stream is closed
  // at the end of its statement, so no later flush can change the time again.
  auto put = [&](const char* name, size_t bytes, time_t when) {
    std::ofstream(cache / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(bytes));
    SetTime(cache / name, when);
  };
  put("b.jpg.tn", 40, 1700000001);  // one second off
  put("c.jpg.tn", 9, 1700000000);   // too short
  put("d.jpg.tn", 10, 1700000000);  // fresh
  CTEThumbStorer store;
  ASSERT_EQ(store.Init(&callbacks_, 80, 60), 0);
  const struct {
    const char16_t* picture;
    const char* file;
    bool opens, stays;
  } cases[] = {{u"\\Photos\\b.jpg", "b.jpg.tn", false, false},
               {u"\\Photos\\c.jpg", "c.jpg.tn", false, true},
               {u"\\Photos\\d.jpg", "d.jpg.tn", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    store.SetSource(c.picture);
    SysFile* f = store.OpenThumb(nullptr, nullptr);
    EXPECT_EQ(f != nullptr, c.opens);
    // f is null for the two refused files, and the close is called for them as well.
    SysFileClose(f);
    EXPECT_EQ(fs::exists(cache / c.file), c.stays);
  }
}

// The engine of this build end to end: its own generator makes the
// thumbnail of a large photo, the file is the JPEG stream alone dated with
// the photo's time, and a second engine takes it back without generating.
TEST_F(NavThumbFiles, TheEngineWritesDatedStreamsAndReadsThemBack) {
  // Time moves only when the test advances it, so the run does not depend on the machine's speed.
  ce::VirtualClockScope clock{1000};
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x)
      rgb.insert(rgb.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 90});
  const Bytes photo = imgw::Jpeg(1024, 768, 3, rgb, 70);
  std::ofstream(root_ / "Photos" / "big.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(photo.data()),
             static_cast<std::streamsize>(photo.size()));
  SetTime(root_ / "Photos" / "big.jpg", 1700000456);
  Manager manager;
  // Knows index 0 only and answers 1 for others. It captures nothing, because the configuration
  // takes it together with a separate user pointer.
  auto path = [](int32_t i, WCHAR* out, void*) -> int32_t {
    if (i != 0) return 1;
    const std::u16string p = u"\\Photos\\big.jpg";
    std::copy(p.begin(), p.end(), out);
    out[p.size()] = 0;
    return 0;
  };
  const ThumbEngineConfig config{kFormatRgb565, 100, 75, &Count, nullptr, path, this};
  // Setting the range starts the work. Each round moves the clock by 5 ms and dispatches the
  // waiting messages, which lets the timer do its next part. A timer no longer armed means the
  // work is done; 4000 rounds, or 20 seconds of virtual time, are the limit.
  auto run = [&](CTEngine& e) {
    ASSERT_EQ(e.SetRange(0, 0), 0);
    for (int i = 0; i < 4000 && e.driver.TimerArmed(); ++i) {
      ce::virtual_clock_advance(5);
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    EXPECT_FALSE(e.driver.TimerArmed());
  };
  const fs::path tn = root_ / "Photos" / "_cache" / "98007350" / "big.jpg.tn";
  {
    CTEngine first(manager.m);
    ASSERT_EQ(first.Init(&config), 0);
    run(first);
    ImageFrame* thumb = nullptr;
    int32_t w = 0, h = 0;
    EXPECT_EQ(first.cacheMan.GetThumb(0, &thumb, &w, &h), 0);
    first.Release();
  }
  ASSERT_TRUE(fs::exists(tn));
  std::ifstream in(tn, std::ios::binary);
  const Bytes stored((std::istreambuf_iterator<char>(in)), {});
  // Asserted first, because the checks below index from both ends of the stream.
  ASSERT_GT(stored.size(), 4u);
  EXPECT_EQ(stored[0], 0xFF);
  EXPECT_EQ(stored[1], 0xD8);
  EXPECT_EQ(stored[stored.size() - 2], 0xFF) << "ends with its EOI: no trailer";
  EXPECT_EQ(stored.back(), 0xD9);
  struct stat st {};
  ASSERT_EQ(stat(tn.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1700000456);
  EXPECT_TRUE(GetFileAttributesW(u"\\Photos\\_cache") & FILE_ATTRIBUTE_HIDDEN);
  {
    // A new engine has nothing in memory, so what it finds must come from the file or be generated
    // again. The origin in the entry's flags tells the two apart, and it must be the file.
    CTEngine second(manager.m);
    ASSERT_EQ(second.Init(&config), 0);
    run(second);
    ImageFrame* thumb = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_EQ(second.cacheMan.GetThumb(0, &thumb, &w, &h), 0);
    ASSERT_NE(thumb, nullptr);
    // The 1024 x 768 photo has the 4:3 shape of the 100 x 75 box, so the full width is reached.
    EXPECT_EQ(thumb->width, 100);
    EXPECT_EQ(EntryField(second.cacheMan.Active().At(0)->flags, 2), kOriginFile);
    second.Release();
  }
}

// A path callback that fails, whatever it answers, fails the picture: its
// -2 is not taken for the engine's own "ready".
TEST_F(NavThumbFiles, AFailingPathCallbackFailsThePicture) {
  ce::VirtualClockScope clock{1000};
  Manager manager;
  // Fails at once and leaves the path buffer unwritten, so nothing may be read from it afterwards.
  auto path = [](int32_t, WCHAR*, void*) -> int32_t { return -2; };
  const ThumbEngineConfig config{kFormatRgb565, 100, 75, &Count, nullptr, path, this};
  CTEngine engine(manager.m);
  ASSERT_EQ(engine.Init(&config), 0);
  std::vector<uint32_t> events;
  // The callback captures nothing and reaches the list through the user pointer. The events are
  // recorded in order, since the first one has to be the failure.
  engine.cacheMan.SetNotify(
      [](uint32_t event, int32_t, void* user) {
        static_cast<std::vector<uint32_t>*>(user)->push_back(event);
      },
      &events);
  ASSERT_EQ(engine.SetRange(0, 0), 0);
  for (int i = 0; i < 400 && engine.driver.TimerArmed(); ++i) {
    ce::virtual_clock_advance(5);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), kThumbFailed);
  // Counted over the whole run, so a ready event that follows the failure would be caught too.
  EXPECT_EQ(std::count(events.begin(), events.end(), kThumbReady), 0);
  engine.Release();
}

}  // namespace
