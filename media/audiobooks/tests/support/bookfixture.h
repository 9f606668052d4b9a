// Test support of the audiobook view library: a device root with the
// media library component over books written by the container writer, a
// res.dat of plain pictures beside the program, the host's player binding
// and the media library's bookmark rows read back through its entries.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ce/utf.h"
#include "cetest/deviceroot.h"
#include "media/imgcodec.h"
#include "media/medialibrary.h"
#include "media/mediaquery.h"
#include "media/playerbinding.h"
#include "support/bookwriter.h"
#include "support/kitfixture.h"

namespace booktest {

// Signatures of the library component's entries, which are reached by number through SysCompEntry.
// The number does not carry the type, so each call below has to pair the two correctly: 27 adds a
// file, 29 and 30 set and get a record's value, 13 to 17 serve query results, 35 reads an item's
// value.
typedef int32_t (*AddMediaFileFn)(void*, const WCHAR*, int32_t, int32_t*);
typedef int32_t (*SetMediaValueFn)(void*, int32_t, uint32_t, const void*, int32_t);
typedef int32_t (*CreateResultFn)(void*, intptr_t*, const void*);
typedef int32_t (*ReleaseResultFn)(void*, intptr_t);
typedef int32_t (*CountFn)(void*, intptr_t, int32_t*);
typedef int32_t (*RecordAtFn)(void*, intptr_t, int32_t, uint32_t*);
typedef int32_t (*GetItemValueFn)(void*, int32_t, int32_t, uint32_t, void*, int32_t*);
typedef int32_t (*GetMediaValueFn)(void*, int32_t, uint32_t, void*, int32_t*);

// The values are positional, so their order has to follow MediaLibConfig. The database path lies
// in \HDD\USER, which SetUp creates before the component is initialised with this.
inline const MediaLibConfig kConfig = {100000,
                                       u"\\HDD\\USER\\Sonapix.db",
                                       u"\\sdmmc",
                                       u"*.jpg;*.jpeg;*.bmp;*.gif;*.png",
                                       u"*.mp3;*.wav;*.wma;*.ogg;*.aac",
                                       u"*.mp4;*.avi;*.wmv;*.3gp;*.asf;*.3g2",
                                       u"*.aa"};

// A book of `ms` milliseconds of IMA-ADPCM in `sections` equal sections,
// with a BMP cover.
inline std::vector<uint8_t> AdpcmBook(
    int32_t ms, int32_t sections, const std::string& title,
    std::vector<uint8_t> cover = kittest::SolidBmp(40, 40, {200, 40, 40})) {
  playertest::BookSpec b;
  b.format = kBookFormatAdpcm;
  b.rate = 8000;
  b.samples = playertest::Tone(8000, ms);
  b.title = title;
  b.cover = std::move(cover);
  // An IMA-ADPCM block opens with a 4-byte header that holds one sample, and each further byte
  // holds two. A block of 256 bytes, for example, gives 252 * 2 + 1 = 505 samples.
  const size_t perBlock = (b.blockBytes - 4) * 2 + 1;
  const size_t blocks = b.samples.size() / perBlock;
  // Multiplying before dividing spreads the rounding over the sections, and scaling by blockBytes
  // last keeps each start on a block boundary. With 190 blocks of 256 bytes and 12 sections,
  // section 1 starts at block 190 / 12 = 15, byte 3840. With no sections the loop does not run, so
  // nothing is divided by zero.
  for (int32_t i = 0; i < sections; ++i)
    b.sections.push_back(uint32_t(blocks * size_t(i) / size_t(sections) * b.blockBytes));
  return playertest::Book(b);
}

// Base fixture: SetUp builds the component, the client over it and the binding over the client,
// each holding a plain pointer to the one before. A derived fixture calls this SetUp first and
// this TearDown last.
class BookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<cetest::TempDeviceRoot>("audiobooks");
    WCHAR path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::u16string p(path, n);
    folder_ = root_->path();
    const std::u16string dir = p.substr(0, p.rfind(u'\\'));
    // Rebuilds the program's device folder below the host root, one component at a time:
    // \Apps\Test\t.exe becomes root/Apps/Test. Empty components, such as the one before the
    // leading backslash, are skipped.
    for (size_t start = 0; start < dir.size();) {
      size_t end = dir.find(u'\\', start);
      if (end == std::u16string::npos) end = dir.size();
      if (end > start) folder_ /= ce::to_utf8(dir.substr(start, end - start));
      start = end + 1;
    }
    std::filesystem::create_directories(folder_);
    std::filesystem::create_directories(root_->path() / "HDD" / "USER");
    std::filesystem::create_directories(root_->path() / "HDD" / "Books");
    // Needs folder_ to exist already, since opening an output file does not create directories.
    WritePictures();
    ASSERT_EQ(SysCompMgrCreate(nullptr, &manager_), 0);
    ASSERT_EQ(ImgRegisterDecoders(manager_), 0);
    ASSERT_EQ(SysCompMgrRegister(manager_, kClassMediaLibrary, 0, 0, 0, MediaLibComponent::Create),
              0);
    MediaDbVersionCheck();
    ASSERT_EQ(SysCompMgrCreateInstance(manager_, kClassMediaLibrary, &lib_), 0);
    ASSERT_EQ(SysCompInit(lib_, &kConfig), 0);
    client_ = std::make_unique<CMediaLibClient>(lib_);
    binding_ = std::make_unique<PlayerBinding>(client_.get());
    // The third argument is 0 for this folder and 1 for the files that AddBook puts into it.
    int32_t folder = 0;
    ASSERT_EQ(SysCompEntry<AddMediaFileFn>(lib_, 27)(lib_, u"\\HDD\\Books", 0, &folder), 0);
  }
  // Takes things down in the reverse order of SetUp, users before what they point to. It also runs
  // after a failed assertion in SetUp, hence the checks on binding_ and lib_. The root goes last
  // because the database lies below it.
  void TearDown() override {
    if (binding_) binding_->Release();
    binding_.reset();
    client_.reset();
    if (lib_) SysCompUninit(lib_);
    SysCompMgrDestroy(manager_);
    root_.reset();
  }

  // Every picture the screens load, plain colours; masks opaque.
  void WritePictures() {
    // Keyed by picture id, so a second entry with the same id would replace the first. A picture
    // and its mask are given the same size.
    std::map<int32_t, std::vector<uint8_t>> p;
    auto put = [&](int32_t id, int w, int h, imgw::Rgb8 c) { p[id] = kittest::SolidBmp(w, h, c); };
    auto mask = [&](int32_t id, int w, int h) { p[id] = kittest::MaskBmp(w, h, 255); };
    put(1342, 240, 320, {20, 30, 60});
    put(1245, 240, 22, {40, 60, 120});
    put(1335, 182, 24, {60, 80, 140}), mask(1336, 182, 24);
    for (int id : {1119, 1120}) put(id, 229, 33, {230, 230, 210});
    for (int id : {1121, 1122}) mask(id, 229, 33);
    for (int id : {1049, 1050}) put(id, 96, 35, {230, 230, 210});
    for (int id : {1051, 1052}) mask(id, 96, 35);
    put(1108, 211, 26, {250, 250, 250}), mask(1113, 211, 26);
    put(1111, 211, 26, {250, 220, 120}), mask(1112, 211, 26);
    put(1331, 182, 10, {90, 90, 90}), mask(1332, 182, 10);
    put(1364, 8, 40, {90, 90, 90}), put(1368, 8, 20, {150, 150, 150});
    put(1286, 16, 16, {0, 160, 0}), mask(1287, 16, 16);
    for (int id : {1069, 1070, 1071}) put(id, 20, 20, {120, 120, 120});
    put(1248, 240, 100, {30, 50, 90}), mask(1249, 240, 100);
    put(1282, 114, 114, {90, 90, 90}), mask(1283, 114, 114), mask(1003, 114, 114);
    for (int id : {1155, 1158, 1161, 1164, 1193, 1196, 1082, 1085})
      put(id, 53, 53, {200, 200, 200});
    for (int id : {1159, 1160, 1165, 1166, 1197, 1198, 1086, 1087}) mask(id, 53, 53);
    put(1357, 212, 6, {0, 0, 0}), mask(1358, 212, 6);
    put(1314, 1, 4, {0, 255, 0}), mask(1317, 1, 4);
    put(1315, 1, 4, {255, 0, 0}), mask(1316, 1, 4);
    put(1288, 10, 10, {0, 0, 255}), mask(1289, 10, 10);
    for (int id : {1326, 1328}) put(id, 20, 20, {250, 250, 0});
    for (int id : {1327, 1329}) mask(id, 20, 20);
    put(1278, 70, 72, {90, 90, 90}), mask(1279, 70, 72), mask(1001, 70, 72);
    put(1241, 225, 142, {240, 240, 240}), mask(1242, 225, 142);
    // The message dialog's.
    for (int id : {1167, 1168, 1171, 1172}) put(id, 60, 30, {230, 230, 210});
    for (int id : {1169, 1170, 1173, 1174}) mask(id, 60, 30);
    put(1350, 200, 150, {240, 240, 240}), put(1355, 200, 150, {240, 240, 240});
    put(1310, 30, 30, {250, 200, 0}), mask(1311, 30, 30);
    put(1312, 30, 30, {250, 0, 0}), mask(1313, 30, 30);
    // The pop-up menu's.
    put(1334, 182, 24, {40, 60, 120}), mask(1337, 182, 24);
    put(1106, 182, 26, {250, 250, 250}), mask(1107, 182, 26);
    put(1131, 182, 26, {250, 220, 120}), mask(1132, 182, 26);
    put(1330, 182, 10, {90, 90, 90}), mask(1333, 182, 10);
    // Binary mode keeps the host from translating bytes that look like line ends.
    std::ofstream f(folder_ / "res.dat", std::ios::binary | std::ios::trunc);
    const std::vector<uint8_t> bytes = kittest::PackBytes(p);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  // Writes the book under \HDD\Books and adds it: its record id.
  int32_t AddBook(const std::string& name, const std::vector<uint8_t>& bytes,
                  const std::u16string& title) {
    // The file has to be on disk before it is added. The host path here and the device path below
    // name the same file.
    playertest::WriteFile(root_->path() / "HDD" / "Books" / name, bytes);
    const std::u16string path = u"\\HDD\\Books\\" + ce::from_utf8(name);
    int32_t id = -1;
    // EXPECT is used because ASSERT cannot stand in a function that returns a value; a failed add
    // can leave the id at -1.
    EXPECT_EQ(SysCompEntry<AddMediaFileFn>(lib_, 27)(lib_, path.c_str(), 1, &id), 0);
    // Lengths are in bytes and include the terminating zero: "Tale" is (4 + 1) * 2 = 10. Setting
    // the title here gives even a book with unreadable contents its name in the lists.
    auto set = SysCompEntry<SetMediaValueFn>(lib_, 29);
    set(lib_, id, 0xDC44, title.c_str(), int32_t((title.size() + 1) * 2));
    // The same for each book, so all of them fall into one group.
    const std::u16string album = u"Shelf";
    set(lib_, id, 0xDC9A, album.c_str(), int32_t((album.size() + 1) * 2));
    return id;
  }

  // Every bookmark of the library: (book, position).
  std::vector<std::pair<int32_t, int32_t>> Bookmarks() {
    std::vector<std::pair<int32_t, int32_t>> out;
    MediaQuerySpec q{};
    q.size = MediaQuerySpecSize(kQueryBookmarks);
    q.queryType = kQueryBookmarks;
    q.sortCode = 2;
    intptr_t h = 0;
    // A refused query also gives an empty list, and there is no handle to release then.
    if (SysCompEntry<CreateResultFn>(lib_, 13)(lib_, &h, &q) != 0) return out;
    int32_t n = 0;
    SysCompEntry<CountFn>(lib_, 16)(lib_, h, &n);
    for (int32_t i = 0; i < n; ++i) {
      // The first word of the record is the bookmark's id, with which its values are read.
      uint32_t record[132] = {};
      SysCompEntry<RecordAtFn>(lib_, 17)(lib_, h, i, record);
      int32_t pos = -1, book = -1, size = 4;
      SysCompEntry<GetItemValueFn>(lib_, 35)(lib_, 12, int32_t(record[0]), 8, &pos, &size);
      // The size is passed by pointer and may have been changed by the call before, so it is set
      // again.
      size = 4;
      SysCompEntry<GetItemValueFn>(lib_, 35)(lib_, 12, int32_t(record[0]), 1, &book, &size);
      out.emplace_back(book, pos);
    }
    SysCompEntry<ReleaseResultFn>(lib_, 14)(lib_, h);
    return out;
  }
  // A bookmark of the book as the library keeps it: its id.
  int32_t AddBookmark(int32_t book, int32_t position) {
    typedef int32_t (*AddItemFn)(void*, int32_t, const WCHAR*, int32_t*);
    typedef int32_t (*SetItemValueFn)(void*, int32_t, int32_t, uint32_t, const void*, int32_t);
    const std::u16string text = ce::from_utf8(std::to_string(position));
    // Goes in as the book's id and comes back as the new bookmark's.
    int32_t id = book;
    EXPECT_EQ(SysCompEntry<AddItemFn>(lib_, 31)(lib_, 12, text.c_str(), &id), 0);
    EXPECT_EQ(SysCompEntry<SetItemValueFn>(lib_, 34)(lib_, 12, id, 8, &position, 4), 0);
    return id;
  }
  // Gives -1 when the value cannot be read, which the tests take as the sign that the record is
  // gone.
  int32_t SavedPosition(int32_t id) {
    int32_t v = -1, size = 4;
    if (SysCompEntry<GetMediaValueFn>(lib_, 30)(lib_, id, 0xFF13, &v, &size) != 0) return -1;
    return v;
  }

  // Host path of the program's own folder, where res.dat is written; it lies below root_.
  std::filesystem::path folder_;
  std::unique_ptr<cetest::TempDeviceRoot> root_;
  SysCompMgr* manager_ = nullptr;
  void* lib_ = nullptr;
  std::unique_ptr<CMediaLibClient> client_;
  std::unique_ptr<PlayerBinding> binding_;
};

}  // namespace booktest
