// Type-16 inline name records, shared runs of point sequences, and the
// 16-bit key lookup.
#include "kx/records/inline_name.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "ce/bytes.h"

namespace {
const kxNameTextAllocator kCHeap{[](uint32_t n) { return std::malloc(n); },
                                 [](void* p) { std::free(p); }};
kxNameTextAllocator g_alloc = kCHeap;
}  // namespace

void kxSetNameTextAllocator(const kxNameTextAllocator& a) {
  // A pair with one function missing is refused as a whole, so text is never made by one heap and
  // freed by another.
  g_alloc = a.alloc != nullptr && a.free != nullptr ? a : kCHeap;
}

void kxInlineNameStep(kxInlineName_t* f, const kxNameTextAllocator& alloc, const uint8_t* rec,
                      uint32_t size, uint32_t& pos) {
  if (f->text) alloc.free(f->text);
  f->text = nullptr;
  // Four bytes are the least a record needs: two single bytes and a two-byte id. Testing pos >
  // size first keeps size - pos from wrapping. pos is not moved on this path.
  if (rec == nullptr || pos > size || size - pos < 4) {
    f->first = f->second = 255;
    f->nameId = -1;
    return;
  }
  f->first = rec[pos];
  f->second = rec[pos + 1];
  pos += 2;
  const uint32_t left = size - pos;
  const uint8_t* b = rec + pos;
  // Short ids: the first byte is the id's top byte, the rest its low bytes
  // high first; not a plain field of either byte order.
  if (left == 2) {
    // Bytes 0A 0B give 0x0A00000B; with a third byte 0C the branch below gives 0x0A000B0C.
    f->nameId = static_cast<int32_t>((uint32_t(b[0]) << 24) | b[1]);  // byteorder-ok: split id
    pos += 2;
  } else if (left == 3) {
    f->nameId =
        static_cast<int32_t>((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 8) |  // byteorder-ok
                             b[2]);
    pos += 3;
  } else {
    f->nameId = static_cast<int32_t>(ce::get_le32(b));
    pos += 4;
    const uint32_t rest = size - pos;
    if (rest > 0) {
      // At least six bytes are already consumed, so rest + 1 cannot wrap. Zero bytes in the text
      // are copied as they are, and a C string reader stops at the first.
      char* text = static_cast<char*>(alloc.alloc(rest + 1));
      if (text) {
        std::memcpy(text, rec + pos, rest);
        text[rest] = '\0';
        f->text = text;
      }
      pos = size;
    }
  }
}

void kxCInlineNameDecoder::FreeName() {
  if (f_.text) m_textAlloc.free(f_.text);
  f_.text = nullptr;
}

void kxCInlineNameDecoder::Step(const uint8_t* rec, uint32_t size, uint32_t& pos) {
  // The old text must go before the allocator is replaced; the step then finds a null text and
  // frees nothing through the new one.
  FreeName();
  m_textAlloc = g_alloc;
  kxInlineNameStep(&f_, m_textAlloc, rec, size, pos);
}

kxCInlineNameDecoder* kxCreateInlineNameDecoder() {
  return new (std::nothrow) kxCInlineNameDecoder();
}

namespace {
bool Eq(const kxIntPoint_t& p, const kxIntPoint_t& q) { return p.x == q.x && p.y == q.y; }
}  // namespace

// True when a run of two or more equal points, in either direction, covers one whole sequence or
// joins the two end to end. P Q R and Q R S join; P Q R and P Q S merely fork, so they do not.
bool kxSharesRun(const kxIntPoint_t* a, uint32_t na, const kxIntPoint_t* b, uint32_t nb) {
  if (a == nullptr || b == nullptr || na < 2 || nb < 2) return false;
  const int64_t lastA = na - 1, lastB = nb - 1;
  for (int64_t i = 0; i < lastA; ++i) {
    int64_t s = 0;
    for (;;) {
      int64_t j = s;
      while (j < nb && !Eq(b[j], a[i])) ++j;
      if (j >= nb) break;
      int64_t step = 0;
      if (j + 1 < nb && Eq(a[i + 1], b[j + 1]))
        step = 1;
      else if (j >= 1 && Eq(a[i + 1], b[j - 1]))
        step = -1;
      if (step == 0) {
        s = j + 1;
        continue;
      }
      int64_t ib = i + 1, jb = j + step;
      // Indices are signed 64-bit so that a backward run can step to -1 and stop.
      while (ib + 1 < na && jb + step >= 0 && jb + step < nb && Eq(a[ib + 1], b[jb + step])) {
        ++ib;
        jb += step;
      }
      const int64_t ia = i;
      const int64_t ja = step > 0 ? j : jb, jz = step > 0 ? jb : j;
      if ((ia == 0 && ib == lastA) || (ja == 0 && jz == lastB)) return true;
      if ((ia == 0 || ib == lastA) && (ja == 0 || jz == lastB)) {
        const bool aStart = ia == 0, bStart = ja == 0;
        // Running the same way, the end of one must meet the start of the other. Running opposite
        // ways, as P Q R and S R Q do, both must meet at their ends or both at their starts.
        if (step > 0 ? aStart != bStart : aStart == bStart) return true;
      }
      // The same point may occur again further along b, so later matches are tried too.
      s = j + 1;
    }
  }
  return false;
}

void* kxFindByKey16(const kxKeyTable16& table, uint32_t key) {
  if (table.keys == nullptr || table.values == nullptr) return nullptr;
  // Only the low 16 bits count, so 0x10005 finds key 5. The first of duplicate keys wins.
  const uint16_t k = static_cast<uint16_t>(key & 0xFFFF);
  for (uint16_t n = 0; n < table.count; ++n)
    if (table.keys[n] == k) return table.values[n];
  return nullptr;
}
