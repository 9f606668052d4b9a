// Unpack table loading and the packed block decoder (see unpack.h).
//
// Decoding keeps a 32-bit window W over the input and an accumulator A with
// c consumed bits; W = A << c. Codes of up to 8 bits resolve in the
// first-level table; longer ones by a linear search over the class limits.
// Beyond the stored tables the decoder adds its own bounds: every table
// index is checked, and input bytes are never read past inputLength (the
// window is padded with zeros, and decoding stops once the padding itself
// would have to be decoded).
#include "blocks/unpack.h"

#include <cstring>

#include "ce/bytes.h"

namespace {

// Every length read from the file is checked against its limit and against
// the bytes the file still holds before anything is allocated for it, so a
// damaged header cannot ask for gigabytes.
bool Fits(int64_t pos, int64_t n, int64_t size) { return n >= 0 && pos <= size && n <= size - pos; }

bool ReadPart(kxIBlockFile* f, int64_t* pos, void* buf, int64_t n) {
  if (n < 0 || n > (1 << 26)) return false;
  if (n == 0) return true;
  if (f->ReadAt(*pos, buf, static_cast<int32_t>(n)) != static_cast<int32_t>(n)) return false;
  *pos += n;
  return true;
}

template <typename T>
bool ReadArray(kxIBlockFile* f, int64_t* pos, int64_t count, int64_t size, std::vector<T>* out) {
  if (count < 0 || count > (1 << 24)) return false;
  if (!Fits(*pos, count * static_cast<int64_t>(sizeof(T)), size)) return false;
  std::vector<uint8_t> raw(static_cast<size_t>(count) * sizeof(T));
  if (!ReadPart(f, pos, raw.data(), static_cast<int64_t>(raw.size()))) return false;
  out->resize(static_cast<size_t>(count));
  for (size_t i = 0; i < out->size(); ++i) {
    uint64_t v = 0;
    for (size_t b = 0; b < sizeof(T); ++b)
      v |= static_cast<uint64_t>(raw[i * sizeof(T) + b]) << (8 * b);
    (*out)[i] = static_cast<T>(v);
  }
  return true;
}

}  // namespace

int32_t kxCUnpackTable::Load(kxIBlockFile* file, kxCUnpackTable* t) {
  if (!t) return -1;
  if (!file || !file->Open()) return -2;
  Free(t);
  const int64_t size = file->Size();
  int64_t pos = 0;
  uint8_t head[kxUnpackHeaderSize];
  bool ok = ReadPart(file, &pos, head, sizeof head);
  if (ok) {
    t->unused = static_cast<int32_t>(ce::get_le32(head));
    t->symbolCount = static_cast<int32_t>(ce::get_le32(head + 4));
    t->shortLengthBytes = static_cast<int32_t>(ce::get_le32(head + 8));
    t->firstLongClass = static_cast<int32_t>(ce::get_le32(head + 12));
    t->phraseBytes = static_cast<int32_t>(ce::get_le32(head + 16));
    t->classOffset = static_cast<int32_t>(ce::get_le32(head + 20));
    t->classCount = static_cast<int32_t>(ce::get_le32(head + 24));
    // The class count is checked first, so 33 - count cannot overflow.
    ok = t->symbolCount >= 257 && t->classCount >= 1 && t->classCount <= 32 &&
         t->classOffset >= 0 && t->classOffset <= 33 - t->classCount && t->shortLengthBytes >= 0 &&
         t->shortLengthBytes <= 254 && t->phraseBytes >= 0;
  }
  ok = ok && ReadPart(file, &pos, t->firstLevel, 256);
  ok = ok && size >= 0;
  ok = ok && ReadArray(file, &pos, t->shortLengthBytes, size, &t->shortLengths);
  ok = ok && ReadArray(file, &pos, t->classCount, size, &t->limits);
  ok = ok && ReadArray(file, &pos, t->classCount, size, &t->offsets);
  ok = ok && ReadArray(file, &pos, t->symbolCount, size, &t->symbols);
  ok = ok && ReadArray(file, &pos, t->symbolCount - 256, size, &t->phraseStarts);
  ok = ok && t->phraseBytes <= (1 << 26) && Fits(pos, t->phraseBytes, size);
  if (ok) {
    t->phraseText.resize(static_cast<size_t>(t->phraseBytes));
    ok = ReadPart(file, &pos, t->phraseText.data(), t->phraseBytes);
  }
  file->Close();
  if (!ok) {
    Free(t);
    return -3;
  }
  return 1;
}

void kxCUnpackTable::Free(kxCUnpackTable* t) {
  if (!t) return;
  t->shortLengths.clear();
  t->limits.clear();
  t->offsets.clear();
  t->symbols.clear();
  t->phraseStarts.clear();
  t->phraseText.clear();
}

int32_t kxUnpackBlock(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                      uint32_t capacity, const kxCUnpackTable* t, bool exact) {
  if (!input || !t || !t->Loaded() || (!output && capacity > 0)) return -1;
  const int32_t b = t->classOffset;
  const int32_t n = t->classCount;
  uint32_t inPos = 0;
  auto nextByte = [&]() -> uint32_t {
    return inPos < inputLength ? input[inPos++] : (++inPos, 0u);
  };
  uint32_t A = 0;
  for (int i = 0; i < 4; ++i) A = (A << 8) | nextByte();
  uint32_t W = A;
  int32_t c = 0;
  const int32_t t0 = 34 - b - n;
  uint32_t written = 0;
  bool full = false;
  bool end = false;
  while (!end) {
    // Bits past the input's end were padding: the block never ended.
    int64_t consumed = 8 * static_cast<int64_t>(inPos) - 32 + c;
    if (consumed >= 8 * static_cast<int64_t>(inputLength)) return -1;
    uint32_t g = t->firstLevel[W >> 24];
    int32_t L = 0;
    if (g < 254) {
      if (g >= t->shortLengths.size() || g >= t->symbols.size()) return -1;
      if (written >= capacity) {
        full = true;
        break;
      }
      output[written++] = static_cast<uint8_t>(t->symbols[g] & 0xFF);
      L = t->shortLengths[g];
    } else {
      int32_t k = g == 254 ? t->firstLongClass : 9 - b;
      if (k < 0 || k > n) return -1;
      while (k < n && W >= t->limits[k]) ++k;
      int32_t f = k - 1;
      if (f < 0) return -1;
      L = f + b;
      if (L < 1 || L > 32) return -1;
      uint32_t rel = (W - t->limits[f]) >> (32 - L);
      int64_t at = static_cast<int64_t>(t->offsets[f]) + rel;
      if (at < 0 || at >= static_cast<int64_t>(t->symbols.size())) return -1;
      int32_t sym = t->symbols[at];
      if (sym < 256) {
        if (sym < 0) return -1;
        if (written >= capacity) {
          full = true;
          break;
        }
        output[written++] = static_cast<uint8_t>(sym);
      } else if (sym == 256) {
        end = true;
        L = 0;
      } else {
        size_t j = static_cast<size_t>(sym - 257);
        if (j + 1 >= t->phraseStarts.size()) return -1;
        int32_t start = t->phraseStarts[j];
        int32_t stop = t->phraseStarts[j + 1];
        if (start < 0 || stop < start || stop > static_cast<int32_t>(t->phraseText.size())) {
          return -1;
        }
        if (written >= capacity) {
          full = true;
          break;
        }
        uint32_t len = static_cast<uint32_t>(stop - start);
        if (len > capacity - written) len = capacity - written;
        // An empty phrase may come with no phrase text at all (a null data()).
        if (len != 0) std::memcpy(output + written, t->phraseText.data() + start, len);
        written += len;
      }
    }
    c += L;
    if (c >= t0 && c > 7) {
      while (c > 7) {
        c -= 8;
        A = (A << 8) | nextByte();
      }
    }
    W = c >= 32 ? 0 : A << c;
  }
  if (full) return exact ? -1 : static_cast<int32_t>(written);
  return static_cast<int32_t>(written);
}

int32_t kxUnpackBox(const uint8_t* packed, uint32_t available, int32_t box[4]) {
  if (available < 1) return -1;
  static constexpr uint32_t kWidth[4] = {4, 2, 1, 0};
  const uint8_t flags = packed[0];
  uint32_t need = 1;
  for (int i = 0; i < 4; ++i) need += kWidth[(flags >> (2 * i)) & 3];
  if (need > available) return -1;
  const uint8_t* p = packed + 1;
  int32_t v[4];
  for (int i = 0; i < 4; ++i) {
    const int form = (flags >> (2 * i)) & 3;
    uint32_t raw = 0;
    switch (form) {
      case 0: raw = ce::get_le32(p); break;
      case 1: raw = ce::get_le16(p); break;
      case 2: raw = p[0]; break;
      default: break;
    }
    p += kWidth[form];
    if (i < 2 || form == 0)
      v[i] = static_cast<int32_t>(raw);
    else  // maxima of forms 1-3 are offsets from their minimum
      v[i] = static_cast<int32_t>(static_cast<uint32_t>(v[i - 2]) + raw);
  }
  for (int i = 0; i < 4; ++i) box[i] = v[i];
  return static_cast<int32_t>(need);
}
