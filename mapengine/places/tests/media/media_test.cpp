// Media files and external images named by a map's configuration, read
// through the engine's files under a device root of the test's own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "kx/configfile.h"
#include "kx/places/media.h"
#include "kxtest/enginefiles.h"
#include "kxtest/mapfiles.h"

namespace {

// A version-1 media file: one group at byte 4 with one entry.
kxtest::Bytes MediaFile(uint32_t version) {
  // The file is 28 bytes long: the version fills bytes 0 to 3, the group starts at byte 4 and its
  // value 77 sits at byte 8. The tests' item text "0:4" depends on that start, so a field added
  // before it would move the item.
  std::vector<uint8_t> f;
  ce::append_le32(f, version);
  ce::append_le16(f, 0);
  ce::append_le16(f, 1);   // entries
  ce::append_le32(f, 77);  // group value
  ce::append_le32(f, 5);   // B
  ce::append_le32(f, 6);   // A
  for (char c : std::string("JPEG")) f.push_back(static_cast<uint8_t>(c));
  f.push_back(3);
  for (char c : std::string("pic")) f.push_back(static_cast<uint8_t>(c));
  return kxtest::Bytes(f.begin(), f.end());
}

class MediaFiles : public kxtest::EngineFilesTest {
 protected:
  // Rewrites the same path and reopens the same ConfigFile, so a test can call this once per case.
  // A failure to open comes back as false, which callers assert before loading.
  bool Config(const std::vector<std::pair<std::string, std::string>>& keys) {
    root.Write("\\Maps\\map.ini", kxtest::BuildIni({{"MULTIMEDIA_DATA", keys}}));
    return config.Open("\\Maps\\map.ini");
  }
  kxtest::DeviceRoot root;
  ConfigFile config;
};

TEST_F(MediaFiles, OpensTheConfiguredFilesInKeyOrder) {
  root.Write("\\Maps\\a.dat", MediaFile(1));
  root.Write("\\Maps\\c.dat", MediaFile(1));
  ASSERT_TRUE(Config({{"0", "a.dat"}, {"2", "c.dat"}}));  // no "1": only file 0
  kxMediaFileTable table;
  EXPECT_EQ(LoadMapMediaFiles(&table, 2, &config), 0);
  // Loading row 2 into an empty table makes rows 0 and 1 as well, both without files.
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(table.rows[2].size(), 1u);

  // The text reads as file number, then byte offset. The caller owns the returned reader.
  std::unique_ptr<kxCMultimediaReader> item(GetMediaItem(&table, 2, "0:4"));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->GetValue(), 77u);
  EXPECT_EQ(GetMediaItem(&table, 2, "1:4"), nullptr);  // no file 1
  EXPECT_EQ(GetMediaItem(&table, 2, "abc"), nullptr);
  EXPECT_EQ(GetMediaItem(&table, 2, ""), nullptr);
  EXPECT_EQ(GetMediaItem(&table, 0, "0:4"), nullptr);  // the map has no files
  EXPECT_EQ(GetMediaItemById(&table, 2, -1), nullptr);
}

TEST_F(MediaFiles, FilesOutsideTheMapOrOfUnknownKindStopTheLoad) {
  root.Write("\\Maps\\a.dat", MediaFile(1));
  // This file exists and is well formed, so a refusal comes from its place outside the folder and
  // not from a failed read.
  root.Write("\\secret.dat", MediaFile(1));
  root.Write("\\Maps\\bad.dat", MediaFile(7));
  const std::vector<std::pair<std::string, std::string>> outside[] = {
      {{"0", "a.dat"}, {"1", "..\\secret.dat"}},
      {{"0", "a.dat"}, {"1", "\\secret.dat"}},
      {{"0", "a.dat"}, {"1", "bad.dat"}},
  };
  for (const auto& keys : outside) {
    SCOPED_TRACE(keys[1].second);
    ASSERT_TRUE(Config(keys));
    // A fresh table per case keeps the row size below a count of this load alone.
    kxMediaFileTable table;
    EXPECT_EQ(LoadMapMediaFiles(&table, 0, &config), -1);
    EXPECT_EQ(table.rows[0].size(), 1u);  // file 0 stays
  }
}

std::vector<std::string> g_linked;
// The callback gets no context argument, so it collects into a global that the test clears before
// each registration.
bool Record(const char* image, const char*) {
  g_linked.emplace_back(image);
  return true;
}

TEST_F(MediaFiles, ExternalImagesStayInsideTheConfigurationFolder) {
  ASSERT_TRUE(Config({{"EXTERNAL_IMAGE", "a.img ..\\b.img \\c.img d\\e.img C:\\f.img"}}));
  g_linked.clear();
  EXPECT_TRUE(RegisterExternalImages(&config, "\\Maps\\map.ini", Record));
  EXPECT_EQ(g_linked, (std::vector<std::string>{"\\Maps\\a.img", "\\Maps\\d\\e.img"}));
  g_linked.clear();
  // A configuration path without a folder adds no prefix to the names; the same three are still
  // dropped.
  EXPECT_TRUE(RegisterExternalImages(&config, "map.ini", Record));
  EXPECT_EQ(g_linked, (std::vector<std::string>{"a.img", "d\\e.img"}));
}

}  // namespace
