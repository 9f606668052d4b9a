// The players' reference: libavcodec's own decode loop of a file, with the
// same conversion to 16-bit PCM the players do.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <string>
#include <vector>

#include "benchstats.h"

// Seconds to decode the whole file at `host` to 16-bit PCM.
inline double FfmpegDecode(const std::string& host) {
  // Opening the file, setting up the decoder and freeing everything lie inside the timed lambda,
  // so the figure is the whole job and not just the packet loop.
  return Seconds([&] {
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, host.c_str(), nullptr, nullptr) < 0) return;
    avformat_find_stream_info(f, nullptr);
    const AVCodec* dec = nullptr;
    const int s = av_find_best_stream(f, AVMEDIA_TYPE_AUDIO, -1, -1, &dec, 0);
    AVCodecContext* c = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(c, f->streams[s]->codecpar);
    avcodec_open2(c, dec, nullptr);
    SwrContext* swr = nullptr;
    AVChannelLayout out{};
    // Mono stays mono and more channels become stereo; the same rate goes in and out, so nothing
    // is resampled.
    av_channel_layout_default(&out, c->ch_layout.nb_channels > 1 ? 2 : 1);
    swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, c->sample_rate, &c->ch_layout, c->sample_fmt,
                        c->sample_rate, 0, nullptr);
    swr_init(swr);
    AVPacket* p = av_packet_alloc();
    AVFrame* fr = av_frame_alloc();
    std::vector<uint8_t> pcm;
    while (av_read_frame(f, p) >= 0) {
      // Packets of other streams are dropped. One packet may give several frames or none, so the
      // decoder is drained before the next is sent.
      if (p->stream_index == s && avcodec_send_packet(c, p) >= 0)
        while (avcodec_receive_frame(c, fr) >= 0) {
          // Room for the nb_samples + 1024 stereo samples that swr_convert is allowed to write, 4
          // bytes each: 1152 give 1152 * 4 + 4096 = 8704 = (1152 + 1024) * 4.
          pcm.resize(size_t(fr->nb_samples) * 4 + 4096);
          uint8_t* o = pcm.data();
          swr_convert(swr, &o, fr->nb_samples + 1024,
                      const_cast<const uint8_t**>(fr->extended_data), fr->nb_samples);
        }
      av_packet_unref(p);
    }
    av_frame_free(&fr);
    av_packet_free(&p);
    swr_free(&swr);
    avcodec_free_context(&c);
    avformat_close_input(&f);
  });
}
