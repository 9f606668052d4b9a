// The GUI kit as one set: message queue, timer manager, screen and
// presentation manager, made together and registered as the current kit
// that objects reach through PegThing's accessors. One kit at a time.
// Tearing down deletes the presentation manager (and with it every object
// on it, and objects still waiting for their deferred deletion), then the
// screen, timers and queue. UI thread only.
#pragma once

#include <memory>

#include "peg/pegmessage.h"
#include "peg/pegscreen.h"
#include "peg/pegthing.h"
#include "peg/pegtimer.h"

class PegKit {
 public:
  // A kit whose screen and presentation manager cover (0, 0) to
  // (width - 1, height - 1); the screen starts detached.
  PegKit(int width, int height);
  // The same with the presentation manager made by `make` (a subclass of
  // the program's) over the screen's rectangle.
  using PresentationMaker = PegPresentationManager* (*)(const PegRect& rect);
  PegKit(int width, int height, PresentationMaker make);
  ~PegKit();
  PegKit(const PegKit&) = delete;
  PegKit& operator=(const PegKit&) = delete;

  static PegKit* Current();

  PegMessageQueue& Queue() { return *m_queue; }
  PegTimerManager& Timers() { return *m_timers; }
  PegScreen& Screen() { return *m_screen; }
  PegPresentationManager& Presentation() { return *m_presentation; }

 private:
  std::unique_ptr<PegMessageQueue> m_queue;
  std::unique_ptr<PegTimerManager> m_timers;
  std::unique_ptr<PegScreen> m_screen;
  PegPresentationManager* m_presentation = nullptr;
};
