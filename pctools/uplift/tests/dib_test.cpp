// The header DIB: packed resources of 8, 24 and 32 bits, BMP files read
// and written (and read back by netpbm's bmptopnm), damaged files refused,
// stretched drawing.
#include "uplift/dib.h"

#include <ce/bytes.h>
#include <ce/framebuffer.h>
#include <ce/resources.h>
#include <ce/screenhost.h>
#include <ce/winuser.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Appends the value lowest byte first, the byte order of BMP fields: 40 becomes 28 00 00 00 in
// hex.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}

// Colour of pixel (x, y from the top) of the test picture.
uint32_t Colour(int x, int y) {
  // Packs red, green and blue as 0xRRGGBB, so the low byte is blue. Neighbouring pixels differ in
  // red or green, which makes a shifted column or a flipped row show up. Pixel (2, 1) has red 80,
  // green 60 and blue 60, that is 0x503C3C.
  return static_cast<uint32_t>((x * 40) & 0xFF) << 16 |
         static_cast<uint32_t>((y * 60) & 0xFF) << 8 | static_cast<uint32_t>((x + y) * 20 & 0xFF);
}

// A packed DIB of w x h at `bits` (8: a 256-colour table whose entry i is
// the colour of pixel i, pixels numbered row by row).
std::vector<uint8_t> Packed(int w, int h, int bits, uint32_t clrUsed = 0) {
  // The result is laid out as in a resource: a 40-byte header, the colour table at 8 bits, then
  // the rows, with no file header in front.
  std::vector<uint8_t> v;
  Put32(v, 40);
  Put32(v, static_cast<uint32_t>(w));
  Put32(v, static_cast<uint32_t>(h));
  Put16(v, 1);
  Put16(v, static_cast<uint16_t>(bits));
  Put32(v, 0);
  Put32(v, 0);
  Put32(v, 0);
  Put32(v, 0);
  Put32(v, clrUsed);
  Put32(v, 0);
  if (bits == 8) {
    // All 256 entries are written even for a small picture, since a used-colours field of 0 means
    // a full table. Entries past w * h are simply colours that no pixel names.
    for (int i = 0; i < 256; ++i) {
      const uint32_t c = Colour(i % w, i / w);
      v.insert(v.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                         static_cast<uint8_t>(c >> 16), 0});
    }
  }
  const int bpp = bits / 8;
  // Rows are padded to whole groups of 4 bytes. Seven pixels take 8 bytes at 8 bits, 24 at 24 bits
  // (21 and 3 of padding) and 28 at 32 bits.
  const int stride = ((w * bits + 31) / 32) * 4;
  for (int row = h - 1; row >= 0; --row) {  // bottom row first
    std::vector<uint8_t> line(static_cast<size_t>(stride), 0);
    for (int x = 0; x < w; ++x) {
      if (bits == 8) {
        // The index is the pixel's number counted from the top, matching the table above, so w * h
        // must not exceed 256 at this depth.
        line[static_cast<size_t>(x)] = static_cast<uint8_t>(row * w + x);
      } else {
        const uint32_t c = Colour(x, row);
        // Blue goes first. At 32 bits the fourth byte keeps the zero the line was filled with.
        line[static_cast<size_t>(x * bpp)] = static_cast<uint8_t>(c);
        line[static_cast<size_t>(x * bpp + 1)] = static_cast<uint8_t>(c >> 8);
        line[static_cast<size_t>(x * bpp + 2)] = static_cast<uint8_t>(c >> 16);
      }
    }
    v.insert(v.end(), line.begin(), line.end());
  }
  return v;
}

// The sides are checked before any pixel is asked for. A failed ASSERT here marks the test failed
// but returns from this helper alone, so the caller goes on.
void ExpectPicture(const uplift::CDIBitmap& dib, int w, int h) {
  ASSERT_EQ(dib.Width(), w);
  ASSERT_EQ(dib.Height(), h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(dib.PixelAt(x, y), Colour(x, y)) << x << "," << y;
}

}  // namespace

// One bitmap object takes all the loads in turn, so each must also replace what the one before it
// left, the palette above all.
TEST(UpliftDib, ResourcesOfEightBitsGetAPaletteOthersNone) {
  const std::vector<uint8_t> eight = Packed(7, 5, 8), deep = Packed(7, 5, 24),
                             wide = Packed(7, 5, 32);
  // The entries hold plain pointers into the three vectors, so the vectors have to live as long as
  // the table is in use.
  const CeResource entries[] = {{RT_BITMAP, 155, eight.data(), static_cast<DWORD>(eight.size())},
                                {RT_BITMAP, 158, deep.data(), static_cast<DWORD>(deep.size())},
                                {RT_BITMAP, 160, wide.data(), static_cast<DWORD>(wide.size())}};
  const CeResourceTable table{3, entries};
  ce::set_program_resources(&table);
  uplift::CDIBitmap dib;
  ASSERT_EQ(dib.LoadResource(155), 1);
  EXPECT_EQ(dib.BitCount(), 8);
  EXPECT_EQ(dib.Palette().entries().size(), 256u);
  EXPECT_EQ(dib.Palette().version(), 0x300);
  // Entry 9 belongs to pixel 9 of a picture 7 wide: column 9 % 7 = 2, row 9 / 7 = 1, whose red is
  // 80.
  EXPECT_EQ(dib.Palette().entries()[9].red, static_cast<uint8_t>(Colour(2, 1) >> 16));
  ExpectPicture(dib, 7, 5);
  for (WORD id : {158, 160}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(dib.LoadResource(id), 1);
    // The 32-bit resource reports 24 bits as well, because its pixels are kept as three bytes each
    // after loading.
    EXPECT_EQ(dib.BitCount(), 24);
    EXPECT_TRUE(dib.Palette().empty());
    // 21 bytes of pixels padded to 24, times 5 rows, gives 120 bytes for both resources.
    EXPECT_EQ(dib.Header().biSizeImage, 24u * 5);
    ExpectPicture(dib, 7, 5);
  }
  // An unknown id is a failed load, and it drops the picture loaded just before instead of keeping
  // it.
  EXPECT_EQ(dib.LoadResource(999), 0);
  EXPECT_TRUE(dib.empty());
  // The table is set for the whole program and points at locals of this test, so it has to be
  // taken away before they go.
  ce::set_program_resources(nullptr);
}

// Every case damages a fresh copy of one good bitmap of 1096 bytes: 40 of header, 1024 of table
// and 4 rows of 8. Cut to 1095 it lacks the last row's final byte, cut to 100 it ends within the
// table, and cut to 39 it is a byte short of its header.
TEST(UpliftDib, DamagedBitmapsAreRefusedWithoutReadingPastThem) {
  const std::vector<uint8_t> good = Packed(6, 4, 8);
  struct Case {
    const char* legend;
    size_t offset;  // byte patched (32 bits); SIZE_MAX: cut to `value` bytes
    uint32_t value;
    const char* error;
  } cases[] = {
      {"OS/2 header", 0, 12, "Error:OS2 PM BMP Format not supported\n"},
      {"depth 7", 14, 7, "unsupported bit depth 7"},
      {"compressed", 16, 1, "compressed bitmaps are not supported"},
      {"zero width", 4, 0, "bad sides 0 x 4"},
      {"top-down", 8, 0xFFFFFFFCu, "bad sides 6 x -4"},
      {"huge height", 8, 0x7FFFFFFF, "bad sides 6 x 2147483647"},
      {"table too big", 32, 300, "colour table of 300 entries for 8 bits"},
      {"rows cut", SIZE_MAX, static_cast<uint32_t>(good.size() - 1),
       "call to GetDIBits did not return full number of requested scan lines\n"},
      {"table cut", SIZE_MAX, 100,
       "call to GetDIBits did not return full number of requested scan lines\n"},
      {"header cut", SIZE_MAX, 39, "bitmap shorter than its header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<uint8_t> bad = good;
    if (c.offset == SIZE_MAX) {
      bad.resize(c.value);
      bad.shrink_to_fit();  // ASan sees a read past the cut
    } else {
      // Four bytes are patched even where the field has two. For the depth at offset 14 this also
      // writes the low half of the compression field, which stays 0 because 7 fits in the first
      // byte.
      for (int i = 0; i < 4; ++i) bad[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * i));
    }
    uplift::CDIBitmap dib;
    std::string error;
    EXPECT_EQ(dib.LoadPacked(bad.data(), bad.size(), &error), 0);
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(dib.empty());
  }
}

namespace {

// Allocators that note what a read asks for and, when told, refuse it.
size_t askedRows = 0, askedEntries = 0;
// The two allocators and the test share these variables, so each case must set the flags and clear
// the noted sizes before the read it judges.
bool refuseRows = false, refuseTable = false;
// The size is noted before the refusal, so a failed read still shows what it asked for. When
// refusing, the real allocator is not called and the vector is left as it was.
bool NoteRows(std::vector<uint8_t>& rows, size_t bytes) {
  askedRows = bytes;
  return !refuseRows && uplift::DefaultDibAllocator().rows(rows, bytes);
}
bool NoteTable(std::vector<RGBQUAD>& table, size_t entries) {
  askedEntries = entries;
  return !refuseTable && uplift::DefaultDibAllocator().table(table, entries);
}

}  // namespace

// Memory is asked for in a fixed order, rows first and then the table. The wanted numbers show it:
// a read refused its rows asks for 0 table entries because it never gets that far.
TEST(UpliftDib, RunningOutOfMemoryForRowsOrTableLeavesTheBitmapEmpty) {
  const std::vector<uint8_t> eight = Packed(7, 5, 8), wide = Packed(7, 5, 32);
  const CeResource entries[] = {{RT_BITMAP, 155, eight.data(), static_cast<DWORD>(eight.size())},
                                {RT_BITMAP, 160, wide.data(), static_cast<DWORD>(wide.size())}};
  const CeResourceTable table{2, entries};
  ce::set_program_resources(&table);
  struct Case {
    WORD id;
    bool rowsFail;
    // For 160 the rows are 24 bytes, not the 28 of the resource. Its table request is for 0
    // entries but is still made, and refusing it fails the load.
    size_t rows, entries;  // what the read asks for
    const char* error;
  } cases[] = {
      {155, true, 8 * 5, 0, "could not allocate data storage\n"},
      {155, false, 8 * 5, 256, "could not allocate BITMAPINFO struct\n"},
      {160, true, 24 * 5, 0, "could not allocate data storage\n"},  // stored at 24 bits
      {160, false, 24 * 5, 0, "could not allocate BITMAPINFO struct\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << (c.rowsFail ? " rows" : " table"));
    uplift::CDIBitmap dib({NoteRows, NoteTable});
    // Both flags must be down here, or the first picture could not load and there would be nothing
    // for the failed read to drop.
    refuseRows = refuseTable = false;
    ASSERT_EQ(dib.LoadResource(155), 1);  // a picture that the failed read must drop
    refuseRows = c.rowsFail;
    refuseTable = !c.rowsFail;
    // The successful load above noted its own sizes; without this reset they could pass for those
    // of the read under test.
    askedRows = askedEntries = 0;
    std::string error;
    EXPECT_EQ(dib.LoadResource(c.id, &error), 0);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(askedRows, c.rows);
    EXPECT_EQ(askedEntries, c.entries);
    EXPECT_TRUE(dib.empty());
    EXPECT_TRUE(dib.ColourTable().empty());
    EXPECT_TRUE(dib.Palette().empty());
    EXPECT_EQ(dib.Width(), 0);
    // A BMP file goes through the same read.
    const std::vector<uint8_t> file = [] {
      // The file is built with a bitmap using the default allocators, so the refusal still in
      // force for this case does not touch it.
      const std::vector<uint8_t> small = Packed(3, 2, 24);
      uplift::CDIBitmap good;
      good.LoadPacked(small.data(), small.size());
      return good.SaveBytes();
    }();
    EXPECT_EQ(dib.LoadBytes(file, &error), 0);
    EXPECT_EQ(error, c.rowsFail ? "could not allocate data storage\n"
                                : "could not allocate BITMAPINFO struct\n");
    EXPECT_TRUE(dib.empty());
    // With memory granted again the same object loads the file, so a failed read leaves nothing
    // behind that blocks the next one.
    refuseRows = refuseTable = false;
    EXPECT_EQ(dib.LoadBytes(file, &error), 1);
  }
  ce::set_program_resources(nullptr);
}

TEST(UpliftDib, BmpFilesWriteAndReadBackAndRefuseBadOffsets) {
  const std::vector<uint8_t> packed = Packed(5, 3, 8);
  uplift::CDIBitmap dib;
  ASSERT_EQ(dib.LoadPacked(packed.data(), packed.size()), 1);
  const std::vector<uint8_t> file = dib.SaveBytes();
  // File header 14, info header 40, table 256 * 4 = 1024, and 3 rows of 5 pixels padded to 8
  // bytes: 1102 in all.
  ASSERT_EQ(file.size(), 14u + 40 + 1024 + 8 * 3);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(ce::get_le32(file.data() + 2), file.size());
  // The field at offset 10 says where the rows begin, here 1078, right after the table. The cases
  // below move this value.
  EXPECT_EQ(ce::get_le32(file.data() + 10), 14u + 40 + 1024);
  uplift::CDIBitmap back;
  ASSERT_EQ(back.LoadBytes(file), 1);
  ExpectPicture(back, 5, 3);
  EXPECT_EQ(back.SaveBytes(), file);

  // Against rows starting at 1078 in a file of 1102 bytes, 154 falls inside the table and 5000
  // beyond the end. The size less 8 is 1094, a valid place with room for one row where three are
  // needed.
  struct Case {
    const char* legend;
    size_t at;
    uint32_t value;
    const char* error;
  } cases[] = {
      {"not BM", 0, 0x4D43, "Error:Unexpected file type, not a DIB\n"},
      {"rows inside the table", 10, 14 + 40 + 100,
       "rows at 154 overlap the colour table or lie past the end"},
      {"rows past the end", 10, 5000, "rows at 5000 overlap the colour table or lie past the end"},
      {"rows short", 10, static_cast<uint32_t>(file.size() - 8),
       "rows shorter than 5 x 3 at 8 bits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<uint8_t> bad = file;
    // The signature is two bytes wide; patching four would also overwrite half of the file size
    // behind it. The value 0x4D43 is stored as the letters C and M.
    for (int i = 0; i < (c.at == 0 ? 2 : 4); ++i)
      bad[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
    std::string error;
    EXPECT_EQ(back.LoadBytes(bad, &error), 0);
    EXPECT_EQ(error, c.error);
  }
  // Thirty bytes hold the file header whole and 16 of the 40 bytes of the info header.
  std::vector<uint8_t> shortFile(file.begin(), file.begin() + 30);
  EXPECT_EQ(back.LoadBytes(shortFile), 0);
}

// An outside reader checks the writer here, since an error made alike in saving and loading would
// cancel out in the round trip.
TEST(UpliftDib, SavedBmpReadsTheSameInNetpbm) {
  if (std::system("command -v bmptopnm >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "netpbm (bmptopnm) is not installed";
  char dir[] = "/tmp/uplift_dibXXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  for (int bits : {8, 24}) {
    SCOPED_TRACE(bits);
    const std::vector<uint8_t> packed = Packed(9, 6, bits);
    uplift::CDIBitmap dib;
    ASSERT_EQ(dib.LoadPacked(packed.data(), packed.size()), 1);
    const std::string bmp = std::string(dir) + "/h.bmp", ppm = std::string(dir) + "/h.ppm";
    const std::vector<uint8_t> bytes = dib.SaveBytes();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before bmptopnm opens it.
    std::ofstream(bmp, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(std::system(("bmptopnm " + bmp + " > " + ppm + " 2>/dev/null").c_str()), 0);
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();  // the one blank before the samples
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(w, 9);
    ASSERT_EQ(h, 6);
    ASSERT_EQ(max, 255);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        unsigned char rgb[3] = {};
        in.read(reinterpret_cast<char*>(rgb), 3);
        // RGB puts its first argument in the low byte, so passing blue first yields the 0xRRGGBB
        // layout of Colour.
        ASSERT_EQ(RGB(rgb[2], rgb[1], rgb[0]), Colour(x, y))  // PPM is red first
            << x << "," << y;
      }
  }
  std::filesystem::remove_all(dir);
}

TEST(UpliftDib, DrawStretchesIntoTheRectangle) {
  const std::vector<uint8_t> packed = Packed(4, 3, 8);
  uplift::CDIBitmap dib;
  ASSERT_EQ(dib.LoadPacked(packed.data(), packed.size()), 1);
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = 20;
  // A negative height makes the surface top-down, its first row in memory being the top one.
  info.bmiHeader.biHeight = -12;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP surface = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(surface, nullptr);
  HGDIOBJ old = SelectObject(dc, surface);
  dib.Draw(dc, 2, 1, 8, 6);  // twice the size
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const COLORREF c = GetPixel(dc, 2 + x, 1 + y);
      // At twice the size each source pixel covers a 2 x 2 block: target pixels (4, 2) to (5, 3)
      // all show source pixel (2, 1).
      const uint32_t want = Colour(x / 2, y / 2);
      ASSERT_EQ(GetRValue(c), want >> 16) << x << "," << y;
      ASSERT_EQ(GetGValue(c), (want >> 8) & 0xFF);
      ASSERT_EQ(GetBValue(c), want & 0xFF);
    }
  // Both rectangles are 2 x 2, so this is a copy without stretching. Target column 1 takes source
  // column 2 + 1 = 3, whose red is 120.
  const RECT dest{0, 0, 2, 2}, src{2, 1, 4, 3};
  EXPECT_GT(dib.DrawAt(dc, dest, src), 0);
  const COLORREF c = GetPixel(dc, 1, 1);
  EXPECT_EQ(GetRValue(c), Colour(3, 2) >> 16);
  // The surface must be out of the device context before it can be deleted, hence the old object
  // goes back first.
  SelectObject(dc, old);
  DeleteObject(surface);
  DeleteDC(dc);
}

namespace {

// A 7 x 5 picture of each depth the header may have (1, 4 and 8 bits with
// a full colour table, 24 and 32 bits), odd in width so that rows end in
// part bytes and padding.
constexpr int kSmallW = 7, kSmallH = 5;
// The row is set 3 off the column so that entry 0 is not black (green 180, blue 60) and a pixel
// drawn with it differs from the cleared background.
uint32_t TableColour(uint32_t i) { return Colour(static_cast<int>(i), static_cast<int>(i) + 3); }
// The factors 5 and 3 make the index change along rows and columns at each depth. The largest sum
// is 6 * 5 + 4 * 3 = 42, so at 8 bits the indices stay below 43.
uint32_t TableIndex(int x, int y, uint32_t entries) {
  return static_cast<uint32_t>(x * 5 + y * 3) % entries;
}
// The colour of its pixel (x, y from the top).
uint32_t SmallColour(int bits, int x, int y) {
  return bits <= 8 ? TableColour(TableIndex(x, y, 1u << bits)) : Colour(x, y);
}
std::vector<uint8_t> SmallPicture(int bits) {
  const uint32_t entries = bits <= 8 ? 1u << bits : 0;
  std::vector<uint8_t> packed;
  for (uint32_t v : {40u, uint32_t{kSmallW}, uint32_t{kSmallH}}) Put32(packed, v);
  Put16(packed, 1);
  Put16(packed, static_cast<uint16_t>(bits));
  // Compression, image size, both resolutions and the two colour counts; a zero count of used
  // colours stands for a full table.
  for (int i = 0; i < 6; ++i) Put32(packed, 0);
  for (uint32_t i = 0; i < entries; ++i) Put32(packed, TableColour(i));  // blue, green, red, 0
  const int stride = ((kSmallW * bits + 31) / 32) * 4;
  for (int row = kSmallH - 1; row >= 0; --row) {
    std::vector<uint8_t> line(static_cast<size_t>(stride), 0);
    for (int x = 0; x < kSmallW; ++x) {
      if (bits <= 8) {
        const int bit = x * bits;
        // The leftmost pixel sits in the highest bits of its byte. At 4 bits pixel 0 is shifted by
        // 4 and pixel 1 by 0; at 1 bit pixel 3 is shifted by 4. Pixels sharing a byte are joined
        // by the OR, which needs the line zeroed beforehand.
        line[static_cast<size_t>(bit / 8)] |=
            static_cast<uint8_t>(TableIndex(x, row, entries) << (8 - bits - bit % 8));
      } else {
        const uint32_t c = Colour(x, row);
        for (int k = 0; k < 3; ++k)
          line[static_cast<size_t>(x * bits / 8 + k)] = static_cast<uint8_t>(c >> (8 * k));
      }
    }
    packed.insert(packed.end(), line.begin(), line.end());
  }
  return packed;
}

// Stretched up, down and across by factors that are not whole.
constexpr std::pair<int, int> kStretches[] = {{19, 13}, {3, 2},  {kSmallW, kSmallH},
                                              {1, 1},   {20, 4}, {5, 11}};

// The colour a target pixel (x, y) of a picture drawn at (1, 2) stretched
// to width x height must have: the source pixel its place falls on, else 0.
uint32_t Wanted(int bits, int width, int height, int x, int y) {
  const int tx = x - 1, ty = y - 2;
  if (tx < 0 || ty < 0 || tx >= width || ty >= height) return 0;
  // Whole-number division rounds down. At width 19, target column 9 gives 9 * 7 / 19 = 3, and the
  // last column, 18, gives 6, so the source is never overrun.
  return SmallColour(bits, tx * kSmallW / width, ty * kSmallH / height);
}

}  // namespace

TEST(UpliftDib, DrawTakesTheSourcePixelOfEachTargetPixelAtEveryDepth) {
  for (const int bits : {1, 4, 8, 24, 32}) {
    const std::vector<uint8_t> packed = SmallPicture(bits);
    uplift::CDIBitmap dib;
    ASSERT_EQ(dib.LoadPacked(packed.data(), packed.size()), 1) << bits;
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    // The surface is larger than the widest and the tallest stretch drawn at (1, 2), so a border
    // remains on every side where stray pixels would be seen.
    info.bmiHeader.biWidth = 24;
    info.bmiHeader.biHeight = -16;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* surface = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &surface, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (const auto& [width, height] : kStretches) {
      // A row of 24 pixels takes 72 bytes, already a multiple of 4, so there is no padding to
      // count. Without the clearing, a small stretch would be judged with pixels of a larger one
      // still around it.
      std::memset(surface, 0, 24 * 3 * 16);
      dib.Draw(dc, 1, 2, width, height);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
          const COLORREF c = GetPixel(dc, x, y);
          ASSERT_EQ(uint32_t{GetRValue(c)} << 16 | uint32_t{GetGValue(c)} << 8 | GetBValue(c),
                    Wanted(bits, width, height, x, y))
              << bits << " bits, " << width << " x " << height << " at " << x << "," << y;
        }
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
}

// On a window the screen's pixels come out as the 24-bit rows would have
// made them, in the window's place and nowhere else.
TEST(UpliftDib, DrawOnScreenLeavesWhatDrawWouldAtEveryDepth) {
  ce::use_pc_screen();
  // The class is registered once per process, since registering the same name again fails when the
  // test is repeated.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"UpliftDibPlain";
    return RegisterClassW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  // The window stands away from the screen's corner, so drawing that ignored the window's origin
  // would land in the wrong place and be noticed.
  constexpr int kLeft = 13, kTop = 9;
  HWND window = CreateWindowExW(0, u"UpliftDibPlain", u"", WS_VISIBLE, kLeft, kTop, 24, 16, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // Marks the window as painted, so that no pending paint is left for it while its pixels are
  // compared.
  ValidateRect(window, nullptr);
  ce::FrameBuffer& fb = ce::screen_host().frame_buffer();
  HDC dc = GetDC(window);
  RECT all{0, 0, 24, 16};
  for (const int bits : {1, 4, 8, 24, 32}) {
    const std::vector<uint8_t> packed = SmallPicture(bits);
    uplift::CDIBitmap dib;
    ASSERT_EQ(dib.LoadPacked(packed.data(), packed.size()), 1) << bits;
    for (const auto& [width, height] : kStretches) {
      FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      dib.Draw(dc, 1, 2, width, height);
      // Draw's result is read from the frame buffer and kept, because the same area is then
      // blacked out and reused for DrawOnScreen.
      std::vector<uint16_t> drawn;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) drawn.push_back(fb.pixel(kLeft + x, kTop + y));
      FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      dib.DrawOnScreen(dc, 1, 2, width, height);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
          const uint32_t want = Wanted(bits, width, height, x, y);
          const uint16_t got = fb.pixel(kLeft + x, kTop + y);
          // The screen holds 16 bits a pixel, so the wanted colour is reduced the same way before
          // comparing. The second check, against Draw's own pixels, then ties the two ways of
          // drawing together.
          ASSERT_EQ(got, ce::rgb_to_565(want >> 16, (want >> 8) & 0xFF, want & 0xFF))
              << bits << " bits, " << width << " x " << height << " at " << x << "," << y;
          ASSERT_EQ(got, drawn[static_cast<size_t>(y * 24 + x)]);
        }
    }
  }
  ReleaseDC(window, dc);
  DestroyWindow(window);
}
