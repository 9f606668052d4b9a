// The recorder: one worker thread per recording that starts the streams,
// paces camera frames at the frame rate, moves sound and pictures into the
// stream writer, enforces the limits and pauses, resumes and stops on
// request. Requests wait on a condition (not on the platform clock) until
// the worker has reached the state they asked for; the worker's sleeps are
// on the platform clock and end early when a request comes.
#include <condition_variable>
#include <mutex>
#include <new>

#include "camera/recengine.h"

namespace camrec {

// Callers blocked in Request sleep here. The state they test lives outside, in current_,
// requested_ and quit_; the mutex exists so that a change cannot fall between a waiter's test and
// its going to sleep.
struct CTavoRecorder::Handshake {
  std::mutex m;
  std::condition_variable cv;
};

CTavoRecorder::CTavoRecorder()
    : step_(SysEventCreate(FALSE)), wake_(SysEventCreate(FALSE)), hs_(new Handshake) {}

// The worker uses the manager, both events and hs_, so it has to be gone before any of them is
// released. Close returns at once in state 0 and EndWorker returns when there is no thread, so the
// pair can run whatever state the recorder is in.
CTavoRecorder::~CTavoRecorder() {
  Close();
  EndWorker();
  delete mgr_;
  if (step_) SysEventClose(step_);
  if (wake_) SysEventClose(wake_);
  delete hs_;
}

// Publishes a state the worker or Open has reached. The store happens under the mutex and the
// notify after it, so a caller in Request either sees the new value in its test or is already
// asleep and gets woken.
void CTavoRecorder::SetCurrent(int32_t state) {
  {
    std::lock_guard<std::mutex> g(hs_->m);
    current_ = state;
  }
  hs_->cv.notify_all();
  SysEventSet(step_);
}

// Sleeps up to ms milliseconds, or less when Request or EndWorker sets wake_. Pacing code should
// sleep through this, otherwise a stop or pause waits out the full delay.
void CTavoRecorder::Nap(uint32_t ms) { SysEventWait(wake_, ms); }

DWORD CTavoRecorder::WorkerEntry(void* self) {
  static_cast<CTavoRecorder*>(self)->WorkerLoop();
  return 0;
}

// Binds a writer and brings the recorder to state 1 with the worker running. The manager, status
// sink and loop hook are taken from the writer only when coming from state 0; a repeated call
// before Close refreshes just the duration limit. A file duration of 0 means no limit and becomes
// 0xFFFFFFFF, which a 32-bit clock reading cannot exceed.
int32_t CTavoRecorder::Open(CMisWriter* writer) {
  if (!writer) return kRecBadArg;
  FileParams fp{};
  if (writer->GetProperty(kPropFileParams, &fp) == 0)
    maxDuration_ = fp.maxDuration ? fp.maxDuration : 0xFFFFFFFFu;
  if (current_ == 0) {
    writer_ = writer;
    delete mgr_;
    mgr_ = new (std::nothrow) MISMgr(writer);
    if (!mgr_) return kRecSubObjectFailed;
    RecorderStatusSink* sink = nullptr;
    sink_ = writer->GetStatusSink(&sink) == 0 ? sink : nullptr;
    RecorderLoopHook hook{};
    const bool hooked = writer->GetProperty(kPropLoopHook, &hook) == 0 && hook.fn;
    // The user pointer is stored before the function, because the worker loads the function first:
    // once it sees the hook, the matching user value is already in place.
    hookUser_ = hooked ? hook.user : nullptr;
    hookFn_ = hooked ? hook.fn : nullptr;
  }
  if (camera_) camera_->SetClock(&clock_);
  if (!thread_) {
    quit_ = false;
    end_ = SysEventCreate(TRUE);
    thread_ = SysThreadCreate(&WorkerEntry, this);
    if (!thread_ || !end_ || SysThreadResume(thread_) != 0) return kRecNoThread;
  }
  if (RecorderStatusSink* sink = sink_) sink->Opened();
  requested_ = 1;
  SetCurrent(1);
  Report();
  lastStamp_ = 0;
  lastReported_ = 0;
  return 0;
}

// Ends the worker and joins it. Taking and dropping the mutex after quit_ is set makes the notify
// reach a Request caller that had just tested its condition; setting wake_ cuts short a nap. Does
// nothing when no thread exists.
void CTavoRecorder::EndWorker() {
  if (!thread_) return;
  quit_ = true;
  { std::lock_guard<std::mutex> g(hs_->m); }
  hs_->cv.notify_all();
  SysEventSet(wake_);
  if (end_) SysEventWait(end_, 0xFFFFFFFFu);
  // The worker is still on its way out of the loop when it signals the
  // end: a library unloaded right after a stop must not lose its code under
  // it.
  WaitForSingleObject(thread_, INFINITE);
  SysThreadClose(thread_);
  thread_ = nullptr;
  if (end_) SysEventClose(end_);
  end_ = nullptr;
}

// Stop comes first because finishing the file is the worker's job and needs it alive. The hook is
// cleared only after the join, so the worker never sees half of it. Exchanging the sink for null
// makes Closed go out once per Open. The last result is cleared here and survives until then.
int32_t CTavoRecorder::Close() {
  if (current_ == 0) return 0;
  Stop();
  EngineTrace(u"Entering Close()\r\n");
  if (RecorderStatusSink* sink = sink_.exchange(nullptr)) sink->Closed();
  EndWorker();
  hookFn_ = nullptr;
  hookUser_ = nullptr;
  requested_ = 0;
  SetCurrent(0);
  lastResult_ = 0;
  return 0;
}

// Posts the wanted state and blocks until the worker gets there. The test reads requested_ afresh
// instead of the argument, since the worker may change the goal: if Record asks for 2 and the
// start fails, the worker sets requested_ to 4, StopStep reaches 4, and the caller wakes with the
// start error from lastResult_.
int32_t CTavoRecorder::Request(int32_t state) {
  requested_ = state;
  SysEventSet(wake_);
  std::unique_lock<std::mutex> g(hs_->m);
  hs_->cv.wait(g, [&] { return current_ == requested_ || quit_ || !thread_; });
  return lastResult_;
}

// From state 3 this resumes: started_ is still true, so RecordStep skips opening the streams and
// only restarts the devices and the clock.
int32_t CTavoRecorder::Record() {
  EngineTrace(u"Entering Record()\r\n");
  const int32_t s = current_;
  if (s == 2) return 0;
  if (s == 0) return kRecWrongState;
  // A stop released the writer: a new recording needs Close and Open.
  if (s == 4 && !writer_) return kRecWrongState;
  return Request(2);
}

int32_t CTavoRecorder::Pause() {
  if (current_ == 3) return 0;
  EngineTrace(u"Entering Pause()\r\n");
  if (current_ != 2) return kRecWrongState;
  return Request(3);
}

// Returns 0 even when finishing the file failed; that failure is kept in lastResult_ and goes out
// through the callback's status.
int32_t CTavoRecorder::Stop() {
  if (current_ == 0) return kRecWrongState;
  if (current_ == 4) return 0;
  EngineTrace(u"Entering Stop(),m_dwCurFrameCount:%d\r\n", int(frames_.load()));
  Request(4);
  return 0;
}

int32_t CTavoRecorder::SetCamera(CCameraInput* camera) {
  if (!camera) return kRecBadArg;
  camera_ = camera;
  return 0;
}

void CTavoRecorder::SetCallback(RecorderCallback callback, void* user) {
  callback_ = callback;
  user_ = user;
}

int32_t CTavoRecorder::SetProperty(uint32_t id, const void* value) {
  if (!value) return kRecBadArg;
  const uint32_t v = *static_cast<const uint32_t*>(value);
  switch (id) {
    case kPropStatsSettings: return 0;
    case kPropMaxSize: maxSize_ = v; return 0;
    case kPropAudioOn: audioOn_ = v != 0; return 0;
    case kPropVideoOn: videoOn_ = v != 0; return 0;
    default: return kRecNotSupported;
  }
}

int32_t CTavoRecorder::GetProperty(uint32_t id, void* value) {
  if (!value) return kRecBadArg;
  return id == kPropStatistics ? 0 : kRecNotSupported;
}

// Changing the rate moves the pacing reference to the present frame count and time, so frames
// taken at the old rate are not measured against the new one. A rate of 0 keeps the old rate but
// still moves the reference.
void CTavoRecorder::SetFrameRate(int32_t rate) {
  if (rate == frameRate_) return;
  if (rate != 0) frameRate_ = rate;
  rateRefCount_ = frames_.load();
  rateRefTime_ = started_ ? clock_.Read() : 0;
}

// ---- the worker ---------------------------------------------------------------------

void CTavoRecorder::WorkerLoop() {
  while (!quit_) {
    if (auto fn = hookFn_.load()) fn(0, hookUser_.load());
    // Both values are copied once, so the whole pass decides on one pair even if a caller posts a
    // new request meanwhile; that request is picked up on the next pass.
    const int32_t rq = requested_, cur = current_;
    int32_t rc = 0;
    bool idle = false;
    if (rq == 2) {
      if (cur == 2 || cur == 3) {
        rc = RecordStep();
      } else if (cur == 1 || cur == 4) {
        started_ = false;
        rc = RecordStep();
      } else {
        idle = true;
      }
    } else if (rq == 3) {
      if (cur == 2) {
        rc = PauseStep();
      } else {
        // While paused, sound still held by the manager goes on being written, one call per pass,
        // until the buffer state reads 2 or the query fails.
        if (cur == 3 && mgr_ && mgr_->carriesAudio()) {
          int32_t state = 0;
          if (mgr_->GetBufferState(&state) == 0 && state != 2) {
            mgr_->WriteAudio(false, audioOn_);
            Nap(10);
          }
        }
        idle = true;
      }
    } else if (rq == 4 && cur >= 1 && cur <= 3) {
      rc = StopStep();
    } else {
      idle = true;
    }
    if (idle) Nap(20);
    // A pass without error leaves an earlier failure in place, so the reason for a stop is still
    // there when Request returns it.
    if (rc) lastResult_ = rc;
    { std::lock_guard<std::mutex> g(hs_->m); }
    hs_->cv.notify_all();
    SysEventSet(step_);
  }
  // Signalled after the last pass, when the loop touches nothing more of the recorder; EndWorker
  // waits for this and then for the thread itself.
  if (end_) SysEventSet(end_);
}

// Matches the inputs to the file's parameters, then has the writer prepare its encoders. The input
// formats must be set before that last step. Sound parameters that cannot be read only cost the
// sound, while an audio input that fails to initialize fails the start.
int32_t CTavoRecorder::StartStreams() {
  if (!writer_ || !mgr_) return kRecNotReady;
  FileParams fp{};
  // Whole-number division: 40 ms per frame gives 25, 66 ms gives 15. With no frame time or no
  // video the rate stays as it was.
  if (writer_->GetProperty(kPropFileParams, &fp) == 0 && fp.frameMs && fp.hasVideo)
    frameRate_ = int32_t(1000 / fp.frameMs);
  if (!fp.hasAudio) {
    if (!fp.hasVideo) return kRecNotSupported;
    if (!camera_) return kRecNoCamera;
  }
  if (camera_ && videoOn_) {
    CameraProperty q{kPropVideoInputFormat, 0, 0, 0};
    uint32_t format = camera_->GetProperty(&q) == 0 ? uint32_t(q.value) : FourCC("y420");
    writer_->SetProperty(kPropVideoInputFormat, &format);
    camera_->SetClock(&clock_);
  }
  bool audio = false;
  if (fp.hasAudio) {
    AudioParams ar{};
    if (int32_t e = writer_->GetProperty(kPropAudioRecord, &ar)) {
      EngineTrace(u"Get audio info failed %d\r\n", int(e));
    } else {
      delete audio_;
      audio_ = new (std::nothrow) PlatformAudiouInput;
      if (!audio_) {
        EngineTrace(u"CreateAudioInputInstance failed %d\r\n", int(kRecSubObjectFailed));
        return kRecSubObjectFailed;
      }
      if (int32_t e = audio_->Initialize(&ar, mgr_, &clock_)) {
        EngineTrace(u"AudioInput.Initialize failed %d\r\n", int(e));
        delete audio_;
        audio_ = nullptr;
        return e;
      }
      // Room for 200 ms of sound. Stereo, 16 bits at 44100 Hz: 2 * 2 * 44100 * 200 / 1000 = 35280
      // bytes. The manager gets the value as it stands after the audio input's query.
      uint32_t size = ar.channels * (ar.bits / 8) * ar.sampleRate * 200 / 1000;
      audio_->Query(kPropAudioBufferSize, &size);
      mgr_->SetProperty(kPropAudioBufferSize, &size);
      uint32_t codec = ar.codec;
      // The writer is told to expect PCM unless the query succeeds and answers 1; then the input
      // is announced as the file's own codec.
      uint32_t input = FourCC("pcm ");
      if (audio_->Query(kPropAudioInputFormat, &codec) == 0 && codec == 1) input = ar.codec;
      writer_->SetProperty(kPropAudioInputFormat, &input);
      audio = true;
    }
  }
  const uint32_t one = 1;
  const int32_t rc = writer_->SetProperty(kPropPrepareEncoders, &one);
  audioOn_ = audio && rc == 0;
  videoOn_ = fp.hasVideo != 0;
  return rc;
}

// One pass of recording. Outside state 2 it first starts or resumes the devices; after that each
// pass checks the limits, takes at most one picture and flushes. Failures do not stop anything
// here: they set requested_ to 4 and the next pass runs StopStep.
int32_t CTavoRecorder::RecordStep() {
  if (current_ != 2) {
    if (!started_) {
      if (int32_t rc = StartStreams()) {
        requested_ = 4;
        lastResult_ = rc;
        return 0;
      }
      if (int32_t rc = mgr_->Start()) {
        lastResult_ = rc;
        requested_ = 4;
        EngineTrace(
            u"CTavoRecorder::DoRecorder, MIS manager start error , stopping, code is %d\r\n",
            int(rc));
        return 0;
      }
      // Only a fresh start zeroes the clock. After a pause it is merely resumed, so time stamps go
      // on without a gap for the pause.
      clock_.Start(0, true);
    }
    if (camera_ && mgr_->carriesVideo()) {
      if (int32_t rc = camera_->StartCapture()) {
        lastResult_ = rc;
        requested_ = 4;
        EngineTrace(
            u"CTavoRecorder::DoRecorder, video stream start error , stopping, code is %d\r\n",
            int(rc));
        return 0;
      }
      EngineTrace(u"Video Stream Started\r\n");
    }
    if (mgr_->carriesAudio() && audio_) {
      if (int32_t rc = audio_->Start()) {
        requested_ = 4;
        EngineTrace(
            u"CTavoRecorder::DoRecorder, audio record start error , stopping, code is %d\r\n",
            int(rc));
      }
    }
    clock_.Resume();
    started_ = true;
    SetCurrent(requested_);
  }
  // Limits: -1 never triggers.
  if (uint64_t(recordedSize_) + 2048 > maxSize_ || clock_.Read() > maxDuration_) {
    if (lastResult_ == kRecLimitReached) {
      Nap(20);
    } else {
      requested_ = 4;
      lastResult_ = kRecLimitReached;
    }
    return 0;
  }
  int32_t state = 0;
  // With the sound buffers at state 3 no picture is taken in this pass, so the worker goes
  // straight to Flush and drains sound first.
  audioFull_ = mgr_->GetBufferState(&state) == 0 && state == 3;
  if (mgr_->carriesVideo() && !audioFull_ && camera_) {
    if (int32_t rc = CaptureOne()) {
      lastResult_ = rc;
      requested_ = 4;
      EngineTrace(
          u"CTavoRecorder::DoRecord, capture one frame error at stopped state , code is %d\r\n",
          int(rc));
      return 0;
    }
  }
  if (int32_t rc = Flush()) {
    requested_ = 4;
    EngineTrace(u"CTavoRecorder::DoRecorder, FlushBuffer error, code is %d\r\n", int(rc));
    return rc;
  }
  Report();
  return 0;
}

// True when less than half a frame interval has passed since the last kept frame. At 15 frames per
// second 33 ms gives 495 and is too early, 34 ms gives 510 and is not. The second test catches
// stamps at or before the last one, where the unsigned difference would wrap to a huge value. A
// rate of 0 or less counts as 15.
bool CTavoRecorder::TooEarly(uint32_t t) const {
  const uint32_t f = uint32_t(frameRate_ > 0 ? frameRate_.load() : 15);
  return uint32_t((t - lastStamp_) * f) < 500 || t <= lastStamp_;
}

// Fills the single pending_ slot if a frame is due. Each path returns 0, so a failed grab costs
// one picture and not the recording. Frames are given up by clearing the pointer; nothing is freed
// here.
int32_t CTavoRecorder::CaptureOne() {
  if (pending_) {
    Nap(20);
    EngineTrace(u"last captured frame has not yet been written\r\n");
    return 0;
  }
  const uint32_t f = uint32_t(frameRate_ > 0 ? frameRate_.load() : 15);
  const uint32_t n = frames_;
  // Compares frames since the reference with the time they should have taken. At 15 per second, 30
  // frames need 2000 ms: at 1999 ms 30000 > 29985 holds the capture back, at 2000 ms it goes on.
  // The first few frames are exempt.
  auto ahead = [&](uint32_t t) {
    return n > 5 && uint32_t((n - rateRefCount_) * 1000) > uint32_t((t - rateRefTime_) * f);
  };
  uint32_t t = clock_.Read();
  // The very first frame skips the spacing test, as there is no earlier stamp to measure from.
  if (ahead(t) || (TooEarly(t) && n != 0 && t > 0)) {
    Nap(20);
    return 0;
  }
  uint32_t stamp = t;
  const int32_t rc = camera_->CaptureFrame(&pending_, &info_, &stamp);
  if (rc == kRecNoFrame) {
    Nap(10);
    EngineTrace(u"Capture Frame, camera buffer is empty\r\n");
    pending_ = nullptr;
    return 0;
  }
  if (rc != 0 || !pending_) {
    pending_ = nullptr;
    return 0;
  }
  // The camera may have replaced the stamp with its own, so the frame is tested again with the
  // stamp it will carry in the file.
  if (ahead(stamp) || (TooEarly(stamp) && n != 0 && stamp > 0)) {
    pending_ = nullptr;
    Nap(10);
    return 0;
  }
  lastStamp_ = stamp;
  EngineTrace(u"Capture Frame , time stamp = %d\r\n", int(stamp));
  return 0;
}

// Writes sound first, then the pending picture. Reaching the size limit returns at once and leaves
// the picture uncounted. Underflow and overflow of sound are handled here and are not errors by
// themselves, but a video error in the same pass is still returned.
int32_t CTavoRecorder::Flush() {
  const bool videoToWrite = mgr_->carriesVideo() && pending_;
  int32_t state = 0;
  int32_t audioRc = mgr_->GetBufferState(&state);
  audioFull_ = false;
  if (mgr_->carriesAudio()) {
    audioRc = mgr_->WriteAudio(true, audioOn_);
    if (audioRc == kRecLimitReached) return audioRc;
  }
  int32_t videoRc = 0;
  if (videoToWrite) {
    if (videoOn_) {
      videoRc = mgr_->WriteVideo(lastStamp_, pending_, &info_);
      if (videoRc == kRecLimitReached) return videoRc;
    }
    // With video switched off the picture is counted and dropped unwritten, which keeps the frame
    // pacing going.
    if (!videoOn_ || videoRc == 0) {
      ++frames_;
      pending_ = nullptr;
      EngineTrace(u"WriteVideo, Frame %d @ %d ms, result = %d\r\n", int(frames_.load()),
                  int(lastStamp_), 0);
    }
  }
  if (audioRc == kRecAudioUnderflow) {
    EngineTrace(u"Audio underflow, sleep 10 ms\r\n");
    Nap(10);
    return videoRc;
  }
  // The audio input is started again after an overflow; only a failed restart ends the recording.
  if (audioRc == kRecAudioOverflow) {
    if (mgr_->carriesAudio() && audio_) {
      EngineTrace(u"Audio overflow, restart recording audio\r\n");
      if (int32_t rc = audio_->Start()) {
        requested_ = 4;
        EngineTrace(u"Overflowed audio record restart error , stopping, code is %d\r\n", int(rc));
        return rc;
      }
    }
    return videoRc;
  }
  if (audioRc || videoRc) {
    EngineTrace(u"FlushBuffer error, Acode = %d, Vcode = %d\r\n", int(audioRc), int(videoRc));
    return audioRc ? audioRc : videoRc;
  }
  uint32_t size = 0;
  // The size is refreshed only after a pass without underflow or overflow; until the next such
  // pass the limit check works with the previous value.
  if (int32_t rc = writer_->GetSize(&size)) {
    EngineTrace(u"Get recorded size failed %d\r\n", int(rc));
    return rc;
  }
  recordedSize_ = size;
  pending_ = nullptr;
  return 0;
}

// The clock stops before the devices, so the time they take to pause does not count as recorded
// time. The camera is not paused if pausing the sound failed, yet the state still moves on and the
// error is returned.
int32_t CTavoRecorder::PauseStep() {
  EngineTrace(u"DoPause\r\n");
  clock_.Pause();
  int32_t rc = 0;
  if (mgr_->carriesAudio() && audio_) {
    if ((rc = audio_->Pause()) != 0)
      EngineTrace(
          u"CTavoRecorder::DoPause , try to pause the audio recorder error , code is %d\r\n",
          int(rc));
  }
  if (rc == 0 && mgr_->carriesVideo() && camera_) {
    if ((rc = camera_->PauseCapture()) != 0)
      EngineTrace(u"CTavoRecorder::DoPause , try to pause the video stream error , code is %d\r\n",
                  int(rc));
  }
  if (RecorderStatusSink* sink = sink_) sink->Paused();
  // The pause is told before the request returns.
  current_ = requested_.load();
  Report();
  SetCurrent(requested_);
  return rc;
}

// Stops the devices first so that no new data arrives, then drains the sound, and closes the
// writer last. Device errors are only traced: the file has to be finished regardless.
int32_t CTavoRecorder::StopStep() {
  EngineTrace(u"DoStop\r\n");
  if (audio_) {
    if (int32_t rc = audio_->Stop())
      EngineTrace(u"CTavoRecorder::DoStop, try to stop the audio recorder error, code is %d\r\n",
                  int(rc));
  }
  if (camera_ && videoOn_) {
    if (int32_t rc = camera_->StopCapture())
      EngineTrace(u"CTavoRecorder::DoStop, try to stop the camera error, code is %d\r\n", int(rc));
  }
  pending_ = nullptr;
  if (mgr_ && started_) {
    // What the pool still holds is written out, not dropped (unless the
    // file is at its size limit).
    int32_t rc = lastResult_ == kRecLimitReached ? kRecLimitReached : 0;
    // At most kBuffers writes, so a manager whose filled count does not fall cannot hold up the
    // stop.
    for (int i = 0; i < MISMgr::kBuffers && rc == 0 && mgr_->FilledCount() > 0; ++i)
      rc = mgr_->WriteAudio(true, audioOn_);
    // The sound of the last part chunk goes in too, completed with
    // silence: the clip's sound lasts at least as long as its pictures.
    const uint32_t one = 1;
    if ((rc == 0 || rc == kRecAudioUnderflow) && mgr_->carriesAudio() && audioOn_)
      rc = writer_->SetProperty(kPropFinishSound, &one);
    if (rc && rc != kRecAudioUnderflow && rc != kRecLimitReached)
      EngineTrace(u"CTavoRecorder::DoStop, flush remaining data error, code is %d\r\n", int(rc));
    mgr_->Stop();
  }
  clock_.Pause();
  // The audio input was initialized with the manager's pointer, so it is deleted before the
  // manager.
  delete audio_;
  audio_ = nullptr;
  delete mgr_;
  mgr_ = nullptr;
  if (writer_) {
    // The file's own end decides what the recording was: a file that could
    // not be finished is a failure whatever came before.
    const int32_t closed = writer_->Close();
    const int32_t before = lastResult_;
    // A limit that was reached is a normal end, not an earlier failure. If the start failed with
    // kRecNoCamera and the writer then answers kRecNothingRecorded, the camera error is kept, as
    // it is the cause.
    const bool failedBefore = before != 0 && before != kRecLimitReached;
    if (closed != 0 && closed != kRecMissingObject &&
        !(closed == kRecNothingRecorded && failedBefore))
      lastResult_ = closed;
    writer_ = nullptr;
  }
  // The end is told before the request returns.
  current_ = requested_.load();
  Report();
  SetCurrent(requested_);
  frameRate_ = -1;
  recordedSize_ = 0;
  frames_ = 0;
  rateRefCount_ = 0, rateRefTime_ = 0;
  started_ = false;
  pending_ = nullptr;
  // Cleared only after Report, so the final status still carries the last time and size.
  status_ = RecorderStatus{};
  info_ = FrameInfo{};
  return 0;
}

// Runs on the worker, except for the call from Open. A callback must therefore not call Record,
// Pause, Stop or Close from there: they would wait for the very thread they are on. Time and size
// are updated only in state 2; other states repeat the last values.
void CTavoRecorder::Report() {
  if (!callback_) return;
  status_.state = uint32_t(current_.load());
  status_.result = uint32_t(lastResult_.load());
  if (current_ == 2) {
    const uint32_t t = clock_.Read();
    // Reported time never runs backwards within one Open; a reading below the last one sends no
    // report.
    if (t < lastReported_) return;
    lastReported_ = t;
    status_.time = t;
    status_.zero = 0;
    status_.size = recordedSize_;
  }
  callback_(&status_, user_);
}

}  // namespace camrec
