// The chart view of a map object: decodes the attribute code of its chart
// attribute facet into the records the map view draws depth values, depth
// ranges, light sectors and annotations with. Texts in the records are owned
// copies that the caller frees with std::free.
#pragma once

#include <cstdint>

#include "kx/core/chartfacet.h"

struct kxDepthValue_t {
  double value;
  char* text;
};
struct kxDepthRange_t {
  double low, high;
  char* text;
};
struct kxChartLightSector_t {
  int16_t start, end;
  uint8_t first;
};
struct kxAnnotation_t {
  uint8_t flag7, flag3;
  uint16_t value9;
  int8_t dx, dy;
  uint8_t value2, value3;
  uint8_t bit200;
  char* text;
};

// Whether a scale index is active for a map (the database context's scale
// filter).
class kxIScaleFilter {
 public:
  virtual ~kxIScaleFilter() = default;
  virtual bool Active(int16_t map, uint8_t low, int32_t scale) = 0;
};

// The decoders over a provider kind, the code bytes and the provider text;
// false unless the kind and code length match.
bool kxDecodeDepthSpot(int32_t kind, const uint8_t* code, uint16_t length, const char* text,
                       kxDepthValue_t* out);
bool kxDecodeDepthValue(int32_t kind, const uint8_t* code, uint16_t length, const char* text,
                        kxDepthValue_t* out);
bool kxDecodeStaticValue(int32_t kind, const uint8_t* code, uint16_t length, const char* text,
                         kxDepthValue_t* out);
bool kxDecodeDepthRange(int32_t kind, const uint8_t* code, uint16_t length, const char* text,
                        kxDepthRange_t* out);
bool kxDecodeLightSector(int32_t kind, const uint8_t* code, uint16_t length,
                         kxChartLightSector_t* out);
// The annotation of the first active scale between the pair's low and high.
bool kxDecodeAnnotation(int32_t kind, const uint8_t* code, uint16_t length, const uint8_t pair[2],
                        const char* name, kxIScaleFilter* filter, int16_t map, kxAnnotation_t* out);

// The chart view over a loaded chart attribute facet.
class kxCChartView {
 public:
  explicit kxCChartView(kxCChartFacet* facet = nullptr) : m_pFacet(facet) {}
  void Bind(kxCChartFacet* facet) { m_pFacet = facet; }
  // 5 without a facet.
  int32_t GetProviderKind() const;
  bool HasProviderText() const;
  const char* GetProviderText() const;
  bool GetDepthSpot(kxDepthValue_t* out) const;
  bool GetDepthValue(kxDepthValue_t* out) const;
  bool GetStaticValue(kxDepthValue_t* out) const;
  bool GetDepthRange(kxDepthRange_t* out) const;
  bool GetLightSector(kxChartLightSector_t* out) const;
  bool GetAnnotation(const char* name, kxIScaleFilter* filter, int16_t map,
                     kxAnnotation_t* out) const;

 private:
  bool Usable() const { return m_pFacet != nullptr && m_pFacet->IsLoaded(); }
  const char* Text() const;
  kxCChartFacet* m_pFacet;
};
