// Thin driver over the JPEG pieces for tests, the fuzz target and the
// benchmark: the least of an encoder core (context set-up, quality tables,
// planar and interleaved MCU loops, close with deferred size) and of a
// decoder core (marker parsing through the input stream, cursor, MCU
// decoding by position, inverse DCT into component planes). Not product
// code: the JPEG decoder and encoder components own these steps.
#pragma once

#include <cstdint>
#include <vector>

#include "media/jpeg_core.h"

// ---- encoding -------------------------------------------------------------------

struct JpegDriverEncodeParams {
  int32_t width = 0, height = 0;
  int32_t quality = 85;
  int32_t kind = 1;                 // 0 grey, 1 4:2:0, 2 4:2:2, 3 4:4:0, 4 4:4:4, 13-15 interleaved
  bool deferSize = false;           // open with size 0, patch SOF at the end
  const uint8_t* header = nullptr;  // bytes written after SOI in place of APP0
  int32_t headerLength = 0;
};

// Planar input: planes cover whole MCUs (the caller pads). Interleaved
// input (kinds 13-15): planes[0] holds rows of 4-byte groups, pitches[0]
// apart. 0, 4103 on a write failure, 3 for an unknown kind, 1 coding error.
int32_t JpegDriverEncode(SysFile* out, const JpegDriverEncodeParams& params,
                         const uint8_t* const* planes, const int32_t* pitches);
// The same into a byte vector (through a growable memory stream).
int32_t JpegDriverEncodeToBytes(std::vector<uint8_t>* bytes, const JpegDriverEncodeParams& params,
                                const uint8_t* const* planes, const int32_t* pitches);
// Encoder context set up as the core does (writer on `out`), or null.
JpegEncContext* JpegDriverEncoderOpen(SysFile* out, const JpegDriverEncodeParams& params);
void JpegDriverEncoderFree(JpegEncContext* context);

// ---- decoding -------------------------------------------------------------------

struct JpegDriverImage {
  int32_t width = 0, height = 0;  // of the picture
  int32_t components = 0;
  int32_t compWidth[3] = {}, compHeight[3] = {};  // visible samples at the scale
  int32_t pitch[3] = {};
  std::vector<uint8_t> plane[3];  // padded to whole MCUs
  int32_t endMcu = -1;
};

struct JpegDriverDecoder;

// Parses up to the scan and creates the cursor (budget as in
// JpegMcuCursorCreate). 0, 4102 on a read error or refused table, 3 for an
// unsupported frame (progressive, 12-bit, more than six blocks per MCU).
int32_t JpegDriverDecoderOpen(SysFile* file, int32_t bufferSize, int32_t budget,
                              JpegDriverDecoder** out);
JpegDecContext* JpegDriverContext(JpegDriverDecoder* decoder);
void JpegDriverDecoderClose(JpegDriverDecoder* decoder);
// Sets the scale (1, 2, 4, 8) and the IDCT, builds the multipliers and sizes
// the image planes.
void JpegDriverSetScale(JpegDriverDecoder* decoder, int32_t scale, bool accurate,
                        JpegDriverImage* image);
// One MCU into the image: 0 or 4102.
int32_t JpegDriverDecodeMcu(JpegDriverDecoder* decoder, int32_t column, int32_t row,
                            JpegDriverImage* image);
// Every MCU, in raster order or in `order` (MCU numbers): 0 or 4102.
int32_t JpegDriverDecodeAll(JpegDriverDecoder* decoder, JpegDriverImage* image,
                            const std::vector<int32_t>& order = {});
// Open, scale, decode all and close over a byte buffer.
int32_t JpegDriverDecodeBytes(const std::vector<uint8_t>& bytes, int32_t scale, bool accurate,
                              JpegDriverImage* image, int32_t bufferSize = 4096,
                              int32_t budget = -1);
// MCU grid of an open decoder.
void JpegDriverGrid(JpegDriverDecoder* decoder, int32_t* mcusPerRow, int32_t* mcuRows);
