// Chart attribute records from the attribute code bytes.
#include "kx/mapview/chart_records.h"

#include <cstdlib>
#include <cstring>

#include "ce/bytes.h"

namespace {

// Decodes the attribute code bytes of a chart object into plain records, one layout per provider
// kind. The view methods first test Usable(), then pass the facet's kind, code and length to the
// matching decoder. A decoder checks its arguments before it writes, so false leaves the record as
// it was. Text in a record is a malloc copy that belongs to the holder of the record.
char* Copy(const char* text) {
  // Null and empty text both give null, as does a failed allocation, so a decoder can succeed with
  // a null text.
  if (text == nullptr || text[0] == 0) return nullptr;
  const size_t n = std::strlen(text);
  char* out = static_cast<char*>(std::malloc(n + 1));
  if (out != nullptr) std::memcpy(out, text, n + 1);
  return out;
}

// The length must match exactly, because the decoders then read at fixed offsets with no further
// bounds checks.
bool Matches(int32_t kind, int32_t wantKind, const uint8_t* code, uint16_t length,
             uint16_t wantLength, const void* out) {
  return out != nullptr && code != nullptr && kind == wantKind && length == wantLength;
}

}  // namespace

bool kxDecodeDepthSpot(int32_t kind, const uint8_t* code, uint16_t length, const char* text,
                       kxDepthValue_t* out) {
  if (!Matches(kind, 0, code, length, 2, out)) return false;
  // The top two bits pick the divisor and the low 14 bits hold the number. 0x407B gives index 1
  // and 123, so 123.0; 0xC005 gives index 3 and 5, so 5 / 0.01 = 500.
  const uint16_t v = ce::get_be16(code);
  int32_t value = v & 0x3FFF;
  // Extends the sign of the 14-bit number: 0x3FFF becomes -1, which with divisor index 0 decodes
  // to -0.1.
  if (value & 0x2000) value -= 0x4000;
  static constexpr double kDivisor[4] = {10.0, 1.0, 0.1, 0.01};
  out->value = value / kDivisor[v >> 14];
  out->text = Copy(text);
  return true;
}

bool kxDecodeDepthValue(int32_t kind, const uint8_t* code, uint16_t length, const char* text,
                        kxDepthValue_t* out) {
  if (!Matches(kind, 1, code, length, 4, out)) return false;
  // The cast must come before the multiplication to keep the sign: FF FF FF FF gives -1 and so
  // -0.1, not a large positive value.
  out->value = static_cast<int32_t>(ce::get_be32(code)) * 0.1;
  out->text = Copy(text);
  return true;
}

bool kxDecodeStaticValue(int32_t kind, const uint8_t* code, uint16_t length, const char* text,
                         kxDepthValue_t* out) {
  // Kind 5 shares the four-byte layout of kind 1. The literal 1 is passed to get through the kind
  // check of kxDecodeDepthValue, so the real kind has to be tested here.
  return kind == 5 && kxDecodeDepthValue(1, code, length, text, out);
}

bool kxDecodeDepthRange(int32_t kind, const uint8_t* code, uint16_t length, const char* text,
                        kxDepthRange_t* out) {
  if (!Matches(kind, 2, code, length, 8, out)) return false;
  out->low = static_cast<int32_t>(ce::get_be32(code)) * 0.1;
  out->high = static_cast<int32_t>(ce::get_be32(code + 4)) * 0.1;
  out->text = Copy(text);
  return true;
}

bool kxDecodeLightSector(int32_t kind, const uint8_t* code, uint16_t length,
                         kxChartLightSector_t* out) {
  if (!Matches(kind, 4, code, length, 5, out)) return false;
  out->first = code[0];
  // The division is done on the unsigned value and drops the remainder: 35999 gives 359. The
  // largest result is 655, so the narrowing to 16 bits loses nothing.
  out->start = static_cast<int16_t>(ce::get_be16(code + 1) / 100);
  out->end = static_cast<int16_t>(ce::get_be16(code + 3) / 100);
  return true;
}

// Finds the lowest active scale within the pair, then walks the variable-length entries to the one
// for that scale. The filter is asked before any code byte is read.
bool kxDecodeAnnotation(int32_t kind, const uint8_t* code, uint16_t length, const uint8_t pair[2],
                        const char* name, kxIScaleFilter* filter, int16_t map,
                        kxAnnotation_t* out) {
  if (out == nullptr || kind != 3 || code == nullptr || pair == nullptr) return false;
  if (name == nullptr || name[0] == 0 || filter == nullptr) return false;
  const int32_t low = pair[0], high = pair[1], count = high - low;
  // Refuses a reversed pair and a span of 50 or more; equal ends are allowed and mean a single
  // entry.
  if (count < 0 || count >= 50) return false;
  // The search runs upwards while the entries run downwards. For the pair 10 and 13 with 11 as the
  // first active scale, count is 3 and wanted is 3 - 1 = 2: entry 0 is scale 13, entry 1 is 12,
  // entry 2 is 11.
  int32_t scale = low;
  while (scale <= high && !filter->Active(map, pair[0], scale)) ++scale;
  if (scale > high) return false;
  // One entry per scale from high down to low: a 5-byte group or 255.
  const int32_t wanted = count - (scale - low);
  uint32_t at = 0;
  // The index needs no limit of its own: each turn leaves the loop or moves at forward by 1 or 5,
  // so the length test ends it.
  for (int32_t index = 0;; ++index) {
    if (at >= length) return false;
    if (code[at] == 255) {
      // A 255 may only stand for an entry that is passed over. In first place it refuses the whole
      // code, and at the wanted index it means there is no group for that scale.
      if (index == 0 || index == wanted) return false;
      at += 1;
      continue;
    }
    // A group cut off by the end of the code is refused even when it is not the wanted one.
    if (at + 5 > length) return false;
    if (index == wanted) break;
    at += 5;
  }
  const uint8_t* g = code + at;
  const uint16_t w = ce::get_be16(g + 1);
  // Bit 4 of the first byte is not read. 0xA9 gives flag7 1, value2 1, flag3 1 and value3 1; a
  // following word of 0x0305 gives value9 261 and bit200 1.
  out->flag7 = (g[0] >> 7) & 1;
  out->flag3 = (g[0] >> 3) & 1;
  out->value2 = (g[0] >> 5) & 3;
  out->value3 = g[0] & 7;
  out->value9 = w & 0x1FF;
  out->bit200 = (w & 0x200) != 0 ? 1 : 0;
  out->dx = static_cast<int8_t>(g[3]);
  out->dy = static_cast<int8_t>(g[4]);
  out->text = Copy(name);
  return true;
}

// The fallback 5 is also the kind that kxDecodeStaticValue accepts, so a 5 from here does not
// prove that there is a code to decode.
int32_t kxCChartView::GetProviderKind() const { return Usable() ? m_pFacet->GetProviderKind() : 5; }

bool kxCChartView::HasProviderText() const { return Usable() && m_pFacet->HasProviderText(); }

const char* kxCChartView::GetProviderText() const {
  return Usable() ? m_pFacet->ProviderText() : nullptr;
}

// Reads the facet without a check. Callers must have tested Usable() first, as the && chains below
// do.
const char* kxCChartView::Text() const {
  return m_pFacet->HasProviderText() ? m_pFacet->ProviderText() : nullptr;
}

bool kxCChartView::GetDepthSpot(kxDepthValue_t* out) const {
  return Usable() && kxDecodeDepthSpot(m_pFacet->GetProviderKind(), m_pFacet->Code(),
                                       m_pFacet->CodeLength(), Text(), out);
}

bool kxCChartView::GetDepthValue(kxDepthValue_t* out) const {
  return Usable() && kxDecodeDepthValue(m_pFacet->GetProviderKind(), m_pFacet->Code(),
                                        m_pFacet->CodeLength(), Text(), out);
}

bool kxCChartView::GetStaticValue(kxDepthValue_t* out) const {
  return Usable() && kxDecodeStaticValue(m_pFacet->GetProviderKind(), m_pFacet->Code(),
                                         m_pFacet->CodeLength(), Text(), out);
}

bool kxCChartView::GetDepthRange(kxDepthRange_t* out) const {
  return Usable() && kxDecodeDepthRange(m_pFacet->GetProviderKind(), m_pFacet->Code(),
                                        m_pFacet->CodeLength(), Text(), out);
}

bool kxCChartView::GetLightSector(kxChartLightSector_t* out) const {
  return Usable() && kxDecodeLightSector(m_pFacet->GetProviderKind(), m_pFacet->Code(),
                                         m_pFacet->CodeLength(), out);
}

// The text comes from the caller's name, not from the facet, and a null or empty name makes the
// decode fail.
bool kxCChartView::GetAnnotation(const char* name, kxIScaleFilter* filter, int16_t map,
                                 kxAnnotation_t* out) const {
  return Usable() &&
         kxDecodeAnnotation(m_pFacet->GetProviderKind(), m_pFacet->Code(), m_pFacet->CodeLength(),
                            m_pFacet->Pair(), name, filter, map, out);
}
