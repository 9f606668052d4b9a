// The video play view on a plain window of the test's own: the Playcore
// double installed as "Playcore.dll" in a system folder of copies, clips
// written as WAV files (the double plays those for their length), the
// double's call log, and the virtual clock that drives both.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ce/clock.h"
#include "ce/module.h"
#include "ce/utf.h"
#include "cetest/deviceroot.h"
#include "photoview/videoplay.h"
#include "gridfixture.h"

namespace pvtest {

// A RIFF WAVE file of 8000 bytes a second: `ms` long.
inline std::vector<uint8_t> Wav(int32_t ms) {
  std::vector<uint8_t> out;
  auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  auto le16 = [&](uint16_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
  const uint32_t data = uint32_t(ms) * 8;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  le32(36 + data);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  le32(16), le16(1), le16(1), le32(8000), le32(8000), le16(1), le16(8);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  le32(data);
  out.resize(out.size() + data, 0x80);
  return out;
}

// The view's window: messages to the view, the end result kept.
class VideoHost {
 public:
  VideoHost() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = u"VideoTestHost";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, u"VideoTestHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
                             nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~VideoHost() {
    view.reset();
    DestroyWindow(window);
    UnregisterClassW(u"VideoTestHost", nullptr);
  }
  void Attach(std::unique_ptr<VideoPlayView> v) {
    view = std::move(v);
    view->SetEnd([this](INT_PTR r) { result = r; });
  }
  static LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<VideoHost*>(GetWindowLongPtrW(w, GWL_USERDATA));
    LRESULT r = 0;
    if (self && self->view && self->view->Dispatch(m, wp, lp, &r)) return r;
    if (m == WM_PAINT && self && self->view) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      self->view->Draw(dc);
      EndPaint(w, &ps);
      return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
  }
  HWND window = nullptr;
  std::unique_ptr<VideoPlayView> view;
  INT_PTR result = -1;
};

// A navigation link that notes what the screens ask of it.
struct NoteLink : PvNavLink {
  void AddWindow(HWND w) override { windows.push_back(w); }
  void RemoveWindow(HWND w) override { std::erase(windows, w); }
  int32_t Request(HWND, int32_t code, int32_t, const WCHAR* path) override {
    requests.push_back(code);
    if (path) paths.push_back(path);
    return 1;
  }
  HWND NavigationWindow() override { return navigation; }
  std::vector<HWND> windows;
  std::vector<int32_t> requests;
  std::vector<std::u16string> paths;
  HWND navigation = nullptr;
};

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<cetest::TempDeviceRoot>("videoplay");
    std::filesystem::create_directories(root_->path() / "HDD" / "USER");
    std::filesystem::create_directories(root_->path() / "sdmmc" / "DCIM");
    const char* env = std::getenv("TREK_SYSTEM_DIR");
    const std::string built = env ? env : ce::system_dir();
    system_ = root_->path() / "system";
    std::filesystem::create_directories(system_);
    std::filesystem::copy_file(std::filesystem::path(built) / "PlaycoreDouble.dll",
                               system_ / "Playcore.dll");
    std::filesystem::copy_file(std::filesystem::path(built) / "ReskitTest.dll",
                               system_ / "ReskitTest.dll");
    ce::set_system_dir(system_.string());
    ce::virtual_clock_enable(10000);
    double_ = LoadLibraryW(u"Playcore.dll");
    ASSERT_NE(double_, nullptr);
    log_ = reinterpret_cast<const char* (*)()>(GetProcAddressW(double_, u"PlaycoreDoubleLog"));
    clear_ = reinterpret_cast<void (*)()>(GetProcAddressW(double_, u"PlaycoreDoubleClear"));
    script_ = reinterpret_cast<void (*)(const char*, int32_t)>(
        GetProcAddressW(double_, u"PlaycoreDoubleScript"));
    ASSERT_TRUE(log_ && clear_ && script_);
    clear_();
    host_ = std::make_unique<VideoHost>();
  }
  void TearDown() override {
    host_.reset();
    PumpAll();
    auto stop = reinterpret_cast<int32_t (*)()>(GetProcAddressW(double_, u"ClosePlayer"));
    if (stop) stop();
    FreeLibrary(double_);
    ce::virtual_clock_disable();
    ce::set_system_dir("");
    root_.reset();
  }
  // A clip file under \sdmmc\DCIM: its device path.
  std::u16string Clip(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(root_->path() / "sdmmc" / "DCIM" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return u"\\sdmmc\\DCIM\\" + ce::from_utf8(name);
  }
  // The double's calls since the last look, one per line.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    std::istringstream in(log_());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    clear_();
    return out;
  }
  // The calls that start with `prefix`.
  std::vector<std::string> CallsOf(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& c : Calls())
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  VideoPlayView& View() { return *host_->view; }
  void Key(UINT vk, bool down = true) {
    SendMessageW(host_->window, down ? WM_KEYDOWN : WM_KEYUP, vk, 0);
  }
  void Tap(UINT vk) { Key(vk, true), Key(vk, false); }

  std::unique_ptr<cetest::TempDeviceRoot> root_;
  std::filesystem::path system_;
  HMODULE double_ = nullptr;
  const char* (*log_)() = nullptr;
  void (*clear_)() = nullptr;
  void (*script_)(const char*, int32_t) = nullptr;
  std::unique_ptr<VideoHost> host_;
};

}  // namespace pvtest
