// Thin encoder and decoder cores over the JPEG pieces, for tests only.
#include "jpegdriver.h"

#include <cstdlib>
#include <cstring>

#include "media/jpeg_decoder.h"
#include "media/jpeg_encoder.h"
#include "media/jpeg_idct.h"

// ---- encoder ----------------------------------------------------------------------

namespace {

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
  // One chroma block of each kind goes with h by v luma blocks. 4:2:0 gives the membership 0 0 0 0
  // 1 2 and six blocks per MCU; the packed inputs are coded as 4:2:2.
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
  int32_t b = 0;
  for (int32_t i = 0; i < h * v; ++i) c->mcuMembership[b++] = 0;
  c->mcuMembership[b++] = 1;
  c->mcuMembership[b++] = 2;
  c->blocksInMcu = b;
  c->maxHSampling = h;
  c->maxVSampling = v;
  return true;
}

void FillQuant(JpegEncContext* c, int32_t quality) {
  // The clamp also keeps a quality of 0 from dividing by zero. Quality 75 gives scale 50, which
  // halves the steps (16 becomes 8); quality 25 gives 200 and doubles them.
  int32_t q = quality < 1 ? 1 : quality > 100 ? 100 : quality;
  const int32_t scale = q < 50 ? 5000 / q : 200 - 2 * q;
  const int32_t* base[2] = {JpegStdLumaQuant, JpegStdChromaQuant};
  for (int32_t t = 0; t < 2; ++t) {
    JpegQuantTable* table = c->quantTables.tables[t];
    for (int32_t i = 0; i < 64; ++i) {
      int32_t v = (base[t][i] * scale + 50) / 100;
      // At least 1, because it becomes a divisor and quality 100 scales everything to 0; at most
      // 255, because JpegWriteDqt writes one byte.
      table->values[i] = v < 1 ? 1 : v > 255 ? 255 : v;
      // Folds the AAN factor into the divisor and keeps 3 of its 14 fraction bits, so a DC step of
      // 8 becomes 64.
      c->divisors[t][i] = (table->values[i] * JpegAanScales[i] + 1024) >> 11;
    }
    table->written = 0;
  }
  c->quantTables.count = 2;
}

int32_t FinishEncode(JpegEncContext* c, SysFile* out, const JpegDriverEncodeParams& p) {
  // The order matters: the last bits are padded before the end marker, and the buffer is emptied
  // before the size fields are patched, since the patch goes straight to the file and not through
  // the writer.
  if (JpegEncFlushBits(c) != 0) return kJpegWriteFailed;
  if (c->headersWritten && JpegWriteEoi(c) != 0) return kJpegWriteFailed;
  if (!JpegStreamWriterFinish(&c->writer)) return kJpegWriteFailed;
  const struct {
    int32_t deferred, offset, value;
  } fields[2] = {{c->heightDeferred, c->heightFieldOffset, p.height},
                 {c->widthDeferred, c->widthFieldOffset, p.width}};
  for (const auto& f : fields) {
    if (!f.deferred) continue;
    // Big-endian like the rest of the header, replacing the zeros that JpegWriteSof wrote at the
    // recorded offset.
    const uint8_t be[2] = {static_cast<uint8_t>(f.value >> 8), static_cast<uint8_t>(f.value)};
    if (SysFileSeek(out, 0, f.offset) != 0 || SysFileWrite(out, be, 2) != 2)
      return kJpegWriteFailed;
  }
  SysFileSeek(out, 1, 0);
  return 0;
}

}  // namespace

JpegEncContext* JpegDriverEncoderOpen(SysFile* out, const JpegDriverEncodeParams& p) {
  // Zeroed memory matters, because the initialisers below do not set every field, among them the
  // table counts.
  auto* c = static_cast<JpegEncContext*>(std::calloc(1, sizeof(JpegEncContext)));
  if (!c) return nullptr;
  JpegStreamWriterInit(&c->writer, out);
  JpegEncInitEntropyState(&c->entropy);
  JpegQuantTableSetInit(&c->quantTables);
  JpegHuffTableSetInit(&c->dcTables);
  JpegHuffTableSetInit(&c->acTables);
  const int32_t w = p.deferSize ? 0 : p.width, h = p.deferSize ? 0 : p.height;
  c->width = w;
  c->height = h;
  // A width or height given as 0 is deferred as well, even without deferSize.
  c->widthDeferred = w == 0;
  c->heightDeferred = h == 0;
  c->jfifMajor = 1;
  c->jfifMinor = 1;
  c->densityUnits = 0;
  c->xDensity = c->yDensity = 1;
  c->quality = p.quality;
  // Must precede JpegEncSetStdHuffTables, which reads the table indices of the components.
  if (!SetLayout(c, p.kind)) {
    std::free(c);
    return nullptr;
  }
  FillQuant(c, p.quality);
  c->encodeBlockFast = JpegEncodeBlockFast;
  c->encodeBlockBounded = JpegEncodeBlockBounded;
  c->encodeMcu = JpegEncodeMcu;
  c->fdct = JpegFdctQuantize;
  c->gatherSamples = JpegGatherMcuSamples;
  JpegEncSetStdHuffTables(c);
  return c;
}

void JpegDriverEncoderFree(JpegEncContext* context) { std::free(context); }

int32_t JpegDriverEncode(SysFile* out, const JpegDriverEncodeParams& p,
                         const uint8_t* const* planes, const int32_t* pitches) {
  JpegEncContext* c = JpegDriverEncoderOpen(out, p);
  if (!c) return 3;
  int32_t rc = JpegWriteHeaders(c, p.header, p.headerLength);
  if (rc == 0) c->headersWritten = 1;
  const int32_t mw = 8 * c->maxHSampling, mh = 8 * c->maxVSampling;
  // Rounded up, so a partial MCU at the right or bottom is coded whole: 17 pixels at 16 per MCU
  // make 2 columns.
  const int32_t cols = (p.width + mw - 1) / mw, rows = (p.height + mh - 1) / mh;
  // Picks out the packed kinds by order, so a new planar kind must be numbered below
  // kJpegKindCbYCrY.
  const bool interleaved = p.kind >= kJpegKindCbYCrY;
  for (int32_t my = 0; my < rows && rc == 0; ++my) {
    for (int32_t mx = 0; mx < cols && rc == 0; ++mx) {
      if (interleaved) {
        const uint8_t* rowPtr[8];
        const int32_t rowCount = p.height - my * 8 < 8 ? p.height - my * 8 : 8;
        // A group is two pixels in four bytes, with eight groups to an MCU, hence the step of 32
        // bytes. 17 pixels make 9 groups, which leaves 1 for the second MCU; the gather routine is
        // told the short counts.
        const int32_t groups = (p.width + 1) / 2 - mx * 8;
        for (int32_t r = 0; r < rowCount; ++r)
          rowPtr[r] = planes[0] + static_cast<size_t>(my * 8 + r) * pitches[0] + mx * 32;
        c->gatherSamples(c, c->samples, rowPtr, rowCount, groups < 8 ? groups : 8);
        for (int32_t b = 0; b < c->blocksInMcu; ++b) {
          const JpegEncComponent& comp = c->components[c->mcuMembership[b]];
          c->fdct(c->divisors[comp.quantIndex], c->samples + 64 * b, c->blocks[b], 8);
        }
      } else {
        int32_t seen[3] = {0, 0, 0};
        for (int32_t b = 0; b < c->blocksInMcu; ++b) {
          const int32_t ci = c->mcuMembership[b];
          const JpegEncComponent& comp = c->components[ci];
          // k numbers the component's blocks within the MCU, row by row. In 4:2:0 the luma block k
          // = 3 of MCU (3, 1) starts at x = (6 + 1) * 8 = 56 and y = (2 + 1) * 8 = 24.
          const int32_t k = seen[ci]++;
          const int32_t x = (mx * comp.hSampling + k % comp.hSampling) * 8;
          const int32_t y = (my * comp.vSampling + k / comp.hSampling) * 8;
          // Hands over full 8 by 8 blocks with no edge handling, so planar input must be padded to
          // whole MCUs.
          c->fdct(c->divisors[comp.quantIndex],
                  planes[ci] + static_cast<size_t>(y) * pitches[ci] + x, c->blocks[b], pitches[ci]);
        }
      }
      // encodeMcu returns 1 for success, the reverse of rc.
      if (!c->encodeMcu(c, &c->blocks[0][0])) rc = 1;
    }
  }
  if (rc == 0) rc = FinishEncode(c, out, p);
  std::free(c);
  return rc;
}

int32_t JpegDriverEncodeToBytes(std::vector<uint8_t>* bytes, const JpegDriverEncodeParams& p,
                                const uint8_t* const* planes, const int32_t* pitches) {
  SysFile* f = SysMemFileOpen(nullptr, 0);
  if (!f) return 4;
  SysMemFileSetSize(f, 0);
  int32_t rc = JpegDriverEncode(f, p, planes, pitches);
  const int64_t size = SysFileGetSize(f);
  // Filled even when the encode failed, with whatever had reached the file by then.
  bytes->assign(static_cast<size_t>(size > 0 ? size : 0), 0);
  SysFileSeek(f, 0, 0);
  if (size > 0 && SysFileRead(f, bytes->data(), static_cast<int32_t>(size)) != size) rc = 4102;
  SysFileClose(f);
  return rc;
}

// ---- decoder ----------------------------------------------------------------------

struct JpegDriverDecoder {
  JpegDecContext* context;
  int32_t frameCount;
  // Components in frame header order; ParseHeaders copies them into the scan and adds the table
  // choices there.
  JpegScanComponent frame[3];
  bool accurate;
  int32_t scale;
};

namespace {

bool Byte(JpegInputStream* s, uint8_t* b) {
  if (s->left == 0) JpegInputStreamRefill(s);
  *b = *s->next++;
  --s->left;
  return true;
}

int32_t U16(JpegInputStream* s) {
  uint8_t a, b;
  Byte(s, &a);
  Byte(s, &b);
  return (a << 8) | b;
}

int32_t NextMarker(JpegInputStream* s) {
  // Skips data up to an 0xFF, then any further 0xFF fill bytes. 0xFF 0x00 is stuffed data, so the
  // search goes on; 12 FF FF DB yields 0xDB.
  uint8_t b;
  for (;;) {
    Byte(s, &b);
    if (b != 0xFF) continue;
    do Byte(s, &b);
    while (b == 0xFF);
    if (b != 0) return b;
  }
}

// Returns 0 right after the scan header, with the stream at the first entropy-coded byte, so the
// caller can take that position as the start of the scan.
int32_t ParseHeaders(JpegDriverDecoder* d) {
  JpegDecContext* c = d->context;
  JpegInputStream* s = &c->input;
  uint8_t a, b;
  Byte(s, &a);
  Byte(s, &b);
  if (a != 0xFF || b != 0xD8) return kJpegReadFailed;
  bool frame = false;
  for (;;) {
    const int32_t m = NextMarker(s);
    if (m == 0xD9) return kJpegReadFailed;
    // These markers have no length field; reading one would swallow bytes of the next segment.
    if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) continue;
    const int32_t length = U16(s);
    if (length < 2) return kJpegReadFailed;
    int32_t left = length - 2;
    switch (m) {
      case 0xDB:
        // A segment may hold several tables, 65 bytes each with 8-bit values or 129 with 16-bit
        // ones. left drops below 0 when the last table ran past the segment.
        while (left > 0) {
          uint8_t pq;
          Byte(s, &pq);
          const int32_t precision = pq >> 4, index = pq & 15;
          if (index > 3 || precision > 1) return kJpegReadFailed;
          JpegQuantTable* t = c->quantTables.tables[index];
          for (int32_t k = 0; k < 64; ++k)
            t->values[JpegNaturalOrder[k]] = precision ? U16(s) : (Byte(s, &a), a);
          left -= 1 + 64 * (precision + 1);
        }
        if (left < 0) return kJpegReadFailed;
        break;
      case 0xC4:
        while (left > 0) {
          uint8_t tc;
          Byte(s, &tc);
          uint8_t bits[17] = {0};
          int32_t n = 0;
          for (int32_t l = 1; l <= 16; ++l) Byte(s, &bits[l]), n += bits[l];
          left -= 17;
          // Tested before the symbols are read, because n must fit both the local array and what
          // is left of the segment.
          if ((tc >> 4) > 1 || (tc & 15) > 1 || n > 256 || n > left) return kJpegReadFailed;
          uint8_t symbols[256];
          for (int32_t i = 0; i < n; ++i) Byte(s, &symbols[i]);
          left -= n;
          const int32_t dc = (tc >> 4) == 0;
          if (!JpegDecCheckHuffTable(dc, bits, symbols)) return kJpegReadFailed;
          JpegHuffTable* t = (dc ? &c->dcTables : &c->acTables)->tables[tc & 15];
          std::memcpy(t->bits, bits, 17);
          std::memcpy(t->symbols, symbols, n);
        }
        if (left < 0) return kJpegReadFailed;
        break;
      case 0xDD:
        if (left != 2) return kJpegReadFailed;
        c->restartInterval = U16(s);
        break;
      case 0xC0:
      case 0xC1: {
        uint8_t precision, count;
        Byte(s, &precision);
        c->height = U16(s);
        c->width = U16(s);
        Byte(s, &count);
        // Six bytes for precision, height, width and count, then three per component, so 15 for
        // three components.
        if (precision != 8 || count < 1 || count > 3 || left != 6 + 3 * count) return 3;
        if (c->width == 0 || c->height == 0) return kJpegReadFailed;
        d->frameCount = count;
        c->maxHSampling = c->maxVSampling = 1;
        for (int32_t i = 0; i < count; ++i) {
          uint8_t id, hv, tq;
          Byte(s, &id), Byte(s, &hv), Byte(s, &tq);
          const int32_t h = hv >> 4, v = hv & 15;
          if (h < 1 || h > 2 || v < 1 || v > 2 || tq > 3) return 3;
          d->frame[i] = {id, h, v, tq, 0, 0};
          if (h > c->maxHSampling) c->maxHSampling = h;
          if (v > c->maxVSampling) c->maxVSampling = v;
        }
        frame = true;
        break;
      }
      case 0xDA: {
        uint8_t count;
        Byte(s, &count);
        // The scan must carry as many components as the frame, whose header has to come first. 4 +
        // 2 * count covers the count byte, two bytes per component and the three spectral bytes.
        if (!frame || count != d->frameCount || left != 4 + 2 * count) return 3;
        int32_t blocks = 0;
        for (int32_t i = 0; i < count; ++i) {
          uint8_t id, t;
          Byte(s, &id), Byte(s, &t);
          int32_t f = -1;
          for (int32_t j = 0; j < d->frameCount; ++j)
            if (d->frame[j].id == id) f = j;
          if (f < 0 || (t >> 4) > 1 || (t & 15) > 1) return kJpegReadFailed;
          JpegScanComponent sc = d->frame[f];
          // A scan with one component is not interleaved: its MCU is a single block whatever
          // sampling the frame gives. The maxima are reset below for the same reason, so the grid
          // counts 8 by 8 blocks.
          if (count == 1) sc.hSampling = sc.vSampling = 1;
          sc.dcIndex = t >> 4;
          sc.acIndex = t & 15;
          c->scanComponents[i] = sc;
          blocks += sc.hSampling * sc.vSampling;
        }
        if (count == 1) c->maxHSampling = c->maxVSampling = 1;
        if (blocks > 6) return 3;
        uint8_t ss, se, ah;
        Byte(s, &ss), Byte(s, &se), Byte(s, &ah);
        if (ss != 0 || se != 63 || ah != 0) return 3;
        c->scanComponentCount = count;
        c->blocksInMcu = 0;
        // Lists the component of each block in coding order: 4:2:0 gives 0 0 0 0 1 2.
        for (int32_t i = 0; i < count; ++i)
          for (int32_t k = 0; k < c->scanComponents[i].hSampling * c->scanComponents[i].vSampling;
               ++k)
            c->mcuMembership[c->blocksInMcu++] = i;
        return 0;
      }
      // Progressive, lossless, differential and arithmetic-coded frames.
      case 0xC2:
      case 0xC3:
      case 0xC5:
      case 0xC6:
      case 0xC7:
      case 0xC9:
      case 0xCA:
      case 0xCB:
      case 0xCD:
      case 0xCE:
      case 0xCF: return 3;
      default: JpegInputStreamSkip(s, left); break;
    }
  }
}

}  // namespace

int32_t JpegDriverDecoderOpen(SysFile* file, int32_t bufferSize, int32_t budget,
                              JpegDriverDecoder** out) {
  *out = nullptr;
  const int32_t capacity = JpegInputStreamCapacity(bufferSize);
  // One allocation holds the context and, right behind it, the input buffer, so a single free
  // releases both.
  auto* c = static_cast<JpegDecContext*>(std::calloc(1, sizeof(JpegDecContext) + capacity));
  if (!c) return 4;
  c->input.buffer = reinterpret_cast<uint8_t*>(c + 1);
  if (!JpegInputStreamInit(&c->input, bufferSize, file)) {
    std::free(c);
    return kJpegReadFailed;
  }
  JpegQuantTableSetInit(&c->quantTables);
  JpegHuffTableSetInit(&c->dcTables);
  JpegHuffTableSetInit(&c->acTables);
  JpegDecInitEntropyState(&c->entropy);
  JpegDecSetRoutines(c);
  c->endMcu = -1;
  c->scaleH = c->scaleV = 1;
  c->coefLimit = 63;
  auto* d = new JpegDriverDecoder{c, 0, {}, true, 1};
  int32_t rc = ParseHeaders(d);
  if (rc == 0) {
    c->unreadMarker = 0;
    JpegDecStartScan(c);
    c->cursor = JpegMcuCursorCreate(c->width, c->height, c->maxHSampling, c->maxVSampling,
                                    c->scanComponentCount, budget);
    if (!c->cursor) rc = 4;
  }
  if (rc != 0) {
    // d already owns the context, so closing it releases what was built up to here.
    JpegDriverDecoderClose(d);
    return rc;
  }
  // Taken after the headers, this is where the first MCU begins. The cursor counts in bits, so
  // byte 623 becomes 4984, and the first checkpoint is this start.
  c->cursor->scanOffset = JpegInputStreamTell(&c->input);
  c->cursor->bitPos = c->cursor->scanOffset * 8;
  if (c->cursor->checkpointPos) c->cursor->checkpointPos[0] = c->cursor->bitPos;
  *out = d;
  return 0;
}

JpegDecContext* JpegDriverContext(JpegDriverDecoder* decoder) { return decoder->context; }

void JpegDriverDecoderClose(JpegDriverDecoder* decoder) {
  if (!decoder) return;
  // The cursor is reached through the context and has to go first. The context came from calloc
  // and the decoder from new, hence the two ways of freeing.
  JpegMcuCursorDestroy(decoder->context->cursor);
  std::free(decoder->context);
  delete decoder;
}

void JpegDriverGrid(JpegDriverDecoder* decoder, int32_t* mcusPerRow, int32_t* mcuRows) {
  *mcusPerRow = decoder->context->cursor->mcusPerRow;
  *mcuRows = decoder->context->cursor->mcuRows;
}

void JpegDriverSetScale(JpegDriverDecoder* d, int32_t scale, bool accurate,
                        JpegDriverImage* image) {
  // Has to run before the first JpegDriverDecodeMcu, because it chooses the transform, fills the
  // multipliers and allocates the planes.
  JpegDecContext* c = d->context;
  d->scale = scale;
  d->accurate = accurate;
  c->scaleH = c->scaleV = scale;
  // The last zigzag position that the reduced transform needs: 24 is row 3, column 3 and takes in
  // the upper left 4 by 4; 4 is row 1, column 1 for 2 by 2; 0 is DC alone.
  c->coefLimit = scale == 2 ? 24 : scale == 4 ? 4 : scale == 8 ? 0 : 63;
  c->idct = scale == 1   ? (accurate ? JpegIdctAccurate : JpegIdctFast)
            : scale == 2 ? JpegIdct4x4Low
            : scale == 4 ? JpegIdct2x2
                         : JpegIdct1x1;
  const bool fast = scale == 1 && !accurate;
  for (int32_t i = 0; i < c->scanComponentCount; ++i) {
    const JpegQuantTable* q = c->quantTables.tables[c->scanComponents[i].quantIndex];
    // The fast transform gets the AAN factor in its multipliers, with 2 fraction bits, so a DC
    // step of 8 becomes 32; the others get the plain step.
    for (int32_t k = 0; k < 64; ++k)
      c->multipliers[i][k] = fast ? (q->values[k] * JpegAanScales[k] + 2048) >> 12 : q->values[k];
  }
  image->width = c->width;
  image->height = c->height;
  image->components = c->scanComponentCount;
  image->endMcu = -1;
  const JpegMcuCursor* cur = c->cursor;
  for (int32_t i = 0; i < c->scanComponentCount; ++i) {
    const JpegScanComponent& sc = c->scanComponents[i];
    // Both divisions round up: chroma of a 17-pixel wide 4:2:0 image is 9 samples wide, and 5 at
    // scale 2.
    const int32_t w = (c->width * sc.hSampling + c->maxHSampling - 1) / c->maxHSampling;
    const int32_t h = (c->height * sc.vSampling + c->maxVSampling - 1) / c->maxVSampling;
    image->compWidth[i] = (w + scale - 1) / scale;
    image->compHeight[i] = (h + scale - 1) / scale;
    // Pitch and plane height cover whole MCUs, so edge blocks can be written in full; compWidth
    // and compHeight tell how much of that is picture.
    image->pitch[i] = cur->mcusPerRow * sc.hSampling * 8 / scale;
    image->plane[i].assign(
        static_cast<size_t>(image->pitch[i]) * cur->mcuRows * sc.vSampling * 8 / scale, 0);
  }
}

int32_t JpegDriverDecodeMcu(JpegDriverDecoder* d, int32_t column, int32_t row,
                            JpegDriverImage* image) {
  JpegDecContext* c = d->context;
  // Starts the MCU from zero coefficients, so nothing of the previous one can show through.
  std::memset(c->blocks, 0, sizeof c->blocks);
  if (!JpegDecodeMcuAt(c, &c->blocks[0][0], column, row)) return kJpegReadFailed;
  const int32_t s = d->scale, size = 8 / s;
  // The last MCU column and row take the whole reduced transform.
  const bool edge = column == c->cursor->mcusPerRow - 1 || row == c->cursor->mcuRows - 1;
  int32_t seen[3] = {0, 0, 0};
  for (int32_t b = 0; b < c->blocksInMcu; ++b) {
    const int32_t ci = c->mcuMembership[b];
    const JpegScanComponent& sc = c->scanComponents[ci];
    const int32_t k = seen[ci]++;
    const int32_t x = (column * sc.hSampling + k % sc.hSampling) * size;
    const int32_t y = (row * sc.vSampling + k / sc.hSampling) * size;
    uint8_t* dst = image->plane[ci].data() + static_cast<size_t>(y) * image->pitch[ci] + x;
    JpegIdctFn idct = (s == 2 && edge) ? JpegIdct4x4 : c->idct;
    idct(c->multipliers[ci], c->blocks[b], dst, image->pitch[ci]);
  }
  image->endMcu = c->endMcu;
  return 0;
}

int32_t JpegDriverDecodeAll(JpegDriverDecoder* d, JpegDriverImage* image,
                            const std::vector<int32_t>& order) {
  const JpegMcuCursor* cur = d->context->cursor;
  const int32_t total = cur->mcusPerRow * cur->mcuRows;
  if (order.empty()) {
    for (int32_t m = 0; m < total; ++m)
      if (JpegDriverDecodeMcu(d, m % cur->mcusPerRow, m / cur->mcusPerRow, image) != 0)
        return kJpegReadFailed;
    return 0;
  }
  // An entry is an MCU number counted row by row and must lie below total: with 5 MCUs per row, 13
  // is column 3 of row 2. The first failure ends the decode.
  for (int32_t m : order)
    if (JpegDriverDecodeMcu(d, m % cur->mcusPerRow, m / cur->mcusPerRow, image) != 0)
      return kJpegReadFailed;
  return 0;
}

int32_t JpegDriverDecodeBytes(const std::vector<uint8_t>& bytes, int32_t scale, bool accurate,
                              JpegDriverImage* image, int32_t bufferSize, int32_t budget) {
  // The file is given a writable pointer, so it gets a private copy, which lives until after the
  // file is closed.
  std::vector<uint8_t> copy(bytes);
  SysFile* f = SysMemFileOpen(copy.data(), static_cast<int32_t>(copy.size()));
  if (!f) return 4;
  JpegDriverDecoder* d = nullptr;
  int32_t rc = JpegDriverDecoderOpen(f, bufferSize, budget, &d);
  if (rc == 0) {
    JpegDriverSetScale(d, scale, accurate, image);
    rc = JpegDriverDecodeAll(d, image);
    // Closed before the file it reads from. When the open fails, d stays null and there is nothing
    // to close.
    JpegDriverDecoderClose(d);
  }
  SysFileClose(f);
  return rc;
}
