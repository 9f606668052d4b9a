// An application for the shell's device tests, installed as
// "\Windows\Slotprobe\slotprobe.exe". Started by the shell, it posts its
// requests through its slot, says its slot and run number, and ends with 0
// when every answer held (else the failed check's number). With the
// argument "restart" it only signals "SHRestartApp"; with "window" it shows
// a window and says each shell notice (0xFBB) it gets, with "hang" it stops
// answering at the suspend notice. Both say the closing messages (0x800F,
// WM_CLOSE, WM_QUIT) with the tick they came at; with "stay" it says them
// too but never ends; with "greek" it only sets the language to Greek, with
// "timers" only a five-minute power-off timer; with "about" it shows
// its window and asks for the shell's about screen as the navigation
// application's Settings -> About does, with "diagnostics" for the
// diagnostics menu; with "sonapix" it is the media application's window
// and says the card format notice (0x6BC).
#include <ce/bytes.h>
#include <ce/files.h>
#include <ce/kernel.h>
#include <ce/time.h>
#include <ce/utf.h>
#include <ce/winuser.h>
#include <deckapp/deckapp.h>
#include <deckapp/slots.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Record = uint8_t[kDeckappRecordSize];

uint32_t Ask(Record& r, std::initializer_list<uint32_t> words) {
  std::memset(r, 0, sizeof r);
  size_t at = 0;
  for (uint32_t w : words) ce::put_le32(r + 4 * at++, w);
  return ovnSHRequest(r);
}

// Counts the runs in a file of the device, so a restart is told apart.
int NextRun() {
  const char16_t* path = u"\\hdd\\slotprobe-runs";
  int runs = 0;
  HANDLE f = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    DWORD n = 0;
    ReadFile(f, &runs, sizeof runs, &n, nullptr);
    CloseHandle(f);
  }
  ++runs;
  f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    DWORD n = 0;
    WriteFile(f, &runs, sizeof runs, &n, nullptr);
    CloseHandle(f);
  }
  return runs;
}

bool g_hang = false;
bool g_stay = false;

void SayAt(const char* what) {
  std::printf("slotprobe%s: %s at %u\n", g_stay ? " stay" : "", what,
              static_cast<unsigned>(GetTickCount()));
  std::fflush(stdout);
}

LRESULT ProbeWindow(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  if (message == 0x6BC) {
    std::printf("slotprobe: card formatted notice\n");
    std::fflush(stdout);
    return 0;
  }
  if (message == 0xFBB) {
    std::printf("slotprobe: notice %d\n", static_cast<int>(lp));
    std::fflush(stdout);
    if (g_hang && lp == 10) {
      HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      WaitForSingleObject(never, INFINITE);
    }
    return 0;
  }
  if (message == 0x800F) {
    SayAt("close notice");
    return 0;
  }
  if (message == WM_CLOSE) {
    SayAt("close");
    if (g_stay) return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, message, wp, lp);
}

void PutText(uint8_t* at, const std::u16string& text) {
  std::memcpy(at, text.data(), text.size() * 2);
}

// As the navigation application's Settings -> About: its versions, then
// the shell's about screen (code 2), which returns once the user left it;
// or the diagnostics menu (code 6).
void AskScreen(int32_t code) {
  if (code == 6) {
    const int32_t shown = BrenloShell::ovnSHShowScreen(ovnSHProcessId(), 6);
    std::printf("slotprobe: diagnostics done %d\n", shown);
    std::fflush(stdout);
    return;
  }
  BrenloShell::SHVersion v{};
  ce::put_le32(v.bytes, ovnSHProcessId());
  PutText(v.bytes + 8, u"2.50");
  PutText(v.bytes + 40, u"2008/12/01");
  PutText(v.bytes + 72, u"GSW3.2.4");
  const int32_t sent = BrenloShell::ovnSHVersion(v);
  std::printf("slotprobe: about asked %d\n", sent);
  std::fflush(stdout);
  const int32_t shown = BrenloShell::ovnSHShowScreen(ovnSHProcessId(), 2);
  std::printf("slotprobe: about done %d\n", shown);
  std::fflush(stdout);
}

int RunWindow(int32_t screen, const char16_t* title = u"Slotprobe") {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ProbeWindow;
  wc.lpszClassName = u"Slotprobe";
  if (!RegisterClassW(&wc)) return 20;
  HWND w = CreateWindowExW(0, u"Slotprobe", title, WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                           nullptr, nullptr);
  if (!IsWindow(w)) return 21;
  std::printf("slotprobe: window\n");
  std::fflush(stdout);
  if (screen >= 0) AskScreen(screen);
  MSG m;
  for (;;) {
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    SayAt("quit");
    if (!g_stay) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "restart") {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, u"SHRestartApp");
    return SetEvent(e) ? 0 : 1;
  }
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "sonapix") return RunWindow(-1, u"Sonapix");
  if (mode == "window" || mode == "hang" || mode == "stay" || mode == "about" ||
      mode == "diagnostics") {
    g_hang = mode == "hang";
    g_stay = mode == "stay";
    return RunWindow(mode == "about" ? 2 : mode == "diagnostics" ? 6 : -1);
  }
  if (!ovnSHShellRunning()) return 1;
  const DWORD self = ovnSHProcessId();
  int slot = -1;
  ovnCSHApplication::Lock();
  for (uint32_t i = 0; i < kDeckappSlots; ++i)
    if (Applications[i].IsExists() && Applications[i].ProcessId() == self) slot = int(i);
  ovnCSHApplication::Unlock();
  std::printf("slotprobe: slot %d run %d\n", slot, NextRun());
  std::fflush(stdout);
  if (slot < 0) return 2;
  Record r;
  if (mode == "greek") {
    // The options set with the language alone: Greek (11).
    std::memset(r, 0, sizeof r);
    ce::put_le32(r, 8);
    ce::put_le32(r + 4, self);
    ce::put_le32(r + 48, 11);
    ce::put_le32(r + 64, 0x40);
    return ovnSHRequest(r) == 0 ? 0 : 13;
  }
  if (mode == "timers") {
    // As the navigation application's profile at each start.
    std::memset(r, 0, sizeof r);
    ce::put_le32(r, 8);
    ce::put_le32(r + 4, self);
    ce::put_le32(r + 20, 300000);
    ce::put_le32(r + 64, 0x2);
    const uint32_t sent = ovnSHRequest(r);
    std::printf("slotprobe: timers %u\n", sent);
    std::fflush(stdout);
    return sent == 0 ? 0 : 16;
  }
  // Measure units set, then read back at offset 8.
  if (Ask(r, {14, 0, 1}) != 0) return 3;
  if (Ask(r, {14, 2, 0}) != 0 || ce::get_le32(r + 8) != 1) return 4;
  // Codes outside 1-18 and modes outside 0-2 are refused.
  if (Ask(r, {19}) != 87 || Ask(r, {8, self, 3}) != 87) return 5;
  // The memory screen: the shell runs it for the probe and completes the
  // request with 0 once it closed.
  if (Ask(r, {9, self, 0}) != 0) return 6;
  // The touch calibration, likewise.
  if (Ask(r, {9, self, 3}) != 0) return 14;
  // The serial number as wide text at 12.
  if (Ask(r, {10, self, 2}) != 0 || ce::get_le16(r + 12) == 0) return 7;
  // Volume through the library: set, then the shell's percentage.
  DWORD volume = 60;
  if (BrenloShell::ovnSHVolume(self, BrenloShell::kVolumeSet, &volume) != 0) return 8;
  volume = 0;
  if (BrenloShell::ovnSHVolume(self, BrenloShell::kVolumeGet, &volume) != 0 || volume != 60)
    return 9;
  // Versions and the options snapshot.
  BrenloShell::SHVersion v{};
  ce::put_le32(v.bytes, self);
  const std::u16string text = u"3.10";
  std::memcpy(v.bytes + 8, text.data(), text.size() * 2);
  if (BrenloShell::ovnSHVersion(v) != 0) return 10;
  if (Ask(r, {8, self, 2}) != 0) return 11;
  if (Ask(r, {11}) != 0) return 12;
  // The hidden menu: completed at once.
  if (Ask(r, {12}) != 0) return 15;
  std::printf("slotprobe: answered\n");
  std::fflush(stdout);
  return 0;
}
