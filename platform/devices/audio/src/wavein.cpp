// Wave in: the microphone of device 0. Added buffers fill in order on the
// platform clock on one device thread per open handle, which makes every
// callback; the sound is a tone or a WAV file's, converted to the open
// format.
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ce/clock.h"
#include "ce/kernel.h"
#include "ce/mmsystem.h"

namespace {

// Simulates recording: callers queue buffers on a stream, and its device thread fills each one
// when the clock reaches its due time, then reports it by callback. A buffer moves from queue to
// returned under the stream's mutex, and the callbacks run with that mutex released. The sound,
// the offered formats and the call log are process-wide and have a mutex of their own, which may
// be taken while a stream's is held but not the other way round. A caller opens, prepares and adds
// buffers, starts, and has to empty the queue, by reset for instance, before close succeeds.
struct Source {
  std::mutex m;
  bool present = true;
  std::vector<uint32_t> rates;   // the rates offered; empty: any
  uint32_t channels = 3;         // bit 0 mono, bit 1 stereo
  std::vector<int16_t> samples;  // mono; empty: the tone
  uint32_t rate = 0;
  std::vector<std::string> log;
};

// Allocated once and never freed, so a device thread still running at exit does not find it
// destroyed.
Source& source() {
  static auto* s = new Source;
  return *s;
}

void Log(const char* line) {
  std::lock_guard<std::mutex> g(source().m);
  source().log.emplace_back(line);
}

// Reads n little-endian bytes, at most 4, from the highest down: 44 AC (hex) gives 0xAC, then
// 0xAC44, which is 44100.
uint32_t Le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

struct InStream {
  HWAVEIN handle = nullptr;
  WAVEFORMATEX format{};
  LPWAVEINCALLBACK callback = nullptr;
  DWORD_PTR instance = 0;
  std::mutex m;
  std::condition_variable cv;
  std::deque<LPWAVEHDR> queue;     // added, not yet filled
  std::deque<LPWAVEHDR> returned;  // filled, WIM_DATA not yet made
  // Signals the device thread that something changed; cv works the other way and tells callers how
  // far the thread has come.
  HANDLE wake = nullptr;
  bool quit = false, opened = false, closed = false, delivering = false;
  bool recording = false;
  uint64_t fillStart = 0;  // clock ms at which the head buffer began filling
  uint64_t frames = 0;     // sample frames heard since the first start
  std::thread thread;
  std::thread::id threadId;

  // Rounds down to whole blocks so that a partial buffer ends on a full frame: 33 ms at 22050
  // bytes per second is 727 bytes, cut to 726 for a block of 2.
  uint64_t BytesFor(uint64_t ms) const {
    const uint64_t bytes = ms * format.nAvgBytesPerSec / 1000;
    return bytes - bytes % (format.nBlockAlign ? format.nBlockAlign : 1);
  }
  // Fills `n` bytes of h from the source; the caller holds m.
  void FillLocked(LPWAVEHDR h, DWORD n) {
    const int bytes = format.wBitsPerSample / 8, ch = format.nChannels;
    const DWORD count = n / DWORD(bytes * ch);
    std::vector<int16_t> wav;
    uint32_t wavRate = 0;
    {
      // Copied so that the source's lock is not held while samples are made; a source changed
      // meanwhile is heard from the next fill on.
      std::lock_guard<std::mutex> g(source().m);
      wav = source().samples;
      wavRate = source().rate;
    }
    auto* out = reinterpret_cast<uint8_t*>(h->lpData);
    for (DWORD i = 0; i < count; ++i, ++frames) {
      int16_t v = 0;
      // Picks the file's sample at or before the frame's time and wraps at the end: with an 8000
      // Hz file and a 16000 Hz format, frame 3 takes sample 1. Since frames runs on across
      // buffers, the sound continues without a jump.
      if (!wav.empty())
        v = wav[size_t(frames * wavRate / format.nSamplesPerSec % wav.size())];
      else
        v = ce::audio::tone_sample(frames, format.nSamplesPerSec);
      for (int c = 0; c < ch; ++c) {
        // 16-bit samples are signed, low byte first; 8-bit ones are unsigned around 128, so -32768
        // becomes 0, 0 becomes 128 and 32767 becomes 255.
        if (bytes == 2) {
          *out++ = uint8_t(uint16_t(v));
          *out++ = uint8_t(uint16_t(v) >> 8);
        } else {
          *out++ = uint8_t((v >> 8) + 128);
        }
      }
    }
    h->dwBytesRecorded = count * DWORD(bytes * ch);
  }
  // Clears the queued flag before WIM_DATA is made, so the callback can add the same buffer again.
  // The caller holds m and takes h out of queue itself.
  void ReturnLocked(LPWAVEHDR h) {
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    returned.push_back(h);
  }
  // The head buffer with what has been heard of it; the caller holds m.
  void CutHeadLocked() {
    if (!recording || queue.empty()) return;
    LPWAVEHDR h = queue.front();
    queue.pop_front();
    const uint64_t now = ce::clock_now_ms();
    // Capped at the buffer's length because the device thread may not yet have taken a buffer
    // already due: 300 ms at 16000 bytes per second is 4800 bytes, but a 3200-byte buffer gets
    // 3200.
    FillLocked(h, DWORD(std::min<uint64_t>(BytesFor(now - fillStart), h->dwBufferLength)));
    ReturnLocked(h);
    fillStart = now;
  }
  void Loop();
};

void InStream::Loop() {
  if (callback) callback(handle, WIM_OPEN, instance, 0, 0);
  {
    std::lock_guard<std::mutex> g(m);
    opened = true;
  }
  cv.notify_all();
  for (;;) {
    DWORD waitMs = INFINITE;
    std::deque<LPWAVEHDR> deliver;
    {
      std::unique_lock<std::mutex> g(m);
      // Buffers already returned are delivered before another is filled, which keeps the callbacks
      // in queue order.
      if (returned.empty() && recording && !queue.empty()) {
        LPWAVEHDR h = queue.front();
        const uint64_t rate = format.nAvgBytesPerSec ? format.nAvgBytesPerSec : 1;
        // Rounds up so that a buffer is not returned before its sound has passed: 1000 bytes at
        // 22050 per second take 45.4 ms and fall due after 46.
        const uint64_t due = fillStart + (uint64_t(h->dwBufferLength) * 1000 + rate - 1) / rate;
        const uint64_t now = ce::clock_now_ms();
        if (now >= due) {
          queue.pop_front();
          FillLocked(h, h->dwBufferLength);
          ReturnLocked(h);
          // Counts on from the due time, not from now, so late wake-ups do not add up. With 200 ms
          // buffers and a clock that jumps to 500, two fill at once and the third waits 100 ms.
          fillStart = due;
        } else {
          waitMs = DWORD(due - now);
        }
      }
      deliver.swap(returned);
      // Set under the same lock as the swap; otherwise AwaitDelivered could find returned empty
      // while the callbacks are still to come.
      delivering = !deliver.empty();
      // Leaves only once nothing is left to deliver, so each pending WIM_DATA comes before
      // WIM_CLOSE.
      if (deliver.empty() && quit) break;
    }
    if (!deliver.empty()) {
      // Called without m, because a callback may well call waveInAddBuffer, which locks it.
      for (LPWAVEHDR h : deliver)
        if (callback) callback(handle, WIM_DATA, instance, reinterpret_cast<DWORD_PTR>(h), 0);
      {
        std::lock_guard<std::mutex> g(m);
        delivering = false;
      }
      cv.notify_all();
      continue;
    }
    // The event stays set until a wait takes it, so a change made after the lock was released
    // still ends this wait at once.
    WaitForSingleObject(wake, waitMs);
  }
  if (callback) callback(handle, WIM_CLOSE, instance, 0, 0);
  {
    std::lock_guard<std::mutex> g(m);
    closed = true;
  }
  cv.notify_all();
}

struct Table {
  std::mutex m;
  // Shared ownership lets a call that has already found its stream finish with it after
  // waveInClose has erased the entry.
  std::map<HWAVEIN, std::shared_ptr<InStream>> streams;
  uintptr_t next = 0x5B0000;
};

Table& table() {
  static auto* t = new Table;
  return *t;
}

std::shared_ptr<InStream> Find(HWAVEIN h) {
  std::lock_guard<std::mutex> g(table().m);
  auto it = table().streams.find(h);
  return it == table().streams.end() ? nullptr : it->second;
}

// Waits until the device thread has made the callbacks of the returned
// buffers (not from the device thread itself, whose callbacks those are).
void AwaitDelivered(InStream& s) {
  SetEvent(s.wake);
  if (std::this_thread::get_id() == s.threadId) return;
  std::unique_lock<std::mutex> g(s.m);
  // The caller must have released m. Stop and reset clear recording first, so no newly filled
  // buffer keeps this waiting.
  s.cv.wait(g, [&] { return s.returned.empty() && !s.delivering; });
}

}  // namespace

// Depends only on its arguments, so a test can compute the samples it expects. The amplitudes add
// up to at most 8000, well inside 16 bits.
int16_t ce::audio::tone_sample(uint64_t s, uint32_t rate) {
  if (rate == 0) return 0;
  const double t = double(s) / rate;
  return int16_t(6000 * std::sin(2 * M_PI * 440 * t) + 2000 * std::sin(2 * M_PI * 97 * t));
}

void ce::audio::set_wave_source(const std::string& hostPath) {
  std::vector<int16_t> samples;
  uint32_t rate = 0;
  if (!hostPath.empty()) {
    std::ifstream f(hostPath, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), {});
    uint32_t channels = 0, bits = 0;
    for (size_t at = 12; b.size() >= 12 && at + 8 <= b.size();) {
      const uint32_t len = Le(&b[at + 4], 4);
      const uint8_t* body = &b[at + 8];
      // A chunk that claims more than the file holds is cut to what is there: 1000 claimed with
      // 600 left reads 600.
      const size_t avail = std::min<size_t>(len, b.size() - at - 8);
      if (std::memcmp(&b[at], "fmt ", 4) == 0 && avail >= 16) {
        channels = Le(body + 2, 2), rate = Le(body + 4, 4), bits = Le(body + 14, 2);
      } else if (std::memcmp(&b[at], "data", 4) == 0 && channels && (bits == 8 || bits == 16)) {
        // Steps by whole frames but reads just the first channel, which makes the stored samples
        // mono. Data met before a usable "fmt " chunk is skipped, and with no samples at all the
        // tone is used.
        const size_t frame = channels * bits / 8;
        for (size_t i = 0; i + frame <= avail; i += frame)
          samples.push_back(bits == 16 ? int16_t(Le(body + i, 2))
                                       : int16_t((int32_t(body[i]) - 128) << 8));
      }
      at += 8 + len + (len & 1);
    }
    if (samples.empty()) rate = 0;
  }
  std::lock_guard<std::mutex> g(source().m);
  source().samples = std::move(samples);
  source().rate = rate;
}

void ce::audio::set_wave_in_formats(const std::vector<uint32_t>& rates, uint32_t channels) {
  std::lock_guard<std::mutex> g(source().m);
  source().rates = rates;
  source().channels = channels;
}

void ce::audio::set_wave_in_present(bool present) {
  std::lock_guard<std::mutex> g(source().m);
  source().present = present;
}

std::vector<std::string> ce::audio::wave_in_log() {
  std::lock_guard<std::mutex> g(source().m);
  return source().log;
}

void ce::audio::clear_wave_in_log() {
  std::lock_guard<std::mutex> g(source().m);
  source().log.clear();
}

UINT waveInGetNumDevs() {
  std::lock_guard<std::mutex> g(source().m);
  return source().present ? 1 : 0;
}

MMRESULT waveInGetDevCapsW(UINT_PTR device, LPWAVEINCAPSW caps, UINT size) {
  Log("waveInGetDevCaps");
  // waveInGetNumDevs locks the source's mutex, so it must not be called with that mutex held.
  if (waveInGetNumDevs() == 0 || (device != 0 && device != WAVE_MAPPER))
    return MMSYSERR_BADDEVICEID;
  if (!caps || size < sizeof(WAVEINCAPSW)) return MMSYSERR_INVALPARAM;
  std::memset(caps, 0, sizeof *caps);
  caps->vDriverVersion = 0x0100;
  const char16_t name[] = u"Microphone";
  std::memcpy(caps->szPname, name, sizeof name);
  caps->dwFormats = 0x0FFF;
  caps->wChannels = 2;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInOpen(HWAVEIN* wave, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags) {
  Log("waveInOpen");
  const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
  if ((!wave && !query) || !format) return MMSYSERR_INVALPARAM;
  if (wave) *wave = nullptr;
  if (waveInGetNumDevs() == 0 || (device != 0 && device != WAVE_MAPPER))
    return MMSYSERR_BADDEVICEID;
  if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels < 1 || format->nChannels > 2 ||
      (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) ||
      format->nSamplesPerSec == 0 || format->nAvgBytesPerSec == 0 || format->nBlockAlign == 0)
    return WAVERR_BADFORMAT;
  {
    std::lock_guard<std::mutex> g(source().m);
    const Source& src = source();
    bool rate = src.rates.empty();
    for (uint32_t r : src.rates) rate = rate || r == format->nSamplesPerSec;
    // Bit 0 stands for one channel and bit 1 for two, so a mask of 1 accepts mono and refuses
    // stereo.
    if (!rate || !(src.channels & (1u << (format->nChannels - 1)))) return WAVERR_BADFORMAT;
  }
  if (query) return MMSYSERR_NOERROR;
  auto s = std::make_shared<InStream>();
  s->format = *format;
  // With any other callback type the stream still runs, and its buffers show completion only
  // through their flags.
  if ((flags & 0x00070000u) == CALLBACK_FUNCTION)
    s->callback = reinterpret_cast<LPWAVEINCALLBACK>(callback);
  s->instance = instance;
  s->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!s->wake) return MMSYSERR_NOMEM;
  {
    std::lock_guard<std::mutex> g(table().m);
    s->handle = reinterpret_cast<HWAVEIN>(table().next += 0x10);
    table().streams[s->handle] = s;
  }
  *wave = s->handle;
  {
    // Holding m until the wait keeps the new thread from setting opened before threadId is stored.
    // The handle is handed out earlier, so a WIM_OPEN callback can already use it.
    std::unique_lock<std::mutex> g(s->m);
    // The thread's own reference keeps the stream alive until Loop ends, even when it was closed
    // from a callback and detached.
    s->thread = std::thread([s] { s->Loop(); });
    s->threadId = s->thread.get_id();
    s->cv.wait(g, [&] { return s->opened; });
  }
  return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN wave, LPWAVEHDR header, UINT size) {
  Log("waveInPrepareHeader");
  if (!Find(wave)) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN wave, LPWAVEHDR header, UINT size) {
  Log("waveInUnprepareHeader");
  auto s = Find(wave);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> g(s->m);
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN wave, LPWAVEHDR header, UINT size) {
  Log("waveInAddBuffer");
  auto s = Find(wave);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  {
    std::lock_guard<std::mutex> g(s->m);
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    // The queued flag marks membership in queue and is what refuses a second add of the same
    // buffer.
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    header->dwBytesRecorded = 0;
    // A buffer added to an empty queue while recording starts filling now.
    if (s->recording && s->queue.empty()) s->fillStart = ce::clock_now_ms();
    s->queue.push_back(header);
  }
  // The thread may be waiting without a time limit, so it has to wake and work out the new due
  // time.
  SetEvent(s->wake);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN wave) {
  Log("waveInStart");
  auto s = Find(wave);
  if (!s) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> g(s->m);
    // A second start while recording changes nothing, so the buffer being filled keeps its start
    // time.
    if (!s->recording) s->recording = true, s->fillStart = ce::clock_now_ms();
  }
  SetEvent(s->wake);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN wave) {
  Log("waveInStop");
  auto s = Find(wave);
  if (!s) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> g(s->m);
    // Must come before recording is cleared, since CutHeadLocked does nothing once it is false.
    s->CutHeadLocked();
    s->recording = false;
  }
  AwaitDelivered(*s);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN wave) {
  Log("waveInReset");
  auto s = Find(wave);
  if (!s) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> g(s->m);
    s->CutHeadLocked();
    s->recording = false;
    // The partly filled buffer is already in returned, so the empty ones follow it in the order
    // they were added.
    for (LPWAVEHDR h : s->queue) {
      h->dwBytesRecorded = 0;
      s->ReturnLocked(h);
    }
    s->queue.clear();
  }
  AwaitDelivered(*s);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN wave) {
  Log("waveInClose");
  auto s = Find(wave);
  if (!s) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> g(s->m);
    // A refused close leaves the stream open and usable.
    if (!s->queue.empty()) return WAVERR_STILLPLAYING;
    s->quit = true;
  }
  {
    std::lock_guard<std::mutex> g(table().m);
    table().streams.erase(wave);
  }
  SetEvent(s->wake);
  // Closed from its own callback the thread ends by itself (its event stays).
  if (std::this_thread::get_id() == s->threadId) {
    s->thread.detach();
    return MMSYSERR_NOERROR;
  }
  // The join waits for the last WIM_DATA and WIM_CLOSE, and the event is closed only afterwards
  // because the thread waits on it.
  if (s->thread.joinable()) s->thread.join();
  CloseHandle(s->wake);
  return MMSYSERR_NOERROR;
}
