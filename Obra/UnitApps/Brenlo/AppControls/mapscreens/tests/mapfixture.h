// Map image files for the map screens' tests, written with the map
// engine's test writers under a fresh device root whose card is "\SDMMC\".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brenlo/appsingletons.h"
#include "ce/codepage.h"
#include "ce/files.h"
#include "cetest/deviceroot.h"
#include "kxtest/mapfiles.h"
#include "ovnholdanemanager.h"

namespace maptest {

inline kxtest::Bytes Text(const std::string& s) { return kxtest::Bytes(s.begin(), s.end()); }

// Writes the bytes at a device path and gives the path back, wide.
inline std::u16string WriteDeviceFile(const std::string& devicePath, const kxtest::Bytes& bytes) {
  std::string host;
  EXPECT_TRUE(ce::resolve_device_path(devicePath.c_str(), host));
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream(host, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return ce::from_ansi(devicePath.c_str());
}

// A map image of the members at a device path; the path back, wide.
inline std::u16string WriteMapImage(const std::string& devicePath,
                                    const std::vector<kxtest::ImageMember>& members) {
  kxtest::Bytes bytes = kxtest::BuildMapImage(members);
  // The map lists want the table's two counts equal.
  kxtest::SetLE32(bytes, 4, static_cast<uint32_t>(members.size()));
  return WriteDeviceFile(devicePath, bytes);
}

// A description member ("cvg_map.vsf") of KEY=value lines.
inline kxtest::ImageMember Description(const std::string& lines) {
  return {"cvg_map.vsf", Text(lines)};
}

// The paths the running map database holds, in load order.
inline std::vector<std::string> MountedMaps() {
  std::vector<std::string> out;
  char path[260];
  for (int32_t more = ovnCHoldaneManager::GetFirstMapFile(path, sizeof path, 1); more == 1;
       more = ovnCHoldaneManager::GetNextMapFile(path, sizeof path, 1))
    out.push_back(path);
  return out;
}

class MapFiles : public ::testing::Test {
 protected:
  MapFiles() {
    m_savedRoot = AppPaths::Instance()->mediaRoot;
    AppPaths::Instance()->mediaRoot = "\\SDMMC\\";
  }
  ~MapFiles() override { AppPaths::Instance()->mediaRoot = m_savedRoot; }

  // The internal map folder "\HDD\maps\" with its base map `base` and
  // "empty.mgi", and the card's folder; the paths before are kept in
  // `saved` for the test's end.
  void UseMapFolder(const char16_t* base, AppPaths* saved) {
    AppPaths& p = *AppPaths::Instance();
    *saved = p;
    p.mapData = "\\HDD\\maps\\";
    p.baseMapName = base;
    p.emptyMapName = u"\\HDD\\maps\\empty.mgi";
    std::filesystem::create_directories(m_root.path() / "SDMMC");
    std::filesystem::create_directories(m_root.path() / "HDD" / "maps");
  }
  // Writes the image at a device path and gives the path back, wide.
  std::u16string Write(const std::string& devicePath,
                       const std::vector<kxtest::ImageMember>& members) {
    return WriteMapImage(devicePath, members);
  }
  std::u16string WriteBytes(const std::string& devicePath, const kxtest::Bytes& bytes) {
    return WriteDeviceFile(devicePath, bytes);
  }
  // An image map tile of a provider and product.
  std::u16string Raster(const std::string& devicePath, const std::string& provider,
                        const std::string& product) {
    return Write(devicePath, {Description("MAP_COUNT=1\nPRODUCT=" + product +
                                          "\nPROVIDER=" + provider + "\n")});
  }
  // A detail map described only by its ini text.
  std::u16string Detail(const std::string& devicePath, const std::string& name) {
    return Write(devicePath, {{"lay_info.ini", Text("MAP_NAME=" + name + "\r\n")}});
  }

  cetest::TempDeviceRoot m_root{"mapscreens"};
  std::string m_savedRoot;
};

}  // namespace maptest
