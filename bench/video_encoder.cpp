// bench-links: camera_venc avcodec avutil
// MPEG-4 pictures at 176 x 144 and 320 x 240 (a panning texture with a
// moving square, 60 pictures, 128 kb/s, a group of 30, no B pictures):
// time per picture of the camera's encoder against libavcodec's mpeg4
// encoder on the same pictures and settings, in the same run. Medians of
// alternating rounds; held to 3x.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstring>
#include <vector>

#include "benchstats.h"
#include "camera/venc.h"

namespace {

constexpr int kPictures = 60, kRounds = 7;

std::vector<uint8_t> Pictures(int w, int h) {
  std::vector<uint8_t> all;
  for (int n = 0; n < kPictures; ++n) {
    std::vector<uint8_t> p(size_t(w * h * 3 / 2), 128);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        uint32_t x = uint32_t(c + 2 * n) / 2, y = uint32_t(r + n) / 2;
        uint32_t hsh = (x * 73856093u) ^ (y * 19349663u);
        hsh = (hsh ^ (hsh >> 13)) * 1274126177u;
        int v = 60 + int((hsh >> 24) & 0x3F) + c / 4;
        const int x0 = (n * 3) % (w - 32), y0 = (n * 2) % (h - 32);
        if (c >= x0 && c < x0 + 32 && r >= y0 && r < y0 + 32) v = 230;
        p[size_t(r * w + c)] = uint8_t(v);
      }
    all.insert(all.end(), p.begin(), p.end());
  }
  return all;
}

double Ours(const std::vector<uint8_t>& pics, int w, int h) {
  std::vector<uint8_t> out(size_t(w * h * 4));
  return Seconds([&] {
           VideoEncoderParams p{w, h, 30, 15, 0, 128000, 0, 0, VENC_SYNTAX_MPEG4};
           VideoEncoder* e = VideoEncoderCreate(&p);
           for (int n = 0; n < kPictures; ++n) {
             VideoEncoderFrame f{pics.data() + size_t(n) * size_t(w * h * 3 / 2), nullptr,
                                 out.data(), uint32_t(out.size()), 0};
             VideoEncoderEncode(e, &f);
             benchmark::DoNotOptimize(f.bytesWritten);
           }
           VideoEncoderDestroy(e);
         }) /
         kPictures;
}

double Libavcodec(const std::vector<uint8_t>& pics, int w, int h) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  return Seconds([&] {
           AVCodecContext* c = avcodec_alloc_context3(codec);
           c->width = w;
           c->height = h;
           c->time_base = {1, 15};
           c->framerate = {15, 1};
           c->pix_fmt = AV_PIX_FMT_YUV420P;
           c->bit_rate = 128000;
           c->gop_size = 30;
           c->max_b_frames = 0;
           c->thread_count = 1;
           avcodec_open2(c, codec, nullptr);
           AVFrame* frame = av_frame_alloc();
           frame->format = c->pix_fmt;
           frame->width = w;
           frame->height = h;
           av_frame_get_buffer(frame, 0);
           AVPacket* pkt = av_packet_alloc();
           for (int n = 0; n < kPictures; ++n) {
             av_frame_make_writable(frame);
             const uint8_t* src = pics.data() + size_t(n) * size_t(w * h * 3 / 2);
             for (int r = 0; r < h; ++r)
               std::memcpy(frame->data[0] + r * frame->linesize[0], src + r * w, size_t(w));
             for (int r = 0; r < h / 2; ++r) {
               std::memcpy(frame->data[1] + r * frame->linesize[1], src + w * h + r * (w / 2),
                           size_t(w / 2));
               std::memcpy(frame->data[2] + r * frame->linesize[2],
                           src + w * h * 5 / 4 + r * (w / 2), size_t(w / 2));
             }
             frame->pts = n;
             avcodec_send_frame(c, frame);
             while (avcodec_receive_packet(c, pkt) == 0) av_packet_unref(pkt);
           }
           avcodec_send_frame(c, nullptr);
           while (avcodec_receive_packet(c, pkt) == 0) av_packet_unref(pkt);
           av_packet_free(&pkt);
           av_frame_free(&frame);
           avcodec_free_context(&c);
         }) /
         kPictures;
}

void BM_Mpeg4AgainstLibavcodec(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const std::vector<uint8_t> pics = Pictures(w, h);
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> ours, theirs;
    for (int r = 0; r < kRounds; ++r) {
      ours.push_back(Ours(pics, w, h));
      theirs.push_back(Libavcodec(pics, w, h));
    }
    const double o = Median(ours), t = Median(theirs);
    ratio = o / t;
    state.counters["ours_us_per_picture"] = o * 1e6;
    state.counters["libavcodec_us_per_picture"] = t * 1e6;
  }
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 3.0;
}
BENCHMARK(BM_Mpeg4AgainstLibavcodec)
    ->Args({176, 144})
    ->Args({320, 240})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
