/*
 * Encodes PCM to ADTS with two outside libraries and decodes ADTS back to PCM with libavcodec. The
 * libavcodec encoder hands out bare AAC frames, so a header is put before each here, while
 * vo-aacenc is asked to write its own. The decoder then steps through either stream by the length
 * in each header. Every call opens and closes its own coder, so no stream history passes between
 * calls. vo-aacenc is compiled in only when TREK_HAVE_VOAACENC is set.
 */
#include "aacrefs.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}
#if TREK_HAVE_VOAACENC
#include <vo-aacenc/cmnMemory.h>
#include <vo-aacenc/voAAC.h>
#endif

namespace aacref {

namespace {

// The position in the table is the MPEG-4 sampling frequency index, so 44100 gives 4 and the order
// must not change. A rate not listed gives 15, which names no rate.
int RateIndex(int rate) {
  static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000,
                               24000, 22050, 16000, 12000, 11025, 8000};
  for (int i = 0; i < 12; ++i)
    if (kRates[i] == rate) return i;
  return 15;
}

// The length field counts the seven header bytes too and has 13 bits, so `size` may be at most
// 8184.
void AppendAdts(Bytes* out, const uint8_t* raw, int size, int rate, int channels) {
  const int length = size + 7;
  const int index = RateIndex(rate);
  // MPEG-4, AAC-LC, no CRC, one AAC frame per header. For 200 bytes of 44100 Hz stereo the length
  // is 207 and the bytes are FF F1 50 80 19 FF FC.
  const uint8_t h[7] = {0xFF,
                        0xF1,
                        static_cast<uint8_t>((1 << 6) | (index << 2) | (channels >> 2)),
                        static_cast<uint8_t>(((channels & 3) << 6) | (length >> 11)),
                        static_cast<uint8_t>((length >> 3) & 0xFF),
                        static_cast<uint8_t>(((length & 7) << 5) | 0x1F),
                        0xFC};
  out->insert(out->end(), h, h + 7);
  out->insert(out->end(), raw, raw + size);
}

}  // namespace

// On failure `adts` may still hold the frames finished before it, so the result must be checked
// before the bytes are used.
bool FfmpegAacEncode(const Pcm& pcm, int rate, int channels, int bitRate, Bytes* adts) {
  adts->clear();
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  if (!codec) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->sample_rate = rate;
  ctx->bit_rate = bitRate;
  ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&ctx->ch_layout, channels);
  bool ok = avcodec_open2(ctx, codec, nullptr) == 0;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  const size_t per = 1024u * static_cast<size_t>(channels);
  // The encoder looks ahead, so one frame sent may bring no packet or several; the loop ends when
  // it wants more input.
  auto drain = [&]() {
    while (avcodec_receive_packet(ctx, packet) == 0) {
      AppendAdts(adts, packet->data, packet->size, rate, channels);
      av_packet_unref(packet);
    }
  };
  // `per` counts the samples of all channels together, 2048 for stereo.
  for (size_t at = 0; ok && at + per <= pcm.size(); at += per) {
    frame->nb_samples = 1024;
    frame->format = AV_SAMPLE_FMT_FLTP;
    // av_frame_unref at the end of each round clears these fields, and av_frame_get_buffer needs
    // format, sample count and layout to size the planes.
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    frame->sample_rate = rate;
    ok = av_frame_get_buffer(frame, 0) == 0;
    for (int c = 0; ok && c < channels; ++c) {
      auto* plane = reinterpret_cast<float*>(frame->data[c]);
      // Interleaved samples go to one float plane per channel, scaled to -1..1: 16384 becomes 0.5.
      for (int i = 0; i < 1024; ++i)
        plane[i] = pcm[at + static_cast<size_t>(i * channels + c)] / 32768.0f;
    }
    ok = ok && avcodec_send_frame(ctx, frame) == 0;
    // The encoder holds its own reference to the samples, so this one can go at once.
    av_frame_unref(frame);
    drain();
  }
  if (ok) {
    // A null frame marks the end of input and releases the packets still held for look-ahead;
    // without it the stream would lose its end.
    avcodec_send_frame(ctx, nullptr);
    drain();
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return ok;
}

bool HaveVoAac() { return TREK_HAVE_VOAACENC != 0; }

bool VoAacEncode(const Pcm& pcm, int rate, int channels, int bitRate, Bytes* adts) {
  adts->clear();
#if TREK_HAVE_VOAACENC
  VO_AUDIO_CODECAPI api;
  if (voGetAACEncAPI(&api) != VO_ERR_NONE) return false;
  // The library allocates through these callbacks; memflag says that memData points to such a
  // table.
  VO_MEM_OPERATOR memory{};
  memory.Alloc = cmnMemAlloc, memory.Free = cmnMemFree, memory.Set = cmnMemSet;
  memory.Copy = cmnMemCopy, memory.Check = cmnMemCheck;
  VO_CODEC_INIT_USERDATA user{};
  user.memflag = VO_IMF_USERMEMOPERATOR;
  user.memData = &memory;
  VO_HANDLE handle = nullptr;
  if (api.Init(&handle, VO_AUDIO_CodingAAC, &user) != VO_ERR_NONE) return false;
  // The final 1 asks for ADTS headers, which the decoder below relies on.
  AACENC_PARAM param{rate, bitRate, static_cast<short>(channels), 1};
  bool ok = api.SetParam(handle, VO_PID_AAC_ENCPARAM, &param) == VO_ERR_NONE;
  const size_t per = 1024u * static_cast<size_t>(channels);
  std::vector<uint8_t> out(8192);
  for (size_t at = 0; ok && at + per <= pcm.size(); at += per) {
    VO_CODECBUFFER in{};
    in.Buffer = reinterpret_cast<VO_PBYTE>(const_cast<int16_t*>(pcm.data() + at));
    // Lengths are in bytes, two per sample: 4096 for a stereo frame.
    in.Length = static_cast<VO_U32>(per * 2);
    api.SetInputData(handle, &in);
    VO_CODECBUFFER o{};
    o.Buffer = out.data();
    // Length goes in as the room in the buffer and comes back as the bytes written, so only those
    // are appended.
    o.Length = static_cast<VO_U32>(out.size());
    VO_AUDIO_OUTPUTINFO info{};
    if (api.GetOutputData(handle, &o, &info) == VO_ERR_NONE)
      adts->insert(adts->end(), out.data(), out.data() + o.Length);
  }
  api.Uninit(handle);
  return ok;
#else
  (void)pcm, (void)rate, (void)channels, (void)bitRate;
  return false;
#endif
}

// `rate` and `channels` are written only when a frame comes out. An empty stream returns true and
// leaves them as they were, so callers should set them beforehand.
bool FfmpegAacDecode(const Bytes& adts, Pcm* pcm, int* rate, int* channels) {
  pcm->clear();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
  if (!codec) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  bool ok = avcodec_open2(ctx, codec, nullptr) == 0;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  size_t at = 0;
  while (ok && at + 7 <= adts.size()) {
    // Reads the 13-bit length back from three bytes: 80 19 FF gives 0 + 200 + 7 = 207.
    const int length = ((adts[at + 3] & 3) << 11) | (adts[at + 4] << 3) | (adts[at + 5] >> 5);
    // A length below 7 could stop `at` from advancing, and one past the end would read outside the
    // buffer; both end the decode as failed.
    if (adts[at] != 0xFF || (adts[at + 1] & 0xF0) != 0xF0 || length < 7 ||
        at + static_cast<size_t>(length) > adts.size()) {
      ok = false;
      break;
    }
    // The packet keeps its ADTS header, from which the decoder learns rate and channels, as none
    // are set on the context. av_new_packet also adds the padding the decoder requires.
    av_new_packet(packet, length);
    std::memcpy(packet->data, &adts[at], static_cast<size_t>(length));
    at += static_cast<size_t>(length);
    ok = avcodec_send_packet(ctx, packet) == 0;
    av_packet_unref(packet);
    while (ok && avcodec_receive_frame(ctx, frame) == 0) {
      const int n = frame->ch_layout.nb_channels;
      *rate = frame->sample_rate;
      *channels = n;
      for (int i = 0; i < frame->nb_samples; ++i)
        for (int c = 0; c < n; ++c) {
          // Decoded peaks can pass full scale, so they are limited before the narrowing cast: 1.0
          // would be 32768 and becomes 32767.
          const float v = reinterpret_cast<const float*>(frame->data[c])[i] * 32768.0f;
          pcm->push_back(
              static_cast<int16_t>(std::lround(std::fmax(-32768.0f, std::fmin(32767.0f, v)))));
        }
      av_frame_unref(frame);
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
  return ok;
}

}  // namespace aacref
