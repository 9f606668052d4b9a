// A program for the shell's device tests that runs the shell's process
// manager on its own: it starts the probe twice, as application 140 in
// "window" mode and as the media application (134) in the mode of its
// argument, waits for both windows, closes all applications and says
// whether they all ended within ten seconds and at which tick.
#include <ce/kernel.h>
#include <ce/time.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "shell/appprocess.h"

namespace {

std::unique_ptr<ApplicationRecord> Probe(uint32_t id, const std::string& mode) {
  auto r = std::make_unique<ApplicationRecord>();
  r->id = id;
  r->path = u"\\Windows\\Slotprobe";
  r->fileName = u"slotprobe.exe";
  r->parameters = std::u16string(mode.begin(), mode.end());
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mediaMode = argc > 1 ? argv[1] : "window";
  CAppProcessManager processes;
  processes.AddRecord(Probe(140, "window"));
  processes.AddRecord(Probe(kAppMedia, mediaMode));
  DWORD first = 0, media = 0;
  if (processes.RunApplication(140, first) != 0) return 2;
  if (processes.RunApplication(kAppMedia, media) != 0) return 3;
  // Host time, bounded: the device clock stands still until the test moves it.
  for (int i = 0; i < 2000; ++i) {
    if (CAppProcessManager::WindowOf(first) && CAppProcessManager::WindowOf(media)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!CAppProcessManager::WindowOf(first) || !CAppProcessManager::WindowOf(media)) return 4;
  std::printf("closer: closing at %u\n", static_cast<unsigned>(GetTickCount()));
  std::fflush(stdout);
  processes.CloseAll();
  const bool ended = processes.WaitAllEnded(10000);
  std::printf("closer: ended %d at %u\n", ended ? 1 : 0, static_cast<unsigned>(GetTickCount()));
  std::fflush(stdout);
  for (const auto& p : processes.Processes()) processes.TerminateApplication(p.processId);
  return 0;
}
