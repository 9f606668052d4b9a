// Insides of the AAC encoder: the per-stream core state, the per-channel
// coding records and the steps of one frame, each in its own source file.
#pragma once

#include <cstdint>

#include "aacfixed.h"

namespace voxaac {

constexpr int32_t kMaxBands = 15;
constexpr int32_t kCodeWordCapacity = 5120;  // entries per channel list
constexpr int32_t kEightShortSequence = 2;
constexpr int32_t kMaxAdtsFrame = 8191;  // the 13-bit frame_length field

struct BandRow {
  int32_t rate;
  int32_t bands;
  int32_t width[kMaxBands];
};

struct ChannelCoding {
  int32_t windowShape;
  int32_t windowShapePrev;
  int32_t windowSequence;
  int32_t nextWindowSequence;
  int32_t globalGain;
  int32_t scaleFactor[kMaxBands];
  int32_t windowGroups;
  int32_t groupLength[8];
  int32_t maxSfb;
  int32_t numBands;
  int32_t bandOffset[kMaxBands + 1];
  int64_t meanEnergy;
  int32_t activeLines;
  int32_t codeWordCount;
  int32_t codebook[kMaxBands];
  int32_t* codeWord;
  int32_t* codeLength;
  int32_t tnsPresent;
  int32_t predictionPresent;
};

struct ChannelElementInfo {
  int32_t tag;
  int32_t present;
  int32_t firstOfPair;
  int32_t partner;
  int32_t commonWindow;
  int32_t inPair;
  int32_t lfe;
  int32_t msMaskMode;
  int32_t msFlag[kMaxBands];
};

struct AacCoreState {
  int32_t channels;
  int32_t sampleRate;
  int32_t rateIndex;
  int32_t frameLength;
  const BandRow* rateRow;
  int16_t* staged[2];    // this frame's 1024 samples per channel (work buffer)
  int16_t* overlap[2];   // previous frame's 1024 samples
  int32_t* spectrum[2];  // 2048 values: eight windows and the overhang
  int32_t shortLines;
  ChannelCoding coding[2];
  ChannelElementInfo element[2];
  int32_t mpegId;
  int32_t objectType;
  int32_t bandwidth;
  int32_t quality;
  int32_t outputFormat;
  int32_t channelMap[64];
};

struct BitSink {
  uint8_t* bytes;
  int32_t bits;
  int32_t capacity;  // bytes
};

// Scratch of one channel's quantisation, carved from the work buffer.
struct QuantScratch {
  int32_t* power;   // 1024
  int32_t* quant;   // 1024
  int32_t* scaled;  // 1024, Q18
  FxValue* target;  // kMaxBands
};

// ---- rates and band table (aacfilterbank.cpp) ------------------------------
extern const BandRow kAacBandTable[12];
const BandRow* AacBandRow(int32_t sampleRate);
int32_t AacIsSupportedRate(int32_t sampleRate);  // 0 or -1
int32_t AacRateIndex(int32_t sampleRate);
int32_t ShortLines(int32_t bandwidth, int32_t sampleRate);

// ---- filterbank ------------------------------------------------------------
void ComplexFft(int32_t* data, int32_t n);
void Mdct256(int32_t* values, int32_t* fftScratch);
void ShortBlockAnalysis(const int16_t* current, int16_t* overlap, int32_t* spectrum,
                        int32_t* fftScratch);
void InterleaveShortWindows(ChannelCoding* coding, const BandRow* row, int32_t* spectrum,
                            int32_t* scratch);

// ---- band targets ----------------------------------------------------------
void ChannelEnergy(ChannelCoding* coding, const int32_t* spectrum);
void ComputeBandTargets(const ChannelCoding* coding, const int32_t* spectrum, FxValue* target,
                        int32_t quality);
int32_t QualityConstantK(int32_t quality);

// The place-dependent terms of band i's target, from the channel's active
// lines A and the band F holding its last line: share (F - i)/F and rho =
// (A - o_i)/A in Q31, the power's exponent gamma = 0.3 + 0.1 share in Q31
// and rho^3 in Q30. Both quotients are products with FxRecip of the
// divisor, which fixes their last bits.
struct BandShape {
  int32_t share;
  int32_t gamma;
  int32_t rho;
  int32_t rho3;
};
struct ShapeScales {
  int32_t activeLines;
  int32_t lastBand;
  FxValue inverseA;
  FxValue inverseF;  // unused when lastBand is 0
};
ShapeScales MakeShapeScales(int32_t activeLines, int32_t lastBand);
BandShape ComputeBandShape(const ShapeScales& scales, int32_t bandStart, int32_t band);

// ---- quantisation ----------------------------------------------------------
void QuantizeChannel(ChannelCoding* coding, const int32_t* spectrum, int32_t quality,
                     const QuantScratch& scratch);
void QuantizeBands(ChannelCoding* coding, const int32_t* power, int32_t* quant,
                   const FxValue* target, int32_t* scaled);
int32_t PowerOf(int32_t value);
// The band's first exponent: -floor((16/3) log2 peak), log2 from six bits.
int32_t StartExponent(int32_t peak);
// q = round(|v|^(3/4) 2^(3E/16)) with v's sign, magnitudes clamped to 8191.
void RequantizeBand(const int32_t* spectrum, int32_t* q, int32_t n, int32_t e);
// Requantises every coded band `steps` scale-factor steps coarser and
// rebuilds the code words; false when nothing is left to coarsen.
bool CoarsenChannel(ChannelCoding* coding, const int32_t* spectrum, int32_t steps,
                    const QuantScratch& scratch);

// ---- mid/side --------------------------------------------------------------
void MidSideDecide(ChannelCoding* coding, ChannelElementInfo* element, int32_t* left,
                   int32_t* right, int32_t enable);
void MidSideBands(int32_t bands, const int32_t* offset, int32_t* left, int32_t* right,
                  int32_t* flagsLeft, int32_t* flagsRight);

// ---- noiseless coding ------------------------------------------------------
struct CodeChoice {
  int32_t bits;
  int32_t codebook;
};
int32_t SelectCodebooks(ChannelCoding* coding, const int32_t* quant, CodeChoice* choice);
int32_t CountCodebookBits(int32_t codebook, const int32_t* values, int32_t width, int32_t start);
int32_t HuffmanCodeBand(ChannelCoding* coding, int32_t codebook, const int32_t* values,
                        int32_t width);
int32_t EscapeCode(int32_t magnitude, int32_t* length);
int32_t WriteSectionData(const ChannelCoding* coding, BitSink* sink, bool write);
int32_t WriteScaleFactors(const ChannelCoding* coding, BitSink* sink, bool write);

// ---- bitstream -------------------------------------------------------------
void PutBits(BitSink* sink, uint32_t value, int32_t count);
int32_t ScaleFactorGrouping(const ChannelCoding* coding);
int32_t WriteIcsInfo(const ChannelCoding* coding, BitSink* sink, bool write);
int32_t WriteTnsData(const ChannelCoding* coding, BitSink* sink, bool write);
int32_t WriteChannelStream(const ChannelCoding* coding, BitSink* sink, bool commonWindow,
                           bool write);
int32_t WriteSingleChannel(const ChannelCoding* coding, const ChannelElementInfo* element,
                           BitSink* sink, int32_t objectType, bool write);
int32_t WriteChannelPair(const ChannelCoding* first, const ChannelCoding* partner,
                         const ChannelElementInfo* element, BitSink* sink, int32_t objectType,
                         bool write);
int32_t WriteAdtsHeader(const AacCoreState* core, BitSink* sink);
int32_t CountFrameBits(AacCoreState* core, int32_t channels);
int32_t WriteFrame(AacCoreState* core, BitSink* sink, int32_t channels);

}  // namespace voxaac
