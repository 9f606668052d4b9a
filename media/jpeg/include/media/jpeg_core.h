// Records of the media suite's baseline JPEG encoder and decoder cores:
// the constant tables (Annex K of ITU-T T.81), the encoder and decoder
// contexts with their stream writer, input stream, Huffman tables, entropy
// states and MCU cursor, and the routine slot types. The operations are in
// media/jpeg_encoder.h, media/jpeg_decoder.h and media/jpeg_idct.h.
//
// Contexts are plain records: the owning core allocates one zero-filled
// block, fills the fields these headers name and calls the operations on
// one thread at a time. Nothing here allocates except JpegMcuCursorCreate.
// Coefficient blocks are 64 int16 in natural (row-major) order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/sysfile.h"

// Status codes beside media/sys.h's.
constexpr int32_t kJpegReadFailed = 4102;
constexpr int32_t kJpegWriteFailed = 4103;

// ---- constant tables ------------------------------------------------------

// Zigzag position k (0..63) to natural index; entries 64..79 hold 63 so a
// run past the end of a corrupt block stays inside it.
extern const uint8_t JpegNaturalOrder[80];
// Annex K tables K.1 (luminance) and K.2 (chrominance), natural order.
extern const int32_t JpegStdLumaQuant[64];
extern const int32_t JpegStdChromaQuant[64];
// Annex K tables K.3 to K.6: 17 count bytes (entry 0 unused) then symbols.
extern const uint8_t JpegStdDcLumaBits[17];
extern const uint8_t JpegStdDcLumaSymbols[12];
extern const uint8_t JpegStdDcChromaBits[17];
extern const uint8_t JpegStdDcChromaSymbols[12];
extern const uint8_t JpegStdAcLumaBits[17];
extern const uint8_t JpegStdAcLumaSymbols[162];
extern const uint8_t JpegStdAcChromaBits[17];
extern const uint8_t JpegStdAcChromaSymbols[162];
// 16384 x a(u) x a(v), a(0) = 1, a(k) = sqrt(2) cos(k pi / 16): the scale
// factors of the AAN DCT, folded into divisors and fast IDCT multipliers.
extern const int32_t JpegAanScales[64];
// Entry d = floor(2^32 / d) for d = 2..kJpegReciprocalEntries - 1; entries
// 0 and 1 hold 2^32 - 1. Covers every divisor quantisers 1..255 can give
// (at most 3925).
constexpr int32_t kJpegReciprocalEntries = 4096;
extern const uint32_t JpegReciprocalTable[kJpegReciprocalEntries];
// Index x & 1023 of a descaled IDCT result: v = x (below 512) or x - 1024,
// v + 128 clamped to 0..255.
extern const uint8_t JpegRangeLimit[1024];
// 2^(s-1) and 1 - 2^s for s = 0..15 (the Huffman value extension).
extern const int32_t JpegExtendTest[16];
extern const int32_t JpegExtendOffset[16];

// ---- tables shared by both cores --------------------------------------------

struct JpegQuantTable {
  int32_t values[64];  // natural order, 1..255
  int32_t written;
};

struct JpegQuantTableSet {
  int32_t capacity;  // 4
  int32_t count;
  JpegQuantTable* tables[4];
  JpegQuantTable storage[4];
};

struct JpegHuffTable {
  uint8_t bits[17];  // counts of code lengths 1..16 (entry 0 unused)
  uint8_t symbols[256];
  int32_t written;
};

struct JpegHuffTableSet {
  int32_t capacity;  // 2
  int32_t count;
  JpegHuffTable* tables[2];
  JpegHuffTable storage[2];
};

// Points the set's table pointers at its own storage (capacity 4 or 2).
void JpegQuantTableSetInit(JpegQuantTableSet* set);
void JpegHuffTableSetInit(JpegHuffTableSet* set);

// ---- encoder ----------------------------------------------------------------

constexpr int32_t kJpegWriterBufferSize = 4096;
// The fast block coder runs only with this many bytes free: one block codes
// to at most about 424 bytes (27 DC bits, 63 x 26 AC bits, each byte
// possibly stuffed).
constexpr int32_t kJpegEncFastMargin = 512;

struct JpegStreamWriter {
  SysFile* file;
  int32_t flushed;  // bytes written to the file so far
  uint8_t* next;
  int32_t free;  // kJpegWriterBufferSize - (next - bufferStart)
  uint8_t* bufferStart;
  uint8_t buffer[kJpegWriterBufferSize];
};

struct JpegHuffEncTable {
  uint16_t code[256];  // right-aligned
  uint8_t size[256];   // 1..16, 0: no code
};

struct JpegEncEntropyState {
  uint32_t pending;  // low pendingCount bits not yet stored
  int32_t pendingCount;
  int32_t lastDc[3];
  JpegHuffEncTable* dcTable[2];
  JpegHuffEncTable* acTable[2];
  JpegHuffEncTable storage[4];  // DC 0, AC 0, DC 1, AC 1
};

struct JpegBitWriterState {
  uint8_t* next;
  int32_t free;
  uint32_t pending;
  int32_t pendingCount;
};

struct JpegEncComponent {
  int32_t id;  // 1, 2, 3
  int32_t hSampling, vSampling;
  int32_t quantIndex;
  int32_t dcIndex, acIndex;
};

// An APP1 segment laid out by the caller. Nothing in this system fills it;
// mainRequired only has to be nonzero.
struct JpegExifSegment {
  int32_t present;
  const uint8_t* mainData;  // its first two bytes (a length) are not copied
  int32_t mainRequired;
  int32_t appendixAOn;
  const uint8_t* appendixA;
  int32_t appendixASize;
  int32_t appendixBOn;
  int32_t appendixBEnabled;
  const uint8_t* appendixB;
  int32_t appendixBSize;
  int32_t totalLength;  // the APP1 length field, counting itself
};

struct JpegEncContext;

using JpegEncodeBlockFn = int32_t (*)(JpegStreamWriter* writer, JpegBitWriterState* state,
                                      const int16_t* block, int32_t lastDc,
                                      const JpegHuffEncTable* dc, const JpegHuffEncTable* ac);
using JpegEncodeMcuFn = int32_t (*)(JpegEncContext* context, const int16_t* blocks);
using JpegFdctFn = void (*)(const int32_t* divisors, const uint8_t* samples, int16_t* block,
                            int32_t rowStep);
using JpegGatherFn = int32_t (*)(JpegEncContext* context, uint8_t* area, const uint8_t* const* rows,
                                 int32_t rowCount, int32_t groupCount);
// The core's planar driver: one MCU straight from the planes.
using JpegPlanarMcuFn = int32_t (*)(JpegEncContext* context, const uint8_t* const* planes,
                                    const int32_t* pitches, int32_t mcuColumn, int32_t mcuRow);

// Colour types of the encoder and the input kinds of the YCbCr type.
constexpr int32_t kJpegColourGrey = 1;
constexpr int32_t kJpegColourYCbCr = 4;
constexpr int32_t kJpegKind420 = 1;      // planar, luma 2x2
constexpr int32_t kJpegKind422 = 2;      // planar, luma 2x1
constexpr int32_t kJpegKind440 = 3;      // luma 1x2
constexpr int32_t kJpegKind444 = 4;      // luma 1x1
constexpr int32_t kJpegKindCbYCrY = 13;  // interleaved Cb Y Cr Y
constexpr int32_t kJpegKindYCbYCr = 14;  // interleaved Y Cb Y Cr
constexpr int32_t kJpegKindCrYCbY = 15;  // interleaved Cr Y1 Cb Y0

struct JpegEncContext {
  int32_t width, height;
  int32_t widthDeferred, heightDeferred;
  int32_t widthFieldOffset, heightFieldOffset;  // output offsets of the SOF fields
  int32_t colourType;                           // kJpegColour*
  int32_t inputKind;                            // kJpegKind* (YCbCr)
  int32_t quality;
  int32_t componentCount;  // 1 or 3
  int32_t blocksInMcu;     // 1..6
  int32_t mcuMembership[6];
  int32_t maxHSampling, maxVSampling;
  JpegEncComponent components[3];
  int32_t writeJfif;
  uint8_t jfifMajor, jfifMinor, densityUnits;
  uint16_t xDensity, yDensity;
  JpegExifSegment exif;
  int32_t headersWritten;

  JpegStreamWriter writer;
  JpegQuantTableSet quantTables;
  JpegHuffTableSet dcTables, acTables;
  JpegEncEntropyState entropy;
  int32_t divisors[4][64];
  int16_t blocks[6][64];
  alignas(8) uint8_t samples[6 * 64];

  JpegEncodeBlockFn encodeBlockFast;
  JpegEncodeBlockFn encodeBlockBounded;
  JpegEncodeMcuFn encodeMcu;
  JpegFdctFn fdct;
  JpegGatherFn gatherSamples;
  JpegPlanarMcuFn planarMcu;
};

// ---- decoder ----------------------------------------------------------------

constexpr int32_t kJpegInputMinCapacity = 4096;
// Block decoding takes the fast path only with this many bytes left (the
// longest block of a sound file is about 424 bytes with stuffing).
constexpr int32_t kJpegDecFastMargin = 512;
// Bytes kept before the cursor's position inside the buffer: the step back
// over read-ahead can cover 18 (eight bit-buffer bytes, each stuffed, and a
// two-byte marker) and the fill bytes before a marker.
constexpr int32_t kJpegStepBackMargin = 32;

struct JpegInputStream {
  SysFile* file;
  int32_t fileSize;      // at least 1
  int32_t bufferOffset;  // file offset of buffer[0]
  int32_t endOffset;     // file offset after the last buffered byte (the file position)
  int32_t capacity;      // requested size rounded up to 4, at least 4096
  uint8_t* buffer;       // capacity bytes, provided by the record's owner
  const uint8_t* next;
  int32_t left;
};

// The buffer bytes JpegInputStreamInit expects behind `buffer`.
int32_t JpegInputStreamCapacity(int32_t requested);

constexpr int32_t kJpegLookFullBits = 11;
constexpr int32_t kJpegAcRunBits = 10;

// A block's whole AC part when it lies within the next kJpegAcRunBits
// bits: at most two coefficients (zigzag positions, 0 for none, with their
// values) and the bits up to and with its end of block. Length 0: the bits
// hold no such run (the codes are taken one by one).
struct JpegAcRun {
  uint8_t length;
  uint8_t position[2];
  uint8_t unused;
  int16_t value[2];
};

struct JpegHuffDecTable {
  int32_t maxCode[18];    // lengths 1..17; -1 none; [17] = 0xFFFFF
  int32_t valOffset[17];  // lengths 1..16
  const JpegHuffTable* source;
  uint8_t lookLength[256];  // 0: code longer than 8 bits
  uint8_t lookSymbol[256];
  // By the next 9 bits: symbol << 4 | code length plus the symbol's value
  // bits, for codes whose value fits in those 9 bits; 0 otherwise.
  uint16_t lookCombined[512];
  // By the next 11 bits, for codes of up to 11 bits: run << 12 | size << 8
  // | code length plus size (the bits the code and its value take); 0 for
  // longer codes. The fast decoder's one look-up a coefficient.
  uint16_t lookFull[1 << kJpegLookFullBits];
  // AC tables only, by the next kJpegAcRunBits bits at a block's first AC
  // code: most blocks of a photo end there, in one look-up.
  JpegAcRun runs[1 << kJpegAcRunBits];
};

struct JpegDecEntropyState {
  int32_t insufficient;  // the scan's data has ended
  uint32_t savedBits;
  int32_t savedCount;
  int32_t lastDc[3];
  int32_t restartsToGo;
  JpegHuffDecTable* dcTable[2];
  JpegHuffDecTable* acTable[2];
  const JpegHuffDecTable* blockDcTable[6];
  const JpegHuffDecTable* blockAcTable[6];
  int32_t dcNeeded[6];
  int32_t acNeeded[6];
  int32_t nextBitPos;
  int32_t restartNumber;        // the restart marker expected next (0..7)
  JpegHuffDecTable storage[4];  // DC 0, AC 0, DC 1, AC 1
};

struct JpegDecContext;

// Working bit reader: the low `count` bits of `buffer` are unread, most
// significant first. `phantom` of them are zeros added after a marker.
struct JpegBitReader {
  const uint8_t* next;
  int32_t left;
  uint64_t buffer;
  int32_t count;
  JpegDecContext* context;
  int32_t phantom;
};

struct JpegMcuCursor {
  int32_t scanOffset;  // file offset of the first coded byte
  int32_t mcusPerRow, mcuRows;
  int32_t capacity;  // checkpoint entries (below 2: no table)
  int32_t interval;  // MCUs between checkpoints
  int32_t componentCount;
  int32_t nextMcu;
  int32_t bitPos;  // where MCU nextMcu starts
  int32_t dc[3];
  int32_t checkpointCount;  // besides entry 0
  int32_t* checkpointPos;
  int16_t* checkpointDc[3];
  // MCUs read in order go on from the last one's reader, unseeked; while
  // `running`, bitPos is brought up to date only when it is needed.
  int32_t running;
  JpegBitReader run;
};

struct JpegScanComponent {
  int32_t id;
  int32_t hSampling, vSampling;
  int32_t quantIndex;
  int32_t dcIndex, acIndex;
};

using JpegDecodeAcFn = int32_t (*)(JpegBitReader* reader, const JpegHuffDecTable* table,
                                   int16_t* block, int32_t end);
using JpegDecodeMcuFn = int32_t (*)(JpegBitReader* reader, int16_t* blocks);
using JpegDecodeMcuTrackedFn = int32_t (*)(JpegDecContext* context, void* unused, int16_t* blocks);
using JpegCursorDecodeFn = int32_t (*)(JpegDecContext* context, int16_t* blocks, int32_t mcu,
                                       int32_t record);
using JpegDivModFn = int32_t (*)(int32_t a, int32_t b, int32_t* quotient);
using JpegSeekBitFn = int32_t (*)(JpegInputStream* stream, int32_t bitPos);
using JpegRefillFn = int32_t (*)(JpegInputStream* stream);
using JpegRestartFn = int32_t (*)(JpegDecContext* context);
using JpegFillBitsFn = int32_t (*)(JpegBitReader* reader, uint32_t buffer, int32_t count,
                                   int32_t needed);
using JpegDecodeSlowFn = int32_t (*)(JpegBitReader* reader, uint32_t buffer, int32_t count,
                                     const JpegHuffDecTable* table, int32_t minLength);
using JpegIdctFn = int32_t (*)(const int32_t* multipliers, int16_t* block, uint8_t* destination,
                               int32_t stride);

struct JpegDecContext {
  JpegInputStream input;
  JpegQuantTableSet quantTables;
  JpegHuffTableSet dcTables, acTables;
  JpegDecEntropyState entropy;
  JpegMcuCursor* cursor;

  int32_t width, height;
  int32_t maxHSampling, maxVSampling;
  int32_t restartInterval;
  int32_t unreadMarker;  // marker met inside the coded data, 0 none
  int32_t scanComponentCount;
  JpegScanComponent scanComponents[3];
  int32_t blocksInMcu;
  int32_t mcuMembership[6];
  int32_t coefLimit;  // last stored zigzag position: 63, 24, 4 or 0
  int32_t mcuColumn, mcuRow;
  int32_t endMcu;          // first MCU beyond the coded data, -1 unknown
  int32_t scaleH, scaleV;  // 1, 2, 4, 8
  int16_t blocks[6][64];
  int32_t multipliers[3][64];

  JpegDecodeAcFn decodeAcFast;
  JpegDecodeMcuTrackedFn decodeMcuTracked;
  JpegDecodeAcFn decodeAcBounded;
  JpegDecodeMcuFn decodeMcu;
  JpegCursorDecodeFn cursorDecodeMcu;
  JpegDivModFn divMod;
  JpegSeekBitFn seekBitBack;
  JpegRefillFn refill;
  JpegSeekBitFn seekBit;
  JpegRestartFn processRestart;
  JpegFillBitsFn fillBits;
  JpegDecodeSlowFn decodeSlow;
  JpegIdctFn idct;
};
