// A device program for the broker tests, installed as "\Windows\child.exe".
// Its first argument picks a role; it reports by its exit code (0 when every
// check of a driving role held, else the number of the check that failed)
// and by lines on stdout.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "ce/cardmount.h"
#include "ce/backlight.h"
#include "ce/deviceio.h"
#include "ce/devicewide.h"
#include "ce/clock.h"
#include "ce/files.h"
#include "ce/mmsystem.h"
#include "ce/hostlink.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"
#include "ce/kernel.h"
#include "ce/locale.h"
#include "ce/msgqueue.h"
#include "ce/process.h"
#include "ce/registry.h"
#include "ce/sysinfo.h"
#include "child_windows.h"

namespace {

void say(const char* what) {
  std::printf("child: %s\n", what);
  std::fflush(stdout);
}

void leave_file(const char16_t* path) {
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
}

HANDLE start(const char16_t* line, PROCESS_INFORMATION& pi) {
  std::u16string l = line;
  if (!CreateProcessW(u"\\Windows\\child.exe", l.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, nullptr, &pi))
    return nullptr;
  return pi.hProcess;
}

// Starts children and checks processes, suspension and a crash's leavings.
int parent() {
  PROCESS_INFORMATION pi{};
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, u"Gate");
  if (!start(u"child.exe gate", pi)) return 1;
  DWORD code = 0;
  if (!GetExitCodeProcess(pi.hProcess, &code) || code != STILL_ACTIVE) return 2;
  SetEvent(gate);
  if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) return 3;
  if (!GetExitCodeProcess(pi.hProcess, &code) || code != 7) return 4;
  // The id is the handle, in this program as in any other.
  if ((pi.dwProcessId & 0xF0000000u) != 0x40000000u) return 5;

  if (!start(u"child.exe forever", pi)) return 6;
  HANDLE opened = OpenProcess(0, FALSE, pi.dwProcessId);
  if (opened != pi.hProcess) return 7;
  if (!TerminateProcess(pi.hProcess, 42)) return 8;
  if (WaitForSingleObject(opened, 10000) != WAIT_OBJECT_0) return 9;
  if (!GetExitCodeProcess(pi.hProcess, &code) || code != 42) return 10;

  std::u16string escape = u"\\Windows\\..\\..\\child.exe";
  if (CreateProcessW(escape.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                     &pi) ||
      GetLastError() != ERROR_INVALID_PARAMETER)
    return 11;

  // A suspended primary thread stops beating until it is resumed.
  HANDLE tick = CreateEventW(nullptr, FALSE, FALSE, u"Tick");
  HANDLE beat = CreateSemaphoreW(nullptr, 0, 100, u"Beat");
  if (!start(u"child.exe heartbeat", pi)) return 12;
  SetEvent(tick);
  if (WaitForSingleObject(beat, 10000) != WAIT_OBJECT_0) return 13;
  if (SuspendThread(pi.hThread) != 0) return 14;
  SetEvent(tick);
  if (WaitForSingleObject(beat, 300) != WAIT_TIMEOUT) return 15;
  if (ResumeThread(pi.hThread) != 1) return 16;
  if (WaitForSingleObject(beat, 10000) != WAIT_OBJECT_0) return 17;
  TerminateProcess(pi.hProcess, 0);

  // A program killed while it holds a mutex: the mutex is abandoned and its
  // process handle signalled.
  // The mutex is open here before the child takes it: a mutex nobody else
  // had open would go with the killed program.
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, u"Held");
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Crash/Mutex");
  if (!start(u"child.exe crash", pi)) return 18;
  if (WaitForSingleObject(held, 10000) != WAIT_OBJECT_0) return 19;
  if (WaitForSingleObject(mutex, 10000) != WAIT_ABANDONED) return 20;
  if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) return 21;
  ReleaseMutex(mutex);

  WCHAR path[MAX_PATH];
  if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0 ||
      std::u16string(path) != u"\\Windows\\child.exe")
    return 22;
  return 0;
}

// Two waiters on the auto-reset "SHRestartApp": one set wakes one of them.
int restart_pair() {
  HANDLE ready = CreateSemaphoreW(nullptr, 0, 2, u"WaiterReady");
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, u"SHRestartApp");
  PROCESS_INFORMATION a{}, b{};
  if (!start(u"child.exe waiter", a) || !start(u"child.exe waiter", b)) return 1;
  for (int i = 0; i < 2; ++i)
    if (WaitForSingleObject(ready, 10000) != WAIT_OBJECT_0) return 2;
  SetEvent(ev);
  HANDLE both[2] = {a.hProcess, b.hProcess};
  DWORD first = WaitForMultipleObjects(2, both, FALSE, 10000);
  if (first > 1) return 3;
  HANDLE other = both[1 - first];
  // The other waiter must still wait: one set, one wake.
  if (WaitForSingleObject(other, 200) != WAIT_TIMEOUT) return 4;
  DWORD code = 0;
  GetExitCodeProcess(both[first], &code);
  if (code != 10) return 5;
  SetEvent(ev);
  if (WaitForSingleObject(other, 10000) != WAIT_OBJECT_0) return 6;
  return 0;
}

int registry_write(DWORD v) {
  HKEY k;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Broker", 0, nullptr, 0, 0, nullptr, &k,
                      nullptr) != ERROR_SUCCESS)
    return 1;
  LONG r = RegSetValueExW(k, u"Shared", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
  RegCloseKey(k);
  return r == ERROR_SUCCESS ? 0 : 2;
}

int registry_read() {
  HKEY k;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Broker", 0, 0, &k) != ERROR_SUCCESS) return 1;
  DWORD v = 0, size = 4, type = 0;
  LONG r = RegQueryValueExW(k, u"Shared", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
  RegCloseKey(k);
  return r == ERROR_SUCCESS && v == 1234 ? 0 : 2;
}

// Keeps a key open and watches its value change under another program's hand.
int registry_watch() {
  HKEY k;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Broker", 0, 0, &k) != ERROR_SUCCESS) return 1;
  say("watching");
  for (int i = 0; i < 4000; ++i) {
    DWORD v = 0, size = 4;
    if (RegQueryValueExW(k, u"Shared", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size) !=
        ERROR_SUCCESS)
      return 2;
    if (v == 5678) return 0;
    Sleep(5);
  }
  return 3;
}

// Waits for one power information record on its queue.
int power_queue() {
  MSGQUEUEOPTIONS o{sizeof o, 2, 0, 256, TRUE};
  HANDLE q = CreateMsgQueue(u"PowerQueue1", &o);
  if (!q) return 1;
  if (!RequestPowerNotifications(q, PBT_RESUME | PBT_POWERINFOCHANGE)) return 2;
  uint8_t buf[256];
  DWORD n = 0, flags = 0;
  // An empty queue answers at once when asked not to wait.
  if (ReadMsgQueue(q, buf, sizeof buf, &n, 0, &flags) || GetLastError() != ERROR_TIMEOUT) return 3;
  say("queue ready");
  for (;;) {
    if (!ReadMsgQueue(q, buf, sizeof buf, &n, 20000, &flags)) return 4;
    POWER_BROADCAST pb;
    std::memcpy(&pb, buf, 12);
    if (pb.Message != PBT_POWERINFOCHANGE || pb.Length != sizeof(POWER_BROADCAST_POWER_INFO))
      return 5;
    POWER_BROADCAST_POWER_INFO info;
    std::memcpy(&info, buf + 12, sizeof info);
    if (info.bACLineStatus == 0 && info.bBatteryLifePercent == 5) break;
  }
  if (!ReadMsgQueue(q, buf, sizeof buf, &n, 20000, &flags)) return 6;
  POWER_BROADCAST pb;
  std::memcpy(&pb, buf, 12);
  return pb.Message == PBT_RESUME ? 0 : 7;
}

int battery() {
  SYSTEM_POWER_STATUS_EX2 s;
  if (GetSystemPowerStatusEx2(&s, sizeof s, TRUE) != 56) return 200;
  return s.ACLineStatus == 0 ? s.BatteryLifePercent : 201;
}

int card() {
  int mask = 0;
  const char16_t* names[] = {u"\\SDMMC", u"\\SDMMC Card", u"\\Storage Card"};
  for (int i = 0; i < 3; ++i)
    if (GetFileAttributesW(names[i]) != INVALID_FILE_ATTRIBUTES) mask |= 1 << i;
  return mask;
}

// 0 when the card's folder is there, 1 while it answers "device not
// available", 2 "media not available", 3 anything else.
int cardmount() {
  if (GetFileAttributesW(u"\\Storage Card") != INVALID_FILE_ATTRIBUTES) return 0;
  const DWORD e = GetLastError();
  return e == ERROR_DEVICE_NOT_AVAILABLE ? 1 : e == ERROR_MEDIA_NOT_AVAILABLE ? 2 : 3;
}

int com1() {
  HANDLE port = CreateFileW(u"COM1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) return 1;
  say("port open");
  std::string seen;
  char buf[256];
  for (int i = 0; i < 2000 && seen.find("$GPRMC") == std::string::npos; ++i) {
    DWORD n = 0;
    if (!ReadFile(port, buf, sizeof buf, &n, nullptr)) return 2;
    seen.append(buf, n);
    if (n == 0) Sleep(5);
  }
  CloseHandle(port);
  return seen.find("$GPRMC") != std::string::npos ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  std::string role = argc > 1 ? argv[1] : "";
  if (role.starts_with("exit ")) return std::atoi(role.c_str() + 5);
  if (role == "parent") return parent();
  if (role == "screen") return child_windows::screen();
  if (role == "pane") return child_windows::pane();
  if (role == "poller") return child_windows::poller();
  if (role == "caller") return child_windows::caller();
  if (role == "slow-sender") return child_windows::slow_sender();
  if (role == "release") return child_windows::release();
  if (role == "flood") return child_windows::flood();
  if (role == "busy" || role == "due") {
    // Input held and never handled, or work due in half a device second
    // that never comes: the program is ended from outside.
    if (role == "due") {
      ce::dev::mark_due(ce::clock_now_ms() + 500);
      say(role.c_str());
      HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      WaitForSingleObject(never, INFINITE);
      return 1;
    }
    // New input all the time (a mark older than a second holds nobody).
    // Says when its marks lapsed: held up a second (a starved host), or
    // stopped between handling one input and taking the next.
    using steady = std::chrono::steady_clock;
    ce::dev::mark_busy(1);
    say(role.c_str());
    for (auto marked = steady::now();;) {
      const auto before = steady::now();
      ce::dev::mark_busy(-1);
      ce::dev::mark_busy(1);
      const auto after = steady::now();
      if (after - before > std::chrono::milliseconds(1) ||
          after - marked > std::chrono::milliseconds(900))
        say("held up");
      marked = after;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  if (role == "keywatch") return child_windows::keywatch();
  if (role == "keypoll") return child_windows::keypoll();
  if (role == "echo") return child_windows::echo();
  if (role == "asker") return child_windows::asker();
  if (role == "wide") return child_windows::wide();
  if (role.starts_with("raise ")) {
    // B raised from here, with its owned windows when asked ("raise 1").
    HWND b = FindWindowW(u"Pane", u"B");
    const uintptr_t owned = role == "raise 1" ? 1 : 0;
    return b && SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(b) | owned))
               ? 0
               : 1;
  }
  if (role.starts_with("endwatch ")) {
    // Waits for the end of the program with id P, then asks at once for its
    // window W: gone, and so no longer in front ("endwatch P W").
    unsigned long id = 0, window = 0;
    if (std::sscanf(role.c_str() + 9, "%lu %lu", &id, &window) != 2) return 1;
    const HWND w = reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
    say("watching");
    if (WaitForSingleObject(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(id)), 20000) !=
        WAIT_OBJECT_0)
      return 2;
    if (GetWindowThreadProcessId(w, nullptr) != 0) return 3;
    if (GetForegroundWindow() == w) return 4;
    return 0;
  }
  if (role == "quit-pane") return PostMessageW(FindWindowW(u"Pane", u"B"), WM_QUIT, 0, 0) ? 0 : 1;
  if (role == "window") {
    // Window B of the screen tests, left open until the program is ended.
    auto a =
        ce::hostlink::control({"win_create", "Pane", "B", "0", "23", "240", "297", "1", "0", "1"});
    if (a.size() != 2 || a[0] != "ok") return 1;
    // Paints its visible part red straight into the shared screen.
    uint16_t* screen = ce::hostlink::shared_screen();
    if (!screen) return 2;
    for (int y = 23; y < 320; ++y)
      for (int x = 0; x < 240; ++x) screen[y * 240 + x] = 0xF800;
    std::printf("window %s\n", a[1].c_str());
    std::fflush(stdout);
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(never, INFINITE);
    return 1;
  }
  if (role == "paint") {
    // A real window at (0, 23), 240 x 297, painted red through GDI: what
    // other programs' windows cover stays untouched.
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"Pane";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, u"Pane", u"B", WS_VISIBLE, 0, 23, 240, 297, nullptr, nullptr,
                             nullptr, nullptr);
    if (!w) return 1;
    HDC dc = GetDC(w);
    RECT all{0, 0, 240, 297};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, red);
    ReleaseDC(w, dc);
    // Another program's window, found and owned as seen from here.
    HWND shell = FindWindowW(u"Shell", u"Hubdeck");
    DWORD pid = 0;
    const DWORD thread = shell ? GetWindowThreadProcessId(shell, &pid) : 0;
    std::printf("shell %u %u %u\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(shell)),
                static_cast<unsigned>(thread), static_cast<unsigned>(pid));
    // Raised from here with its owned windows, shown, then hidden.
    if (!SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(shell) | 1)))
      return 3;
    if (ShowWindow(shell, SW_SHOW) || !ShowWindow(shell, SW_HIDE)) return 4;
    std::printf("painted\n");
    std::fflush(stdout);
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(never, INFINITE);
    return 1;
  }
  if (role == "gate") {
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, u"Gate");
    return WaitForSingleObject(gate, INFINITE) == WAIT_OBJECT_0 ? 7 : 1;
  }
  if (role == "lifetime") {
    // Its host pid and the display setting it was given, then waits.
    const char* display = std::getenv("TREK_DISPLAY");
    const std::string line =
        "pid " + std::to_string(::getpid()) + " display " + (display ? display : "none");
    say(line.c_str());
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(never, INFINITE);
    return 1;
  }
  if (role == "forever") {
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(never, INFINITE);
    return 1;
  }
  if (role == "heartbeat") {
    HANDLE tick = CreateEventW(nullptr, FALSE, FALSE, u"Tick");
    HANDLE beat = CreateSemaphoreW(nullptr, 0, 100, u"Beat");
    for (;;) {
      if (WaitForSingleObject(tick, INFINITE) != WAIT_OBJECT_0) return 1;
      ReleaseSemaphore(beat, 1, nullptr);
    }
  }
  if (role == "crash") {
    // The parent made the mutex: it is taken by a wait, not at its opening.
    HANDLE m = CreateMutexW(nullptr, FALSE, u"Crash/Mutex");
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, u"Held");
    if (!m || WaitForSingleObject(m, 10000) != WAIT_OBJECT_0) return 1;
    SetEvent(held);
    ::kill(::getpid(), SIGKILL);
  }
  if (role == "waiter") {
    HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, u"SHRestartApp");
    HANDLE ready = CreateSemaphoreW(nullptr, 0, 2, u"WaiterReady");
    ReleaseSemaphore(ready, 1, nullptr);
    return WaitForSingleObject(ev, INFINITE) == WAIT_OBJECT_0 ? 10 : 11;
  }
  if (role == "restart-pair") return restart_pair();
  if (role == "sleeper") {
    say("sleeping");
    Sleep(8000);
    return 8;
  }
  if (role == "sleep-work") {
    // Work the device clock sets going takes host time: a Sleep that ends,
    // then a thread it wakes. Each leaves a file when done.
    HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::thread worker([go] {
      WaitForSingleObject(go, INFINITE);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      leave_file(u"\\Windows\\woken-2");
      WaitForSingleObject(go, INFINITE);
    });
    worker.detach();
    say("sleeping");
    Sleep(500);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    leave_file(u"\\Windows\\woken-1");
    SetEvent(go);
    Sleep(INFINITE);
    return 1;
  }
  if (role == "ring-first") {
    // A post made the moment this program's first window is known goes
    // into its ring, not through the broker ahead of the ring's posts.
    ce::dev::Table* t = ce::dev::table();
    const uint32_t slot = uint32_t(ce::dev::self_slot());
    const uint32_t first = ce::dev::window_base(slot);
    std::atomic<int> way{-1};
    std::thread poster([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!ce::dev::window_known(t, first))
        if (std::chrono::steady_clock::now() > until) return;
      way = int(ce::dev::ring_post(t, slot, {first, WM_NULL, 0, 0}));
    });
    HWND w = child_windows::make(u"First", 0, 0, 10, 10);
    poster.join();
    if (reinterpret_cast<uintptr_t>(w) != first) return 2;
    return way == int(ce::dev::RingPost::kPosted) ? 0 : 3;
  }
  if (role == "regwrite") return registry_write(1234);
  if (role == "regwrite2") return registry_write(5678);
  if (role == "regwatch") return registry_watch();
  if (role == "locale-set") {
    WCHAR one[] = u"1";
    SetDaylightTime(1);
    return SetUserDefaultUILanguage(0x0407) && SetUserDefaultLCID(MAKELCID(0x0407, SORT_DEFAULT)) &&
                   SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, one)
               ? 0
               : 1;
  }
  if (role == "locale-get") {
    WCHAR itime[4] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, itime, 4);
    if (GetUserDefaultUILanguage() != 0x0407) return 1;
    if (GetUserDefaultLCID() != 0x0407) return 2;
    if (itime[0] != u'1') return 3;
    return ce::daylight_time() == 1 ? 0 : 4;
  }
  if (role == "levels-set" || role == "levels-get") {
    // The backlight through "BAK1:" and the speaker's volume, set by one
    // program and read by the next.
    HANDLE bak =
        CreateFileW(u"BAK1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (bak == INVALID_HANDLE_VALUE) return 1;
    uint32_t level = 37;
    DWORD n = 0;
    const bool sets = role == "levels-set";
    const BOOL ok =
        sets ? DeviceIoControl(bak, ce::backlight::kSetLevel, &level, 4, nullptr, 0, &n, nullptr)
             : DeviceIoControl(bak, ce::backlight::kGetLevel, nullptr, 0, &level, 4, &n, nullptr);
    CloseHandle(bak);
    if (!ok) return 2;
    if (sets) return waveOutSetVolume(nullptr, 0x80004000u) == MMSYSERR_NOERROR ? 0 : 3;
    DWORD volume = 0;
    if (waveOutGetVolume(nullptr, &volume) != MMSYSERR_NOERROR) return 4;
    return level == 37 && volume == 0x80004000u ? 0 : 5;
  }
  if (role == "timer") {
    // A periodic timer on the device clock: three ticks at 1 s each.
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    static HANDLE s_done;
    static int s_ticks;
    s_done = done;
    UINT id = timeSetEvent(
        1000, 10,
        [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
          if (++s_ticks == 3) SetEvent(s_done);
        },
        0, TIME_PERIODIC);
    say("timer set");
    DWORD r = WaitForSingleObject(done, INFINITE);
    timeKillEvent(id);
    return r == WAIT_OBJECT_0 ? 3 : 1;
  }
  if (role == "regread") return registry_read();
  if (role == "powerq") return power_queue();
  if (role == "battery") return battery();
  if (role == "suspend") {
    say("suspending");
    return SetSystemPowerState(nullptr, POWER_STATE_SUSPEND, POWER_FORCE) == ERROR_SUCCESS ? 2 : 1;
  }
  if (role == "reboot") {
    KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr);
    say("came back from the reboot");
    return 9;
  }
  if (role == "ids") {
    // The device's id, as the broker gave it, not the host's.
    const char* given = std::getenv("CE_PROCESS_ID");
    if (!given || GetCurrentProcessId() != std::strtoul(given, nullptr, 10)) return 1;
    if (GetCurrentProcessId() == static_cast<DWORD>(::getpid())) return 2;
    HANDLE self = OpenProcess(0, FALSE, GetCurrentProcessId());
    return self ? 0 : 3;
  }
  if (role == "hidden") {
    // A top-level window never shown, left open until the program is ended.
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"Hidden";
    RegisterClassW(&wc);
    if (!CreateWindowExW(0, u"Hidden", u"H", 0, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr))
      return 1;
    say("hidden ready");
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(never, INFINITE);
    return 1;
  }
  if (role == "find-hidden") {
    HWND h = FindWindowW(u"Hidden", u"H");
    if (!h) return 1;
    DWORD pid = 0;
    if (!GetWindowThreadProcessId(h, &pid)) return 2;
    std::printf("hidden window of %u\n", static_cast<unsigned>(pid));
    std::fflush(stdout);
    return IsWindowVisible(h) ? 3 : 0;
  }
  if (role == "pong") {
    // Answers each "Ping" with a "Pong" until the ping stays away 10 s.
    HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, u"Ping");
    HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, u"Pong");
    while (WaitForSingleObject(ping, 10000) == WAIT_OBJECT_0) SetEvent(pong);
    return 0;
  }
  if (role == "pingpong") {
    // Many quick round trips: a lost wake-up shows as a timed-out wait.
    HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, u"Ping");
    HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, u"Pong");
    PROCESS_INFORMATION pi{};
    if (!start(u"child.exe pong", pi)) return 1;
    for (int i = 0; i < 1000; ++i) {
      SetEvent(ping);
      if (WaitForSingleObject(pong, 5000) != WAIT_OBJECT_0) {
        say(("no pong for ping " + std::to_string(i)).c_str());
        return 2;
      }
    }
    TerminateProcess(pi.hProcess, 0);
    return 0;
  }
  if (role == "qread" || role == "qwrite") {
    // One 65,536-byte message from one program to another through the broker.
    const bool reads = role == "qread";
    // The reader waits before any writer exists: it allows a broken queue.
    MSGQUEUEOPTIONS o{sizeof o, reads ? MSGQUEUE_ALLOW_BROKEN : 0u, 4, 65536, reads ? TRUE : FALSE};
    HANDLE q = CreateMsgQueue(u"Big/Queue", &o);
    if (!q) return 1;
    std::string msg(65536, '\0');
    for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<char>(i * 7);
    if (!reads) return WriteMsgQueue(q, msg.data(), 65536, 10000, 0) ? 0 : 2;
    say("big ready");
    std::string got(65536, '\0');
    DWORD n = 0, flags = 0;
    if (!ReadMsgQueue(q, got.data(), 65536, &n, 20000, &flags)) return 3;
    if (n != 65536 || got != msg) return 4;
    if (ReadMsgQueue(q, got.data(), 65536, &n, 0, &flags) || GetLastError() != ERROR_TIMEOUT)
      return 5;
    return 0;
  }
  if (role == "card") return card();
  if (role == "cardmount") return cardmount();
  if (role == "com1") return com1();
  return 99;
}
