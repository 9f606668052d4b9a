// The encoder wrappers and the AMR frame encoder layer. The video
// encoder's settings record is filled by meaning: the intra period and
// the time-base frame rate both follow the recording's frame rate, so the
// stream has one intra picture a second.
#include <new>

#include "encoderclasses.h"

namespace camrec {

namespace {

VideoEncoderApi g_video{};
bool g_videoSet = false;
AmrFrameEncoderApi g_amr{};
bool g_amrSet = false;

constexpr int kVideoSlot = 5;
constexpr int kAmrSlot = 4;
constexpr int32_t kPcmFrameBytes = 320;  // 160 samples of 16-bit PCM, 20 ms
// Bytes of one 20 ms frame, indexed by mode - 101 and with the header byte counted. The last is
// 12.2 kbit/s: 244 bits take 31 bytes, and the header makes 32.
const int32_t kAmrBytes[8] = {13, 14, 16, 18, 20, 21, 27, 32};

}  // namespace

// The table is copied, so the caller's record need not outlive the call, and null clears it. The
// video wrapper reads g_video at each use and keeps no copy, so an instance is driven and
// destroyed through the table set at that moment.
void SetVideoEncoderApi(const VideoEncoderApi* api) {
  g_videoSet = api != nullptr;
  g_video = api ? *api : VideoEncoderApi{};
}

// An AMR state copies the table when it is made, so a change here reaches only states created
// afterwards.
void SetAmrFrameEncoderApi(const AmrFrameEncoderApi* api) {
  g_amrSet = api != nullptr;
  g_amr = api ? *api : AmrFrameEncoderApi{};
}

// ---- video ---------------------------------------------------------------------

CVideoEncoderWrapper::~CVideoEncoderWrapper() {
  // A wrapper that has not encoded has no instance, and a cleared table has no destroy entry, so
  // both are tested.
  if (instance_ && g_video.destroy) g_video.destroy(instance_);
  SysMemFree(nullptr, settings_);
}

// Fills in the defaults once, so properties and Encode can come in any order. The callers report a
// failed allocation differently: Encode as kRecNoMemory, the property calls as kRecEncoderSetUp.
bool CVideoEncoderWrapper::EnsureSettings() {
  if (settings_) return true;
  settings_ = static_cast<VideoEncoderParams*>(SysMemAlloc(nullptr, sizeof(VideoEncoderParams)));
  if (!settings_) return false;
  *settings_ = VideoEncoderParams{176, 144, 30, 30, syntax_ == 0 ? 3u : 1u, 10000, 1, 0, syntax_};
  return true;
}

int32_t CVideoEncoderWrapper::Pass(uint32_t id, uint32_t value) {
  if (!instance_) return 0;
  if (!g_video.setParam || g_video.setParam(instance_, id, &value) != 0) return kRecEncoderRefused;
  return 0;
}

int32_t CVideoEncoderWrapper::Encode(const uint8_t* in, int32_t inLength, uint8_t* out,
                                     int32_t outSize, int32_t* produced, int32_t* keyFrame) {
  if (!in || !out || !produced || !keyFrame) return kRecBadArg;
  if (!EnsureSettings()) return kRecNoMemory;
  // Creation waits for the first frame, so properties set before it are in the settings. The
  // encoder works on a copy: if create fails, settings_ is unchanged and the next Encode tries
  // again.
  if (!instance_) {
    VideoEncoderParams p = *settings_;
    instance_ = g_videoSet && g_video.create ? g_video.create(&p) : nullptr;
    if (!instance_) return kRecNoEncoderInstance;
    *settings_ = p;  // the encoder writes its corrections back
    if (packetSizeSet_) {
      uint32_t v = packetSize_;
      g_video.setParam(instance_, kVencPacketSize, &v);
    }
  }
  // A negative outSize would become a huge unsigned size, so the encoder is told 0; the test after
  // the call then returns kRecVideoOutputTooLarge.
  VideoEncoderFrame frame{in, uint32_t(inLength), out, uint32_t(outSize > 0 ? outSize : 0), 0};
  stats_.Start(kVideoSlot);
  const int32_t rc = g_video.encode ? g_video.encode(instance_, &frame) : -1;
  // The unit of this slot is one frame; the bench report divides its count by the frame rate to
  // get a duration.
  stats_.Stop(kVideoSlot, 1);
  // A negative picture type counts as a failure even when rc is 0. On failure produced and
  // keyFrame are left as they were.
  if (rc != 0 || frame.pictureType < 0) return kRecVideoEncode;
  if (outSize < 0 || frame.bytesWritten > uint32_t(outSize)) return kRecVideoOutputTooLarge;
  *produced = int32_t(frame.bytesWritten);
  *keyFrame = frame.pictureType == 1 ? 1 : 0;
  return 0;
}

int32_t CVideoEncoderWrapper::SetProperty(uint32_t id, const void* value) {
  if (!value) return kRecBadArg;
  if (!EnsureSettings()) return kRecEncoderSetUp;
  const auto* w = static_cast<const uint32_t*>(value);
  switch (id) {
    case kPropStatsSettings: stats_.Settle(w); return 0;
    case kPropVideoParams: {
      // {codec, max duration, width, height, frame rate, bit rate, 0}
      const uint32_t oldRate = settings_->frameRate, oldBits = settings_->bitRate;
      settings_->width = int32_t(w[2]);
      settings_->height = int32_t(w[3]);
      settings_->intraPeriod = settings_->frameRate = w[4];
      settings_->modeWord = 1;
      settings_->bitRate = w[5];
      // A running encoder is told only about a rate that differs. Width, height and the mode word
      // are merely stored, and are read when the encoder is created.
      if (settings_->frameRate != oldRate) {
        const int32_t rc = Pass(kVencFrameRate, settings_->frameRate);
        if (rc) return rc;
      }
      if (settings_->bitRate != oldBits) {
        const int32_t rc = Pass(kVencBitRate, settings_->bitRate);
        if (rc) return rc;
      }
      return 0;
    }
    // Held to at most 2, so 7 becomes 2. Nothing is passed on to a running encoder, so it counts
    // only when set before the first Encode.
    case kPropOption: settings_->option = w[0] <= 2 ? w[0] : 2; return 0;
    case kPropPacketSize:
      packetSize_ = w[0];
      packetSizeSet_ = true;
      return Pass(kVencPacketSize, w[0]);
    case kPropEncoderSpare: spare_ = w[0]; return Pass(kVencNop, w[0]);
    case kPropFrameRate: settings_->frameRate = w[0]; return Pass(kVencFrameRate, w[0]);
    case kPropBitRate: settings_->bitRate = w[0]; return Pass(kVencBitRate, w[0]);
    default: return kRecBadArg;
  }
}

int32_t CVideoEncoderWrapper::GetProperty(uint32_t id, void* value) {
  if (!value) return kRecBadArg;
  if (!EnsureSettings()) return kRecEncoderSetUp;
  auto* w = static_cast<uint32_t*>(value);
  switch (id) {
    // This id writes a whole EngineStatsSlot, while the others write a single word, so the
    // caller's buffer must suit the id.
    case kPropStatistics: *static_cast<EngineStatsSlot*>(value) = stats_.Slot(kVideoSlot); return 0;
    case kPropPacketSize: *w = packetSize_; return 0;
    case kPropEncoderSpare: *w = spare_; return 0;
    case kPropFrameRate: *w = settings_->frameRate; return 0;
    case kPropBitRate: *w = settings_->bitRate; return 0;
    // An unknown id succeeds and leaves value as it was, unlike SetProperty, which returns
    // kRecBadArg.
    default: return 0;
  }
}

// ---- AMR frame layer -------------------------------------------------------------

// The state keeps the entry points it was made with, so it is released
// by the same encoder even after the table changes.
struct AmrEncoderState {
  // Sized for the longest frame, the 32 bytes of mode 108.
  uint8_t frame[32];
  void* speech;
  AmrFrameEncoderApi api;
};

// Gives 0 for a mode outside 101 to 108. Mode 105, for example, reads entry 4, which is 20 bytes.
int32_t AmrFrameBytes(int32_t mode) {
  return mode >= 101 && mode <= 108 ? kAmrBytes[mode - 101] : 0;
}

AmrEncoderState* AmrEncoderCreate(int32_t dtx) {
  // Only these two entries are required; destroy, reset and isHomingFrame are each tested where
  // they are used.
  if (!g_amrSet || !g_amr.create || !g_amr.encodeFrame) return nullptr;
  auto* s = static_cast<AmrEncoderState*>(SysMemAlloc(nullptr, sizeof(AmrEncoderState)));
  if (!s) return nullptr;
  // The zeroing makes the test of speech below meaningful: a create that returns 0 without setting
  // it is still caught.
  SysMemSet(s, 0, sizeof *s);
  s->api = g_amr;
  if (s->api.create(&s->speech, dtx, "encoder") != 0 || !s->speech) {
    SysMemFree(nullptr, s);
    return nullptr;
  }
  return s;
}

void AmrEncoderDestroy(AmrEncoderState* s) {
  if (!s) return;
  // The speech encoder goes first, because its pointer lives in the block freed next.
  if (s->api.destroy) s->api.destroy(&s->speech);
  SysMemFree(nullptr, s);
}

// Both lengths are in-out: capacity and input size go in, bytes written and bytes consumed come
// out. Only whole frames are taken: 700 bytes in mode 102 make 2 frames, so inLength becomes 640
// and outSize 28, and the caller keeps the other 60. It returns 0 even when no frame was encoded.
int32_t AmrEncoderEncode(AmrEncoderState* s, const uint8_t* pcm, int32_t* inLength, int32_t mode,
                         uint8_t* out, int32_t* outSize) {
  if (!s || !pcm || !inLength || !out || !outSize || mode < 101 || mode > 108) return 1000;
  const int32_t frames = *inLength / kPcmFrameBytes;
  const int32_t frameBytes = AmrFrameBytes(mode);
  int32_t written = 0, done = 0;
  int16_t samples[160];
  for (int32_t i = 0; i < frames; ++i) {
    // Stop before a frame that would not fit, the first one included: the
    // output is never written past its size.
    if ((i + 1) * frameBytes > *outSize) break;
    // The input is a byte pointer that need not be aligned for 16-bit samples, so each frame is
    // copied into a real sample array.
    SysMemCopy(samples, pcm + size_t(i) * kPcmFrameBytes, kPcmFrameBytes);
    const bool homing = s->api.isHomingFrame ? s->api.isHomingFrame(samples) != 0 : false;
    uint8_t used = 0;
    const int32_t n = s->api.encodeFrame(s->speech, mode - 101, samples, s->frame, &used);
    // A frame that fails here is left out of both totals, so the lengths returned cover just the
    // frames copied out.
    if (n <= 0 || n > 32 || written + n > *outSize) break;
    SysMemCopy(out + written, s->frame, size_t(n));
    written += n;
    ++done;
    // The homing frame itself is encoded in the running state; the reset follows it, so the next
    // frame starts from the initial state.
    if (homing && s->api.reset) s->api.reset(s->speech);
  }
  *outSize = written;
  *inLength = done * kPcmFrameBytes;
  return 0;
}

// ---- CAmrEncoder -------------------------------------------------------------------

#if TREK_VOXCAP_BUILD
CAmrEncoder::~CAmrEncoder() { AmrConverterDestroy(converter_); }
#else
CAmrEncoder::~CAmrEncoder() { AmrEncoderDestroy(state_); }
#endif

// Unlike the video wrapper, this accepts a null keyFrame, since every successful call reports a
// key frame. The encoder is created on the first call.
int32_t CAmrEncoder::Encode(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t outSize,
                            int32_t* produced, int32_t* keyFrame) {
  if (!in || inLength <= 0 || !out || outSize <= 0 || !produced) return kRecBadArg;
#if TREK_VOXCAP_BUILD
  if (!converter_) converter_ = AmrConverterCreate(0);
  if (!converter_) return kRecNotReady;
  stats_.Start(kAmrSlot);
  int32_t consumed = inLength, bytes = outSize;
  const int32_t rc = AmrConverterEncodeToBuffer(converter_, reinterpret_cast<const int16_t*>(in),
                                                &consumed, mode_, out, &bytes);
#else
  if (!state_) state_ = AmrEncoderCreate(0);
  if (!state_) return kRecNotReady;
  stats_.Start(kAmrSlot);
  int32_t consumed = inLength, bytes = outSize;
  const int32_t rc = AmrEncoderEncode(state_, in, &consumed, mode_, out, &bytes);
#endif
  // The unit of this slot is bytes of PCM consumed, which the bench report turns into time: 320
  // bytes at 16000 a second are 20 ms.
  stats_.Stop(kAmrSlot, uint32_t(consumed > 0 ? consumed : 0));
  if (rc != 0 || consumed > inLength) return kRecAudioEncode;
  *produced = bytes;
  if (keyFrame) *keyFrame = 1;
  return 0;
}

int32_t CAmrEncoder::SetProperty(uint32_t id, const void* value) {
  if (!value) return kRecBadArg;
  const auto* w = static_cast<const uint32_t*>(value);
  switch (id) {
    case kPropStatsSettings: stats_.Settle(w); break;
    case kPropAudioParams: {
      // Word 6 of an AudioParams record is its bit rate. Zero keeps the current mode.
      const uint32_t rate = w[6];
      if (rate == 0) break;
      // The limits sit just below the nominal rates, so a rate such as 12200 gets its own mode,
      // 108. A rate in between falls to the lower mode: 10000 is above 7949 but not above 10199,
      // which gives 106.
      if (rate > 12199)
        mode_ = 108;
      else if (rate > 10199)
        mode_ = 107;
      else if (rate > 7949)
        mode_ = 106;
      else if (rate >= 7400)
        mode_ = 105;
      else if (rate > 6699)
        mode_ = 104;
      else if (rate > 5899)
        mode_ = 103;
      else if (rate < 4751)
        mode_ = 101;
      else
        mode_ = 102;
      break;
    }
    case kPropOption:
      // A value outside the range is ignored and the call still returns 0, so mode_ remains a
      // valid index for the frame sizes.
      if (w[0] >= 101 && w[0] <= 108) mode_ = int32_t(w[0]);
      break;
    default: break;
  }
  return 0;
}

int32_t CAmrEncoder::GetProperty(uint32_t id, void* value) {
  if (!value) return kRecBadArg;
  auto* w = static_cast<uint32_t*>(value);
  switch (id) {
    case kPropStatistics: *static_cast<EngineStatsSlot*>(value) = stats_.Slot(kAmrSlot); return 0;
    case kPropAudioParams: {
      // A fixed record of eight words: one channel, 16 bits, 8000 Hz. The bit rate word is 0
      // whatever the mode, and the caller needs room for all 32 bytes.
      const uint32_t settled[8] = {FourCC("amrn"), 0, 1, 16, 0, 8000, 0, 0};
      SysMemCopy(w, settled, sizeof settled);
      return 0;
    }
    case kPropInputFrameSize: *w = kPcmFrameBytes; return 0;
    case kPropOutputFrameSize: *w = uint32_t(AmrFrameBytes(mode_)); return 0;
    default: return kRecNotSupported;
  }
}

// Rebuilds the encoder from nothing; mode_ and the statistics are kept. If creation fails the
// pointer stays null, and the next Encode tries to create it again.
int32_t CAmrEncoder::Reset() {
#if TREK_VOXCAP_BUILD
  AmrConverterDestroy(converter_);
  converter_ = AmrConverterCreate(0);
  return converter_ ? 0 : kRecNotReady;
#else
  AmrEncoderDestroy(state_);
  state_ = AmrEncoderCreate(0);
  return state_ ? 0 : kRecNotReady;
#endif
}

}  // namespace camrec
