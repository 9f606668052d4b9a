// Streaming wave out: buffers returned in order on the platform clock,
// Reset giving every queued buffer back unplayed, the WAV sink keeping
// exactly what was heard; the outputs TREK_WAVE_OUT chooses (a WAV file a
// device, the desktop's audio).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/mmsystem.h"

namespace {

// Tests drive the waveOut calls on a virtual clock and compare what comes back with what should
// have been heard. A device is opened with Callback and a Returns record as its instance value, so
// messages collect under the record's mutex while the test thread waits on them. Advance moves the
// clock, DoneCountOnceDue waits for the returns due by then, and the test then checks headers,
// callback messages and the written sound. WaveStream sets up the clock; WaveOutput adds a scratch
// directory and clears the environment choice afterwards. The clock must be virtual before a
// device opens, and headers go through prepare, write, return, unprepare and close in that order.
struct Returns {
  std::mutex m;
  std::vector<WAVEHDR*> done;
  std::vector<UINT> messages;
};

// The record arrives as the instance value given to waveOutOpen, so it must outlive the open
// device. For WOM_DONE the first parameter is the returned header. The lock is needed because the
// test thread reads the counts while messages may still be coming in from the device thread.
void Callback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
  auto* r = reinterpret_cast<Returns*>(instance);
  std::lock_guard<std::mutex> g(r->m);
  r->messages.push_back(message);
  if (message == WOM_DONE) r->done.push_back(reinterpret_cast<WAVEHDR*>(p1));
}

size_t DoneCount(Returns& r) {
  std::lock_guard<std::mutex> g(r.m);
  return r.done.size();
}

// The returns so far once `due` of them came back or 5 s passed: on a
// loaded host the device thread may lag the clock, and a return due by now
// is waited for; one not due yet must still not have come.
size_t DoneCountOnceDue(Returns& r, size_t due) {
  // The limit is measured on the steady clock, because the virtual one stands still while this
  // loop waits. With `due` at 0, or already reached, the loop ends at once, and a buffer that came
  // back too early shows as a count above `due`.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (DoneCount(r) < due && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Counted afresh after the loop, so a timeout gives the real, smaller number and the caller's
  // comparison fails with it.
  return DoneCount(r);
}

// Moves the virtual clock and gives the device thread a moment.
void Advance(uint64_t ms) {
  // Goes in steps of 10 ms, so a request is rounded up: 495 would move the clock 500 ms. The short
  // real sleep after each step lets the device thread see intermediate times instead of one large
  // jump.
  for (uint64_t t = 0; t < ms; t += 10) {
    ce::virtual_clock_advance(10);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
}

// The derived fields must agree with the rate: one channel of 16 bits is 2 bytes a block, so 8000
// Hz gives 16000 bytes a second, and a buffer of 8000 bytes lasts 500 ms. Tests that want stereo
// change the channel count, block size and byte rate together.
WAVEFORMATEX Mono16(DWORD rate) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = rate;
  f.nAvgBytesPerSec = rate * 2;
  f.nBlockAlign = 2;
  f.wBitsPerSample = 16;
  return f;
}

class WaveStream : public ::testing::Test {
 protected:
  void SetUp() override { ce::virtual_clock_enable(1000); }
  void TearDown() override {
    ce::virtual_clock_disable();
    ce::audio::set_wave_sink("");
  }
};

TEST_F(WaveStream, BuffersComeBackInOrderAtTheirLengthsAndTheSinkHoldsThem) {
  // The process id in the name keeps test processes running side by side from writing to the same
  // file.
  const std::string sink =
      (std::filesystem::temp_directory_path() / ("wavestream_" + std::to_string(getpid()) + ".wav"))
          .string();
  ce::audio::set_wave_sink(sink);
  Returns r;
  HWAVEOUT w = nullptr;
  const WAVEFORMATEX f = Mono16(8000);
  ASSERT_EQ(waveOutOpen(&w, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&Callback),
                        reinterpret_cast<DWORD_PTR>(&r), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  // Three buffers of 500, 250 and 500 ms, each of its own byte value.
  std::vector<std::vector<char>> data = {std::vector<char>(8000, 1), std::vector<char>(4000, 2),
                                         std::vector<char>(8000, 3)};
  WAVEHDR h[3] = {};
  for (int i = 0; i < 3; ++i) {
    h[i].lpData = data[size_t(i)].data();
    h[i].dwBufferLength = DWORD(data[size_t(i)].size());
    // A header is tried before it is prepared and must be refused; the same header is then
    // prepared and accepted, which shows that the refused write left it usable.
    EXPECT_EQ(waveOutWrite(w, &h[i], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(w, &h[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(w, &h[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  // The clock has not moved since the writes, so the buffers are still queued: neither the header
  // nor the device may be let go yet.
  EXPECT_EQ(waveOutUnprepareHeader(w, &h[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutClose(w), WAVERR_STILLPLAYING);
  // Pairs of clock advance and expected returns, placed on either side of each buffer's end at
  // 500, 750 and 1250 ms. The running times are 490, 510, 740, 760, 1230 and 1260 ms, so a return
  // more than about 10 ms early or late fails its step.
  struct Step {
    uint64_t advance;
    size_t done;
  } const steps[] = {{490, 0}, {20, 1}, {230, 1}, {20, 2}, {470, 2}, {30, 3}};
  for (const Step& s : steps) {
    Advance(s.advance);
    EXPECT_EQ(DoneCountOnceDue(r, s.done), s.done) << s.advance;
  }
  // Compares header addresses, so it checks the order of the returns and not just their number.
  EXPECT_EQ(r.done, (std::vector<WAVEHDR*>{&h[0], &h[1], &h[2]}));
  EXPECT_TRUE(h[2].dwFlags & WHDR_DONE);
  for (WAVEHDR& x : h) EXPECT_EQ(waveOutUnprepareHeader(w, &x, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(w), MMSYSERR_NOERROR);
  // Opening must be the first message and closing the last, with the buffer returns between them.
  EXPECT_EQ(r.messages.front(), UINT(WOM_OPEN));
  EXPECT_EQ(r.messages.back(), UINT(WOM_CLOSE));
  std::ifstream in(sink, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  // A 44-byte WAV header and 8000 + 4000 + 8000 bytes of sound. The header holds the sample rate
  // at offset 24 and the data length at 40.
  ASSERT_EQ(bytes.size(), 44u + 20000u);
  EXPECT_EQ(ce::get_le32(bytes.data() + 24), 8000u);
  EXPECT_EQ(ce::get_le32(bytes.data() + 40), 20000u);
  // The byte values 1, 2 and 3 mark which buffer a position came from: the second starts 8000
  // bytes into the data, and the last byte belongs to the third.
  EXPECT_EQ(bytes[44], 1);
  EXPECT_EQ(bytes[44 + 8000], 2);
  EXPECT_EQ(bytes.back(), 3);
  std::filesystem::remove(sink);
}

TEST_F(WaveStream, ResetReturnsEveryQueuedBufferUnplayed) {
  Returns r;
  HWAVEOUT w = nullptr;
  const WAVEFORMATEX f = Mono16(8000);
  ASSERT_EQ(waveOutOpen(&w, 0, &f, reinterpret_cast<DWORD_PTR>(&Callback),
                        reinterpret_cast<DWORD_PTR>(&r), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  // The later check uses the difference from this count, so the test does not depend on what was
  // counted before it.
  const uint64_t before = ce::audio::wave_sink_bytes();
  std::vector<char> data(16000, 7);
  WAVEHDR h[4] = {};
  // The four headers share one block of samples. At 16000 bytes a second each of them lasts
  // exactly one second.
  for (WAVEHDR& x : h) {
    x.lpData = data.data();
    x.dwBufferLength = 16000;
    waveOutPrepareHeader(w, &x, sizeof(WAVEHDR));
    waveOutWrite(w, &x, sizeof(WAVEHDR));
  }
  // At 1100 ms the first buffer is over and the second is 100 ms in, so the reset hits one buffer
  // partly played and two not started.
  Advance(1100);
  EXPECT_EQ(DoneCountOnceDue(r, 1), 1u);
  ASSERT_EQ(waveOutReset(w), MMSYSERR_NOERROR);
  // Read without waiting: the other three must have come back by the time waveOutReset returns.
  EXPECT_EQ(DoneCount(r), 4u);
  // Masks out the remaining flags, such as the prepared one, and asks for done set and in-queue
  // cleared.
  for (WAVEHDR& x : h) EXPECT_EQ(x.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  // Just the first buffer counts as heard. The 100 ms begun of the second one add nothing to the
  // sink.
  EXPECT_EQ(ce::audio::wave_sink_bytes() - before, 16000u);
  // The device volume is reached through the open handle too.
  EXPECT_EQ(waveOutSetVolume(w, 0x40004000u), MMSYSERR_NOERROR);
  DWORD v = 0;
  EXPECT_EQ(waveOutGetVolume(w, &v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, 0x40004000u);
  EXPECT_EQ(waveOutClose(w), MMSYSERR_NOERROR);
  // After the close the old handle value must be refused, for writing as well as for the volume.
  EXPECT_EQ(waveOutWrite(w, &h[0], sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutSetVolume(w, 0), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveStream, FormatsTheDeviceDoesNotPlayAreRefused) {
  HWAVEOUT w = nullptr;
  WAVEFORMATEX f = Mono16(8000);
  // Each case spoils one field of a format that is otherwise playable, so a refusal can be put
  // down to that field.
  struct Case {
    void (*change)(WAVEFORMATEX&);
    MMRESULT result;
  } const cases[] = {
      {[](WAVEFORMATEX& x) { x.wFormatTag = 2; }, WAVERR_BADFORMAT},
      {[](WAVEFORMATEX& x) { x.nChannels = 3; }, WAVERR_BADFORMAT},
      {[](WAVEFORMATEX& x) { x.wBitsPerSample = 24; }, WAVERR_BADFORMAT},
      {[](WAVEFORMATEX& x) { x.nAvgBytesPerSec = 0; }, WAVERR_BADFORMAT},
  };
  for (const Case& c : cases) {
    // A fresh copy per case keeps one change from carrying over into the next.
    WAVEFORMATEX g = f;
    c.change(g);
    EXPECT_EQ(waveOutOpen(&w, WAVE_MAPPER, &g, 0, 0, CALLBACK_NULL), c.result);
    // A refused open must leave the caller's handle untouched, here still null.
    EXPECT_EQ(w, nullptr);
  }
  // These two use the good format, so the refusal comes from the device number and from the
  // missing place for the handle.
  EXPECT_EQ(waveOutOpen(&w, 5, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveOutOpen(nullptr, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
}

}  // namespace

namespace {

struct Wav {
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0, riffSize = 0;
  std::vector<uint8_t> data;
};

// A WAV file as it stands on disk; false when it is none.
bool ReadWav(const std::filesystem::path& path, Wav* w) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  // Takes just the plain layout whose data chunk begins at byte 36, which puts the samples at byte
  // 44. A file with further chunks before the data counts as none.
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
      std::memcmp(b.data() + 36, "data", 4) != 0)
    return false;
  w->riffSize = ce::get_le32(b.data() + 4);
  w->channels = ce::get_le16(b.data() + 22);
  w->rate = ce::get_le32(b.data() + 24);
  w->bits = ce::get_le16(b.data() + 34);
  const uint32_t n = ce::get_le32(b.data() + 40);
  // The stated length must match the bytes present: 8000 bytes of sound need a file of 8044. This
  // is what shows a file read during playback to be whole. On this failure the other fields of `w`
  // have already been filled.
  if (n != b.size() - 44) return false;
  w->data.assign(b.begin() + 44, b.end());
  return true;
}

// With the error code a directory that does not exist gives an empty list instead of an exception.
// Directory order is unspecified, hence the sort, which goes by text: a number 10 comes before a
// 9.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The outputs TREK_WAVE_OUT chooses as a device opens.
class WaveOutput : public WaveStream {
 protected:
  void SetUp() override {
    WaveStream::SetUp();
    // Process id and test name together give each running test its own directory, and anything
    // left there under the same name is removed first.
    dir_ = std::filesystem::temp_directory_path() /
           ("waveoutput_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    ::unsetenv("TREK_WAVE_OUT");
    // Asks for full volume on both channels, so that a level set in one test does not scale the
    // sound of the next.
    waveOutSetVolume(nullptr, 0xFFFFFFFFu);
    std::filesystem::remove_all(dir_);
    WaveStream::TearDown();
  }
  std::filesystem::path dir_;
};

TEST_F(WaveOutput, EachDeviceWritesWhatItPlayedToAFileOfItsOwnReadableAsItPlays) {
  ::setenv("TREK_WAVE_OUT", (dir_ / "sound").c_str(), 1);
  Returns ra, rb;
  HWAVEOUT a = nullptr, b = nullptr;
  const WAVEFORMATEX mono = Mono16(8000);
  WAVEFORMATEX stereo = Mono16(22050);
  // Four bytes a block at 22050 Hz make 88200 bytes a second, so the 22050-byte buffer of device b
  // lasts 250 ms.
  stereo.nChannels = 2, stereo.nBlockAlign = 4, stereo.nAvgBytesPerSec = 22050 * 4;
  ASSERT_EQ(waveOutOpen(&a, WAVE_MAPPER, &mono, reinterpret_cast<DWORD_PTR>(&Callback),
                        reinterpret_cast<DWORD_PTR>(&ra), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutOpen(&b, WAVE_MAPPER, &stereo, reinterpret_cast<DWORD_PTR>(&Callback),
                        reinterpret_cast<DWORD_PTR>(&rb), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  // Device a: three buffers of 500 ms (bytes 1, 2, 3); the third is reset
  // unplayed. Device b: one buffer of 250 ms.
  std::vector<std::vector<char>> data = {std::vector<char>(8000, 1), std::vector<char>(8000, 2),
                                         std::vector<char>(8000, 3), std::vector<char>(22050, 9)};
  WAVEHDR h[4] = {};
  for (int i = 0; i < 4; ++i) {
    h[i].lpData = data[size_t(i)].data();
    h[i].dwBufferLength = DWORD(data[size_t(i)].size());
    HWAVEOUT w = i < 3 ? a : b;
    ASSERT_EQ(waveOutPrepareHeader(w, &h[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(w, &h[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  // Each file is whole at every moment: after a's first buffer it holds
  // that buffer and its sizes say so.
  Advance(510);
  // A's first buffer ended at 500 ms. The test stops here if it has not come back, since the file
  // contents checked next depend on it.
  ASSERT_EQ(DoneCountOnceDue(ra, 1), 1u);
  std::vector<std::filesystem::path> files = FilesIn(dir_ / "sound");
  ASSERT_EQ(files.size(), 2u);
  // File names are made of the program's name, the process id and a number, joined by dashes.
  const std::string prefix = std::filesystem::read_symlink("/proc/self/exe").filename().string() +
                             "-" + std::to_string(getpid()) + "-";
  Wav first, second;
  for (const auto& f : files) EXPECT_TRUE(f.filename().string().starts_with(prefix)) << f;
  // The device opened first has the lower number.
  const auto number = [&](const std::filesystem::path& p) {
    return std::stoi(p.filename().string().substr(prefix.size()));
  };
  // FilesIn sorts by text, which would put 10 before 9, so the pair is put in order by number:
  // files[0] is then device a's.
  if (number(files[0]) > number(files[1])) std::swap(files[0], files[1]);
  ASSERT_TRUE(ReadWav(files[0], &first));
  EXPECT_EQ(first.data, std::vector<uint8_t>(8000, 1));
  // The RIFF size leaves out the first 8 bytes of the file: 36 remaining header bytes and 8000 of
  // sound.
  EXPECT_EQ(first.riffSize, 36u + 8000u);
  // Now at 1010 ms: a's second buffer ended at 1000, and the third has begun but is given back by
  // the reset.
  Advance(500);
  ASSERT_EQ(DoneCountOnceDue(ra, 2), 2u);
  ASSERT_EQ(waveOutReset(a), MMSYSERR_NOERROR);
  for (WAVEHDR& x : h) {
    // The fourth header was written to device b and has to be unprepared there.
    HWAVEOUT w = &x == &h[3] ? b : a;
    waveOutUnprepareHeader(w, &x, sizeof(WAVEHDR));
  }
  ASSERT_EQ(waveOutClose(a), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(b), MMSYSERR_NOERROR);
  ASSERT_TRUE(ReadWav(files[0], &first));
  // The first two buffers back to back, 16000 bytes. Nothing of the third may appear, though its
  // playback had begun.
  std::vector<uint8_t> heard(8000, 1);
  heard.insert(heard.end(), 8000, 2);
  EXPECT_EQ(first.data, heard);
  EXPECT_EQ(std::vector<uint32_t>({first.channels, first.bits, first.rate}),
            std::vector<uint32_t>({1, 16, 8000}));
  ASSERT_TRUE(ReadWav(files[1], &second));
  EXPECT_EQ(second.data, std::vector<uint8_t>(22050, 9));
  EXPECT_EQ(std::vector<uint32_t>({second.channels, second.bits, second.rate}),
            std::vector<uint32_t>({2, 16, 22050}));
}

// Through SDL's file driver, which writes what the desktop would play.
TEST_F(WaveOutput, TheDesktopGetsTheQueuedSoundAtTheSpeakersVolume) {
  // Finds the library that holds waveOutOpen. The SDL part is looked for in the same directory,
  // and without it the test is skipped.
  Dl_info self{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&waveOutOpen), &self), 0);
  if (!std::filesystem::exists(std::filesystem::path(self.dli_fname).parent_path() /
                               "libplatform_audio_sdl.so"))
    GTEST_SKIP() << "the build has no SDL2";
  const std::filesystem::path raw = dir_ / "desktop.raw";
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  ::setenv("TREK_WAVE_OUT", "sdl", 1);
  // A ramp at full volume, then the same ramp at half volume on the left
  // and a quarter on the right.
  std::vector<int16_t> ramp(4000);
  // Runs from -16000 to 15992 in steps of 8. No value repeats, so a match in the output can lie in
  // one place only. Read as stereo, even indexes are left and odd ones right.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(8 * int32_t(i) - 16000);
  WAVEFORMATEX stereo = Mono16(8000);
  stereo.nChannels = 2, stereo.nBlockAlign = 4, stereo.nAvgBytesPerSec = 32000;
  Returns r;
  HWAVEOUT w = nullptr;
  ASSERT_EQ(waveOutOpen(&w, WAVE_MAPPER, &stereo, reinterpret_cast<DWORD_PTR>(&Callback),
                        reinterpret_cast<DWORD_PTR>(&r), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  WAVEHDR h[2] = {};
  for (WAVEHDR& x : h) {
    x.lpData = reinterpret_cast<char*>(ramp.data());
    x.dwBufferLength = DWORD(ramp.size() * 2);
    waveOutPrepareHeader(w, &x, sizeof(WAVEHDR));
  }
  ASSERT_EQ(waveOutWrite(w, &h[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  // The low word is the left channel, 0x8000, and the high word the right, 0x4000. It is set
  // between the two writes, and the first buffer is still expected at full volume.
  ASSERT_EQ(waveOutSetVolume(w, 0x40008000u), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(w, &h[1], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  std::vector<int16_t> scaled = ramp;
  // Integer scaling that drops the fraction: -16000 on the left becomes -8000, and -15992 on the
  // right becomes -3998. The products stay within 32 bits.
  for (size_t i = 0; i < scaled.size(); ++i)
    scaled[i] = int16_t(int32_t(ramp[i]) * int32_t(i % 2 ? 0x4000 : 0x8000) / 0xFFFF);
  // The driver writes as the desktop would take it, at its pace, silence
  // around it.
  const auto holds = [](const std::vector<int16_t>& all, const std::vector<int16_t>& part) {
    return std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
  };
  std::vector<int16_t> written;
  // The driver works in real time, so this wait uses the steady clock and leaves the virtual one
  // alone.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
    // The file may be read in the middle of a write; an odd last byte is left out.
    written.assign(b.size() / 2, 0);
    std::memcpy(written.data(), b.data(), written.size() * 2);
    if (holds(written, ramp) && holds(written, scaled)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(holds(written, ramp)) << written.size() << " samples";
  EXPECT_TRUE(holds(written, scaled)) << written.size() << " samples";
  // Each buffer lasts 250 ms at 32000 bytes a second, so this passes the end of both. They have to
  // come back before they can be unprepared and the device closed.
  Advance(1010);
  DoneCountOnceDue(r, 2);
  for (WAVEHDR& x : h) waveOutUnprepareHeader(w, &x, sizeof(WAVEHDR));
  EXPECT_EQ(waveOutClose(w), MMSYSERR_NOERROR);
  ::unsetenv("SDL_AUDIODRIVER");
  ::unsetenv("SDL_DISKAUDIOFILE");
}

}  // namespace
