// Wave in: buffers filled in order on the platform clock with the source's
// sound, every callback from the device thread, Stop and Reset giving the
// buffer being filled back with what it holds, Close refused while buffers
// are queued.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "ce/clock.h"
#include "ce/mmsystem.h"

namespace {

struct Got {
  std::mutex m;
  std::vector<UINT> messages;
  std::vector<WAVEHDR*> data;
  std::vector<DWORD> lengths;
  std::vector<std::thread::id> threads;
};

void Callback(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
  auto* g = reinterpret_cast<Got*>(instance);
  std::lock_guard<std::mutex> l(g->m);
  g->messages.push_back(message);
  g->threads.push_back(std::this_thread::get_id());
  if (message == WIM_DATA) {
    auto* h = reinterpret_cast<WAVEHDR*>(p1);
    g->data.push_back(h);
    g->lengths.push_back(h->dwBytesRecorded);
  }
}

size_t DataCount(Got& g) {
  std::lock_guard<std::mutex> l(g.m);
  return g.data.size();
}

// The filled buffers once `due` of them came back or 5 s passed: on a
// loaded host the device thread may lag the clock, and a buffer due by now
// is waited for; one not due yet must still not have come.
size_t DataCountOnceDue(Got& g, size_t due) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (DataCount(g) < due && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return DataCount(g);
}

void Advance(uint64_t ms) {
  for (uint64_t t = 0; t < ms; t += 10) {
    ce::virtual_clock_advance(10);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
}

WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.nBlockAlign = WORD(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  f.wBitsPerSample = bits;
  return f;
}

class WaveIn : public ::testing::Test {
 protected:
  void SetUp() override {
    ce::virtual_clock_enable(1000);
    ce::audio::set_wave_source("");
    ce::audio::clear_wave_in_log();
  }
  void TearDown() override {
    ce::virtual_clock_disable();
    ce::audio::set_wave_source("");
    ce::audio::set_wave_in_present(true);
  }
  HWAVEIN Open(Got& g, const WAVEFORMATEX& f) {
    HWAVEIN w = nullptr;
    EXPECT_EQ(waveInOpen(&w, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&Callback),
                         reinterpret_cast<DWORD_PTR>(&g), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    return w;
  }
  void Add(HWAVEIN w, WAVEHDR& h, std::vector<char>& buf) {
    h = WAVEHDR{};
    h.lpData = buf.data();
    h.dwBufferLength = DWORD(buf.size());
    ASSERT_EQ(waveInPrepareHeader(w, &h, sizeof h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(w, &h, sizeof h), MMSYSERR_NOERROR);
  }
};

TEST_F(WaveIn, BuffersFillInOrderAtTheirLengthsWithTheToneOnTheDeviceThread) {
  Got g;
  HWAVEIN w = Open(g, Pcm(8000, 1, 16));
  std::vector<std::vector<char>> bufs(3, std::vector<char>(3200));  // 200 ms each
  WAVEHDR h[3];
  for (int i = 0; i < 3; ++i) Add(w, h[i], bufs[size_t(i)]);
  Advance(300);
  EXPECT_EQ(DataCount(g), 0u) << "nothing fills before waveInStart";
  ASSERT_EQ(waveInStart(w), MMSYSERR_NOERROR);
  struct Step {
    uint64_t advance;
    size_t filled;
  } const steps[] = {{190, 0}, {20, 1}, {180, 1}, {20, 2}, {200, 3}};
  for (const Step& s : steps) {
    Advance(s.advance);
    EXPECT_EQ(DataCountOnceDue(g, s.filled), s.filled) << s.advance;
  }
  EXPECT_EQ(g.data, (std::vector<WAVEHDR*>{&h[0], &h[1], &h[2]}));
  EXPECT_EQ(g.lengths, (std::vector<DWORD>{3200, 3200, 3200}));
  // The tone runs on across buffers: sample 1600 + 5 is in the second.
  int16_t s = 0;
  std::memcpy(&s, bufs[1].data() + 10, 2);
  EXPECT_EQ(s, ce::audio::tone_sample(1605, 8000));
  EXPECT_NE(s, 0);
  EXPECT_EQ(waveInClose(w), MMSYSERR_NOERROR);
  EXPECT_EQ(g.messages.front(), UINT(WIM_OPEN));
  EXPECT_EQ(g.messages.back(), UINT(WIM_CLOSE));
  for (auto id : g.threads) EXPECT_NE(id, std::this_thread::get_id());
  for (auto id : g.threads) EXPECT_EQ(id, g.threads.front());
}

TEST_F(WaveIn, StopAndResetGiveBuffersBackWithWhatTheyHoldAndCloseWaitsForThem) {
  Got g;
  HWAVEIN w = Open(g, Pcm(8000, 1, 16));
  std::vector<std::vector<char>> bufs(4, std::vector<char>(3200));
  WAVEHDR h[4];
  for (int i = 0; i < 3; ++i) Add(w, h[i], bufs[size_t(i)]);
  waveInStart(w);
  Advance(250);  // the first is full, the second holds 50 ms
  ASSERT_EQ(DataCountOnceDue(g, 1), 1u);
  EXPECT_EQ(waveInUnprepareHeader(w, &h[1], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInClose(w), WAVERR_STILLPLAYING);
  // Stop: the one being filled comes back partly, the third stays queued.
  ASSERT_EQ(waveInStop(w), MMSYSERR_NOERROR);
  ASSERT_EQ(DataCount(g), 2u);
  EXPECT_EQ(g.lengths[1], 800u);
  EXPECT_EQ(waveInClose(w), WAVERR_STILLPLAYING);
  Advance(400);
  EXPECT_EQ(DataCount(g), 2u) << "a stopped device fills nothing";
  // Started again, the third fills 120 ms before the reset cuts it.
  Add(w, h[3], bufs[3]);
  waveInStart(w);
  Advance(120);
  ASSERT_EQ(waveInReset(w), MMSYSERR_NOERROR);
  ASSERT_EQ(DataCount(g), 4u);
  EXPECT_EQ(g.data[2], &h[2]);
  EXPECT_EQ(g.lengths[2], 1920u);
  EXPECT_EQ(g.lengths[3], 0u);
  for (WAVEHDR& x : h) {
    EXPECT_EQ(x.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    EXPECT_EQ(waveInUnprepareHeader(w, &x, sizeof x), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(waveInClose(w), MMSYSERR_NOERROR);
  const std::vector<std::string> log = ce::audio::wave_in_log();
  EXPECT_EQ(log.front(), "waveInOpen");
  EXPECT_EQ(log.back(), "waveInClose");
  EXPECT_EQ(waveInStart(w), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveIn, AWavSourceIsConvertedToTheOpenFormat) {
  // 16000 Hz stereo 8-bit, a ramp in the left channel; heard at 8000 Hz
  // mono 16-bit, every second sample of the left channel.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("wavein_" + std::to_string(getpid()) + ".wav"))
          .string();
  {
    std::vector<uint8_t> data;
    for (int i = 0; i < 1000; ++i) data.push_back(uint8_t(i % 256)), data.push_back(128);
    auto le = [](std::ofstream& o, uint32_t v, int n) {
      for (int i = 0; i < n; ++i) o.put(char(v >> (8 * i)));
    };
    std::ofstream o(path, std::ios::binary);
    o.write("RIFF", 4), le(o, 36 + uint32_t(data.size()), 4), o.write("WAVEfmt ", 8);
    le(o, 16, 4), le(o, 1, 2), le(o, 2, 2), le(o, 16000, 4), le(o, 32000, 4), le(o, 2, 2);
    le(o, 8, 2), o.write("data", 4), le(o, uint32_t(data.size()), 4);
    o.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  }
  ce::audio::set_wave_source(path);
  Got g;
  HWAVEIN w = Open(g, Pcm(8000, 1, 16));
  std::vector<char> buf(160);
  WAVEHDR h;
  Add(w, h, buf);
  waveInStart(w);
  Advance(20);
  ASSERT_EQ(DataCountOnceDue(g, 1), 1u);
  for (int i : {0, 1, 40, 79}) {
    int16_t s = 0;
    std::memcpy(&s, buf.data() + 2 * i, 2);
    EXPECT_EQ(s, int16_t(((2 * i) % 256 - 128) * 256)) << i;
  }
  waveInReset(w);
  waveInUnprepareHeader(w, &h, sizeof h);
  EXPECT_EQ(waveInClose(w), MMSYSERR_NOERROR);
  std::filesystem::remove(path);
}

TEST_F(WaveIn, AMissingDeviceAndFormatsItDoesNotRecordAreRefused) {
  HWAVEIN w = nullptr;
  WAVEINCAPSW caps{};
  EXPECT_EQ(waveInGetNumDevs(), 1u);
  EXPECT_EQ(waveInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInGetDevCaps(0, &caps, 10), MMSYSERR_INVALPARAM);
  WAVEFORMATEX bad = Pcm(8000, 3, 16);
  EXPECT_EQ(waveInOpen(&w, 0, &bad, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  bad = Pcm(8000, 1, 24);
  EXPECT_EQ(waveInOpen(&w, 0, &bad, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  EXPECT_EQ(w, nullptr);
  ce::audio::set_wave_in_present(false);
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  EXPECT_EQ(waveInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  const WAVEFORMATEX f = Pcm(8000, 1, 16);
  EXPECT_EQ(waveInOpen(&w, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
}

}  // namespace
