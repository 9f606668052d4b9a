/*
 * Runs a background task in short steps from a one-shot timer. Request wakes the task and arms the
 * timer; Tick then takes a step and arms the timer again, until Step answers nonzero and the timer
 * goes. Run state and idle flag are separate: a step needs kSchedulerRunning and a cleared m_idle,
 * while Tick decides about the timer by m_idle. Start comes first, since it sets the sink, task
 * and interval.
 */
#include "mlscheduler.h"

#include "mlcore.h"

CMediaLibScheduler::~CMediaLibScheduler() { Stop(); }

int32_t CMediaLibScheduler::Report(int32_t state) {
  const MediaLibProgress progress{0, 2, 0, 4, state};
  return m_sink ? m_sink->EventSink(3, &progress) : kSysOk;
}

void CMediaLibScheduler::DropTimer() {
  if (m_timer) SysTimerDestroy(m_timer);
  m_timer = nullptr;
}

int32_t CMediaLibScheduler::Arm(uint32_t milliseconds) {
  if (!m_timer && SysTimerCreate(&m_timer) != kSysOk) {
    m_timer = nullptr;
    return kSysBadArg;
  }
  if (SysTimerStart(m_timer, milliseconds, Tick, this) != kSysOk) {
    DropTimer();
    return kSysBadArg;
  }
  return kSysOk;
}

int32_t CMediaLibScheduler::Start(CMediaLibCore* sink, CMediaLibTask* task) {
  m_sink = sink;
  m_idle = 1;
  delete m_task;
  m_task = task;
  m_runState = kSchedulerPaused;
  m_interval = kSchedulerTickMs;
  return Arm(m_interval);
}

int32_t CMediaLibScheduler::Tick(void* user) {
  auto* self = static_cast<CMediaLibScheduler*>(user);
  if (!self || !self->m_timer) return -1;
  if (self->m_runState == kSchedulerRunning && !self->m_idle) {
    // A missing task has nothing to do.
    if (!self->m_task || self->m_task->Step() != 0) self->m_idle = 1;
  }
  // Step may have led to DropTimer; Arm would make a new timer, so the null check keeps a dropped
  // one from coming back.
  if (self->m_idle)
    self->DropTimer();
  else if (self->m_timer)
    self->Arm(self->m_interval);
  return 0;
}

int32_t CMediaLibScheduler::Request() {
  if (m_task) m_task->Interrupt();
  m_idle = 0;
  const int32_t rc = Report(1);
  if (rc != 0) return rc;
  // A stopped scheduler is not set running here: its ticks go on but take no step.
  if (m_runState == kSchedulerPaused) m_runState = kSchedulerRunning;
  if (!m_timer) Arm(m_interval);
  return kSysOk;
}

int32_t CMediaLibScheduler::PauseAndReport() {
  if (m_runState != kSchedulerRunning) return kSysOk;
  if (m_task) m_task->Interrupt();
  const int32_t rc = Report(3);
  m_runState = kSchedulerPaused;
  DropTimer();
  return rc;
}

int32_t CMediaLibScheduler::Stop() {
  PauseAndReport();
  // PauseAndReport returns early when not running, so the timer is dropped here too, before the
  // task that Tick would step is freed.
  DropTimer();
  delete m_task;
  m_task = nullptr;
  m_sink = nullptr;
  return kSysOk;
}

int32_t CMediaLibScheduler::StartBackground() {
  m_runState = kSchedulerRunning;
  if (!m_timer) Arm(m_interval);
  return kSysOk;
}

int32_t CMediaLibScheduler::PauseBackground() {
  m_runState = kSchedulerPaused;
  return kSysOk;
}

int32_t CMediaLibScheduler::StopBackground() {
  m_runState = kSchedulerStopped;
  return kSysOk;
}

int32_t CMediaLibScheduler::ScheduleTick(uint32_t milliseconds) {
  DropTimer();
  Arm(milliseconds);
  return kSysOk;
}

int32_t MediaLibRequestScan(MediaLibState* lib) {
  auto* scheduler = lib ? static_cast<CMediaLibScheduler*>(lib->scheduler) : nullptr;
  return scheduler ? scheduler->Request() : kSysOk;
}

int32_t MediaLibPauseScan(MediaLibState* lib) {
  auto* scheduler = lib ? static_cast<CMediaLibScheduler*>(lib->scheduler) : nullptr;
  return scheduler ? scheduler->PauseAndReport() : kSysOk;
}
