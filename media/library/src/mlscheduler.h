// The background scheduler: one step of the background task per 30 ms
// one-shot tick on the host's thread, and no tick at all while the task
// has nothing to do.
#pragma once

#include <cstdint>

#include "media/systimer.h"
#include "mlstate.h"

class CMediaLibCore;

// Work done in short steps (the folder scan is one).
class CMediaLibTask {
 public:
  virtual ~CMediaLibTask() = default;
  // One bounded step: 0 while work goes on, anything else when it is done.
  virtual int32_t Step() = 0;
  // What is queued changed (a card came or went, a rescan was asked): work
  // begun on the old queue starts again from it.
  virtual void Interrupt() {}
};

constexpr int32_t kSchedulerRunning = 0;
constexpr int32_t kSchedulerPaused = 1;
constexpr int32_t kSchedulerStopped = 2;
constexpr uint32_t kSchedulerTickMs = 30;

class CMediaLibScheduler {
 public:
  CMediaLibScheduler(SysPool pool, SysCompMgr* manager) : m_pool(pool), m_manager(manager) {}
  virtual ~CMediaLibScheduler();
  CMediaLibScheduler(const CMediaLibScheduler&) = delete;
  CMediaLibScheduler& operator=(const CMediaLibScheduler&) = delete;

  // Keeps the sink and the task (owned; null runs no steps); paused, idle,
  // one tick pending. 2 when the timer cannot be made.
  int32_t Start(CMediaLibCore* sink, CMediaLibTask* task);
  // Asks for the task's work: reports a start and ticks until it is done.
  int32_t Request();
  // Only while running: reports the end, pauses and drops the timer.
  int32_t PauseAndReport();
  int32_t Stop();
  // Entries 38 to 41.
  int32_t StartBackground();
  int32_t PauseBackground();
  int32_t StopBackground();
  int32_t ScheduleTick(uint32_t milliseconds);

  static int32_t Tick(void* user);

  int32_t RunState() const { return m_runState; }
  int32_t Idle() const { return m_idle; }
  bool TimerPending() const { return m_timer != nullptr; }
  CMediaLibTask* Task() const { return m_task; }

 private:
  int32_t Arm(uint32_t milliseconds);
  void DropTimer();
  int32_t Report(int32_t state);

  CMediaLibTask* m_task = nullptr;
  SysPool m_pool;
  SysCompMgr* m_manager;
  CMediaLibCore* m_sink = nullptr;
  int32_t m_runState = kSchedulerPaused;
  int32_t m_idle = 1;
  SysTimer* m_timer = nullptr;
  uint32_t m_interval = kSchedulerTickMs;
};

// What the folder handle asks of the component's scheduler; 0 and nothing
// done without one.
int32_t MediaLibRequestScan(MediaLibState* lib);
int32_t MediaLibPauseScan(MediaLibState* lib);
