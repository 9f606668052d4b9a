// Test support of the media application: a fresh device root with the
// language library and res.dat beside the test program, a card, the stand-in
// view libraries as the system folder, a library fake under the library's
// class, and a navigation window (class "Brenlo") that notes what reaches it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/module.h"
#include "ce/utf.h"
#include "ce/winuser.h"
#include "cetest/deviceroot.h"
#include "media/exifmeta.h"
#include "mediatest/fakemedialib.h"
#include "sonapix/mainmenu.h"
#include "sonapix/mediaapp.h"
#include "support/kitfixture.h"

namespace sonapixtest {

// What the navigation window was sent or posted.
struct NavNote {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // Set only for WM_COPYDATA; for other messages code, size and bytes stay zero and empty.
  uint32_t code = 0;  // copy-data
  uint32_t size = 0;
  std::vector<uint8_t> bytes;
};
inline std::vector<NavNote>& NavNotes() {
  static std::vector<NavNote> notes;
  return notes;
}
// Messages from 1124 to 1432 and copy-data are answered with 1 and go no further, so a sender sees
// them as handled; the rest get the default procedure.
inline LRESULT CALLBACK NavProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COPYDATA || (m >= 1124 && m <= 1432)) {
    NavNote n{m, wp, lp, 0, 0, {}};
    if (m == WM_COPYDATA) {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      n.code = uint32_t(cds->dwData);
      n.size = cds->cbData;
      const auto* b = static_cast<const uint8_t*>(cds->lpData);
      // The payload is copied because lpData belongs to the sender and holds only during the call.
      // The lParam kept in a copy-data note must therefore not be followed later.
      n.bytes.assign(b, b + cds->cbData);
    }
    NavNotes().push_back(n);
    return 1;
  }
  return DefWindowProcW(w, m, wp, lp);
}

// A window that notes the suite's private messages it gets.
inline std::vector<std::pair<HWND, UINT>>& SuiteNotes() {
  static std::vector<std::pair<HWND, UINT>> notes;
  return notes;
}
inline LRESULT CALLBACK SuiteProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Unlike NavProc, this only listens: a noted message still goes on to DefWindowProcW, whose
  // result the sender gets.
  if (m == 0x1002 || m == 0x1003 || m == 0x1004 || (m >= 1425 && m <= 1432) || m == WM_COPYDATA)
    SuiteNotes().emplace_back(w, m);
  return DefWindowProcW(w, m, wp, lp);
}

// Same "%llx" form as the stub libraries write for pointers, so a handle can be looked for in
// StubLines: 0x1a2b gives "1a2b", null gives "0".
inline std::string Hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(uintptr_t(p)));
  return text;
}

inline std::u16string PathOf(const NavNote& n) {
  std::u16string s;
  // Stops at the first zero character or the end of the data. An odd last byte is ignored: with
  // five bytes, i takes 0 and 2 and the fifth is never read.
  for (size_t i = 0; i + 1 < n.bytes.size(); i += 2) {
    const char16_t c = char16_t(ce::get_le16(&n.bytes[i]));
    if (!c) break;
    s += c;
  }
  return s;
}

class SonapixTest : public kittest::KitTest {
 protected:
  void SetUp() override {
    kittest::KitTest::SetUp();
    UiFreeResBitmaps();
    // The kit's own manager is given up here, and the pointer cleared so that nothing uses it
    // after its destruction; Host().manager is the one these tests look at.
    SysCompMgrDestroy(manager_);
    manager_ = nullptr;
    namespace fs = std::filesystem;
    // copy_file without options throws when the target exists, so the folder must not hold these
    // files yet.
    fs::copy_file(SONAPIX_RESKIT, folder_ / "reskit.dll");
    fs::copy_file(SONAPIX_RESDAT, folder_ / "res.dat");
    fs::create_directories(root_->path() / "SDMMC");
    fs::create_directories(root_->path() / "HDD" / "USER");
    ce::set_system_dir(SONAPIX_STUBS);
    log_ = (root_->path() / "stub.log").string();
    setenv("SONAPIX_STUB_LOG", log_.c_str(), 1);
    // The stubs read this variable at each call, so a value left by an earlier test would change
    // their answers.
    unsetenv("SONAPIX_STUB_RESULT");
    NavNotes().clear();
    SuiteNotes().clear();
    // The counts are static and outlive a test, hence the reset.
    std::fill(Counts(), Counts() + kMediaCountWords, 0u);
    Host() = SonapixHost{};
    // Must follow the reset of Host, which would wipe it. A test may put its own function here
    // before starting the application.
    Host().registerClasses = &Classes;
  }
  // The application goes down before the navigation window and the host lists. Groups and stacks
  // are deleted before Host is reset, which drops the pointers to them. Some tests have already
  // called Shutdown, so this can be a second call.
  void TearDown() override {
    if (MediaApp* app = MediaApp::Get()) app->Shutdown();
    MediaApp::Destroy();
    if (nav_) DestroyWindow(nav_);
    delete Host().groups;
    delete Host().stacks;
    Host() = SonapixHost{};
    ce::set_system_dir("");
    unsetenv("SONAPIX_STUB_LOG");
    kittest::KitTest::TearDown();
  }

  static int32_t SilentPlayerInit(void*, const void*) { return 0; }
  static int32_t SilentPlayerFree(void*) { return 0; }
  static int32_t Player(SysCompMgr*, void** out) {
    // Only Init and Uninit are filled; slots 2 and 3 are null, so this object must not be asked
    // for its class id or version.
    static SysEntry table[4] = {reinterpret_cast<SysEntry>(&SilentPlayerInit),
                                reinterpret_cast<SysEntry>(&SilentPlayerFree)};
    // One static object serves every request and owns nothing, which is why its Uninit has nothing
    // to free.
    static struct { const SysEntry* entries; } player{table};
    *out = &player;
    return 0;
  }
  // Registration stops at the first status other than 0, and that status is returned.
  static int32_t Classes(SysCompMgr* m) {
    int32_t st = SysCompMgrRegister(m, kClassMediaLibrary, 0, 0, 0, &Library);
    if (st == 0) st = SysCompMgrRegister(m, kClassPlayer, 0, 0, 0, &Player);
    if (st == 0) st = ExifRegisterComponent(m);
    if (st == 0) st = ImgRegisterDecoders(m);
    return st;
  }
  static int32_t Library(SysCompMgr* m, void** out) {
    const int32_t st = mediatest::FakeMediaLibrary::Create(m, out);
    if (st == 0) {
      // Eleven values are written out: a larger kMediaCountWords would leave the rest zero, a
      // smaller one would not compile.
      const uint32_t counts[kMediaCountWords] = {Counts()[0], Counts()[1], Counts()[2], Counts()[3],
                                                 Counts()[4], Counts()[5], Counts()[6], Counts()[7],
                                                 Counts()[8], Counts()[9], Counts()[10]};
      mediatest::FakeMediaLibrary::Of(*out)->SetCounts(counts);
    }
    return st;
  }
  // The counts the next library starts with.
  static uint32_t* Counts() {
    // Static because the factory is a plain function without access to the fixture. Set the values
    // before Start, since Library reads them when it makes the object.
    static uint32_t counts[kMediaCountWords] = {};
    return counts;
  }
  mediatest::FakeMediaLibrary* Fake() { return mediatest::FakeMediaLibrary::Of(Host().library); }

  void MakeNavigation() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &NavProc;
    wc.lpszClassName = u"Brenlo";
    RegisterClassW(&wc);
    // The class may remain from an earlier test, so only the window's creation is checked. It
    // covers y 23 to 320 (23 + 297).
    nav_ = CreateWindowExW(0, u"Brenlo", u"Brenlo", WS_POPUP, 0, 23, 240, 297, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(nav_, nullptr);
  }

  // Starts the application as the program entry does, without its loop.
  MainMenuWnd* Start() {
    // A failed expectation does not end the test, so callers check the returned window themselves.
    MediaApp* app = MediaApp::Get();
    EXPECT_EQ(app->Initialize(reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr))), 1);
    kittest::Pump();
    return app->Window();
  }

  // One entry per stub call, in call order; empty when no stub has run, as the file is made by the
  // first one.
  std::vector<std::string> StubLines() {
    std::ifstream f(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
  }

  std::vector<NavNote> Notes(UINT message) {
    // Posted messages reach NavProc only when pumped, so they are delivered before the notes are
    // filtered.
    kittest::Pump();
    std::vector<NavNote> out;
    for (const NavNote& n : NavNotes())
      if (n.message == message) out.push_back(n);
    return out;
  }

  // Stays null unless the test calls MakeNavigation.
  HWND nav_ = nullptr;
  std::string log_;
};

}  // namespace sonapixtest
