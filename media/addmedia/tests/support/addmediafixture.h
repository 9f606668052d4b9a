// Test support of the add-media library: a fresh device root with a card
// folder, the library's look in a res.dat beside the program, a media
// library over the card with photos and recordings the tests write, a
// system folder holding the camera stand-in as "Snapcore.dll" and the
// player double as "Playcore.dll", a navigation link that records what it
// is asked, and a script thread for the modal screens.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "addmedia/importly.h"
#include "ce/clock.h"
#include "ce/files.h"
#include "ce/framebuffer.h"
#include "ce/module.h"
#include "ce/screenhost.h"
#include "ce/uiscript.h"
#include "ce/utf.h"
#include "ce/winuser.h"
#include "cetest/deviceroot.h"
#include "media/imgcodec.h"
#include "media/medialibrary.h"
#include "media/thumbengine.h"
#include "media/thumbgen.h"
#include "media/uibitmap.h"
#include "support/kitfixture.h"
#include "support/pvfixture.h"
#include "testimages/writers.h"

namespace amtest {

inline constexpr int32_t kEntryAddMediaFile = 27;
inline constexpr int32_t kEntrySetMediaValue = 29;
typedef int32_t (*AddFileFn)(void*, const WCHAR*, int32_t, int32_t*);
typedef int32_t (*SetValueFn)(void*, int32_t, uint32_t, const void*, int32_t);

inline const MediaLibConfig kConfig = {100000,
                                       u"\\HDD\\USER\\Sonapix.db",
                                       u"\\sdmmc",
                                       u"*.jpg;*.jpeg;*.bmp;*.gif;*.png",
                                       u"*.mp3;*.wav;*.wma;*.ogg;*.aac",
                                       u"*.mp4;*.avi;*.wmv;*.3gp;*.asf;*.3g2",
                                       u"*.aa"};

// A request as the navigation program received it.
struct NavRequest {
  int32_t code;
  int32_t id;
  bool operator==(const NavRequest& o) const { return code == o.code && id == o.id; }
};
inline std::ostream& operator<<(std::ostream& os, const NavRequest& r) {
  return os << "{" << r.code << ", " << r.id << "}";
}

// The navigation program's end: notes every request (any thread may read
// them); a position request with a place set answers as the navigation
// link forwards it, a copy-data 200 of 48 bytes to the asking window.
class RecordingNavLink : public AddMediaNavLink {
 public:
  int32_t AddWindow(HWND window) override {
    std::lock_guard<std::mutex> g(m_);
    windows_.push_back(window);
    return 1;
  }
  int32_t RemoveWindow(HWND window) override {
    std::lock_guard<std::mutex> g(m_);
    std::erase(windows_, window);
    return 1;
  }
  int32_t Request(HWND window, int32_t code, int32_t id, const WCHAR*) override {
    bool answer;
    {
      std::lock_guard<std::mutex> g(m_);
      requests_.push_back({code, id});
      answer = code == kNavStorePosition && id == -1 && !answerBytes_.empty();
    }
    if (answer) {
      COPYDATASTRUCT cd{kNavPositionAnswer, DWORD(answerBytes_.size()), answerBytes_.data()};
      SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cd));
    }
    return 1;
  }
  int32_t LanguageIndex() override { return 3; }

  // Degrees; the record the navigation program answers 1325 with.
  void AnswerWith(double latitude, double longitude) {
    std::lock_guard<std::mutex> g(m_);
    answerBytes_.assign(48, 0);
    const double values[6] = {latitude, longitude, 250.0, 0, 0, 0};
    std::memcpy(answerBytes_.data(), values, sizeof values);
  }
  std::vector<NavRequest> Requests() {
    std::lock_guard<std::mutex> g(m_);
    return requests_;
  }
  // The requests from the `from`th on.
  std::vector<NavRequest> Since(size_t from) {
    auto all = Requests();
    return from < all.size()
               ? std::vector<NavRequest>(all.begin() + std::ptrdiff_t(from), all.end())
               : std::vector<NavRequest>{};
  }
  size_t Count() { return Requests().size(); }
  bool Listed(HWND w) {
    std::lock_guard<std::mutex> g(m_);
    return std::find(windows_.begin(), windows_.end(), w) != windows_.end();
  }

 private:
  std::mutex m_;
  std::vector<NavRequest> requests_;
  std::vector<HWND> windows_;
  std::vector<uint8_t> answerBytes_;
};

inline bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  return kittest::WaitFor(done, ms);
}

// A WAV file of `ms` of silence at 8 kHz, 16 bits, mono.
inline std::vector<uint8_t> Wav(int32_t ms) {
  const uint32_t samples = uint32_t(ms) * 8, data = samples * 2;
  std::vector<uint8_t> out;
  auto put = [&](const char* s) { out.insert(out.end(), s, s + 4); };
  put("RIFF");
  imgw::Le32(out, 36 + data);
  put("WAVE");
  put("fmt ");
  imgw::Le32(out, 16);
  out.push_back(1), out.push_back(0), out.push_back(1), out.push_back(0);
  imgw::Le32(out, 8000);
  imgw::Le32(out, 16000);
  out.push_back(2), out.push_back(0), out.push_back(16), out.push_back(0);
  put("data");
  imgw::Le32(out, data);
  out.resize(out.size() + data, 0);
  return out;
}

// A white arrow head on dark blue, its tip at the left or the right edge.
inline std::vector<uint8_t> ArrowBmp(int w, int h, bool pointsLeft) {
  std::vector<imgw::Rgb8> px(size_t(w) * h, {20, 40, 120});
  for (int x = 0; x < w; ++x) {
    const int reach = (pointsLeft ? x + 1 : w - x) * (h / 2) / w;
    for (int y = h / 2 - reach; y < h / 2 + reach; ++y) px[size_t(y) * w + x] = {255, 255, 255};
  }
  return imgw::Bmp(w, h, 24, true, {}, {}, px);
}

// The library's look: every id from 1004 to 1374, the ones whose size
// matters drawn at it, the rest 1 x 1.
inline std::map<int32_t, std::vector<uint8_t>> LookPictures() {
  using kittest::MaskBmp;
  using kittest::SolidBmp;
  std::map<int32_t, std::vector<uint8_t>> p;
  p[1031] = SolidBmp(186, 30, {200, 200, 210});
  p[1032] = SolidBmp(186, 30, {120, 120, 200});
  p[1033] = p[1034] = MaskBmp(186, 30, 255);
  // The on-screen keyboard's pictures start here (the name dialog's).
  p[1004] = SolidBmp(1, 1, {0, 0, 0});
  // The recorder's text buttons.
  p[1049] = SolidBmp(92, 30, {210, 210, 210});
  p[1050] = SolidBmp(92, 30, {150, 150, 230});
  p[1051] = p[1052] = MaskBmp(92, 30, 255);
  p[1074] = SolidBmp(229, 30, {230, 230, 230});
  p[1057] = SolidBmp(229, 30, {255, 240, 200});
  p[1075] = p[1058] = MaskBmp(229, 30, 255);
  // The item menu: title, rows, selection and bottom strip.
  p[1334] = SolidBmp(186, 24, {20, 40, 120});
  p[1106] = SolidBmp(186, 26, {240, 240, 240});
  p[1131] = SolidBmp(186, 26, {150, 190, 250});
  p[1330] = SolidBmp(186, 11, {20, 40, 120});
  p[1337] = MaskBmp(186, 24, 255);
  p[1107] = p[1132] = MaskBmp(186, 26, 255);
  p[1333] = MaskBmp(186, 11, 255);
  p[1119] = SolidBmp(225, 33, {90, 90, 200});
  p[1120] = SolidBmp(225, 33, {220, 220, 220});
  p[1121] = p[1122] = MaskBmp(225, 33, 255);
  p[1126] = SolidBmp(230, 40, {250, 250, 250});
  p[1127] = SolidBmp(230, 40, {150, 190, 250});
  p[1128] = p[1129] = MaskBmp(230, 40, 255);
  p[1161] = SolidBmp(52, 53, {40, 160, 40});
  p[1164] = SolidBmp(52, 53, {20, 100, 20});
  p[1155] = SolidBmp(52, 53, {160, 40, 40});
  p[1158] = SolidBmp(52, 53, {100, 20, 20});
  p[1159] = p[1160] = p[1165] = p[1166] = MaskBmp(52, 53, 255);
  p[1245] = SolidBmp(240, 22, {20, 40, 120});
  p[1246] = SolidBmp(240, 60, {60, 80, 140});
  p[1247] = MaskBmp(240, 60, 128);
  p[1276] = SolidBmp(80, 70, {128, 128, 128});
  // The music preview's page: overlay and cover box.
  p[1248] = SolidBmp(240, 60, {200, 60, 60});
  p[1249] = MaskBmp(240, 60, 255);
  p[1282] = SolidBmp(114, 114, {20, 200, 20});
  p[1283] = MaskBmp(114, 114, 255);
  // As the device's pack: 1300 points left, 1304 right.
  p[1300] = ArrowBmp(20, 40, true);
  p[1304] = ArrowBmp(20, 40, false);
  p[1301] = p[1305] = MaskBmp(20, 40, 255);
  p[1277] = MaskBmp(80, 70, 255);
  p[1280] = SolidBmp(30, 30, {240, 140, 20});
  p[1281] = MaskBmp(30, 30, 255);
  p[1288] = SolidBmp(8, 8, {255, 255, 255});
  p[1289] = MaskBmp(8, 8, 255);
  p[1314] = p[1315] = SolidBmp(212, 6, {240, 140, 20});
  p[1316] = p[1317] = p[1358] = MaskBmp(212, 6, 255);
  p[1342] = SolidBmp(240, 320, {70, 110, 170});
  // The music preview's speakers in volume mode.
  p[1326] = SolidBmp(20, 20, {250, 250, 0});
  p[1328] = SolidBmp(20, 20, {0, 250, 250});
  p[1327] = p[1329] = MaskBmp(20, 20, 255);
  p[1345] = SolidBmp(80, 70, {255, 255, 0});
  p[1346] = MaskBmp(80, 70, 255);
  p[1357] = SolidBmp(212, 6, {40, 40, 40});
  p[1374] = MaskBmp(1, 1, 255);
  return p;
}

class AddMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<cetest::TempDeviceRoot>("addmedia");
    for (const char* d : {"HDD/USER", "SDMMC/My Music/Recordings", "SDMMC/DCIM"})
      std::filesystem::create_directories(root_->path() / d);
    WritePackBesideProgram();
    // A system folder of its own: the stand-ins under the names the
    // library loads.
    const char* env = std::getenv("TREK_SYSTEM_DIR");
    const std::string built = env ? env : ce::system_dir();
    system_ = root_->path() / "system";
    std::filesystem::create_directories(system_);
    for (auto [from, as] : std::vector<std::pair<const char*, const char*>>{
             {"Importly.dll", "Importly.dll"},
             {"ImportlyResTest.dll", "ImportlyResTest.dll"},
             {"ImportlyResTest2.dll", "ImportlyResTest2.dll"},
             {"SnapcoreStub.dll", "Snapcore.dll"},
             {"PlaycoreDouble.dll", "Playcore.dll"},
             {"VoxcapDouble.dll", "Voxcap.dll"},
             {"TunedriveTest.dll", "TunedriveTest.dll"}})
      std::filesystem::copy_file(std::filesystem::path(built) / from, system_ / as,
                                 std::filesystem::copy_options::overwrite_existing);
    ce::set_system_dir(system_.string());

    ASSERT_NO_FATAL_FAILURE(pvtest::OpenLibrary(manager_, lib_, client_, kConfig));
    for (const char16_t* folder : {u"\\SDMMC\\My Music\\Recordings", u"\\SDMMC\\DCIM"}) {
      int32_t id = 0;
      ASSERT_EQ(AddEntry()(lib_, folder, 0, &id), 0);
    }
    resources_ = LoadLibraryW(u"ImportlyResTest.dll");
    ASSERT_NE(resources_, nullptr);
  }
  void TearDown() override {
    if (script_.joinable()) script_.join();
    ce::fail_file_writes_from(0);
    if (camera_) FreeLibrary(camera_);
    FreeLibrary(resources_);
    client_.reset();
    if (lib_) SysCompUninit(lib_);
    SysCompMgrDestroy(manager_);
    ce::set_system_dir("");
    root_.reset();
  }

  void WritePackBesideProgram() {
    WCHAR path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::u16string p(path, n);
    std::filesystem::path folder = root_->path();
    std::u16string dir = p.substr(0, p.rfind(u'\\'));
    size_t start = 0;
    while (start < dir.size()) {
      size_t end = dir.find(u'\\', start);
      if (end == std::u16string::npos) end = dir.size();
      if (end > start) folder /= ce::to_utf8(dir.substr(start, end - start));
      start = end + 1;
    }
    std::filesystem::create_directories(folder);
    const auto bytes = kittest::PackBytes(LookPictures());
    std::ofstream(folder / "res.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  AddFileFn AddEntry() { return SysCompEntry<AddFileFn>(lib_, kEntryAddMediaFile); }

  std::filesystem::path Host(const std::string& rel) { return root_->path() / rel; }
  static std::u16string Device(const std::string& rel) {
    std::string d = "\\" + rel;
    for (char& c : d)
      if (c == '/') c = '\\';
    return ce::from_utf8(d);
  }
  static void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Writes the file on the card and adds it to the catalogue: its id.
  int32_t AddFile(const std::string& rel, const std::vector<uint8_t>& bytes) {
    WriteBytes(Host(rel), bytes);
    int32_t id = -1;
    EXPECT_EQ(AddEntry()(lib_, Device(rel).c_str(), 1, &id), 0) << rel;
    return id;
  }
  void SetInt(int32_t id, uint32_t property, int32_t value) {
    EXPECT_EQ(SysCompEntry<SetValueFn>(lib_, kEntrySetMediaValue)(lib_, id, property, &value, 4),
              0);
  }
  void SetText(int32_t id, uint32_t property, const std::u16string& text) {
    EXPECT_EQ(SysCompEntry<SetValueFn>(lib_, kEntrySetMediaValue)(lib_, id, property, text.c_str(),
                                                                  int32_t((text.size() + 1) * 2)),
              0);
  }
  // A recording at a place (1/3600 degree).
  int32_t AddRecording(const std::string& name, int32_t ms, int32_t latitude, int32_t longitude,
                       const std::u16string& date) {
    const int32_t id = AddFile("SDMMC/My Music/Recordings/" + name, Wav(ms));
    SetInt(id, 0xFF03, longitude);
    SetInt(id, 0xFF04, latitude);
    SetText(id, 0xDC09, date);
    return id;
  }

  static void Snapshot(const std::string& name) {
    const auto pixels = ce::screen_host().frame_buffer().copy();
    ce::write_png_565(ce::snapshot_dir() + "/addmedia/" + name + ".png", pixels.data(),
                      ce::screen_width(), ce::screen_height());
  }
  static HWND At(int32_t x, int32_t y) { return WindowFromPoint(POINT{x, y}); }

  std::unique_ptr<cetest::TempDeviceRoot> root_;
  std::filesystem::path system_;
  SysCompMgr* manager_ = nullptr;
  void* lib_ = nullptr;
  std::unique_ptr<CMediaLibClient> client_;
  HINSTANCE resources_ = nullptr;
  HMODULE camera_ = nullptr;  // the host's camera slot
  RecordingNavLink nav_;
  std::thread script_;
};

}  // namespace amtest
