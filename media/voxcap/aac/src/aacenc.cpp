// The encoder handle: configuration, the calling protocol with its status
// codes, input gathering, the pending output frame and the per-frame steps.
//
//   AacEncCreate -> (AacEncGetConfig / AacEncSetConfig)* -> AacEncEncode
//   [first call opens: every buffer is allocated here] -> AacEncEncode ...
//   AacEncReset at any time (no reopening) -> AacEncDestroy.
//
// The stream parameters are copied into the core when it opens, so later
// configuration changes show in AacEncGetConfig but not in the stream.
#include "voxcap/aacenc.h"

#include "aacenc_internal.h"
#include "aaccore.h"
#include "media/sys.h"

using namespace voxaac;

namespace {

constexpr int32_t kWorkBytes = 20480;
// One stereo frame: 1024 samples times 2 channels times 2 bytes.
constexpr int32_t kAccumulationBytes = 4096;
constexpr int32_t kSpectrumValues = 2048;

}  // namespace

struct AacEncHandle {
  AacEncConfig config;
  int32_t open;
  AacCoreState* core;
  int32_t bandwidth;
  uint8_t* work;
  // Stays 1 once a short input has been gathered, even across AacEncReset. From then on all input
  // passes through accumulation.
  int32_t accumulationActive;
  int32_t accumulationCapacity;
  int32_t held;  // samples
  int16_t* accumulation;
  int32_t writePosition;  // samples
  int32_t pendingCapacity;
  int32_t pendingBytes;
  uint8_t* pending;
  int32_t allocations;
  int32_t frameLimit;  // test seam: a tighter target than the buffer's, 0 for none
};

namespace {

// Zeroes the memory, which the cleanup paths rely on: pointers not yet filled in are null. The
// counter rises with each success and is not lowered by a release.
void* Allocate(AacEncHandle* h, size_t bytes) {
  void* p = SysMemAlloc(nullptr, bytes);
  if (p) {
    SysMemSet(p, 0, bytes);
    ++h->allocations;
  }
  return p;
}

void Release(void* p) {
  if (p) SysMemFree(nullptr, p);
}

// Accepts a partly built core, and a mono core whose second channel was never allocated, since
// Release skips null. The staged pointers are not freed here because they point into the handle's
// work buffer.
void FreeCore(AacCoreState* core) {
  if (!core) return;
  for (int32_t ch = 0; ch < 2; ++ch) {
    Release(core->overlap[ch]);
    Release(core->spectrum[ch]);
    Release(core->coding[ch].codeWord);
    Release(core->coding[ch].codeLength);
  }
  Release(core);
}

// Leaves the code word buffers alone, so it serves both a new core and AacEncReset on a live one.
void ResetCoding(ChannelCoding* c) {
  c->windowShape = 0;
  c->windowShapePrev = 0;
  c->windowSequence = kEightShortSequence;
  c->nextWindowSequence = kEightShortSequence;
  c->windowGroups = 1;
  for (int32_t g = 0; g < 8; ++g) c->groupLength[g] = 0;
  c->groupLength[0] = 8;
  c->meanEnergy = 0;
  c->activeLines = 0;
}

AacCoreState* CoreCreate(AacEncHandle* h, int32_t sampleRate, int32_t channels) {
  auto* core = static_cast<AacCoreState*>(Allocate(h, sizeof(AacCoreState)));
  if (!core) return nullptr;
  core->channels = channels;
  core->sampleRate = sampleRate;
  core->rateIndex = AacRateIndex(sampleRate);
  core->rateRow = AacBandRow(sampleRate);
  core->mpegId = 1;
  core->objectType = 2;
  core->quality = 100;
  core->outputFormat = 1;
  core->bandwidth = sampleRate / 2 < 16000 ? sampleRate / 2 : 16000;
  core->shortLines = ShortLines(core->bandwidth, sampleRate);
  core->channelMap[0] = 0;
  core->channelMap[1] = 1;
  // A rate without a band table row skips the allocations and ends in the cleanup below.
  bool ok = core->rateRow != nullptr;
  for (int32_t ch = 0; ch < channels && ok; ++ch) {
    ResetCoding(&core->coding[ch]);
    core->spectrum[ch] = static_cast<int32_t*>(Allocate(h, kSpectrumValues * sizeof(int32_t)));
    core->overlap[ch] = static_cast<int16_t*>(Allocate(h, 1024 * sizeof(int16_t)));
    core->coding[ch].codeWord =
        static_cast<int32_t*>(Allocate(h, kCodeWordCapacity * sizeof(int32_t)));
    core->coding[ch].codeLength =
        static_cast<int32_t*>(Allocate(h, kCodeWordCapacity * sizeof(int32_t)));
    // Checked once per channel after all four requests; FreeCore copes with whichever of them
    // failed.
    ok = core->spectrum[ch] && core->overlap[ch] && core->coding[ch].codeWord &&
         core->coding[ch].codeLength;
  }
  if (!ok) {
    FreeCore(core);
    return nullptr;
  }
  return core;
}

// Object types 3 (SSR) and 4 (LTP in MPEG-4 only) are not built.
bool CoreConfigure(AacCoreState* core) {
  if (core->objectType == 3 || (core->objectType == 4 && core->mpegId != 0)) return false;
  if (core->bandwidth == 0) core->bandwidth = (core->quality - 100) * 120 + 16000;
  // The half-rate cap comes after the floor of 100, so the cap has the last word.
  if (core->bandwidth < 100) core->bandwidth = 100;
  if (core->bandwidth > core->sampleRate / 2) core->bandwidth = core->sampleRate / 2;
  if (core->quality < 10) core->quality = 10;
  if (core->quality > 500) core->quality = 500;
  return true;
}

int32_t FrameBytesM(int32_t channels) { return channels == 1 ? 768 : 1536; }

// Builds everything in local variables and hands it to the handle only when all of it exists. A
// failure therefore leaves open at 0 and the buffer pointers null, and the next encode can try
// again from the start.
bool Open(AacEncHandle* h) {
  const int32_t channels = h->config.channels;
  AacCoreState* core = CoreCreate(h, h->config.sampleRate, channels);
  if (!core) return false;
  // At 44100 Hz half the rate is 22050, so 16000 applies; at 8000 Hz the result is 4000.
  h->bandwidth = core->bandwidth =
      h->config.sampleRate / 2 < 16000 ? h->config.sampleRate / 2 : 16000;
  static const int32_t kQuality[3] = {100, 50, 25};
  // The index needs no check here: the default is 1, and AacEncSetConfig stores only 0 to 2.
  core->quality = kQuality[h->config.qualityIndex];
  core->outputFormat = h->config.outputFormat;
  if (!CoreConfigure(core)) {
    FreeCore(core);
    return false;
  }
  // Computed again because CoreConfigure may have changed the bandwidth.
  core->shortLines = ShortLines(core->bandwidth, core->sampleRate);
  uint8_t* work = static_cast<uint8_t*>(Allocate(h, kWorkBytes));
  int16_t* gather = static_cast<int16_t*>(Allocate(h, kAccumulationBytes));
  uint8_t* pending = static_cast<uint8_t*>(Allocate(h, static_cast<size_t>(FrameBytesM(channels))));
  if (!work || !gather || !pending) {
    Release(work), Release(gather), Release(pending);
    FreeCore(core);
    return false;
  }
  // The work buffer starts with two blocks of 2048 bytes, 1024 samples for each channel; the
  // scratch areas begin behind them at byte 4096.
  core->staged[0] = reinterpret_cast<int16_t*>(work);
  core->staged[1] = reinterpret_cast<int16_t*>(work + 2048);
  h->core = core;
  h->work = work;
  h->accumulation = gather;
  h->accumulationCapacity = kAccumulationBytes;
  h->pending = pending;
  h->pendingCapacity = FrameBytesM(channels);
  h->open = 1;
  return true;
}

// Three arrays of 1024 values, then the band targets. Both channels use the same scratch in turn,
// so nothing in it may be expected to survive to the next channel.
QuantScratch Scratch(uint8_t* work) {
  auto* base = reinterpret_cast<int32_t*>(work + 4096);
  return {base, base + 1024, base + 2048, reinterpret_cast<FxValue*>(base + 3072)};
}
int32_t* FftScratch(uint8_t* work) {
  // Skips the three arrays and two int32 places per band for the targets. That is byte 16504 of
  // the work buffer, leaving 3976 bytes for the transform.
  return reinterpret_cast<int32_t*>(work + 4096) + 3072 + 2 * kMaxBands;
}

// One frame of interleaved samples into target; the byte count, or -1.
int32_t CoreEncodeFrame(AacCoreState* core, uint8_t* work, const int16_t* samples, uint8_t* target,
                        int32_t capacity, int32_t frameLimit) {
  const int32_t channels = core->channels;
  const QuantScratch scratch = Scratch(work);
  // Element records are rebuilt for every frame, so no mid/side flag or pairing carries over from
  // the last one.
  for (int32_t ch = 0; ch < 2; ++ch) {
    ChannelElementInfo& e = core->element[ch];
    SysMemSet(&e, 0, sizeof e);
    if (ch >= channels) continue;
    e.present = 1;
    if (channels == 2) {
      e.inPair = 1;
      e.firstOfPair = ch == 0;
      e.partner = 1 - ch;
    }
  }
  for (int32_t ch = 0; ch < channels; ++ch) {
    int16_t* staged = core->staged[ch];
    if (channels == 1) {
      SysMemCopy(staged, samples, 1024 * sizeof(int16_t));
    } else {
      // Stereo input is split by channelMap: with the map 0, 1 the left channel takes samples 0,
      // 2, 4 and the right 1, 3, 5.
      for (int32_t n = 0; n < 1024; ++n) staged[n] = samples[2 * n + core->channelMap[ch]];
    }
  }
  const BandRow* row = core->rateRow;
  for (int32_t ch = 0; ch < channels; ++ch) {
    ChannelCoding& c = core->coding[ch];
    c.windowSequence = c.nextWindowSequence = kEightShortSequence;
    int32_t* spectrum = core->spectrum[ch];
    ShortBlockAnalysis(core->staged[ch], core->overlap[ch], spectrum, FftScratch(work));
    // Drops the lines above the bandwidth in each window. This has to come before interleaving,
    // while window w still occupies the 128 values from 128 * w.
    for (int32_t w = 0; w < 8; ++w)
      for (int32_t k = core->shortLines; k < 128; ++k) spectrum[128 * w + k] = 0;
    core->element[ch].msMaskMode = 0;
    c.windowGroups = 1;
    c.groupLength[0] = 8;
    c.maxSfb = c.numBands = row->bands;
    // The power array is free to borrow here, since quantisation starts only after both channels
    // have been analysed.
    InterleaveShortWindows(&c, row, spectrum, scratch.power);
    ChannelEnergy(&c, spectrum);
  }
  // Needs both finished spectra, and must come before quantisation because it is given them to
  // modify.
  if (channels == 2)
    MidSideDecide(core->coding, core->element, core->spectrum[0], core->spectrum[1], 1);
  for (int32_t ch = 0; ch < channels; ++ch)
    QuantizeChannel(&core->coding[ch], core->spectrum[ch], core->quality, scratch);
  for (int32_t ch = 0; ch < channels; ++ch) {
    const ChannelElementInfo& e = core->element[ch];
    if (!e.present || !e.inPair || !e.firstOfPair) continue;
    ChannelCoding& a = core->coding[ch];
    ChannelCoding& b = core->coding[e.partner];
    // Both channels of a pair must agree on the band count, as a common window sends it only once.
    // The larger count is taken so that neither channel loses coded bands.
    const int32_t bands = a.maxSfb > b.maxSfb ? a.maxSfb : b.maxSfb;
    a.maxSfb = b.maxSfb = a.numBands = b.numBands = bands;
  }

  // No bit budget steers the quantiser, so a frame that would not fit its
  // target (or the ADTS length field) is requantised coarser until it does.
  int32_t limit = capacity < kMaxAdtsFrame ? capacity : kMaxAdtsFrame;
  // The smallest bound wins: a 10000-byte buffer gives 8191, and a frameLimit of 300 then gives
  // 300. The ADTS bound holds for raw output too.
  if (frameLimit > 0 && frameLimit < limit) limit = frameLimit;
  CountFrameBits(core, channels);
  while (core->frameLength > limit) {
    bool coarsened = false;
    for (int32_t ch = 0; ch < channels; ++ch)
      coarsened = CoarsenChannel(&core->coding[ch], core->spectrum[ch], 4, scratch) || coarsened;
    // Neither channel can shrink further, so repeating the loop would never end.
    if (!coarsened) return -1;
    CountFrameBits(core, channels);
  }
  // Clears the target up to the limit, not just the frame's length. When encoding straight into
  // the caller's buffer, bytes behind the frame are overwritten as well.
  SysMemSet(target, 0, static_cast<size_t>(limit));
  BitSink sink{target, 0, limit};
  const int32_t bits = WriteFrame(core, &sink, channels);
  return (bits + 7) / 8;
}

bool ValidQualityIndex(int32_t v) { return v >= 0 && v <= 2; }

}  // namespace

// Counts the handle itself: 1 after creation, and after a first successful opening 9 for mono or
// 13 for stereo. The number must then stay constant while frames are encoded.
int32_t AacEncAllocationCount(const AacEncHandle* handle) {
  return handle ? handle->allocations : 0;
}

// Takes effect with the next frame and survives AacEncReset; zero or a negative value removes the
// limit.
void AacEncLimitFrames(AacEncHandle* handle, int32_t bytes) {
  if (handle) handle->frameLimit = bytes;
}

int32_t AacEncCreate(AacEncHandle** handle) {
  if (!handle) return kAacEncBadArg;
  // Allocate cannot be used yet because its counter lives in the handle, hence the manual clearing
  // and the count of 1.
  auto* h = static_cast<AacEncHandle*>(SysMemAlloc(nullptr, sizeof(AacEncHandle)));
  if (!h) return kAacEncNoMemory;
  SysMemSet(h, 0, sizeof *h);
  h->allocations = 1;
  h->config = {44100, 2, 1, 2, 0, 1, 0};
  *handle = h;
  return kAacEncOk;
}

int32_t AacEncGetConfig(const AacEncHandle* h, AacEncConfig* config, int32_t flag) {
  if (!h || !config || flag != 0) return kAacEncBadArg;
  *config = h->config;
  return kAacEncOk;
}

int32_t AacEncSetConfig(AacEncHandle* h, const AacEncConfig* c, int32_t flag) {
  if (!h || !c || flag != 0) return kAacEncBadArg;
  AacEncConfig& k = h->config;
  // A field is validated only when it differs from the stored one. Going from the defaults to
  // 48000 Hz with 3 channels returns kAacEncBadArg but leaves 48000 stored.
  if (c->sampleRate != k.sampleRate) {
    if (AacIsSupportedRate(c->sampleRate) != 0) return kAacEncBadArg;
    k.sampleRate = c->sampleRate;
  }
  if (c->channels != k.channels) {
    if (c->channels != 1 && c->channels != 2) return kAacEncBadArg;
    k.channels = c->channels;
  }
  if (c->outputFormat != k.outputFormat) {
    if (c->outputFormat < 0 || c->outputFormat > 2) return kAacEncBadArg;
    k.outputFormat = c->outputFormat;
  }
  if (c->bytesPerSample != 2) return kAacEncBadArg;
  if (c->qualityIndex != k.qualityIndex) {
    if (!ValidQualityIndex(c->qualityIndex)) return kAacEncBadArg;
    k.qualityIndex = c->qualityIndex;
  }
  if (c->auxFlag != 0 && c->auxFlag != 1) return kAacEncBadArg;
  return kAacEncOk;
}

int32_t AacEncEncode(AacEncHandle* h, AacEncInput* in, AacEncOutput* out) {
  if (!h || !in || !out || !out->buffer || out->capacity < 0 || in->bytes < 0 ||
      (in->bytes > 0 && !in->samples))
    return kAacEncBadArg;
  in->consumed = 0;
  out->written = 0;
  if (!h->open && !Open(h)) return kAacEncFailed;
  AacCoreState* core = h->core;

  // A held frame is delivered alone: consumed stays 0, so the caller must pass the same input
  // again. If the buffer is still too small, the frame stays held.
  if (h->pendingBytes > 0) {
    if (h->pendingBytes > out->capacity) return kAacEncPending;
    SysMemCopy(out->buffer, h->pending, static_cast<size_t>(h->pendingBytes));
    out->written = h->pendingBytes;
    h->pendingBytes = 0;
    return kAacEncOk;
  }

  // Uses the channel count fixed at opening; the one in config may have changed since.
  const int32_t frameSamples = core->channels * 1024;
  // A buffer of at least 768 bytes per channel is written directly and its full size bounds the
  // frame. A smaller one goes through pending, where the frame may turn out to fit after all.
  const bool direct = out->capacity >= h->pendingCapacity;
  uint8_t* target = direct ? out->buffer : h->pending;
  const int32_t capacity = direct ? out->capacity : h->pendingCapacity;

  // Counts whole samples; an odd last byte is not reported as consumed.
  const int32_t n = in->bytes / 2;
  const int16_t* frame;
  if (h->accumulationActive) {
    if (h->held < frameSamples) {
      // Takes no more than completes the frame. With 1500 of 2048 samples held and 1000 offered,
      // 548 are taken and consumed becomes 1096.
      const int32_t take = n < frameSamples - h->held ? n : frameSamples - h->held;
      SysMemCopy(h->accumulation + h->writePosition, in->samples, static_cast<size_t>(take) * 2);
      h->held += take;
      h->writePosition += take;
      in->consumed = take * 2;
      if (h->held < frameSamples) return kAacEncNeedInput;
    }
    frame = h->accumulation;
  } else if (n < frameSamples) {
    if (n > 0) SysMemCopy(h->accumulation, in->samples, static_cast<size_t>(n) * 2);
    h->held = h->writePosition = n;
    h->accumulationActive = 1;
    in->consumed = n * 2;
    return kAacEncNeedInput;
  } else {
    frame = in->samples;
    in->consumed = frameSamples * 2;
  }

  const int32_t bytes = CoreEncodeFrame(core, h->work, frame, target, capacity, h->frameLimit);
  // Emptied before the result is checked, so the samples of a failed frame are dropped and not
  // encoded again.
  if (frame == h->accumulation) h->held = h->writePosition = 0;
  if (bytes < 0) return kAacEncFailed;
  if (!direct) {
    if (bytes > out->capacity) {
      // The input already counts as consumed here. The frame waits in pending until a later call
      // brings enough room.
      h->pendingBytes = bytes;
      return kAacEncPending;
    }
    SysMemCopy(out->buffer, h->pending, static_cast<size_t>(bytes));
  }
  out->written = bytes;
  return kAacEncOk;
}

int32_t AacEncReset(AacEncHandle* h) {
  if (!h) return kAacEncBadArg;
  if (!h->open) return kAacEncOk;
  AacCoreState* core = h->core;
  h->held = h->writePosition = 0;
  h->pendingBytes = 0;
  // Loops over the core's channels, not those in config: after a change from 1 to 2 the second
  // overlap buffer would not exist.
  for (int32_t ch = 0; ch < core->channels; ++ch) {
    SysMemSet(core->overlap[ch], 0, 1024 * sizeof(int16_t));
    ResetCoding(&core->coding[ch]);
  }
  return kAacEncOk;
}

int32_t AacEncDestroy(AacEncHandle* h) {
  // A handle that was never opened has a null core and null buffers, which the release functions
  // skip.
  if (!h) return kAacEncOk;
  FreeCore(h->core);
  Release(h->work);
  Release(h->accumulation);
  Release(h->pending);
  SysMemFree(nullptr, h);
  return kAacEncOk;
}
