// Streaming wave out: buffers returned in order on the platform clock,
// Reset giving every queued buffer back unplayed, the WAV sink keeping
// exactly what was heard.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/mmsystem.h"

namespace {

struct Returns {
  std::mutex m;
  std::vector<WAVEHDR*> done;
  std::vector<UINT> messages;
};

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
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (DoneCount(r) < due && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return DoneCount(r);
}

// Moves the virtual clock and gives the device thread a moment.
void Advance(uint64_t ms) {
  for (uint64_t t = 0; t < ms; t += 10) {
    ce::virtual_clock_advance(10);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
}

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
    EXPECT_EQ(waveOutWrite(w, &h[i], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(w, &h[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(w, &h[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(waveOutUnprepareHeader(w, &h[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutClose(w), WAVERR_STILLPLAYING);
  struct Step {
    uint64_t advance;
    size_t done;
  } const steps[] = {{490, 0}, {20, 1}, {230, 1}, {20, 2}, {470, 2}, {30, 3}};
  for (const Step& s : steps) {
    Advance(s.advance);
    EXPECT_EQ(DoneCountOnceDue(r, s.done), s.done) << s.advance;
  }
  EXPECT_EQ(r.done, (std::vector<WAVEHDR*>{&h[0], &h[1], &h[2]}));
  EXPECT_TRUE(h[2].dwFlags & WHDR_DONE);
  for (WAVEHDR& x : h) EXPECT_EQ(waveOutUnprepareHeader(w, &x, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(w), MMSYSERR_NOERROR);
  EXPECT_EQ(r.messages.front(), UINT(WOM_OPEN));
  EXPECT_EQ(r.messages.back(), UINT(WOM_CLOSE));
  std::ifstream in(sink, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), 44u + 20000u);
  EXPECT_EQ(ce::get_le32(bytes.data() + 24), 8000u);
  EXPECT_EQ(ce::get_le32(bytes.data() + 40), 20000u);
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
  const uint64_t before = ce::audio::wave_sink_bytes();
  std::vector<char> data(16000, 7);
  WAVEHDR h[4] = {};
  for (WAVEHDR& x : h) {
    x.lpData = data.data();
    x.dwBufferLength = 16000;
    waveOutPrepareHeader(w, &x, sizeof(WAVEHDR));
    waveOutWrite(w, &x, sizeof(WAVEHDR));
  }
  Advance(1100);
  EXPECT_EQ(DoneCountOnceDue(r, 1), 1u);
  ASSERT_EQ(waveOutReset(w), MMSYSERR_NOERROR);
  EXPECT_EQ(DoneCount(r), 4u);
  for (WAVEHDR& x : h) EXPECT_EQ(x.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  EXPECT_EQ(ce::audio::wave_sink_bytes() - before, 16000u);
  // The device volume is reached through the open handle too.
  EXPECT_EQ(waveOutSetVolume(w, 0x40004000u), MMSYSERR_NOERROR);
  DWORD v = 0;
  EXPECT_EQ(waveOutGetVolume(w, &v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, 0x40004000u);
  EXPECT_EQ(waveOutClose(w), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutWrite(w, &h[0], sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutSetVolume(w, 0), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveStream, FormatsTheDeviceDoesNotPlayAreRefused) {
  HWAVEOUT w = nullptr;
  WAVEFORMATEX f = Mono16(8000);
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
    WAVEFORMATEX g = f;
    c.change(g);
    EXPECT_EQ(waveOutOpen(&w, WAVE_MAPPER, &g, 0, 0, CALLBACK_NULL), c.result);
    EXPECT_EQ(w, nullptr);
  }
  EXPECT_EQ(waveOutOpen(&w, 5, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveOutOpen(nullptr, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
}

}  // namespace
