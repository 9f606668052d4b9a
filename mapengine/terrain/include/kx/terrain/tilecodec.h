// Terrain tiles: square tiles of 16-bit elevation samples, packed with a
// fixed canonical prefix code over bytes around a five-level integer wavelet
// stream (S transform with prediction of the high-pass coefficients), whose
// detail bands are value palettes with zero runs, followed by the lowest band
// raw and a list of sparse corrections.
//
// Stream layout (little-endian): one unused byte; fifteen band headers (level
// 1 to 5, bands D1 D2 D3 each): count byte c, c - 1 palette values when
// c > 1, a 16-bit data length when c >= 1 (c = 0: raw, 2 bytes a value);
// the band data; the lowest band raw; a signed correction base byte; then
// 3-byte corrections (signed 16-bit step, signed byte).
//
// The decoder works on fixed buffers. Every read stays inside the given
// stream: a stream too short for its headers, band data or lowest band
// fails; zero runs stop at their band's end; corrections that step outside
// the tile are skipped.
#pragma once

#include <cstdint>
#include <vector>

// Tiles are this wide and high wherever the tile cache lays out its slots.
constexpr int32_t kxTileEdge = 128;
constexpr int32_t kxTileLevels = 5;

// Lays out the bands for tiles of width x height samples (both multiples of
// 32); engine-wide, set once by the tile cache. False for other sizes.
bool kxTileDecodeSetup(int32_t width, int32_t height);

// Prefix-decodes packed bytes into out (at most outCapacity bytes) up to the
// end symbol. Returns the bytes produced, or -1 when the code runs past the
// packed bytes or the output fills before the end symbol.
int32_t kxTileUnpack(const uint8_t* packed, uint32_t packedLength, uint8_t* out,
                     uint32_t outCapacity);

// Decodes a stream into width x height samples (row 0 first), with a work
// buffer of as many 16-bit values. False when the stream is too short for
// what its headers describe.
bool kxTileDecode(const uint8_t* stream, uint32_t length, int16_t* samples, int16_t* work);

// One inverse step over m low and m high coefficients into 2m values; the
// high coefficients are updated in place by the prediction.
void kxTileInverse1D(const int16_t* low, int16_t* high, int32_t m, int16_t* out, int32_t outStride);

// ---- the writing side (tools and tests) ------------------------------------

// Encodes width x height samples (the size given to kxTileDecodeSetup) into a
// stream: bands with at most 254 distinct non-zero values become palettes
// with zero runs, others raw; no corrections (base byte 0).
void kxTileEncode(const int16_t* samples, std::vector<uint8_t>& stream);
// Prefix-codes a stream, ending with the end symbol (at least four bytes).
void kxTilePack(const uint8_t* stream, uint32_t length, std::vector<uint8_t>& packed);
// The code of a symbol (0-256): its bits right-aligned and its length.
void kxTileCodeOf(int32_t symbol, uint32_t* code, int32_t* length);
