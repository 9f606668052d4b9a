// bench-links: media_player media_host media_platform platform_audio PkgConfig::PLAYCORE_FF
// The media player component over "Plughost.dll": 60 s of MP3 (ffmpeg)
// decoded to the null sink under the virtual clock, moved on as fast as
// the device returns buffers, against libavcodec's own decode loop of the
// file, held to 1.3x; one 320 x 240 frame request (entry 38, YUV) of a
// stopped clip against sws_scale of the same decoded frame, held to 2x.
// The play takes the best of alternating rounds (each side first in turn),
// the medians beside: its three threads' wall time takes in whatever else
// the machine runs, which moved a median of nine rounds from 1.1 to 1.4 on
// one build. The frame requests take medians of alternating rounds.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "benchstats.h"
#include "ffdecode.h"
#include "ce/clock.h"
#include "ce/files.h"
#include "ce/module.h"
#include "media/mediaplayer.h"
#include "media/playerstate.h"

namespace {

constexpr int kRounds = 9;
constexpr int kPlayRounds = 15;
std::atomic<int32_t> g_state{-1};

void OnNotify(void* n, void*) { g_state = static_cast<MediaPlayerNotify*>(n)->word[1]; }

std::string Folder() {
  const std::string dir = (std::filesystem::temp_directory_path() / "bench_media_player").string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/SDMMC");
  ce::set_device_root(dir);
  if (const char* env = std::getenv("TREK_SYSTEM_DIR")) ce::set_system_dir(env);
  return dir;
}

struct Component {
  SysCompMgr* manager = nullptr;
  void* player = nullptr;
  bool Make() {
    if (SysCompMgrCreate(nullptr, &manager) != 0 || MediaPlayerCreate(manager, &player) != 0)
      return false;
    MediaPlayerParams params{};
    params.notify = OnNotify;
    return SysCompInit(player, &params) == 0;
  }
  ~Component() {
    if (player) SysCompUninit(player);
    if (manager) SysCompMgrDestroy(manager);
  }
};

// Opens and plays the file through the component until it stands at its start.
double PlayThrough(void* player, const std::u16string& path) {
  return Seconds([&] {
    g_state = -1;
    MediaPlayerCall<int32_t (*)(void*, const WCHAR*)>(player, kMpOpenPath, path.c_str());
    MediaPlayerCall<int32_t (*)(void*, int32_t, int32_t)>(player, kMpPlay, 0, 0);
    for (int i = 0; i < 2000000 && g_state != kPlayerStoppedAtStart; ++i) {
      ce::virtual_clock_advance(200);  // one wave buffer
      std::this_thread::yield();
    }
    MediaPlayerCall<int32_t (*)(void*)>(player, kMpClose);
  });
}

void BM_ComponentMp3AgainstLibavcodec(benchmark::State& state) {
  const std::string dir = Folder();
  const std::string mp3 = dir + "/SDMMC/long.mp3";
  if (std::system(("ffmpeg -y -v error -f lavfi -i sine=frequency=440:sample_rate=44100 -t 60 "
                   "-ac 2 -c:a libmp3lame -b:a 128k " +
                   mp3 + " >/dev/null 2>&1")
                      .c_str()) != 0) {
    state.SkipWithError("needs ffmpeg");
    return;
  }
  ce::virtual_clock_enable(0);
  {
    Component c;
    if (!c.Make()) {
      state.SkipWithError("needs Plughost.dll");
    } else {
      for (auto _ : state) {
        std::vector<double> ours, theirs;
        for (int r = 0; r < kPlayRounds; ++r) {
          if (r % 2) theirs.push_back(FfmpegDecode(mp3));
          ours.push_back(PlayThrough(c.player, u"\\SDMMC\\long.mp3"));
          if (r % 2 == 0) theirs.push_back(FfmpegDecode(mp3));
        }
        state.counters["component_ms"] = Best(ours) * 1e3;
        state.counters["libavcodec_ms"] = Best(theirs) * 1e3;
        state.counters["component_median_ms"] = Median(ours) * 1e3;
        state.counters["libavcodec_median_ms"] = Median(theirs) * 1e3;
        state.counters["ratio"] = Best(ours) / Best(theirs);
        state.counters["goal"] = 1.3;
      }
    }
  }
  ce::virtual_clock_disable();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ComponentMp3AgainstLibavcodec)->Iterations(1)->Unit(benchmark::kMillisecond);

// The clip's first picture, decoded by libavcodec.
AVFrame* FirstFrame(const std::string& host) {
  AVFormatContext* f = nullptr;
  if (avformat_open_input(&f, host.c_str(), nullptr, nullptr) < 0) return nullptr;
  avformat_find_stream_info(f, nullptr);
  const AVCodec* dec = nullptr;
  const int s = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, &dec, 0);
  AVCodecContext* c = avcodec_alloc_context3(dec);
  avcodec_parameters_to_context(c, f->streams[s]->codecpar);
  avcodec_open2(c, dec, nullptr);
  AVPacket* p = av_packet_alloc();
  AVFrame* fr = av_frame_alloc();
  bool got = false;
  while (!got && av_read_frame(f, p) >= 0) {
    if (p->stream_index == s && avcodec_send_packet(c, p) >= 0)
      got = avcodec_receive_frame(c, fr) >= 0;
    av_packet_unref(p);
  }
  av_packet_free(&p);
  avcodec_free_context(&c);
  avformat_close_input(&f);
  if (!got) av_frame_free(&fr);
  return fr;
}

void BM_FrameRequestAgainstSwsScale(benchmark::State& state) {
  const std::string dir = Folder();
  const std::string mp4 = dir + "/SDMMC/clip.mp4";
  if (std::system(("ffmpeg -y -v error -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                   "sine=frequency=330 -t 2 -c:v mpeg4 -c:a aac -shortest " +
                   mp4 + " >/dev/null 2>&1")
                      .c_str()) != 0) {
    state.SkipWithError("needs ffmpeg");
    return;
  }
  AVFrame* frame = FirstFrame(mp4);
  Component c;
  if (!frame || !c.Make()) {
    state.SkipWithError("needs Plughost.dll");
    av_frame_free(&frame);
    return;
  }
  MediaPlayerCall<int32_t (*)(void*, const WCHAR*)>(c.player, kMpOpenPath, u"\\SDMMC\\clip.mp4");
  MediaPlayerCall<int32_t (*)(void*)>(c.player, kMpStop);
  std::vector<uint8_t> buffer(320 * 240 * 3 / 2);
  using FrameFn = int32_t (*)(void*, uint8_t*, int32_t*, int32_t, int32_t*, int32_t*);
  auto request = [&] {
    int32_t size = int32_t(buffer.size()), w = 320, h = 240;
    MediaPlayerCall<FrameFn>(c.player, kMpGetFrame, buffer.data(), &size, kFrameTypeYuv, &w, &h);
  };
  std::vector<uint8_t> out(buffer.size());
  auto scale = [&] {
    SwsContext* sws = sws_getContext(320, 240, AVPixelFormat(frame->format), 320, 240,
                                     AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    uint8_t* planes[3] = {out.data(), out.data() + 320 * 240, out.data() + 320 * 240 * 5 / 4};
    int strides[3] = {320, 160, 160};
    sws_scale(sws, frame->data, frame->linesize, 0, 240, planes, strides);
    sws_freeContext(sws);
  };
  request();  // the instance decodes the picture once
  for (auto _ : state) {
    std::vector<double> ours, theirs;
    for (int r = 0; r < kRounds * 11; ++r) {
      ours.push_back(Seconds(request));
      theirs.push_back(Seconds(scale));
    }
    state.counters["request_us"] = Median(ours) * 1e6;
    state.counters["sws_scale_us"] = Median(theirs) * 1e6;
    state.counters["ratio"] = Median(ours) / Median(theirs);
    state.counters["goal"] = 2.0;
  }
  av_frame_free(&frame);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FrameRequestAgainstSwsScale)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
