// A program for the slot library's device tests, on both sides of a slot.
// "shell": says it is the shell, waits for a request in any slot, says so
// and then ends with 7 without answering or unregistering ("exit") or
// waits to be ended from outside ("hold"), or first holds the request for
// a screen of its own ("taken"). "app": posts one request, says its
// result, then a second request's result, and ends with 0; "app window"
// posts them from its window's thread. "shared": the shell's start thread,
// its dispatcher and the started program in one slot, round after round.
#include <ce/kernel.h>
#include <ce/winuser.h>
#include <deckapp/slots.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

void Say(const std::string& text) {
  std::printf("slotpeer: %s\n", text.c_str());
  std::fflush(stdout);
}

int PlayShell(bool exitAfterRequest, bool take) {
  ovnSHRegisterShell(ovnSHProcessId());
  HANDLE commands[kDeckappSlots];
  for (uint32_t i = 0; i < kDeckappSlots; ++i) {
    Applications[i].Init(i);
    commands[i] = Applications[i].CommandHandle();
  }
  Say("shell ready");
  // Bounded: the test's clock is the host's here, and a lost request
  // must not leave the program behind.
  const DWORD got = WaitForMultipleObjects(kDeckappSlots, commands, FALSE, 20000);
  if (got >= WAIT_OBJECT_0 + kDeckappSlots) return 3;
  Say("request in slot " + std::to_string(got - WAIT_OBJECT_0));
  if (exitAfterRequest) return 7;
  if (take) {
    ovnCSHApplication::Lock();
    Applications[got - WAIT_OBJECT_0].CommandTaken();
    ovnCSHApplication::Unlock();
    Say("request taken");
  }
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WaitForSingleObject(never, 20000);
  return 4;
}

int PlayApplication() {
  uint8_t record[kDeckappRecordSize] = {};
  record[0] = 14;
  Say("result " + std::to_string(ovnSHRequest(record)));
  std::memset(record, 0, sizeof record);
  record[0] = 14;
  Say("then " + std::to_string(ovnSHRequest(record)));
  return 0;
}

LRESULT AsksTheShell(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER) {
    PlayApplication();
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

// The requests from a window's thread, as an application's screens make them.
int PlayWindowApplication() {
  WNDCLASSW c{};
  c.lpfnWndProc = AsksTheShell;
  c.lpszClassName = u"SlotPeer";
  RegisterClassW(&c);
  HWND w = CreateWindowExW(0, u"SlotPeer", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  PostMessageW(w, WM_USER, 0, 0);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  DestroyWindow(w);
  return 0;
}

// Polls, under the slot lock, for a request of `code` in slot 0.
bool AwaitRequest(uint32_t code) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    ovnCSHApplication::Lock();
    uint32_t posted = 0;
    if (Applications[0].HaveCommand()) std::memcpy(&posted, Applications[0].Command(), 4);
    ovnCSHApplication::Unlock();
    if (posted == code) return true;
    std::this_thread::yield();
  }
  return false;
}

void Complete(uint32_t result) {
  ovnCSHApplication::Lock();
  Applications[0].CommandComplete(result);
  ovnCSHApplication::Unlock();
}

// The program a start request started posts its first request in the same
// slot the moment it finds itself there, while the start thread may not
// have woken to the start's answer yet: each must get its own answer.
int PlaySharedSlot(int rounds) {
  ovnSHRegisterShell(ovnSHProcessId());
  for (uint32_t i = 0; i < kDeckappSlots; ++i) Applications[i].Init(i);
  int lost = 0;
  for (int round = 0; round < rounds; ++round) {
    std::atomic<uint32_t> started{99}, answered{99};
    int32_t index = -1;
    std::thread starter([&] { started = ovnSHAppStart(140, index); });
    if (!AwaitRequest(1)) {
      Say("no start request");
      Complete(0);
      starter.join();
      return 3;
    }
    // The dispatcher starts the program (this one here) and answers the
    // start with the lock held; the program waits for the lock.
    ovnCSHApplication::Lock();
    Applications[0].SetApplicationHandle(ovnSHProcessId());
    std::thread program([&] {
      uint8_t r[kDeckappRecordSize] = {14};
      answered = ovnSHRequest(r);
    });
    Applications[0].CommandComplete(0);
    ovnCSHApplication::Unlock();
    const bool seen = AwaitRequest(14);
    Complete(7);
    // A lost request leaves a thread waiting: answered again to end it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((started == 99 || answered == 99) && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    while (started == 99 || answered == 99) {
      Complete(7);
      std::this_thread::yield();
    }
    starter.join();
    program.join();
    if (!seen || index != 0 || started != 0 || answered != 7) ++lost;
    ovnCSHApplication::Lock();
    Applications[0].Free();
    ovnCSHApplication::Unlock();
  }
  Say("shared lost " + std::to_string(lost) + " of " + std::to_string(rounds));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string role = argc > 1 ? argv[1] : "";
  const std::string how = argc > 2 ? argv[2] : "";
  if (role == "shell") return PlayShell(how == "exit", how == "taken");
  if (role == "shared") return PlaySharedSlot(how.empty() ? 200 : std::stoi(how));
  if (role == "app") return how == "window" ? PlayWindowApplication() : PlayApplication();
  return 2;
}
