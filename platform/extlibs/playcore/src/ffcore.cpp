// The media player library over FFmpeg: a file's first audio stream is
// decoded on a thread of its own, converted to 16-bit PCM and streamed to
// wave out in half-second buffers; the device's returns pace the
// progress notices, and the end notice follows the last returned buffer.
// A file that breaks off plays what it holds and then ends the same way.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ce/bytes.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/mmsystem.h"
#include "ce/winuser.h"
#include "playcore/playcore.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

#include <dlfcn.h>

namespace {

// FFmpeg's libraries keep allocations of their own start-up for the life
// of the process: they stay loaded when this library is unloaded.
struct PinFfmpeg {
  PinFfmpeg() {
    for (const std::string& name :
         {"libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR),
          "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
          "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR),
          "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR)})
      dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    av_log_set_level(AV_LOG_ERROR);
  }
} g_pin;

constexpr int32_t kBuffers = 4;
constexpr int32_t kBufferMs = 500;
constexpr int32_t kSkipMs = 5000;

struct Media {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  int32_t stream = -1;
  int32_t rate = 0, channels = 0;
  int32_t durationMs = 0;
  ~Media() {
    swr_free(&swr);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

// Opens the file's first audio stream with a decoder and a converter to
// interleaved 16-bit PCM of at most two channels; null when it has none.
std::unique_ptr<Media> OpenMedia(const std::string& host, int32_t* error) {
  auto m = std::make_unique<Media>();
  *error = kPlaycoreCannotOpen;
  if (avformat_open_input(&m->format, host.c_str(), nullptr, nullptr) < 0) return nullptr;
  if (avformat_find_stream_info(m->format, nullptr) < 0) return nullptr;
  *error = kPlaycoreNoAudio;
  const AVCodec* decoder = nullptr;
  m->stream = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (m->stream < 0 || !decoder) return nullptr;
  AVStream* st = m->format->streams[m->stream];
  m->codec = avcodec_alloc_context3(decoder);
  if (!m->codec || avcodec_parameters_to_context(m->codec, st->codecpar) < 0 ||
      avcodec_open2(m->codec, decoder, nullptr) < 0)
    return nullptr;
  m->rate = m->codec->sample_rate;
  m->channels = m->codec->ch_layout.nb_channels > 1 ? 2 : 1;
  if (m->rate <= 0) return nullptr;
  AVChannelLayout out{};
  av_channel_layout_default(&out, m->channels);
  if (swr_alloc_set_opts2(&m->swr, &out, AV_SAMPLE_FMT_S16, m->rate, &m->codec->ch_layout,
                          m->codec->sample_fmt, m->codec->sample_rate, 0, nullptr) < 0 ||
      swr_init(m->swr) < 0)
    return nullptr;
  if (m->format->duration > 0)
    m->durationMs = int32_t(m->format->duration / (AV_TIME_BASE / 1000));
  else if (st->duration > 0)
    m->durationMs = int32_t(av_rescale_q(st->duration, st->time_base, AVRational{1, 1000}));
  *error = 0;
  return m;
}

struct Buffer {
  WAVEHDR header{};
  std::vector<char> data;
};

struct Player {
  std::mutex m;  // the caller's calls against each other
  HWND notify = nullptr;
  int32_t volume = 100;
  int32_t mute = 0;
  int32_t startPause = 0;
  std::string host;  // the open file
  std::u16string path;
  int32_t duration = 0;
  int32_t position = 0;  // where a paused or stopped file stands
  bool open = false;
  bool playing = false;
  // The session that plays.
  HWAVEOUT wave = nullptr;
  std::thread thread;
  std::atomic<bool> stop{false};
  HANDLE free = nullptr;  // released by every returned buffer
  std::atomic<int64_t> returnedBytes{0};
  int32_t sessionStart = 0;
  int32_t byteRate = 1;
  Buffer buffers[kBuffers];
};

Player& P() {
  static Player p;
  return p;
}

void Post(UINT message, int32_t position, int32_t duration) {
  if (P().notify) PostMessageW(P().notify, message, WPARAM(position), LPARAM(duration));
}

int32_t Played() {
  Player& p = P();
  return p.sessionStart + int32_t(p.returnedBytes.load() * 1000 / p.byteRate);
}

void Callback(HWAVEOUT, UINT message, DWORD_PTR, DWORD_PTR param, DWORD_PTR) {
  if (message != WOM_DONE) return;
  Player& p = P();
  auto* h = reinterpret_cast<WAVEHDR*>(param);
  if (!p.stop.load()) {
    p.returnedBytes += h->dwBufferLength;
    Post(kPlayerMsgProgress, std::min(Played(), p.duration > 0 ? p.duration : Played()),
         p.duration);
  }
  ReleaseSemaphore(p.free, 1, nullptr);
}

// The decode thread of one session: fills the buffers in turn as the
// device returns them; at the end waits for the last, then the end notice.
void Decode(std::unique_ptr<Media> media) {
  Player& p = P();
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const size_t bufferBytes = size_t(p.byteRate) * kBufferMs / 1000 / 4 * 4;
  for (Buffer& b : p.buffers) b.data.assign(bufferBytes, 0);
  int32_t next = 0, queued = 0;
  size_t fill = 0;
  std::vector<uint8_t> pcm;
  auto queueBuffer = [&]() -> bool {
    if (fill == 0) return true;
    // Wait for a free buffer (all four are free at the start).
    while (WaitForSingleObject(p.free, 100) != WAIT_OBJECT_0)
      if (p.stop.load()) return false;
    if (p.stop.load()) return false;
    Buffer& b = p.buffers[next];
    if (b.header.dwFlags & WHDR_PREPARED)
      waveOutUnprepareHeader(p.wave, &b.header, sizeof(WAVEHDR));
    b.header = WAVEHDR{};
    b.header.lpData = b.data.data();
    b.header.dwBufferLength = DWORD(fill);
    waveOutPrepareHeader(p.wave, &b.header, sizeof(WAVEHDR));
    if (waveOutWrite(p.wave, &b.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return false;
    ++queued;
    next = (next + 1) % kBuffers;
    fill = 0;
    return true;
  };
  auto take = [&](const uint8_t* bytes, size_t n) -> bool {
    while (n > 0) {
      const size_t k = std::min(n, bufferBytes - fill);
      std::memcpy(p.buffers[next].data.data() + fill, bytes, k);
      fill += k, bytes += k, n -= k;
      if (fill == bufferBytes && !queueBuffer()) return false;
    }
    return true;
  };
  auto convert = [&](AVFrame* f) -> bool {
    const int32_t most = swr_get_out_samples(media->swr, f ? f->nb_samples : 0);
    if (most <= 0) return true;
    pcm.resize(size_t(most) * size_t(media->channels) * 2);
    uint8_t* out = pcm.data();
    const int32_t got = swr_convert(media->swr, &out, most,
                                    f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                                    f ? f->nb_samples : 0);
    return got <= 0 || take(pcm.data(), size_t(got) * size_t(media->channels) * 2);
  };
  bool ok = true;
  while (ok && !p.stop.load()) {
    const int r = av_read_frame(media->format, packet);
    // The end of the file and a file that breaks off both end the input.
    if (r < 0) break;
    if (packet->stream_index == media->stream && avcodec_send_packet(media->codec, packet) >= 0)
      while (ok && avcodec_receive_frame(media->codec, frame) >= 0) ok = convert(frame);
    av_packet_unref(packet);
  }
  if (ok && !p.stop.load()) {
    avcodec_send_packet(media->codec, nullptr);
    while (ok && avcodec_receive_frame(media->codec, frame) >= 0) ok = convert(frame);
    if (ok) ok = convert(nullptr) && queueBuffer();
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  if (!ok || p.stop.load()) return;
  // Every queued buffer back: the file has been heard to its end.
  for (int32_t i = 0; i < kBuffers; ++i)
    while (WaitForSingleObject(p.free, 100) != WAIT_OBJECT_0)
      if (p.stop.load()) return;
  if (p.stop.load()) return;
  Post(kPlayerMsgEnd, Played(), P().duration);
}

// Ends the session that plays; the position stays where it was heard.
void EndSession() {
  Player& p = P();
  if (!p.wave) return;
  p.stop = true;
  waveOutReset(p.wave);
  if (p.thread.joinable()) p.thread.join();
  p.position = std::min(Played(), p.duration > 0 ? p.duration : Played());
  for (Buffer& b : p.buffers)
    if (b.header.dwFlags & WHDR_PREPARED)
      waveOutUnprepareHeader(p.wave, &b.header, sizeof(WAVEHDR));
  waveOutClose(p.wave);
  CloseHandle(p.free);
  p.wave = nullptr;
  p.free = nullptr;
  p.playing = false;
}

// Starts a session at `from` ms; 0 or an error.
int32_t StartSession(int32_t from) {
  Player& p = P();
  int32_t error = 0;
  auto media = OpenMedia(p.host, &error);
  if (!media) return error;
  if (from > 0) {
    const int64_t ts = av_rescale_q(int64_t(from), AVRational{1, 1000},
                                    media->format->streams[media->stream]->time_base);
    av_seek_frame(media->format, media->stream, ts, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(media->codec);
  }
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = WORD(media->channels);
  f.nSamplesPerSec = DWORD(media->rate);
  f.wBitsPerSample = 16;
  f.nBlockAlign = WORD(media->channels * 2);
  f.nAvgBytesPerSec = DWORD(media->rate * media->channels * 2);
  if (waveOutOpen(&p.wave, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&Callback), 0,
                  CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    p.wave = nullptr;
    return kPlaycoreNoDevice;
  }
  waveOutSetVolume(p.wave, p.mute ? 0 : DWORD(p.volume * 0xFFFF / 100) * 0x10001u);
  p.free = CreateSemaphoreW(nullptr, kBuffers, kBuffers, nullptr);
  p.byteRate = int32_t(f.nAvgBytesPerSec);
  p.sessionStart = from;
  p.returnedBytes = 0;
  p.stop = false;
  p.playing = true;
  p.thread = std::thread(Decode, std::move(media));
  return 0;
}

}  // namespace

EXPORT int32_t Init(HWND notify, void*, const void*, int32_t) {
  std::lock_guard<std::mutex> g(P().m);
  P().notify = notify;
  return 1;
}

EXPORT int32_t PlayName(const WCHAR* path, int32_t start) {
  std::lock_guard<std::mutex> g(P().m);
  Player& p = P();
  EndSession();
  p.open = false;
  std::string host;
  if (!path || !ce::resolve_device_path(path, host)) return kPlaycoreCannotOpen;
  int32_t error = 0;
  auto probe = OpenMedia(host, &error);
  if (!probe) return error;
  p.host = host;
  p.path = path;
  p.duration = probe->durationMs;
  probe.reset();
  p.position = std::max(start, 0);
  p.open = true;
  if (p.startPause) {
    p.startPause = 0;
    Post(kPlayerMsgPaused, p.position, p.duration);
    return 0;
  }
  if (int32_t r = StartSession(p.position)) {
    p.open = false;
    return r;
  }
  Post(kPlayerMsgProgress, p.position, p.duration);
  return 0;
}

EXPORT int32_t SetPlay() {
  std::lock_guard<std::mutex> g(P().m);
  Player& p = P();
  if (!p.open || p.playing) return 0;
  const int32_t r = StartSession(p.position);
  if (r == 0) Post(kPlayerMsgProgress, p.position, p.duration);
  return r;
}

EXPORT int32_t SetPause() {
  std::lock_guard<std::mutex> g(P().m);
  EndSession();
  Post(kPlayerMsgPaused, P().position, P().duration);
  return 0;
}

EXPORT int32_t SetStop() {
  std::lock_guard<std::mutex> g(P().m);
  Player& p = P();
  const bool was = p.open;
  EndSession();
  p.open = false;
  if (was) Post(kPlayerMsgStopped, p.position, p.duration);
  return 0;
}

EXPORT int32_t ClosePlayer() {
  std::lock_guard<std::mutex> g(P().m);
  EndSession();
  P().open = false;
  return 0;
}

EXPORT int32_t PlaySeekTo(int32_t position) {
  std::lock_guard<std::mutex> g(P().m);
  Player& p = P();
  if (!p.open) return 1;
  const bool was = p.playing;
  EndSession();
  p.position = std::min(std::max(position, 0), p.duration);
  return was ? StartSession(p.position) : 0;
}

EXPORT int32_t SetForward() {
  int32_t at;
  {
    std::lock_guard<std::mutex> g(P().m);
    at = P().playing ? Played() : P().position;
  }
  return PlaySeekTo(at + kSkipMs);
}

EXPORT int32_t SetBackward() {
  int32_t at;
  {
    std::lock_guard<std::mutex> g(P().m);
    at = P().playing ? Played() : P().position;
  }
  return PlaySeekTo(at - kSkipMs);
}

namespace {
void ApplyVolume() {
  Player& p = P();
  const DWORD v = p.mute ? 0 : DWORD(p.volume * 0xFFFF / 100) * 0x10001u;
  waveOutSetVolume(p.wave, v);
}
}  // namespace

EXPORT int32_t SetVolume(int32_t v) {
  std::lock_guard<std::mutex> g(P().m);
  P().volume = std::min(std::max(v, 0), 100);
  ApplyVolume();
  return 0;
}
EXPORT int32_t GetVolume() {
  std::lock_guard<std::mutex> g(P().m);
  return P().volume;
}
EXPORT int32_t SetVolUp() { return SetVolume(GetVolume() + 10); }
EXPORT int32_t SetVolDown() { return SetVolume(GetVolume() - 10); }
EXPORT int32_t SetMute(int32_t flag) {
  std::lock_guard<std::mutex> g(P().m);
  P().mute = flag ? 1 : 0;
  ApplyVolume();
  return 0;
}
EXPORT int32_t IsMute() {
  std::lock_guard<std::mutex> g(P().m);
  return P().mute;
}
EXPORT int32_t SetStartPause(int32_t flag) {
  std::lock_guard<std::mutex> g(P().m);
  P().startPause = flag;
  return 0;
}
EXPORT int32_t SetPlaySetting(const void*) { return 0; }
EXPORT int32_t SetEQ(int32_t) { return 0; }

EXPORT int32_t GetMediaInfo(const WCHAR* path, void* record) {
  std::string host;
  if (!path || !record || !ce::resolve_device_path(path, host)) return 0;
  int32_t error = 0;
  auto m = OpenMedia(host, &error);
  if (!m) return 0;
  auto* bytes = static_cast<uint8_t*>(record);
  bool picture = false;
  for (unsigned i = 0; i < m->format->nb_streams; ++i)
    if (m->format->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) picture = true;
  ce::put_le32(bytes + kMediaInfoHasPicture, picture ? 1u : 0u);
  ce::put_le32(bytes + kMediaInfoDuration, uint32_t(m->durationMs));
  const int64_t size = avio_size(m->format->pb);
  ce::put_le32(bytes + kMediaInfoFileSize, uint32_t(size > 0 ? size : 0));
  return 1;
}

EXPORT int32_t GetMediaDuration(const WCHAR* path) {
  std::string host;
  if (!path || !ce::resolve_device_path(path, host)) return 0;
  int32_t error = 0;
  auto m = OpenMedia(host, &error);
  return m ? m->durationMs : 0;
}

// Video is not drawn by this build: the display calls are taken and kept.
EXPORT int32_t SetDisplayParam(const void*) { return 0; }
EXPORT int32_t SetRotate(int32_t) { return 0; }
EXPORT int32_t RefreahDisplay(const void*) { return 0; }
EXPORT int32_t SetOwner() { return 0; }

namespace {
struct Detach {
  ~Detach() { EndSession(); }
} g_detach;
}  // namespace
