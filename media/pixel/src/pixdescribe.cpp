// Format descriptions: the per-id masks and the layout code decoder.
#include <cstring>

#include "media/blitsetup.h"
#include "media/pixfmt.h"

namespace {

// Kept apart from 0, because rows with 0 bits (15 and 19 to 21) are valid descriptions and
// succeed.
constexpr uint32_t kRefused = 0xFFFFFFFF;

struct Description {
  uint32_t bits;  // kRefused: no description
  uint32_t mask[3];
};

// Ids 1-41 in order.
constexpr Description kDescriptions[] = {
    {24, {0xFF, 0xFF00, 0xFF0000}},  // 1
    {24, {0xFF0000, 0xFF00, 0xFF}},  // 2
    {24, {0x3F000, 0xFC0, 0x3F}},    // 3
    {24, {0x3F, 0xFC0, 0x3F000}},    // 4
    {16, {0x1F, 0x7E0, 0xF800}},     // 5
    {16, {0xF800, 0x7E0, 0x1F}},     // 6
    {kRefused, {}},                  // 7
    {kRefused, {}},                  // 8
    {kRefused, {}},                  // 9
    {kRefused, {}},                  // 10
    {kRefused, {}},                  // 11
    {kRefused, {}},                  // 12
    {kRefused, {}},                  // 13
    {kRefused, {}},                  // 14
    {0, {}},                         // 15
    {kRefused, {}},                  // 16
    {16, {0xF, 0xF0, 0xF00}},        // 17
    {kRefused, {}},                  // 18
    {0, {}},                         // 19
    {0, {}},                         // 20
    {0, {}},                         // 21
    {1, {0xFF, 0xFF, 0xFF}},         // 22
    {2, {0xFF, 0xFF, 0xFF}},         // 23
    {4, {0xFF, 0xFF, 0xFF}},         // 24
    {8, {0xFF, 0xFF, 0xFF}},         // 25
    {1, {}},                         // 26
    {2, {}},                         // 27
    {4, {}},                         // 28
    {8, {}},                         // 29
    {16, {}},                        // 30
    {16, {0x7C00, 0x3E0, 0x1F}},     // 31
    {16, {0x1F, 0x3E0, 0x7C00}},     // 32
    {16, {0xF00, 0xF0, 0xF}},        // 33
    {32, {}},                        // 34
    {kRefused, {}},                  // 35
    {kRefused, {}},                  // 36
    {32, {}},                        // 37
    {kRefused, {}},                  // 38
    {kRefused, {}},                  // 39
    {kRefused, {}},                  // 40
    {kRefused, {}},                  // 41
};
// PixFmtDescribe indexes with id - 1 up to 41, so a dropped row would read past the end and an
// inserted one would shift the ids after it.
static_assert(sizeof kDescriptions / sizeof kDescriptions[0] == 41);

struct KindOfCode {
  uint32_t code, kind;
};

// Family 5 codes with the colour standard cleared.
constexpr KindOfCode kYuvKinds[] = {
    {0x50000210, 512},  {0x50000010, 513},  {0x50000410, 514},  {0x50000610, 515},
    {0x50000310, 528},  {0x50000110, 529},  {0x50000510, 530},  {0x50000710, 531},
    {0x50000000, 576},  {0x50000200, 577},  {0x50000400, 578},  {0x50000600, 579},
    {0x50000A11, 769},  {0x50000A01, 770},  {0x50000A10, 771},  {0x50000A00, 772},
    {0x50000811, 1025}, {0x50000801, 1026}, {0x50000810, 1027}, {0x50000800, 1028},
};

// Bits 12 and 13 of a code pick the word: 0x50001210 gives index 1, hence 0x10002.
uint32_t colour_standard(uint32_t code) {
  static constexpr uint32_t kWords[4] = {0x10001, 0x10002, 0x20001, 0x20002};
  return kWords[(code >> 12) & 3];
}

// A component of the given width at the given shift; none past bit 31.
uint32_t component_mask(uint32_t width, uint32_t shift) {
  if (shift >= 32) return 0;
  // Computed in 64 bits so that a component crossing bit 31 is cut off: width 16 at shift 24
  // leaves 0xFF000000.
  return static_cast<uint32_t>((((uint64_t{1} << width) - 1) << shift) & 0xFFFFFFFFu);
}

}  // namespace

// Each pass clears the lowest set bit, so the loop runs once per set bit: 0x7E0 takes 6 passes.
int32_t BitCount(uint32_t m) {
  int32_t n = 0;
  for (; m; m &= m - 1) ++n;
  return n;
}

int32_t BitShiftOfMask(uint32_t m) {
  // Without this exit the loop below would never end, since a zero mask has no set bit to reach.
  // For 0x7E0 the result is 5.
  if (!m) return 0;
  int32_t s = 0;
  while (!(m & 1)) m >>= 1, ++s;
  return s;
}

int32_t PixFmtColourClass(uint32_t id) {
  if ((id >= 1 && id <= 6) || id == 17 || (id >= 22 && id <= 37)) return 1;
  if (id == 15 || (id >= 19 && id <= 21)) return 3;
  return 0;
}

// Returns 2 for a null info and 3 for an id without a description. In the second case info has
// already been zeroed, so no old values remain in it.
int32_t PixFmtDescribe(uint32_t id, PixFmtInfo* info) {
  if (!info) return 2;
  std::memset(info, 0, sizeof *info);
  // The range test must come first: id 0 would wrap to a huge index in the lookup.
  if (id < 1 || id > 41 || kDescriptions[id - 1].bits == kRefused) return 3;
  const Description& d = kDescriptions[id - 1];
  info->id = id;
  info->bitsPerPixel = d.bits;
  info->mask0 = d.mask[0];
  info->mask1 = d.mask[1];
  info->mask2 = d.mask[2];
  return 0;
}

// The top four bits of the code choose the family, and each family reads the remaining bits its
// own way. Returns 0 on success, 2 for a null argument and 3 for a refused code. After a 3, out is
// not blank: width and height are set, and kind or depth may be too.
int32_t BlitFormatDecode(BlitFormat* out, const BlitImageDesc* desc) {
  if (!out || !desc) return 2;
  *out = BlitFormat{};
  out->width = desc->width;
  out->height = desc->height;
  const uint32_t code = desc->format;
  const uint32_t depthCode = (code >> 24) & 15;
  switch (code >> 28) {
    case 1: {
      if (depthCode < 5 || depthCode > 7) return 3;
      out->kind = kBlitKindRgb;
      out->depth = depthCode == 5 ? 16 : depthCode == 6 ? 24 : 32;
      // Each four-bit field holds a component width less one. 0x15000454 gives widths 5, 6 and 5,
      // and with bit 12 clear the masks 0x1F, 0x7E0 and 0xF800.
      const uint32_t w0 = (code & 15) + 1, w1 = ((code >> 4) & 15) + 1, w2 = ((code >> 8) & 15) + 1;
      if (code & 0x1000) {  // c2 lowest, c0 highest
        out->mask[2] = component_mask(w2, 0);
        out->mask[1] = component_mask(w1, w2);
        out->mask[0] = component_mask(w0, w2 + w1);
      } else {
        out->mask[0] = component_mask(w0, 0);
        out->mask[1] = component_mask(w1, w0);
        out->mask[2] = component_mask(w2, w0 + w1);
      }
      return 0;
    }
    case 4:
      out->kind = kBlitKindRgb;
      out->palette = desc->palette;
      // The whole code must match, so stray low bits are refused, and so is 0x42000000.
      if (code == 0x41000000)
        out->depth = 1;
      else if (code == 0x43000000)
        out->depth = 4;
      else if (code == 0x44000000)
        out->depth = 8;
      else
        return 3;
      return 0;
    case 5: {
      // For families 5 and 6, depth carries the colour standard word instead of a bit count.
      out->depth = colour_standard(code);
      // With the standard bits cleared, 0x50001210 and 0x50000210 both find the one entry for kind
      // 512.
      const uint32_t bare = code & ~0x3000u;
      for (const KindOfCode& k : kYuvKinds)
        if (k.code == bare) {
          out->kind = k.kind;
          return 0;
        }
      // Codes not listed above pass only with bit 0x800 set and bits 0x400 and 0x100 clear.
      if (!(bare & 0x800) || (bare & 0x500)) return 3;
      out->kind = (bare & 0x200) ? 768 : 1024;
      const uint32_t h = ((bare >> 4) & 15) + 1, v = (bare & 15) + 1;
      // Here mask holds horizontal factors, not bit masks: 0x50000831 gives kind 1024, mask {1, 4,
      // 4} and vfactor {1, 2, 2}. Listed codes return earlier and leave both arrays zero.
      out->mask[0] = 1, out->mask[1] = h, out->mask[2] = h;
      out->vfactor[0] = 1, out->vfactor[1] = v, out->vfactor[2] = v;
      return 0;
    }
    case 6:
      if (depthCode != 4) return 3;
      out->kind = kBlitKindGrey;
      out->depth = colour_standard(code);
      return 0;
    default: return 3;
  }
}
