// The AAC encoder adapter and the AAC file muxer of the recording
// library's engine.
#include <new>

#include "media/sysfile.h"
#include "voxcap/aacenc.h"
#include "voxcap/engineobjects.h"

namespace camrec {

namespace {

// Runs the two AAC stages of a recording: one turns PCM frames into AAC through the library's
// encoder, the other appends the resulting bytes unchanged to a file. The adapter only stores its
// settings until the first frame, when they are used to create the encoder, so the audio
// parameters must be set before encoding starts. The muxer goes from creation through writes to
// close, and its byte count and failure flag decide what closing reports. Both stages time their
// work in the same statistics slot, but only while the first stored setting is 4.
constexpr int32_t kAacFrameSamples = 1024;
constexpr int32_t kAacOutputPerChannel = 768;

void TakeStats(EngineStats& s, const void* value) {
  const auto* w = static_cast<const uint32_t*>(value);
  s.Settle(w);
}

}  // namespace

// ---- AacEncoderAdapter ------------------------------------------------------------

AacEncoderAdapter::~AacEncoderAdapter() { AacEncDestroy(encoder_); }

// Needs audio parameters first: until they are set the expected frame size is 0, so every length
// is refused.
int32_t AacEncoderAdapter::Encode(const uint8_t* in, int32_t inLength, uint8_t* out,
                                  int32_t outSize, int32_t* produced, int32_t*) {
  if (!in || !out || !produced || inLength <= 0) return kRecBadArg;
  // Created on demand from the stored settings. Once set up, the encoder is kept, and later
  // property changes reach only the stored copies.
  if (!encoder_) {
    AacEncHandle* h = nullptr;
    if (int32_t rc = AacEncCreate(&h)) return rc;
    AacEncConfig c{};
    AacEncGetConfig(h, &c, 0);
    c.sampleRate = sampleRate_, c.channels = channels_, c.outputFormat = outputFormat_;
    c.qualityIndex = qualityIndex_, c.auxFlag = auxFlag_;
    if (int32_t rc = AacEncSetConfig(h, &c, 0)) {
      // Not kept half set up: the next frame tries again from the start.
      AacEncDestroy(h);
      return rc;
    }
    encoder_ = h;
  }
  // Exactly one frame is accepted, never a part or several: 4096 bytes for stereo, 2048 for mono.
  if (uint32_t(inLength) != frameBytes_) return kRecBadArg;
  AacEncInput input{reinterpret_cast<const int16_t*>(in), inLength, 0};
  AacEncOutput output{out, outSize, 0};
  const bool timed = stats_.settings[0] == 4;
  if (timed) stats_.Start(kAacStatsSlot);
  int32_t rc = AacEncEncode(encoder_, &input, &output);
  switch (rc) {
    case kAacEncOk:
    // Wanting more input or holding output back is normal for the encoder, so both count as
    // success; the caller must go by *produced, not by the return value, to know how much to
    // write.
    case kAacEncNeedInput:
    case kAacEncPending: rc = 0; break;
    case kAacEncNoMemory: rc = 3; break;
    case kAacEncBadArg: rc = kRecBadArg; break;
    default: rc = 0x5009; break;
  }
  if (rc) return rc;
  if (timed) stats_.Stop(kAacStatsSlot, uint32_t(input.consumed));
  *produced = output.written;
  return 0;
}

int32_t AacEncoderAdapter::SetProperty(uint32_t id, const void* value) {
  if (!value) return kRecBadArg;
  const auto* w = static_cast<const int32_t*>(value);
  switch (id) {
    case kPropStatsSettings: TakeStats(stats_, value); return 0;
    case kPropAudioParams: {
      record_ = *static_cast<const AudioParams*>(value);
      // The values derived here must change together with the record: two channels give 2 * 1024 *
      // 2 = 4096 bytes a frame.
      sampleRate_ = int32_t(record_.sampleRate);
      channels_ = int32_t(record_.channels);
      frameBytes_ = uint32_t(channels_) * kAacFrameSamples * 2;
      // Overwrites any flag set earlier, so a caller with its own value must set it after the
      // audio parameters.
      auxFlag_ = channels_ != 2 ? 1 : 0;
      EngineTrace(u"AAC encoder: %d Hz, %d channels, %d bit/s\r\n", int(record_.sampleRate),
                  int(record_.channels), int(record_.bitRate));
      return 0;
    }
    case kPropOption: qualityIndex_ = w[0]; return 0;
    case kPropAacOutputFormat: outputFormat_ = w[0]; return 0;
    case kPropAacAuxFlag: auxFlag_ = w[0]; return 0;
    default: return kRecBadArg;
  }
}

int32_t AacEncoderAdapter::GetProperty(uint32_t id, void* value) {
  if (!value) return kRecBadArg;
  auto* w = static_cast<uint32_t*>(value);
  switch (id) {
    case kPropStatistics:
      *static_cast<EngineStatsSlot*>(value) = stats_.Slot(kAacStatsSlot);
      return 0;
    case kPropAudioParams: *static_cast<AudioParams*>(value) = record_; return 0;
    case kPropInputFrameSize:
      frameBytes_ = uint32_t(channels_) * kAacFrameSamples * 2;
      *w = frameBytes_;
      return 0;
    case kPropOutputFrameSize: *w = uint32_t(channels_) * kAacOutputPerChannel; return 0;
    default: return kRecNotSupported;
  }
}

int32_t AacEncoderAdapter::Reset() {
  // With no encoder yet there is no state to clear, and that is success.
  if (encoder_ && AacEncReset(encoder_) != 0) return kRecMissingObject;
  return 0;
}

// ---- AacFileMuxer -----------------------------------------------------------------

AacFileMuxer::~AacFileMuxer() {
  // Only closes: an empty file is removed by Close(), not here.
  if (file_) SysFileClose(file_);
  delete[] path_;
}

int32_t AacFileMuxer::Create(const WCHAR* path) {
  if (!path) return kRecBadArg;
  // One muxer can make several files in turn; the size and failure flag start afresh with each.
  if (file_) SysFileClose(file_);
  size_ = 0;
  failed_ = false;
  delete[] path_;
  const size_t n = SysWcsLen(path) + 1;
  // The copy is kept because Close() may have to delete the file by name. If it cannot be
  // allocated, recording still works, but an empty file is then left in place.
  path_ = new (std::nothrow) WCHAR[n];
  if (path_) SysMemCopy(path_, path, n * sizeof(WCHAR));
  file_ = SysFileOpen(path, 2);
  return file_ ? 0 : 257;
}

int32_t AacFileMuxer::Close() {
  if (!file_) return kRecNotReady;
  const bool closed = SysFileClose(file_) == 1;
  file_ = nullptr;
  // The size counts complete writes only, so a file whose very first write came up short is also
  // removed and answers 0x3037.
  if (size_ == 0 && path_) {
    SysFileDelete(path_);
    return 0x3037;
  }
  // A single short write marks the whole file as failed, even if later writes and the close
  // succeed.
  return closed && !failed_ ? 0 : kRecWriterFailed;
}

int32_t AacFileMuxer::SetAudioParam(const AudioParams* p) {
  if (!p) return kRecBadArg;
  return p->codec == FourCC("aac ") ? 0 : kRecNotSupported;
}

int32_t AacFileMuxer::CheckFormat(uint32_t* code) {
  if (!code) return kRecBadArg;
  if (*code == FourCC("aac ")) return 0;
  *code = FourCC("aac ");
  return kRecContainerUnsupported;
}

int32_t AacFileMuxer::WriteAudio(const uint8_t* data, int32_t length, uint32_t) {
  if (!data || length <= 0) return kRecBadArg;
  if (!file_) return kRecNotReady;
  const bool timed = stats_.settings[0] == 4;
  if (timed) stats_.Start(kAacStatsSlot);
  const int32_t written = SysFileWrite(file_, data, length);
  if (timed) stats_.Stop(kAacStatsSlot, uint32_t(length));
  if (written != length) {
    // A full card: the file is no whole recording.
    failed_ = true;
    return kRecWriterFailed;
  }
  size_ += uint32_t(length);
  return 0;
}

int32_t AacFileMuxer::GetSize(uint32_t* size) {
  if (!size) return kRecBadArg;
  *size = size_;
  return 0;
}

int32_t AacFileMuxer::SetProperty(uint32_t id, const void* value) {
  if (id == kPropStatsSettings && value) return TakeStats(stats_, value), 0;
  return kRecWriterProperty;
}

int32_t AacFileMuxer::GetProperty(uint32_t id, void* value) {
  if (id == kPropStatistics && value) {
    // The muxer fills the first slot of a larger request, where the encoder adapter answers with a
    // bare slot.
    static_cast<EngineStatsRequest*>(value)->slot[0] = stats_.Slot(kAacStatsSlot);
    return 0;
  }
  return kRecWriterProperty;
}

}  // namespace camrec
