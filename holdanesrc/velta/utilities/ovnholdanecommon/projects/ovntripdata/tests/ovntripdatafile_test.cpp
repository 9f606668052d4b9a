// Trip data file: count and 68-byte records, written by the test from the
// format where a file is the input.
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ce/files.h"
#include "ovntripdatafile.h"

namespace {

// Tests the trip file from both sides: files built byte by byte are loaded, and saved files are
// read back as raw bytes or through a second object. The fixture gives each test its own device
// root, so the device path in the tests and the real path used by Write and Read name the same
// file. The serial number here keeps the roots of one process apart. The last test needs no file
// and checks the record encoding alone.
std::atomic<int> g_serial{0};

class TripFile : public ::testing::Test {
 protected:
  TripFile() {
    root = std::filesystem::temp_directory_path() /
           ("trip_" + std::to_string(::getpid()) + "_" + std::to_string(g_serial++));
    std::filesystem::create_directories(root / "HDD");
    ce::set_device_root(root.string());
  }
  ~TripFile() override {
    std::error_code ec;
    // The error code overload reports a failed cleanup without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(root, ec);
  }
  void Write(const std::vector<uint8_t>& bytes) {
    std::ofstream f(root / "HDD" / "TRIP.DAT", std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> Read() {
    std::ifstream f(root / "HDD" / "TRIP.DAT", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f),
                                std::istreambuf_iterator<char>());
  }
  static ovnTripData_t Trip(int32_t base, const char* text) {
    ovnTripData_t t;
    // Signs alternate and sizes differ, so a swapped value or a lost sign shows: base 7 gives 7,
    // -14, 21, -28, 35, -42.
    for (int i = 0; i < 6; ++i) t.m_nValues[i] = base * (i + 1) * (i % 2 == 0 ? 1 : -1);
    t.m_nValue16 = static_cast<int16_t>(-base);
    std::strncpy(t.m_szText, text, sizeof(t.m_szText) - 1);
    return t;
  }
  std::filesystem::path root;
  const char* path = "\\HDD\\TRIP.DAT";
};

TEST_F(TripFile, SaveWritesCountAndRecordsThatSurviveARestart) {
  // 39 characters is the longest text the file form keeps whole.
  const std::string text39(39, 'x');
  {
    ovnCTripDataFile file;
    file.Open(path);
    file.AddAndSave(Trip(7, "first"), 0);
    // Only this call saves, yet the file must hold both records, since a save writes the whole
    // list.
    file.AddAndSave(Trip(-3, text39.c_str()), 1);
  }
  const auto bytes = Read();
  ASSERT_EQ(4u + 2 * 68, bytes.size());
  EXPECT_EQ((std::vector<uint8_t>{2, 0, 0, 0}),
            std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4));
  // Record 0: value 1 is 7, the 16-bit value -7 at offset 24, the text at 26.
  EXPECT_EQ((std::vector<uint8_t>{7, 0, 0, 0}),
            std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8));
  // -7 in 16 bits is 0xFFF9, stored low byte first.
  EXPECT_EQ(0xF9, bytes[4 + 24]);
  EXPECT_EQ(0xFF, bytes[4 + 25]);
  EXPECT_EQ('f', bytes[4 + 26]);
  // The last two bytes of the text field lie beyond the longest text and its NUL, so they stay
  // zero.
  EXPECT_EQ(0, bytes[4 + 66]);
  EXPECT_EQ(0, bytes[4 + 67]);

  ovnCTripDataFile again;
  // A fresh object stands for the restart: it can know the records only from the file.
  again.Open(path);
  ASSERT_EQ(2, again.GetCount());
  const ovnTripData_t expected = Trip(-3, text39.c_str());
  const ovnTripData_t* got = again.GetAt(1);
  ASSERT_NE(nullptr, got);
  EXPECT_EQ(0, std::memcmp(expected.m_nValues, got->m_nValues, sizeof(got->m_nValues)));
  EXPECT_EQ(expected.m_nValue16, got->m_nValue16);
  EXPECT_EQ(text39, got->m_szText);
  // Index 2 equals the count, the first index out of range.
  EXPECT_EQ(nullptr, again.GetAt(2));
}

TEST_F(TripFile, ShortAndOddFilesLoadWhatIsThere) {
  std::vector<uint8_t> record(68, 0);
  record[26] = 'a';
  std::vector<uint8_t> noNul(68, 'n');  // text without a NUL in its 42 bytes
  struct Case {
    const char* legend;
    std::vector<uint8_t> bytes;
    int32_t count;
  } cases[] = {
      {"four zero bytes", {0, 0, 0, 0}, 0},
      {"count 3, two records",
       [&] {
         // The count promises one record more than follows; loading ends at the end of the file.
         std::vector<uint8_t> b = {3, 0, 0, 0};
         b.insert(b.end(), record.begin(), record.end());
         b.insert(b.end(), record.begin(), record.end());
         return b;
       }(),
       2},
      {"truncated record at the end",
       [&] {
         std::vector<uint8_t> b = {2, 0, 0, 0};
         b.insert(b.end(), record.begin(), record.end());
         // 30 of 68 bytes reach into the text field, but an incomplete record is dropped whole.
         b.insert(b.end(), record.begin(), record.begin() + 30);
         return b;
       }(),
       1},
      {"empty file", {}, 0},
      {"text without terminator",
       [&] {
         std::vector<uint8_t> b = {1, 0, 0, 0};
         b.insert(b.end(), noNul.begin(), noNul.end());
         return b;
       }(),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Write(c.bytes);
    // A new object for each case, because loading appends to the list.
    ovnCTripDataFile file;
    EXPECT_EQ(0, file.Open(path));
    ASSERT_EQ(c.count, file.GetCount());
    // The text of 42 letters without a NUL must come back cut to 39 and terminated.
    for (int32_t i = 0; i < c.count; ++i) EXPECT_LE(std::strlen(file.GetAt(i)->m_szText), 39u);
  }
}

TEST_F(TripFile, SaveEdgeCases) {
  ovnCTripDataFile none;
  EXPECT_EQ(-1, none.Save());  // no path yet
  EXPECT_FALSE(std::filesystem::exists(root / "HDD" / "TRIP.DAT"));

  ovnCTripDataFile empty;
  // The file does not exist yet: Open loads nothing but keeps the path, so the save below can
  // create it.
  empty.Open(path);
  ASSERT_EQ(0, empty.Save());
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), Read());

  // Fault found while building: a save that could not create its file
  // reported success.
  ovnCTripDataFile nowhere;
  // Open accepts a path in a missing folder; the failure shows only when saving.
  nowhere.Open("\\NODIR\\TRIP.DAT");
  nowhere.Add(Trip(1, "t"));
  EXPECT_EQ(-1, nowhere.Save());
}

TEST_F(TripFile, FailedSaveKeepsThePreviousTrip) {
  ovnCTripDataFile file;
  file.Open(path);
  file.AddAndSave(Trip(5, "kept"), 1);
  const auto before = Read();
  // The rename cannot replace a folder: the write fails after the temporary
  // file was written, and the old trip must still be readable.
  std::filesystem::rename(root / "HDD" / "TRIP.DAT", root / "HDD" / "OLD.DAT");
  // The entry inside keeps the folder from being empty, so it cannot simply be replaced.
  std::filesystem::create_directories(root / "HDD" / "TRIP.DAT" / "x");
  EXPECT_EQ(-1, file.Save());
  // The folder has to go before the old file can take its name back.
  std::filesystem::remove_all(root / "HDD" / "TRIP.DAT");
  std::filesystem::rename(root / "HDD" / "OLD.DAT", root / "HDD" / "TRIP.DAT");
  EXPECT_EQ(before, Read());
  for (const auto& entry : std::filesystem::directory_iterator(root / "HDD")) {
    EXPECT_EQ("TRIP.DAT", entry.path().filename().string()) << "temporary file left behind";
  }
}

TEST_F(TripFile, OpenTwiceAppendsSortAndContains) {
  ovnCTripDataFile file;
  file.Open(path);
  file.Add(Trip(1, "delta"));
  file.Add(Trip(2, "alpha"));
  file.Add(Trip(3, "charlie"));
  ASSERT_EQ(0, file.Save());
  // The three saved records join the three still in memory, which makes six, with each text twice.
  file.Open(path);
  EXPECT_EQ(6, file.GetCount());
  file.SortByText();
  EXPECT_STREQ("alpha", file.GetAt(0)->m_szText);
  EXPECT_STREQ("alpha", file.GetAt(1)->m_szText);
  EXPECT_STREQ("delta", file.GetAt(5)->m_szText);
  EXPECT_EQ(1, file.Contains("charlie"));
  EXPECT_EQ(0, file.Contains("echo"));
  // An index out of range removes nothing.
  file.RemoveAt(99, 0);
  EXPECT_EQ(6, file.GetCount());
  // Drops one "alpha" and saves, so the file goes from three records to five.
  file.RemoveAt(0, 1);
  ovnCTripDataFile reread;
  reread.Open(path);
  EXPECT_EQ(5, reread.GetCount());
}

}  // namespace

TEST(TripDataRecord, TypedFieldsSurviveTheFileFormBitForBit) {
  ovnTripData_t trip;
  // The top bit is set, so the value must pass through a signed 32-bit slot unchanged.
  trip.SetStartTime(0xF0000001u);
  trip.SetLastTime(100);
  trip.SetElapsedTime(604900);
  trip.SetDistance(12345.5f);
  trip.SetMaxSpeed(33.25f);
  trip.SetAverageSpeed(-0.0f);
  // The top bit of the 16-bit value is set too; a sign-extended result would not equal 0x8001.
  trip.SetFlags(0x8001);
  uint8_t raw[OVN_TRIP_RECORD_SIZE];
  ovnCTripDataFile::EncodeRecord(trip, raw);
  ovnTripData_t back;
  ovnCTripDataFile::DecodeRecord(raw, back);
  EXPECT_EQ(back.GetStartTime(), 0xF0000001u);
  EXPECT_EQ(back.GetElapsedTime(), 604900u);
  EXPECT_EQ(back.GetDistance(), 12345.5f);
  EXPECT_EQ(back.GetMaxSpeed(), 33.25f);
  // -0.0 compares equal to 0.0, so only the sign bit shows that the exact bits survived.
  EXPECT_TRUE(std::signbit(back.GetAverageSpeed()));
  EXPECT_EQ(back.GetFlags(), 0x8001);
}
