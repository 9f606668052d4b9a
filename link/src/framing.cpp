#include "link/framing.h"

#include <ce/bytes.h>

#include <array>
#include <cstring>
#include <vector>

namespace linkwire {

namespace {

static_assert(detail::kCrcTable[1] == 0x1021 && detail::kCrcTable[2] == 0x2042);

constexpr size_t kMaxOffset = 4095;
constexpr size_t kMaxMatch = 16;

inline unsigned Hash(const uint8_t* p) {
  return ((40543u * ((((unsigned{p[0]} << 4) ^ p[1]) << 4) ^ p[2])) >> 4) & 0xFFFu;
}

}  // namespace

uint16_t Crc16(const uint8_t* data, size_t n, uint16_t crc) {
  for (size_t i = 0; i < n; ++i) crc = Crc16Step(crc, data[i]);
  return crc;
}

bool Lzrw1Compress(const uint8_t* in, size_t n, uint8_t* out, size_t cap, size_t& outLen) {
  outLen = 0;
  const size_t limit = n < cap ? n : cap;
  std::vector<size_t> table(4096, 0);
  std::vector<bool> used(4096, false);
  size_t src = 0, dst = 0;
  size_t controlAt = 0;
  unsigned control = 0, bits = 0;
  if (limit < 2) return false;
  dst = 2;
  while (src < n) {
    if (bits == 16) {
      ce::put_le16(out + controlAt, static_cast<uint16_t>(control));
      controlAt = dst;
      if (dst + 2 > limit) return false;
      dst += 2;
      control = bits = 0;
    }
    size_t len = 0, offset = 0;
    if (n - src >= 3) {
      const unsigned h = Hash(in + src);
      const size_t prev = table[h];
      const bool had = used[h];
      table[h] = src;
      used[h] = true;
      offset = src - prev;
      if (had && offset > 0 && offset <= kMaxOffset && std::memcmp(in + prev, in + src, 3) == 0) {
        len = 3;
        while (len < kMaxMatch && src + len < n && in[prev + len] == in[src + len]) ++len;
      }
    }
    if (len) {
      if (dst + 2 > limit) return false;
      out[dst++] = static_cast<uint8_t>(((offset & 0xF00) >> 4) | (len - 1));
      out[dst++] = static_cast<uint8_t>(offset & 0xFF);
      src += len;
      control = (control >> 1) | 0x8000;
    } else {
      if (dst + 1 > limit) return false;
      out[dst++] = in[src++];
      control >>= 1;
    }
    ++bits;
  }
  if (bits == 0) {
    dst -= 2;  // an empty last group is dropped
  } else {
    ce::put_le16(out + controlAt, static_cast<uint16_t>(control >> (16 - bits)));
  }
  if (dst > n) return false;
  outLen = dst;
  return true;
}

bool Lzrw1Expand(const uint8_t* in, size_t n, uint8_t* out, size_t cap, size_t& outLen) {
  outLen = 0;
  size_t src = 0, dst = 0;
  unsigned control = 0, bits = 0;
  while (src < n) {
    if (bits == 0) {
      if (n - src < 2) return false;
      control = ce::get_le16(in + src);
      src += 2;
      bits = 16;
      if (src == n) break;  // a control word with nothing behind it
    }
    if (control & 1) {
      if (n - src < 2) return false;
      const size_t offset = (static_cast<size_t>(in[src] & 0xF0) << 4) | in[src + 1];
      const size_t len = (in[src] & 0x0F) + 1u;
      src += 2;
      if (offset == 0 || offset > dst || len > cap - dst) return false;
      for (size_t i = 0; i < len; ++i, ++dst) out[dst] = out[dst - offset];  // may overlap
    } else {
      if (dst == cap) return false;
      out[dst++] = in[src++];
    }
    control >>= 1;
    --bits;
  }
  outLen = dst;
  return true;
}

}  // namespace linkwire
