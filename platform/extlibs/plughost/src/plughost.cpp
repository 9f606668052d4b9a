// The media plug-in manager "Plughost.dll": its five exports and the
// player instance ('plyr') over the FFmpeg core Playcore loads too. Sound
// goes to wave out in 200 ms buffers; a start or a seek while playing
// reports buffering (instance state 2), every returned buffer a position
// record of state 4 on the device's thread, the end of the medium one
// from the decode thread. Frames leave through sws_scale: the current picture
// as YUV 4:2:0 at the stream's size, a rendered one at the size and
// layout the request's byte count names. An http:// medium is fetched in
// the background into the cache file the player names and plays from it
// while the body arrives (download kind 2).
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ce/files.h"
#include "ce/utf.h"
#include "media/sysfile.h"
#include "playcore/ffmedia.h"
#include "plughost/plughost.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kBufferMs = 200;
// Instance states of the position records.
constexpr int32_t kClosed = 0, kPrepared = 1, kBuffering = 2, kPaused = 3, kPlaying = 4,
                  kStopped = 6, kOpening = 7, kFailed = 8;
// Codes the instance answers or reports.
constexpr int32_t kNoFile = 1, kNotMedia = 3, kBrokeOff = 0x7002, kNetwork = 0x500B;
constexpr int32_t kParamPlayerValue = 7;
constexpr int32_t kParamNetworkStats = 0x5000003;
constexpr int64_t kMostDownload = 256ll << 20;
constexpr int kNetworkWaitMs = 5000;

std::atomic<int32_t> g_initialised{0};

// Positional reads of a caller's stream; every opened input keeps its own
// position, and the lock keeps their seeks and reads together.
struct StreamReader {
  SysFile* stream = nullptr;
  std::mutex lock;
  static int32_t ReadAt(void* user, int64_t offset, uint8_t* buffer, int32_t count) {
    auto* r = static_cast<StreamReader*>(user);
    std::lock_guard<std::mutex> g(r->lock);
    if (SysFileSeek(r->stream, 0, offset) != 0) return -1;
    return SysFileRead(r->stream, buffer, count);
  }
};

// ---- http:// into a local file -------------------------------------------------

struct Url {
  std::string host, port = "80", path = "/";
};

bool ParseUrl(const std::string& url, Url* out) {
  if (url.size() < 8 || strncasecmp(url.c_str(), "http://", 7) != 0) return false;
  std::string rest = url.substr(7);
  const size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  if (slash != std::string::npos) out->path = rest.substr(slash);
  if (authority.find('@') != std::string::npos) return false;
  const size_t colon = authority.rfind(':');
  if (colon != std::string::npos) {
    out->port = authority.substr(colon + 1);
    authority.resize(colon);
    if (out->port.empty() || out->port.find_first_not_of("0123456789") != std::string::npos)
      return false;
  }
  out->host = authority;
  // The request line carries the path as it stands: no control bytes.
  for (char c : out->path)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
  return !out->host.empty();
}

bool WaitFor(int fd, short events) {
  pollfd p{fd, events, 0};
  return poll(&p, 1, kNetworkWaitMs) == 1 && (p.revents & (events | POLLHUP));
}

// One download in progress: the body grows in the cache file while the
// medium plays from it; a reader past the received bytes waits for them,
// and past a broken or cancelled download reads an error.
struct Download {
  std::mutex lock;
  std::condition_variable grew;
  int fd = -1;         // the cache file, once the answer is 200
  int64_t total = -1;  // Content-Length; -1 unknown
  int64_t received = 0;
  bool done = false, failed = false;
  bool prepared = false;
  std::atomic<bool> cancel{false};
  std::atomic<int32_t> durationMs{-1};  // once the medium is known
  ~Download() {
    if (fd >= 0) close(fd);
  }

  void Cancel() {
    cancel = true;
    std::lock_guard<std::mutex> g(lock);
    grew.notify_all();
  }

  static int32_t ReadAt(void* user, int64_t offset, uint8_t* buffer, int32_t count) {
    auto* d = static_cast<Download*>(user);
    std::unique_lock<std::mutex> g(d->lock);
    // Bounded: the fetch itself gives up after a stalled wait.
    const bool ready = d->grew.wait_for(g, std::chrono::milliseconds(3 * kNetworkWaitMs), [&] {
      return d->received > offset || d->done || d->cancel.load() ||
             (d->total >= 0 && offset >= d->total);
    });
    if (!ready || d->cancel.load()) return -1;
    if (d->total >= 0 && offset >= d->total && !d->failed) return 0;
    if (offset >= d->received) return d->failed ? -1 : 0;
    const int64_t n = std::min<int64_t>(count, d->received - offset);
    const int fd = d->fd;
    g.unlock();
    const ssize_t got = pread(fd, buffer, size_t(n), offset);
    return got < 0 ? -1 : int32_t(got);
  }

  // How far the received bytes reach in ms; -1 before the medium is known.
  int32_t AvailableMs() {
    const int32_t duration = durationMs.load();
    if (duration < 0) return -1;
    if (done && !failed) return duration;
    if (total <= 0) return -1;
    return int32_t(std::min<int64_t>(duration, received * duration / total));
  }
};

// GET of the URL into the download's file; each block reports a transfer
// record of download kind 2 with the instance state `state()` gives.
// 0 or kNetwork.
template <typename State>
int32_t Fetch(const std::string& url, const std::string& file, const PlughostDownloadHook& hook,
              Download* dl, State state) {
  Url u;
  if (!ParseUrl(url, &u)) return kNetwork;
  addrinfo hints{}, *found = nullptr;
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  int fd = -1;
  bool ok = getaddrinfo(u.host.c_str(), u.port.c_str(), &hints, &found) == 0 && found;
  if (ok) fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ok = ok && fd >= 0;
  if (ok && connect(fd, found->ai_addr, found->ai_addrlen) != 0)
    ok = errno == EINPROGRESS && WaitFor(fd, POLLOUT);
  if (found) freeaddrinfo(found);
  int error = 0;
  socklen_t len = sizeof error;
  if (ok) ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
  const std::string request =
      "GET " + u.path + " HTTP/1.0\r\nHost: " + u.host + "\r\nConnection: close\r\n\r\n";
  for (size_t sent = 0; ok && sent < request.size();) {
    if (!WaitFor(fd, POLLOUT)) ok = false;
    const ssize_t n =
        ok ? send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL) : -1;
    if (n <= 0)
      ok = false;
    else
      sent += size_t(n);
  }
  std::string head;
  auto report = [&](int32_t instanceState, int32_t code) {
    if (!hook.callback) return;
    int32_t t, r, available;
    {
      std::lock_guard<std::mutex> g(dl->lock);
      t = int32_t(std::min<int64_t>(dl->total > 0 ? dl->total : 0, INT32_MAX));
      if (code && dl->total < 0) t = int32_t(std::min<int64_t>(dl->received + 1, INT32_MAX));
      r = int32_t(std::min<int64_t>(dl->received, INT32_MAX));
      available = dl->AvailableMs();
    }
    const int32_t record[8] = {t, r, 0, instanceState, 0, code, 2, available};
    hook.callback(hook.user, record);
  };
  bool headDone = false;
  char block[16384];
  while (ok && !dl->cancel.load()) {
    // Short polls so a close is not kept waiting; a stall still ends it.
    // Timed by the clock: a poll cut short by a signal is not a stall.
    bool readable = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kNetworkWaitMs);
    while (!readable && !dl->cancel.load() && std::chrono::steady_clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      readable = poll(&p, 1, 50) == 1;
    }
    if (!readable) {
      ok = false;
      break;
    }
    const ssize_t n = recv(fd, block, sizeof block, 0);
    if (n < 0) ok = false;
    if (n <= 0) break;
    const char* data = block;
    size_t size = size_t(n);
    if (!headDone) {
      head.append(block, size);
      const size_t end = head.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (head.size() > 16384) ok = false;
        continue;
      }
      headDone = true;
      // Only a 200 answer carries the medium.
      if (head.compare(0, 9, "HTTP/1.0 ") && head.compare(0, 9, "HTTP/1.1 ")) ok = false;
      if (ok && head.compare(9, 3, "200") != 0) ok = false;
      int64_t total = -1;
      for (size_t at = head.find("\r\n"); ok && at < end; at = head.find("\r\n", at + 2)) {
        if (strncasecmp(head.c_str() + at + 2, "content-length:", 15) == 0)
          total = std::atoll(head.c_str() + at + 17);
      }
      if (total > kMostDownload) ok = false;
      data = head.data() + end + 4;
      size = head.size() - end - 4;
      const int out = ok ? open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
      if (out < 0) ok = false;
      std::lock_guard<std::mutex> g(dl->lock);
      dl->fd = out;
      dl->total = total;
    }
    if (!ok) break;
    if (dl->received + int64_t(size) > kMostDownload ||
        (size && pwrite(dl->fd, data, size, dl->received) != ssize_t(size))) {
      ok = false;
      break;
    }
    {
      std::lock_guard<std::mutex> g(dl->lock);
      dl->received += int64_t(size);
      dl->grew.notify_all();
    }
    report(state(), 0);
  }
  if (fd >= 0) close(fd);
  if (dl->cancel.load()) ok = false;
  {
    std::lock_guard<std::mutex> g(dl->lock);
    if (ok && (!headDone || (dl->total >= 0 && dl->received != dl->total))) ok = false;
    if (ok) dl->total = dl->received;
    dl->done = true;
    dl->failed = !ok;
    dl->grew.notify_all();
  }
  if (!ok) {
    if (!dl->cancel.load()) report(state(), 17);
    return kNetwork;
  }
  // Completion counts only once the medium is prepared: whichever of the
  // fetch and the preparation ends last reports it.
  bool last;
  {
    std::lock_guard<std::mutex> g(dl->lock);
    last = dl->prepared;
  }
  if (last) report(state(), 0);
  return 0;
}

// ---- the player instance --------------------------------------------------------

class Instance final : public PlughostPlayer {
 public:
  ~Instance() override { Close(); }

  int32_t Open(const WCHAR* path) override {
    std::lock_guard<std::recursive_mutex> g(m_);
    CloseMedia();
    if (!path) return 2;
    const std::string text = ce::to_utf8(path);
    playff::Input in;
    if (text.size() > 7 && strncasecmp(text.c_str(), "http://", 7) == 0) {
      std::string file;
      Url u;
      if (!ParseUrl(text, &u) || cacheFile_.empty() ||
          !ce::resolve_device_path(cacheFile_.c_str(), file))
        return kNetwork;
      StartDownload(text, file);
      return 0;
    } else if (text.size() > 7 && strncasecmp(text.c_str(), "rtsp://", 7) == 0) {
      return kNotMedia;  // no streaming session: only files play
    } else if (!ce::resolve_device_path(path, in.host) || access(in.host.c_str(), R_OK) != 0) {
      return kNoFile;
    }
    return OpenInput(in);
  }

  int32_t OpenStream(SysFile* stream, int32_t) override {
    std::lock_guard<std::recursive_mutex> g(m_);
    CloseMedia();
    if (!stream) return 2;
    return OpenInput(StreamInput(stream));
  }

  int32_t Close() override {
    std::lock_guard<std::recursive_mutex> g(m_);
    const bool was = open_;
    CloseMedia();
    if (was) Report(kClosed, 0, 0, 0);
    return 0;
  }

  int32_t MediaRecord(const WCHAR* path, int32_t* record) override {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!record) return 2;
    playff::Facts facts;
    if (!path) {
      if (!open_) return 1;
      facts = facts_;
    } else {
      playff::Input in;
      if (!ce::resolve_device_path(path, in.host) || playff::Probe(in, &facts) != 0)
        return kNotMedia;
      last_ = in;
      Prune();
    }
    lastFacts_ = facts;
    FillMedia(facts, record);
    return 0;
  }

  int32_t StreamRecord(SysFile* stream, int32_t, int32_t* record) override {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!record) return 2;
    if (!stream) {
      if (!open_) return 1;
      lastFacts_ = facts_;
      FillMedia(facts_, record);
      return 0;
    }
    playff::Facts facts;
    const playff::Input in = StreamInput(stream);
    if (playff::Probe(in, &facts) != 0) return kNotMedia;
    last_ = in;
    Prune();
    lastFacts_ = facts;
    FillMedia(facts, record);
    return 0;
  }

  int32_t AudioRecord(int32_t, int32_t* record) override {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!record || !lastFacts_.audio) return 1;
    std::memset(record, 0, 32);
    record[0] = lastFacts_.sampleRate, record[1] = lastFacts_.channels;
    record[2] = lastFacts_.audioBitRate;
    record[3] = 16;
    return 0;
  }

  int32_t VideoRecord(int32_t, int32_t* record) override {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!record || !lastFacts_.video) return 1;
    std::memset(record, 0, 28);
    record[0] = lastFacts_.frameRateMilli, record[2] = lastFacts_.width;
    record[3] = lastFacts_.height, record[4] = lastFacts_.videoBitRate;
    return 0;
  }

  int32_t SetStatusCallback(PlughostStatusFn callback, void* user) override {
    std::lock_guard<std::recursive_mutex> g(m_);
    statusUser_ = user;
    status_ = callback;
    return 0;
  }

  int32_t Play(int32_t, int32_t) override {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!open_) return 1;
    if (session_.Active() && state_ == kPlaying) return 0;
    if (state_ == kStopped || state_ == kFailed || position_ >= facts_.durationMs) position_ = 0;
    return StartAt(position_);
  }

  int32_t Pause(int32_t, int32_t) override {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!open_) return 1;
    Halt();
    state_ = kPaused;
    Report(kPaused, 0, position_, facts_.durationMs);
    return 0;
  }

  int32_t Stop() override {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!open_) return 1;
    Halt();
    position_ = 0;
    state_ = kStopped;
    Report(kStopped, 0, 0, facts_.durationMs);
    return 0;
  }

  int32_t Seek(int32_t position) override {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!open_) return 1;
    const int32_t to = std::clamp(position, 0, std::max(facts_.durationMs, 0));
    if (session_.Active() && state_ == kPlaying) return StartAt(to);
    Halt();
    position_ = to;
    return 0;
  }

  int32_t SetVolume(int32_t volume) override {
    std::lock_guard<std::recursive_mutex> g(m_);
    volume_ = std::clamp(volume, 0, 100);
    session_.SetVolume(VolumeWord());
    return 0;
  }

  // No lock: a client may ask from a status callback on the device's thread
  // while a call here waits for that thread.
  int32_t Position(int32_t* position, int32_t) override {
    if (!position) return 2;
    if (!open_.load()) return 1;
    *position = state_ == kPlaying ? heard_.load() : position_.load();
    return 0;
  }

  int32_t CurrentFrame(uint8_t* buffer, int32_t* descriptor) override {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!descriptor || !open_ || !facts_.video) return 1;
    const int32_t at = Now();
    if (!frames_ || framesAt_ != at) {
      if (!frames_) {
        frames_ = std::make_unique<playff::VideoFrames>();
        if (frames_->Open(input_) != 0) {
          frames_.reset();
          return 1;
        }
      }
      framesAt_ = -1;
      if (frames_->DecodeAt(at) != 0) return 1;
      // Converted once for the position: a client asks twice per frame.
      const int32_t w = frames_->Width() & ~1, h = frames_->Height() & ~1;
      yuv_.resize(size_t(playff::FrameBytes(playff::Pixels::kYuv420, w, h)));
      if (yuv_.empty() ||
          frames_->Convert(playff::Pixels::kYuv420, w, h, yuv_.data(), int32_t(yuv_.size())) != 0)
        return 1;
      framesAt_ = at;
    }
    const int32_t w = frames_->Width() & ~1, h = frames_->Height() & ~1;
    const int32_t bytes = int32_t(yuv_.size());
    const int32_t given = buffer ? descriptor[2] : 0;
    descriptor[0] = w, descriptor[1] = h, descriptor[2] = bytes, descriptor[3] = 1;
    descriptor[4] = 0;
    if (!buffer) return 0;
    // The buffer is the one the descriptor sized.
    if (given < bytes) return 2;
    std::memcpy(buffer, yuv_.data(), size_t(bytes));
    return 0;
  }

  int32_t RenderFrame(int32_t, uint8_t* buffer, int32_t* request) override {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!buffer || !request) return 2;
    const int32_t w = request[0], h = request[1], bytes = request[2];
    playff::Pixels pixels;
    if (bytes == playff::FrameBytes(playff::Pixels::kRgb565Le, w, h)) {
      pixels = playff::Pixels::kRgb565Le;
    } else if (bytes == playff::FrameBytes(playff::Pixels::kBgr24BottomUp, w, h)) {
      pixels = playff::Pixels::kBgr24BottomUp;
    } else if (bytes == playff::FrameBytes(playff::Pixels::kYuv420, w, h)) {
      pixels = playff::Pixels::kYuv420;
    } else {
      return 2;
    }
    const playff::Input& in = open_ ? input_ : last_;
    if (in.host.empty() && !in.readAt) return 1;
    playff::VideoFrames frames;
    if (frames.Open(in) != 0 || frames.DecodeAt(0) != 0) return kNotMedia;
    return frames.Convert(pixels, w, h, buffer, bytes) == 0 ? 0 : 1;
  }

  int32_t SetParam(int32_t id, intptr_t value) override {
    std::lock_guard<std::recursive_mutex> g(m_);
    switch (id) {
      case kPlughostParamCacheFile:
        cacheFile_ = value ? reinterpret_cast<const WCHAR*>(value) : u"";
        return 0;
      case kPlughostParamDownloadCallback:
        download_ =
            value ? *reinterpret_cast<const PlughostDownloadHook*>(value) : PlughostDownloadHook{};
        return 0;
      case kPlughostParamDisplay:
        if (value) {
          std::memcpy(display_, reinterpret_cast<const int32_t*>(value), sizeof display_);
          // Word 0 is the window's handle, which fits 32 bits; the first
          // rectangle is the video's.
          screen_.SetArea(reinterpret_cast<HWND>(uintptr_t(uint32_t(display_[0]))), display_ + 1);
          screen_.Redraw();
        }
        return 0;
      case kPlughostParamRotation:
        screen_.SetTurn(int32_t(value));
        screen_.Redraw();
        return 0;
      case kPlughostParamDisplayMode:
        if (value) std::memcpy(displayMode_, reinterpret_cast<const int32_t*>(value), 8);
        return 0;
      case kPlughostParamNetwork:
        if (value) std::memcpy(network_, reinterpret_cast<const int32_t*>(value), 8 * 4);
        return 0;
      case kParamPlayerValue:
        playerValue_ = value ? *reinterpret_cast<const int32_t*>(value) : 0;
        return 0;
      case 18:
        if (value) std::memcpy(param18_, reinterpret_cast<const void*>(value), sizeof param18_);
        return 0;
      default: return 0;  // kept by the player only
    }
  }

  int32_t GetParam(int32_t id, void* value) override {
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!value) return 2;
    switch (id) {
      case kPlughostParamNetwork: std::memcpy(value, network_, 8 * 4); return 0;
      case kParamPlayerValue: std::memcpy(value, &playerValue_, 4); return 0;
      case 18: std::memcpy(value, param18_, sizeof param18_); return 0;
      case 19:
      case 14: std::memset(value, 0, 4); return 0;
      case kParamNetworkStats: std::memset(value, 0, 8 * 4); return 0;
      case kPlughostParamTags: {
        // Of the media the last record was asked for, as UTF-8.
        auto* record = static_cast<PlughostTagRecord*>(value);
        const std::string* texts[5] = {&lastFacts_.title, &lastFacts_.artist, &lastFacts_.album,
                                       &lastFacts_.comment, &lastFacts_.genre};
        for (int32_t i = 0; i < 5; ++i)
          record->field[i] = {3, int32_t(std::min<size_t>(texts[i]->size(), INT32_MAX)),
                              reinterpret_cast<const uint8_t*>(texts[i]->data())};
        return 0;
      }
      default: return 1;
    }
  }

  int32_t Extra(int32_t, int32_t) override { return 0; }

 private:
  playff::Input StreamInput(SysFile* stream) {
    auto reader = std::make_shared<StreamReader>();
    reader->stream = stream;
    readers_.push_back(reader);
    playff::Input in;
    in.readAt = &StreamReader::ReadAt;
    in.user = reader.get();
    in.size = SysFileGetSize(stream);
    return in;
  }

  // Readers live while an input names them.
  void Prune() {
    std::erase_if(readers_, [&](const std::shared_ptr<StreamReader>& r) {
      return r.get() != input_.user && r.get() != last_.user;
    });
  }

  // The fetch and the preparation run in the background: the open answers
  // at once, the medium reports prepared once its head has arrived, and
  // playing reads the cache file as the body grows.
  void StartDownload(const std::string& url, const std::string& file) {
    auto dl = std::make_shared<Download>();
    dl_ = dl;
    state_ = kOpening;
    const PlughostDownloadHook hook = download_;
    auto state = [this] { return state_.load() == kClosed ? kOpening : state_.load(); };
    fetcher_ = std::thread([dl, url, file, hook, state] {
      // A broken download leaves nothing usable in the cache.
      if (Fetch(url, file, hook, dl.get(), state) != 0 && !dl->cancel.load())
        std::remove(file.c_str());
    });
    preparer_ = std::thread([this, dl, hook, state] { Prepare(dl, hook, state); });
  }

  template <typename State>
  void Prepare(const std::shared_ptr<Download>& dl, const PlughostDownloadHook& hook, State state) {
    playff::Input in;
    in.readAt = &Download::ReadAt;
    in.user = dl.get();
    uint8_t first = 0;
    playff::Facts facts;
    int32_t code = 0;
    if (Download::ReadAt(dl.get(), 0, &first, 1) != 1) {
      code = kNetwork;
    } else {
      {
        std::lock_guard<std::mutex> g(dl->lock);
        in.size = dl->total;
      }
      if (playff::Probe(in, &facts) != 0) code = dl->failed ? kNetwork : kNotMedia;
    }
    // Close holds the lock while it waits for this thread.
    while (!m_.try_lock()) {
      if (dl->cancel.load()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::recursive_mutex> g(m_, std::adopt_lock);
    if (dl->cancel.load() || dl_ != dl) return;
    if (code) {
      state_ = kFailed;
      Report(kFailed, code, 0, 0);
      return;
    }
    facts_ = lastFacts_ = facts;
    input_ = last_ = in;
    Prune();
    open_ = true;
    position_ = 0;
    state_ = kPrepared;
    dl->durationMs = facts.durationMs;
    Report(kPrepared, 0, 0, facts_.durationMs);
    // Now the received bytes have a length in ms: tell the player, and say
    // the download is complete when it already is.
    int32_t record[8] = {0, 0, 0, 0, 0, 0, 2, -1};
    bool broken;
    {
      std::lock_guard<std::mutex> l(dl->lock);
      dl->prepared = true;
      broken = dl->failed;
      record[0] = int32_t(std::min<int64_t>(std::max<int64_t>(dl->total, 0), INT32_MAX));
      record[1] = int32_t(std::min<int64_t>(dl->received, INT32_MAX));
      record[7] = dl->AvailableMs();
    }
    record[3] = state();
    if (!broken && hook.callback) hook.callback(hook.user, record);
  }

  void StopDownload() {
    if (!dl_) return;
    dl_->Cancel();
  }

  void JoinDownload() {
    if (fetcher_.joinable()) fetcher_.join();
    if (preparer_.joinable()) preparer_.join();
    if (!dl_) return;
    if (last_.user == dl_.get()) last_ = playff::Input{};
    dl_.reset();
  }

  int32_t OpenInput(const playff::Input& in) {
    playff::Facts facts;
    auto probed = std::make_unique<playff::Probed>();
    if (playff::Probe(in, &facts, probed.get()) != 0) return kNotMedia;
    probed_ = std::move(probed);
    facts_ = lastFacts_ = facts;
    input_ = last_ = in;
    Prune();
    open_ = true;
    position_ = 0;
    state_ = kPrepared;
    Report(kPrepared, 0, 0, facts_.durationMs);
    return 0;
  }

  void FillMedia(const playff::Facts& f, int32_t* record) {
    std::memset(record, 0, 36);
    record[0] = f.video ? 2 : 1;
    record[1] = f.durationMs;
    record[2] = f.width, record[3] = f.height;
    record[4] = f.bitRate;
    record[6] = f.audio ? 1 : 0;
    record[7] = f.video ? 1 : 0;
  }

  uint32_t VolumeWord() const { return uint32_t(volume_ * 0xFFFF / 100) * 0x10001u; }

  int32_t Now() const {
    return session_.Active() && state_ == kPlaying
               ? std::min(session_.Played(), std::max(facts_.durationMs, 0))
               : position_.load();
  }

  void Halt() {
    screen_.Stop();
    if (!session_.Active()) return;
    const bool playing = state_ == kPlaying;
    session_.Stop();
    if (playing) position_ = std::min(session_.Played(), std::max(facts_.durationMs, 0));
  }

  int32_t StartAt(int32_t from) {
    session_.Stop();
    playff::WaveEvents events;
    events.progress = [this](int32_t played) {
      heard_ = std::min(played, facts_.durationMs);
      Report(kPlaying, 0, heard_.load(), facts_.durationMs);
    };
    // The decode thread: no lock here, Halt may be joining it.
    events.end = [this](int32_t played, bool whole) {
      state_ = whole ? kStopped : kFailed;
      position_ = whole ? 0 : std::min(played, facts_.durationMs);
      Report(state_, whole ? 0 : kBrokeOff, whole ? facts_.durationMs : position_.load(),
             facts_.durationMs);
    };
    position_ = from;
    heard_ = from;
    // A medium without sound keeps its time by silence.
    const int32_t r = facts_.audio ? session_.Start(input_, from, kBufferMs, VolumeWord(),
                                                    std::move(events), probed_.get())
                                   : session_.StartSilence(from, facts_.durationMs, kBufferMs,
                                                           VolumeWord(), std::move(events));
    probed_.reset();
    if (r != 0) return r == playff::kNoDevice ? 5 : kNotMedia;
    if (facts_.video) screen_.Start(input_, from);
    state_ = kPlaying;
    // Buffering until the device gives back the first buffer.
    Report(kBuffering, 0, from, facts_.durationMs);
    return 0;
  }

  void CloseMedia() {
    StopDownload();  // readers waiting for bytes give up at once
    screen_.Forget();
    session_.Stop();
    probed_.reset();
    frames_.reset();
    JoinDownload();
    open_ = false;
    state_ = kClosed;
    position_ = 0;
    input_ = playff::Input{};
  }

  void Report(int32_t state, int32_t code, int32_t position, int32_t duration) {
    const PlughostStatusFn fn = status_;
    if (!fn) return;
    const int32_t record[10] = {state, code, position, duration};
    fn(statusUser_, record);
  }

  std::recursive_mutex m_;
  std::atomic<PlughostStatusFn> status_{nullptr};
  void* statusUser_ = nullptr;
  PlughostDownloadHook download_{};
  std::u16string cacheFile_;
  std::shared_ptr<Download> dl_;  // of the http:// medium open
  std::thread fetcher_, preparer_;
  playff::Input input_, last_;
  std::vector<std::shared_ptr<StreamReader>> readers_;
  playff::Facts facts_, lastFacts_;  // of the open media; of the last record asked
  // The open medium's input as the open's probe left it: its first play
  // takes it instead of reading the head again.
  std::unique_ptr<playff::Probed> probed_;
  std::atomic<bool> open_{false};
  std::atomic<int32_t> state_{kClosed};
  std::atomic<int32_t> position_{0};
  std::atomic<int32_t> heard_{0};  // while playing: where the returned sound reached
  int32_t volume_ = 100;
  playff::WaveSession session_;
  playff::Presenter screen_;  // after the session: stops first
  std::unique_ptr<playff::VideoFrames> frames_;
  int32_t framesAt_ = -1;
  std::vector<uint8_t> yuv_;  // the picture at framesAt_
  int32_t display_[10] = {};
  int32_t displayMode_[2] = {};
  int32_t network_[9] = {-1, -1, -1, -1, -1, -1, -1, -1, 0};
  int32_t playerValue_ = 0;
  uint8_t param18_[28] = {};
};

// What FFmpeg's demuxers and decoders here play (MIDI has no decoder).
constexpr char16_t kExtensions[] =
    u"mp3\0wav\0wma\0aac\0m4a\0mp4\0"
    u"3gp\0"
    u"3g2\0amr\0ogg\0asf\0wmv\0avi\0";

}  // namespace

EXPORT int32_t TavoPlughost_Initialize() {
  ++g_initialised;
  return 0;
}

EXPORT int32_t TavoPlughost_Uninitialize() {
  if (g_initialised.load() <= 0) return 1;
  --g_initialised;
  return 0;
}

EXPORT int32_t TavoPlughost_CreateInstance(uint32_t type, uint32_t subType, PlughostPlayer** out) {
  if (!out) return 2;
  *out = nullptr;
  if (type != kPlughostPlayer || subType != kPlughostPlayer) return 3;
  if (g_initialised.load() <= 0) return 5;
  *out = new (std::nothrow) Instance;
  return *out ? 0 : 4;
}

EXPORT int32_t TavoPlughost_ReleaseInstance(uint32_t type, uint32_t subType,
                                            PlughostPlayer* instance) {
  if (type != kPlughostPlayer || subType != kPlughostPlayer || !instance) return 2;
  delete instance;
  return 0;
}

EXPORT int32_t TavoPlughost_GetSupportFileExt(WCHAR* buffer, int32_t size) {
  constexpr int32_t n = int32_t(sizeof kExtensions / sizeof kExtensions[0]);  // with the last NUL
  if (!buffer || size < n) return 2;
  std::memcpy(buffer, kExtensions, sizeof kExtensions);
  return 0;
}
