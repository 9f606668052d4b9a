// The encoder's entry points, its memory, the picture loops and every
// header above the macroblock layer.
#include <algorithm>
#include <cstring>

#include "media/sys.h"
#include "venc_internal.h"

// Turns each source picture into one coded picture in the caller's buffer. VideoEncoderEncode
// picks intra or predicted coding, sets up the source planes and runs a picture loop that settles
// the quantiser, writes the header, then codes and writes the macroblocks in raster order. The
// loops share one VideoEncoder with its bit writer, quantiser, clock, packet start and level
// blocks, so the order of steps within a picture matters. A failed picture is undone from copies
// taken before it started, and the two reconstruction buffers swap only after a picture that was
// neither failed nor skipped.
void* AlignedAlloc(size_t bytes) {
  uint8_t* raw = static_cast<uint8_t*>(SysMemAlloc(nullptr, bytes + 16));
  if (!raw) return nullptr;
  // An aligned address still moves by 16, never by 0, which leaves room for the byte stored at
  // block[-1]. An address ending in 8 moves by 8, one ending in 0 by 16, hence the 16 extra bytes
  // requested.
  const size_t advance = 16 - (reinterpret_cast<uintptr_t>(raw) & 15);  // 1..16
  uint8_t* block = raw + advance;
  block[-1] = uint8_t(advance);
  return block;
}

// Steps back by the distance kept in the byte before the block, so it takes only pointers from
// AlignedAlloc. Null is ignored, which lets VideoEncoderDestroy run on a half-built encoder.
void AlignedFree(void* block) {
  if (!block) return;
  uint8_t* b = static_cast<uint8_t*>(block);
  SysMemFree(nullptr, b - b[-1]);
}

namespace {

// Bits needed to hold v, and 1 for v = 0. With 99 macroblocks the highest index is 98, which gives
// 7.
int BitsFor(uint32_t v) {
  int n = 0;
  while (v >> n) ++n;
  return n < 1 ? 1 : n;
}

bool Mpeg4(const VideoEncoder* e) { return e->syntax == VENC_SYNTAX_MPEG4; }

// Expresses the picture period as ticks over resolution with common factors divided out. At 30
// pictures a second 1000/30000 becomes 1/30; at 7, 4285/30000 becomes 857/6000. frameRate must not
// be 0.
void SetTicks(VideoEncoder* e) {
  VopTimeBase& t = e->time;
  t.resolution = 30000;
  t.ticks = 30000 / e->frameRate;
  for (int d = t.ticks; d >= 2;) {
    if (t.ticks % d == 0 && t.resolution % d == 0) {
      t.ticks /= d;
      t.resolution /= d;
      d = t.ticks;
      continue;
    }
    --d;
  }
  if (t.resolution > 65535) {
    t.ticks = int32_t(int64_t(t.ticks) * 65535 / t.resolution);
    t.resolution = 65535;
  }
  // Smallest width, at least 1, that holds the increments 0 to resolution - 1. A resolution of 30
  // takes 5 bits.
  int n = 1;
  while ((1 << n) < t.resolution) ++n;
  t.incrementBits = n;
}

// modulo_time_base and vop_time_increment of the next VOP.
void VopTime(VideoEncoder* e, bool advance) {
  VopTimeBase& t = e->time;
  // The first picture does not move the clock, but the period added below still places it one
  // period after zero. At 1/30 it gets increment 1, and the thirtieth picture reaches 1000 ms, so
  // it opens a new second with increment 0.
  if (advance && e->picturesCoded > 0) t.running += t.ticks;
  const double ms = (t.running + t.ticks) * 1000.0 / t.resolution;
  const int within = int(ms) - 1000 * t.seconds;
  t.previousSeconds = t.seconds;
  if (within < 1000) {
    int inc = int((ms - 1000.0 * t.seconds) * t.resolution / 1000.0 + 0.5);
    // Rounding up can reach the resolution itself, which is not a legal increment.
    if (inc >= t.resolution) inc = t.resolution - 1;
    e->vopMtbOnes = 0;
    e->vopIncrement = inc;
  } else {
    t.seconds += 1;
    e->vopMtbOnes = 1;
    e->vopIncrement = 0;
  }
}

// Writes what VopTime last worked out without changing it, so video packet headers repeat exactly
// the time of their VOP header.
void PutTime(VideoEncoder* e) {
  BitWriter* w = &e->writer;
  if (e->vopMtbOnes) BitWriterPutBit(w, 1);
  BitWriterPutBit(w, 0);
  BitWriterPutBit(w, 1);  // marker
  BitWriterPut(w, uint32_t(e->vopIncrement), e->time.incrementBits);
  BitWriterPutBit(w, 1);  // marker
}

// Sequence, visual object and layer headers, sent once ahead of the first VOP. The lone 1 bits are
// markers that break up zeros which could pass for a start code. The end is left unaligned, since
// WriteVopHeader aligns before its own start code.
void WriteStreamHeaders(VideoEncoder* e) {
  BitWriter* w = &e->writer;
  BitWriterPut(w, 0x000001B0, 32);
  BitWriterPut(w, 0x03, 8);  // simple profile, level 3
  BitWriterPut(w, 0x000001B5, 32);
  BitWriterPut(w, 0, 1);  // is_visual_object_identifier
  BitWriterPut(w, 1, 4);  // video
  BitWriterPut(w, 0, 1);  // video_signal_type
  BitWriterAlignMpeg4(w);
  BitWriterPut(w, 0x00000100, 32);
  BitWriterPut(w, 0x00000120, 32);
  BitWriterPut(w, 0, 1);  // random_accessible_vol
  BitWriterPut(w, 1, 8);  // simple object
  BitWriterPut(w, 0, 1);  // is_object_layer_identifier
  BitWriterPut(w, 1, 4);  // square pixels
  BitWriterPut(w, 0, 1);  // vol_control_parameters
  BitWriterPut(w, 0, 2);  // rectangular
  BitWriterPut(w, 1, 1);
  BitWriterPut(w, uint32_t(e->time.resolution), 16);
  BitWriterPut(w, 1, 1);
  BitWriterPut(w, 0, 1);  // fixed_vop_rate
  BitWriterPut(w, 1, 1);
  // The true size goes out, not the padded one, so a decoder can crop the fill. 13 bits hold at
  // most 8191, the limit VideoEncoderCreate enforces.
  BitWriterPut(w, uint32_t(e->width), 13);
  BitWriterPut(w, 1, 1);
  BitWriterPut(w, uint32_t(e->height), 13);
  BitWriterPut(w, 1, 1);
  BitWriterPut(w, 0, 1);  // interlaced
  BitWriterPut(w, 1, 1);  // obmc_disable
  BitWriterPut(w, 0, 1);  // sprite_enable
  BitWriterPut(w, 0, 1);  // not_8_bit
  BitWriterPut(w, 0, 1);  // quant_type
  BitWriterPut(w, 1, 1);  // complexity_estimation_disable
  // 0 keeps resync markers legal, since a packet size may be set after this header has gone out.
  BitWriterPut(w, 0, 1);  // resync_marker_disable
  BitWriterPut(w, 0, 1);  // data_partitioned
  BitWriterPut(w, 0, 1);  // scalability
}

// The five standard sizes fit the short type field; other sizes take the extended form, which
// repeats the custom size in each picture. Sizes are sent in units of 4, so 320x240 goes out as 79
// and 60.
void WriteH263Header(VideoEncoder* e, bool predicted) {
  BitWriter* w = &e->writer;
  BitWriterPut(w, 0x00008002, 32);
  BitWriterPut(w, 0, 3);  // split screen, document camera, freeze release
  if (!e->h263.extended) {
    BitWriterPut(w, e->h263.sourceFormat, 3);
    BitWriterPut(w, predicted ? 1 : 0, 1);
    BitWriterPut(w, 0, 4);  // UMV, SAC, AP, PB
    BitWriterPut(w, e->quant, 5);
    BitWriterPut(w, 0, 1);  // CPM
  } else {
    e->h263.ufep = 1;
    BitWriterPut(w, 7, 3);
    BitWriterPut(w, 1, 3);  // UFEP
    BitWriterPut(w, 6, 3);  // custom format
    BitWriterPut(w, 0, 6);  // PCF, UMV, SAC, AP, AIC, DF
    BitWriterPut(w, e->h263.sliceStructured, 1);
    // The single 1 in this field, like the one ending the 6-bit field below, is a fixed bit that
    // keeps the surrounding zeros from imitating a start code.
    BitWriterPut(w, 0x08, 8);
    BitWriterPut(w, predicted ? 1 : 0, 3);
    BitWriterPut(w, 1, 6);
    BitWriterPut(w, 0, 1);  // CPM
    BitWriterPut(w, 2, 4);  // 12:11
    BitWriterPut(w, uint32_t(e->width / 4 - 1), 9);
    BitWriterPut(w, 1, 1);
    BitWriterPut(w, uint32_t(e->height / 4), 9);
    BitWriterPut(w, e->quant, 5);
  }
  BitWriterPut(w, 0, 1);  // PEI
}

// Moves the clock through VopTime, so a second header for the same picture needs the time put back
// first, as WriteSkippedPicture does. With coded false the VOP ends right after its vop_coded bit.
void WriteVopHeader(VideoEncoder* e, bool coded) {
  BitWriter* w = &e->writer;
  BitWriterAlignMpeg4(w);
  BitWriterPut(w, 0x000001B6, 32);
  BitWriterPut(w, e->codingType, 2);
  VopTime(e, true);
  PutTime(e);
  if (!coded) {
    BitWriterPutBit(w, 0);
    return;
  }
  BitWriterPutBit(w, 1);
  if (e->codingType == 1) BitWriterPutBit(w, 0);  // rounding
  BitWriterPut(w, 0, 3);                          // intra_dc_vlc_thr
  BitWriterPut(w, e->quant, 5);
  if (e->codingType == 1) BitWriterPut(w, e->fcode, 3);
}

// The resync marker is 16 zeros and a 1 in intra pictures, and 16 + fcode bits in predicted ones,
// 17 for fcode 1. The header extension repeats time, type and fcode so that the packet can still
// be decoded when the VOP header is lost.
void WritePacketHeader(VideoEncoder* e, int mbIndex) {
  BitWriter* w = &e->writer;
  BitWriterPut(w, 1, e->codingType == 0 ? 17 : 16 + e->fcode);
  BitWriterPut(w, uint32_t(mbIndex), e->mbNumberBits);
  BitWriterPut(w, e->quant, 5);
  BitWriterPutBit(w, 1);  // header_extension_code
  PutTime(e);
  BitWriterPut(w, e->codingType, 2);
  BitWriterPut(w, 0, 3);
  if (e->codingType == 1) BitWriterPut(w, e->fcode, 3);
}

// Vector differences against the packet-limited predictors.
void RecomputeDifferences(VideoEncoder* e, int mbx, int mby) {
  MacroblockInfo& m = e->mb[mby * e->mbCols + mbx];
  const int vectors = m.mode == kModeInter4v ? 4 : 1;
  for (int k = 0; k < vectors; ++k) {
    const MotionVector p = PredictVector(e, mbx, mby, k);
    m.mvd[k] = {int16_t(m.mv[k].x - p.x), int16_t(m.mv[k].y - p.y)};
  }
}

// Repeats the prediction of a macroblock that has just become the first of a packet, where
// neighbours in the earlier packet no longer count. packetFirstMb must already be set.
void RedoMacroblockPrediction(VideoEncoder* e, int mbx, int mby) {
  MacroblockInfo& m = e->mb[mby * e->mbCols + mbx];
  if (m.mode == kModeIntra) {
    // PredictIntraDc works on the level blocks in place, so the plain DC levels go back first;
    // otherwise the prediction would be applied twice.
    for (int b = 0; b < 6; ++b) e->level[64 * b] = e->dcLevels[b];
    PredictIntraDc(e, mbx, mby);
  } else if (m.mode != kModeNotCoded) {
    RecomputeDifferences(e, mbx, mby);
  }
}

void WriteMacroblock(VideoEncoder* e, MacroblockInfo* m) {
  if (Mpeg4(e))
    WriteMacroblockMpeg4(e, m);
  else
    WriteMacroblockH263(e, m);
}

// Writes one macroblock with the video packet check; false: it cannot fit.
bool WriteWithPackets(VideoEncoder* e, int mbx, int mby) {
  const int index = mby * e->mbCols + mbx;
  MacroblockInfo* m = &e->mb[index];
  if (!Mpeg4(e) || e->packetsOff) {
    WriteMacroblock(e, m);
    return true;
  }
  // Both copies serve a rollback: the second attempt has to start from the writer and mode the
  // first one found.
  const BitWriter saved = e->writer;
  const uint8_t savedMode = m->mode;
  WriteMacroblock(e, m);
  auto tooBig = [&] {
    // The + 8 leaves room for the 1 to 8 stuffing bits that close a packet. With a limit of 100
    // bytes, 799 bits pass (807 / 8 = 100) and 800 do not (808 / 8 = 101).
    return (BitWriterBits(&e->writer) - e->packetStartBits + 8) / 8 > e->maxPacketSize;
  };
  if (!tooBig()) return true;
  // Macroblock 0 already follows the picture header directly, so a new packet would gain it no
  // room.
  if (index == 0) return false;
  e->packetFirstMb = uint16_t(index);
  e->writer = saved;
  m->mode = savedMode;
  // Stuffing closes the old packet before the new start is taken, and the packet header comes
  // after it, so that header counts towards the new packet's size.
  BitWriterStuffMpeg4(&e->writer);
  e->packetStartBits = BitWriterBits(&e->writer);
  WritePacketHeader(e, index);
  RedoMacroblockPrediction(e, mbx, mby);
  WriteMacroblock(e, m);
  return !tooBig();
}

void SaveDcLevels(VideoEncoder* e) {
  for (int b = 0; b < 6; ++b) e->dcLevels[b] = e->level[64 * b];
}

int CodeIntraPicture(VideoEncoder* e) {
  e->sinceIntra = 0;
  e->packetFirstMb = 0;
  const int ss = e->frames.sourceStride;
  int32_t activity = 0;
  for (int mby = 0; mby < e->mbRows; ++mby)
    for (int mbx = 0; mbx < e->mbCols; ++mbx)
      activity += MacroblockActivity(e->frames.sourceY + mby * 16 * ss + mbx * 16, ss);
  e->intraActivity = activity;
  // The activity of the whole picture is stored before the rate control is asked, and the
  // quantiser is final before the header, which carries it.
  e->previousQuant = e->quant;
  int q = RateControlIntraQuant(e);
  if (!Mpeg4(e) && q < 2) q = 2;
  e->quant = uint8_t(q);
  if (Mpeg4(e)) {
    WriteVopHeader(e, true);
  } else {
    WriteH263Header(e, false);
  }
  // The first packet is measured from here, so the VOP header does not count towards its size.
  e->packetStartBits = BitWriterBits(&e->writer);
  e->headerBits = BitWriterBits(&e->writer);
  if (Mpeg4(e)) ResetDcPredictors(e);
  for (int mby = 0; mby < e->mbRows; ++mby)
    for (int mbx = 0; mbx < e->mbCols; ++mbx) {
      CodeIntraMacroblock(e, mbx, mby);
      if (Mpeg4(e)) {
        // Kept before the prediction overwrites them, in case WriteWithPackets has to move this
        // macroblock into a new packet.
        SaveDcLevels(e);
        PredictIntraDc(e, mbx, mby);
      }
      if (!WriteWithPackets(e, mbx, mby)) return -1;
    }
  if (e->writer.overflow) return -1;
  RateControlUpdate(e);
  return e->skipped ? 0 : 1;
}

// The order is fixed: the borders are filled before the search reads up to 16 samples outside the
// picture, and the search yields interSad before the new quantiser is chosen. The search therefore
// works with the quantiser of the picture before.
int CodePredictedPicture(VideoEncoder* e) {
  e->packetFirstMb = 0;
  ExtendReferenceBorders(e, e->frames.reference.y, e->frames.reference.cb, e->frames.reference.cr);
  e->interSad = DecideMacroblocks(e);
  e->previousQuant = e->quant;
  int q = RateControlInterQuant(e);
  if (!Mpeg4(e) && q < 2) q = 2;
  e->quant = uint8_t(q);
  if (Mpeg4(e))
    WriteVopHeader(e, true);
  else
    WriteH263Header(e, true);
  e->packetStartBits = BitWriterBits(&e->writer);
  // The search scaled vector costs by a quantiser, so this division brings their sum back to
  // roughly bits.
  e->headerBits = BitWriterBits(&e->writer) + e->mvCostSum / e->quant;
  if (Mpeg4(e)) ResetDcPredictors(e);
  for (int mby = 0; mby < e->mbRows; ++mby)
    for (int mbx = 0; mbx < e->mbCols; ++mbx) {
      const int index = mby * e->mbCols + mbx;
      MacroblockInfo& m = e->mb[index];
      if (m.mode == kModeIntra) {
        CodeIntraMacroblock(e, mbx, mby);
        if (Mpeg4(e)) {
          SaveDcLevels(e);
          PredictIntraDc(e, mbx, mby);
        }
      } else {
        // The search ignored packets, so differences are redone where a neighbour may lie before
        // the packet start. With 22 columns and a packet starting at 50, macroblock 71 has 49
        // above it, outside; from 72 on everything above is inside.
        if (Mpeg4(e) && !e->packetsOff && index < e->packetFirstMb + e->mbCols)
          RecomputeDifferences(e, mbx, mby);
        CompensateMacroblock(e, mbx, mby);
        CodeInterResidual(e, mbx, mby);
      }
      if (!WriteWithPackets(e, mbx, mby)) return -1;
    }
  if (e->writer.overflow) return -1;
  RateControlUpdate(e);
  return 0;
}

// When both sizes are multiples of 16 there is no sourceCopy and the planes point straight into
// the caller's buffer, which must stay valid during the call. Otherwise the picture is copied and
// padded to whole macroblocks.
void SetupSource(VideoEncoder* e, const uint8_t* input) {
  FrameSet& f = e->frames;
  const int pw = e->paddedWidth, ph = e->paddedHeight;
  if (!e->sourceCopy) {
    f.sourceY = input;
    f.sourceCb = input + pw * ph;
    f.sourceCr = f.sourceCb + pw * ph / 4;
    f.sourceStride = pw;
    return;
  }
  auto copy = [](const uint8_t* src, int w, int h, uint8_t* dst, int dw, int dh) {
    for (int r = 0; r < dh; ++r) {
      // Rows past the end repeat the last row, as columns repeat the last sample. At 1920x1080,
      // rows 1080 to 1087 copy row 1079.
      const uint8_t* s = src + (r < h ? r : h - 1) * w;
      uint8_t* d = dst + r * dw;
      std::memcpy(d, s, size_t(w));
      std::memset(d + w, s[w - 1], size_t(dw - w));
    }
  };
  const int w = e->width, h = e->height;
  uint8_t* y = e->sourceCopy;
  uint8_t* cb = y + pw * ph;
  uint8_t* cr = cb + pw * ph / 4;
  copy(input, w, h, y, pw, ph);
  copy(input + w * h, w / 2, h / 2, cb, pw / 2, ph / 2);
  copy(input + w * h * 5 / 4, w / 2, h / 2, cr, pw / 2, ph / 2);
  f.sourceY = y;
  f.sourceCb = cb;
  f.sourceCr = cr;
  f.sourceStride = pw;
}

// Returns pointers to the first picture sample inside borders of 16 luma and 8 chroma samples. For
// 176x144 the stride is 208, so luma starts 3344 bytes in and the chroma planes follow after 208 *
// 176 bytes.
Planes PlanesOf(const VideoEncoder* e, uint8_t* base) {
  const int rs = e->refStride, cs = rs / 2;
  uint8_t* chroma = base + rs * e->refHeight;
  return {base + 16 * rs + 16, chroma + 8 * cs + 8, chroma + cs * (e->refHeight / 2) + 8 * cs + 8};
}

}  // namespace

void WritePictureHeader(VideoEncoder* e, bool advanceTime) {
  (void)advanceTime;
  if (Mpeg4(e))
    WriteVopHeader(e, true);
  else
    WriteH263Header(e, e->codingType == 1);
}

void WriteSkippedPicture(VideoEncoder* e) {
  if (Mpeg4(e)) {
    // The skipped VOP carries the time of the picture it replaces.
    e->time = e->timeBefore;
    WriteVopHeader(e, false);
    return;
  }
  // Baseline H.263 has no uncoded picture, so a predicted one goes out with a single 1, the
  // not-coded flag, for each macroblock.
  WriteH263Header(e, true);
  for (int i = 0; i < e->mbCols * e->mbRows; ++i) BitWriterPutBit(&e->writer, 1);
}

VideoEncoder* VideoEncoderCreate(VideoEncoderParams* p) {
  // All checks come before the first correction, so a rejected call leaves params unchanged.
  if (!p || p->width <= 0 || p->height <= 0 || p->syntax > 1) return nullptr;
  // Odd sizes would make the chroma planes' rows and offsets disagree.
  if ((p->width & 1) || (p->height & 1) || p->width > 8191 || p->height > 8191) return nullptr;
  H263Format fmt{0, 0, 0, 0};
  if (p->syntax == VENC_SYNTAX_H263) {
    static const int kSizes[5][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
    for (int i = 0; i < 5; ++i)
      if (p->width == kSizes[i][0] && p->height == kSizes[i][1]) fmt.sourceFormat = uint8_t(i + 1);
    if (!fmt.sourceFormat) {
      // The custom format has 9 bits for width / 4 - 1, and a width of 2048 gives 511, the largest
      // that fits.
      if (p->width % 4 || p->height % 4 || p->width > 2048 || p->height > 1152) return nullptr;
      fmt.sourceFormat = 6;
      fmt.extended = 1;
    }
  }
  if (p->intraPeriod > 100) p->intraPeriod = 100;
  if (p->intraPeriod == 0) p->intraPeriod = 1;
  if (p->bitRate == 0) p->bitRate = 100000;
  if (p->frameRate < 1) p->frameRate = 1;
  if (p->frameRate > 255) p->frameRate = 255;
  VideoEncoder* e = static_cast<VideoEncoder*>(AlignedAlloc(sizeof(VideoEncoder)));
  if (!e) return nullptr;
  // Zeroed pointers matter: if a later allocation fails, VideoEncoderDestroy frees what exists and
  // passes over the rest.
  std::memset(e, 0, sizeof(VideoEncoder));
  e->width = p->width;
  e->height = p->height;
  e->mbCols = (p->width + 15) / 16;
  e->mbRows = (p->height + 15) / 16;
  e->paddedWidth = 16 * e->mbCols;
  e->paddedHeight = 16 * e->mbRows;
  e->refStride = 16 * (e->mbCols + 2);
  e->refHeight = 16 * e->mbRows + 32;
  e->syntax = uint8_t(p->syntax);
  e->h263 = fmt;
  const int n = e->mbCols * e->mbRows;
  e->mbNumberBits = uint8_t(BitsFor(uint32_t(n - 1)));
  if (!Mpeg4(e) && n - 1 < 48) e->mbNumberBits = 6;
  e->fcode = 1;
  e->quant = e->previousQuant = 8;
  e->mvWeight = 64;
  e->intraPeriod = uint8_t(p->intraPeriod);
  // Makes the first picture intra, as there is nothing to predict from yet.
  e->sinceIntra = e->intraPeriod;
  e->frameRate = uint8_t(p->frameRate);
  e->bitRate = p->bitRate;
  e->quantMode = p->quantMode;
  e->spare = 2;
  e->halfSample = 1;
  e->packetsOff = 1;
  // Six blocks of 64 two-byte values make 768 bytes.
  e->coeff = static_cast<int16_t*>(AlignedAlloc(768));
  e->level = static_cast<int16_t*>(AlignedAlloc(768));
  e->dcLuma = static_cast<int16_t*>(AlignedAlloc(size_t(8 * n)));
  e->dcChroma[0] = static_cast<int16_t*>(AlignedAlloc(size_t(2 * n)));
  e->dcChroma[1] = static_cast<int16_t*>(AlignedAlloc(size_t(2 * n)));
  e->mb = static_cast<MacroblockInfo*>(AlignedAlloc(sizeof(MacroblockInfo) * size_t(n)));
  e->cache = static_cast<MotionCache*>(AlignedAlloc(sizeof(MotionCache)));
  const size_t reconBytes = size_t(e->refStride) * size_t(e->refHeight) * 3 / 2;
  e->recon[0] = static_cast<uint8_t*>(AlignedAlloc(reconBytes));
  e->recon[1] = static_cast<uint8_t*>(AlignedAlloc(reconBytes));
  bool ok = e->coeff && e->level && e->dcLuma && e->dcChroma[0] && e->dcChroma[1] && e->mb &&
            e->cache && e->recon[0] && e->recon[1];
  if (ok && (p->width % 16 || p->height % 16)) {
    e->sourceCopy = static_cast<uint8_t*>(
        AlignedAlloc(size_t(e->paddedWidth) * size_t(e->paddedHeight) * 3 / 2));
    ok = e->sourceCopy != nullptr;
  }
  if (!ok) {
    VideoEncoderDestroy(e);
    return nullptr;
  }
  std::memset(e->mb, 0, sizeof(MacroblockInfo) * size_t(n));
  std::memset(e->cache, 0, sizeof(MotionCache));
  std::memset(e->recon[0], 128, reconBytes);
  std::memset(e->recon[1], 128, reconBytes);
  e->frames.current = PlanesOf(e, e->recon[0]);
  e->frames.reference = PlanesOf(e, e->recon[1]);
  if (Mpeg4(e)) SetTicks(e);
  RateControlInit(e);
  return e;
}

int32_t VideoEncoderEncode(VideoEncoder* e, VideoEncoderFrame* frame) {
  if (!e || !frame || !frame->output || !frame->input) return VENC_ERR_ARG;
  e->packetsOff = e->maxPacketSize < 1 ? 1 : 0;
  // An intra picture resets sinceIntra to 0 and the end of this call makes it 1. A period of 30
  // thus gives one intra picture and 29 predicted ones; a period of 1 makes them all intra.
  const bool intra = e->intraPeriod > 0 && e->sinceIntra >= e->intraPeriod;
  e->codingType = intra ? 0 : 1;
  SetupSource(e, frame->input);
  // What a failed picture must leave as it was.
  const RateControl rc = e->rc;
  const uint8_t quant = e->quant, previousQuant = e->previousQuant, weight = e->mvWeight;
  const int32_t sinceIntra = e->sinceIntra;
  e->timeBefore = e->time;
  BitWriterStart(&e->writer, frame->output, frame->bytesWritten);
  const bool first = e->picturesCoded == 0;
  // picturesCoded grows only on success, so if the first picture fails the next attempt writes the
  // stream headers again.
  if (Mpeg4(e) && intra && first) WriteStreamHeaders(e);
  int result = intra ? CodeIntraPicture(e) : CodePredictedPicture(e);
  if (result >= 0) {
    if (Mpeg4(e))
      BitWriterStuffMpeg4(&e->writer);
    else
      BitWriterAlignZero(&e->writer);
  }
  const uint32_t bytes = BitWriterFinish(&e->writer);
  // Overflow is tested again because stuffing and the final flush come after the picture loop's
  // own test.
  if (result < 0 || e->writer.overflow) {
    e->rc = rc;
    e->quant = quant;
    e->previousQuant = previousQuant;
    e->mvWeight = weight;
    e->sinceIntra = sinceIntra;
    e->time = e->timeBefore;
    e->skipped = 0;
    frame->pictureType = -1;
    return VENC_ERR_PACKET;
  }
  frame->pictureType = result;
  frame->bytesWritten = bytes;
  // After a skipped picture the decoder still holds the old reference, so the buffers stay as they
  // are; a swap would predict from a picture it never received.
  if (e->skipped) {
    e->skipped = 0;
  } else {
    const Planes t = e->frames.current;
    e->frames.current = e->frames.reference;
    e->frames.reference = t;
  }
  e->sinceIntra += 1;
  e->picturesCoded += 1;
  return 0;
}

// Frame and bit rates are corrected through value, so the caller sees the rate in force. An
// unknown id changes nothing.
int32_t VideoEncoderSetParam(VideoEncoder* e, int32_t id, uint32_t* value) {
  if (!e || !value) return VENC_ERR_ARG;
  switch (id) {
    case VENC_PARAM_FRAME_RATE: {
      if (*value < 1) *value = 1;
      if (*value > 255) *value = 255;  // the context keeps one byte
      const uint32_t previous = e->frameRate;
      e->frameRate = uint8_t(*value);
      if (Mpeg4(e)) {
        if (e->picturesCoded == 0) {
          SetTicks(e);  // the layer header is not written yet
        } else {
          // The resolution is fixed by the layer header; a rate above it
          // would give 0 ticks and stop the clock.
          e->time.ticks = std::max(1, e->time.resolution / e->frameRate);
          int n = 1;
          while ((1 << n) < e->time.resolution) ++n;
          e->time.incrementBits = n;
        }
      }
      e->rc.intraTarget = int32_t(int64_t(e->rc.intraTarget) * (previous + 1) / e->frameRate);
      e->rc.interTarget = int32_t(int64_t(e->rc.interTarget) * (previous + 1) / e->frameRate);
      RateControlSetBudget(e, int32_t(e->bitRate), e->frameRate, e->intraPeriod);
      return 0;
    }
    case VENC_PARAM_BIT_RATE: {
      if (*value < 1) *value = 1000;
      // Never 0, since creation and this case both replace a zero rate, so the divisions below are
      // defined. Going from 100000 to 200000 doubles both targets.
      const uint32_t previous = e->bitRate;
      e->bitRate = *value;
      // 64-bit: a 32-bit product of a target and a bit rate wraps.
      e->rc.intraTarget = int32_t(int64_t(e->rc.intraTarget) * e->bitRate / previous);
      e->rc.interTarget = int32_t(int64_t(e->rc.interTarget) * e->bitRate / previous);
      RateControlSetBudget(e, int32_t(e->bitRate), e->frameRate, e->intraPeriod);
      return 0;
    }
    case VENC_PARAM_NOP: return 0;
    case VENC_PARAM_PACKET_SIZE:
      // In bytes. A value that is zero or negative as a signed number turns video packets off.
      e->maxPacketSize = int32_t(*value);
      e->packetsOff = e->maxPacketSize < 1 ? 1 : 0;
      return 0;
    case VENC_PARAM_SPARE: e->spare = uint8_t(*value); return 0;
    default: return VENC_ERR_PARAM;
  }
}

// Also the cleanup path of a failed creation. The encoder itself is freed last because it holds
// the other pointers.
int32_t VideoEncoderDestroy(VideoEncoder* e) {
  if (!e) return VENC_ERR_ARG;
  AlignedFree(e->coeff);
  AlignedFree(e->level);
  AlignedFree(e->dcLuma);
  AlignedFree(e->dcChroma[0]);
  AlignedFree(e->dcChroma[1]);
  AlignedFree(e->mb);
  AlignedFree(e->cache);
  AlignedFree(e->recon[0]);
  AlignedFree(e->recon[1]);
  AlignedFree(e->sourceCopy);
  AlignedFree(e);
  return 0;
}
