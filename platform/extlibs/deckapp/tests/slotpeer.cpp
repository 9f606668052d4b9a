// A program for the slot library's device tests, on both sides of a slot.
// "shell": says it is the shell, waits for a request in any slot, says so
// and then ends with 7 without answering or unregistering ("exit") or
// waits to be ended from outside ("hold"). "app": posts one request, says
// its result, then a second request's result, and ends with 0.
#include <ce/kernel.h>
#include <deckapp/slots.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void Say(const std::string& text) {
  std::printf("slotpeer: %s\n", text.c_str());
  std::fflush(stdout);
}

int PlayShell(bool exitAfterRequest) {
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

}  // namespace

int main(int argc, char** argv) {
  const std::string role = argc > 1 ? argv[1] : "";
  if (role == "shell") return PlayShell(argc > 2 && std::string(argv[2]) == "exit");
  if (role == "app") return PlayApplication();
  return 2;
}
