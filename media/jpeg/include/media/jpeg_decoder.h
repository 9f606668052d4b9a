// The baseline JPEG decoder's pieces below its core: derived Huffman
// decoding tables with an 8-bit lookahead, the bit reader (byte stuffing,
// markers), block and MCU entropy decoding with reduced storage for scaled
// output; the buffered input stream with bit-exact seeking, restart
// handling and the MCU cursor with checkpoints that decodes any MCU by
// position.
//
// The decoder core fills the context (media/jpeg_core.h): it initialises
// the input stream and parses the markers through it, derives nothing
// itself, calls JpegDecStartScan after SOS, creates the cursor, then for
// each wanted MCU clears the blocks and calls JpegDecodeMcuAt. At end of
// file the stream presents 0xFF 0xD9, so a truncated scan decodes up to its
// end: the first MCU past the data sets endMcu and keeps zero blocks.
// Coefficients come out in natural order, not dequantised.
#pragma once

#include <cstdint>

#include "media/jpeg_core.h"

// ---- Huffman decoding ---------------------------------------------------------

// Places the four derived tables (DC 0, AC 0, DC 1, AC 1) in the state.
void JpegDecInitEntropyState(JpegDecEntropyState* state);
// 1, or 0: null context, index above 1, missing table, more than 256
// codes, a code that reaches 2^length, a DC symbol above 15.
int32_t JpegDecDeriveHuffTable(JpegDecContext* context, int32_t dcClass, int32_t index,
                               JpegHuffDecTable* destination);
// Checks the DHT counts and symbols a core is about to install (the same
// refusals as the derivation): 1 sound, 0 a table to refuse as a read error.
int32_t JpegDecCheckHuffTable(int32_t dcClass, const uint8_t* bits, const uint8_t* symbols);
// Derives the scan components' tables, points each block at them, clears
// the predictors and the bit state: 1 (0 for a null context).
int32_t JpegDecStartScan(JpegDecContext* context);
// Fills to at least 25 bits (zeros after a marker; `insufficient` set when
// fewer than `needed` real bits were left): 1, or 0 when the input fails.
int32_t JpegFillBitBuffer(JpegBitReader* reader, uint32_t buffer, int32_t count, int32_t needed);
// The symbol (0..255), 0 for a code longer than 16 bits, -1 input failure.
int32_t JpegHuffDecodeSlow(JpegBitReader* reader, uint32_t buffer, int32_t count,
                           const JpegHuffDecTable* table, int32_t minLength);
// AC coefficients 1..63; those at zigzag positions below `end` are stored.
// Fast: needs kJpegDecFastMargin bytes left (it still refills at the end
// of the buffer rather than read past it); 1. Bounded: 1, or 0 failure.
int32_t JpegDecodeAcFast(JpegBitReader* reader, const JpegHuffDecTable* table, int16_t* block,
                         int32_t end);
int32_t JpegDecodeAcBounded(JpegBitReader* reader, const JpegHuffDecTable* table, int16_t* block,
                            int32_t end);
// All blocks of one MCU (blocks 64 apart; null stores nothing): 1, also
// once the data has ended; 0 on input failure.
int32_t JpegDecodeMcu(JpegBitReader* reader, int16_t* blocks);

// ---- input stream -------------------------------------------------------------

// `stream->buffer` must hold JpegInputStreamCapacity(requested) bytes.
// 1, or 0 for a file of size 0 or less. The stream starts empty at 0.
int32_t JpegInputStreamInit(JpegInputStream* stream, int32_t requested, SysFile* file);
// Next buffer from the file position; at end of file 0xFF 0xD9 with
// bufferOffset = endOffset. 1, 0 for null.
int32_t JpegInputStreamRefill(JpegInputStream* stream);
void JpegInputStreamSkip(JpegInputStream* stream, int32_t count);
// `next` at byte bitPos >> 3: within the buffer, or by a seek and refill.
// SeekBitBack reads a byte before the buffer with 256 bytes after it in the
// new buffer. 1, or 0 when the seek fails.
int32_t JpegInputStreamSeekBit(JpegInputStream* stream, int32_t bitPos);
int32_t JpegInputStreamSeekBitBack(JpegInputStream* stream, int32_t bitPos);
// The file offset of `next`.
int32_t JpegInputStreamTell(const JpegInputStream* stream);

// ---- restarts and random MCU access -------------------------------------------

// a / b truncated into quotient (may be null); answers the remainder.
int32_t JpegDivMod(int32_t a, int32_t b, int32_t* quotient);
// Reads up to the next marker when none is pending and resolves it against
// the expected restart number: 1, or 0 when no marker can be read.
int32_t JpegDecReadRestartMarker(JpegDecContext* context);
int32_t JpegProcessRestart(JpegDecContext* context);
int32_t JpegDecodeMcuTracked(JpegDecContext* context, void* unused, int16_t* blocks);
int32_t JpegCursorDecodeMcu(JpegDecContext* context, int16_t* blocks, int32_t mcu, int32_t record);
// The MCU at (column, row) into blocks cleared by the caller: 1, or 0 for
// a null context or blocks, or an input failure. The MCU after the last
// one decoded goes on from that one's bit reader (no seek); the cursor's
// bitPos is brought up to date before a jump, a restart or a checkpoint.
int32_t JpegDecodeMcuAt(JpegDecContext* context, int16_t* blocks, int32_t mcuColumn,
                        int32_t mcuRow);

// Cursor for a scan of width x height with maximum sampling h x v and
// `components` (1..3), checkpoints sized from `budget` bytes (-1 no
// limit). Null when out of memory. The caller then sets scanOffset,
// bitPos and checkpointPos[0] (= scanOffset x 8).
JpegMcuCursor* JpegMcuCursorCreate(int32_t width, int32_t height, int32_t h, int32_t v,
                                   int32_t components, int32_t budget);
void JpegMcuCursorDestroy(JpegMcuCursor* cursor);
// Sets the routine slots of a decoder context to this library's routines
// (idct is the core's choice and left alone).
void JpegDecSetRoutines(JpegDecContext* context);
