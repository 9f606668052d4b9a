// Databases inside a mounted map image, read through the engine's file hooks.
#include "../db_fixture.h"
#include "dbengine/db_file_hooks.h"
#include "blocks/engineblockfile.h"
#include "blocks/pagedindex.h"
#include "ce/bytes.h"
#include "dbwriter/block_writers.h"

#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/imagepath.h"
#include "kxtest/casefolder.h"
#include "kxtest/mapfiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace dbtest;

namespace {

dbw::Bytes ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return dbw::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DbImage, OpensAndReadsADatabaseInsideAMountedImage) {
  kxtest::DeviceRoot root;
  kxEngineLockTableInitStandalone();
  kxFileHooks_t hooks{};
  kxGetEngineFileHooks(&hooks);
  ASSERT_TRUE(kxDbInstallHooks(&hooks));

  std::string dir = kxtest::CaseFolder("mapdb_").string() + "/";
  WritePlaces(dir, "places", SomeCities(7));
  std::vector<kxtest::ImageMember> members;
  for (const char* ext : {"dbd", "d01", "d02", "d03", "k01"}) {
    members.push_back({std::string("places.") + ext, ReadHost(dir + "places." + ext)});
  }
  root.Write("\\SDMMC\\Maps\\Area.imi", kxtest::BuildMapImage(members));
  ASSERT_GE(ImageMount::Mount("\\SDMMC\\Maps\\Area.imi"), 0);

  DbTask* task = nullptr;
  ASSERT_EQ(d_opentask(&task, nullptr), 0);
  DbSetErrorCallback(task, Reports::Callback);
  Reports::List().clear();
  ASSERT_EQ(d_open("\\\\.\\\\SDMMC\\Maps\\Area.imi|places", "s", task), 0);
  int n = 0;
  for (DbStatus s = d_recfrst(kCity, task, 0); s == 0; s = d_recnext(task, 0)) ++n;
  EXPECT_EQ(n, 7);
  EXPECT_EQ(d_findfm(kCountries, task, 0), 0);
  EXPECT_EQ(d_setor(kCities, task, 0), 0);
  int32_t members_ = 0;
  EXPECT_EQ(d_members(kCities, &members_, task, 0), 0);
  EXPECT_EQ(members_, 7);
  EXPECT_EQ(d_close(task), 0);
  // A database the image does not hold.
  EXPECT_EQ(d_open("\\\\.\\\\SDMMC\\Maps\\Area.imi|roads", "s", task), -4);
  EXPECT_EQ(d_closetask(task), 0);
  EXPECT_TRUE(Reports::List().size() == 1);

  // An incomplete table is refused; null restores the plain-file hooks.
  kxFileHooks_t partial = hooks;
  partial.OpenById = nullptr;
  EXPECT_FALSE(kxDbInstallHooks(&partial));
  EXPECT_TRUE(kxDbInstallHooks(nullptr));
  ImageMount::Shutdown();
  kxCPathTable::Clear();
}

}  // namespace

namespace {

TEST(DbImage, PagedIndexReadsFromAnImageMember) {
  kxtest::DeviceRoot root;
  kxEngineLockTableInitStandalone();
  kxFileHooks_t hooks{};
  kxGetEngineFileHooks(&hooks);
  ASSERT_TRUE(kxCEngineFile::InstallHooks(&hooks));
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> recs;
  for (int32_t k = 0; k < 3000; ++k) {
    std::vector<uint8_t> v(12, 0);
    ce::put_le32(v.data(), static_cast<uint32_t>(k * 3));
    ce::put_le32(v.data() + 4, 1);
    recs.push_back({k, v});
  }
  root.Write("\\SDMMC\\Maps\\Keys.imi",
             kxtest::BuildMapImage({{"zip.idx", dbw::PagedIndexFile(recs, true)}}));
  ASSERT_GE(ImageMount::Mount("\\SDMMC\\Maps\\Keys.imi"), 0);
  kxCPagedIndex* index = kxCPagedIndex::Create(
      0, 2999, std::make_unique<kxCEngineBlockFile>("\\\\.\\\\SDMMC\\Maps\\Keys.imi|zip.idx"),
      true);
  ASSERT_FALSE(kxCPagedIndex::IsNotReady(index));
  EXPECT_EQ(index->PageCount(), 2);
  uint8_t out[12];
  ASSERT_TRUE(index->Find(2500, out));
  EXPECT_EQ(ce::get_le16(out), 7500);
  index->Destroy();
  ImageMount::Shutdown();
  kxCPathTable::Clear();
}

}  // namespace
