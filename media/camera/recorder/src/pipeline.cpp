// The recording pipeline, which splits the recording parameters into the
// engine's records and owns the stream writer, the recorder and the camera
// object; the recorder component over it; and the bench report.
#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "camera/reccomponent.h"
#include "camera/recengine.h"
#include "ce/wstr.h"
#include "media/sysfile.h"

namespace camrec {

namespace {

// Writes the UTF-16 units as they are, two bytes each. If the file cannot be opened the text is
// dropped without an error.
void AppendBench(const std::u16string& text) {
  if (SysFile* f = SysFileOpen(kBenchFile, 3)) {
    SysFileWrite(f, text.data(), int32_t(text.size() * sizeof(char16_t)));
    SysFileClose(f);
  }
}

// Takes the bytes from the highest down. A zero code gives four null characters, which print as an
// empty string because the report passes c_str().
std::u16string Code(uint32_t c) {
  std::u16string s;
  for (int i = 3; i >= 0; --i) s.push_back(char16_t((c >> (8 * i)) & 0xFF));
  return s;
}

// A slot with nothing measured gives a zero divisor, and the figure is then 0.
uint32_t Per(uint64_t a, uint64_t b) { return b ? uint32_t(a / b) : 0; }

}  // namespace

// Works from its arguments alone. Slot counts have different units: slot 4 counts PCM bytes, slots
// 5 and 7 count frames. The recorded duration d, in milliseconds, is found first, and the cost
// figures are then milliseconds of work per second recorded.
std::u16string BenchReportText(const VideoParams& v, const AudioParams& a,
                               const EngineStatsRequest& t) {
  const auto& s = t.slot;
  uint64_t d = 0;
  const uint64_t pcmPerSecond = uint64_t(a.bits / 8) * a.channels * a.sampleRate;
  // Sound gives the duration if there was any, otherwise the encoded frames do. At 16 bits, mono,
  // 8000 Hz a second is 16000 bytes, so 40000 bytes give 2 * 1000 + 500 = 2500 ms.
  if (s[4].count && pcmPerSecond)
    d = uint64_t(s[4].count) / pcmPerSecond * 1000 +
        uint64_t(s[4].count) % pcmPerSecond * 1000 / pcmPerSecond;
  else if (s[5].count && v.frameRate)
    d = uint64_t(s[5].count) * 1000 / v.frameRate;
  else
    d = s[0].count;
  // For example, 50 ms of file work over a duration of 2500 ms is 20 ms per second.
  const uint32_t file = Per((uint64_t(s[0].ms) + s[1].ms) * 1000, d);
  const uint32_t audioIo = Per(uint64_t(s[0].ms) * 1000, d);
  const uint32_t audioEnc = Per(uint64_t(s[4].ms) * 1000, d);
  const uint32_t audioPp = Per(uint64_t(s[2].ms) * 1000, d);
  // Kept in tenths so one decimal can be printed: 75 frames in 3000 ms give 250, shown as 25.0.
  const uint32_t encodeFps = Per(uint64_t(s[5].count) * 10000, s[5].ms);
  uint32_t skip = 0;
  if (s[5].count) {
    // The cost of one frame, encode plus capture, in hundredths of a millisecond. At 10 ms and 5
    // ms it is 1500; with 900 ms of each second left over, skip is 900 * 1000 / 1500 = 600,
    // printed as 60.0.
    const uint64_t denom =
        Per(uint64_t(s[5].ms) * 100, s[5].count) + Per(uint64_t(s[7].ms) * 100, s[7].count);
    // Signed, because file and sound work can exceed a second per second; the result is then 0
    // instead of a huge unsigned number.
    const int64_t budget = int64_t(1000) - file - audioEnc - audioPp;
    skip = denom && budget > 0 ? uint32_t(uint64_t(budget) * 1000 / denom) : 0;
  }
  std::u16string r;
  r += ce::format(u"video:%s,%dX%d, audio:%s,channel[%d],bitpersample[%d],SampleRate[%d]\r\n",
                  Code(v.codec).c_str(), int(v.width), int(v.height), Code(a.codec).c_str(),
                  int(a.channels), int(a.bits), int(a.sampleRate));
  r += ce::format(u"1.File IO Perf(ms/s):%d\r\n", int(file));
  r += ce::format(u"\t1.1 Audio IO Perf(ms/s):%d\r\n", int(audioIo));
  r += ce::format(u"\t1.2 Video IO Perf(ms/s):%d\r\n", int(file - audioIo));
  r += ce::format(u"2.Frames (Encode/Capture):%d/%d\r\n", int(s[5].count), int(s[7].count));
  r += ce::format(u"3.Video Encode(FPS):%d.%d\r\n", int(encodeFps / 10), int(encodeFps % 10));
  r += ce::format(u"4.Video Capture(FPS):%d\r\n", int(Per(uint64_t(s[7].count) * 1000, s[7].ms)));
  r += ce::format(u"\t4.1 Video PP(FPS):%d\r\n", int(Per(uint64_t(s[3].count) * 1000, s[3].ms)));
  r += ce::format(u"5.Audio Dec Perf.(ms/s):%d\r\n", int(audioEnc));
  r += ce::format(u"6.Audio PP Perf.(ms/s):%d\r\n", int(audioPp));
  r += ce::format(u"7.We can record without skip(fps):%d.%d\r\n\r\n", int(skip / 10),
                  int(skip % 10));
  return r;
}

// Divides one request into the records for the writer, the video and the sound. The rate is in
// thousandths of a frame per second: 15000 becomes a frame time of 66 ms in the file record and a
// rate of 15 in the video record. All three records are overwritten even when a codec is then
// refused.
int32_t SplitRecordParams(const RecordParams& p, FileParams* f, VideoParams* v, AudioParams* a) {
  static const uint32_t kContainers[9] = {
    0,
    FourCC("mp4 "),
    FourCC("3gp "),
    FourCC("3g2 "),
    FourCC("amr "),
    FourCC("aac "),
    FourCC("3gp "),
#if TREK_VOXCAP_BUILD
    0,
#else
    FourCC("qcp "),
#endif
    FourCC("wav ")
  };
  static const uint32_t kVideo[4] = {0, 0, FourCC("m4vs"), FourCC("263 ")};
  static const uint32_t kAudio[7] = {
      0, 0, FourCC("amrn"), FourCC("qcp "), FourCC("aac "), FourCC("imaa"), FourCC("pcm ")};
  // Codec numbers 0 and 1 both mean that the stream is absent.
  const uint32_t hasAudio = p.audioCodec > 1, hasVideo = p.videoCodec > 1;
  *f = FileParams{
      p.container < 9 ? kContainers[p.container] : 0,  p.maxDuration, p.width,  p.height, p.bitRate,
      p.frameRate1000 ? 1000000 / p.frameRate1000 : 0, hasAudio,      hasVideo, 0};
  *v = VideoParams{};
  *a = AudioParams{};
  if (hasVideo) {
    // Tested before kVideo is indexed, as it has four entries.
    if (p.videoCodec > 3) return kRecCodecUnsupported;
    *v = VideoParams{kVideo[p.videoCodec],   p.maxDuration, p.width, p.height,
                     p.frameRate1000 / 1000, p.bitRate,     0};
  }
  if (hasAudio) {
    if (p.audioCodec > 6) return 1;
    const uint32_t codec = kAudio[p.audioCodec];
    // These two codecs are given 8000 Hz and the others 16000; the sound is 16-bit mono in either
    // case.
    const bool narrow = codec == FourCC("amrn") || codec == FourCC("qcp ");
    *a = AudioParams{codec, p.maxDuration, 1, 16, 0, narrow ? 8000u : 16000u, p.bitRate, 32};
  }
  return 0;
}

// ---- CRecordPipeline -----------------------------------------------------------------

CRecordPipeline::~CRecordPipeline() {
  // The recorder borrows the camera, so the recording has to go first.
  DestroyRecording();
  if (camera_) DestroyEngineObject(FourCC("camr"), 0, camera_);
}

// The recorder was opened on the writer, so it is deleted before the writer. Calling this with
// nothing open does no harm, as both pointers are tested or null.
void CRecordPipeline::DestroyRecording() {
  delete recorder_;
  recorder_ = nullptr;
  if (writer_) {
    DestroyEngineObject(FourCC("mips"), 0, writer_);
    writer_ = nullptr;
  }
}

// Replaces any recording still held. On success both writer_ and recorder_ exist; on failure
// neither does, and Record, Pause and Stop then return kRecNotReady.
int32_t CRecordPipeline::Open(const WCHAR* path) {
  DestroyRecording();
#if !TREK_VOXCAP_BUILD
  if (path && SysFileExists(kBenchFile)) AppendBench(std::u16string(path) + u"\r\n");
#endif
  CEngineObject* o = nullptr;
  if (CreateEngineObject(FourCC("mips"), 0, &o) != 0 || !o) return kRecNoStreamWriter;
  writer_ = static_cast<CMisWriter*>(o);
  // File parameters set before Open were only stored, and the writer receives them here, ahead of
  // its own Open.
  if (haveFile_) writer_->SetFileParam(&file_);
  int32_t rc = writer_->Open(path);
  // A file with video needs the camera first, so kPropVideoOn has to be set before Open.
  if (rc == 0 && file_.hasVideo && !camera_) rc = kRecMissingObject;
  if (rc == 0) {
    recorder_ = new (std::nothrow) CTavoRecorder;
    if (!recorder_) rc = kRecNoMemory;
  }
  if (rc == 0) {
    // The camera, the callback and the video switch are all handed over before the recorder opens.
    if (camera_) recorder_->SetCamera(camera_);
    recorder_->SetCallback(callback_, user_);
    if (camera_) {
      const uint32_t on = 1;
      recorder_->SetProperty(kPropVideoOn, &on);
    }
    rc = recorder_->Open(writer_);
  }
  if (rc != 0) {
    // The recorder goes while the writer is still open, then the writer is closed and destroyed.
    delete recorder_;
    recorder_ = nullptr;
    if (writer_) writer_->Close();
    DestroyRecording();
  }
  return rc;
}

// Forgets the sound, video, capture and preview records but keeps file_, the callback and the
// camera, so a preview can outlast a recording. With nothing open it returns early and clears
// nothing.
int32_t CRecordPipeline::Close() {
  if (!recorder_ || !writer_) return kRecNotReady;
  audio_ = AudioParams{};
  video_ = VideoParams{};
  std::memset(capture_, 0, sizeof capture_);
  preview_ = PreviewRecord{};
  DestroyRecording();
  return 0;
}

// Before Open this just stores the record and returns 0. With a writer present it also updates the
// camera and the writer.
int32_t CRecordPipeline::SetFileParam(const FileParams* p) {
  if (!p) return kRecBadArg;
  file_ = *p;
  haveFile_ = true;
  if (!writer_) return 0;
  if (camera_ && p->frameMs) {
    // Turns the frame time back into a rate: 66 ms gives 1000 / 66 = 15 frames a second.
    const uint32_t size[3] = {p->width, p->height, 1000 / p->frameMs};
    camera_->SetCamParam(size);
  }
  return writer_->SetFileParam(&file_);
}

int32_t CRecordPipeline::SetAudioParam(const AudioParams* p) {
  if (!p) return kRecBadArg;
  audio_ = *p;
  // The writer exists only after Open, so sound parameters must follow it.
  if (!writer_) return kRecNotReady;
  if (int32_t rc = writer_->SetAudioParam(&audio_)) return rc;
  if (audio_.codec == FourCC("amrn")) {
    // 200 ms is ten AMR frames of 20 ms.
    const uint32_t ms = 200;
    writer_->SetProperty(kPropAmrMsPerSample, &ms);
  }
  return 0;
}

int32_t CRecordPipeline::SetVideoParam(const VideoParams* p) {
  if (!p) return kRecBadArg;
  video_ = *p;
  // Needs both Open and a camera. The writer is asked first, so if it refuses, the recorder and
  // the camera keep their old settings.
  if (!writer_ || !camera_) return kRecNotReady;
  if (int32_t rc = writer_->SetVideoParam(&video_)) return rc;
  if (recorder_) recorder_->SetFrameRate(int32_t(video_.frameRate));
  // Points at the member and not at the caller's record, so the address stays valid as long as the
  // pipeline does.
  CameraProperty prop{5, reinterpret_cast<uintptr_t>(&video_), 0, 0};
  return camera_->SetProperty(&prop);
}

// Stored as well as passed on, because each Open makes a new recorder that must be given it again.
void CRecordPipeline::SetCallback(RecorderCallback callback, void* user) {
  callback_ = callback;
  user_ = user;
  if (recorder_) recorder_->SetCallback(callback, user);
}

int32_t CRecordPipeline::Record() {
  if (!recorder_ || !writer_) return kRecNotReady;
  // The presence of the bench file switches measuring on, and the settings reach all three objects
  // before recording starts. A resumed recording comes through here too.
  if (SysFileExists(kBenchFile)) {
    stats_[0] = 4, stats_[1] = 0;
    writer_->SetProperty(kPropStatsSettings, stats_);
    recorder_->SetProperty(kPropStatsSettings, stats_);
    if (camera_) {
      CameraProperty prop{kPropStatsSettings, reinterpret_cast<uintptr_t>(stats_), 0, 0};
      camera_->SetProperty(&prop);
    }
  }
  return recorder_->Record();
}

int32_t CRecordPipeline::Pause() {
  if (!recorder_ || !writer_) return kRecNotReady;
  return recorder_->Pause();
}

// Needs a writer, which Stop has tested. It reads video_ and audio_, so it must run before Close
// clears them.
void CRecordPipeline::BenchReport() {
  EngineStatsRequest totals{};
  writer_->GetProperty(kPropStatistics, &totals);
  if (camera_) camera_->StatsInto(&totals);
  AppendBench(BenchReportText(video_, audio_, totals));
}

int32_t CRecordPipeline::Stop() {
  if (!recorder_ || !writer_) return kRecNotReady;
  // The report is written before the recorder stops, and not at all if the recorder is already in
  // state 4.
  if (SysFileExists(kBenchFile) && recorder_->state() != 4) BenchReport();
  return recorder_->Stop();
}

int32_t CRecordPipeline::EnablePreview(int32_t on) {
  if (!camera_) return kRecNotReady;
  // The preview record is applied once for each camera, at the first enable. If the camera refuses
  // it the flag stays false, and the next call tries again.
  if (!previewApplied_) {
    if (int32_t rc = camera_->SetPreviewParam(&preview_)) return rc;
    previewApplied_ = true;
  }
  return camera_->EnablePreview(on);
}

// Named ids are handled first; the rest are routed by their top byte: 0x10 and 0x02 to the
// recorder, 0x03 to 0x06 and 0x11 to the writer.
int32_t CRecordPipeline::SetProperty(uint32_t id, const void* value) {
  switch (id) {
    case kPropStatsSettings: {
      if (!value) return kRecBadArg;
      SysMemCopy(stats_, value, sizeof stats_);
      if (writer_) writer_->SetProperty(id, value);
      if (recorder_) recorder_->SetProperty(id, value);
      if (camera_) {
        CameraProperty prop{id, reinterpret_cast<uintptr_t>(stats_), 0, 0};
        camera_->SetProperty(&prop);
      }
      return 0;
    }
    case kPropVideoOn: {
      // A null value means off. Switching on with a camera already present keeps that camera.
      const uint32_t on = value ? *static_cast<const uint32_t*>(value) : 0;
      if (on) {
        if (!camera_) {
          CEngineObject* o = nullptr;
          if (CreateEngineObject(FourCC("camr"), 0, &o) != 0 || !o) return kRecNoCamera;
          camera_ = static_cast<CCameraInput*>(o);
          previewApplied_ = false;
          // A nonzero first word means a capture size was stored before the camera existed, so it
          // is applied now.
          if (capture_[0]) camera_->SetCamParam(capture_);
        }
      } else if (camera_) {
        // The recorder borrows the camera: a recording ends before it goes.
        if (recorder_) {
          recorder_->Stop();
          DestroyRecording();
        }
        DestroyEngineObject(FourCC("camr"), 0, camera_);
        camera_ = nullptr;
      }
      if (recorder_) recorder_->SetProperty(id, &on);
      return 0;
    }
    case kPropCaptureSize:
      if (!value) return kRecBadArg;
      SysMemCopy(capture_, value, sizeof capture_);
      // Without a camera the size is only stored, to be applied when one is created.
      return camera_ ? camera_->SetCamParam(capture_) : 0;
    case kPropCameraRecord:
      // The camera's call takes a writable record, hence the cast. Without a camera the record is
      // not kept, yet the result is 0.
      return camera_ ? camera_->SetProperty(static_cast<CameraProperty*>(const_cast<void*>(value)))
                     : 0;
    case kPropPreview:
      if (!value) return kRecBadArg;
      preview_ = *static_cast<const PreviewRecord*>(value);
      return camera_ ? camera_->SetPreviewParam(&preview_) : 0;
    case kPropMaxSize:
      // The limit is held by the writer and not by the pipeline, so it can be set only after Open.
      if (!writer_) return kRecMissingObject;
      if (recorder_) recorder_->SetProperty(id, value);
      return writer_->SetProperty(id, value);
    default: break;
  }
  if ((id >> 24) == 0x10) return recorder_ ? recorder_->SetProperty(id, value) : kRecNotSupported;
  if ((id >> 24) == 0x02) {
    if (!recorder_) return kRecMissingObject;
    // The recorder's answer is dropped here, unlike for the 0x10 group above.
    recorder_->SetProperty(id, value);
    return 0;
  }
  if (id >= 0x03000000 && id <= 0x06FFFFFF)
    return writer_ ? writer_->SetProperty(id, value) : kRecMissingObject;
  if ((id >> 24) == 0x11) {
    // A new frame rate has to reach the recorder as well as the encoder behind the writer.
    if (id == kPropFrameRate && recorder_ && value)
      recorder_->SetFrameRate(*static_cast<const int32_t*>(value));
    return writer_ ? writer_->SetProperty(id, value) : kRecMissingObject;
  }
  return kRecNotSupported;
}

int32_t CRecordPipeline::GetProperty(uint32_t id, void* value) {
  if (id == kPropCameraRecord && camera_)
    return camera_->GetProperty(static_cast<CameraProperty*>(value));
  if (id == kPropStatistics) {
    auto* r = static_cast<EngineStatsRequest*>(value);
    if (!r) return kRecBadArg;
    // Writer and camera fill the same record, and either may be missing, so statistics can be read
    // without an open recording.
    if (writer_) writer_->GetProperty(id, r);
    if (camera_) camera_->StatsInto(r);
    return 0;
  }
  if (!writer_ || !recorder_) return kRecNotReady;
  if ((id >= 0x03000000 && id <= 0x06FFFFFF) || (id >> 24) == 0x11)
    return writer_->GetProperty(id, value);
  return kRecNotSupported;
}

// ---- the recorder component -------------------------------------------------------

namespace {

struct ComponentState {
  virtual ~ComponentState();
  DisplayRecord display{};
  void* user = nullptr;
  RecorderEventFn callback = nullptr;
  std::u16string path;
  CRecordPipeline* pipeline = nullptr;
  // Written by the translator on the recorder's thread.
  std::atomic<uint32_t> recordedSize{0};
  RecordParams params{};
  std::atomic<uint32_t> lastEventState{0};
  uint32_t previewShown = 0, previewStarted = 0, previewWithCamera = 0;
  int32_t rotation = 0;
  SysCompMgr* manager = nullptr;
  // Width, height and rate in thousandths: 15000 is 15 frames a second. Init loads them from the
  // manager and the destructor stores them back.
  uint32_t capture[3] = {0, 0, 15000};
  uint32_t further[5] = {};
  uint32_t maxSize = 0;  // as the writer is given it
};

// The base comes first, so a pointer to this object also serves as a pointer to its SysComponent.
struct Component {
  SysComponent base;
  ComponentState* state;
};

constexpr uint32_t kPropFrameRateKey = 0x91080510, kPropWidthKey = 0x91080511,
                   kPropHeightKey = 0x91080512, kPropFurtherKey = 0x91080502,
                   kPropRotationKey = 0x91080507;

// Settings go back to the manager under the keys Init reads. The pipeline is stopped and destroyed
// in the body, while the members that Translate uses still exist.
ComponentState::~ComponentState() {
  if (manager) {
    SysCompMgrSetProp(manager, kPropFrameRateKey, &capture[2], 4);
    SysCompMgrSetProp(manager, kPropWidthKey, &capture[0], 4);
    SysCompMgrSetProp(manager, kPropHeightKey, &capture[1], 4);
    for (uint32_t i = 0; i < 5; ++i)
      SysCompMgrSetProp(manager, kPropFurtherKey + i, &further[i], 4);
    SysCompMgrSetProp(manager, kPropRotationKey, &rotation, 4);
  }
  if (pipeline) {
    pipeline->Stop();
    pipeline->Close();
    DestroyEngineObject(FourCC("recd"), 0, pipeline);
  }
}

ComponentState* StateOf(void* o) { return o ? static_cast<Component*>(o)->state : nullptr; }
int32_t Mapped(int32_t rc) { return MapComponentResult(rc); }

// Width and height come from params, so the event carries the size last given to Record or to
// SetParam type 6.
void Emit(ComponentState* s, uint32_t state, uint32_t time, uint32_t finalTime, uint32_t result) {
  if (!s->callback) return;
  RecorderEvent e{state, time, finalTime, result, {0, 0, 0}, s->params.width, s->params.height};
  s->callback(&e, s->user);
}

// Turns the recorder's state into the component's: 1 and 2 become 2, 3 stays 3, 4 becomes 1 and
// others 0. Reaching the limit has its own event code and skips the result mapping. The final time
// is filled only for state 4.
int32_t Translate(const RecorderStatus* st, void* user) {
  auto* s = static_cast<ComponentState*>(user);
  uint32_t state = 0;
  switch (st->state) {
    case 1:
    case 2: state = 2; break;
    case 3: state = 3; break;
    case 4: state = 1; break;
    default: state = 0; break;
  }
  s->lastEventState = state;
  const uint32_t result = st->result == uint32_t(kRecLimitReached)
                              ? uint32_t(kRecLimitEvent)
                              : uint32_t(Mapped(int32_t(st->result)));
  s->recordedSize = st->size;
  Emit(s, state, st->time, st->state == 4 ? st->time : 0, result);
  return 0;
}

int32_t Init(void* o, const void* configuration) {
  ComponentState* s = StateOf(o);
  const auto* init = static_cast<const RecorderInitRecord*>(configuration);
  if (!s || !init) return kRecBadArg;
  s->callback = init->callback, s->user = init->user;
  if (s->manager) {
    SysCompMgrGetProp(s->manager, kPropFrameRateKey, &s->capture[2], 4);
    SysCompMgrGetProp(s->manager, kPropWidthKey, &s->capture[0], 4);
    SysCompMgrGetProp(s->manager, kPropHeightKey, &s->capture[1], 4);
    for (uint32_t i = 0; i < 5; ++i)
      SysCompMgrGetProp(s->manager, kPropFurtherKey + i, &s->further[i], 4);
    SysCompMgrGetProp(s->manager, kPropRotationKey, &s->rotation, 4);
  }
  // Init may run again, so an earlier pipeline is destroyed first. If the new one cannot be made
  // the pointer stays null, and calls that need it return kRecBadArg.
  if (s->pipeline) DestroyEngineObject(FourCC("recd"), 0, s->pipeline);
  s->pipeline = nullptr;
  CEngineObject* p = nullptr;
  if (int32_t rc = CreateEngineObject(FourCC("recd"), 0, &p)) return Mapped(rc);
  s->pipeline = static_cast<CRecordPipeline*>(p);
  // The state is passed as a bare pointer, so it has to outlive the pipeline; its destructor sees
  // to that.
  s->pipeline->SetCallback(&Translate, s);
  return 0;
}

int32_t GetClassId(void* o, uint32_t* id) {
  if (!o || !id) return kRecBadArg;
  *id = kClassRecorder;
  return 0;
}

// Each output is optional, and a null one is skipped.
int32_t GetVersion(void* o, int32_t* major, int32_t* minor, int32_t* build, WCHAR* text,
                   int32_t length) {
  if (!o) return kRecBadArg;
  if (major) *major = 1;
  if (minor) *minor = 0;
  if (build) *build = 1;
  if (text) return SysFormatVersion(1, 0, 1, u"1_12082005", text, length);
  return 0;
}

int32_t None(void*) { return 0; }

int32_t ApplyDisplay(ComponentState* s) {
  PreviewRecord p{};
  p.window = s->display.window;
  // A rectangle with no width or no height is empty. Each empty one takes the other's values, so
  // with first all zero and second {0, 0, 176, 144} both end as the second.
  auto empty = [](const int32_t* r) { return r[0] == r[2] || r[1] == r[3]; };
  std::memcpy(p.first, s->display.first, sizeof p.first);
  std::memcpy(p.second, s->display.second, sizeof p.second);
  if (empty(p.first)) std::memcpy(p.first, p.second, sizeof p.first);
  if (empty(p.second)) std::memcpy(p.second, p.first, sizeof p.second);
  p.rotation = s->rotation;
  return s->pipeline->SetProperty(kPropPreview, &p);
}

// Callers reach these by position, so the order must not change. The casts hide the signatures
// from the compiler, so each function has to keep the one its slot is called with.
const SysEntry kTable[19] = {
    reinterpret_cast<SysEntry>(&Init),
    reinterpret_cast<SysEntry>(&rc::Release),
    reinterpret_cast<SysEntry>(&GetClassId),
    reinterpret_cast<SysEntry>(&GetVersion),
    reinterpret_cast<SysEntry>(&None),
    reinterpret_cast<SysEntry>(&None),
    reinterpret_cast<SysEntry>(&rc::GetInfo),
    reinterpret_cast<SysEntry>(&rc::SetDisplay),
    reinterpret_cast<SysEntry>(&None),
    reinterpret_cast<SysEntry>(&rc::StartPreview),
    reinterpret_cast<SysEntry>(&rc::StopPreview),
    reinterpret_cast<SysEntry>(&rc::Record),
    reinterpret_cast<SysEntry>(&rc::Pause),
    reinterpret_cast<SysEntry>(&rc::Resume),
    reinterpret_cast<SysEntry>(&rc::Stop),
    reinterpret_cast<SysEntry>(&rc::ShowPreview),
    reinterpret_cast<SysEntry>(&rc::HidePreview),
    reinterpret_cast<SysEntry>(&rc::SetParam),
    reinterpret_cast<SysEntry>(&rc::GetParam),
};

// Parameter types 0-4, 7, 8 to camera properties.
int32_t CameraPropertyOf(int32_t type) {
  // Type 2, for example, is property 8. Types 5 and 6 give -1 because SetParam and GetParam answer
  // them from the component's own state.
  static const int32_t kIds[9] = {0, 1, 8, 4, 2, -1, -1, 10, 11};
  return type >= 0 && type <= 8 ? kIds[type] : -1;
}

}  // namespace

// Makes the object without a pipeline, which Init adds. If the state cannot be allocated the
// component is freed, and object stays null.
int32_t RecorderComponentCreate(SysCompMgr* manager, void** object) {
  if (!object) return kRecBadArg;
  *object = nullptr;
  auto* c = new (std::nothrow) Component;
  if (!c) return kRecNoMemory;
  c->state = new (std::nothrow) ComponentState;
  if (!c->state) {
    delete c;
    return kRecNoMemory;
  }
  c->base.entries = kTable;
  c->base.manager = manager;
  c->state->manager = manager;
  *object = c;
  return 0;
}

namespace rc {

int32_t Release(void* o) {
  if (!o) return kRecBadArg;
  auto* c = static_cast<Component*>(o);
  // Deleting the state also stops a recording in progress and stores the settings.
  delete c->state;
  delete c;
  return 0;
}

int32_t GetInfo(void* o, uint32_t info[15]) {
  ComponentState* s = StateOf(o);
  if (!s || !info) return kRecBadArg;
  info[0] = s->recordedSize;
  // RecordParams fills words 1 to 10, so it has to stay ten words long or it would run into word
  // 11.
  std::memcpy(info + 1, &s->params, sizeof s->params);
  info[11] = s->lastEventState;
  info[12] = s->previewShown, info[13] = s->previewStarted, info[14] = s->previewWithCamera;
  return 0;
}

int32_t SetDisplay(void* o, const DisplayRecord* d) {
  ComponentState* s = StateOf(o);
  if (!s || !d) return kRecBadArg;
  // Kept even when no preview is running; StartPreview applies it later.
  s->display = *d;
  return s->previewStarted && s->pipeline ? Mapped(ApplyDisplay(s)) : 0;
}

int32_t StartPreview(void* o, int32_t withCamera) {
  ComponentState* s = StateOf(o);
  if (!s || !s->pipeline) return kRecBadArg;
  if (withCamera == 1) {
    const uint32_t on = 1, off = 0;
    // The camera has to exist before the display is applied, because without one the pipeline only
    // stores the preview record.
    if (int32_t rc = s->pipeline->SetProperty(kPropVideoOn, &on)) return Mapped(rc);
    if (ApplyDisplay(s) != 0) s->pipeline->SetProperty(kPropVideoOn, &off);
  }
  s->previewStarted = 1;
  s->previewWithCamera = uint32_t(withCamera);
  Emit(s, 1, 0, 0, 0);
  return 0;
}

int32_t StopPreview(void* o) {
  ComponentState* s = StateOf(o);
  if (!s || !s->pipeline) return kRecBadArg;
  const uint32_t off = 0;
  // Removing the camera also ends a recording in progress, since the pipeline stops the recorder
  // that borrows it. The flag is cleared and the event sent whatever the result.
  const int32_t rc = s->pipeline->SetProperty(kPropVideoOn, &off);
  s->previewStarted = 0;
  Emit(s, 0, 0, 0, 0);
  return Mapped(rc);
}

int32_t Record(void* o, const WCHAR* path, const RecordParams* p) {
  ComponentState* s = StateOf(o);
  if (!s || !s->pipeline || !path || !p) return kRecBadArg;
#if TREK_VOXCAP_BUILD
  // The frame duration divides by it; nothing changes for a refused record.
  if (p->frameRate1000 == 0) return kRecBadArg;
#endif
  s->params = *p;
  // Zero means no limit and is replaced by the largest value, so later comparisons need no special
  // case.
  if (s->params.maxDuration == 0) s->params.maxDuration = 0xFFFFFFFFu;
  if (s->params.maxSize == 0) s->params.maxSize = 0xFFFFFFFFu;
  // Chunk offsets are 32-bit: no size, "none" included, reaches 4 GiB.
  s->maxSize = s->params.maxSize < kMaxClipBytes ? s->params.maxSize : kMaxClipBytes;
  CRecordPipeline* pl = s->pipeline;
  // An earlier recording is ended first, which also leaves the pipeline without a writer, so
  // SetFileParam below only stores its record for Open.
  pl->Stop();
  pl->Close();
  FileParams f{};
  VideoParams v{};
  AudioParams a{};
  int32_t rc = SplitRecordParams(s->params, &f, &v, &a);
  const bool hasAudio = f.hasAudio != 0, hasVideo = f.hasVideo != 0;
#if TREK_VOXCAP_BUILD
  // An AMR file takes AMR sound only: any other is refused before a file
  // or a recorder exists, as a container this build cannot write is.
  if (rc == 0 && hasAudio && CMisWriter::ContainerFromPath(path) == FourCC("amr ") &&
      a.codec != FourCC("amrn") && a.codec != FourCC("amrw"))
    return Mapped(kRecNotSupported);
#endif
  if (rc == 0) rc = pl->SetFileParam(&f);
  s->path = path;
  if (rc == 0) rc = pl->Open(path);
  // The order matters from here: stream parameters and the size limit need the writer that Open
  // made. The first failure skips the remaining steps.
  if (rc == 0 && hasVideo) rc = pl->SetVideoParam(&v);
  if (rc == 0 && hasAudio) rc = pl->SetAudioParam(&a);
  if (rc == 0) rc = pl->SetProperty(kPropMaxSize, &s->maxSize);
  if (rc != 0) {
    pl->Close();
    return Mapped(rc);
  }
  return Mapped(pl->Record());
}

int32_t Pause(void* o) {
  ComponentState* s = StateOf(o);
  return s && s->pipeline ? Mapped(s->pipeline->Pause()) : kRecBadArg;
}

int32_t Resume(void* o) {
  ComponentState* s = StateOf(o);
  if (!s || !s->pipeline) return kRecBadArg;
  // Resuming is the pipeline's Record again. An empty path means nothing was ever recorded; after
  // Stop the path remains, and the pipeline itself answers kRecNotReady.
  return s->path.empty() ? kRecNotReady : Mapped(s->pipeline->Record());
}

int32_t Stop(void* o) {
  ComponentState* s = StateOf(o);
  if (!s || !s->pipeline) return kRecBadArg;
  // Stop comes before Close, which deletes the recorder. Both results are ignored, so stopping
  // with nothing open succeeds.
  s->pipeline->Stop();
  s->pipeline->Close();
  return 0;
}

int32_t ShowPreview(void* o) {
  ComponentState* s = StateOf(o);
  if (!s || !s->pipeline) return kRecBadArg;
  // Records what was asked for, even if the pipeline then refuses because there is no camera.
  s->previewShown = 1;
  return Mapped(s->pipeline->EnablePreview(1));
}

int32_t HidePreview(void* o) {
  ComponentState* s = StateOf(o);
  if (!s || !s->pipeline) return kRecBadArg;
  s->previewShown = 0;
  return Mapped(s->pipeline->EnablePreview(0));
}

int32_t SetParam(void* o, int32_t type, const void* value) {
  ComponentState* s = StateOf(o);
  if (!s || !s->pipeline || !value) return kRecBadArg;
  if (type == 5) {
    // Only stored here; the next time the display is applied it goes into the preview record.
    s->rotation = *static_cast<const int32_t*>(value);
    return 0;
  }
  if (type == 6) {
    const auto* r = static_cast<const uint32_t*>(value);
    // A zero rate is refused before anything changes.
    if (!r[2]) return kRecBadArg;
    std::memcpy(s->capture, r, sizeof s->capture);
    s->params.width = r[0], s->params.height = r[1], s->params.frameRate1000 = r[2];
    // The camera takes whole frames a second, so 15000 is sent as 15, while the state keeps the
    // thousandths.
    const uint32_t size[3] = {r[0], r[1], r[2] / 1000};
    return Mapped(s->pipeline->SetProperty(kPropCaptureSize, size));
  }
  CameraProperty prop{type == 9 ? kPropDriverHandle : uint32_t(type),
                      uintptr_t(*static_cast<const uint32_t*>(value)), 0, 0};
  // Types up to 8 are translated, 9 is the driver handle, and higher ones go to the camera as they
  // are.
  if (type != 9 && type <= 8) prop.id = uint32_t(CameraPropertyOf(type));
  return Mapped(s->pipeline->SetProperty(kPropCameraRecord, &prop));
}

int32_t GetParam(void* o, int32_t type, uintptr_t* a, uintptr_t* b, uintptr_t* c) {
  ComponentState* s = StateOf(o);
  if (!s || !s->pipeline || !a) return kRecBadArg;
  // Types 5 and 6 are answered from the component's state, so they work without a camera. The
  // outputs b and c may be null.
  if (type == 5) return *a = uintptr_t(s->rotation), 0;
  if (type == 6) {
    *a = s->capture[0];
    if (b) *b = s->capture[1];
    if (c) *c = s->capture[2];
    return 0;
  }
  // Types 7 and 8 can be set but not read.
  if (type == 7 || type == 8 || type > 9 || type < 0) return kRecBadArg;
  CameraProperty prop{type == 9 ? kPropDriverHandle : uint32_t(CameraPropertyOf(type)), 0, 0, 0};
  const int32_t rc = s->pipeline->GetProperty(kPropCameraRecord, &prop);
  // The outputs are written only on success, so a failed read leaves the caller's values alone.
  if (rc == 0) {
    *a = prop.value;
    if (b) *b = prop.word2;
    if (c) *c = prop.word3;
  }
  return Mapped(rc);
}

}  // namespace rc

}  // namespace camrec
