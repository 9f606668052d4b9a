// The media player library over FFmpeg: files made by ffmpeg, lame and
// sox (and a 3GP of AMR frames packed as the camera stores them, written
// here) played to the WAV sink under the virtual clock, their lengths held
// against ffprobe's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/mmsystem.h"
#include "ce/module.h"
#include "ce/utf.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"
#include "cetest/deviceroot.h"
#include "playcore/playcore.h"

namespace {

// The exit status of `command -v` is the answer: 0 when the shell finds the tool on the PATH.
// Output is discarded to keep the test log readable.
bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The command goes to the shell as it stands, so callers must quote paths themselves. Only the
// exit status comes back.
bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// ffprobe's duration of the file in ms, -1 when it gives none.
int32_t Probe(const std::filesystem::path& file) {
  // `csv=p=0` leaves the bare number of seconds on the line, with no section name before it.
  const std::string cmd =
      "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char line[64] = {};
  const bool got = fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  // Seconds to whole milliseconds, rounded: "2.037600" gives 2038. A line that is no number reads
  // as 0, so a caller that needs a length checks for more than 0.
  return got ? int32_t(std::atof(line) * 1000 + 0.5) : -1;
}

// What ffmpeg itself decodes of the file, in ms at the file's own rate.
int32_t Decoded(const std::filesystem::path& file) {
  // Mono 16-bit sound at 48000 Hz is 96000 bytes a second, so `wc -c` measures time whatever rate
  // and channels the file has.
  const std::string cmd =
      "ffmpeg -v error -i '" + file.string() + "' -f s16le -ac 1 -ar 48000 - 2>/dev/null | wc -c";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char line[64] = {};
  const bool got = fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  // 96 bytes make one millisecond: 240000 bytes are 2500 ms.
  return got ? int32_t(std::atoll(line) / 96) : -1;
}

// One message from the player as the notify window received it: wParam is the position and lParam
// the duration.
struct Notice {
  UINT message;
  int32_t position, duration;
};
// Filled by Proc while PlayOut dispatches messages. It outlives a single play, so it must be
// cleared before each PlayName, or an old end notice would make Ended true at once.
std::vector<Notice> g_seen;
LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // The whole range of ids from progress to end is kept, so readers of the list must still test
  // for the exact message they want.
  if (m >= kPlayerMsgProgress && m <= kPlayerMsgEnd)
    g_seen.push_back({m, int32_t(wp), int32_t(lp)});
  return DefWindowProcW(w, m, wp, lp);
}

// Every caller binds its own list by name and fails at the first missing
// one: each list resolves in both builds.
TEST(PlaycoreExports, EveryCallersNamesResolveInBothBuilds) {
  // The caller's name is carried along only so that a failure says whose list is broken.
  const struct {
    const char* caller;
    std::vector<const char*> names;
  } callers[] = {
      {"music controller",
       {"Init",         "PlayName",         "SetPlay",   "SetBackward",    "SetForward",
        "SetVolDown",   "SetVolUp",         "SetPause",  "SetOwner",       "SetStop",
        "ClosePlayer",  "GetMediaDuration", "GetVolume", "IsMute",         "SetMute",
        "PlaySeekTo",   "GetMediaInfo",     "SetVolume", "SetPlaySetting", "SetEQ",
        "SetStartPause"}},
      {"audiobook controller",
       {"Init", "PlayName", "SetPlay", "SetBackward", "SetForward", "SetVolDown", "SetVolUp",
        "SetPause", "SetOwner", "SetStop", "ClosePlayer", "GetVolume", "IsMute", "SetMute",
        "PlaySeekTo", "SetVolume", "SetPlaySetting"}},
      {"recorder screen",
       {"Init", "PlayName", "SetPlay", "SetBackward", "SetForward", "SetVolUp", "SetVolDown",
        "SetPause", "SetOwner", "SetStop", "ClosePlayer", "GetMediaDuration", "GetVolume", "IsMute",
        "SetMute", "PlaySeekTo"}},
      {"recording preview",
       {"Init", "PlayName", "SetPlay", "SetBackward", "SetForward", "SetVolDown", "SetVolUp",
        "SetPause", "SetOwner", "SetStop", "ClosePlayer", "GetMediaDuration", "GetVolume", "IsMute",
        "SetMute", "PlaySeekTo", "SetStartPause"}},
      {"music preview",
       {"SetVolume", "Init", "PlayName", "SetPlay", "SetBackward", "SetForward", "SetVolDown",
        "SetVolUp", "SetPause", "SetOwner", "SetStop", "ClosePlayer", "GetMediaDuration",
        "GetVolume", "IsMute", "SetMute", "PlaySeekTo", "GetMediaInfo", "SetStartPause"}},
      {"video views",
       {"RefreahDisplay",   "SetVolume",    "Init",       "SetRotate",  "PlayName",
        "SetPlay",          "SetBackward",  "SetForward", "SetVolDown", "SetVolUp",
        "PlaySeekTo",       "SetPause",     "SetOwner",   "SetStop",    "ClosePlayer",
        "GetMediaDuration", "GetVolume",    "IsMute",     "SetMute",    "SetDisplayParam",
        "GetMediaInfo",     "SetStartPause"}},
  };
  // The variable is optional: without it the libraries are looked for wherever LoadLibraryW looks
  // by default.
  const char* env = std::getenv("TREK_SYSTEM_DIR");
  if (env) ce::set_system_dir(env);
  for (const char16_t* module : {u"Playcore.dll", u"PlaycoreDouble.dll"}) {
    HMODULE lib = LoadLibraryW(module);
    ASSERT_NE(lib, nullptr) << ce::to_utf8(module);
    std::set<std::string> all;
    for (const auto& c : callers)
      for (const char* name : c.names) {
        // EXPECT rather than ASSERT, so one run reports all the missing names and not just the
        // first.
        EXPECT_NE(GetProcAddress(lib, name), nullptr)
            << ce::to_utf8(module) << " " << c.caller << " " << name;
        all.insert(name);
      }
    // Guards the table itself: the music controller's list has 21 names and the video views add
    // RefreahDisplay, SetRotate and SetDisplayParam, which makes 24. A misspelt or dropped name
    // changes the count.
    EXPECT_EQ(all.size(), 24u);
    FreeLibrary(lib);
  }
  ce::set_system_dir("");
}

// A 3GP file of AMR-NB sound whose every sample holds `perSample` frames
// of `amr` (an .amr file's frames, as sox writes them), as the camera
// stores its clips' sound; one chunk after the file's head.
bool WriteAmr3gp(const std::filesystem::path& amr, const std::filesystem::path& out,
                 size_t perSample) {
  // Size of a whole frame, its first byte included, indexed by the four type bits of that byte. No
  // entry is 0, so the loop below always moves forward.
  static constexpr uint8_t kBytes[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 1, 1, 1, 1, 1, 1, 1};
  std::ifstream in(amr, std::ios::binary);
  const std::vector<uint8_t> a((std::istreambuf_iterator<char>(in)), {});
  // Anything without the six-byte AMR signature is refused before a frame is read.
  if (a.size() < 6 || std::memcmp(a.data(), "#!AMR\n", 6) != 0) return false;
  std::vector<std::vector<uint8_t>> samples;
  std::vector<uint32_t> frames;  // per sample
  for (size_t at = 6; at < a.size();) {
    // A first byte of 0x3C gives (0x3C >> 3) & 15 = 7, so 32 bytes. The minimum cuts a last frame
    // that runs past the end of the data down to what is left.
    const size_t n = std::min<size_t>(kBytes[(a[at] >> 3) & 15], a.size() - at);
    // A new sample starts when the last one is full. `samples` and `frames` grow together, so they
    // stay the same length; 25 frames at ten a sample give counts of 10, 10 and 5.
    if (samples.empty() || frames.back() == perSample) samples.emplace_back(), frames.push_back(0);
    samples.back().insert(samples.back().end(), a.begin() + long(at), a.begin() + long(at + n));
    ++frames.back();
    at += n;
  }
  using Bytes = std::vector<uint8_t>;
  // Appends the low n bytes of v, highest first, as this file format stores its numbers: be(b,
  // 0x100, 2) adds 01 00. Higher bytes are dropped without notice, so v must fit in n bytes.
  auto be = [](Bytes& b, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
  };
  // A box is its size, a four-letter type and its body. The size counts the eight bytes of its own
  // header, so a body of 4 bytes is written as 12.
  auto box = [&](const char* type, const Bytes& body) {
    Bytes b;
    be(b, body.size() + 8, 4);
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
  };
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
  };
  // The identity transform, which both the movie and the track header carry. The first values are
  // 16.16 fixed point, but the last is 2.30, hence 0x40000000 for one.
  auto matrix = [&](Bytes& b) {
    for (uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) be(b, v, 4);
  };
  // A frame is 160 ticks of an 8000 Hz clock, or 20 ms. 100 frames give 16000 ticks, and dividing
  // by 8 makes that 2000 ms.
  uint64_t ticks = 0;
  for (uint32_t f : frames) ticks += f * 160;
  const uint64_t ms = ticks / 8;
  Bytes ftyp;
  // Four bytes are copied by count and not up to a terminator, which lets the version field of
  // zeros pass through the same loop.
  for (const char* t : {"3gp4", "\0\0\0\0", "isom", "3gp4"}) ftyp.insert(ftyp.end(), t, t + 4);
  Bytes data;
  for (const Bytes& smp : samples) data.insert(data.end(), smp.begin(), smp.end());
  const Bytes head = box("ftyp", ftyp);
  // Where the first frame lies in the finished file: the ftyp box is 8 + 16 = 24 bytes and the
  // mdat header 8 more, so 32. This holds only while mdat directly follows ftyp in the final join.
  const uint64_t dataAt = head.size() + 8;
  // The movie header counts time in 1000ths of a second, so its duration is `ms`. The zero runs
  // fill fields that must be present for the later ones to fall at their fixed offsets.
  Bytes mvhd(12, 0);
  be(mvhd, 1000, 4), be(mvhd, ms, 4), be(mvhd, 0x10000, 4), be(mvhd, 0x100, 2);
  mvhd.resize(mvhd.size() + 10, 0);
  matrix(mvhd);
  mvhd.resize(mvhd.size() + 24, 0);
  be(mvhd, 2, 4);
  // The flags value 7 marks the track as enabled and used in the movie and its preview. Its
  // duration is in the movie's 1000ths, not in the sound's own ticks.
  Bytes tkhd{0, 0, 0, 7};
  tkhd.resize(12, 0);
  be(tkhd, 1, 4), be(tkhd, 0, 4), be(tkhd, ms, 4);
  tkhd.resize(tkhd.size() + 12, 0);
  be(tkhd, 0x100, 2), be(tkhd, 0, 2);
  matrix(tkhd);
  // Width and height, both zero because the track has no picture.
  be(tkhd, 0, 8);
  // The media header has its own clock of 8000 ticks a second, which the durations in stts are
  // counted in.
  Bytes mdhd(12, 0);
  be(mdhd, 8000, 4), be(mdhd, ticks, 4), be(mdhd, 0x55C4, 2), be(mdhd, 0, 2);
  Bytes hdlr(8, 0);
  hdlr.insert(hdlr.end(), {'s', 'o', 'u', 'n'});
  hdlr.resize(hdlr.size() + 13, 0);
  // One data reference, whose flag 1 says that the sound is in this same file, so no address
  // follows.
  Bytes dref(4, 0);
  be(dref, 1, 4);
  const Bytes url = box("url ", Bytes{0, 0, 0, 1});
  dref.insert(dref.end(), url.begin(), url.end());
  // The AMR decoder record. Its last byte tells a reader how many frames a sample holds, so
  // perSample must not exceed 255.
  Bytes damr{'t', 'r', 'e', 'k', 0};
  be(damr, 0x81FF, 2), be(damr, 0, 1), be(damr, perSample, 1);
  Bytes samr(6, 0);
  be(samr, 1, 2);
  samr.resize(samr.size() + 8, 0);
  // The sampling rate is 16.16 fixed point, which is why 8000 is shifted up by 16 bits.
  be(samr, 2, 2), be(samr, 16, 2), be(samr, 0, 4), be(samr, 8000u << 16, 4);
  const Bytes damrBox = box("damr", damr);
  samr.insert(samr.end(), damrBox.begin(), damrBox.end());
  Bytes stsd(4, 0);
  be(stsd, 1, 4);
  const Bytes samrBox = box("samr", samr);
  stsd.insert(stsd.end(), samrBox.begin(), samrBox.end());
  Bytes stts(4, 0);
  be(stts, frames.size(), 4);
  // Each sample gets its own entry, a run of one, so a short last sample keeps its true length:
  // ten frames are 1600 ticks, five are 800.
  for (uint32_t f : frames) be(stts, 1, 4), be(stts, f * 160, 4);
  Bytes stsc(4, 0);
  // A single rule covers the file: from chunk 1 on, a chunk holds all the samples. It has to agree
  // with the one offset in stco.
  be(stsc, 1, 4), be(stsc, 1, 4), be(stsc, samples.size(), 4), be(stsc, 1, 4);
  Bytes stsz(4, 0);
  // A common size of 0 means that a table of single sizes follows, needed because the last sample
  // may hold fewer frames.
  be(stsz, 0, 4), be(stsz, samples.size(), 4);
  for (const Bytes& smp : samples) be(stsz, smp.size(), 4);
  Bytes stco(4, 0);
  be(stco, 1, 4), be(stco, dataAt, 4);
  const Bytes stbl = box("stbl", cat({box("stsd", stsd), box("stts", stts), box("stsc", stsc),
                                      box("stsz", stsz), box("stco", stco)}));
  const Bytes minf =
      box("minf", cat({box("smhd", Bytes(8, 0)), box("dinf", box("dref", dref)), stbl}));
  const Bytes mdia = box("mdia", cat({box("mdhd", mdhd), box("hdlr", hdlr), minf}));
  const Bytes moov =
      box("moov", cat({box("mvhd", mvhd), box("trak", cat({box("tkhd", tkhd), mdia}))}));
  std::ofstream o(out, std::ios::binary);
  // The index comes after the sound, so its own size has no effect on the offset stored in it.
  const Bytes file = cat({head, box("mdat", data), moov});
  o.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  // False when the file could not be opened or the write failed.
  return bool(o);
}

// Gives each test its own device folder, a freshly initialised player, a hidden window for its
// notices and a virtual clock. The notices go through the global g_seen, and the clock and the
// sink are global too, so TearDown has to put them back.
class PlaycoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing tool skips the test before anything is created. TearDown still runs then, which is
    // why it checks lib_ and notify_ for null.
    for (const char* tool : {"ffmpeg", "ffprobe", "lame", "sox"})
      if (!Have(tool)) GTEST_SKIP() << "needs " << tool;
    root_ = std::make_unique<cetest::TempDeviceRoot>("playcore");
    dir_ = root_->path() / "SDMMC" / "Music";
    std::filesystem::create_directories(dir_);
    const char* env = std::getenv("TREK_SYSTEM_DIR");
    if (env) ce::set_system_dir(env);
    lib_ = LoadLibraryW(u"Playcore.dll");
    ASSERT_NE(lib_, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = u"PlaycoreTestNotify";
    RegisterClassW(&wc);
    notify_ = CreateWindowExW(0, u"PlaycoreTestNotify", u"", 0, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr);
    // Init comes before any play and hands the player the window whose procedure records its
    // notices.
    reinterpret_cast<PlaycoreInitFn>(GetProcAddress(lib_, "Init"))(notify_, nullptr, nullptr, 0);
    ce::virtual_clock_enable(1000);
    g_seen.clear();
  }
  void TearDown() override {
    if (lib_) {
      // The player is closed while its library is still loaded and its notify window still exists.
      // The folder goes last, because the sink files lie in it.
      reinterpret_cast<PlaycoreFn0>(GetProcAddress(lib_, "ClosePlayer"))();
      FreeLibrary(lib_);
    }
    if (notify_) DestroyWindow(notify_);
    ce::virtual_clock_disable();
    ce::audio::set_wave_sink("");
    ce::set_system_dir("");
    root_.reset();
  }
  // The device's path for the file that the host sees as dir_ / name.
  std::u16string Device(const std::string& name) {
    return u"\\SDMMC\\Music\\" + ce::from_utf8(name);
  }
  int32_t PlayName(const std::string& name) {
    return reinterpret_cast<PlaycorePlayNameFn>(GetProcAddress(lib_, "PlayName"))(
        Device(name).c_str(), 0);
  }
  int32_t Duration(const std::string& name) {
    return reinterpret_cast<PlaycoreDurationFn>(GetProcAddress(lib_, "GetMediaDuration"))(
        Device(name).c_str());
  }
  bool Ended() {
    for (const Notice& n : g_seen)
      if (n.message == kPlayerMsgEnd) return true;
    return false;
  }
  // Runs the clock (the device and the decoder on their own threads) until
  // the end notice, at most `ms`.
  void PlayOut(int32_t ms) {
    // The end is looked for before each step, so a play that has ended costs no more time. A limit
    // of 5500 ms means at most 550 steps.
    for (int32_t t = 0; t < ms && !Ended(); t += 10) {
      ce::virtual_clock_advance(10);
      // A short real sleep lets the other threads catch up with the step. Without it the clock
      // could run far ahead of the decoder.
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      // Notices reach Proc here, so Ended can turn true only after this drain. PeekMessageW does
      // not wait when the queue is empty.
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
  }
  // The sink's length in ms.
  int32_t SinkMs(const std::string& sink) {
    std::ifstream f(sink, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), {});
    // Less than a 44-byte WAV header means that nothing usable was written.
    if (b.size() < 44) return -1;
    // Offset 28 of the header holds bytes per second, not samples, so channels and sample width
    // are already counted in. At 22050 Hz stereo 16-bit it is 88200, and 220500 bytes of sound are
    // 2500 ms.
    const uint32_t rate = ce::get_le32(b.data() + 28);
    return rate ? int32_t(uint64_t(b.size() - 44) * 1000 / rate) : -1;
  }
  std::unique_ptr<cetest::TempDeviceRoot> root_;
  std::filesystem::path dir_;
  HMODULE lib_ = nullptr;
  HWND notify_ = nullptr;
};

TEST_F(PlaycoreTest, EveryFormatPlaysWholeToTheSinkAtItsLength) {
  // The opening quote is in `d`, and the closing one follows the file name at each use, so spaces
  // in the path do no harm.
  const std::string d = "'" + dir_.string() + "/";
  ASSERT_TRUE(Shell("sox -n -r 22050 -c 2 -b 16 " + d + "tone.wav' synth 2.5 sine 440"));
  ASSERT_TRUE(Shell("lame --quiet -b 128 " + d + "tone.wav' " + d + "tone.mp3'"));
  ASSERT_TRUE(
      Shell("ffmpeg -y -i " + d + "tone.wav' -c:a aac -b:a 64k -f adts " + d + "tone.aac'"));
  ASSERT_TRUE(Shell("sox -n -r 8000 -c 1 " + d + "voice.wav' synth 2 sine 300"));
  ASSERT_TRUE(Shell("sox " + d + "voice.wav' -t amr-nb " + d + "voice.amr'"));
  // `-c copy` puts the same AMR frames into the 3GP without encoding them again. The .amr file is
  // only a source and is not played.
  ASSERT_TRUE(Shell("ffmpeg -y -i " + d + "voice.amr' -c copy " + d + "voice.3gp'"));
  ASSERT_TRUE(Shell("ffmpeg -y -i " + d + "tone.wav' -c:a wmav2 -b:a 64k " + d + "tone.wma'"));
  ASSERT_TRUE(Shell("ffmpeg -y -i " + d + "tone.wav' -c:a libvorbis " + d + "tone.ogg'"));
  for (const char* name :
       {"tone.wav", "tone.mp3", "tone.aac", "voice.3gp", "tone.wma", "tone.ogg"}) {
    SCOPED_TRACE(name);
    const int32_t probed = Probe(dir_ / name);
    ASSERT_GT(probed, 0);
    // 50 ms of room, since the player and ffprobe may work out a compressed file's length in
    // different ways.
    EXPECT_NEAR(Duration(name), probed, 50);
    uint8_t info[kMediaInfoBytes] = {};
    ASSERT_NE(reinterpret_cast<PlaycoreMediaInfoFn>(GetProcAddress(lib_, "GetMediaInfo"))(
                  Device(name).c_str(), info),
              0);
    EXPECT_EQ(ce::get_le32(info + kMediaInfoHasPicture), 0u) << "sound alone has no picture";
    const std::string sink = (root_->path() / (std::string(name) + ".sink.wav")).string();
    ce::audio::set_wave_sink(sink);
    g_seen.clear();
    ASSERT_EQ(PlayName(name), 0);
    // Three seconds beyond the file's length, so a player that never ends fails the check below
    // and does not hang the test.
    PlayOut(probed + 3000);
    ASSERT_TRUE(Ended());
    reinterpret_cast<PlaycoreFn0>(GetProcAddress(lib_, "SetStop"))();
    // ffprobe counts the MP3's and WMA's encoder delay and padding; the
    // sink holds what a decoder gives, as ffmpeg's own decode does.
    const std::string n = name;
    EXPECT_NEAR(SinkMs(sink), n == "tone.mp3" || n == "tone.wma" ? Decoded(dir_ / name) : probed,
                50);
    // Progress rose to the end.
    int32_t last = -1;
    for (const Notice& n : g_seen)
      if (n.message == kPlayerMsgProgress) {
        EXPECT_GE(n.position, last);
        last = n.position;
      }
    // Notices come at intervals, so the last may fall short of the end: for 2500 ms it must be
    // 2240 or later. With no progress at all `last` stays -1 and fails here.
    EXPECT_NEAR(last, probed, 260);
  }
}

// The camera's clips keep ten AMR-NB frames in each sample of their sound
// track: every frame is heard, to the clip's length, not the first of each
// sample alone (a tenth of it). The lowest and the highest rate (whose
// frames are 13 and 32 bytes) are split at each frame's own size: what is
// heard equals the same frames stored one a sample, which are not split.
TEST_F(PlaycoreTest, AmrSamplesOfTenFramesPlayWhole) {
  const std::string d = "'" + dir_.string() + "/";
  ASSERT_TRUE(Shell("sox -n -r 8000 -c 1 " + d + "voice.wav' synth 2 sine 300-900"));
  // Plays one file and returns its whole sink, header included, with the length in `ms`. An empty
  // result means that it did not open or did not end, and `ms` is then left as it was.
  auto heard = [&](const std::string& name, int32_t* ms) {
    const std::string sink = (root_->path() / (name + ".sink.wav")).string();
    ce::audio::set_wave_sink(sink);
    std::vector<uint8_t> none;
    g_seen.clear();
    if (PlayName(name) != 0) return none;
    PlayOut(Probe(dir_ / name) + 3000);
    const bool ended = Ended();
    reinterpret_cast<PlaycoreFn0>(GetProcAddress(lib_, "SetStop"))();
    ce::audio::set_wave_sink("");
    if (!ended) return none;
    *ms = SinkMs(sink);
    std::ifstream f(sink, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), {});
  };
  const struct {
    const char* rate;
    // The number given to sox as `-C`, and also part of the file names.
    int32_t mode;
  } modes[] = {{"4.75 kbit/s", 0}, {"12.2 kbit/s", 7}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.rate);
    const std::string amr = "voice" + std::to_string(m.mode) + ".amr";
    const std::string packed = "packed" + std::to_string(m.mode) + ".3gp";
    const std::string single = "single" + std::to_string(m.mode) + ".3gp";
    ASSERT_TRUE(Shell("sox " + d + "voice.wav' -C " + std::to_string(m.mode) + " -t amr-nb " + d +
                      amr + "'"));
    ASSERT_TRUE(WriteAmr3gp(dir_ / amr, dir_ / packed, 10));
    ASSERT_TRUE(WriteAmr3gp(dir_ / amr, dir_ / single, 1));
    const int32_t probed = Probe(dir_ / packed);
    // Checks the file written here before the player is judged by it: 2 s of sound is 100 frames
    // of 20 ms, and 40 ms allows for two more or fewer.
    ASSERT_NEAR(probed, 2000, 40);
    int32_t packedMs = 0, singleMs = 0;
    const std::vector<uint8_t> a = heard(packed, &packedMs), b = heard(single, &singleMs);
    ASSERT_GT(a.size(), 44u);
    EXPECT_NEAR(packedMs, probed, 50);
    EXPECT_EQ(packedMs, singleMs);
    // Compared inside EXPECT_TRUE so that a failure prints the message and not two long byte
    // lists.
    EXPECT_TRUE(a == b) << "the frames split from ten a sample sound otherwise";
  }
}

// What the device heard is the file's sound in order: a WAV's samples
// exactly, an MP3's as ffmpeg decodes it (the same decoder), through more
// buffers than the player keeps, so none is written while still queued.
TEST_F(PlaycoreTest, TheDeviceHearsTheDecodedSamplesInOrder) {
  const std::string d = "'" + dir_.string() + "/";
  // Sweeps: no half second sounds like another.
  ASSERT_TRUE(
      Shell("sox -n -r 44100 -c 2 -b 16 " + d + "notes.wav' synth 4 sine 300-1200 sine 900-450"));
  ASSERT_TRUE(Shell("lame --quiet -b 128 " + d + "notes.wav' " + d + "notes.mp3'"));
  struct Case {
    const char* name;
    // In steps of a 16-bit sample. The WAV must match exactly, while the MP3 may differ by 2, room
    // for rounding when decoded sound is turned into 16 bits.
    int32_t most;  // the largest difference a sample may have
  } const cases[] = {{"notes.wav", 0}, {"notes.mp3", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sink = (root_->path() / (std::string(c.name) + ".sink.wav")).string();
    ce::audio::set_wave_sink(sink);
    g_seen.clear();
    ASSERT_EQ(PlayName(c.name), 0);
    PlayOut(10000);
    ASSERT_TRUE(Ended());
    reinterpret_cast<PlaycoreFn0>(GetProcAddress(lib_, "SetStop"))();
    ce::audio::set_wave_sink("");
    std::ifstream f(sink, std::ios::binary);
    std::vector<uint8_t> heard((std::istreambuf_iterator<char>(f)), {});
    ASSERT_GT(heard.size(), 44u);
    // Only the samples are left after the header is cut off, to line up with ffmpeg's raw output,
    // which has none.
    heard.erase(heard.begin(), heard.begin() + 44);
    std::vector<uint8_t> decoded;
    const std::string cmd = "ffmpeg -v error -i '" + (dir_ / c.name).string() +
                            "' -f s16le -ac 2 -ar 44100 - 2>/dev/null";
    if (FILE* p = popen(cmd.c_str(), "r")) {
      uint8_t buf[4096];
      for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        decoded.insert(decoded.end(), buf, buf + n);
      pclose(p);
    }
    // At least three of the four seconds. Without this an ffmpeg that failed would leave nothing
    // to compare, and the loop below would pass over zero samples.
    ASSERT_GT(decoded.size(), 44100u * 4 * 3);
    // A twentieth of a second, 8820 bytes, is the most by which the two lengths may differ.
    EXPECT_NEAR(double(heard.size()), double(decoded.size()), 44100.0 * 4 / 20);
    // Counts 16-bit values of both channels together over the shared length. A fault reported at
    // 88200 is thus one second in, on the first channel.
    const size_t n = std::min(heard.size(), decoded.size()) / 2;
    int32_t worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
      // The cast to int16_t restores the sign, and the wider type then holds differences of up to
      // 65535.
      const int32_t a = int16_t(ce::get_le16(&heard[2 * i]));
      const int32_t b = int16_t(ce::get_le16(&decoded[2 * i]));
      if (std::abs(a - b) > worst) worst = std::abs(a - b), at = i;
    }
    EXPECT_LE(worst, c.most) << "at sample " << at << " of " << n;
  }
}

TEST_F(PlaycoreTest, CutFilesPlayWhatTheyHoldAndAnEmptyFileDoesNotOpen) {
  const std::string d = "'" + dir_.string() + "/";
  ASSERT_TRUE(Shell("sox -n -r 44100 -c 1 -b 16 " + d + "long.wav' synth 4 sine 500"));
  ASSERT_TRUE(Shell("lame --quiet -b 128 " + d + "long.wav' " + d + "cut.mp3'"));
  // `+faststart` moves the index to the front of the MP4. At the end it would be lost with the
  // half cut off, and the file could not be opened at all.
  ASSERT_TRUE(Shell("ffmpeg -y -i " + d + "long.wav' -c:a aac -b:a 64k -movflags +faststart " + d +
                    "cut.mp4'"));
  for (const char* name : {"cut.mp3", "cut.mp4"}) {
    SCOPED_TRACE(name);
    const auto size = std::filesystem::file_size(dir_ / name);
    std::filesystem::resize_file(dir_ / name, size / 2);
    const std::string sink = (root_->path() / (std::string(name) + ".sink.wav")).string();
    ce::audio::set_wave_sink(sink);
    g_seen.clear();
    ASSERT_EQ(PlayName(name), 0);
    PlayOut(8000);
    EXPECT_TRUE(Ended());
    reinterpret_cast<PlaycoreFn0>(GetProcAddress(lib_, "SetStop"))();
    const int32_t heard = SinkMs(sink);
    // Half of a four-second file is about 2000 ms. The wide bounds allow for headers and the MP4's
    // index, which take up part of the half that is kept.
    EXPECT_GT(heard, 1000);
    EXPECT_LT(heard, 3000);
  }
  std::ofstream(dir_ / "empty.mp3").close();
  EXPECT_NE(PlayName("empty.mp3"), 0);
  // A playlist named as a song would have FFmpeg play what it names.
  std::ofstream(dir_ / "list.mp3") << "#EXTM3U\n#EXTINF:4.0,\nlong.wav\n#EXT-X-ENDLIST\n";
  // long.wav does exist beside the list, so the refusal cannot come from a missing target.
  EXPECT_NE(PlayName("list.mp3"), 0);
  EXPECT_NE(PlayName("missing.mp3"), 0);
  uint8_t info[kMediaInfoBytes] = {};
  // The return values run opposite ways: GetMediaInfo gives 0 on failure, PlayName gives 0 on
  // success.
  EXPECT_EQ(reinterpret_cast<PlaycoreMediaInfoFn>(GetProcAddress(lib_, "GetMediaInfo"))(
                Device("empty.mp3").c_str(), info),
            0);
}

}  // namespace

namespace {

// A pixel of the screen as red, green and blue; how near it is to a colour.
bool Near(COLORREF c, int r, int g, int b) {
  // Each channel may be off by up to 59, as lossy video and colour conversion shift pure colours:
  // red still counts from 196 up.
  return std::abs(int(GetRValue(c)) - r) < 60 && std::abs(int(GetGValue(c)) - g) < 60 &&
         std::abs(int(GetBValue(c)) - b) < 60;
}

// The screen window does no drawing of its own, so what the pixels show comes from the test's
// fills and the player.
LRESULT Plain(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

TEST_F(PlaycoreTest, VideoIsDrawnFittedTimedAndTurned) {
  // One second of lime, then one of red on the left and blue on the right.
  const std::string d = "'" + dir_.string() + "/";
  ASSERT_TRUE(
      Shell("ffmpeg -y -f lavfi -i color=c=lime:s=160x120:r=10:d=1 -f lavfi -i "
            "color=c=red:s=160x120:r=10:d=1 -f lavfi -i sine=frequency=440:sample_rate=22050:d=2 "
            "-filter_complex '[1:v]drawbox=x=80:y=0:w=80:h=120:color=blue:t=fill[b];"
            "[0:v][b]concat=n=2:v=1:a=0[v]' -map '[v]' -map 2:a -c:v mpeg4 -q:v 2 -c:a aac " +
            d + "clip.mp4'"));
  WNDCLASSW wc{};
  wc.lpfnWndProc = &Plain;
  wc.lpszClassName = u"PlaycoreTestScreen";
  RegisterClassW(&wc);
  HWND screen = CreateWindowExW(0, u"PlaycoreTestScreen", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  // Leaves no paint pending that could wipe the black ground laid below.
  ValidateRect(screen, nullptr);
  HDC dc = GetDC(screen);
  const RECT all{0, 0, 240, 320};
  // Black marks what the player has not touched, so the borders can be checked for exactly 0.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  auto display = reinterpret_cast<PlaycoreDisplayFn>(GetProcAddress(lib_, "SetDisplayParam"));
  auto refresh = reinterpret_cast<PlaycoreDisplayFn>(GetProcAddress(lib_, "RefreahDisplay"));
  auto rotate = reinterpret_cast<PlaycoreRotateFn>(GetProcAddress(lib_, "SetRotate"));
  PlaycoreDisplay record{PlaycoreWindowWord(screen), 0, {0, 0, 240, 170}, {0, 0, 240, 170}, 0};
  // The window and rectangle are set before PlayName so that the first picture already has
  // somewhere to go.
  ASSERT_EQ(display(&record), 0);
  ASSERT_EQ(rotate(kPlaycoreTurnNone), 0);
  // An unknown turn is refused, and the upright picture checked below shows that it changed
  // nothing.
  EXPECT_NE(rotate(5), 0);
  ASSERT_EQ(PlayName("clip.mp4"), 0);
  uint8_t info[kMediaInfoBytes] = {};
  ASSERT_NE(reinterpret_cast<PlaycoreMediaInfoFn>(GetProcAddress(lib_, "GetMediaInfo"))(
                Device("clip.mp4").c_str(), info),
            0);
  EXPECT_EQ(ce::get_le32(info + kMediaInfoHasPicture), 1u) << "a clip has a picture";
  // Like PlayOut, but it waits for a condition on the pixels and dispatches no messages. `done` is
  // asked once more at the end, so a change in the last step still counts.
  auto runUntil = [&](const std::function<bool()>& done, int32_t ms) {
    for (int32_t t = 0; t < ms && !done(); t += 10) {
      ce::virtual_clock_advance(10);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return done();
  };
  // 160 x 120 fitted into 240 x 170: 226 x 170 from x 7.
  ASSERT_TRUE(runUntil([&] { return Near(GetPixel(dc, 120, 85), 0, 255, 0); }, 600));
  // The height decides the scale: 160 * 170 / 120 is 226, and (240 - 226) / 2 leaves 7 on each
  // side. x 10 is therefore picture, while x 3 and x 236 are border, and y 175 is below the
  // rectangle.
  EXPECT_TRUE(Near(GetPixel(dc, 10, 2), 0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 3, 85) & 0xFFFFFF, 0u);
  EXPECT_EQ(GetPixel(dc, 236, 85) & 0xFFFFFF, 0u);
  EXPECT_EQ(GetPixel(dc, 120, 175) & 0xFFFFFF, 0u);
  // The second picture only once the clock reaches it.
  EXPECT_TRUE(Near(GetPixel(dc, 60, 85), 0, 255, 0));
  // Up to 1500 ms more, as the red and blue part starts one second into the clip. x 60 lies left
  // of the middle at 120, and x 180 right of it.
  ASSERT_TRUE(runUntil([&] { return Near(GetPixel(dc, 60, 85), 255, 0, 0); }, 1500));
  EXPECT_TRUE(Near(GetPixel(dc, 180, 85), 0, 0, 255));
  // Holds the red and blue picture, so the redraw below shows it again without the clock moving.
  reinterpret_cast<PlaycoreFn0>(GetProcAddress(lib_, "SetPause"))();
  // Turned a quarter clockwise into a portrait rectangle: the left (red)
  // half on top, the right (blue) below, filling 120 x 160.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // A 160 x 120 picture turned a quarter is 120 x 160, so it fills this rectangle with no border.
  PlaycoreDisplay portrait{PlaycoreWindowWord(screen), 0, {0, 0, 120, 160}, {0, 0, 120, 160}, 0};
  ASSERT_EQ(rotate(kPlaycoreTurn90), 0);
  // The pixels are read straight after this call, so the redraw must be finished when it returns.
  ASSERT_EQ(refresh(&portrait), 0);
  EXPECT_TRUE(Near(GetPixel(dc, 60, 3), 255, 0, 0));
  EXPECT_TRUE(Near(GetPixel(dc, 3, 40), 255, 0, 0));
  EXPECT_TRUE(Near(GetPixel(dc, 60, 156), 0, 0, 255));
  // Just right of the rectangle, still black: the turned picture does not spill over its edge.
  EXPECT_EQ(GetPixel(dc, 125, 80) & 0xFFFFFF, 0u);
  ReleaseDC(screen, dc);
  // Playing stops before the window it draws into is destroyed.
  reinterpret_cast<PlaycoreFn0>(GetProcAddress(lib_, "SetStop"))();
  DestroyWindow(screen);
}

}  // namespace
