// Bitstream writer: an optional 56-bit ADTS header, one single channel
// element (mono) or channel pair element (stereo), the end element and
// byte alignment; no fill element. Every element writer serves a counting
// pass (the ADTS header carries the frame length before anything is
// written) and the writing pass.
#include "aaccore.h"

namespace voxaac {

// Appends the low count bits of value, most significant first, in pieces that end at byte
// boundaries. At bit 5, the four bits 1011 put 101 into the last three places of the byte and the
// remaining 1 at the top of the next.
void PutBits(BitSink* sink, uint32_t value, int32_t count) {
  while (count > 0) {
    const int32_t byte = sink->bits >> 3;
    const int32_t used = sink->bits & 7;
    const int32_t room = 8 - used;
    const int32_t take = count < room ? count : room;
    const uint32_t part = (value >> (count - take)) & ((1u << take) - 1u);
    if (byte < sink->capacity) {  // the frame loop makes every frame fit; never write past it
      // Clears everything from the write position to the end of the byte, so stale buffer contents
      // cannot leak into the frame.
      const uint8_t old =
          static_cast<uint8_t>(sink->bytes[byte] & ~(0xFFu >> used));  // earlier bits only
      sink->bytes[byte] = static_cast<uint8_t>(old | (part << (room - take)));
    }
    // The position advances even when the byte lay beyond capacity, so it still tells the length
    // that was asked for.
    sink->bits += take;
    count -= take;
  }
}

// One bit for each of windows 1 to 7, window 1 highest, set when the window shares its
// predecessor's group. One group of eight gives 127; groups of three and five give 1101111, that
// is 111.
int32_t ScaleFactorGrouping(const ChannelCoding* coding) {
  int32_t group[8] = {};
  int32_t window = 0;
  for (int32_t g = 0; g < coding->windowGroups && g < 8; ++g)
    for (int32_t k = 0; k < coding->groupLength[g] && window < 8; ++k) group[window++] = g;
  int32_t field = 0;
  for (int32_t k = 1; k < 8; ++k) field = (field << 1) | (group[k] == group[k - 1] ? 1 : 0);
  return field;
}

namespace {

// Counts in both modes but touches the sink only when writing, which lets Elements run the
// counting pass with a null sink. Nested element writers put their own bits into the sink, so the
// caller adds just their returned count to bits.
struct Writer {
  BitSink* sink;
  bool write;
  int32_t bits = 0;
  void Put(uint32_t v, int32_t n) {
    if (write) PutBits(sink, v, n);
    bits += n;
  }
};

}  // namespace

int32_t WriteIcsInfo(const ChannelCoding* coding, BitSink* sink, bool write) {
  Writer w{sink, write};
  w.Put(0, 1);
  w.Put(static_cast<uint32_t>(coding->windowSequence), 2);
  w.Put(static_cast<uint32_t>(coding->windowShape), 1);
  if (coding->windowSequence == kEightShortSequence) {
    // Four bits hold maxSfb up to kMaxBands. With the grouping and the fields before it this
    // layout takes 15 bits, the other one 11.
    w.Put(static_cast<uint32_t>(coding->maxSfb), 4);
    w.Put(static_cast<uint32_t>(ScaleFactorGrouping(coding)), 7);
  } else {
    w.Put(static_cast<uint32_t>(coding->maxSfb), 6);
    w.Put(0, 1);
  }
  return w.bits;
}

int32_t WriteTnsData(const ChannelCoding* coding, BitSink* sink, bool write) {
  Writer w{sink, write};
  // Only the presence bit is written and no filter data follows, so tnsPresent has to be 0 for a
  // decoder to stay in step.
  w.Put(static_cast<uint32_t>(coding->tnsPresent), 1);
  return w.bits;
}

int32_t WriteChannelStream(const ChannelCoding* coding, BitSink* sink, bool commonWindow,
                           bool write) {
  Writer w{sink, write};
  w.Put(static_cast<uint32_t>(coding->globalGain), 8);
  // With a common window, WriteChannelPair has already written this block once for both channels.
  if (!commonWindow) w.bits += WriteIcsInfo(coding, sink, write);
  w.bits += WriteSectionData(coding, sink, write);
  w.bits += WriteScaleFactors(coding, sink, write);
  w.Put(0, 1);  // pulse_data_present
  w.bits += WriteTnsData(coding, sink, write);
  w.Put(0, 1);  // gain_control_data_present
  for (int32_t i = 0; i < coding->codeWordCount; ++i)
    if (coding->codeLength[i] > 0)
      w.Put(static_cast<uint32_t>(coding->codeWord[i]), coding->codeLength[i]);
  return w.bits;
}

int32_t WriteSingleChannel(const ChannelCoding* coding, const ChannelElementInfo* element,
                           BitSink* sink, int32_t, bool write) {
  Writer w{sink, write};
  w.Put(0, 3);
  w.Put(static_cast<uint32_t>(element->tag), 4);
  w.bits += WriteChannelStream(coding, sink, false, write);
  return w.bits;
}

int32_t WriteChannelPair(const ChannelCoding* first, const ChannelCoding* partner,
                         const ChannelElementInfo* element, BitSink* sink, int32_t, bool write) {
  Writer w{sink, write};
  const bool common = element->commonWindow != 0;
  w.Put(1, 3);
  w.Put(static_cast<uint32_t>(element->tag), 4);
  w.Put(common ? 1 : 0, 1);
  if (common) {
    w.bits += WriteIcsInfo(first, sink, write);
    w.Put(static_cast<uint32_t>(element->msMaskMode), 2);
    // Only mode 1 carries flags for single bands. They are indexed by band alone and repeated for
    // each group; CoreEncodeFrame uses one group.
    if (element->msMaskMode == 1)
      for (int32_t g = 0; g < first->windowGroups; ++g)
        for (int32_t b = 0; b < first->maxSfb; ++b)
          w.Put(static_cast<uint32_t>(element->msFlag[b]), 1);
  }
  w.bits += WriteChannelStream(first, sink, common, write);
  w.bits += WriteChannelStream(partner, sink, common, write);
  return w.bits;
}

// Needs frameLength to be current, header included, so CountFrameBits must run first. The bit
// after the layer field says that no checksum follows, which keeps the header at 56 bits.
int32_t WriteAdtsHeader(const AacCoreState* core, BitSink* sink) {
  PutBits(sink, 0xFFF, 12);
  PutBits(sink, static_cast<uint32_t>(core->mpegId), 1);
  PutBits(sink, 0, 2);
  PutBits(sink, 1, 1);
  PutBits(sink, static_cast<uint32_t>(core->objectType - 1), 2);
  PutBits(sink, static_cast<uint32_t>(core->rateIndex), 4);
  PutBits(sink, 0, 1);
  PutBits(sink, static_cast<uint32_t>(core->channels), 3);
  PutBits(sink, 0, 2);
  PutBits(sink, 0, 2);
  PutBits(sink, static_cast<uint32_t>(core->frameLength), 13);
  PutBits(sink, 0x7FF, 11);
  PutBits(sink, 0, 2);
  return 56;
}

namespace {

int32_t Elements(AacCoreState* core, BitSink* sink, int32_t channels, bool write) {
  int32_t bits = 0;
  for (int32_t ch = 0; ch < channels; ++ch) {
    const ChannelElementInfo& e = core->element[ch];
    if (!e.present) continue;
    if (!e.inPair)
      bits += WriteSingleChannel(&core->coding[ch], &e, sink, core->objectType, write);
    else if (e.firstOfPair)
      bits += WriteChannelPair(&core->coding[ch], &core->coding[e.partner], &e, sink,
                               core->objectType, write);
  }
  return bits;
}

}  // namespace

int32_t CountFrameBits(AacCoreState* core, int32_t channels) {
  const int32_t c = (core->outputFormat == 1 ? 56 : 0) + Elements(core, nullptr, channels, false);
  // Adds the 3-bit end element and rounds up to bytes: c = 1005 makes 1008 bits and 126 bytes, c =
  // 1006 makes 127. The returned count leaves out both the end element and the padding.
  core->frameLength = (c + 10) / 8;
  return c;
}

int32_t WriteFrame(AacCoreState* core, BitSink* sink, int32_t channels) {
  // Counting again here ties the length in the header to the coding that is about to be written.
  CountFrameBits(core, channels);
  if (core->outputFormat == 1) WriteAdtsHeader(core, sink);
  Elements(core, sink, channels, true);
  PutBits(sink, 7, 3);
  if (sink->bits & 7) PutBits(sink, 0, 8 - (sink->bits & 7));
  return sink->bits;
}

}  // namespace voxaac
