// The baseline JPEG encoder's pieces below its core: the 4096-byte stream
// writer, the marker segment writers and header sequence, the Annex K
// Huffman tables, block and MCU Huffman coding with byte stuffing, the
// final bit flush; the AAN forward DCT fused with quantisation and the
// gathering of interleaved YCbCr rows into 8x8 sample blocks.
//
// Output: one sequential, Huffman-coded, 8-bit scan, all components
// interleaved; no restart intervals, no optimised tables. The encoder core
// fills the context (media/jpeg_core.h) and calls, in order: writer init
// and entropy init at creation; JpegEncSetStdHuffTables once the layout is
// set; JpegWriteHeaders on the first encode call; JpegEncodeMcu per MCU in
// raster order; at close JpegEncFlushBits, JpegWriteEoi (when headers were
// written), JpegStreamWriterFinish and, for a deferred size, a seek to the
// SOF field offsets recorded here.
#pragma once

#include <cstdint>

#include "media/jpeg_core.h"

// ---- stream writer ----------------------------------------------------------

void JpegStreamWriterInit(JpegStreamWriter* writer, SysFile* file);
// Writes the whole buffer: 0; 4103 short write (buffer kept); 2 null writer.
int32_t JpegStreamWriterFlush(JpegStreamWriter* writer);
// Writes what is buffered: 1, or 0 for a short write or null writer.
int32_t JpegStreamWriterFinish(JpegStreamWriter* writer);
// The output offset of the next byte.
int32_t JpegStreamWriterOffset(const JpegStreamWriter* writer);

// ---- segments (1 written, 0 failed) -----------------------------------------

int32_t JpegPutMarker(JpegEncContext* context, int32_t code);
int32_t JpegPutU16(JpegEncContext* context, int32_t value);
int32_t JpegPutBytes(JpegEncContext* context, const uint8_t* data, int32_t count);
// Each writes its table once (the `written` flag); 0 for a missing table.
int32_t JpegWriteDqt(JpegEncContext* context, int32_t index);
int32_t JpegWriteDht(JpegEncContext* context, int32_t index, int32_t acClass);
int32_t JpegWriteApp0(JpegEncContext* context);
// 1 also when no segment is present; 0 for a bad descriptor.
int32_t JpegWriteApp1(JpegEncContext* context);
// Records widthFieldOffset / heightFieldOffset for deferred sizes.
int32_t JpegWriteSof(JpegEncContext* context, int32_t markerCode);
int32_t JpegWriteSos(JpegEncContext* context);
// SOI, then the caller's header bytes in place of APP0/APP1 (or APP0, and
// APP1 when present), DQTs, SOF0, DHTs, SOS. 0; 2 null context; 4103.
int32_t JpegWriteHeaders(JpegEncContext* context, const uint8_t* header, int32_t length);
// 0, or 4103.
int32_t JpegWriteEoi(JpegEncContext* context);

// ---- Huffman tables and coding ----------------------------------------------

void JpegEncInitEntropyState(JpegEncEntropyState* state);
// dcClass 1 DC, 0 AC. Refuses (silently) counts summing to 0 or above 256.
void JpegEncAddHuffTable(JpegEncContext* context, int32_t dcClass, int32_t index,
                         const uint8_t* bits, const uint8_t* symbols);
// 1, or 0 for a bad table or index.
int32_t JpegEncDeriveHuffTable(JpegEncContext* context, int32_t dcClass, int32_t index,
                               JpegHuffEncTable* destination);
// K.3 DC 0, K.5 AC 0, K.4 DC 1, K.6 AC 1; derived for the components.
int32_t JpegEncSetStdHuffTables(JpegEncContext* context);
// Bounded: 0 ok, 1 coding error (nothing stored), 4103 flush failure.
// Fast (the writer is not used; the caller guarantees kJpegEncFastMargin
// free bytes): 1 ok, 0 error.
int32_t JpegEncodeBlockBounded(JpegStreamWriter* writer, JpegBitWriterState* state,
                               const int16_t* block, int32_t lastDc, const JpegHuffEncTable* dc,
                               const JpegHuffEncTable* ac);
int32_t JpegEncodeBlockFast(JpegStreamWriter* writer, JpegBitWriterState* state,
                            const int16_t* block, int32_t lastDc, const JpegHuffEncTable* dc,
                            const JpegHuffEncTable* ac);
// Codes blocksInMcu blocks lying 64 apart: 1, or 0 with nothing kept.
int32_t JpegEncodeMcu(JpegEncContext* context, const int16_t* blocks);
// Seven 1-bits, complete bytes stored: 0, or 4103.
int32_t JpegEncFlushBits(JpegEncContext* context);

// ---- forward DCT and gathering ----------------------------------------------

// AAN forward DCT of the 8x8 samples (rows rowStep apart) and quantisation
// with the divisors (q x JpegAanScales + 1024) >> 11, rounding half away
// from zero, into `block` (natural order).
void JpegFdctQuantize(const int32_t* divisors, const uint8_t* samples, int16_t* block,
                      int32_t rowStep);
// One MCU of interleaved pixel groups (rows: up to 8 pointers, rowCount
// and groupCount 1..8) into the context's sample blocks by inputKind;
// positions outside keep what they held. Answers 0.
int32_t JpegGatherMcuSamples(JpegEncContext* context, uint8_t* area, const uint8_t* const* rows,
                             int32_t rowCount, int32_t groupCount);
// The input kind of an encoder pixel format id (29 grey 0, 15 -> 1, 20 -> 2,
// 19 -> 3, 21 -> 4, 9 -> 13, 8 -> 14, 10 -> 15), -1 for any other id.
int32_t JpegEncKindOfFormat(uint32_t pixFmtId);
