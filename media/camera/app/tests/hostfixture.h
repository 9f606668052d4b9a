// A fake host of the camera window: its own window, the callback that
// records every message, the language libraries and the clip player copied
// beside the program, and screen snapshots.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "camapp/bridge.h"
#include "camapp/cameraapp.h"
#include "camapp/capture.h"
#include "ce/files.h"
#include "ce/synthcam.h"
#include "camfixture.h"
#include "ce/framebuffer.h"
#include "ce/process.h"
#include "ce/screenhost.h"
#include "ce/sysinfo.h"
#include "ce/uiscript.h"
#include "ce/updatedriver.h"
#include "ce/winuser.h"

namespace camtest {

struct Call {
  UINT message;
  WPARAM word;
  LPARAM pointer;
  std::u16string title, text, path;
  int32_t kind = -1;
};

inline void Pump() {
  MSG m;
  for (int i = 0; i < 1000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&m);
}

// The live capture control, passed through: a test can put its own in
// front of any operation.
class ClipFileCapture : public camapp::CaptureControl {
 public:
  camapp::CaptureControl* live = camapp::LiveCaptureControl();
  int32_t Open(HWND w, camapp::CameraState* s) override { return live->Open(w, s); }
  void Close() override { live->Close(); }
  int32_t Configure(int32_t r, int32_t fps) override { return live->Configure(r, fps); }
  void ApplyZoom() override { live->ApplyZoom(); }
  void ZoomIn() override { live->ZoomIn(); }
  void ZoomOut() override { live->ZoomOut(); }
  int32_t StartPreview() override { return live->StartPreview(); }
  void StopPreview() override { live->StopPreview(); }
  int32_t CaptureStill(uint8_t* b, BITMAPINFOHEADER* p) override {
    return live->CaptureStill(b, p);
  }
  void StartPhotoJob(const uint8_t* b, int32_t r, const WCHAR* path, int32_t q,
                     HANDLE done) override {
    live->StartPhotoJob(b, r, path, q, done);
  }
  bool PhotoWritten() override { return live->PhotoWritten(); }
  void StartRecording(const WCHAR* path, int32_t format, BITMAPINFOHEADER* p) override {
    live->StartRecording(path, format, p);
  }
  void StopRecording() override { live->StopRecording(); }
  int32_t RecordingResult() override { return live->RecordingResult(); }
  RECT PreviewRect() override { return live->PreviewRect(); }
};

class HostTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    // The program's device path uses '\'; its folder parts are its words.
    WCHAR path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::u16string p(path, n);
    program_ = root_->path();
    std::u16string dir = p.substr(0, p.rfind(u'\\'));
    for (size_t start = 0; start < dir.size();) {
      size_t end = dir.find(u'\\', start);
      if (end == std::u16string::npos) end = dir.size();
      if (end > start) program_ /= ce::to_utf8(dir.substr(start, end - start));
      start = end + 1;
    }
    std::filesystem::create_directories(program_);
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"CamTestHost";
      RegisterClassW(&wc);
      registered = true;
    }
    host_ = CreateWindowExW(0, u"CamTestHost", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
                            nullptr, nullptr, nullptr, nullptr);
    ce::clear_update_requests();
    ce::set_available_physical_memory(64u << 20);
    ce::synthcam::reset();
    camapp::SetCaptureControl(&clipFiles_);
  }
  void TearDown() override {
    CameraApp_Uninit(0, 1);
    camapp::SetCaptureControl(nullptr);
    if (host_) DestroyWindow(host_);
    Pump();
    ce::set_available_physical_memory(0);
    ce::synthcam::reset();
    CardTest::TearDown();
  }

  // Copies a test library beside the program under its device name.
  void Library(const char* built, const char* as) {
    std::filesystem::copy_file(std::filesystem::path(CAMAPP_TEST_LIBS) / built, program_ / as,
                               std::filesystem::copy_options::overwrite_existing);
  }
  void DefaultLibrary() { Library("SnapresCam.dll", "Snapres.dll"); }

  static int32_t Callback(UINT message, WPARAM word, LPARAM pointer, LPARAM user) {
    auto* self = reinterpret_cast<HostTest*>(user);
    Call c{message, word, pointer, {}, {}, {}, -1};
    if (message == kCamMsgHostMessage && pointer) {
      auto* m = reinterpret_cast<const HostMessage*>(pointer);
      c.title = m->title;
      c.text = m->text;
      c.kind = m->kind;
    }
    if (message == kCamMsgHostRequest && pointer) c.path = reinterpret_cast<const WCHAR*>(pointer);
    self->calls_.push_back(c);
    return message == kCamMsgHostMessage && c.kind == kHostMsgQuestion ? self->answer_ : 0;
  }

  HWND Init(int32_t photo, int32_t mainReview, int32_t language = 1) {
    HWND w = CameraApp_Init(host_, nullptr, photo, mainReview, language, &HostTest::Callback,
                            reinterpret_cast<LPARAM>(this));
    Pump();
    return w;
  }

  camapp::CameraState* State() {
    camapp::CameraWindowInfo info{};
    return camapp::GetCameraWindowInfo(&info) ? info.state : nullptr;
  }
  camapp::CameraWindowInfo Info() {
    camapp::CameraWindowInfo info{};
    camapp::GetCameraWindowInfo(&info);
    return info;
  }
  LRESULT Key(HWND w, UINT vk) {
    const LRESULT r = SendMessageW(w, WM_KEYDOWN, vk, 0);
    Pump();
    return r;
  }
  void Action(HWND w, UINT code) {
    SendMessageW(w, kCamWmAction, code, 0);
    Pump();
  }
  std::vector<Call> Calls(UINT message) const {
    std::vector<Call> out;
    for (const Call& c : calls_)
      if (c.message == message) out.push_back(c);
    return out;
  }
  void Snapshot(const std::string& name) {
    const auto pixels = ce::screen_host().frame_buffer().copy();
    ASSERT_TRUE(ce::write_png_565(ce::snapshot_dir() + "/camera/" + name + ".png", pixels.data(),
                                  ce::screen_width(), ce::screen_height()));
  }

  std::filesystem::path program_;
  HWND host_ = nullptr;
  ClipFileCapture clipFiles_;
  std::vector<Call> calls_;
  int32_t answer_ = 1;
};

}  // namespace camtest
