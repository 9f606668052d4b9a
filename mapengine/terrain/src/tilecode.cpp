// The byte prefix code of packed terrain tiles: canonical codes of 2 to 13
// bits over the byte values and an end symbol, read most significant bit
// first through a 13-bit window.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ce/bytes.h"
#include "kx/terrain/tilecodec.h"

namespace {

// Byte values take 0 to 255, so the end symbol is the next value; with 257 symbols a decode entry
// needs nine bits for the symbol.
constexpr int32_t kEndSymbol = 256;
constexpr int32_t kMaxBits = 13;
constexpr int32_t kWindow = 1 << kMaxBits;

// Symbols by code length (2 to 13 bits), each group in code order.
const int16_t kLen2[] = {0};
const int16_t kLen3[] = {255, 1};
const int16_t kLen4[] = {2, 3};
const int16_t kLen5[] = {254, 4, 5};
const int16_t kLen6[] = {253, 6, 252, 7, 251, 8};
const int16_t kLen7[] = {9, 250, 10, 249, 11, 248};
const int16_t kLen8[] = {12, 247, 16, 246, 13, 245, 14, 244, 15, 243, 242, 241};
const int16_t kLen9[] = {17, 18, 240, 239, 19, 238, 20, 237, 21, 236, 22, 235, 234, 23, 233};
const int16_t kLen10[] = {24,  232, 231, 25,  230, 229, 26,  228, 27,  227, 225,
                          226, 28,  29,  224, 30,  31,  223, 32,  222, 33};
const int16_t kLen11[] = {221, 220, 34,  219, 35,  218, 256, 36,  217, 216, 37,  215,
                          38,  214, 193, 213, 39,  128, 212, 40,  194, 211, 210, 41,
                          209, 208, 42,  207, 43,  195, 206, 205, 204, 44,  203, 192,
                          196, 45,  201, 200, 197, 202, 127, 199, 198};
const int16_t kLen12[] = {46,  47, 48,  49,  50,  51,  191, 52,  183, 53,  54,  55,
                          190, 56, 57,  189, 58,  176, 59,  126, 60,  188, 61,  63,
                          62,  64, 129, 187, 186, 65,  66,  185, 184, 68,  174, 67};
// These 108 codes run from 8084 to 8191 and so use up the code space: every 13-bit window belongs
// to some symbol. The order matters in each group, since a symbol's place in it decides its code.
const int16_t kLen13[] = {
    182, 69,  180, 181, 71,  70,  179, 125, 72,  130, 178, 177, 73,  74,  124, 76,  175, 75,
    131, 132, 79,  77,  123, 80,  172, 171, 78,  173, 81,  169, 122, 82,  133, 168, 84,  164,
    167, 85,  170, 166, 165, 121, 160, 134, 136, 161, 120, 88,  83,  119, 163, 162, 159, 91,
    135, 90,  86,  137, 87,  89,  158, 152, 138, 139, 116, 140, 92,  96,  157, 153, 97,  94,
    93,  117, 156, 155, 95,  118, 143, 151, 142, 104, 100, 148, 144, 154, 115, 113, 98,  146,
    112, 145, 149, 141, 150, 103, 147, 99,  108, 101, 114, 105, 102, 107, 109, 110, 111, 106};

struct Group {
  const int16_t* symbols;
  int32_t count;
};
// Takes the count from the array type, so a group's count follows its table when that is edited.
template <size_t N>
constexpr Group G(const int16_t (&a)[N]) {
  return {a, static_cast<int32_t>(N)};
}
const Group kGroups[] = {G(kLen2), G(kLen3), G(kLen4),  G(kLen5),  G(kLen6),  G(kLen7),
                         G(kLen8), G(kLen9), G(kLen10), G(kLen11), G(kLen12), G(kLen13)};

struct Tables {
  std::array<uint32_t, 257> code{};
  std::array<int8_t, 257> length{};
  // Window -> symbol (low 9 bits) and code length (above).
  std::array<uint16_t, kWindow> decode{};
};

// Counts codes up within a length group and doubles the counter on the way to the next length.
// Symbol 0 gets 00; the counter 1 then doubles to 2, so 255 gets 010 and 1 gets 011, and length 4
// starts at 1000.
Tables Build() {
  Tables t;
  std::array<int32_t, kWindow> owner;
  owner.fill(-1);
  uint32_t code = 0;
  int32_t bits = 2;
  for (const Group& g : kGroups) {
    for (int32_t i = 0; i < g.count; ++i) {
      const int32_t s = g.symbols[i];
      t.code[s] = code;
      t.length[s] = static_cast<int8_t>(bits);
      // Left-aligned in the window, a code owns a block of windows starting here: symbol 1, code 3
      // of 3 bits, starts at 3 << 10 = 3072 and keeps the windows up to 4095.
      const uint32_t first = code << (kMaxBits - bits);
      if (first < static_cast<uint32_t>(kWindow)) owner[first] = s;
      ++code;
    }
    code <<= 1;
    ++bits;
  }
  // Each window takes the symbol whose shifted code is the greatest not above it.
  int32_t current = kGroups[0].symbols[0];
  for (int32_t w = 0; w < kWindow; ++w) {
    if (owner[w] >= 0) current = owner[w];
    // Symbol 1 is stored as 1 | (3 << 9) = 1537.
    t.decode[w] = static_cast<uint16_t>(current | (t.length[current] << 9));
  }
  return t;
}

// The tables are built on the first call; the language initialises a local static once even if
// several threads arrive together.
const Tables& Get() {
  static const Tables t = Build();
  return t;
}

}  // namespace

void kxTileCodeOf(int32_t symbol, uint32_t* code, int32_t* length) {
  const Tables& t = Get();
  // Length 0 marks a value outside the alphabet, as real codes have at least 2 bits.
  if (symbol < 0 || symbol > kEndSymbol) {
    *code = 0;
    *length = 0;
    return;
  }
  *code = t.code[symbol];
  *length = t.length[symbol];
}

// Returns the number of bytes written, or -1 if the code outruns the packed data or the output is
// full; bytes written before a failure stay in out.
int32_t kxTileUnpack(const uint8_t* packed, uint32_t packedLength, uint8_t* out,
                     uint32_t outCapacity) {
  const Tables& t = Get();
  // Bytes past the packed data read as zero; the code may not use them.
  auto byteAt = [&](uint32_t i) -> uint32_t { return i < packedLength ? packed[i] : 0u; };
  // Goes through byteAt because the packed data may be shorter than the four bytes loaded at once.
  const uint8_t first[4] = {static_cast<uint8_t>(byteAt(0)), static_cast<uint8_t>(byteAt(1)),
                            static_cast<uint8_t>(byteAt(2)), static_cast<uint8_t>(byteAt(3))};
  uint32_t value = ce::get_be32(first);
  uint32_t next = 4;
  uint32_t used = 0;
  const uint64_t limit = static_cast<uint64_t>(packedLength) * 8;
  uint64_t consumed = 0;
  uint32_t produced = 0;
  uint32_t window = value >> 19;
  for (;;) {
    const uint16_t e = t.decode[window];
    const int32_t symbol = e & 0x1FF;
    const uint32_t bits = e >> 9;
    consumed += bits;
    // Zeros read past the end decode as symbols too, so only this count of real bits stops the
    // loop. Empty input fails here: the first symbol takes 2 bits of 0.
    if (consumed > limit) return -1;
    // Tested before the capacity, so data that exactly fills the output still succeeds.
    if (symbol == kEndSymbol) return static_cast<int32_t>(produced);
    if (produced >= outCapacity) return -1;
    out[produced++] = static_cast<uint8_t>(symbol);
    used += bits;
    // The top used bits of value are spent. A 13-bit window fits below them while used is at most
    // 18; beyond that whole bytes are shifted in. With used at 21, two bytes enter and 5 spent
    // bits remain.
    if (used >= 19) {
      for (uint32_t n = used / 8; n > 0; --n) value = (value << 8) | byteAt(next++);
      used &= 7;
    }
    window = (value >> (19 - used)) & (kWindow - 1);
  }
}

// An empty stream packs to the end symbol alone, 11110101100, giving the bytes F5 80 and two zeros
// of padding.
void kxTilePack(const uint8_t* stream, uint32_t length, std::vector<uint8_t>& packed) {
  const Tables& t = Get();
  packed.clear();
  uint64_t acc = 0;
  int32_t held = 0;
  auto put = [&](int32_t symbol) {
    // Fewer than 8 bits wait between calls, so at most 20 are held here; older bits above them are
    // cut off by the byte casts.
    acc = (acc << t.length[symbol]) | t.code[symbol];
    held += t.length[symbol];
    while (held >= 8) {
      held -= 8;
      packed.push_back(static_cast<uint8_t>(acc >> held));
    }
  };
  for (uint32_t i = 0; i < length; ++i) put(stream[i]);
  put(kEndSymbol);
  if (held > 0) packed.push_back(static_cast<uint8_t>(acc << (8 - held)));
  while (packed.size() < 4) packed.push_back(0);
}
