// The recording engine's parts on their own: the camera object over the
// synthetic camera, the audio input's negotiation and its cutting of
// device sound into the muxer manager's buffers, the stream writer's
// container choice, key-frame test, sound chunks and size limit.
#include <cstring>
#include <fstream>

#include "camera/mp4mux.h"
#include "ce/synthcam.h"
#include "reckit.h"

namespace {

using namespace camrec;
using namespace rectest;
namespace sc = ce::synthcam;

// Matches the start of an entry, so a driver call is counted whatever arguments the log shows
// after its name.
int Count(const std::vector<std::string>& log, const std::string& call) {
  int n = 0;
  for (const std::string& l : log) n += l.rfind(call, 0) == 0;
  return n;
}

class CameraObject : public RecordingTest {};

TEST_F(CameraObject, FormatCallsRetriesAndSizes) {
  {
    // The inner block ends this camera before the cases below reset the synthetic driver.
    CCameraInput cam;
    const uint32_t size[3] = {320, 240, 15};
    ASSERT_EQ(cam.SetCamParam(size), 0);
    ASSERT_EQ(cam.SetCamParam(size), 0);
    EXPECT_EQ(Count(sc::call_log(), "CamSetFormat"), 1) << "the same size again calls nothing";
    EXPECT_EQ(cam.SetCamParam(nullptr), kRecBadArg);
    // One dimension of zero is enough for a refusal.
    const uint32_t zero[3] = {320, 0, 15};
    EXPECT_EQ(cam.SetCamParam(zero), kRecBadArg);
  }
  struct Case {
    const char* name;
    sc::Switches sw;
    uint32_t size[3];
    int32_t result;
  } const cases[] = {
      {"refused once, taken on retry", {.refuseOnce = true}, {160, 120, 15}, 0},
      {"refused always", {.refuseAlways = true}, {160, 120, 15}, kRecCaptureFormat},
      {"frames at another size", {.otherSize = true}, {160, 120, 15}, kRecNotSupported},
      {"no camera", {.openFails = true}, {160, 120, 15}, kRecCameraOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Switches and log go back to their defaults for each case, since a switch left on would spoil
    // the next one.
    sc::reset();
    sc::set_switches(c.sw);
    CCameraInput cam;
    EXPECT_EQ(cam.SetCamParam(c.size), c.result);
  }
}

TEST_F(CameraObject, PropertiesPreviewAndTheLentHandle) {
  CCameraInput cam;
  ASSERT_EQ(cam.Open(), 0);
  CameraProperty handle{kPropDriverHandle, 0, 0, 0};
  const size_t before = sc::call_log().size();
  ASSERT_EQ(cam.GetProperty(&handle), 0);
  EXPECT_EQ(handle.value, cam.handle());
  EXPECT_EQ(sc::call_log().size(), before) << "the handle is lent without a driver call";
  // Reading this property is answered by the object, but writing the same id goes through to the
  // driver, as the logged 4096 7 shows.
  CameraProperty set{kPropDriverHandle, 7, 0, 0};
  cam.SetProperty(&set);
  EXPECT_EQ(sc::call_log().back(), "CamSetParam 4096 7");
  CameraProperty unknown{3, 0, 0, 0};
  EXPECT_EQ(cam.GetProperty(&unknown), kRecCameraProperty);
  // A rotation of 45 is refused before the driver is called, so the log doesn't grow. With 90 the
  // same record goes through.
  PreviewRecord p{0, {0, 0, 240, 180}, {0, 0, 240, 180}, 45};
  const size_t calls = sc::call_log().size();
  EXPECT_EQ(cam.SetPreviewParam(&p), kRecBadArg);
  EXPECT_EQ(sc::call_log().size(), calls);
  p.rotation = 90;
  EXPECT_EQ(cam.SetPreviewParam(&p), 0);
  EXPECT_EQ(sc::call_log().back(), "CamSetPreview");
  cam.Close();
  EXPECT_EQ(cam.GetProperty(&handle), kRecBadArg) << "no handle, no properties";
}

TEST_F(CameraObject, StampsStartAtZeroAndLeaveThePausedTimeOut) {
  CCameraInput cam;
  const uint32_t size[3] = {160, 120, 15};
  ASSERT_EQ(cam.SetCamParam(size), 0);
  ASSERT_EQ(cam.StartCapture(), 0);
  const uint8_t* data = nullptr;
  FrameInfo info{};
  // Starts at a value other than 0, so the first check proves that the stamp was written.
  uint32_t stamp = 99;
  ASSERT_EQ(cam.CaptureFrame(&data, &info, &stamp), 0);
  EXPECT_EQ(stamp, 0u);
  ASSERT_NE(data, nullptr);
  // A 4:2:0 picture of 160 x 120 takes 28800 bytes.
  EXPECT_EQ(info.length, 160u * 120 * 3 / 2);
  EXPECT_EQ(info.format, 1u);
  ce::virtual_clock_advance(1000);
  ASSERT_EQ(cam.CaptureFrame(&data, &info, &stamp), 0);
  EXPECT_EQ(stamp, 1000u);
  cam.PauseCapture();
  ce::virtual_clock_advance(3000);
  // StartCapture also resumes after a pause. No time passes between it and the next frame, so the
  // stamp stays where the pause left it.
  cam.StartCapture();
  ASSERT_EQ(cam.CaptureFrame(&data, &info, &stamp), 0);
  EXPECT_EQ(stamp, 1000u) << "3 s paused are not in the stamps";
  ce::virtual_clock_advance(500);
  ASSERT_EQ(cam.CaptureFrame(&data, &info, &stamp), 0);
  // The clock has moved 4500 ms since the start; less the 3000 paused, 1500 remain.
  EXPECT_EQ(stamp, 1500u);
  // The driver's calls: every held frame goes back before the next.
  const std::vector<std::string> log = sc::call_log();
  // Follows the log with one flag: a second CamGetFrame before a CamReleaseFrame would mean that
  // two frames were held at once.
  bool held = false;
  for (const std::string& call : log) {
    if (call == "CamGetFrame") {
      EXPECT_FALSE(held);
      held = true;
    }
    if (call == "CamReleaseFrame") held = false;
  }
  cam.Close();
  const std::vector<std::string> after = sc::call_log();
  ASSERT_GE(after.size(), 2u);
  // Close gives back the frame still held from the last capture, and only then closes the driver.
  EXPECT_EQ(after[after.size() - 2], "CamReleaseFrame");
  EXPECT_EQ(after.back(), "CamClose");
}

// Compressed frames come as a length word and the bytes; a word larger
// than the driver's buffer is refused, never read past.
TEST_F(CameraObject, CompressedFramesAndALyingLengthWord) {
  // The buffer holds 28800 bytes, 4 of them the length word. A frame of 100 bytes with a skew of
  // 28696 claims 28796, which fills the buffer exactly and is taken; one more is refused. skew is
  // added to the true length.
  struct Case {
    const char* name;
    int32_t skew;
    int32_t result;
    bool data;
  } const cases[] = {{"as delivered", 0, 0, true},
                     {"word past the buffer", 160 * 120 * 3 / 2, kRecNoFrame, false},
                     {"word one past", 160 * 120 * 3 / 2 - 4 - 100 + 1, kRecNoFrame, false},
                     {"word filling the buffer", 160 * 120 * 3 / 2 - 4 - 100, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sc::reset();
    sc::set_switches({.compressed = FourCC("m4vs"),
                      .frames = [](int32_t) { return std::vector<uint8_t>(100, 0xAB); },
                      .lengthSkew = c.skew});
    CCameraInput cam;
    ASSERT_EQ(cam.Open(), 0);
    VideoFormatRecord f{FourCC("m4vs"), 0, 160, 120, 15, 0, 0};
    // This property carries the address of the record as an integer, so f has to live until the
    // call returns.
    CameraProperty prop{5, reinterpret_cast<uintptr_t>(&f), 0, 0};
    ASSERT_EQ(cam.SetProperty(&prop), 0);
    CameraProperty fmt{kPropVideoInputFormat, 0, 0, 0};
    cam.GetProperty(&fmt);
    EXPECT_EQ(fmt.value, FourCC("m4vs"));
    cam.StartCapture();
    const uint8_t* data = nullptr;
    FrameInfo info{};
    // The stamp is optional: a null pointer is accepted. A refused frame also leaves the data
    // pointer null.
    EXPECT_EQ(cam.CaptureFrame(&data, &info, nullptr), c.result);
    EXPECT_EQ(data != nullptr, c.data);
    if (c.data) {
      // The length counts the compressed bytes without the word in front of them, and data points
      // past that word.
      EXPECT_EQ(info.length, uint32_t(100 + c.skew));
      EXPECT_EQ(data[0], 0xAB);
    }
  }
  sc::reset();
  // A driver that delivers an empty frame gives the same result as a length word that can't be
  // true.
  sc::set_switches({.empty = true});
  CCameraInput cam;
  const uint32_t size[3] = {160, 120, 15};
  cam.SetCamParam(size);
  cam.StartCapture();
  const uint8_t* data = nullptr;
  FrameInfo info{};
  EXPECT_EQ(cam.CaptureFrame(&data, &info, nullptr), kRecNoFrame);
  EXPECT_EQ(data, nullptr);
}

TEST(AudioNegotiation, TheNearestRateTheDeviceHasAndTwoHundredMillisecondBuffers) {
  struct Case {
    uint32_t codec, channels, bits, rate;
    uint32_t deviceRate, deviceBits, buffer;
  } const cases[] = {
      {FourCC("amrn"), 1, 16, 8000, 8000, 16, 3200},     // AMR comes as PCM here
      {FourCC("pcm "), 1, 16, 22000, 22050, 16, 8820},   // 22050 is nearer
      {FourCC("pcm "), 1, 16, 36000, 32000, 16, 12800},  // 36000 is not there; 32000 is nearer
      {FourCC("pcm "), 2, 8, 10000, 11025, 8, 4410},     // 11025 is nearer than 8000
      {FourCC("pcm "), 1, 24, 48000, 48000, 8, 9600},    // an odd size becomes 8 bits
      {FourCC("pcm "), 1, 16, 100000, 48000, 16, 19200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    AudioParams r{c.codec, 0, c.channels, c.bits, 0, c.rate, 0, 32};
    uint32_t d[5];
    // Filled with what the device is to be opened with: channels at 1, bits at 2 and rate at 4.
    PlatformAudiouInput::Negotiate(r, d);
    EXPECT_EQ(d[0], 1u);
    EXPECT_EQ(d[1], c.channels);
    EXPECT_EQ(d[2], c.deviceBits);
    EXPECT_EQ(d[4], c.deviceRate);
    // A fifth of a second of sound: 22050 samples of 2 bytes are 44100 bytes a second, hence 8820.
    // At 11025 Hz, two channels of 8 bits give 22050 a second and 4410 a buffer.
    EXPECT_EQ(PlatformAudiouInput::BufferSizeFor(d), c.buffer);
  }
}

// The stream writer over an AMR file, with the manager's pool between the
// audio input and it.
class SoundPath : public RecordingTest {
 protected:
  // Brings the writer to the point where it accepts sound, in this order: file parameters, file,
  // audio parameters, encoders. A failed ASSERT leaves this helper but not the test that called
  // it.
  void Open(const char16_t* path) {
    const FileParams f{FourCC("amr "), 0xFFFFFFFFu, 0, 0, 12200, 0, 1, 0, 0};
    ASSERT_EQ(writer_.SetFileParam(&f), 0);
    ASSERT_EQ(writer_.Open(path), 0);
    AudioParams a{FourCC("amrn"), 0xFFFFFFFFu, 1, 16, 0, 8000, 12200, 32};
    ASSERT_EQ(writer_.SetAudioParam(&a), 0);
    const uint32_t one = 1;
    ASSERT_EQ(writer_.SetProperty(kPropPrepareEncoders, &one), 0);
  }
  CMisWriter writer_;
};

TEST_F(SoundPath, PcmIsEncodedInTwoHundredMillisecondChunks) {
  Open(u"\\SDMMC\\chunks.amr");
  // Three chunks and 1000 bytes over, 10600 in all. The first call below hands in 3000 of them,
  // 200 short of a chunk.
  std::vector<uint8_t> pcm(3200 * 3 + 1000, 0);
  for (size_t i = 0; i < pcm.size() / 2; ++i) {
    const int16_t v = ce::audio::tone_sample(i, 8000);
    std::memcpy(&pcm[i * 2], &v, 2);
  }
  int32_t consumed = 0;
  uint32_t size = 0;
  // Less than a chunk: kept, nothing written.
  ASSERT_EQ(writer_.WriteAudioData(pcm.data(), 3000, &consumed, 0), 0);
  writer_.GetSize(&size);
  EXPECT_EQ(size, 0u);
  // The rest completes three chunks of 10 frames of 32 bytes.
  ASSERT_EQ(writer_.WriteAudioData(pcm.data() + 3000, int32_t(pcm.size() - 3000), &consumed, 0), 0);
  writer_.GetSize(&size);
  // 320 bytes of AMR for each 200 ms chunk. The last 1000 bytes of PCM don't make a chunk and are
  // held back.
  EXPECT_EQ(size, 3u * 320);
  EXPECT_EQ(writer_.Close(), 0);
  std::ifstream in(Host("SDMMC/chunks.amr"), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  // The file header of 6 bytes is extra here; GetSize doesn't count it. The held 1000 bytes of PCM
  // add nothing at the close.
  EXPECT_EQ(bytes.size(), 6u + 960);
}

TEST_F(SoundPath, TheSizeLimitEndsTheWriteThatPassesIt) {
  Open(u"\\SDMMC\\limit.amr");
  // The writer keeps 1024 bytes of the limit in reserve, which leaves 700 for sound. Two chunks
  // make 640; a third would make 960.
  const uint32_t limit = 1024 + 700;
  ASSERT_EQ(writer_.SetProperty(kPropMaxSize, &limit), 0);
  const std::vector<uint8_t> pcm(3200, 0);
  int32_t consumed = 0;
  EXPECT_EQ(writer_.WriteAudioData(pcm.data(), 3200, &consumed, 200), 0);  // 320 bytes
  EXPECT_EQ(writer_.WriteAudioData(pcm.data(), 3200, &consumed, 200), 0);  // 640
  EXPECT_EQ(writer_.WriteAudioData(pcm.data(), 3200, &consumed, 200), kRecLimitReached);
  uint32_t size = 0;
  writer_.GetSize(&size);
  EXPECT_EQ(size, 640u) << "the chunk that would pass the reserve is not written";
  writer_.Close();
}

TEST_F(SoundPath, TheAudioInputFillsThePoolAndTheManagerDrainsIt) {
  Open(u"\\SDMMC\\pool.amr");
  MISMgr mgr(&writer_);
  // 200 ms at 8000 Hz with 16 bits, the same size the audio input works out for this format, set
  // before the manager starts.
  const uint32_t size = 3200;
  mgr.SetProperty(kPropAudioBufferSize, &size);
  ASSERT_EQ(mgr.Start(), 0);
  CMediaClock clock;
  clock.Start(0, false);
  PlatformAudiouInput input;
  AudioParams a{FourCC("amrn"), 0, 1, 16, 0, 8000, 12200, 32};
  ASSERT_EQ(input.Initialize(&a, &mgr, &clock), 0);
  ASSERT_EQ(input.Start(), 0);
  // One second of sound is five buffers of 200 ms.
  Tick(1000, 1);  // the device thread alone
  // The buffer due at the last step may still be on its way to the pool.
  Eventually([&] { return mgr.FilledCount() == 5; });
  EXPECT_EQ(mgr.FilledCount(), 5);
  EXPECT_EQ(clock.Read(), 1000u) << "the clock follows the sound";
  uint32_t written = 0;
  EXPECT_EQ(mgr.WriteAudio(false, true), 0);
  writer_.GetSize(&written);
  EXPECT_EQ(written, 320u) << "without drain one buffer";
  EXPECT_EQ(mgr.WriteAudio(true, true), 0);
  writer_.GetSize(&written);
  // Draining stops with one buffer still in the pool: of the five, one was written before and
  // three now.
  EXPECT_EQ(written, 4u * 320) << "with drain three more";
  EXPECT_EQ(mgr.FilledCount(), 1);
  // The pool overflows when nothing drains it: the sound of that time is
  // dropped and the next buffer carries its true time.
  Tick(4200, 1);
  Eventually([&] { return mgr.FilledCount() == MISMgr::kBuffers; });
  EXPECT_EQ(mgr.FilledCount(), MISMgr::kBuffers);
  int32_t state = 0;
  mgr.GetBufferState(&state);
  EXPECT_EQ(state, 3);
  // The overflow is reported to the writing side when it next asks for sound, not to the device
  // thread.
  EXPECT_EQ(mgr.WriteAudio(true, true), kRecAudioOverflow);
  // The input goes first because it fills the manager's buffers; it has to be finished before the
  // manager stops.
  input.Stop();
  input.Close();
  mgr.Stop();
  const std::vector<std::string> log = ce::audio::wave_in_log();
  // Finds the last place of a call in the log, so the checks below compare the final shutdown:
  // stop, then reset, then close.
  auto last = [&](const char* name) {
    int at = -1;
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i] == name) at = int(i);
    return at;
  };
  EXPECT_LT(last("waveInReset"), last("waveInClose"));
  EXPECT_LT(last("waveInStop"), last("waveInReset"));
}

// The extension decides, in either case of letters, padded with blanks to four characters. No
// extension, one of a single character or one too long gives 0. A name that is nothing but an
// extension still counts.
TEST(StreamWriter, ContainerFromThePath) {
  struct Case {
    const char16_t* path;
    uint32_t container;
  } const cases[] = {{u"\\SDMMC\\My Video\\CLIP0001.MP4", FourCC("mp4 ")},
                     {u"file://\\SDMMC\\a.3gp", FourCC("3gp ")},
                     {u"\\SDMMC\\a.avi", FourCC("avi ")},
                     {u"\\SDMMC\\voice.Amr", FourCC("amr ")},
                     {u"\\SDMMC\\noextension", 0},
                     {u"\\SDMMC\\a.toolongextension", 0},
                     {u"a.3", 0},
                     {u".mp4", FourCC("mp4 ")}};
  for (const Case& c : cases) {
    EXPECT_EQ(CMisWriter::ContainerFromPath(c.path), c.container)
        << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
  }
}

// In MPEG-4 the top two bits after the start code 00 00 01 B6 tell the kind: 0x00 is intra, 0x40
// predicted. In plain H.263 it is bit 0x02 of byte 4. Where the source format there is 7, as in
// 0x1C, the extended header follows and its type is read from byte 7.
TEST(StreamWriter, KeyFramesOfCompressedFramesAndFramesTooShortToTell) {
  struct Case {
    const char* name;
    uint32_t codec;
    std::vector<uint8_t> frame;
    int32_t key;
  } const cases[] = {
      {"MPEG-4 intra", FourCC("m4vs"), {0, 0, 1, 0xB6, 0x00, 0, 0, 0}, 1},
      {"MPEG-4 predicted", FourCC("m4vs"), {0, 0, 1, 0xB6, 0x40, 0, 0, 0}, 0},
      {"H.263 intra", FourCC("263 "), {0, 0, 0x80, 0x02, 0x08, 0, 0, 0}, 1},
      {"H.263 predicted", FourCC("263 "), {0, 0, 0x80, 0x02, 0x0A, 0, 0, 0}, 0},
      {"H.263 extended, intra", FourCC("263 "), {0, 0, 0x80, 0x02, 0x1C, 0x80, 0, 0x00}, 1},
      {"H.263 extended, inter", FourCC("263 "), {0, 0, 0x80, 0x02, 0x1C, 0x80, 0, 0x04}, 0},
      {"MPEG-4 of 7 bytes", FourCC("m4vs"), {0, 0, 1, 0xB6, 0, 0, 0}, -1},
      {"H.263 of 5 bytes", FourCC("263 "), {0, 0, 0x80, 0x02, 0x08}, -1},
      {"another codec, any length", FourCC("264 "), {1}, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CMisWriter::IsKeyFrame(c.codec, c.frame.data(), int32_t(c.frame.size())), c.key)
        << c.name;
}

}  // namespace

namespace {

using namespace camrec;
using namespace rectest;

// Requests the recorder's state does not allow, and the stop of a
// recording that never started.
TEST_F(SoundPath, RecorderRequestsFollowItsStates) {
  // The writer is ready before the recorder sees it; the recorder takes an open writer and moves
  // from closed, 0, to ready, 1.
  Open(u"\\SDMMC\\states.amr");
  CTavoRecorder r;
  EXPECT_EQ(r.Record(), kRecWrongState) << "closed";
  EXPECT_EQ(r.Stop(), kRecWrongState) << "closed";
  ASSERT_EQ(r.Open(&writer_), 0);
  EXPECT_EQ(r.state(), 1);
  EXPECT_EQ(r.Pause(), kRecWrongState) << "ready, not recording";
  // Stopping from ready succeeds as a call, but lastResult says that nothing was recorded, and the
  // empty file is removed from the disk.
  WithClockRunning([&] { EXPECT_EQ(r.Stop(), 0); });
  EXPECT_EQ(r.state(), 4);
  EXPECT_EQ(r.lastResult(), kRecNothingRecorded);
  EXPECT_FALSE(std::filesystem::exists(Host("SDMMC/states.amr")));
  EXPECT_EQ(r.Stop(), 0) << "stopped: at once";
  // A stopped recorder can't record again; it has to be closed and given a writer first.
  EXPECT_EQ(r.Record(), kRecWrongState) << "the stop let the writer go";
  EXPECT_EQ(r.Close(), 0);
  EXPECT_EQ(r.state(), 0);
}

}  // namespace

namespace {

using namespace camrec;
using namespace rectest;

// A stream writer whose file writer would supply a status sink and a loop
// hook: the recorder tells the sink of its open, pause and close, and calls
// the hook on every turn of its worker.
class HookedWriter : public CMisWriter, public RecorderStatusSink {
 public:
  // The writer is its own sink. The recorder gets a bare pointer, so the writer has to outlive it,
  // which the inner block of the test below sees to.
  int32_t GetStatusSink(RecorderStatusSink** out) override {
    *out = this;
    return 0;
  }
  int32_t GetProperty(uint32_t id, void* value) override {
    // One property is answered here and the rest go to the base class, so the writer otherwise
    // behaves as usual.
    if (id != kPropLoopHook) return CMisWriter::GetProperty(id, value);
    *static_cast<RecorderLoopHook*>(value) = {&HookedWriter::Turn, this};
    return 0;
  }
  void Opened() override { Note("open"); }
  void Paused() override { Note("pause"); }
  void Closed() override { Note("close"); }
  // Returns a copy made under the lock, so a test can compare it while the recorder's worker may
  // still be adding to the list.
  std::vector<std::string> told() {
    std::lock_guard<std::mutex> g(m_);
    return told_;
  }
  // Raised on the recorder's worker and read by the test's thread, hence atomic.
  std::atomic<uint32_t> turns{0}, badCodes{0};

 private:
  // The hook is a plain function with a user pointer, so it is static and finds its writer through
  // user. Codes other than 0 are counted here and checked by the test.
  static void Turn(uint32_t code, void* user) {
    auto* self = static_cast<HookedWriter*>(user);
    if (code != 0) ++self->badCodes;
    ++self->turns;
  }
  void Note(const char* what) {
    std::lock_guard<std::mutex> g(m_);
    told_.push_back(what);
  }
  std::mutex m_;
  std::vector<std::string> told_;
};

TEST_F(RecordingTest, TheWritersStatusSinkAndLoopHookHearTheRecorder) {
  HookedWriter writer;
  const FileParams f{FourCC("amr "), 0xFFFFFFFFu, 0, 0, 12200, 0, 1, 0, 0};
  ASSERT_EQ(writer.SetFileParam(&f), 0);
  ASSERT_EQ(writer.Open(u"\\SDMMC\\hooked.amr"), 0);
  AudioParams a{FourCC("amrn"), 0xFFFFFFFFu, 1, 16, 0, 8000, 12200, 32};
  ASSERT_EQ(writer.SetAudioParam(&a), 0);
  {
    CTavoRecorder r;
    ASSERT_EQ(r.Open(&writer), 0);
    EXPECT_EQ(writer.told(), std::vector<std::string>{"open"});
    WithClockRunning([&] { EXPECT_EQ(r.Record(), 0); });
    Tick(400, 2);
    WithClockRunning([&] { EXPECT_EQ(r.Pause(), 0); });
    EXPECT_EQ(writer.told(), (std::vector<std::string>{"open", "pause"}));
    WithClockRunning([&] { EXPECT_EQ(r.Close(), 0); });
    EXPECT_EQ(writer.told(), (std::vector<std::string>{"open", "pause", "close"}));
    // Taken after the close. The second close must leave the number as it is, which shows that the
    // worker has ended.
    const uint32_t turns = writer.turns;
    EXPECT_GT(turns, 3u);
    EXPECT_EQ(writer.badCodes, 0u);
    WithClockRunning([&] { EXPECT_EQ(r.Close(), 0); });
    EXPECT_EQ(writer.turns, turns) << "no hook after the close";
    EXPECT_EQ(writer.told().size(), 3u) << "a closed recorder tells nothing more";
  }
  // The writers of this engine supply neither.
  CMisWriter plain;
  RecorderStatusSink* sink = nullptr;
  EXPECT_EQ(plain.GetStatusSink(&sink), kRecMissingObject) << "no file writer";
  ASSERT_EQ(plain.SetFileParam(&f), 0);
  ASSERT_EQ(plain.Open(u"\\SDMMC\\plain.amr"), 0);
  EXPECT_EQ(plain.GetStatusSink(&sink), kRecNotSupported);
  EXPECT_EQ(sink, nullptr);
  RecorderLoopHook hook{};
  // The base class passes back a failure for the hook, not an empty hook with success.
  EXPECT_EQ(plain.GetProperty(kPropLoopHook, &hook), kRecWriterProperty);
  plain.Close();
}

}  // namespace

namespace {

using namespace camrec;
using namespace rectest;

// The MP4 writer's text-track interface: one per writer, refusing its calls
// until a file is open, then a timed-text track that ffprobe reads.
TEST_F(RecordingTest, TheMp4WritersTextTrackWritesTimedText) {
  CEngineObject* made = nullptr;
  ASSERT_EQ(CreateEngineObject(FourCC("muxr"), FourCC("3gp "), &made), 0);
  auto* w = static_cast<CFileWriter*>(made);
  CTextTrack* text = nullptr;
  // The property hands out a pointer to the writer's track object. The test doesn't free it, and
  // uses it only while the writer exists.
  ASSERT_EQ(w->GetProperty(kPropTextTrack, &text), 0);
  ASSERT_NE(text, nullptr);
  CTextTrack* again = nullptr;
  ASSERT_EQ(w->GetProperty(kPropTextTrack, &again), 0);
  EXPECT_EQ(again, text) << "made once per writer";
  EXPECT_EQ(w->GetProperty(kPropTextTrack, nullptr), kRecBadArg);
  Mp4TextInfo info{};
  // Five bits a letter, counted from 0x60: e is 5, n is 14 and g is 7, so 5 * 1024 + 14 * 32 + 7 =
  // 5575, which is 0x15C7.
  info.language = 0x15C7;  // "eng"
  info.right = 176;
  info.bottom = 30;
  Mp4TextAttributes attributes{};
  attributes.right = 176;
  attributes.bottom = 30;
  // The object exists before there is a file, but both calls report the missing file instead of
  // keeping the data for later.
  EXPECT_EQ(text->SetTextInfo(&info), kRecMissingObject) << "no file yet";
  EXPECT_EQ(text->WriteText(u"hi", 2, 0, 1000, &attributes), kRecMissingObject);

  ASSERT_EQ(w->Create(u"\\SDMMC\\text.3gp"), 0);
  const FileParams f{FourCC("3gp "), 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(w->SetFileParam(&f), 0);
  EXPECT_EQ(text->SetTextInfo(nullptr), kRecBadArg);
  ASSERT_EQ(text->SetTextInfo(&info), 0);
  EXPECT_EQ(text->WriteText(nullptr, 2, 0, 1000, &attributes), kRecBadArg);
  EXPECT_EQ(text->WriteText(u"hi", 2, 0, 1000, nullptr), kRecBadArg);
  // The arguments are the text, its length in characters, the start and the duration in
  // milliseconds. The second text starts where the first ends and runs to 2500.
  ASSERT_EQ(text->WriteText(u"first", 5, 0, 1000, &attributes), 0);
  ASSERT_EQ(text->WriteText(u"second", 6, 1000, 1500, &attributes), 0);
  ASSERT_EQ(w->Close(), 0);
  // Closing the file puts the track back to refusing, while the object itself can still be called
  // until the writer is destroyed.
  EXPECT_EQ(text->WriteText(u"late", 4, 2500, 100, &attributes), kRecMissingObject);
  DestroyEngineObject(FourCC("muxr"), FourCC("3gp "), made);

  // The checks on the interface have run by now; only the reading of the file depends on the tool.
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "needs ffprobe";
  const std::vector<Stream> streams = Probe("'" + Host("SDMMC/text.3gp") + "'");
  // The writer got no picture or sound, so the text must be the single stream. On failure ffprobe
  // runs once more with its error text for the message.
  ASSERT_EQ(streams.size(), 1u) << Shell("ffprobe '" + Host("SDMMC/text.3gp") + "'", true);
  EXPECT_EQ(streams[0].codec, "mov_text");
  // 1000 ms and 1500 ms of text make 2.5 s.
  EXPECT_NEAR(streams[0].duration, 2.5, 0.05);
}

}  // namespace
