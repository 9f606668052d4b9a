// The recording engine's working objects: the camera object over the
// camera driver, the audio input over wave in, the stream writer with its
// file writers (MP4/3GP through Mp4Mux, AMR files), the muxer manager with
// its pool of sound buffers, the media clock, the recorder thread and the
// recording pipeline that joins them for the recorder component.
//
// Threads: the recorder's requests come from the UI thread and block until
// its worker has carried them out; the worker runs every step; the wave-in
// device thread fills the manager's pool and sets the clock. The clock and
// the pool have locks of their own; the recorder's states are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/engine.h"
#include "ce/mmsystem.h"
#include "lenscam.h"
#include "media/sys.h"

struct Mp4Mux;
struct Mp4TextInfo;
struct Mp4TextAttributes;

namespace camrec {

// Further result code: a recording stopped before its first sample; the
// empty file was removed.
constexpr int32_t kRecNothingRecorded = 0x3037;
// Event result of a recording that a duration or size limit ended.
constexpr int32_t kRecLimitEvent = 0x80001;
// Clips stay below 4 GiB: the files' chunk offsets are 32-bit, and the
// size checks leave room for the movie box written at close.
constexpr uint32_t kMaxClipBytes = 0xFF000000u;

enum : uint32_t {
  kPropPreview = 0x2000001,
  kPropMaxSize = 0x2000002,
  kPropAudioOn = 0x2000003,
  kPropVideoOn = 0x2000004,
  kPropAudioFrameSize = 0x3000003,
  kPropFileParams = 0x3000005,
  kPropAudioRecord = 0x3000006,
  kPropAmrMsPerSample = 0x5000014,
  kPropLoopHook = 0x5000015,   // a file writer's RecorderLoopHook
  kPropTextTrack = 0x5000065,  // the MP4 writer's CTextTrack*
  kPropCaptureSize = 0x10000001,
  kPropCameraRecord = 0x10000002,
  kPropAudioBufferSize = 0x800001,
  kPropAudioInputFormat = 0x800003,
  kPropVideoInputFormat = 0x800004,
  kPropDriverHandle = 0x80000B,
  kPropPrepareEncoders = 0x80000C,
  // The sound kept for a part chunk is written, the chunk completed with
  // silence (at the end of a recording).
  kPropFinishSound = 0x80000D,
};

// Statistics of property 14 across objects: one slot per id 0..8 (0 sound
// written, 1 video written, 2/3 pre-processing, 4 sound encoded, 5 video
// encoded, 7 frames captured).
struct EngineStatsRequest {
  EngineStatsSlot slot[9];
};

// ---- records -----------------------------------------------------------------
struct FileParams {  // nine words
  uint32_t container, maxDuration, width, height, bitRate, frameMs, hasAudio, hasVideo, zero;
};
struct VideoParams {  // seven words
  uint32_t codec, maxDuration, width, height, frameRate, bitRate, zero;
};
struct AudioParams {  // eight words
  uint32_t codec, maxDuration, channels, bits, word4, sampleRate, bitRate, word7;
};
struct FrameInfo {  // five words
  uint32_t width, height, length, format, zero;
};
// {id, value, word, word}; the value is pointer-sized, as some carry one.
struct CameraProperty {
  uint32_t id;
  uintptr_t value;
  uint32_t word2, word3;
};
struct PreviewRecord {  // ten words
  uint32_t window;
  int32_t first[4], second[4];
  int32_t rotation;
};
struct VideoFormatRecord {  // seven words
  uint32_t pixelFormat, word1, width, height, frameRate, word5, word6;
};

// ---- the media clock -----------------------------------------------------------
class CMediaClock {
 public:
  CMediaClock();
  ~CMediaClock();
  void Reset();
  void Start(uint32_t value, bool paused);
  void Pause();
  void Resume();
  uint32_t Read();
  void SetTime(uint32_t value);

 private:
  uint32_t start_ = 0, time_ = 0, lastTick_ = 0;
  bool paused_ = false, running_ = false;
  SysMutex lock_;
};

// ---- the camera object ('camr') ----------------------------------------------------
class CCameraInput : public CEngineObject {
 public:
  ~CCameraInput() override;
  uint32_t GetType() const override { return FourCC("camr"); }
  int32_t Open();
  int32_t Close();
  int32_t SetCamParam(const uint32_t size[3]);  // width, height, frame rate
  int32_t SetPreviewParam(const PreviewRecord* preview);
  int32_t SetProperty(CameraProperty* record);
  int32_t GetProperty(CameraProperty* record);
  int32_t EnablePreview(int32_t on);
  int32_t StartCapture();
  int32_t PauseCapture();
  int32_t StopCapture();
  // Hands out the driver's frame (held until the next call): 0 with data
  // null when no frame is due, 0x6006 when the driver has none.
  int32_t CaptureFrame(const uint8_t** data, FrameInfo* info, uint32_t* stamp);
  void SetClock(CMediaClock* clock) { clock_ = clock; }
  CamHandle handle() const { return handle_; }
  int32_t StatsInto(EngineStatsRequest* r) const;

 private:
  void ReleaseHeld();

  CamHandle handle_ = 0;
  uint32_t requested_[3] = {};
  int32_t deliveredWidth_ = 0, deliveredHeight_ = 0;
  uint32_t startTick_ = 0, pausedTotal_ = 0, pauseStart_ = 0;
  bool firstFrame_ = true, paused_ = false;
  CMediaClock* clock_ = nullptr;
  uint8_t* held_ = nullptr;
  uint32_t frameLength_ = 0;
  uint32_t deliveredCode_ = 0;
  uint32_t deliveredPixelFormat_ = 15;
  VideoFormatRecord format_{};
  EngineStats stats_;
};

// ---- audio input ---------------------------------------------------------------
class MISMgr;

// Wave-in device: two buffers queued in turn; every filled one is handed to
// the client callback (kind 2; 4 after Stop; 5 at close) on the device
// thread.
class CAudioInput {
 public:
  using Client = void (*)(const uint8_t* data, uint32_t length, int32_t kind, void* user);
  ~CAudioInput();
  // format: {delivery, channels, bits, word, rate bit}
  int32_t Open(const uint32_t format[5], uint32_t bufferSize, Client client, void* user);
  int32_t Close();
  int32_t Start();
  int32_t Pause();
  int32_t Stop();
  int32_t state() const { return state_.load(); }
  uint32_t totalMs() const { return totalMs_.load(); }

 private:
  static void CALLBACK_Device(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR);
  int32_t QueueNext();

  HWAVEIN wave_ = nullptr;
  WAVEHDR headers_[2] = {};
  uint32_t bytesPerSecond_ = 0;
  std::atomic<uint32_t> totalMs_{0};
  SysEvent idle_ = nullptr;
  std::atomic<bool> stopFlag_{true};
  std::atomic<int32_t> state_{5};
  int32_t next_ = 0;
  uint8_t* buffers_ = nullptr;
  uint32_t format_[5] = {};
  Client client_ = nullptr;
  void* user_ = nullptr;
  uint32_t bufferSize_ = 0;
};

// Negotiates the device format for the requested record, converts channels
// and cuts the sound into the manager's free buffers with time stamps; the
// clock follows the sound captured.
class PlatformAudiouInput {
 public:
  ~PlatformAudiouInput();
  int32_t Initialize(const AudioParams* record, MISMgr* manager, CMediaClock* clock);
  int32_t Close();
  int32_t Start();
  int32_t Pause();
  int32_t Stop();
  int32_t Query(uint32_t id, uint32_t* value);
  // Negotiation as a pure step: {delivery, channels, bits, 0, rate in Hz}.
  static void Negotiate(const AudioParams& request, uint32_t out[5]);
  static uint32_t BufferSizeFor(const uint32_t device[5]);
  const uint32_t* deviceFormat() const { return device_; }
  // The device callback's work, reachable for tests.
  int32_t OnData(const uint8_t* data, uint32_t length);

 private:
  static void Client(const uint8_t* data, uint32_t length, int32_t kind, void* user);
  int32_t DoAudioEditProcess(const uint8_t* data, uint32_t length);
  // The device's frames stretched to the requested rate into stretched_.
  void Stretch(const uint8_t* data, uint32_t length);

  CAudioInput* device_in_ = nullptr;
  CMediaClock* clock_ = nullptr;
  MISMgr* mgr_ = nullptr;
  uint32_t timeBase_ = 0;
  uint64_t totalBytes_ = 0;
  uint32_t device_[5] = {};  // delivery, channels, bits, word, rate
  AudioParams request_{};
  uint32_t deviceChannels_ = 0, requestedChannels_ = 0;
  // Where the next stretched frame falls, in 1/requested-rate device
  // frames after the last frame of the previous buffer, and that frame.
  std::vector<uint8_t> stretched_;
  uint64_t stretchPhase_ = 0;
  int32_t stretchLast_[2] = {};
  bool stretching_ = false;
};

// ---- file writers ('muxr') ----------------------------------------------------------

// What a file writer may want to hear of its recording: the recorder tells
// it when it opens over the writer, when it pauses and when it closes.
class RecorderStatusSink {
 public:
  virtual void Opened() = 0;
  virtual void Paused() = 0;
  virtual void Closed() = 0;

 protected:
  ~RecorderStatusSink() = default;
};

// Called with (0, user) at the top of every turn of the recorder's worker
// loop, when a file writer supplies one (property 0x5000015).
struct RecorderLoopHook {
  void (*fn)(uint32_t code, void* user);
  void* user;
};

// The MP4 writer's timed-text track, made once per writer and living as
// long as it: 2 for null arguments, 8 while no file is open, else the
// muxer's result mapped. The text info goes before the first sample.
class CTextTrack {
 public:
  // The writer's muxer and its count of samples written (a text sample
  // counts, so a clip of text alone is kept).
  CTextTrack(Mp4Mux* const* mux, uint32_t* samples) : mux_(mux), samples_(samples) {}
  virtual ~CTextTrack() = default;
  virtual int32_t SetTextInfo(const Mp4TextInfo* info);
  virtual int32_t WriteText(const WCHAR* text, int32_t length, uint32_t start, uint32_t duration,
                            const Mp4TextAttributes* attributes);

 private:
  Mp4Mux* const* mux_;
  uint32_t* samples_;
};

class CFileWriter : public CEngineObject {
 public:
  // The writer's status sink; the writers here have none (4).
  virtual int32_t GetStatusSink(RecorderStatusSink** out) {
    if (out) *out = nullptr;
    return kRecNotSupported;
  }
  virtual int32_t Create(const WCHAR* path) = 0;
  virtual int32_t Close() = 0;
  virtual int32_t SetFileParam(const FileParams* p) = 0;
  virtual int32_t SetVideoParam(const VideoParams* p) = 0;
  virtual int32_t SetAudioParam(const AudioParams* p) = 0;
  virtual int32_t WriteAudio(const uint8_t* data, int32_t length, uint32_t duration) = 0;
  virtual int32_t WriteVideo(const uint8_t* data, int32_t length, int32_t nonKey,
                             uint32_t stamp) = 0;
  virtual int32_t GetSize(uint32_t* size) = 0;
  virtual int32_t SetProperty(uint32_t id, const void* value) = 0;
  virtual int32_t GetProperty(uint32_t id, void* value) = 0;
};

class CAmrFileWriter : public CFileWriter {
 public:
  ~CAmrFileWriter() override;
  uint32_t GetType() const override { return FourCC("amr "); }
  int32_t Create(const WCHAR* path) override;
  int32_t Close() override;
  int32_t SetFileParam(const FileParams* p) override;
  int32_t SetVideoParam(const VideoParams*) override { return kRecNotSupported; }
  int32_t SetAudioParam(const AudioParams* p) override;
  int32_t WriteAudio(const uint8_t* data, int32_t length, uint32_t duration) override;
  int32_t WriteVideo(const uint8_t*, int32_t, int32_t, uint32_t) override {
    return kRecNotSupported;
  }
  int32_t GetSize(uint32_t* size) override;
  int32_t SetProperty(uint32_t id, const void* value) override;
  int32_t GetProperty(uint32_t id, void* value) override;

 private:
  SysFile* file_ = nullptr;
  WCHAR* path_ = nullptr;
  uint32_t size_ = 0;
  bool failed_ = false;
  EngineStats stats_;
};

class CMp4FileWriter : public CFileWriter {
 public:
  explicit CMp4FileWriter(uint32_t container) : container_(container) {}
  ~CMp4FileWriter() override;
  uint32_t GetType() const override { return container_; }
  int32_t Create(const WCHAR* path) override;
  int32_t Close() override;
  int32_t SetFileParam(const FileParams* p) override;
  int32_t SetVideoParam(const VideoParams* p) override;
  int32_t SetAudioParam(const AudioParams* p) override;
  int32_t WriteAudio(const uint8_t* data, int32_t length, uint32_t duration) override;
  int32_t WriteVideo(const uint8_t* data, int32_t length, int32_t nonKey, uint32_t stamp) override;
  int32_t GetSize(uint32_t* size) override;
  int32_t SetProperty(uint32_t id, const void* value) override;
  int32_t GetProperty(uint32_t id, void* value) override;

 private:
  uint32_t container_;
  Mp4Mux* mux_ = nullptr;
  CTextTrack* text_ = nullptr;
  WCHAR* path_ = nullptr;
  uint32_t samples_ = 0;
  EngineStats stats_;
};

// Muxer result to engine result.
int32_t MapMuxResult(int32_t code);

// ---- the stream writer ('mips') ------------------------------------------------------
class CMisWriter : public CEngineObject {
 public:
  ~CMisWriter() override;
  uint32_t GetType() const override { return FourCC("mips"); }
  int32_t Open(const WCHAR* path);
  int32_t Close();
  int32_t SetFileParam(const FileParams* p);
  int32_t SetVideoParam(VideoParams* p);
  int32_t SetAudioParam(AudioParams* p);
  int32_t WriteAudioData(const uint8_t* data, int32_t length, int32_t* consumed, uint32_t duration);
  int32_t WriteVideoFrame(const uint8_t* data, int32_t length, uint32_t stamp);
  int32_t GetSize(uint32_t* size);
  int32_t SetProperty(uint32_t id, const void* value);
  virtual int32_t GetProperty(uint32_t id, void* value);
  // The file writer's status sink (8 without a file writer).
  virtual int32_t GetStatusSink(RecorderStatusSink** out);
  uint32_t container() const { return container_; }
  // The container a path names ('mp4 ', '3gp ', ... or 0).
  static uint32_t ContainerFromPath(const WCHAR* path);
  // Key-frame test of a compressed frame: 1 key, 0 not, -1 refused (too
  // short to hold the bytes the test reads).
  static int32_t IsKeyFrame(uint32_t codec, const uint8_t* data, int32_t length);

 private:
  void ReleaseFile();
  int32_t PrepareEncoders();
  int32_t FinishSound();
  bool WouldPassLimit(int32_t length);

  CFileWriter* writer_ = nullptr;
  uint32_t container_ = 0;
  CEncoder* video_ = nullptr;
  CEncoder* audio_ = nullptr;
  uint32_t videoCodec_ = 0, audioCodec_ = 0;
  std::vector<uint8_t> videoOut_, audioOut_, staging_;
  uint32_t chunkBytes_ = 0, stagingFill_ = 0;
  double chunkMs_ = 0, carried_ = 0;
  FileParams file_{};
  AudioParams audioRec_{};
  VideoParams videoRec_{};
  uint32_t sizeLimit_ = 0xFFFFFFFFu;
  uint32_t videoInput_ = FourCC("y420"), audioInput_ = FourCC("pcm ");
  bool prepared_ = false;
  uint32_t outFrameBytes_ = 0, inFrameBytes_ = 0;
  uint32_t stats_[2] = {};  // given to the encoders when they are made
};

// ---- the muxer manager -----------------------------------------------------------
struct AudioBufferDesc {
  uint32_t length, stamp, duration;
  uint8_t* data;
  void* buffer;
};

class MISMgr {
 public:
  static constexpr int kBuffers = 20;
  explicit MISMgr(CMisWriter* writer) : writer_(writer) {}
  ~MISMgr();
  int32_t Start();
  int32_t Stop();
  int32_t WriteVideo(uint32_t stamp, const uint8_t* data, const FrameInfo* info);
  int32_t WriteAudio(bool drain, bool write);
  int32_t GetBufferState(int32_t* state);
  int32_t SetProperty(uint32_t id, const void* value);
  int32_t GetFreeBuffer(uint8_t** data, uint32_t* size);
  int32_t QueueFilled(uint8_t* data, uint32_t length, uint32_t stamp);
  bool carriesAudio() const { return carriesAudio_.load(); }
  bool carriesVideo() const { return carriesVideo_; }
  int32_t FilledCount();

 private:
  struct Buffer {
    AudioBufferDesc* desc = nullptr;
    uint8_t* raw = nullptr;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    int32_t uses = 0;
  };
  int32_t SetUpPool();

  CMisWriter* writer_;
  std::atomic<bool> running_{false};
  int32_t lastVideo_ = 0;
  std::atomic<int32_t> lastAudio_{0};
  std::vector<Buffer> pool_;
  std::vector<int> free_, filled_;  // indexes into pool_, reserved up front
  AudioBufferDesc* descs_ = nullptr;
  SysMutex lock_ = nullptr;
  std::atomic<bool> carriesAudio_{false};
  bool carriesVideo_ = false;
  uint32_t bufferSize_ = 0;
  uint32_t lastStamp_ = 0;
};

// ---- the recorder ------------------------------------------------------------------
struct RecorderStatus {  // five words
  uint32_t state, result, time, zero, size;
};
using RecorderCallback = int32_t (*)(const RecorderStatus* status, void* user);

class CTavoRecorder {
 public:
  CTavoRecorder();
  ~CTavoRecorder();
  int32_t Open(CMisWriter* writer);
  int32_t Close();
  int32_t Record();
  int32_t Pause();
  int32_t Stop();
  int32_t SetCamera(CCameraInput* camera);
  void SetCallback(RecorderCallback callback, void* user);
  int32_t SetProperty(uint32_t id, const void* value);
  int32_t GetProperty(uint32_t id, void* value);
  void SetFrameRate(int32_t rate);
  int32_t state() const { return current_.load(); }
  int32_t lastResult() const { return lastResult_.load(); }
  uint32_t frameCount() const { return frames_.load(); }
  CMediaClock& clock() { return clock_; }

 private:
  static DWORD WorkerEntry(void* self);
  void SetCurrent(int32_t state);
  void Nap(uint32_t ms);
  void WorkerLoop();
  int32_t Request(int32_t state);
  void EndWorker();
  int32_t RecordStep();
  int32_t StartStreams();
  int32_t CaptureOne();
  int32_t Flush();
  int32_t PauseStep();
  int32_t StopStep();
  void Report();
  bool TooEarly(uint32_t t) const;

  std::atomic<bool> quit_{false};
  SysThread thread_ = nullptr;
  SysEvent end_ = nullptr;
  CMisWriter* writer_ = nullptr;
  MISMgr* mgr_ = nullptr;
  PlatformAudiouInput* audio_ = nullptr;
  CMediaClock clock_;
  SysEvent step_ = nullptr;
  CCameraInput* camera_ = nullptr;
  RecorderCallback callback_ = nullptr;
  void* user_ = nullptr;
  RecorderStatus status_{};
  const uint8_t* pending_ = nullptr;
  FrameInfo info_{};
  std::atomic<int32_t> lastResult_{0};
  uint32_t recordedSize_ = 0;
  std::atomic<int32_t> current_{0}, requested_{0};
  std::atomic<bool> started_{false};
  std::atomic<uint32_t> frames_{0};
  std::atomic<int32_t> frameRate_{-1};
  std::atomic<uint32_t> rateRefTime_{0}, rateRefCount_{0};
  bool audioFull_ = false;
  uint32_t lastStamp_ = 0;
  std::atomic<bool> audioOn_{false}, videoOn_{false};
  std::atomic<uint32_t> maxDuration_{0xFFFFFFFFu}, maxSize_{0xFFFFFFFFu};
  uint32_t lastReported_ = 0;
  // Set by Open before the worker turns over them; Close clears the sink
  // once the stop is done and the hook once the worker has ended.
  std::atomic<RecorderStatusSink*> sink_{nullptr};
  std::atomic<void (*)(uint32_t, void*)> hookFn_{nullptr};
  std::atomic<void*> hookUser_{nullptr};
  SysEvent wake_ = nullptr;  // a request cuts the worker's sleeps short
  struct Handshake;
  Handshake* hs_;
};

// ---- the recording pipeline ('recd') -----------------------------------------------
class CRecordPipeline : public CEngineObject {
 public:
  ~CRecordPipeline() override;
  uint32_t GetType() const override { return FourCC("recd"); }
  int32_t Open(const WCHAR* path);
  int32_t Close();
  int32_t SetFileParam(const FileParams* p);
  int32_t SetAudioParam(const AudioParams* p);
  int32_t SetVideoParam(const VideoParams* p);
  void SetCallback(RecorderCallback callback, void* user);
  int32_t Record();
  int32_t Pause();
  int32_t Stop();
  int32_t EnablePreview(int32_t on);
  int32_t SetProperty(uint32_t id, const void* value);
  int32_t GetProperty(uint32_t id, void* value);
  CCameraInput* camera() const { return camera_; }
  CTavoRecorder* recorder() const { return recorder_; }

 private:
  void DestroyRecording();
  void BenchReport();

  CMisWriter* writer_ = nullptr;
  CTavoRecorder* recorder_ = nullptr;
  CCameraInput* camera_ = nullptr;
  RecorderCallback callback_ = nullptr;
  void* user_ = nullptr;
  FileParams file_{};
  bool haveFile_ = false;
  AudioParams audio_{};
  VideoParams video_{};
  uint32_t capture_[3] = {};
  PreviewRecord preview_{};
  bool previewApplied_ = false;
  uint32_t stats_[2] = {};
};

// The bench file: when it exists, statistics run and a report is appended.
constexpr const WCHAR* kBenchFile = u"\\sdmmc\\bench.txt";
// The report's lines for the totals (format only; the figures are timings).
std::u16string BenchReportText(const VideoParams& video, const AudioParams& audio,
                               const EngineStatsRequest& totals);

}  // namespace camrec
