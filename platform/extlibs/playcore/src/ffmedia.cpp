// FFmpeg's side of both media players. A session decodes on a thread of
// its own into four buffers that go to wave out in turn; the device's
// returns pace the progress events, and the end event follows the last
// returned buffer. Video pictures come from the first video stream and
// leave through sws_scale in the layout the caller asks for.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "playcore/ffmedia.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "ce/kernel.h"
#include "ce/mmsystem.h"
#include "ce/time.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"

namespace playff {
namespace {

// FFmpeg's libraries keep allocations of their own start-up for the life
// of the process: they stay loaded when the players are unloaded.
struct PinFfmpeg {
  PinFfmpeg() {
    for (const std::string& name :
         {"libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR),
          "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
          "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR),
          "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR),
          "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR)})
      dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    av_log_set_level(AV_LOG_QUIET);
  }
} g_pin;

constexpr int32_t kBuffers = 4;
constexpr int32_t kIoBytes = 32768;
// Only the containers of songs and clips, read from the file itself: a
// playlist or concat file would have FFmpeg open other files and URLs.
constexpr char kContainers[] = "mp3,wav,w64,mov,asf,ogg,aac,amr,avi,flac,matroska";

int32_t Ms(int64_t value, AVRational base) {
  return int32_t(av_rescale_q(value, base, AVRational{1, 1000}));
}

// One opened container over a path or a caller's stream.
struct Container {
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  Input input;
  int64_t position = 0;
  ~Container() {
    avformat_close_input(&format);
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  static int Read(void* opaque, uint8_t* buffer, int size) {
    auto* c = static_cast<Container*>(opaque);
    const int32_t n = c->input.readAt(c->input.user, c->position, buffer, size);
    if (n < 0) return AVERROR(EIO);
    if (n == 0) return AVERROR_EOF;
    c->position += n;
    return n;
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* c = static_cast<Container*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE: return c->input.size;
      case SEEK_SET: c->position = offset; break;
      case SEEK_CUR: c->position += offset; break;
      case SEEK_END:
        if (c->input.size < 0) return -1;
        c->position = c->input.size + offset;
        break;
      default: return -1;
    }
    return c->position;
  }

  bool Open(const Input& in) {
    input = in;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kContainers, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const bool opened = OpenWith(in, &options);
    av_dict_free(&options);
    return opened && avformat_find_stream_info(format, nullptr) >= 0;
  }

  bool OpenWith(const Input& in, AVDictionary** options) {
    if (in.readAt) {
      auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBytes));
      if (!buffer) return false;
      io = avio_alloc_context(buffer, kIoBytes, 0, this, &Read, nullptr, &Seek);
      if (!io) {
        av_free(buffer);
        return false;
      }
      format = avformat_alloc_context();
      if (!format) return false;
      format->pb = io;
      return avformat_open_input(&format, nullptr, nullptr, options) >= 0;
    }
    return !in.host.empty() && avformat_open_input(&format, in.host.c_str(), nullptr, options) >= 0;
  }
};

std::unique_ptr<Container> OpenContainer(const Input& in) {
  auto c = std::make_unique<Container>();
  if (!c->Open(in)) return nullptr;
  return c;
}

int32_t StreamMs(const AVFormatContext* f, const AVStream* st) {
  if (st->duration > 0) return Ms(st->duration, st->time_base);
  if (f->duration > 0) return int32_t(f->duration / (AV_TIME_BASE / 1000));
  return 0;
}

// The first audio stream with its decoder and a converter to interleaved
// 16-bit PCM of at most two channels.
struct Audio {
  std::unique_ptr<Container> container;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  int32_t stream = -1;
  int32_t rate = 0, channels = 0;
  int32_t lengthMs = 0;
  ~Audio() {
    swr_free(&swr);
    avcodec_free_context(&codec);
  }
};

// The input's first audio stream, from `opened` when Probe kept it.
std::unique_ptr<Audio> OpenAudio(const Input& in, int32_t* error,
                                 std::unique_ptr<Container> opened) {
  auto a = std::make_unique<Audio>();
  *error = kCannotOpen;
  a->container = opened ? std::move(opened) : OpenContainer(in);
  if (!a->container) return nullptr;
  AVFormatContext* f = a->container->format;
  *error = kNoAudio;
  const AVCodec* decoder = nullptr;
  a->stream = av_find_best_stream(f, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (a->stream < 0 || !decoder) return nullptr;
  AVStream* st = f->streams[a->stream];
  a->codec = avcodec_alloc_context3(decoder);
  if (!a->codec || avcodec_parameters_to_context(a->codec, st->codecpar) < 0 ||
      avcodec_open2(a->codec, decoder, nullptr) < 0)
    return nullptr;
  a->rate = a->codec->sample_rate;
  a->channels = a->codec->ch_layout.nb_channels > 1 ? 2 : 1;
  if (a->rate <= 0) return nullptr;
  AVChannelLayout out{};
  av_channel_layout_default(&out, a->channels);
  if (swr_alloc_set_opts2(&a->swr, &out, AV_SAMPLE_FMT_S16, a->rate, &a->codec->ch_layout,
                          a->codec->sample_fmt, a->codec->sample_rate, 0, nullptr) < 0 ||
      swr_init(a->swr) < 0)
    return nullptr;
  a->lengthMs = StreamMs(f, st);
  *error = 0;
  return a;
}

struct Buffer {
  WAVEHDR header{};
  std::vector<char> data;
};

// The bytes of one AMR frame in storage form, its header byte included,
// by the frame type in that byte; 0 for a stream of another codec.
int32_t AmrFrameBytes(AVCodecID codec, uint8_t header) {
  static constexpr uint8_t kNarrow[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 1, 1, 1, 1, 1, 1, 1};
  static constexpr uint8_t kWide[16] = {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 1, 1, 1, 1, 1, 1};
  const int type = (header >> 3) & 15;
  if (codec == AV_CODEC_ID_AMR_NB) return kNarrow[type];
  if (codec == AV_CODEC_ID_AMR_WB) return kWide[type];
  return 0;
}

// Hands a packet of the audio stream to its decoder and every frame it
// gives to `take`. A sample of AMR in an MP4 or 3GP file holds several
// frames (the camera writes ten), of which FFmpeg's decoder reads only the
// first: each frame goes as a packet of its own.
template <class Take>
bool SendAudio(AVCodecContext* codec, AVPacket* packet, AVPacket* part, AVFrame* frame, Take take) {
  bool ok = true;
  auto send = [&](AVPacket* p) {
    if (avcodec_send_packet(codec, p) < 0) return;
    while (ok && avcodec_receive_frame(codec, frame) >= 0) ok = take(frame);
  };
  const int32_t first = packet->size > 0 ? AmrFrameBytes(codec->codec_id, packet->data[0]) : 0;
  if (first <= 0 || first >= packet->size) {
    send(packet);
    return ok;
  }
  for (int32_t at = 0; ok && at < packet->size;) {
    const int32_t n = std::min(AmrFrameBytes(codec->codec_id, packet->data[at]), packet->size - at);
    part->data = packet->data + at;
    part->size = n;
    send(part);
    at += n;
  }
  part->data = nullptr;
  part->size = 0;
  return ok;
}

}  // namespace

struct Probed::Impl {
  std::unique_ptr<Container> container;
};

Probed::Probed() : impl_(std::make_unique<Impl>()) {}
Probed::~Probed() = default;

int32_t Probe(const Input& input, Facts* facts) { return Probe(input, facts, nullptr); }

int32_t Probe(const Input& input, Facts* facts, Probed* keep) {
  if (keep) keep->impl_->container.reset();
  auto c = OpenContainer(input);
  if (!c) return kCannotOpen;
  AVFormatContext* f = c->format;
  Facts out;
  out.durationMs = f->duration > 0 ? int32_t(f->duration / (AV_TIME_BASE / 1000)) : 0;
  out.bitRate = int32_t(std::min<int64_t>(f->bit_rate, INT32_MAX));
  for (unsigned i = 0; i < f->nb_streams; ++i) {
    const AVStream* st = f->streams[i];
    const AVCodecParameters* p = st->codecpar;
    if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) {
      out.attachedPicture = true;
    } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && !out.audio) {
      out.audio = true;
      out.sampleRate = p->sample_rate;
      out.channels = p->ch_layout.nb_channels;
      out.audioBitRate = int32_t(std::min<int64_t>(p->bit_rate, INT32_MAX));
      if (out.durationMs == 0) out.durationMs = StreamMs(f, st);
    } else if (p->codec_type == AVMEDIA_TYPE_VIDEO && !out.video) {
      out.video = true;
      out.width = p->width, out.height = p->height;
      const AVRational r = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
      out.frameRateMilli = r.den ? int32_t(int64_t(r.num) * 1000 / r.den) : 0;
      out.videoBitRate = int32_t(std::min<int64_t>(p->bit_rate, INT32_MAX));
    }
  }
  if (!out.audio && !out.video) return kCannotOpen;
  const int audio = av_find_best_stream(f, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  auto tag = [&](const char* key) -> std::string {
    const AVDictionaryEntry* e = av_dict_get(f->metadata, key, nullptr, 0);
    if (!e && audio >= 0) e = av_dict_get(f->streams[audio]->metadata, key, nullptr, 0);
    return e && e->value ? e->value : "";
  };
  out.title = tag("title"), out.artist = tag("artist"), out.album = tag("album");
  out.comment = tag("comment"), out.genre = tag("genre");
  out.bytes = f->pb ? avio_size(f->pb) : -1;
  *facts = out;
  if (keep) keep->impl_->container = std::move(c);
  return 0;
}

// ---- the wave session ---------------------------------------------------------

struct WaveSession::Impl {
  HWAVEOUT wave = nullptr;
  std::thread thread;
  std::atomic<bool> stop{false};
  // Buffers back from the device and not claimed again, counted under a
  // lock of their own: the kernel's semaphore takes the one lock the clock
  // and the device take too, twice a buffer.
  std::mutex freeLock;
  std::condition_variable freeMoved;  // a buffer came back or the session stops
  int32_t freeBuffers = 0;
  std::atomic<int64_t> returnedBytes{0};
  int32_t start = 0;
  int32_t byteRate = 1;
  int32_t bufferMs = 500;
  int32_t silenceEnd = 0;  // ms; a session of silence ends there
  Buffer buffers[kBuffers];
  WaveEvents events;

  int32_t Played() const { return start + int32_t(returnedBytes.load() * 1000 / byteRate); }

  // Waits for a buffer back from the device; false once the session stops.
  // Untimed: a timed wait would wake at every step of a virtual clock.
  bool AwaitBuffer() {
    std::unique_lock<std::mutex> g(freeLock);
    freeMoved.wait(g, [&] { return freeBuffers > 0 || stop.load(); });
    if (stop.load()) return false;
    --freeBuffers;
    return true;
  }

  // A buffer the device gave back already, if there is one; never waits.
  bool TakeFreeBuffer() {
    std::lock_guard<std::mutex> g(freeLock);
    if (freeBuffers == 0) return false;
    --freeBuffers;
    return true;
  }

  static void Callback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param, DWORD_PTR) {
    if (message != WOM_DONE) return;
    auto* s = reinterpret_cast<Impl*>(instance);
    auto* h = reinterpret_cast<WAVEHDR*>(param);
    if (!s->stop.load()) {
      s->returnedBytes += h->dwBufferLength;
      if (s->events.progress) s->events.progress(s->Played());
    }
    {
      std::lock_guard<std::mutex> g(s->freeLock);
      ++s->freeBuffers;
    }
    s->freeMoved.notify_one();
  }

  void Decode(std::unique_ptr<Audio> audio) {
    AVPacket* packet = av_packet_alloc();
    AVPacket* part = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const size_t bufferBytes =
        std::max<size_t>(4, size_t(byteRate) * size_t(bufferMs) / 1000 / 4 * 4);
    // Only the bytes filled go out: buffers of the size already are kept.
    for (Buffer& b : buffers)
      if (b.data.size() != bufferBytes) b.data.assign(bufferBytes, 0);
    int32_t next = 0;
    size_t fill = 0;
    bool claimed = false;  // buffers[next] is back from the device
    int32_t held = 0;      // full buffers before buffers[next] not written yet
    size_t lengths[kBuffers] = {};
    int64_t samples = 0;  // decoded since the start
    std::vector<uint8_t> pcm;
    // Writes the held buffers in their order.
    auto flush = [&]() -> bool {
      for (; held > 0; --held) {
        if (stop.load()) return false;
        const int32_t i = (next - held + kBuffers) % kBuffers;
        Buffer& b = buffers[i];
        if (b.header.dwFlags & WHDR_PREPARED)
          waveOutUnprepareHeader(wave, &b.header, sizeof(WAVEHDR));
        b.header = WAVEHDR{};
        b.header.lpData = b.data.data();
        b.header.dwBufferLength = DWORD(lengths[i]);
        waveOutPrepareHeader(wave, &b.header, sizeof(WAVEHDR));
        if (waveOutWrite(wave, &b.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return false;
      }
      return true;
    };
    // A buffer is written only once the device gave it back (all four are
    // free at the start): one still queued would play what came after it.
    // Full buffers wait for the next while a free one is at hand, three at
    // most, and reach the device together: each write from idle wakes the
    // device's thread, which cost more than the decoding of a buffer. (With
    // all four held the decoder would wait for the device itself.)
    auto claim = [&]() -> bool {
      if (claimed) return !stop.load();
      if (held == 0 || held >= kBuffers - 1 || !TakeFreeBuffer()) {
        if (!flush() || !AwaitBuffer()) return false;
      }
      claimed = true;
      return !stop.load();
    };
    auto queueBuffer = [&]() -> bool {
      if (fill == 0) return true;
      if (stop.load()) return false;
      lengths[next] = fill;
      ++held;
      next = (next + 1) % kBuffers;
      fill = 0;
      claimed = false;
      return true;
    };
    auto take = [&](const uint8_t* bytes, size_t n) -> bool {
      while (n > 0) {
        if (!claim()) return false;
        const size_t k = std::min(n, bufferBytes - fill);
        std::memcpy(buffers[next].data.data() + fill, bytes, k);
        fill += k, bytes += k, n -= k;
        if (fill == bufferBytes && !queueBuffer()) return false;
      }
      return true;
    };
    auto convert = [&](AVFrame* f) -> bool {
      const int32_t most = swr_get_out_samples(audio->swr, f ? f->nb_samples : 0);
      if (most <= 0) return true;
      const size_t sampleBytes = size_t(audio->channels) * 2;
      const uint8_t** in = f ? const_cast<const uint8_t**>(f->extended_data) : nullptr;
      // A frame that fits in what is left of the buffer is converted
      // straight into it.
      if (!claim()) return false;
      if (size_t(most) * sampleBytes <= bufferBytes - fill) {
        uint8_t* out = reinterpret_cast<uint8_t*>(buffers[next].data.data()) + fill;
        const int32_t got = swr_convert(audio->swr, &out, most, in, f ? f->nb_samples : 0);
        if (got <= 0) return true;
        samples += got;
        fill += size_t(got) * sampleBytes;
        return fill < bufferBytes || queueBuffer();
      }
      pcm.resize(size_t(most) * sampleBytes);
      uint8_t* out = pcm.data();
      const int32_t got = swr_convert(audio->swr, &out, most, in, f ? f->nb_samples : 0);
      if (got > 0) samples += got;
      return got <= 0 || take(pcm.data(), size_t(got) * sampleBytes);
    };
    bool ok = true, readError = false;
    if (!audio) {
      // Silence up to the end: a medium without sound keeps time by it.
      const std::vector<uint8_t> zero(bufferBytes, 0);
      int64_t left = (int64_t(silenceEnd) - start) * byteRate / 1000 / 2 * 2;
      while (ok && left > 0 && !stop.load()) {
        const size_t n = size_t(std::min<int64_t>(left, int64_t(zero.size())));
        ok = take(zero.data(), n);
        left -= int64_t(n);
      }
      if (ok && !stop.load()) ok = queueBuffer() && flush();
    }
    AVFormatContext* f = audio ? audio->container->format : nullptr;
    while (audio && ok && !stop.load()) {
      const int r = av_read_frame(f, packet);
      // The end of the input and an input that breaks off both end it.
      if (r < 0) {
        readError = r != AVERROR_EOF || (f->pb && f->pb->error < 0 && f->pb->error != AVERROR_EOF);
        break;
      }
      if (packet->stream_index == audio->stream)
        ok = SendAudio(audio->codec, packet, part, frame, convert);
      av_packet_unref(packet);
    }
    if (audio && ok && !stop.load()) {
      avcodec_send_packet(audio->codec, nullptr);
      while (ok && avcodec_receive_frame(audio->codec, frame) >= 0) ok = convert(frame);
      if (ok) ok = convert(nullptr) && queueBuffer() && flush();
    }
    av_frame_free(&frame);
    av_packet_free(&part);
    av_packet_free(&packet);
    if (!ok || stop.load()) return;
    // A stream that stops well before its length broke off.
    const int32_t reached = audio ? start + int32_t(samples * 1000 / audio->rate) : silenceEnd;
    const int32_t length = audio ? audio->lengthMs : silenceEnd;
    const bool whole =
        !readError && (length <= 0 || reached >= length - std::max(1000, length / 10));
    // Every queued buffer back: the stream has been heard to its end.
    // (A buffer claimed for a last frame that gave nothing is back already.)
    for (int32_t i = claimed ? 1 : 0; i < kBuffers; ++i)
      if (!AwaitBuffer()) return;
    if (stop.load()) return;
    if (events.end) events.end(Played(), whole);
  }
};

WaveSession::WaveSession() : impl_(std::make_unique<Impl>()) {}
WaveSession::~WaveSession() { Stop(); }

bool WaveSession::Active() const { return impl_->wave != nullptr; }
int32_t WaveSession::Played() const { return impl_->wave ? impl_->Played() : impl_->start; }

void WaveSession::SetVolume(uint32_t volume) {
  if (impl_->wave) waveOutSetVolume(impl_->wave, volume);
}

void WaveSession::Stop() {
  Impl& s = *impl_;
  if (!s.wave) return;
  {
    std::lock_guard<std::mutex> g(s.freeLock);
    s.stop = true;
  }
  s.freeMoved.notify_all();
  waveOutReset(s.wave);
  if (s.thread.joinable()) s.thread.join();
  s.start = s.Played();
  for (Buffer& b : s.buffers)
    if (b.header.dwFlags & WHDR_PREPARED)
      waveOutUnprepareHeader(s.wave, &b.header, sizeof(WAVEHDR));
  waveOutClose(s.wave);
  s.wave = nullptr;
}

namespace {

// Opens the device for the session's PCM and starts its decode thread.
int32_t RunSession(WaveSession::Impl& s, std::unique_ptr<Audio> audio, int32_t rate,
                   int32_t channels, int32_t fromMs, int32_t bufferMs, uint32_t volume,
                   WaveEvents events) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = WORD(channels);
  f.nSamplesPerSec = DWORD(rate);
  f.wBitsPerSample = 16;
  f.nBlockAlign = WORD(channels * 2);
  f.nAvgBytesPerSec = DWORD(rate * channels * 2);
  if (waveOutOpen(&s.wave, WAVE_MAPPER, &f,
                  reinterpret_cast<DWORD_PTR>(&WaveSession::Impl::Callback),
                  reinterpret_cast<DWORD_PTR>(&s), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    s.wave = nullptr;
    return kNoDevice;
  }
  waveOutSetVolume(s.wave, volume);
  s.freeBuffers = kBuffers;
  s.byteRate = int32_t(f.nAvgBytesPerSec);
  s.bufferMs = std::max(bufferMs, 20);
  s.start = std::max(fromMs, 0);
  s.returnedBytes = 0;
  s.stop = false;
  s.events = std::move(events);
  s.thread = std::thread([&s, a = std::move(audio)]() mutable { s.Decode(std::move(a)); });
  return 0;
}

}  // namespace

int32_t WaveSession::Start(const Input& input, int32_t fromMs, int32_t bufferMs, uint32_t volume,
                           WaveEvents events, Probed* probed) {
  Stop();
  int32_t error = 0;
  auto audio = OpenAudio(input, &error, probed ? std::move(probed->impl_->container) : nullptr);
  if (!audio) return error;
  if (fromMs > 0) {
    AVStream* st = audio->container->format->streams[audio->stream];
    const int64_t ts = av_rescale_q(int64_t(fromMs), AVRational{1, 1000}, st->time_base);
    av_seek_frame(audio->container->format, audio->stream, ts, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(audio->codec);
  }
  const int32_t rate = audio->rate, channels = audio->channels;
  return RunSession(*impl_, std::move(audio), rate, channels, fromMs, bufferMs, volume,
                    std::move(events));
}

int32_t WaveSession::StartSilence(int32_t fromMs, int32_t lengthMs, int32_t bufferMs,
                                  uint32_t volume, WaveEvents events) {
  Stop();
  impl_->silenceEnd = std::max(lengthMs, 0);
  return RunSession(*impl_, nullptr, 8000, 1, fromMs, bufferMs, volume, std::move(events));
}

// ---- video pictures ---------------------------------------------------------------

struct VideoFrames::Impl {
  std::unique_ptr<Container> container;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  int32_t stream = -1;
  bool has = false;
  bool drained = false;  // the decoder was told the input ended
  int64_t first = 0;     // the stream's start
  ~Impl() {
    av_frame_free(&frame);
    avcodec_free_context(&codec);
  }
};

VideoFrames::VideoFrames() : impl_(std::make_unique<Impl>()) {}
VideoFrames::~VideoFrames() = default;

int32_t VideoFrames::Open(const Input& input) {
  impl_ = std::make_unique<Impl>();
  Impl& v = *impl_;
  v.container = OpenContainer(input);
  if (!v.container) return kCannotOpen;
  const AVCodec* decoder = nullptr;
  v.stream = av_find_best_stream(v.container->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (v.stream < 0 || !decoder) return kNoVideo;
  const AVStream* st = v.container->format->streams[v.stream];
  v.codec = avcodec_alloc_context3(decoder);
  v.frame = av_frame_alloc();
  if (!v.codec || !v.frame || avcodec_parameters_to_context(v.codec, st->codecpar) < 0 ||
      avcodec_open2(v.codec, decoder, nullptr) < 0 || v.codec->width <= 0 || v.codec->height <= 0) {
    avcodec_free_context(&v.codec);
    return kNoVideo;
  }
  return 0;
}

int32_t VideoFrames::Width() const { return impl_->codec ? impl_->codec->width : 0; }
int32_t VideoFrames::Height() const { return impl_->codec ? impl_->codec->height : 0; }
bool VideoFrames::HasFrame() const { return impl_->has; }

// The next picture out of the decoder into `got`, feeding it packets of
// the stream as it asks; false at the end.
bool NextPicture(VideoFrames::Impl& v, AVFrame* got) {
  AVFormatContext* f = v.container->format;
  AVPacket* packet = av_packet_alloc();
  bool ok = false;
  while (true) {
    const int r = avcodec_receive_frame(v.codec, got);
    if (r == 0) {
      ok = true;
      break;
    }
    if (r != AVERROR(EAGAIN) || v.drained) break;
    while (true) {
      if (av_read_frame(f, packet) < 0) {
        avcodec_send_packet(v.codec, nullptr);
        v.drained = true;
        break;
      }
      const bool mine = packet->stream_index == v.stream;
      if (mine) avcodec_send_packet(v.codec, packet);
      av_packet_unref(packet);
      if (mine) break;
    }
  }
  av_packet_free(&packet);
  return ok;
}

int32_t VideoFrames::DecodeAt(int32_t ms) {
  Impl& v = *impl_;
  if (!v.codec) return 1;
  AVFormatContext* f = v.container->format;
  const AVStream* st = f->streams[v.stream];
  const int64_t target = av_rescale_q(int64_t(std::max(ms, 0)), AVRational{1, 1000}, st->time_base);
  v.first = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  av_seek_frame(f, v.stream, v.first + target, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(v.codec);
  v.has = false;
  v.drained = false;
  AVFrame* got = av_frame_alloc();
  while (NextPicture(v, got)) {
    av_frame_unref(v.frame);
    av_frame_move_ref(v.frame, got);
    v.has = true;
    const int64_t pts = v.frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE || pts - v.first >= target) break;
  }
  av_frame_free(&got);
  return v.has ? 0 : 1;
}

int32_t VideoFrames::Next() {
  Impl& v = *impl_;
  if (!v.codec) return 1;
  AVFrame* got = av_frame_alloc();
  const bool ok = got && NextPicture(v, got);
  if (ok) {
    av_frame_unref(v.frame);
    av_frame_move_ref(v.frame, got);
    v.has = true;
  }
  av_frame_free(&got);
  return ok ? 0 : 1;
}

int32_t VideoFrames::PtsMs() const {
  const Impl& v = *impl_;
  if (!v.has || v.frame->best_effort_timestamp == AV_NOPTS_VALUE) return 0;
  return Ms(v.frame->best_effort_timestamp - v.first,
            v.container->format->streams[v.stream]->time_base);
}

int32_t FrameBytes(Pixels pixels, int32_t width, int32_t height) {
  if (width < 1 || height < 1 || width > 16384 || height > 16384) return 0;
  switch (pixels) {
    case Pixels::kYuv420: return width * height + 2 * (((width + 1) / 2) * ((height + 1) / 2));
    case Pixels::kBgr24BottomUp: return height * ((width * 3 + 3) & ~3);
    case Pixels::kRgb565Le:
    case Pixels::kRgb565Be: return height * ((width * 2 + 3) & ~3);
    case Pixels::kBgrx32: return height * width * 4;
  }
  return 0;
}

int32_t VideoFrames::Convert(Pixels pixels, int32_t width, int32_t height, uint8_t* buffer,
                             int32_t bytes) const {
  const Impl& v = *impl_;
  if (!v.has) return 1;
  const int32_t needed = FrameBytes(pixels, width, height);
  if (!buffer || needed == 0 || bytes < needed) return 2;
  AVPixelFormat target = AV_PIX_FMT_YUV420P;
  uint8_t* planes[4] = {};
  int strides[4] = {};
  switch (pixels) {
    case Pixels::kYuv420: {
      const int32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
      planes[0] = buffer, strides[0] = width;
      planes[1] = buffer + width * height, strides[1] = cw;
      planes[2] = planes[1] + cw * ch, strides[2] = cw;
      break;
    }
    case Pixels::kBgr24BottomUp: {
      target = AV_PIX_FMT_BGR24;
      const int32_t stride = (width * 3 + 3) & ~3;
      planes[0] = buffer + int64_t(stride) * (height - 1), strides[0] = -stride;
      break;
    }
    case Pixels::kRgb565Le:
    case Pixels::kRgb565Be:
      target = pixels == Pixels::kRgb565Le ? AV_PIX_FMT_RGB565LE : AV_PIX_FMT_RGB565BE;
      planes[0] = buffer, strides[0] = (width * 2 + 3) & ~3;
      break;
    case Pixels::kBgrx32:
      target = AV_PIX_FMT_BGR0;
      planes[0] = buffer, strides[0] = width * 4;
      break;
  }
  SwsContext* sws = sws_getContext(v.frame->width, v.frame->height, AVPixelFormat(v.frame->format),
                                   width, height, target, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!sws) return 2;
  sws_scale(sws, v.frame->data, v.frame->linesize, 0, v.frame->height, planes, strides);
  sws_freeContext(sws);
  return 0;
}

}  // namespace playff

namespace playff {

// ---- the presenter ------------------------------------------------------------------

struct Presenter::Impl {
  std::mutex m;  // the fields below against the drawing thread
  HWND window = nullptr;
  int32_t rect[4] = {};
  int32_t turn = 0;
  std::unique_ptr<VideoFrames> frames;  // holds the picture last drawn
  std::thread thread;
  HANDLE stop = nullptr;

  // Draws the current picture; the caller holds the lock.
  void Draw() {
    if (!window || !frames || !frames->HasFrame()) return;
    const int32_t rw = rect[2] - rect[0], rh = rect[3] - rect[1];
    const int32_t pw = frames->Width(), ph = frames->Height();
    if (rw <= 0 || rh <= 0 || pw <= 0 || ph <= 0 || rw > 4096 || rh > 4096) return;
    const bool turned = turn == 90 || turn == 270;
    const int64_t sw = turned ? ph : pw, sh = turned ? pw : ph;
    int32_t dw = rw, dh = rh;
    if (int64_t(rw) * sh <= int64_t(rh) * sw)
      dh = int32_t(std::max<int64_t>(1, sh * rw / sw));
    else
      dw = int32_t(std::max<int64_t>(1, sw * rh / sh));
    // Converted at the unturned size, then turned into the drawn one.
    const int32_t cw = turned ? dh : dw, ch = turned ? dw : dh;
    std::vector<uint32_t> in(size_t(cw) * size_t(ch)), out(in.size());
    if (frames->Convert(Pixels::kBgrx32, cw, ch, reinterpret_cast<uint8_t*>(in.data()),
                        int32_t(in.size() * 4)) != 0)
      return;
    for (int32_t y = 0; y < dh; ++y)
      for (int32_t x = 0; x < dw; ++x) {
        size_t from;
        switch (turn) {
          case 90: from = size_t(ch - 1 - x) * size_t(cw) + size_t(y); break;
          case 270: from = size_t(x) * size_t(cw) + size_t(cw - 1 - y); break;
          case 180: from = size_t(ch - 1 - y) * size_t(cw) + size_t(cw - 1 - x); break;
          default: from = size_t(y) * size_t(cw) + size_t(x); break;
        }
        out[size_t(y) * size_t(dw) + size_t(x)] = in[from];
      }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = dw;
    info.bmiHeader.biHeight = -dh;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(window);
    if (!dc) return;
    SetDIBitsToDevice(dc, rect[0] + (rw - dw) / 2, rect[1] + (rh - dh) / 2, DWORD(dw), DWORD(dh), 0,
                      0, 0, UINT(dh), out.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(window, dc);
  }

  // The drawing thread: the picture at `from` at once, then each one when
  // the clock reaches its time.
  void Run(Input input, int32_t from) {
    auto opened = std::make_unique<VideoFrames>();
    if (opened->Open(input) != 0 || opened->DecodeAt(from) != 0) return;
    {
      std::lock_guard<std::mutex> g(m);
      frames = std::move(opened);
      Draw();
    }
    const DWORD start = GetTickCount();
    while (WaitForSingleObject(stop, 0) != WAIT_OBJECT_0) {
      int32_t at;
      {
        std::lock_guard<std::mutex> g(m);
        if (!frames || frames->Next() != 0) return;
        at = frames->PtsMs();
      }
      while (from + int32_t(GetTickCount() - start) < at)
        if (WaitForSingleObject(stop, 10) == WAIT_OBJECT_0) return;
      std::lock_guard<std::mutex> g(m);
      Draw();
    }
  }
};

Presenter::Presenter() : impl_(std::make_unique<Impl>()) {}
Presenter::~Presenter() { Stop(); }

void Presenter::SetArea(HWND window, const int32_t rect[4]) {
  std::lock_guard<std::mutex> g(impl_->m);
  impl_->window = window;
  std::memcpy(impl_->rect, rect, sizeof impl_->rect);
}

void Presenter::SetTurn(int32_t degrees) {
  if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) return;
  std::lock_guard<std::mutex> g(impl_->m);
  impl_->turn = degrees;
}

void Presenter::Start(const Input& input, int32_t from) {
  Stop();
  Impl& s = *impl_;
  {
    // Without a window nothing is decoded (a song's own picture track).
    std::lock_guard<std::mutex> g(s.m);
    if (!s.window) return;
  }
  s.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  s.thread = std::thread([&s, input, from] { s.Run(input, from); });
}

void Presenter::Stop() {
  Impl& s = *impl_;
  if (!s.thread.joinable()) return;
  SetEvent(s.stop);
  s.thread.join();
  CloseHandle(s.stop);
  s.stop = nullptr;
}

void Presenter::Redraw() {
  std::lock_guard<std::mutex> g(impl_->m);
  impl_->Draw();
}

void Presenter::Forget() {
  Stop();
  std::lock_guard<std::mutex> g(impl_->m);
  impl_->frames.reset();
}

}  // namespace playff
