// Streaming wave out: queued buffers played in order on the platform
// clock by one device thread per open handle, their bytes handed to the
// test sink and the device's output (waveoutput.h), each returned with
// WOM_DONE.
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
#include "waveoutput.h"

namespace {

// One open handle, shared by the program's calls and its device thread. The mutex guards the
// queue, the run's fields and the queued headers' flags; callbacks are made with it released.
struct Stream {
  HWAVEOUT handle = nullptr;
  WAVEFORMATEX format{};
  LPWAVECALLBACK callback = nullptr;
  DWORD_PTR instance = 0;
  std::mutex m;
  std::deque<LPWAVEHDR> queue;
  HANDLE wake = nullptr;
  bool quit = false;
  bool running = false;   // the queue plays without a gap
  uint64_t runStart = 0;  // clock ms at which the run began
  uint64_t runBytes = 0;  // bytes of the run finished so far
  std::thread thread;
  std::unique_ptr<ce::audio::WaveOutput> out;  // null: the sound goes nowhere

  // Call without the stream's lock: a callback commonly writes the next buffer, and waveOutWrite
  // takes that lock.
  void Done(LPWAVEHDR h) {
    if (callback) callback(handle, WOM_DONE, instance, reinterpret_cast<DWORD_PTR>(h), 0);
  }
  void Loop();
};

// Sound finished by all streams together, kept in memory until a close writes it out. The total
// counts even when no path is set; the data grows only with one.
struct Sink {
  std::mutex m;
  std::string path;
  WAVEFORMATEX format{};
  bool haveFormat = false;
  std::vector<uint8_t> data;
  uint64_t total = 0;
};

Sink& sink() {
  static Sink s;
  return s;
}

void SinkWrite(const WAVEFORMATEX& f, const char* bytes, DWORD n) {
  std::lock_guard<std::mutex> g(sink().m);
  sink().total += n;
  if (sink().path.empty()) return;
  // The first buffer's format describes the whole file; later streams' bytes are appended
  // unconverted.
  if (!sink().haveFormat) sink().format = f, sink().haveFormat = true;
  sink().data.insert(sink().data.end(), bytes, bytes + n);
}

// Appends the low n bytes of v, lowest first: 0x1234 with n = 2 gives 0x34, 0x12.
void Le(std::vector<uint8_t>& o, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) o.push_back(uint8_t(v >> (8 * i)));
}

// Writes the whole file anew from the collected data, which is kept, so each later close writes a
// longer file. The RIFF size is 36 + n because it leaves out its own 8 bytes of the 44-byte
// header.
void SinkFlush() {
  std::lock_guard<std::mutex> g(sink().m);
  Sink& s = sink();
  if (s.path.empty() || !s.haveFormat) return;
  std::vector<uint8_t> o;
  const uint32_t n = uint32_t(s.data.size());
  o.insert(o.end(), {'R', 'I', 'F', 'F'});
  Le(o, 36 + n, 4);
  o.insert(o.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Le(o, 16, 4), Le(o, 1, 2), Le(o, s.format.nChannels, 2), Le(o, s.format.nSamplesPerSec, 4);
  Le(o, s.format.nAvgBytesPerSec, 4), Le(o, s.format.nBlockAlign, 2);
  Le(o, s.format.wBitsPerSample, 2);
  o.insert(o.end(), {'d', 'a', 't', 'a'});
  Le(o, n, 4);
  o.insert(o.end(), s.data.begin(), s.data.end());
  // Written under another name and then renamed, so a reader of the path does not meet a
  // half-written file. The inner scope closes the stream before the rename.
  const std::string tmp = s.path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(o.data()), std::streamsize(o.size()));
  }
  std::rename(tmp.c_str(), s.path.c_str());
}

struct Table {
  std::mutex m;
  std::map<HWAVEOUT, std::shared_ptr<Stream>> streams;
  // Stepped by 0x10 before use, so the first handle is 0x5A0010 and closed values are not handed
  // out again.
  uintptr_t next = 0x5A0000;
};

Table& table() {
  static auto* t = new Table;
  return *t;
}

// The shared pointer keeps the stream alive for the caller after the table's lock is released,
// even if another thread closes the handle meanwhile.
std::shared_ptr<Stream> Find(HWAVEOUT h) {
  std::lock_guard<std::mutex> g(table().m);
  auto it = table().streams.find(h);
  return it == table().streams.end() ? nullptr : it->second;
}

// Each pass finishes at most one buffer under the lock, then makes its callback with the lock
// released.
void Stream::Loop() {
  for (;;) {
    LPWAVEHDR finished = nullptr;
    DWORD waitMs = INFINITE;
    {
      std::lock_guard<std::mutex> g(m);
      if (quit) return;
      if (!queue.empty()) {
        const uint64_t now = ce::clock_now_ms();
        if (!running) running = true, runStart = now, runBytes = 0;
        LPWAVEHDR h = queue.front();
        const uint64_t rate = format.nAvgBytesPerSec ? format.nAvgBytesPerSec : 1;
        const uint64_t end = runBytes + h->dwBufferLength;
        // Due times count from the run's start and round up, so rounding never adds up across
        // buffers. At 11025 bytes a second, 1000-byte buffers are due at 91 ms for the first and
        // 363 ms for the fourth, where adding 91 each time would reach 364.
        const uint64_t due = runStart + (end * 1000 + rate - 1) / rate;
        if (now >= due) {
          queue.pop_front();
          runBytes = end;
          SinkWrite(format, h->lpData, h->dwBufferLength);
          if (out) out->Played(h->lpData, h->dwBufferLength);
          // Set only after the sink and the output have had the bytes, since the program may reuse
          // the buffer once it sees WHDR_DONE.
          h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
          finished = h;
          // An emptied queue ends the run, so a buffer written after a pause is timed from its own
          // write and not from the old start.
          if (queue.empty()) running = false;
        } else {
          waitMs = DWORD(due - now);
        }
      }
    }
    if (finished) {
      Done(finished);
      // The next buffer may already be due if this thread ran late, so look again before waiting.
      continue;
    }
    // The event resets itself and remembers a signal set before the wait, so a write, reset or
    // close just after the lock's release is not missed.
    WaitForSingleObject(wake, waitMs);
  }
}

}  // namespace

namespace ce::audio {
bool wave_handle_open(HWAVEOUT h) { return Find(h) != nullptr; }
}  // namespace ce::audio

MMRESULT waveOutOpen(HWAVEOUT* wave, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) {
  if (!wave || !format) return MMSYSERR_INVALPARAM;
  *wave = nullptr;
  if (waveOutGetNumDevs() == 0 || (device != 0 && device != WAVE_MAPPER))
    return MMSYSERR_BADDEVICEID;
  if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels < 1 || format->nChannels > 2 ||
      (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) ||
      format->nSamplesPerSec == 0 || format->nAvgBytesPerSec == 0)
    return WAVERR_BADFORMAT;
  auto s = std::make_shared<Stream>();
  s->format = *format;
  // With other callback kinds the pointer stays null, and the program learns of finished buffers
  // from their flags.
  if ((flags & 0x00070000u) == CALLBACK_FUNCTION)
    s->callback = reinterpret_cast<LPWAVECALLBACK>(callback);
  s->instance = instance;
  s->out = ce::audio::OpenWaveOutput(*format);
  s->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!s->wake) return MMSYSERR_NOMEM;
  {
    std::lock_guard<std::mutex> g(table().m);
    s->handle = reinterpret_cast<HWAVEOUT>(table().next += 0x10);
    table().streams[s->handle] = s;
  }
  // The thread's own copy of the pointer keeps the stream alive until Loop returns.
  s->thread = std::thread([s] { s->Loop(); });
  *wave = s->handle;
  if (s->callback) s->callback(s->handle, WOM_OPEN, instance, 0, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT wave, LPWAVEHDR header, UINT size) {
  if (!Find(wave)) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT wave, LPWAVEHDR header, UINT size) {
  auto s = Find(wave);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> g(s->m);
  // The queue still points at this header, so it must stay prepared until it is played or reset.
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

// Only the header's pointer is queued: the header and its bytes must stay valid and in place until
// WHDR_DONE is set.
MMRESULT waveOutWrite(HWAVEOUT wave, LPWAVEHDR header, UINT size) {
  auto s = Find(wave);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  {
    std::lock_guard<std::mutex> g(s->m);
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    // A run starts when its first buffer is written, not when the device
    // thread first gets to look: a thread late under load moves no due time.
    if (!s->running) s->running = true, s->runStart = ce::clock_now_ms(), s->runBytes = 0;
    s->queue.push_back(header);
    // Done under the lock so that the output gets buffers in queue order and a reset cannot fall
    // between the two steps.
    if (s->out) s->out->Queued(header->lpData, header->dwBufferLength);
  }
  SetEvent(s->wake);
  return MMSYSERR_NOERROR;
}

// Returns every waiting buffer at once, in order, with WOM_DONE on the caller's thread. Their
// bytes reach neither the sink nor Played, and the next write starts a new run.
MMRESULT waveOutReset(HWAVEOUT wave) {
  auto s = Find(wave);
  if (!s) return MMSYSERR_INVALHANDLE;
  std::deque<LPWAVEHDR> back;
  {
    std::lock_guard<std::mutex> g(s->m);
    back.swap(s->queue);
    s->running = false;
    if (s->out && !back.empty()) s->out->Reset();
    for (LPWAVEHDR h : back) h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  }
  SetEvent(s->wake);
  for (LPWAVEHDR h : back) s->Done(h);
  return MMSYSERR_NOERROR;
}

// Refused while buffers are queued; the program waits for them or calls waveOutReset first.
MMRESULT waveOutClose(HWAVEOUT wave) {
  auto s = Find(wave);
  if (!s) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> g(s->m);
    if (!s->queue.empty()) return WAVERR_STILLPLAYING;
    s->quit = true;
  }
  SetEvent(s->wake);
  // The device thread uses the event and the output, so it must have ended before either is
  // released.
  if (s->thread.joinable()) s->thread.join();
  CloseHandle(s->wake);
  s->out.reset();
  {
    std::lock_guard<std::mutex> g(table().m);
    table().streams.erase(wave);
  }
  SinkFlush();
  if (s->callback) s->callback(wave, WOM_CLOSE, s->instance, 0, 0);
  return MMSYSERR_NOERROR;
}

// Drops sound that no close has written yet and restarts the count. An empty path stops the
// collecting, not the counting.
void ce::audio::set_wave_sink(const std::string& hostPath) {
  std::lock_guard<std::mutex> g(sink().m);
  sink().path = hostPath;
  sink().haveFormat = false;
  sink().data.clear();
  sink().total = 0;
}

// Counts buffers played to their end, not those still queued or given back by a reset.
uint64_t ce::audio::wave_sink_bytes() {
  std::lock_guard<std::mutex> g(sink().m);
  return sink().total;
}
