// The JPEG encoder component (class 0x81002102) and the engine below it:
// baseline sequential files with the Annex K Huffman tables and JFIF 1.01
// header, quantisation tables scaled by quality, from Y, Cb, Cr planes of
// four layouts, a grey plane, or packed 4:2:2 pixels. Both sizes are known
// at the start, so the stream is written strictly forward.
#include <algorithm>
#include <cstring>

#include "codecbase.h"
#include "media/jpeg_encoder.h"

namespace {

using namespace imgcodec;

// EncOpen starts from this value. It gives a scale of 200 - 2 * 85 = 30, so the base tables shrink
// to about 30 per cent.
constexpr int32_t kDefaultQuality = 85;

// One image in progress. EncOpen allocates it zeroed from `pool`, EncodeRows moves it forward, and
// EncClose gives it back to the same pool.
struct Encoder {
  SysPool pool;
  JpegEncContext c;
  // Not copied: the caller's bytes must stay valid until the first EncodeRows call has written the
  // headers and cleared this pointer.
  const uint8_t* header;  // by reference until the headers are written
  int32_t headerLength;
  // Nonzero: one plane per component. Zero: packed pixels, all of them in planes[0].
  int32_t planar;
  // Image rows already encoded; EncodeRows uses it to stop at the declared height.
  int32_t rowsDone;
};

// Rebuilds both quantisation tables and the DCT divisors derived from them; the two must change
// together, because the file carries the tables while the encoder divides by the divisors. Quality
// 50 gives scale 100 and leaves the base tables as they are, and quality 10 gives 500.
void ScaleQuantTables(Encoder* e, int32_t quality) {
  JpegEncContext* c = &e->c;
  const int32_t q = std::clamp(quality, 1, 100);
  const int32_t scale = q < 50 ? 5000 / q : 200 - 2 * q;
  const int32_t* base[2] = {JpegStdLumaQuant, JpegStdChromaQuant};
  for (int32_t t = 0; t < 2; ++t) {
    JpegQuantTable* table = c->quantTables.tables[t];
    for (int32_t i = 0; i < 64; ++i) {
      // Adding 50 rounds to nearest: a base entry of 16 at scale 30 gives (480 + 50) / 100 = 5.
      const int32_t v = (base[t][i] * scale + 50) / 100;
      // At quality 100 the scale is 0, so the lower bound turns the whole table into ones and
      // keeps zero out of the divisors. The upper bound keeps entries within the 8 bits that
      // baseline tables allow.
      table->values[i] = std::clamp(v, 1, 255);
      // The AAN transform leaves each coefficient with its own scale factor, which is folded into
      // the divisor here. Adding 1024 before the shift rounds the division by 2048.
      c->divisors[t][i] = (table->values[i] * JpegAanScales[i] + 1024) >> 11;
    }
    table->written = 0;
  }
  c->quantTables.count = 2;
  c->quality = q;
}

// Sets the sampling factors and the order of blocks within an MCU; false means an unknown kind.
// Luma uses table set 0 and both chroma components use set 1.
bool SetLayout(JpegEncContext* c, int32_t kind) {
  if (kind == 0) {
    c->colourType = kJpegColourGrey;
    c->componentCount = 1;
    c->components[0] = {1, 1, 1, 0, 0, 0};
    c->blocksInMcu = 1;
    c->mcuMembership[0] = 0;
    c->maxHSampling = c->maxVSampling = 1;
    return true;
  }
  int32_t h, v;
  switch (kind) {
    case kJpegKind420: h = 2, v = 2; break;
    case kJpegKind422:
    case kJpegKindCbYCrY:
    case kJpegKindYCbYCr:
    case kJpegKindCrYCbY: h = 2, v = 1; break;
    case kJpegKind440: h = 1, v = 2; break;
    case kJpegKind444: h = 1, v = 1; break;
    default: return false;
  }
  c->colourType = kJpegColourYCbCr;
  c->inputKind = kind;
  c->componentCount = 3;
  c->components[0] = {1, h, v, 0, 0, 0};
  c->components[1] = {2, 1, 1, 1, 1, 1};
  c->components[2] = {3, 1, 1, 1, 1, 1};
  // Luma blocks come first, then one block for each chroma component: 4:2:0 gives 0,0,0,0,1,2 (six
  // blocks) and 4:2:2 gives 0,0,1,2.
  int32_t b = 0;
  for (int32_t i = 0; i < h * v; ++i) c->mcuMembership[b++] = 0;
  c->mcuMembership[b++] = 1;
  c->mcuMembership[b++] = 2;
  c->blocksInMcu = b;
  c->maxHSampling = h;
  c->maxVSampling = v;
  return true;
}

int32_t EncOpen(SysPool pool, SysFile* stream, int32_t width, int32_t height, int32_t kind,
                Encoder** out) {
  *out = nullptr;
  // The JPEG frame header stores each dimension in 16 bits, hence the limit of 65535.
  if (!stream || width <= 0 || height <= 0 || width > 65535 || height > 65535) return kSysBadArg;
  auto* e = static_cast<Encoder*>(SysMemAlloc(pool, sizeof(Encoder)));
  if (!e) return kSysNoMemory;
  // Later code relies on these zeros: no headers written, no rows done and no extra header bytes.
  std::memset(static_cast<void*>(e), 0, sizeof(Encoder));
  e->pool = pool;
  JpegEncContext* c = &e->c;
  JpegStreamWriterInit(&c->writer, stream);
  JpegEncInitEntropyState(&c->entropy);
  JpegQuantTableSetInit(&c->quantTables);
  JpegHuffTableSetInit(&c->dcTables);
  JpegHuffTableSetInit(&c->acTables);
  c->width = width;
  c->height = height;
  c->jfifMajor = 1;
  c->jfifMinor = 1;
  // Unit 0 with densities of 1 by 1 states just a square pixel aspect ratio, not a resolution.
  c->densityUnits = 0;
  c->xDensity = c->yDensity = 1;
  c->writeJfif = 1;
  if (!SetLayout(c, kind)) {
    SysMemFree(pool, e);
    return kSysFail;
  }
  // Relies on the numbering of the kinds: grey (0) and the planar layouts lie below
  // kJpegKindCbYCrY, the packed ones from there on.
  e->planar = kind < kJpegKindCbYCrY;
  // Has to follow JpegQuantTableSetInit, since it writes through the table pointers of that set.
  ScaleQuantTables(e, kDefaultQuality);
  c->encodeBlockFast = JpegEncodeBlockFast;
  c->encodeBlockBounded = JpegEncodeBlockBounded;
  c->encodeMcu = JpegEncodeMcu;
  c->fdct = JpegFdctQuantize;
  c->gatherSamples = JpegGatherMcuSamples;
  if (!JpegEncSetStdHuffTables(c)) {
    SysMemFree(pool, e);
    return kSysFail;
  }
  *out = e;
  return kSysOk;
}

// Encodes the next band of rows. Each call starts on a new MCU row, so a band other than the last
// must hold a multiple of the MCU height, 16 rows for 4:2:0. Planar input is read in whole blocks,
// so its planes must be padded to full MCUs.
int32_t EncodeRows(Encoder* e, uint8_t** planes, const int32_t* strides, int32_t* count) {
  JpegEncContext* c = &e->c;
  // Headers wait for the first call so that a quality or header bytes set after je_start still
  // reach the file. They are written before the arguments are checked, so even a call without
  // planes emits them.
  if (!c->headersWritten) {
    if (int32_t st = JpegWriteHeaders(c, e->header, e->headerLength)) return st;
    c->headersWritten = 1;
    e->header = nullptr;
  }
  if (!planes || !count || !planes[0] || *count <= 0) return kSysFail;
  if (!strides) return kSysBadArg;
  const int32_t planeCount = e->planar ? c->componentCount : 1;
  for (int32_t i = 0; i < planeCount; ++i) {
    // For 4:2:0 luma strides must be multiples of 16 and chroma strides multiples of 8. A stride
    // that covers the image width then also covers the padded width the transform reads.
    const int32_t align = e->planar ? 8 * c->components[i].hSampling : 1;
    if (!planes[i] || strides[i] < 0 || strides[i] % align != 0) return kSysBadArg;
  }
  // Rows beyond the declared height are dropped; once the image is full, further calls succeed and
  // write nothing.
  const int32_t rows = std::min(*count, c->height - e->rowsDone);
  if (rows <= 0) return kSysOk;
  const int32_t mw = 8 * c->maxHSampling, mh = 8 * c->maxVSampling;
  // Partial MCUs count as whole ones: a width of 100 with 16-pixel MCUs gives 115 / 16 = 7 across.
  const int32_t across = (c->width + mw - 1) / mw, down = (rows + mh - 1) / mh;
  for (int32_t my = 0; my < down; ++my) {
    for (int32_t mx = 0; mx < across; ++mx) {
      if (e->planar) {
        int32_t seen[3] = {0, 0, 0};
        for (int32_t b = 0; b < c->blocksInMcu; ++b) {
          const int32_t ci = c->mcuMembership[b];
          const JpegEncComponent& comp = c->components[ci];
          // `k` numbers this component's blocks within the MCU, left to right and then down. In
          // 4:2:0 luma, block 3 of MCU column 1, row 0 starts at x = (2 + 1) * 8 = 24, y = 8.
          const int32_t k = seen[ci]++;
          const int32_t x = (mx * comp.hSampling + k % comp.hSampling) * 8;
          const int32_t y = (my * comp.vSampling + k / comp.hSampling) * 8;
          c->fdct(c->divisors[comp.quantIndex],
                  planes[ci] + static_cast<ptrdiff_t>(y) * strides[ci] + x, c->blocks[b],
                  strides[ci]);
        }
      } else {
        const uint8_t* rowPtr[8];
        // The packed layouts have a vertical factor of 1, so an MCU is 8 rows high and 16 pixels,
        // or 32 bytes, wide.
        const int32_t rowCount = std::min(8, rows - my * 8);
        // Two pixels share one chroma pair, and an odd width rounds up. Width 35 has 18 pairs, so
        // the third MCU (mx = 2) gets 18 - 16 = 2.
        const int32_t pairs = std::min(8, (c->width + 1) / 2 - mx * 8);
        for (int32_t r = 0; r < rowCount; ++r)
          rowPtr[r] = planes[0] + static_cast<ptrdiff_t>(my * 8 + r) * strides[0] + mx * 32;
        // The short counts at the right and bottom edges matter: `rowPtr` is filled for `rowCount`
        // rows only.
        c->gatherSamples(c, c->samples, rowPtr, rowCount, pairs);
        for (int32_t b = 0; b < c->blocksInMcu; ++b) {
          const JpegEncComponent& comp = c->components[c->mcuMembership[b]];
          c->fdct(c->divisors[comp.quantIndex], c->samples + 64 * b, c->blocks[b], 8);
        }
      }
      if (!c->encodeMcu(c, &c->blocks[0][0])) return kJpegWriteFailed;
    }
  }
  e->rowsDone += rows;
  return kSysOk;
}

// Frees the encoder even when finishing fails, so the pointer is dead after the call. The first
// error is the one returned.
int32_t EncClose(Encoder* e) {
  if (!e) return kSysBadArg;
  JpegEncContext* c = &e->c;
  int32_t st = kSysOk;
  // Without headers there is no image to end, so the bit flush and the end marker are skipped.
  if (c->headersWritten) {
    if (JpegEncFlushBits(c) != 0 || JpegWriteEoi(c) != 0) st = kJpegWriteFailed;
  }
  if (!JpegStreamWriterFinish(&c->writer) && st == kSysOk) st = kJpegWriteFailed;
  SysMemFree(e->pool, e);
  return st;
}

// ---- the component --------------------------------------------------------------------

struct JpegEncoderComponent {
  CodecHead head;
  // Null until je_start succeeds; encoding and setting header bytes are refused before that.
  Encoder* encoder;
  int32_t width, height;
  int32_t quality;  // 0: the default
};

int32_t KindOf(uint32_t format) { return JpegEncKindOfFormat(format); }

// Starts the one image this component encodes; a second start is refused while an encoder exists.
// The fields are filled in only after EncOpen succeeds, so a failed start can be repeated.
int32_t je_start(void* o, const void* config) {
  auto* d = static_cast<JpegEncoderComponent*>(o);
  if (!d || !config) return kSysBadArg;
  if (d->encoder) return kSysNotAvailable;
  const auto* p = static_cast<const ImgEncParams*>(config);
  const int32_t kind = KindOf(p->formatId);
  if (kind < 0) return kSysCompFail;
  Encoder* e = nullptr;
  const int32_t st =
      EncOpen(SysCompMgrPool(d->head.component.manager), p->stream, p->width, p->height, kind, &e);
  if (st != kSysOk) return st;
  // A quality set before the start was kept in the component and now replaces the default.
  if (d->quality > 0) ScaleQuantTables(e, d->quality);
  d->encoder = e;
  d->width = p->width;
  d->height = p->height;
  return kSysOk;
}

int32_t je_close(void* o) {
  auto* d = static_cast<JpegEncoderComponent*>(o);
  if (!d) return kSysBadArg;
  const int32_t st = d->encoder ? EncClose(d->encoder) : kSysOk;
  Free(d);
  return st;
}

int32_t je_class(void*, uint32_t* id) {
  if (!id) return kSysBadArg;
  *id = kClassJpegEncoder;
  return kSysOk;
}

// Properties that are known but cannot be read give kSysCompFail; unknown ids and wrong sizes give
// kSysBadArg.
int32_t je_get(void* o, uint32_t id, void* buffer, int32_t size) {
  auto* d = static_cast<JpegEncoderComponent*>(o);
  if (!d || !buffer) return kSysBadArg;
  switch (id) {
    case kImgPropOrganisation: return size == 4 ? AnswerWord(buffer, size, 4) : kSysBadArg;
    case kImgPropSize:
      return size == 8 ? AnswerPair(buffer, size, d->width, d->height) : kSysBadArg;
    case 8193:
    case kImgPropEncoderFormat:
    case 8195:
    case kImgPropQuality:
    case kImgPropHeaderBytes: return kSysCompFail;
    default: return kSysBadArg;
  }
}

int32_t je_set(void* o, uint32_t id, const void* value, int32_t size) {
  auto* d = static_cast<JpegEncoderComponent*>(o);
  if (!d || !value) return kSysBadArg;
  switch (id) {
    case kImgPropEncoderFormat: {
      if (size != 4) return kSysBadArg;
      uint32_t f;
      std::memcpy(&f, value, 4);
      if (KindOf(f) < 0) {
        // The caller then hands 4:2:0 planes.
        const uint32_t planar = 15;
        // The answer goes back through the const parameter, so `value` must point to writable
        // memory.
        std::memcpy(const_cast<void*>(value), &planar, 4);
      }
      return kSysOk;
    }
    case kImgPropQuality: {
      if (size != 4) return kSysBadArg;
      int32_t q;
      std::memcpy(&q, value, 4);
      // Zero or a negative quality is accepted and leaves the current setting alone.
      if (q <= 0) return kSysOk;
      d->quality = q;
      if (d->encoder) ScaleQuantTables(d->encoder, q);
      return kSysOk;
    }
    case kImgPropHeaderBytes:
      // The pointer lives in the encoder, so this property works only after je_start, and it has
      // an effect only before the first rows are encoded.
      if (!d->encoder) return kSysNotAvailable;
      if (size <= 0) return kSysBadArg;
      d->encoder->header = static_cast<const uint8_t*>(value);
      d->encoder->headerLength = size;
      return kSysOk;
    case 8193:
    case 8195: return kSysCompFail;
    default: return kSysBadArg;
  }
}

int32_t je_encode(void* o, uint8_t** planes, const int32_t* strides, int32_t* count) {
  auto* d = static_cast<JpegEncoderComponent*>(o);
  if (!d) return kSysBadArg;
  if (!d->encoder) return kSysNotAvailable;
  return EncodeRows(d->encoder, planes, strides, count);
}

}  // namespace

int32_t JpegEncoderCreate(SysCompMgr* manager, void** object) {
  // Callers reach the functions by slot, so the order is fixed: start, close, class, version, get,
  // set, encode.
  const SysEntry entries[kImgCodecEntries] = {
      Entry(je_start), Entry(je_close), Entry(je_class), Entry(ImgCodecVersion),
      Entry(je_get),   Entry(je_set),   Entry(je_encode)};
  return Create<JpegEncoderComponent>(manager, object, entries);
}
