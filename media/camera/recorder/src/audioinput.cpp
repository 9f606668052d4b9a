// The audio input: the wave-in device with its two buffers, and the layer
// that negotiates the format, converts channels and cuts the sound into
// the muxer manager's buffers while driving the media clock.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "camera/recengine.h"
#include "ce/bytes.h"

namespace camrec {

namespace {

// The device's fixed capabilities: PCM only, mono and stereo, 8 and 16
// bits, every rate of the table but 36000.
constexpr uint32_t kCapDelivery = 1, kCapChannels = 3, kCapSizes = 3, kCapRates = 895;
// The index into this table is also the rate's bit number: RateBit turns 44100, at index 8, into
// 256, Open turns 256 back into 44100, and kCapRates has bit 7 clear for 36000. The values must
// stay in rising order, because Negotiate can walk down from an index to find the next lower rate.
constexpr uint32_t kRates[10] = {8000,  11025, 12000, 16000, 22050,
                                 24000, 32000, 36000, 44100, 48000};

// CAudioInput answers with raw device codes; Start, Pause and Stop of PlatformAudiouInput pass
// them through here so that callers see only kRec codes. A code not listed becomes
// kRecAudioDevice.
int32_t MapDevice(int32_t rc) {
  switch (rc) {
    case 0: return 0;
    case 2: return 2;
    case 5: return kRecWrongState;
    case 0x603B: return kRecAudioOpen;
    case 0x603C: return kRecAudioClose;
    case 0x603E: return kRecAudioQuery;
    case 0x603F: return kRecAudioStart;
    default: return kRecAudioDevice;
  }
}

#if TREK_VOXCAP_BUILD
// The recording library asks the device what it offers, format by format.
bool DeviceOffers(uint32_t channels, uint32_t rate) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = WORD(channels);
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = 16;
  f.nBlockAlign = WORD(2 * channels);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  // WAVE_FORMAT_QUERY only asks whether the format would be accepted. No device is opened, so
  // there is no handle to close.
  return waveInOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY) == MMSYSERR_NOERROR;
}

bool DeviceOffersChannels(uint32_t channels) {
  for (uint32_t r : kRates)
    if (DeviceOffers(channels, r)) return true;
  return false;
}
#endif

// An unknown rate gives 0, which matches no bit in CAudioInput::Open and is refused there with
// kRecBadArg.
uint32_t RateBit(uint32_t hz) {
  for (int i = 0; i < 10; ++i)
    if (kRates[i] == hz) return 1u << i;
  return 0;
}

}  // namespace

// ---- CAudioInput ------------------------------------------------------------------

CAudioInput::~CAudioInput() {
  // State 5 means closed. The device has to go before idle_, since closing it makes the callback
  // run once more and that callback resets and sets the event.
  if (state_ != 5) Close();
  if (idle_) SysEventClose(idle_);
  std::free(buffers_);
}

// Of the five words, format[1] is the channel count, format[2] a size code (1 for 8 bits, 2 for
// 16) and format[4] a single rate bit, not a rate in Hz. Words 0 and 3 are not looked at. On
// success the device is open but silent until Start.
int32_t CAudioInput::Open(const uint32_t format[5], uint32_t bufferSize, Client client,
                          void* user) {
  if (!format) return kRecBadArg;
  std::memcpy(format_, format, sizeof format_);
  client_ = client, user_ = user, bufferSize_ = bufferSize;
  const UINT devices = waveInGetNumDevs();
  WAVEINCAPSW caps{};
  // The search only proves that some input device answers; the index found is not used for
  // opening, which goes through WAVE_MAPPER.
  UINT d = 0;
  while (d < devices && waveInGetDevCaps(d, &caps, sizeof caps) != MMSYSERR_NOERROR) ++d;
  if (d >= devices) return 0x603B;
  uint32_t rate = 0;
  // The match is on the whole word, so a mask with two bits set, or none, leaves rate at 0 and is
  // refused.
  for (int i = 0; i < 10; ++i)
    if (format[4] == (1u << i)) rate = kRates[i];
  if (!rate) return kRecBadArg;
  const uint32_t bits = format[2] == 1 ? 8 : format[2] == 2 ? 16 : 0;
  if (!bits) return kRecBadArg;
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = WORD(format[1]);
  f.nSamplesPerSec = rate;
  f.nBlockAlign = WORD(bits / 8 * format[1]);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  f.wBitsPerSample = WORD(bits);
  // 16 bits, 2 channels and 44100 Hz give 176400. The callback divides by this to turn bytes into
  // milliseconds.
  bytesPerSecond_ = bits * format[1] * rate / 8;
  std::free(buffers_);
  // One block holds both buffers: QueueNext gives header 0 the first bufferSize bytes and header 1
  // the second.
  buffers_ = static_cast<uint8_t*>(std::malloc(size_t(bufferSize) * 2));
  if (!buffers_ || !bufferSize) return kRecNotSupported;
  if (!idle_) idle_ = SysEventCreate(FALSE);
  if (!idle_) return kRecAudioDevice;
  // Stop waits on this event without a time limit, so it must be signalled whenever no callback is
  // running, including before the first one.
  SysEventSet(idle_);
  HWAVEIN h = nullptr;
  // Success is judged by the handle, which stays null on failure. The object itself travels as the
  // instance value and comes back in CALLBACK_Device.
  waveInOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&CALLBACK_Device),
             reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
  if (!h) return 0x603B;
  wave_ = h;
  state_ = 0;
  // While this flag is set there is nothing to stop, so a Stop before the first Start returns at
  // once.
  stopFlag_ = true;
  return 0;
}

// The client learns why it is called from the kind: 2 for a buffer delivered while recording or
// pausing, 4 for one handed back by a stop, 5 for the closing of the device, which carries no
// data.
void CAudioInput::CALLBACK_Device(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR p1,
                                  DWORD_PTR) {
  auto* self = reinterpret_cast<CAudioInput*>(instance);
  // The event is down for the length of the callback and up again at its end; this is how Stop
  // lets a buffer in progress finish first.
  if (self->idle_) SysEventReset(self->idle_);
  if (message == WIM_OPEN) {
    self->state_ = 0;
  } else if (message == WIM_CLOSE) {
    if (self->client_) self->client_(nullptr, 0, 5, self->user_);
  } else if (message == WIM_DATA) {
    auto* h = reinterpret_cast<WAVEHDR*>(p1);
    const auto* data = reinterpret_cast<const uint8_t*>(h->lpData);
    // Buffers handed back by a stop are passed on but neither unprepared nor queued again. Their
    // headers are unprepared later, in Close.
    if (self->stopFlag_) {
      if (self->client_) self->client_(data, h->dwBytesRecorded, 4, self->user_);
    } else {
      if (self->client_) self->client_(data, h->dwBytesRecorded, 2, self->user_);
      waveInUnprepareHeader(self->wave_, h, sizeof *h);
      // At 176400 bytes per second a buffer of 35280 bytes adds 200 ms. The product is taken in 64
      // bits, as a large buffer times 1000 would not fit in 32.
      if (self->bytesPerSecond_)
        self->totalMs_ += uint32_t(uint64_t(h->dwBytesRecorded) * 1000 / self->bytesPerSecond_);
      // Pause sets the state to 3 before it stops the device, so the buffers that come back then
      // are delivered but not queued again.
      if (self->state_ == 2 && !self->stopFlag_) self->QueueNext();
    }
  }
  if (self->idle_) SysEventSet(self->idle_);
}

// The two headers are used in turn. next_ flips before anything can fail, so the following call
// takes the other header whatever this one returns.
int32_t CAudioInput::QueueNext() {
  WAVEHDR& h = headers_[next_];
  h.lpData = reinterpret_cast<char*>(buffers_ + size_t(next_) * bufferSize_);
  next_ ^= 1;
  stopFlag_ = false;
  // A header still queued (a resume soon after a pause) stays as it is.
  if (h.dwFlags & WHDR_INQUEUE) return waveInStart(wave_) == 0 ? 0 : 0x603F;
  // Length, data pointer and flags must be in place before waveInPrepareHeader, and a header must
  // be prepared before it can be added. The chain below stops at the first step that fails.
  h.dwBufferLength = bufferSize_;
  h.dwFlags = 0;
  if (waveInPrepareHeader(wave_, &h, sizeof h) != 0 || waveInAddBuffer(wave_, &h, sizeof h) != 0 ||
      waveInStart(wave_) != 0)
    return 0x603F;
  return 0;
}

// This serves both the first start and the resume after a pause: a running device (state 2) is
// left alone, a closed one (state 5) is refused.
int32_t CAudioInput::Start() {
  const int32_t s = state_;
  if (s == 2) return 0;
  if (s == 5) return 0x603B;
  // Flag and state are set before any buffer is queued. A callback that came in earlier would take
  // the stop branch, or would not queue its buffer again.
  stopFlag_ = false;
  state_ = 2;
  // Both headers are queued, so the device has one to fill while the callback is handling the
  // other.
  for (int i = 0; i < 2; ++i)
    if (int32_t e = QueueNext()) return e;
  return 0;
}

int32_t CAudioInput::Pause() {
  if (state_ != 2) return 0;
  // The state changes first, so that the callback for the returned buffer sees 3. stopFlag_ stays
  // false, and the sound still reaches the client as kind 2.
  state_ = 3;
  // No sound is taken while paused: what the device holds comes back now.
  waveInStop(wave_);
  return 0;
}

int32_t CAudioInput::Stop() {
  if (stopFlag_) return 0;
  // Lets a callback already under way finish with the old flag value before the flag changes.
  SysEventWait(idle_, 0xFFFFFFFFu);
  // Must come before waveInStop and waveInReset: the buffers these two give back are to arrive as
  // kind 4. Those that hold no sound come with length 0 and are dropped in
  // PlatformAudiouInput::Client.
  stopFlag_ = true;
  waveInStop(wave_);
  waveInReset(wave_);
  state_ = 4;
  return 0;
}

int32_t CAudioInput::Close() {
  if (state_ == 5) return 0x6032;
  // A header has a data pointer only once QueueNext has used it, so headers that were never queued
  // are skipped.
  for (WAVEHDR& h : headers_)
    if (h.lpData) waveInUnprepareHeader(wave_, &h, sizeof h);
  MMRESULT rc = waveInClose(wave_);
  // The device refuses to close while buffers are still queued. The reset returns them all, after
  // which the close is tried once more.
  if (rc == WAVERR_STILLPLAYING) {
    Stop();
    waveInReset(wave_);
    rc = waveInClose(wave_);
  }
  if (rc != MMSYSERR_NOERROR) return 0x603C;
  // The memory is given up only after the device has closed, because until then it may still write
  // into it. A failed close returns above with buffers and state unchanged.
  std::free(buffers_);
  buffers_ = nullptr;
  state_ = 5;
  wave_ = nullptr;
  return 0;
}

// ---- PlatformAudiouInput ---------------------------------------------------------

PlatformAudiouInput::~PlatformAudiouInput() { Close(); }

// Fills out with delivery, channels, bits, 0 and the rate in Hz. Initialize later recodes bits and
// rate into the form that CAudioInput::Open takes.
void PlatformAudiouInput::Negotiate(const AudioParams& r, uint32_t out[5]) {
#if TREK_VOXCAP_BUILD
  // The requested count when offered, else the other; 16 bits only when
  // asked; the requested rate or the next lower one offered, none above.
  uint32_t ch = r.channels;
  if (!DeviceOffersChannels(ch)) ch = ch == 2 ? 1 : 2;
  const uint32_t bits = r.bits == 16 ? 16 : 8;
  uint32_t rate = 0;
  int at = -1;
  // A requested rate that is not in the table leaves at at -1, the search below never runs, and
  // the rate of 0 makes Initialize fail. With 44100 asked and only 32000 and less offered, the
  // result is 32000.
  for (int i = 0; i < 10; ++i)
    if (kRates[i] == r.sampleRate) at = i;
  for (int i = at; i >= 0 && rate == 0; --i)
    if (DeviceOffers(ch, kRates[i])) rate = kRates[i];
  out[0] = 1, out[1] = ch, out[2] = bits, out[3] = 0, out[4] = rate;
#else
  uint32_t ch = r.channels;
  const uint32_t chBit = ch == 1 ? 1 : ch == 2 ? 2 : 0;
  if (!(kCapChannels & chBit)) ch = ch == 2 ? 1 : 2;
  uint32_t bits = r.bits;
  if (bits == 8)
    bits = (kCapSizes & 1) ? 8 : 16;
  else if (bits == 16)
    bits = (kCapSizes & 2) ? 16 : 8;
  else
    bits = 8;
  // The nearest rate wins and a tie goes to the lower one, as only a strictly smaller distance
  // replaces the best: 40000 becomes 44100 (4100 away, against 8000 for 32000), and 23025 becomes
  // 22050 although 24000 is just as near.
  uint32_t rate = 0, best = 0xFFFFFFFFu;
  for (int i = 0; i < 10; ++i) {
    if (!(kCapRates & (1u << i))) continue;
    const uint32_t d =
        kRates[i] > r.sampleRate ? kRates[i] - r.sampleRate : r.sampleRate - kRates[i];
    if (d < best) best = d, rate = kRates[i];
  }
  uint32_t delivery = 1;
  if (r.codec == FourCC("amrn") && (kCapDelivery & 2)) delivery = 2;
  if (r.codec == FourCC("qcp ") && (kCapDelivery & 4)) delivery = 4;
  out[0] = delivery, out[1] = ch, out[2] = bits, out[3] = 0, out[4] = rate;
#endif
}

// The size is 200 ms of sound in the device's format: 44100 Hz, 16 bits and stereo give 176400
// bytes per second, hence 35280 bytes. Delivery 2 has a fixed size instead.
uint32_t PlatformAudiouInput::BufferSizeFor(const uint32_t d[5]) {
  if (d[0] == 2) return 320;
  return d[4] * d[2] / 8 * d[1] * 200 / 1000;
}

int32_t PlatformAudiouInput::Initialize(const AudioParams* record, MISMgr* manager,
                                        CMediaClock* clock) {
  if (!record || !manager || !clock || (record->channels != 1 && record->channels != 2))
    return kRecBadArg;
  // The request is kept as a copy, since Stretch, DoAudioEditProcess and Query go on using it
  // after the caller's record may be gone.
  clock_ = clock, mgr_ = manager, request_ = *record;
  stretching_ = false, stretchPhase_ = 0;
  Negotiate(*record, device_);
#if TREK_VOXCAP_BUILD
  if (device_[4] == 0) {
    Close();
    return kRecBadArg;
  }
  // The size is a fifth of a second in the requested format, not the device's. With 44100 Hz asked
  // and a device running at 22050, the same 35280 bytes take 400 ms to fill.
  const uint32_t size =
      device_[0] == 2 ? 320u : record->sampleRate * (record->bits / 8) * record->channels / 5;
  EngineTrace(u"m_dwAudioInBufSize = %d\r\t", int(size));
#else
  const uint32_t size = BufferSizeFor(device_);
  EngineTrace(u"dwAudioInBufSize = %d\r\t", int(size));
#endif
  delete device_in_;
  device_in_ = new (std::nothrow) CAudioInput;
  // Recodes the negotiated values for Open: 8 or 16 bits become 1 or 2, and the rate becomes its
  // bit, 44100 becoming 256.
  const uint32_t open[5] = {device_[0], device_[1], device_[2] == 8 ? 1u : 2u, 0,
                            RateBit(device_[4])};
  if (!device_in_ || device_in_->Open(open, size, &Client, this) != 0) {
    Close();
    return kRecAudioOpen;
  }
  deviceChannels_ = device_[1];
  requestedChannels_ = record->channels;
  return 0;
}

int32_t PlatformAudiouInput::Close() {
  // The device goes first: its thread calls back into this object.
  if (device_in_) {
    // Stop can still deliver the last sound through Client to OnData, which needs mgr_ and clock_.
    // Clearing them before this point would lose the end of the recording.
    device_in_->Stop();
    delete device_in_;
    device_in_ = nullptr;
  }
  clock_ = nullptr, mgr_ = nullptr;
  timeBase_ = 0, totalBytes_ = 0;
  deviceChannels_ = requestedChannels_ = 0;
  std::memset(device_, 0, sizeof device_);
  stretching_ = false, stretchPhase_ = 0;
  stretched_.clear();
  return 0;
}

int32_t PlatformAudiouInput::Start() {
  if (!device_in_ || !mgr_ || !clock_) return kRecMissingObject;
  return MapDevice(device_in_->Start());
}
int32_t PlatformAudiouInput::Pause() {
  return device_in_ ? MapDevice(device_in_->Pause()) : kRecMissingObject;
}
int32_t PlatformAudiouInput::Stop() {
  if (!device_in_ || !mgr_ || !clock_) return kRecMissingObject;
  return MapDevice(device_in_->Stop());
}

int32_t PlatformAudiouInput::Query(uint32_t id, uint32_t* value) {
  if (!value) return kRecBadArg;
  if (id == kPropAudioBufferSize) {
    *value = request_.sampleRate * request_.bits / 8 * request_.channels * 200 / 1000;
    return 0;
  }
  // value works both ways: it holds the codec asked about on entry and 1 on success. An id known
  // to neither branch returns 0 and leaves it untouched.
  if (id == kPropAudioInputFormat) {
    const bool yes = (*value == FourCC("amrn") && device_[0] == 2) ||
                     (*value == FourCC("qcp ") && device_[0] == 4);
    if (!yes) return kRecNotSupported;
    *value = 1;
    return 0;
  }
  return 0;
}

void PlatformAudiouInput::Client(const uint8_t* data, uint32_t length, int32_t kind, void* user) {
  // Kind 4 is what the device heard between the last full buffer and the
  // stop: the end of the recording's sound, kept as well.
  if (kind == 2 || (kind == 4 && length > 0))
    static_cast<PlatformAudiouInput*>(user)->OnData(data, length);
}

// Runs inside the device's callback, once for each delivered buffer: the sound goes to the manager
// first, then the media clock is set.
int32_t PlatformAudiouInput::OnData(const uint8_t* data, uint32_t length) {
  if (!mgr_ || !clock_) return kRecBadArg;
  totalBytes_ += length;
  const uint64_t bps = uint64_t(device_[4]) * device_[2] / 8 * device_[1];
  // The time comes from the sum of all bytes rather than from adding up rounded pieces, so
  // rounding errors do not pile up.
  const uint32_t total = bps ? uint32_t(totalBytes_ * 1000 / bps) : 0;
  // When sound could not be passed on, the stamp jumps to the device's time. If the third buffer
  // of 200 ms is lost, timeBase_ goes from 400 to 600, and the sound that follows keeps its place
  // instead of moving forward into the gap.
  if (DoAudioEditProcess(data, length) != 0) timeBase_ = total;
#if TREK_VOXCAP_BUILD
  // The stamps are in the requested format, whatever rate the device ran.
  clock_->SetTime(timeBase_);
#else
  clock_->SetTime(total);
#endif
  return 0;
}

// Resamples one buffer into stretched_, carrying the position and the last frame over to the next
// call so that buffers join without a seam. deviceChannels_ must not be 0, as the frame size is a
// divisor; DoAudioEditProcess refuses that case first.
void PlatformAudiouInput::Stretch(const uint8_t* data, uint32_t length) {
  const uint32_t width = device_[2] == 8 ? 1 : 2, channels = std::min(deviceChannels_, 2u);
  const uint32_t frame = width * deviceChannels_;
  const int64_t frames = length / frame;
  stretched_.clear();
  if (frames <= 0 || !channels) return;
  auto read = [&](int64_t i, uint32_t c) -> int32_t {
    if (i < 0) return stretchLast_[c];
    const uint8_t* at = data + i * frame + c * width;
    // 8-bit wave samples are unsigned around 128 and 16-bit ones are signed. Both are brought to
    // signed values here, and the 128 is added back on output.
    return width == 1 ? int32_t(at[0]) - 128 : int32_t(int16_t(ce::get_le16(at)));
  };
  if (!stretching_) {
    // The very first buffer has no predecessor, so its own first frame stands in and the sound
    // begins without a jump from zero.
    for (uint32_t c = 0; c < channels; ++c) stretchLast_[c] = read(0, c);
    stretchPhase_ = 0;
    stretching_ = true;
  }
  // Linear between neighbouring frames; the device rate is below the
  // requested one, so every frame of the device is reached.
  const uint64_t step = device_[4], unit = request_.sampleRate;
  const uint64_t end = uint64_t(frames) * unit;
  stretched_.reserve(size_t((end - std::min(end, stretchPhase_)) / step + 1) * frame);
  uint64_t p = stretchPhase_;
  for (; p < end; p += step) {
    // The output lags one frame behind: index -1 is the last frame of the previous buffer. As p
    // stays below end, i + 1 is at most frames - 1 and nothing is read past the data.
    const int64_t i = int64_t(p / unit) - 1;
    const int64_t f = int64_t(p % unit);
    for (uint32_t c = 0; c < deviceChannels_; ++c) {
      const uint32_t k = std::min(c, channels - 1);
      const int32_t a = read(i, k), b = read(i + 1, k);
      // The product needs 64 bits: a difference of 65535 times a fraction of 44000 is beyond the
      // 32-bit range.
      const int32_t v = a + int32_t((int64_t(b - a) * f) / int64_t(unit));
      if (width == 1)
        stretched_.push_back(uint8_t(v + 128));
      else
        ce::append_le16(stretched_, uint16_t(int16_t(v)));
    }
  }
  // What the last step overshot is the start position in the next buffer. One frame at 32000 for
  // 44100 is left at 64000 with an end of 44100, so 19900 carries over.
  stretchPhase_ = p - end;
  for (uint32_t c = 0; c < channels; ++c) stretchLast_[c] = read(frames - 1, c);
}

int32_t PlatformAudiouInput::DoAudioEditProcess(const uint8_t* data, uint32_t length) {
  if (!deviceChannels_ || !requestedChannels_) return kRecBadArg;
#if TREK_VOXCAP_BUILD
  // A device slower than asked: its sound is stretched to the requested
  // rate, or the file, stamped at that rate, would play too fast.
  if (device_[0] == 1 && device_[4] && device_[4] < request_.sampleRate) {
    Stretch(data, length);
    data = stretched_.data();
    length = uint32_t(stretched_.size());
    if (!length) return 0;
  }
#endif
  // a counts the bytes still to be written in the requested channel layout: 1000 bytes of mono for
  // a stereo request make 2000.
  uint32_t a = length * requestedChannels_ / deviceChannels_;
  const uint32_t bps = request_.sampleRate * request_.bits / 8 * request_.channels;
  while (a > 0) {
    uint8_t* buf = nullptr;
    uint32_t size = 0;
    const int32_t rc = mgr_->GetFreeBuffer(&buf, &size);
    if (rc != 0 || !buf || !size) {
      EngineTrace(
          u"PlatformAudiouInput::DoAudioEditProcess() can not get buf, performance not "
          u"enough!\n");
      // A success code without a usable buffer becomes 1, so that OnData sees a failure and
      // corrects timeBase_.
      return rc ? rc : 1;
    }
    const uint32_t portion = std::min(size, a);
    // The source position is found from the end, by turning the remaining output back into input
    // bytes. With 1000 mono bytes for stereo and 1200 of 2000 written, 800 remain, which is 400 of
    // input, so reading goes on at byte 600.
    const uint8_t* src = data + length - (a * deviceChannels_ / requestedChannels_);
    if (device_[0] == 1) {
      if (deviceChannels_ == requestedChannels_) {
        std::memcpy(buf, src, portion);
      } else if (deviceChannels_ == 1) {  // mono device, stereo request
        for (uint32_t i = 0; i + 4 <= portion; i += 4) {
          std::memcpy(buf + i, src + i / 2, 2);
          std::memcpy(buf + i + 2, src + i / 2, 2);
        }
      } else {  // stereo device, mono request
        for (uint32_t i = 0; i + 2 <= portion; i += 2) std::memcpy(buf + i, src + i * 2, 2);
      }
      // The time moves on before the buffer is queued, so its stamp marks the end of the portion.
      // At 176400 bytes per second, 17640 bytes add 100 ms.
      timeBase_ += bps ? uint32_t(uint64_t(portion) * 1000 / bps) : 0;
    } else {
      std::memcpy(buf, src, portion);
      timeBase_ += 200;
    }
    mgr_->QueueFilled(buf, portion, timeBase_);
    a -= portion;
  }
  return 0;
}

}  // namespace camrec
