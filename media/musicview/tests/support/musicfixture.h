// The music views' test bench: a device root with the storage card, a
// res.dat of every picture the views load, the language library, the
// player control library with the Playcore double in a system folder, the
// virtual clock, the library fake with songs written as WAV files, and a
// script thread for the modal windows.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ce/clock.h"
#include "ce/framebuffer.h"
#include "ce/module.h"
#include "ce/screenhost.h"
#include "ce/uiscript.h"
#include "ce/utf.h"
#include "ce/winuser.h"
#include "cetest/deviceroot.h"
#include "media/imgcodec.h"
#include "media/playerbinding.h"
#include "media/uibitmap.h"
#include "media/uidialogs.h"
#include "musicview/mvstate.h"
#include "support/kitfixture.h"
#include "support/musicfiles.h"
#include "support/musiclib.h"
#include "support/navpeer.h"
#include "testimages/writers.h"

namespace musictest {

inline std::vector<uint8_t> Cover(int w, int h, int n) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      p[0] = uint8_t(200 - n * 50), p[1] = uint8_t(x * 255 / w), p[2] = uint8_t(y * 255 / h);
    }
  return imgw::Jpeg(w, h, 3, rgb, 90);
}

inline void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every picture the music views load, each of the size its role needs.
inline std::map<int32_t, std::vector<uint8_t>> Pictures() {
  using kittest::MaskBmp;
  using kittest::SolidBmp;
  std::map<int32_t, std::vector<uint8_t>> p;
  const auto solid = [&](int32_t id, int w, int h, imgw::Rgb8 c) { p[id] = SolidBmp(w, h, c); };
  const auto mask = [&](int32_t id, int w, int h) { p[id] = MaskBmp(w, h, 255); };
  solid(1342, 240, 320, {20, 30, 70});
  solid(1248, 240, 180, {40, 60, 110});
  mask(1249, 240, 180);
  solid(1245, 240, 22, {90, 20, 20});
  mask(1003, 100, 100);
  mask(1001, 70, 72);
  solid(1282, 100, 100, {128, 128, 128});
  mask(1283, 100, 100);
  solid(1278, 70, 72, {128, 128, 128});
  mask(1279, 70, 72);
  for (int32_t id : {1193, 1196, 1161, 1164, 1155, 1158, 1082, 1085})
    solid(id, 48, 49, {uint8_t(id % 200), 180, 60});
  for (int32_t id : {1198, 1197, 1166, 1165, 1160, 1159, 1087, 1086}) mask(id, 48, 49);
  solid(1357, 212, 6, {60, 60, 60});
  mask(1358, 212, 6);
  solid(1314, 212, 6, {0, 200, 0});
  mask(1317, 212, 6);
  solid(1315, 212, 6, {200, 0, 0});
  mask(1316, 212, 6);
  solid(1288, 10, 10, {250, 250, 250});
  mask(1289, 10, 10);
  for (int32_t id : {1326, 1328}) solid(id, 20, 20, {250, 250, 0});
  for (int32_t id : {1327, 1329}) mask(id, 20, 20);
  // The play view's confirmation panel.
  solid(1351, 180, 60, {250, 250, 210});
  mask(1352, 180, 60);
  solid(1324, 50, 15, {250, 100, 0});
  mask(1325, 50, 15);
  solid(1120, 229, 33, {200, 200, 220});
  mask(1121, 229, 33);
  solid(1119, 229, 33, {150, 150, 250});
  mask(1122, 229, 33);
  solid(1335, 182, 24, {30, 90, 150});
  mask(1336, 182, 24);
  solid(1108, 234, 30, {240, 240, 240});
  solid(1113, 234, 30, {255, 210, 120});
  // The check lists' selected row and its mask, their check box and its mask.
  solid(1111, 234, 30, {255, 210, 120});
  mask(1112, 234, 30);
  solid(1286, 16, 16, {0, 0, 0});
  mask(1287, 16, 16);
  solid(1364, 6, 40, {100, 100, 100});
  solid(1368, 6, 20, {30, 30, 30});
  solid(1302, 16, 16, {0, 90, 0});
  mask(1303, 16, 16);
  solid(1241, 225, 142, {235, 235, 250});
  solid(1242, 225, 142, {215, 215, 240});
  for (int32_t id = 1149; id <= 1152; ++id) solid(id, 96, 35, {150, 150, 150});
  // The pop-up menu's title, rows and bottom strip.
  solid(1334, 180, 24, {90, 20, 20});
  mask(1337, 180, 24);
  solid(1106, 180, 26, {240, 240, 240});
  mask(1107, 180, 26);
  solid(1131, 180, 26, {255, 210, 120});
  mask(1132, 180, 26);
  solid(1330, 180, 10, {90, 20, 20});
  mask(1333, 180, 10);
  solid(1306, 16, 16, {0, 0, 150});
  mask(1307, 16, 16);
  // The play list windows: footer, remove, add and rename buttons, the
  // row buttons and the name line's frame.
  solid(1331, 182, 10, {90, 20, 20});
  mask(1332, 182, 10);
  for (int32_t id = 1065; id <= 1068; ++id)
    solid(id, 96, 35, {uint8_t(120 + (id - 1065) * 30), 60, 60});
  for (int32_t id = 1014; id <= 1017; ++id)
    solid(id, 34, 33, {60, uint8_t(120 + (id - 1014) * 30), 60});
  // The recording information's place box, table and the rest it loads.
  for (int32_t id = 1035; id <= 1038; ++id) solid(id, 152, 41, {230, 230, 200});
  solid(1243, 225, 70, {240, 240, 240});
  solid(1244, 225, 70, {225, 225, 235});
  for (int32_t id : {1175, 1176, 1177, 1178, 1179, 1180, 1235, 1236}) solid(id, 20, 20, {9, 9, 9});
  for (int32_t id = 1031; id <= 1034; ++id)
    solid(id, 186, 33, {200, 200, uint8_t(150 + (id - 1031) * 30)});
  solid(1069, 28, 26, {200, 40, 40});
  solid(1070, 28, 26, {250, 80, 80});
  mask(1071, 28, 26);
  solid(1018, 28, 26, {40, 160, 40});
  solid(1019, 28, 26, {80, 220, 80});
  mask(1020, 28, 26);
  // The recording list's order box.
  for (int32_t id : {1078, 1079, 1061, 1062, 1274})
    solid(id, 182, 26, {uint8_t(id % 250), 200, 200});
  for (int32_t id : {1081, 1080, 1063, 1064, 1275}) mask(id, 182, 26);
  solid(1237, 234, 33, {250, 250, 250});
  mask(1238, 234, 33);
  return p;
}

class MusicTest : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    WritePack(Pictures());
    std::filesystem::create_directories(root_->path() / "SDMMC" / "My Music");
    std::filesystem::create_directories(root_->path() / "hdd" / "user");
    const char* env = std::getenv("TREK_SYSTEM_DIR");
    const std::string built = env ? env : ce::system_dir();
    resources_ = LoadLibraryW(u"MusicResTest.dll");
    ASSERT_NE(resources_, nullptr);
    second_ = LoadLibraryW(u"MusicResTest2.dll");
    system_ = root_->path() / "system";
    std::filesystem::create_directories(system_);
    std::filesystem::copy_file(std::filesystem::path(built) / "Tunedrive.dll",
                               system_ / "Tunedrive.dll");
    std::filesystem::copy_file(std::filesystem::path(built) / "PlaycoreDouble.dll",
                               system_ / "Playcore.dll");
    if (std::filesystem::exists(std::filesystem::path(built) / "Tuneshelf.dll"))
      std::filesystem::copy_file(std::filesystem::path(built) / "Tuneshelf.dll",
                                 system_ / "Tuneshelf.dll");
    ce::set_system_dir(system_.string());
    client_ = std::make_unique<CMediaLibClient>(lib_.Component());
    binding_ = std::make_unique<PlayerBinding>(client_.get());
    MvState().binding = binding_.get();
    MvState().client = client_.get();
    MvState().navLink = &peer_;
    UiSetCardInserted(1);
    ce::virtual_clock_enable(100000);
  }
  void TearDown() override {
    if (script_.joinable()) script_.join();
    // Every window that was listed with the link is off it once it closed.
    EXPECT_EQ(peer_.ListedCount(), 0u);
    if (binding_) binding_->Release();
    MvState() = MvLibraryState{};
    binding_.reset();
    client_.reset();
    kittest::Pump();
    ce::virtual_clock_disable();
    ce::set_system_dir(saved_);
    if (resources_) FreeLibrary(resources_);
    if (second_) FreeLibrary(second_);
    KitTest::TearDown();
  }
  // A song written under \SDMMC\My Music and added to the fake: its id.
  int32_t AddSong(const std::string& file, Song s, const std::vector<uint8_t>& bytes) {
    WriteBytes(root_->path() / "SDMMC" / "My Music" / file, bytes);
    s.path = u"\\SDMMC\\My Music\\" + ce::from_utf8(file);
    return lib_.Add(s);
  }
  // Runs a script on its own thread while the test's thread runs a modal
  // window; the script's failure is kept for the test to report.
  void Script(std::function<void()> body) {
    script_ = std::thread([body] { body(); });
  }
  // The title bar's rows of the screen (23 to 44), where every page says
  // what it shows; the rest may move with the music.
  static std::vector<uint16_t> TitleRows() {
    const std::vector<uint16_t> pixels = ce::screen_host().frame_buffer().copy();
    const size_t w = size_t(ce::screen_width());
    return std::vector<uint16_t>(pixels.begin() + std::ptrdiff_t(23 * w),
                                 pixels.begin() + std::ptrdiff_t(45 * w));
  }
  struct Reworded {
    bool changed = false, restored = false;
  };
  // The language change as the host sends it to every open window (the
  // second language library, which marks each text), then the first again:
  // whether the title bar took the new words and came back as it was.
  Reworded Reword() {
    Reworded r;
    if (!second_) return r;
    const std::vector<uint16_t> before = TitleRows();
    for (HWND w : UiOpenDialogs())
      PostMessageW(w, kUiMsgLanguage, 0, reinterpret_cast<LPARAM>(second_));
    Run("idle");
    r.changed = TitleRows() != before;
    for (HWND w : UiOpenDialogs())
      PostMessageW(w, kUiMsgLanguage, 0, reinterpret_cast<LPARAM>(resources_));
    Run("idle");
    r.restored = TitleRows() == before;
    return r;
  }
  bool Run(const std::string& text) {
    std::string error;
    const bool ok = ce::run_ui_script(text, &error);
    if (!ok) scriptError_ += error + "\n";
    return ok;
  }
  static HWND Find(const WCHAR* title) { return FindWindowW(nullptr, title); }
  template <class T>
  static T* ObjectOf(HWND w) {
    return w ? dynamic_cast<T*>(reinterpret_cast<UiWindow*>(GetWindowLongPtrW(w, GWL_USERDATA)))
             : nullptr;
  }
  static void Snap(const std::string& name) {
    const auto pixels = ce::screen_host().frame_buffer().copy();
    ce::write_png_565(ce::snapshot_dir() + "/musicview/" + name + ".png", pixels.data(),
                      ce::screen_width(), ce::screen_height());
  }

  navpeer::MusicPeer peer_;
  MusicLibrary lib_;
  std::unique_ptr<CMediaLibClient> client_;
  std::unique_ptr<PlayerBinding> binding_;
  HINSTANCE resources_ = nullptr;
  HINSTANCE second_ = nullptr;
  std::filesystem::path system_;
  std::string saved_ = ce::system_dir();
  std::thread script_;
  std::string scriptError_;
};

}  // namespace musictest
