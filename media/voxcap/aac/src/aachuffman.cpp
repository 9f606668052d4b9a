// Noiseless coding: the codebook of each band is the cheapest of a few
// candidates picked by the band's largest magnitude; code words, sign bits
// and escape sequences go into the channel's code-word list in bitstream
// order; section data and scale-factor differences are coded at write time.
#include "aaccore.h"
#include "aactables.h"

namespace voxaac {

namespace {

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }
int32_t Min16(int32_t v) { return v > 16 ? 16 : v; }
// These books code magnitudes only, so each nonzero value needs a separate sign bit.
bool Unsigned(int32_t cb) { return cb >= 3 && cb != 5 && cb != 6; }
int32_t Dimension(int32_t cb) { return cb <= 4 ? 4 : 2; }

// Turns a group of values into a table position, reading them as digits in the book's base. The
// signed books add 40 to centre the range: (-1, 0, 1, 0) in book 1 gives -27 + 3 + 40 = 16. Values
// beyond the book's range would index outside its table, so the caller must choose the book by the
// band's peak.
int32_t BookIndex(int32_t cb, const int32_t* v) {
  switch (cb) {
    case 1:
    case 2: return 27 * v[0] + 9 * v[1] + 3 * v[2] + v[3] + 40;
    case 3:
    case 4: return 27 * Abs(v[0]) + 9 * Abs(v[1]) + 3 * Abs(v[2]) + Abs(v[3]);
    case 5:
    case 6: return 9 * v[0] + v[1] + 40;
    case 7:
    case 8: return 8 * Abs(v[0]) + Abs(v[1]);
    case 9:
    case 10: return 13 * Abs(v[0]) + Abs(v[1]);
    // In book 11 the digit 16 stands for any magnitude from 16 up; the escape code carries the
    // actual value.
    default: return 17 * Min16(Abs(v[0])) + Min16(Abs(v[1]));
  }
}

void Append(ChannelCoding* c, int32_t code, int32_t length) {
  // The bound comes from book 11, where a pair adds at most one code word, two signs and two
  // escapes: 512 pairs x 5 = 2560.
  if (c->codeWordCount >= kCodeWordCapacity)
    return;  // cannot happen: 1024 values need at most 2560
  c->codeWord[c->codeWordCount] = code;
  c->codeLength[c->codeWordCount] = length;
  ++c->codeWordCount;
}

}  // namespace

// Builds n ones, a zero, then the n + 4 bits below the leading one. A magnitude of 100 gives n =
// 2, length 9 and code 384 + 36 = 420, or 110100100 in binary. The magnitude must be at least 16,
// or n turns negative.
int32_t EscapeCode(int32_t magnitude, int32_t* length) {
  const int32_t n = 31 - CLZ(static_cast<uint32_t>(magnitude)) - 4;
  *length = 2 * n + 5;
  return static_cast<int32_t>((((1u << n) - 1u) << (n + 5)) +
                              static_cast<uint32_t>(magnitude - (1 << (n + 4))));
}

// Counts what HuffmanCodeBand would append for the same input, so a change to signs or escapes
// must be made in both. The result includes start.
int32_t CountCodebookBits(int32_t cb, const int32_t* values, int32_t width, int32_t start) {
  if (cb == 0 || cb > 11) return start;
  const SpectrumBook& book = kSpectrumBooks[cb];
  const int32_t dim = Dimension(cb);
  int32_t bits = start;
  for (int32_t j = 0; j < width; j += dim) {
    bits += book.length[BookIndex(cb, values + j)];
    if (!Unsigned(cb)) continue;
    for (int32_t k = 0; k < dim; ++k) {
      const int32_t a = Abs(values[j + k]);
      if (a != 0) ++bits;
      if (cb == 11 && a >= 16) bits += 2 * (31 - CLZ(static_cast<uint32_t>(a)) - 4) + 5;
    }
  }
  return bits;
}

int32_t SelectCodebooks(ChannelCoding* coding, const int32_t* quant, CodeChoice* choice) {
  // Rows follow the peak classes tested below, and a zero ends a short row. Books of a wider range
  // are tried too, since they can come out cheaper.
  static const int32_t kCandidates[7][4] = {{0},       {1, 2, 3}, {3, 4, 5}, {5, 6, 7},
                                            {7, 8, 9}, {9, 10},   {11}};
  int32_t total = 0;
  for (int32_t i = 0; i < coding->numBands; ++i) {
    const int32_t o = coding->bandOffset[i];
    const int32_t w = coding->bandOffset[i + 1] - o;
    int32_t m = 0;
    for (int32_t j = 0; j < w; ++j) m = Abs(quant[o + j]) > m ? Abs(quant[o + j]) : m;
    const int32_t row = m == 0    ? 0
                        : m == 1  ? 1
                        : m == 2  ? 2
                        : m <= 4  ? 3
                        : m <= 7  ? 4
                        : m <= 12 ? 5
                                  : 6;
    choice[i] = {0, 0};
    if (row != 0) {
      // Negative bits mark that no candidate has been priced yet. The strict comparison then
      // leaves a tie with the lower-numbered book.
      choice[i] = {-1, 0};
      for (int32_t c : kCandidates[row]) {
        if (c == 0) break;
        const int32_t bits = CountCodebookBits(c, quant + o, w, 0);
        if (choice[i].bits < 0 || bits < choice[i].bits) choice[i] = {bits, c};
      }
    }
    total += choice[i].bits;
  }
  return total;
}

int32_t HuffmanCodeBand(ChannelCoding* coding, int32_t cb, const int32_t* values, int32_t width) {
  if (cb == 0 || cb > 11) {
    // An uncoded band still takes one list entry, of zero length.
    Append(coding, 0, 0);
    return 0;
  }
  const SpectrumBook& book = kSpectrumBooks[cb];
  const int32_t dim = Dimension(cb);
  int32_t bits = 0;
  for (int32_t j = 0; j < width; j += dim) {
    const int32_t index = BookIndex(cb, values + j);
    Append(coding, book.code[index], book.length[index]);
    bits += book.length[index];
    if (!Unsigned(cb)) continue;
    for (int32_t k = 0; k < dim; ++k)
      if (values[j + k] != 0) Append(coding, values[j + k] < 0 ? 1 : 0, 1), ++bits;
    if (cb != 11) continue;
    // Escapes follow both sign bits of the pair, so they cannot be merged into the sign loop.
    for (int32_t k = 0; k < 2; ++k) {
      const int32_t a = Abs(values[j + k]);
      if (a < 16) continue;
      int32_t length = 0;
      const int32_t code = EscapeCode(a, &length);
      Append(coding, code, length);
      bits += length;
    }
  }
  return bits;
}

// With write false only the bits are counted and sink is not touched, so measuring and writing
// share one path.
int32_t WriteSectionData(const ChannelCoding* coding, BitSink* sink, bool write) {
  constexpr int32_t kEscape = 7;  // 3-bit sect_len of eight short windows
  int32_t bits = 0;
  auto put = [&](int32_t v, int32_t n) {
    if (write) PutBits(sink, static_cast<uint32_t>(v), n);
    bits += n;
  };
  if (coding->numBands <= 0) return 0;
  int32_t current = coding->codebook[0];
  put(current, 4);
  int32_t run = 1;
  for (int32_t i = 1; i < coding->numBands; ++i) {
    if (coding->codebook[i] == current) {
      // A length of 7 tells the decoder to add another length. Nine equal bands are therefore sent
      // as 7, 2.
      if (run == kEscape) {
        put(kEscape, 3);
        run = 1;
      } else {
        ++run;
      }
      continue;
    }
    put(run, 3);
    // A run of exactly 7 needs a closing 0, or the decoder would take the next codebook's bits as
    // more length.
    if (run == kEscape) put(0, 3);
    current = coding->codebook[i];
    put(current, 4);
    run = 1;
  }
  put(run, 3);
  if (run == kEscape) put(0, 3);
  return bits;
}

int32_t WriteScaleFactors(const ChannelCoding* coding, BitSink* sink, bool write) {
  int32_t bits = 0;
  // Differences chain through coded bands only, the first being taken against the global gain.
  // KeepScaleFactorRange walks the bands the same way, and both must agree on which ones are
  // skipped.
  int32_t running = coding->globalGain;
  for (int32_t i = 0; i < coding->numBands; ++i) {
    if (coding->codebook[i] == 0) continue;
    int32_t d = coding->scaleFactor[i] - running;
    d = d > 60 ? 60 : d < -60 ? -60 : d;  // the quantiser keeps it in range
    if (write) PutBits(sink, kScaleFactorCode[d + 60], kScaleFactorLength[d + 60]);
    bits += kScaleFactorLength[d + 60];
    running = coding->scaleFactor[i];
  }
  return bits;
}

}  // namespace voxaac
