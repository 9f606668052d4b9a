// The encoder's context and the calls its parts share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "camera/venc.h"

// ---- bit writer --------------------------------------------------------
// Pending bits fill bitBuffer from the top and go out a 32-bit word at a
// time. Nothing is stored at or past start + capacity: bits beyond it set
// `overflow` and are dropped, so a picture that does not fit is detected
// after the fact without touching memory outside the buffer.
struct BitWriter {
  uint32_t bitBuffer;
  int32_t bitCount;
  uint32_t stored;  // bytes stored so far
  uint32_t capacity;
  uint8_t* start;
  bool overflow;
};

void BitWriterStart(BitWriter* w, uint8_t* buffer, uint32_t capacity);
void BitWriterPut(BitWriter* w, uint32_t value, int n);
inline void BitWriterPutBit(BitWriter* w, uint32_t bit) { BitWriterPut(w, bit & 1, 1); }
void BitWriterPutSigned(BitWriter* w, int32_t value, int n);
void BitWriterSkip(BitWriter* w, int n);
void BitWriterAlignMpeg4(BitWriter* w);
void BitWriterStuffMpeg4(BitWriter* w);
void BitWriterAlignZero(BitWriter* w);
int32_t BitWriterBits(const BitWriter* w);
uint32_t BitWriterFinish(BitWriter* w);

// ---- tables ------------------------------------------------------------
struct Vlc {
  uint16_t code;
  uint8_t bits;
};
// Run/level event tables: 102 codes, index by (last, run, level).
struct EventTable {
  const Vlc* codes;            // 102 entries: last 0 by run then level, then last 1
  const uint8_t* maxLevel[2];  // LMAX by run, 0 past the table
  const uint8_t* maxRun[2];    // RMAX by level
  int16_t start[2][64];        // index of (last, run, level 1), -1 when none
};
extern const EventTable kIntraEvents;  // MPEG-4 intra
extern const EventTable kInterEvents;  // MPEG-4 inter, also H.263 TCOEF
extern const uint8_t kZigzag[64];
extern const Vlc kMcbpcIntra[4];
extern const Vlc kMcbpcInter[3][4];  // type 0 inter, 2 inter4v, 3 intra -> rows 0,1,2
extern const Vlc kCbpy[16];
extern const Vlc kMvd[33];
extern const Vlc kDcLum[13];
extern const Vlc kDcChrom[13];
extern const uint8_t kMvBits[65];  // codeword length + sign by |difference|
int EventIndex(const EventTable& t, int last, int run, int level);  // -1 none
uint8_t DcScaler(int q, bool chroma);

// ---- context -----------------------------------------------------------
struct MotionVector {
  int16_t x, y;
};

// Motion search cache, one entry per vector (x + 32, y + 32): the four
// block SADs of its last evaluation and the stamps of the 16x16 and 8x8
// searches that made it. Each macroblock's 16x16 search takes the next
// stamp, its 8x8 searches of blocks 0-3 the four after it.
struct MotionCacheEntry {
  uint16_t block[4];
  uint16_t stamp16, stamp8;
};
struct MotionCache {
  MotionCacheEntry table[64 * 64];
  int32_t stamp;
};

struct MacroblockInfo {
  MotionVector mv[4];
  uint16_t blockCost[6];
  uint16_t bestCost;
  uint8_t mode;  // 0 inter, 2 inter4v, 3 intra, 5 not coded
  uint8_t cbp;
  MotionVector mvd[4];
};
static_assert(sizeof(MacroblockInfo) == 48);
constexpr uint8_t kModeInter = 0, kModeInter4v = 2, kModeIntra = 3, kModeNotCoded = 5;

struct Planes {
  uint8_t* y;
  uint8_t* cb;
  uint8_t* cr;
};

struct FrameSet {
  Planes current, reference, source;
  const uint8_t* sourceY;  // what the coders read (caller's or padded copy)
  const uint8_t* sourceCb;
  const uint8_t* sourceCr;
  int32_t sourceStride;  // luminance; chroma half
};

struct RateSlot {
  uint8_t quant;
  int32_t complexity, header, texture;
};

struct RateControl {
  int32_t bitRate, periodMinus1, frameRate, fullness, totalBits, bufferSize, gopPosition,
      bitsPerPicture, lastPictureBits;
  RateSlot intraHistory[6];
  uint8_t intraIndex, intraCount;
  float intraCoeff;
  RateSlot interHistory[6];
  uint8_t interIndex, interCount;
  float interCoeff;
  int32_t intraTarget, interTarget;
  float ratio;
};

struct VopTimeBase {
  int32_t resolution, ticks, incrementBits, previousSeconds, seconds;
  double running;
};

struct H263Format {
  uint8_t sourceFormat, extended, ufep, sliceStructured;
};

struct VideoEncoder {
  MacroblockInfo* mb;
  int16_t* coeff;  // 6 x 64
  int16_t* level;  // 6 x 64
  uint16_t zeroSad, mvCost;
  BitWriter writer;
  FrameSet frames;
  // Reconstructed DC per block of this picture (1024 when not intra here).
  int16_t* dcLuma;       // (2 cols) x (2 rows)
  int16_t* dcChroma[2];  // cols x rows
  int32_t paddedWidth, paddedHeight, mbCols, mbRows, refStride, refHeight, width, height;
  uint8_t lowFreqMask;
  uint8_t quant, previousQuant, fcode, codingType, frameRate;
  RateControl rc;
  uint32_t bitRate;
  int32_t headerBits, intraActivity, interSad, mvCostSum;
  int32_t picturesCoded;
  int32_t sinceIntra;
  uint8_t intraPeriod;
  uint8_t mvWeight, skipped, syntax, spare, halfSample, mbNumberBits;
  uint16_t packetFirstMb;
  int16_t packetsOff;
  int32_t maxPacketSize;
  VopTimeBase time;
  VopTimeBase timeBefore;            // at the start of the current picture
  int32_t vopMtbOnes, vopIncrement;  // the current VOP header's time
  int16_t dcLevels[6];               // intra DC levels before prediction
  int32_t packetStartBits;
  H263Format h263;
  uint32_t quantMode;
  MotionCache* cache;
  uint16_t zeroQuarter[4];  // the zero vector's block SADs
  uint16_t blockSad[4];     // this macroblock's 8x8 search results so far
  // Allocations (aligned blocks).
  uint8_t* recon[2];
  uint8_t* sourceCopy;
};

// Memory: 16-byte aligned blocks from the C heap through SysMemAlloc with
// no pool; the advance sits in the byte before the block.
void* AlignedAlloc(size_t bytes);
void AlignedFree(void* block);

// ---- parts -------------------------------------------------------------
// Headers (encoder.cpp).
void WritePictureHeader(VideoEncoder* e, bool advanceTime);
void WriteSkippedPicture(VideoEncoder* e);
// Macroblock layer (syntax.cpp).
void WriteMacroblockMpeg4(VideoEncoder* e, MacroblockInfo* m);
void WriteMacroblockH263(VideoEncoder* e, MacroblockInfo* m);
void WriteEvent(BitWriter* w, const EventTable& t, int last, int run, int level);
void WriteEventH263(BitWriter* w, int last, int run, int level);
// Transform (transform.cpp).
void ForwardDct(const int16_t* in, int16_t* out);
void InverseDct(int16_t* block);
void CodeIntraMacroblock(VideoEncoder* e, int mbx, int mby);
void CompensateMacroblock(VideoEncoder* e, int mbx, int mby);
void CodeInterResidual(VideoEncoder* e, int mbx, int mby);
void CopyMacroblock(VideoEncoder* e, int mbx, int mby);
void ExtendReferenceBorders(VideoEncoder* e, uint8_t* y, uint8_t* cb, uint8_t* cr);
int InterLevel(int c, int q);
int InverseQuant(int level, int q);
void ResetDcPredictors(VideoEncoder* e);
void PredictIntraDc(VideoEncoder* e, int mbx, int mby);
// Motion (motion.cpp).
int32_t MacroblockActivity(const uint8_t* source, int32_t stride);
int32_t DecideMacroblocks(VideoEncoder* e);
MotionVector PredictVector(const VideoEncoder* e, int mbx, int mby, int block);
struct MotionSearch16 {
  uint16_t stamp;
  MotionVector vector, difference;
  int sad, motionCost;
  int blocks[4];       // the chosen vector's block SADs
  int quarterBest[4];  // the lowest block SADs seen, and where
  MotionVector quarterVector[4];
  int evaluations;  // SAD kernels run (the zero vector's is the decision's)
};
struct MotionSearch8 {
  MotionVector vector, difference;
  int sad, motionCost, evaluations;
};
// The cost the neighbourhood makes likely for a macroblock's 16x16 search.
int32_t ExpectedCost16(const VideoEncoder* e, int mbx, int mby);
// Needs zeroSad and zeroQuarter of the macroblock; lambda = weight x Q.
int32_t Search16x16(VideoEncoder* e, int mbx, int mby, int lambda, MotionSearch16* out);
// MPEG-4 four-vector search of one block from the 16x16 result; the
// earlier blocks' vectors in the macroblock's record and blockSad.
int32_t Search8x8(VideoEncoder* e, int mbx, int mby, int block, int lambda,
                  const MotionSearch16& start, MotionSearch8* out);
// Four vectors when they beat the 16x16 result (or one 8x8 vector for all
// four blocks: 16x16 with it); the record stays as it was otherwise.
bool TryFourVectors(VideoEncoder* e, MacroblockInfo& m, int mbx, int mby, const MotionSearch16& s16,
                    int lambda);
// Rate control (ratecontrol.cpp).
void RateControlInit(VideoEncoder* e);
void RateControlSetBudget(VideoEncoder* e, int32_t bitRate, int32_t frameRate, int32_t intraPeriod);
int RateControlIntraQuant(VideoEncoder* e);
int RateControlInterQuant(VideoEncoder* e);
void RateControlUpdate(VideoEncoder* e);
