// The media player component over the real "Plughost.dll": files ffmpeg
// writes played on the virtual clock to wave out, their lengths and sizes
// held against ffprobe's, steps and seeks read back from the instance,
// frames and thumbnails against ffmpeg's own pictures, cut and bogus files,
// and a file fetched from a loopback HTTP server through the URL cache.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/files.h"
#include "ce/mmsystem.h"
#include "ce/module.h"
#include "ce/utf.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"
#include "cetest/deviceroot.h"
#include "media/frameroutines.h"
#include "media/mediaplayer.h"
#include "media/playerstate.h"
#include "media/sysfile.h"
#include "media/thumbgen.h"
#include "media/videothumb.h"

namespace {

namespace fs = std::filesystem;

// The shell's own lookup decides: "command -v" exits with 0 when the tool is on the path, and its
// printed location is discarded.
bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}
bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}
// Blocks are appended with their length, so output containing zero bytes, such as raw video
// frames, arrives whole. The exit status is dropped; a failed command shows as an empty or short
// string, which callers check by size or value.
std::string Output(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {};
  std::string out;
  char block[4096];
  for (size_t n; (n = fread(block, 1, sizeof block, p)) > 0;) out.append(block, n);
  pclose(p);
  return out;
}
// The quotes keep spaces and shell characters in the path literal; the path itself must hold no
// single quote.
std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

// ffprobe's duration in ms.
int32_t ProbeMs(const fs::path& file) {
  const std::string s =
      Output("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Q(file));
  // Adding 0.5 rounds to the nearest millisecond: "2.4996" becomes 2500.1 and then 2500. No output
  // gives -1, which the callers' check for a positive length catches.
  return s.empty() ? -1 : int32_t(std::atof(s.c_str()) * 1000 + 0.5);
}
// ffprobe's "width,height" of the first video stream.
std::string ProbeSize(const fs::path& file) {
  // The trailing newline and comma are trimmed so that the result compares directly with a built
  // string such as "320,240".
  std::string s = Output(
      "ffprobe -v error -select_streams v:0 -show_entries stream=width,height "
      "-of csv=p=0 " +
      Q(file));
  while (!s.empty() && (s.back() == '\n' || s.back() == ',')) s.pop_back();
  return s;
}
// A file that can't be opened gives an empty vector, not an error.
std::vector<uint8_t> Bytes(const fs::path& file) {
  std::ifstream f(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Both inputs need the same nonzero length. Equal inputs would divide by zero, so they score a
// fixed 99. For scale, 40 dB corresponds to a mean square error of about 6.5, and 30 dB to about
// 65.
double Psnr(const std::vector<double>& a, const std::vector<double>& b) {
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) se += (a[i] - b[i]) * (a[i] - b[i]);
  const double mse = se / double(a.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}
// The weights add up to 1, so the result stays in the 0 to 255 range of the inputs.
double Luma(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

// Serves one file over HTTP on 127.0.0.1 until stopped; other paths 404.
// Beside the whole body it can send half and close (cut), send half and
// then say nothing more (stall), or hold the second half until released.
enum class Body { kWhole, kCut, kStall, kHeld };
// One thread serves one connection at a time, so a stalled or held body keeps later clients
// waiting. Path, body and mode are set before the thread starts and not changed after; what both
// threads touch while it runs is atomic.
class LoopbackServer {
 public:
  LoopbackServer(std::string path, std::vector<uint8_t> body, Body mode = Body::kWhole)
      : path_(std::move(path)), body_(std::move(body)), mode_(mode) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port is left at zero, so the system picks a free one and getsockname reads it back. If a
    // step fails, port_ stays 0 and no thread starts, which is why the tests check the port first.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackServer() {
    // The flag comes first, then the join, then the close: the thread still polls fd_ until it
    // sees the flag, and the flag also ends a stalled or held body.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  int served() const { return served_; }
  int requests() const { return requests_; }
  void release() { released_ = true; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms timeout brings the loop back to look at stop_ when no client connects; a
      // blocking accept would hang the destructor's join.
      if (poll(&p, 1, 50) != 1) continue;
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string request;
      char block[1024];
      // The request may arrive in several pieces, so reading goes on until the blank line that
      // ends the headers. A silent client is given up after 40 waits of 50 ms, about two seconds.
      for (int i = 0; i < 40 && request.find("\r\n\r\n") == std::string::npos; ++i) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 50) != 1) continue;
        const ssize_t n = recv(c, block, sizeof block, 0);
        if (n <= 0) break;
        request.append(block, size_t(n));
      }
      // Counted whatever the path, so that a test can prove that no request was sent at all;
      // served_ leaves out the 404 answers.
      if (!request.empty()) ++requests_;
      // The space after the path makes the match exact: a request for "/a.mp3x" doesn't match
      // "/a.mp3".
      const bool found = request.rfind("GET " + path_ + " ", 0) == 0;
      // The length announced is that of the whole body even when half is sent, which lets the
      // client tell a broken-off body from a finished one.
      const std::string head =
          found ? "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body_.size()) + "\r\n\r\n"
                : "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
      // The player may have closed its end already; without MSG_NOSIGNAL the write could raise
      // SIGPIPE and end the test process.
      send(c, head.data(), head.size(), MSG_NOSIGNAL);
      if (found) {
        // The half is rounded down and the later send takes the rest, so an odd body of 5 bytes
        // goes out as 2 and 3.
        const size_t half = mode_ == Body::kWhole ? body_.size() : body_.size() / 2;
        send(c, body_.data(), half, MSG_NOSIGNAL);
        if (mode_ == Body::kStall || mode_ == Body::kHeld)
          while (!stop_ && !(mode_ == Body::kHeld && released_))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The wait above also ends on stop_, so the release is checked again before the second
        // half is sent.
        if (mode_ == Body::kHeld && released_)
          send(c, body_.data() + half, body_.size() - half, MSG_NOSIGNAL);
        // Counted once the body has been dealt with, so a stalled request isn't counted until the
        // server is being stopped.
        ++served_;
      }
      close(c);
    }
  }
  std::string path_;
  std::vector<uint8_t> body_;
  Body mode_;
  std::atomic<bool> released_{false};
  std::atomic<int> requests_{0};
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> served_{0};
  std::thread thread_;
};

// Callbacks on the player's threads append here while the test thread reads, so both sides take
// the mutex.
struct Seen {
  std::mutex m;
  std::vector<MediaPlayerNotify> notices;
  std::vector<MediaPlayerEvent> events;
};
void OnNotify(void* n, void* user) {
  auto* s = static_cast<Seen*>(user);
  std::lock_guard<std::mutex> g(s->m);
  s->notices.push_back(*static_cast<MediaPlayerNotify*>(n));
}
void OnEvent(void* e, void* user, int32_t) {
  auto* s = static_cast<Seen*>(user);
  std::lock_guard<std::mutex> g(s->m);
  s->events.push_back(*static_cast<MediaPlayerEvent*>(e));
}

class PlughostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves before anything has been created. GoogleTest still runs TearDown, so the
    // pointers there are checked for null.
    for (const char* tool : {"ffmpeg", "ffprobe"})
      if (!Have(tool)) GTEST_SKIP() << "needs " << tool;
    root_ = std::make_unique<cetest::TempDeviceRoot>("plughost");
    dir_ = root_->path() / "SDMMC" / "Video";
    fs::create_directories(dir_);
    fs::create_directories(root_->path() / "Cache");
    if (const char* env = std::getenv("TREK_SYSTEM_DIR")) ce::set_system_dir(env);
    // Enabled before the player exists, so that playback time moves in the steps the tests make
    // and stands still between them.
    ce::virtual_clock_enable(1000);
    ASSERT_EQ(0, SysCompMgrCreate(nullptr, &manager_));
    ASSERT_EQ(0, MediaPlayerCreate(manager_, &player_)) << "Plughost.dll not loaded";
    MediaPlayerParams params{};
    params.notify = OnNotify;
    // The player is given the address of a fixture member; TearDown uninitialises the player
    // before that member goes away.
    params.notifyUser = &seen_;
    params.event = OnEvent;
    params.eventUser = &seen_;
    ASSERT_EQ(0, SysCompInit(player_, &params));
    // Sends downloads to the Cache directory created above, where the HTTP tests look for their
    // files.
    ASSERT_EQ(0, (MediaPlayerCall<int32_t (*)(void*, int32_t, const void*, int32_t)>(
                     player_, kMpSetProperty, 15, u"\\Cache", 0)));
  }
  void TearDown() override {
    // The player goes before the manager it was created from. The clock, the wave sink and the
    // system directory are process-wide settings, so they are put back for the next test, and the
    // directory tree goes last.
    if (player_) SysCompUninit(player_);
    if (manager_) SysCompMgrDestroy(manager_);
    ce::virtual_clock_disable();
    ce::audio::set_wave_sink("");
    ce::set_system_dir("");
    root_.reset();
  }

  void Make(const std::string& name, const std::string& args) {
    // A failed assertion in a helper returns from the helper alone: the test is marked as failed,
    // but its body carries on.
    ASSERT_TRUE(Shell("ffmpeg -y -v error " + args + " " + Q(dir_ / name))) << name;
  }
  std::u16string Device(const std::string& name) {
    return u"\\SDMMC\\Video\\" + ce::from_utf8(name);
  }

  int32_t Open(const std::u16string& path) {
    // Cleared before the call, not after: the prepared notice can arrive while the open is still
    // running, and a later clear would lose it.
    Clear();
    return MediaPlayerCall<int32_t (*)(void*, const WCHAR*)>(player_, kMpOpenPath, path.c_str());
  }
  int32_t Call0(int32_t entry) { return MediaPlayerCall<int32_t (*)(void*)>(player_, entry); }
  int32_t Play() {
    return MediaPlayerCall<int32_t (*)(void*, int32_t, int32_t)>(player_, kMpPlay, 0, 0);
  }
  // The entry takes a pointer to the value, so the parameter's own address is passed; it stays
  // valid for the length of the call.
  int32_t Step(int32_t type, int32_t value) {
    return MediaPlayerCall<int32_t (*)(void*, int32_t, const int32_t*)>(player_, kMpStep, type,
                                                                        &value);
  }
  int32_t Seek(int32_t ms) {
    return MediaPlayerCall<int32_t (*)(void*, int32_t)>(player_, kMpSeek, ms);
  }
  int32_t Position() {
    // Starts at -1 so that an entry that writes nothing can't pass for a position at the start.
    int32_t at = -1;
    EXPECT_EQ(
        0, (MediaPlayerCall<int32_t (*)(void*, int32_t*, int32_t)>(player_, kMpPosition, &at, 0)));
    return at;
  }
  int32_t Volume() {
    int32_t v = -1;
    MediaPlayerCall<int32_t (*)(void*, int32_t*)>(player_, kMpGetVolume, &v);
    return v;
  }
  int32_t State() {
    int32_t s = -1;
    MediaPlayerCall<int32_t (*)(void*, int32_t*)>(player_, kMpGetState, &s);
    return s;
  }
  // Of the open media with a null path.
  void Info(const WCHAR* path, int32_t* info) {
    // The array must have ten elements. The tests read width and height from 4 and 5, the length
    // in ms from 6 and the size in bytes from 7.
    ASSERT_EQ(0, (MediaPlayerCall<int32_t (*)(void*, const WCHAR*, int32_t*, void*)>(
                     player_, kMpGetMediaInfo, path, info, nullptr)));
  }
  void Clear() {
    std::lock_guard<std::mutex> g(seen_.m);
    seen_.notices.clear();
    seen_.events.clear();
  }
  // Returns a copy, so that callers can loop over it without the lock while further notices
  // arrive.
  std::vector<MediaPlayerNotify> Notices() {
    std::lock_guard<std::mutex> g(seen_.m);
    return seen_.notices;
  }
  // A notice of the player state arrived.
  bool Reached(int32_t state) {
    // Looks through the notices since the last Clear, so a state that has since been left still
    // counts; State() asks for the current one.
    for (const MediaPlayerNotify& n : Notices())
      if (n.word[1] == state) return true;
    return false;
  }
  // Runs the clock (the device and the decoder on their threads) in 10 ms
  // steps until `done`, at most `ms`.
  bool RunUntil(const std::function<bool()>& done, int32_t ms) {
    // The condition is tested before the first step and again after the last. The short real sleep
    // gives the other threads time to act on the new clock value; without it the loop could use up
    // its limit before they had run.
    for (int32_t t = 0; t < ms; t += 10) {
      if (done()) return true;
      ce::virtual_clock_advance(10);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return done();
  }
  // The same bounded by real time, for waits on the network.
  bool RunUntilReal(const std::function<bool()>& done, int32_t ms) {
    // The limit is real time, yet the virtual clock still moves 10 ms for a sleep of at least 2,
    // so it can run up to about five times faster than the wall clock.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      ce::virtual_clock_advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  int32_t Completions() {
    std::lock_guard<std::mutex> g(seen_.m);
    int32_t n = 0;
    // Word 6 is 1 in the event that reports a completion and 0 otherwise, so the sum counts the
    // completions.
    for (const MediaPlayerEvent& e : seen_.events) n += e.word[6];
    return n;
  }
  std::vector<MediaPlayerEvent> Events() {
    std::lock_guard<std::mutex> g(seen_.m);
    return seen_.events;
  }

  std::unique_ptr<cetest::TempDeviceRoot> root_;
  fs::path dir_;
  SysCompMgr* manager_ = nullptr;
  void* player_ = nullptr;
  Seen seen_;
};

TEST_F(PlughostTest, FilesPlayToTheirEndAtFfprobesLength) {
  struct Case {
    const char* name;
    std::string args;
    bool video;
  } cases[] = {
      {"tone.wav", "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 2.5 -ac 2", false},
      {"tone.mp3",
       "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 2.5 -c:a libmp3lame -b:a 128k", false},
      {"clip.mp4",
       "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=330:sample_rate=44100 "
       "-t 2 -c:v mpeg4 -c:a aac -shortest",
       true},
      {"clip.3gp",
       "-f lavfi -i testsrc=size=176x144:rate=15 -f lavfi -i sine=frequency=330:sample_rate=16000 "
       "-t 2 -c:v h263 -c:a aac -ac 1 -shortest",
       true},
      // No sound: the clip keeps its time by silence.
      {"silent.3gp", "-f lavfi -i testsrc=size=176x144:rate=15 -t 1.5 -c:v h263", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Make(k.name, k.args);
    const int32_t probed = ProbeMs(dir_ / k.name);
    ASSERT_GT(probed, 0);
    const std::string sink = (root_->path() / (std::string(k.name) + ".sink.wav")).string();
    // Set before the open so that this file's sound goes to its own sink.
    ce::audio::set_wave_sink(sink);
    ASSERT_EQ(0, Open(Device(k.name)));
    EXPECT_TRUE(Reached(kPlayerPrepared));
    EXPECT_EQ(kPlayerPrepared, State());
    int32_t info[10] = {};
    Info(Device(k.name).c_str(), info);
    EXPECT_NEAR(info[6], probed, 50);
    EXPECT_EQ(int32_t(fs::file_size(dir_ / k.name)), info[7]);
    if (k.video) {
      EXPECT_EQ(ProbeSize(dir_ / k.name), std::to_string(info[4]) + "," + std::to_string(info[5]));
    }
    ASSERT_EQ(0, Play());
    // The limit is on the virtual clock: the clip's length plus four seconds for buffering and the
    // end.
    ASSERT_TRUE(RunUntil([&] { return Reached(kPlayerStoppedAtStart); }, probed + 4000));
    EXPECT_EQ(kPlayerStoppedAtStart, State());
    // Notices while playing carry the heard position, rising to the end.
    int32_t last = -1, playing = 0;
    for (const MediaPlayerNotify& n : Notices()) {
      if (n.word[1] != kPlayerPlaying) continue;
      ++playing;
      EXPECT_GE(n.word[3], last);
      last = n.word[3];
    }
    // Asks for at least one playing notice per 250 ms, so 10 for a clip of 2500 ms.
    EXPECT_GE(playing, probed / 250);
    // Notices come at intervals, so the last one may fall somewhat before the end; hence the wider
    // tolerance.
    EXPECT_NEAR(last, probed, 300);
    EXPECT_EQ(0, Call0(kMpClose));
    if (std::string(k.name) == "tone.wav") {
      ce::audio::set_wave_sink("");  // written out at the device's close
      const auto heard = fs::file_size(sink);
      // The 44 bytes are the WAV header. Stereo 16-bit samples at 22050 Hz take 88200 bytes a
      // second, so 2.5 s should leave 220500 bytes of sound.
      EXPECT_NEAR(double(heard - 44) / (22050 * 4) * 1000, probed, 50);
    }
  }
}

TEST_F(PlughostTest, TagsAsFfprobeReadsThem) {
  // The literals are split because a hex escape swallows every hex digit after it: written
  // together, the final "e" would become part of \x9f. The bytes are UTF-8.
  Make("tagged.mp3",
       "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -c:a libmp3lame "
       "-metadata title='Gr\xc3\xbc\xc3\x9f"
       "e' -metadata artist='The Band' "
       "-metadata album='First' -metadata genre='Folk'");
  Make("plain.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 1");
  auto probe = [&](const char* key) {
    std::string s = Output("ffprobe -v error -show_entries format_tags=" + std::string(key) +
                           " -of csv=p=0 " + Q(dir_ / "tagged.mp3"));
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  };
  const std::string title = probe("title");
  ASSERT_EQ(
      "Gr\xc3\xbc\xc3\x9f"
      "e",
      title);
  using InfoFn = int32_t (*)(void*, const WCHAR*, int32_t*, void*);
  const std::u16string path = Device("tagged.mp3");
  MediaPlayerTags tags{};
  int32_t info[10] = {};
  tags.requested = -1;  // the texts as stored
  ASSERT_EQ(0, MediaPlayerCall<InfoFn>(player_, kMpGetMediaInfo, path.c_str(), info, &tags));
  // The null holds the place of field 3, which isn't checked here, so the other names stay level
  // with their fields.
  const char* keys[] = {"title", "artist", "album", nullptr, "genre"};
  for (int i = 0; i < 5; ++i) {
    if (!keys[i]) continue;
    SCOPED_TRACE(keys[i]);
    EXPECT_EQ(probe(keys[i]), std::string(reinterpret_cast<const char*>(tags.field[i])));
    EXPECT_EQ(3, tags.encoding[i]);
  }
  EXPECT_EQ(-1, tags.requested);
  // Resetting puts requested back to zero, which asks for converted text: the fields now read as
  // UTF-16, where -1 gave the stored bytes.
  tags = MediaPlayerTags{};
  ASSERT_EQ(0, MediaPlayerCall<InfoFn>(player_, kMpGetMediaInfo, path.c_str(), info, &tags));
  EXPECT_EQ(ce::from_utf8(title), std::u16string(tags.field[0]));
  EXPECT_EQ(u"Folk", std::u16string(tags.field[4]));
  // The open media answers for itself; one without tags leaves them empty.
  ASSERT_EQ(0, Open(Device("plain.wav")));
  // Filled with a visible mark first, so empty fields afterwards prove that the call wrote them
  // and that the earlier song's tags didn't linger.
  std::fill(&tags.field[0][0], &tags.field[0][0] + 500, u'#');
  ASSERT_EQ(0, MediaPlayerCall<InfoFn>(player_, kMpGetMediaInfo, nullptr, info, &tags));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(u"", std::u16string(tags.field[i]));
  EXPECT_EQ(1000, info[6]);
}

TEST_F(PlughostTest, StreamsPlayAndAnswerForThemselves) {
  Make("tone.mp3",
       "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 1.5 -c:a libmp3lame -b:a 64k");
  Make("clip.3gp",
       "-f lavfi -i testsrc=size=176x144:rate=15 -f lavfi -i sine=frequency=330:sample_rate=16000 "
       "-t 1 -c:v h263 -c:a aac -ac 1 -shortest");
  SysFile* song = SysFileOpen(Device("tone.mp3").c_str(), 1);
  SysFile* clip = SysFileOpen(Device("clip.3gp").c_str(), 1);
  ASSERT_NE(nullptr, song);
  ASSERT_NE(nullptr, clip);
  using OpenFn = int32_t (*)(void*, SysFile*, int32_t);
  using InfoFn = int32_t (*)(void*, SysFile*, int32_t, int32_t*, void*);
  // A null stream is refused on open with 2, whereas for the stream info below null means the open
  // one.
  EXPECT_EQ(2, MediaPlayerCall<OpenFn>(player_, kMpOpenStream, nullptr, 0));
  Clear();
  ASSERT_EQ(0, MediaPlayerCall<OpenFn>(player_, kMpOpenStream, song, 0));
  EXPECT_EQ(kPlayerPrepared, State());
  int32_t info[10] = {};
  ASSERT_EQ(0, MediaPlayerCall<InfoFn>(player_, kMpGetStreamInfo, nullptr, 0, info, nullptr));
  EXPECT_NEAR(info[6], ProbeMs(dir_ / "tone.mp3"), 50);
  EXPECT_EQ(int32_t(fs::file_size(dir_ / "tone.mp3")), info[7]);
  // Another stream is asked through an instance of its own.
  ASSERT_EQ(0, MediaPlayerCall<InfoFn>(player_, kMpGetStreamInfo, clip, 0, info, nullptr));
  EXPECT_NEAR(info[6], ProbeMs(dir_ / "clip.3gp"), 50);
  EXPECT_EQ(ProbeSize(dir_ / "clip.3gp"), std::to_string(info[4]) + "," + std::to_string(info[5]));
  ASSERT_EQ(0, Play());
  EXPECT_TRUE(RunUntil([&] { return Reached(kPlayerStoppedAtStart); }, 5000));
  EXPECT_EQ(0, Call0(kMpClose));
  // The test opened both streams and closes them itself, after the player has closed the media and
  // has no more need of the song.
  SysFileClose(song);
  SysFileClose(clip);
}

TEST_F(PlughostTest, VolumeAndSeekStepsAsTheInstanceSeesThem) {
  Make("long.wav", "-f lavfi -i sine=frequency=300:sample_rate=8000 -t 40");
  ASSERT_EQ(0, Open(Device("long.wav")));
  // A step is 5, held to the range 0 to 100: 98 would reach 103 and stops at 100, and 3 would fall
  // to -2 and stops at 0.
  struct VolumeCase {
    int32_t from, type, expected;
  } volumes[] = {{98, kStepVolumeUp, 100}, {3, kStepVolumeDown, 0}, {50, kStepVolumeUp, 55}};
  for (const VolumeCase& v : volumes) {
    EXPECT_EQ(0, (MediaPlayerCall<int32_t (*)(void*, int32_t)>(player_, kMpSetVolume, v.from)));
    EXPECT_EQ(0, Step(v.type, 0));
    EXPECT_EQ(v.expected, Volume());
  }
  ASSERT_EQ(0, Seek(20000));
  EXPECT_EQ(20000, Position());
  // Each case starts where the one before ended: 20000 - 5000 = 15000, - 8000 = 7000, + 5000 =
  // 12000, - 8000 = 4000, and another 5000 back stops at 0. The jump is a share of the length but
  // at least 5000 ms.
  struct SeekCase {
    int32_t type, value, expected;
  } seeks[] = {
      {kStepSeekBack, 0, 15000},                            // 40000 / 20 is below 5000
      {kStepSeekBack, 3, 7000},                             // 40000 / 5
      {kStepSeekForward, 1, 12000},                         // 40000 / 15 is below 5000
      {kStepSeekBack, 3, 4000},     {kStepSeekBack, 0, 0},  // the jump is larger than the position
  };
  for (const SeekCase& s : seeks) {
    SCOPED_TRACE(s.expected);
    EXPECT_EQ(0, Step(s.type, s.value));
    EXPECT_EQ(s.expected, Position());
  }
  // 38000 + 5000 would pass the end, so the position stops at the length.
  ASSERT_EQ(0, Seek(38000));
  EXPECT_EQ(0, Step(kStepSeekForward, 0));
  EXPECT_EQ(40000, Position());
}

TEST_F(PlughostTest, SeeksWhileBufferingNotifyOnlyMovesOf350MsOrMore) {
  Make("long.wav", "-f lavfi -i sine=frequency=300:sample_rate=8000 -t 40");
  ASSERT_EQ(0, Open(Device("long.wav")));
  ASSERT_EQ(0, Play());
  EXPECT_EQ(kPlayerBuffering, State());
  // The cases below need a player that has already left its first buffering, so that each seek is
  // what puts it back there.
  ASSERT_TRUE(RunUntil([&] { return State() == kPlayerPlaying; }, 1000));
  // The device holds its buffers while the clock stands: each seek
  // restarts the sound and buffers at the new position.
  struct Case {
    int32_t to;
    bool notified;
  } cases[] = {{10000, true}, {10200, false}, {10400, true}, {10600, false}, {20000, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.to);
    Clear();
    ASSERT_EQ(0, Seek(k.to));
    EXPECT_EQ(kPlayerBuffering, State());
    const auto seen = Notices();
    ASSERT_EQ(k.notified ? 1u : 0u, seen.size());
    if (k.notified) {
      EXPECT_EQ(k.to, seen[0].word[2]);
    }
  }
  Clear();
  ASSERT_TRUE(RunUntil([&] { return State() == kPlayerPlaying; }, 1000));
  ASSERT_FALSE(Notices().empty());
  EXPECT_EQ(kPlayerPlaying, Notices().back().word[1]);
  EXPECT_GT(Notices().back().word[3], 20000);
  EXPECT_GT(Position(), 20000);
}

// The first play after the open takes the input the open read: from the
// start, or from a seek made before it, it sounds as a play that opens the
// file again (a seek while playing restarts the sound that way).
TEST_F(PlughostTest, TheFirstPlaySoundsAsAPlayThatOpensTheFileAgain) {
  // The pitch rises steadily, from 200 Hz at the start to 2000 Hz at 3 s, so a start at a slightly
  // wrong place changes the bytes; a steady tone could hide it.
  Make(
      "sweep.mp3",
      "-f lavfi -i aevalsrc='sin(2*PI*(200+300*t)*t):s=44100:d=3' -ac 2 -c:a libmp3lame -b:a 128k");
  const std::string sink = (root_->path() / "sweep.sink.wav").string();
  auto heard = [&](int32_t from, bool first) {
    ce::audio::set_wave_sink(sink);
    EXPECT_EQ(0, Open(Device("sweep.mp3")));
    if (first) {
      if (from > 0) {
        EXPECT_EQ(0, Seek(from));
      }
      EXPECT_EQ(0, Play());
    } else {
      // The clock stands: the first session's buffers go back unheard.
      EXPECT_EQ(0, Play());
      EXPECT_EQ(0, Seek(from));
    }
    EXPECT_TRUE(RunUntil([&] { return Reached(kPlayerStoppedAtStart); }, 8000));
    EXPECT_EQ(0, Call0(kMpClose));
    ce::audio::set_wave_sink("");  // written out at the device's close
    return Bytes(sink);
  };
  for (int32_t from : {0, 1700}) {
    SCOPED_TRACE(from);
    const std::vector<uint8_t> first = heard(from, true), again = heard(from, false);
    // Keeps two equally empty or short recordings from passing as equal. From 1700 the floor is
    // 1200 ms of stereo 16-bit sound, 211680 bytes and the header.
    EXPECT_GT(first.size(), 44 + size_t(3000 - from - 100) * 44100 * 4 / 1000);
    EXPECT_TRUE(first == again) << first.size() << " and " << again.size() << " bytes";
  }
}

TEST_F(PlughostTest, ExtensionListOfThePlugInManager) {
  WCHAR list[256];
  // Goes in as the capacity in characters and comes back as the characters used.
  int32_t size = 256;
  ASSERT_EQ(0, (MediaPlayerCall<int32_t (*)(void*, WCHAR*, int32_t*)>(player_, kMpListExtensions,
                                                                      list, &size)));
  std::vector<std::u16string> names;
  // The names lie one after another, each ended by a null, and an empty name ends the list; the
  // step is the length plus that null.
  for (const WCHAR* e = list; *e; e += std::char_traits<char16_t>::length(e) + 1)
    names.push_back(e);
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(u".mp3", names.front());
  EXPECT_EQ(u".wave", names[names.size() - 2]);
  EXPECT_EQ(u".wav", names.back());
  for (const char16_t* must : {u".mp4", u".3gp", u".wma", u".aac"})
    EXPECT_NE(std::find(names.begin(), names.end(), must), names.end()) << ce::to_utf8(must);
  EXPECT_EQ(std::find(names.begin(), names.end(), u".mid"), names.end());
  int32_t chars = 0;
  for (const auto& n : names) chars += int32_t(n.size()) + 1;
  // The extra one is the null that closes the list.
  EXPECT_EQ(chars + 1, size);
}

TEST_F(PlughostTest, FramesOfAStoppedClipMatchFfmpegsPicture) {
  Make("clip.mp4",
       "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=330:sample_rate=44100 "
       "-t 2 -c:v mpeg4 -q:v 2 -c:a aac -shortest");
  ASSERT_EQ(0, Open(Device("clip.mp4")));
  using FrameFn = int32_t (*)(void*, uint8_t*, int32_t*, int32_t, int32_t*, int32_t*);
  // Three bytes a pixel is enough for either format asked for below.
  std::vector<uint8_t> buffer(320 * 240 * 3);
  int32_t size = int32_t(buffer.size()), w = 320, h = 240;
  EXPECT_EQ(3, MediaPlayerCall<FrameFn>(player_, kMpGetFrame, buffer.data(), &size, kFrameTypeYuv,
                                        &w, &h));  // prepared: no frames
  // Stopping the prepared clip brings it to the stopped state, in which frames are handed out;
  // both prepared and playing answer 3.
  ASSERT_EQ(0, Call0(kMpStop));
  ASSERT_EQ(kPlayerStoppedAtStart, State());
  // A size word below the frame learns the size and nothing is written.
  std::fill(buffer.begin(), buffer.end(), 0xA5);
  size = 100;
  EXPECT_EQ(2, MediaPlayerCall<FrameFn>(player_, kMpGetFrame, buffer.data(), &size, kFrameTypeYuv,
                                        &w, &h));
  // The YUV picture has a full luma plane and two chroma planes of a quarter each: 76800 + 2 *
  // 19200 = 115200 bytes.
  EXPECT_EQ(320 * 240 * 3 / 2, size);
  EXPECT_EQ(0xA5, buffer[0]);
  size = int32_t(buffer.size());
  ASSERT_EQ(0, MediaPlayerCall<FrameFn>(player_, kMpGetFrame, buffer.data(), &size, kFrameTypeYuv,
                                        &w, &h));
  EXPECT_EQ(320, w);
  EXPECT_EQ(240, h);
  // The unchanged frame is the decoder's picture: its luma plane as ffmpeg
  // decodes it.
  const std::string yuv = Output("ffmpeg -v error -i " + Q(dir_ / "clip.mp4") +
                                 " -frames:v 1 -f rawvideo -pix_fmt yuv420p - 2>/dev/null");
  ASSERT_EQ(size_t(320 * 240 * 3 / 2), yuv.size());
  const std::string gray = yuv.substr(0, 320 * 240);
  // The luma plane comes first in both buffers, so the first 76800 bytes are compared. The cast to
  // uint8_t matters because a plain char may be signed and would turn bright pixels negative.
  std::vector<double> mine(320 * 240), theirs(320 * 240);
  for (size_t i = 0; i < mine.size(); ++i)
    mine[i] = buffer[i], theirs[i] = static_cast<uint8_t>(gray[i]);
  EXPECT_GE(Psnr(mine, theirs), 40);

  // RGB at half the size: the fitted size and the padded 24-bit rows.
  w = 160, h = 120, size = int32_t(buffer.size());
  ASSERT_EQ(0, MediaPlayerCall<FrameFn>(player_, kMpGetFrame, buffer.data(), &size, kFrameTypeRgb24,
                                        &w, &h));
  EXPECT_EQ(160, w);
  EXPECT_EQ(120, h);
  // A row of 160 pixels takes 480 bytes, already a multiple of four, so the padding adds nothing
  // here.
  EXPECT_EQ(160 * 120 * 3, size);
  ASSERT_EQ(0, Play());
  ASSERT_TRUE(RunUntil([&] { return State() == kPlayerPlaying; }, 1000));
  EXPECT_EQ(3, MediaPlayerCall<FrameFn>(player_, kMpGetFrame, buffer.data(), &size, kFrameTypeYuv,
                                        &w, &h));  // playing
}

// Lossy coding and colour conversion shift the values, so each channel may be off by less than 60;
// the pure colours used here differ by 255 and can't be confused.
bool Near(COLORREF c, int r, int g, int b) {
  return std::abs(int(GetRValue(c)) - r) < 60 && std::abs(int(GetGValue(c)) - g) < 60 &&
         std::abs(int(GetBValue(c)) - b) < 60;
}
LRESULT Plain(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

TEST_F(PlughostTest, VideoIsDrawnIntoTheDisplayRecordsRectangle) {
  // One second of lime, then one of red on the left and blue on the right.
  Make("clip.mp4",
       "-f lavfi -i color=c=lime:s=160x120:r=10:d=1 -f lavfi -i color=c=red:s=160x120:r=10:d=1 "
       "-f lavfi -i sine=frequency=440:sample_rate=22050:d=2 -filter_complex "
       "'[1:v]drawbox=x=80:y=0:w=80:h=120:color=blue:t=fill[b];[0:v][b]concat=n=2:v=1:a=0[v]' "
       "-map '[v]' -map 2:a -c:v mpeg4 -q:v 2 -c:a aac");
  WNDCLASSW wc{};
  wc.lpfnWndProc = &Plain;
  wc.lpszClassName = u"PlughostTestScreen";
  RegisterClassW(&wc);
  HWND screen = CreateWindowExW(0, u"PlughostTestScreen", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  // Empties the update region, so no pending paint is left to cover what the test and the player
  // draw.
  ValidateRect(screen, nullptr);
  HDC dc = GetDC(screen);
  const RECT all{0, 0, 240, 320};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  auto setParams = [&](int32_t right, int32_t bottom) {
    MediaPlayerParams params{};
    params.window = int32_t(reinterpret_cast<uintptr_t>(screen));  // handles fit 32 bits
    const int32_t rect[4] = {0, 0, right, bottom};
    std::memcpy(params.rect1, rect, sizeof rect);
    std::memcpy(params.rect2, rect, sizeof rect);
    return MediaPlayerCall<int32_t (*)(void*, const MediaPlayerParams*)>(player_, kMpSetParams,
                                                                         &params);
  };
  ASSERT_EQ(0, setParams(240, 170));
  ASSERT_EQ(0, Open(Device("clip.mp4")));
  ASSERT_EQ(0, Play());
  // 160 x 120 fitted into 240 x 170: 226 x 170 from x 7.
  ASSERT_TRUE(RunUntil([&] { return Near(GetPixel(dc, 120, 85), 0, 255, 0); }, 600));
  // Column 3 lies in the margin left of the picture and row 175 below the rectangle; both must
  // keep the black laid down before.
  EXPECT_EQ(0u, GetPixel(dc, 3, 85) & 0xFFFFFF);
  EXPECT_EQ(0u, GetPixel(dc, 120, 175) & 0xFFFFFF);
  // In the second half of the clip x 60 is in the left part and x 180 in the right; one pixel on
  // each side also shows that the picture isn't mirrored.
  ASSERT_TRUE(RunUntil([&] { return Near(GetPixel(dc, 60, 85), 255, 0, 0); }, 1500));
  EXPECT_TRUE(Near(GetPixel(dc, 180, 85), 0, 0, 255));
  // Paused so that no later frame is drawn over the black fill; the picture checked below is the
  // held one, drawn again for the new rectangle and rotation.
  ASSERT_EQ(0, (MediaPlayerCall<int32_t (*)(void*, int32_t, int32_t)>(player_, kMpPause, 0, 0)));
  // Turned a quarter clockwise into a portrait rectangle: the left (red)
  // half on top, the right (blue) below, filling 120 x 160.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ASSERT_EQ(0, setParams(120, 160));
  ASSERT_EQ(0, (MediaPlayerCall<int32_t (*)(void*, int32_t)>(player_, kMpSetRotation, 3)));
  // Rows 3 and 156 are near the two ends of the 160 rows, so the turned picture must fill the
  // whole height; column 125 is just outside its width of 120.
  EXPECT_TRUE(Near(GetPixel(dc, 60, 3), 255, 0, 0));
  EXPECT_TRUE(Near(GetPixel(dc, 60, 156), 0, 0, 255));
  EXPECT_EQ(0u, GetPixel(dc, 125, 80) & 0xFFFFFF);
  ReleaseDC(screen, dc);
  // The media is closed while the window still exists, so the player has stopped drawing before
  // its target goes.
  EXPECT_EQ(0, Call0(kMpClose));
  DestroyWindow(screen);
}

TEST_F(PlughostTest, CutAndBogusFilesAndTheNextFilePlays) {
  const std::string sine = "-f lavfi -i sine=frequency=500:sample_rate=44100 -t 4 ";
  Make("cut.mp3", sine + "-c:a libmp3lame -b:a 128k");
  // With faststart the index is written at the front and survives the cut, so this file still
  // opens. The next one loses its index with the second half and must be refused.
  Make("cut.mp4", sine + "-c:a aac -b:a 64k -movflags +faststart");
  Make("tail.mp4", sine + "-c:a aac -b:a 64k");  // its index at the end
  for (const char* name : {"cut.mp3", "cut.mp4", "tail.mp4"})
    fs::resize_file(dir_ / name, fs::file_size(dir_ / name) / 2);
  std::ofstream(dir_ / "empty.mp3").close();
  std::ofstream(dir_ / "text.mp3") << "This is a shopping list, not a song.\n";
  Make("next.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 1");
  // Lists that would have FFmpeg open the song they name: refused too.
  std::ofstream(dir_ / "list.mp3") << "#EXTM3U\n#EXTINF:1.0,\nnext.wav\n#EXT-X-ENDLIST\n";
  std::ofstream(dir_ / "join.mp4") << "ffconcat version 1.0\nfile next.wav\n";
  for (const char* name :
       {"empty.mp3", "text.mp3", "tail.mp4", "missing.mp3", "list.mp3", "join.mp4"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(0, Open(Device(name)));
    // A refused open must leave nothing to play.
    EXPECT_NE(0, Play());
  }
  for (const char* name : {"cut.mp3", "cut.mp4"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(0, Open(Device(name)));
    ASSERT_EQ(0, Play());
    ASSERT_TRUE(RunUntil([&] { return Reached(kPlayerClosed); }, 8000));
    const MediaPlayerNotify last = Notices().back();
    EXPECT_EQ(kPlayerClosed, last.word[1]);
    EXPECT_EQ(PlayerMapEventCode(0x7002), last.word[8]);  // the medium broke off
    // Half of a 4 s song is about 2000 ms; the margins allow for what the encoder and the cut do
    // to the exact point.
    EXPECT_GT(last.word[2], 1000);
    EXPECT_LT(last.word[2], 3000);
    EXPECT_FALSE(Reached(kPlayerStoppedAtStart));
  }
  ASSERT_EQ(0, Open(Device("next.wav")));
  ASSERT_EQ(0, Play());
  EXPECT_TRUE(RunUntil([&] { return Reached(kPlayerStoppedAtStart); }, 4000));
}

TEST_F(PlughostTest, LoopbackHttpFilePlaysFromTheCacheAndIsKept) {
  Make("song.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 1.5");
  const std::vector<uint8_t> body = Bytes(dir_ / "song.wav");
  LoopbackServer server("/music/song.wav", body);
  ASSERT_NE(0, server.port());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  ASSERT_EQ(0, Open(ce::from_utf8(base + "/music/song.wav")));
  // Both conditions are needed: the player can be prepared before the whole body is in, and the
  // size checks below want the finished download.
  ASSERT_TRUE(RunUntilReal([&] { return Completions() > 0 && Reached(kPlayerPrepared); }, 20000));
  EXPECT_EQ(1, server.served());
  EXPECT_EQ(1, Completions());
  const MediaPlayerEvent done = Events().back();
  EXPECT_EQ(2, done.word[0]);  // progressive
  EXPECT_EQ(int32_t(body.size()), done.word[2]);
  EXPECT_EQ(int32_t(body.size()), done.word[3]);
  EXPECT_EQ(body, Bytes(root_->path() / "Cache" / "tmpurl001.wav!"));
  ASSERT_EQ(0, Play());
  ASSERT_TRUE(RunUntil([&] { return Reached(kPlayerStoppedAtStart); }, 5000));
  // A whole download is stopped, not closed: the media stays open.
  ASSERT_EQ(0, Call0(kMpStop));
  int32_t info[10] = {};
  Info(nullptr, info);
  EXPECT_NEAR(info[6], 1500, 50);
  // The file is moved, not copied: it must appear under the new name and be gone from the cache.
  ASSERT_EQ(0, (MediaPlayerCall<int32_t (*)(void*, const WCHAR*)>(player_, kMpKeepDownload,
                                                                  u"\\kept.wav")));
  EXPECT_EQ(body, Bytes(root_->path() / "kept.wav"));
  EXPECT_FALSE(fs::exists(root_->path() / "Cache" / "tmpurl001.wav!"));
  // A path the server does not have ends in the network notice and
  // leaves no file.
  ASSERT_EQ(0, Open(ce::from_utf8(base + "/music/missing.wav")));
  ASSERT_TRUE(RunUntilReal([&] { return Reached(kPlayerClosed); }, 20000));
  EXPECT_EQ(PlayerMapEventCode(0x500B), Notices().back().word[8]);
  EXPECT_NE(0, Play());
  // The 404 answer isn't counted, so the number stays at that of the first song.
  EXPECT_EQ(1, server.served());
  for (const auto& e : fs::directory_iterator(root_->path() / "Cache"))
    EXPECT_EQ(".ini", e.path().extension().string()) << e.path();
}

class PlughostThumbTest : public PlughostTest {
 protected:
  void SetUp() override {
    PlughostTest::SetUp();
    // A skip or a failed assertion in the base SetUp returns to this function, not out of it;
    // without the check the manager could be used while null.
    if (IsSkipped() || HasFatalFailure()) return;
    // Registered before the generator is created from the same manager, so the player class is
    // known to it by then.
    ASSERT_EQ(0, SysCompMgrRegister(manager_, kClassMediaPlayer, 0, 0, 3, MediaPlayerCreate));
    ASSERT_EQ(0, VideoThumbGeneratorCreate(manager_, &gen_));
    ASSERT_EQ(0, SysCompInit(gen_, nullptr));
  }
  void TearDown() override {
    // The generator goes first, because the base class then destroys the manager it was created
    // from.
    if (gen_) SysCompUninit(gen_);
    PlughostTest::TearDown();
  }
  // The generator's thumbnail of the file at the wanted size; null when none.
  ImageFrame* Thumb(const std::u16string& path, int32_t w, int32_t h) {
    // The request points into the caller's path, which has to last through the calls. Entry 4
    // takes the request and must return 0, entry 5 works on it and must return -1, and entry 6
    // hands out the result. The caller owns the frame and frees it with FrameDestroy.
    TGRequest request{path.c_str(), nullptr, kVideoThumbFormat, w, h, 0, 0};
    if (MediaPlayerCall<int32_t (*)(void*, const TGRequest*)>(gen_, 4, &request) != 0)
      return nullptr;
    if (MediaPlayerCall<int32_t (*)(void*)>(gen_, 5) != -1) return nullptr;
    TGResult result{};
    MediaPlayerCall<int32_t (*)(void*, TGResult*)>(gen_, 6, &result);
    return static_cast<ImageFrame*>(result.result);
  }
  void* gen_ = nullptr;
};

TEST_F(PlughostThumbTest, A3gpThumbnailMatchesFfmpegsScaledFrame) {
  Make("clip.3gp", "-f lavfi -i testsrc=size=176x144:rate=15 -t 2 -c:v h263 -q:v 2");
  ImageFrame* frame = Thumb(Device("clip.3gp"), 88, 72);
  ASSERT_NE(nullptr, frame);
  ASSERT_EQ(88, frame->width);
  ASSERT_EQ(72, frame->height);
  const std::string rgb = Output("ffmpeg -v error -i " + Q(dir_ / "clip.3gp") +
                                 " -frames:v 1 -vf scale=88:72 -f rawvideo -pix_fmt rgb24 - "
                                 "2>/dev/null");
  ASSERT_EQ(size_t(88 * 72 * 3), rgb.size());
  std::vector<double> mine, theirs;
  for (int32_t y = 0; y < 72; ++y)
    for (int32_t x = 0; x < 88; ++x) {
      // Rows are found through the stride, which may be wider than the 176 bytes of 88 pixels.
      const uint8_t* p = frame->planes[0] + y * frame->strides[0] + x * 2;
      const uint16_t v = ce::get_le16(p);
      // The pixel is 5, 6 and 5 bits of red, green and blue; each is stretched to 0 to 255, so
      // 0xF800 gives a red of 255 and no green or blue.
      const double r = ((v >> 11) & 31) * 255.0 / 31, g = ((v >> 5) & 63) * 255.0 / 63,
                   b = (v & 31) * 255.0 / 31;
      mine.push_back(Luma(r, g, b));
      const auto* q = reinterpret_cast<const uint8_t*>(rgb.data()) + (y * 88 + x) * 3;
      theirs.push_back(Luma(q[0], q[1], q[2]));
    }
  // Lower than the bound for the unscaled frame, since 16-bit colour and a different scaler both
  // add error.
  EXPECT_GE(Psnr(mine, theirs), 30);
  FrameDestroy(frame);

  fs::copy_file(dir_ / "clip.3gp", dir_ / "cut.3gp");
  fs::resize_file(dir_ / "cut.3gp", fs::file_size(dir_ / "cut.3gp") / 3);
  EXPECT_EQ(nullptr, Thumb(Device("cut.3gp"), 88, 72));
  // The generator goes on with the next clip.
  frame = Thumb(Device("clip.3gp"), 88, 72);
  EXPECT_NE(nullptr, frame);
  FrameDestroy(frame);
}

}  // namespace

// The open answers before the body is in: the song is prepared and plays
// from its first half while the server holds the second, then to its end.
TEST_F(PlughostTest, HttpSongPlaysWhileItsBodyArrives) {
  // Six seconds of stereo 16-bit sound at 44100 Hz are about 1058400 bytes, so the half the server
  // lets go holds about three seconds.
  Make("long.wav", "-f lavfi -i sine=frequency=440:sample_rate=44100 -ac 2 -t 6");
  const std::vector<uint8_t> body = Bytes(dir_ / "long.wav");
  LoopbackServer server("/long.wav", body, Body::kHeld);
  ASSERT_NE(0, server.port());
  ASSERT_EQ(0,
            Open(ce::from_utf8("http://127.0.0.1:" + std::to_string(server.port()) + "/long.wav")));
  ASSERT_TRUE(RunUntilReal([&] { return Reached(kPlayerPrepared); }, 20000));
  EXPECT_EQ(0, Completions());
  const std::vector<MediaPlayerEvent> early = Events();
  ASSERT_FALSE(early.empty());
  EXPECT_EQ(2, early.back().word[0]);
  EXPECT_LT(early.back().word[2], early.back().word[3]);  // only part received
  ASSERT_EQ(0, Play());
  // Position reaches one second while the server still holds the second half, so playback can't
  // have waited for the whole body.
  ASSERT_TRUE(RunUntilReal([&] { return Position() >= 1000; }, 20000));
  EXPECT_EQ(0, Completions());
  // A seek is held to what has arrived.
  EXPECT_EQ(0, Seek(5900));
  // About 3000 ms have arrived, so a seek to 5900 must end there, with 100 ms allowed.
  EXPECT_LE(Position(), 3100);
  server.release();
  ASSERT_TRUE(RunUntilReal([&] { return Reached(kPlayerStoppedAtStart); }, 20000));
  EXPECT_EQ(1, Completions());
  EXPECT_EQ(body, Bytes(root_->path() / "Cache" / "tmpurl001.wav!"));
}

// A body cut short or stalled halfway: what arrived plays, then the player
// reports the download error and the broken-off medium; nothing hangs and
// the next file plays.
TEST_F(PlughostTest, HttpBodyCutOrStalledEndsInTheErrorNotice) {
  Make("song.mp3",
       "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 4 -c:a libmp3lame -b:a 128k");
  Make("next.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 1");
  const std::vector<uint8_t> body = Bytes(dir_ / "song.mp3");
  for (Body mode : {Body::kCut, Body::kStall}) {
    SCOPED_TRACE(mode == Body::kCut ? "cut" : "stall");
    // Each mode gets its own server; leaving the loop body destroys it, which also ends the
    // stalled connection.
    LoopbackServer server("/song.mp3", body, mode);
    ASSERT_NE(0, server.port());
    ASSERT_EQ(
        0, Open(ce::from_utf8("http://127.0.0.1:" + std::to_string(server.port()) + "/song.mp3")));
    // Waiting for either state lets a failed download end the wait at once instead of running to
    // the limit.
    ASSERT_TRUE(
        RunUntilReal([&] { return Reached(kPlayerPrepared) || Reached(kPlayerClosed); }, 20000));
    if (Reached(kPlayerPrepared)) {
      ASSERT_EQ(0, Play());
    }
    ASSERT_TRUE(RunUntilReal([&] { return Reached(kPlayerClosed); }, 30000));
    const MediaPlayerNotify last = Notices().back();
    EXPECT_EQ(kPlayerClosed, last.word[1]);
    // What arrived played: about half of the 4 s song before it broke off.
    EXPECT_EQ(PlayerMapEventCode(0x7002), last.word[8]) << std::hex << last.word[8];
    EXPECT_GT(last.word[2], 1000);
    EXPECT_LT(last.word[2], 3000);
    EXPECT_FALSE(Reached(kPlayerStoppedAtStart));
    int32_t errors = 0;
    // 11 in word 7 marks the download error; the sum must be one, since repeated reports of the
    // same failure may not raise it again.
    for (const MediaPlayerEvent& e : Events()) errors += e.word[7] == 11;
    EXPECT_EQ(1, errors);
    // A stopped download is closed; the seek after its error is refused.
    EXPECT_NE(0, Seek(0));
    EXPECT_FALSE(fs::exists(root_->path() / "Cache" / "tmpurl001.mp3!"));
  }
  ASSERT_EQ(0, Open(Device("next.wav")));
  ASSERT_EQ(0, Play());
  EXPECT_TRUE(RunUntil([&] { return Reached(kPlayerStoppedAtStart); }, 4000));
}

// Only http:// reaches the network: other schemes are no path of this
// device and are refused at open, asking no server and naming no cache file.
TEST_F(PlughostTest, UrlsThatAreNotHttpAreRefused) {
  LoopbackServer server("/a.mp3", {1, 2, 3});
  ASSERT_NE(0, server.port());
  const std::string where = "127.0.0.1:" + std::to_string(server.port()) + "/a.mp3";
  // The addresses with a host name the running server, so a wrongly accepted scheme would show up
  // as a request. The last two are http but lack a host or carry a user name.
  for (const std::string& url :
       std::vector<std::string>{"https://" + where, "ftp://" + where, "file:///etc/passwd",
                                "rtsp://" + where, "http://", "http://user@" + where}) {
    SCOPED_TRACE(url);
    EXPECT_NE(0, Open(ce::from_utf8(url)));
    EXPECT_NE(0, Play());
  }
  // The condition is never met, so this simply waits 200 ms of real time for a late connection;
  // checking at once could miss one.
  RunUntilReal([] { return false; }, 200);
  EXPECT_EQ(0, server.requests());
  for (const auto& e : fs::directory_iterator(root_->path() / "Cache"))
    EXPECT_EQ(".ini", e.path().extension().string()) << e.path();
}
