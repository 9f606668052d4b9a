// The chart attribute facet: objects of chart-like layers (depth spots,
// depth lines and areas, annotations, light sectors, isolated objects)
// carry a short attribute code; the facet copies it, renders it as
// hexadecimal text and finds the chart attribute provider that interprets
// the object. Providers live in a registry of the handle's database
// context; the map configuration registers them. One thread's; the shared
// text output is guarded by engine lock 17.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/catalog/catalog.h"
#include "kx/core/feature.h"

// The chart attribute values of a decoded record.
struct kxChartAttributes_t {
  bool hasCode = false;
  uint8_t codeLength = 0;
  const uint8_t* code = nullptr;
  bool hasPair = false;
  uint8_t pair[2] = {255, 255};  // range of scale indexes, low then high
};
// Reads the chart attributes of a decoded record. Without a registered
// reader, lines and areas give the inline text of their label tail as the
// code and its byte pair as the pair; other record types have neither.
typedef bool (*kxChartAttributeReader)(const kxCObjectRecord* record, kxChartAttributes_t* out);
void kxSetChartAttributeReader(kxChartAttributeReader reader);
// Through the registered reader, else the built-in one.
bool kxReadChartAttributes(const kxCObjectRecord* record, kxChartAttributes_t* out);

// A chart attribute provider registered by the map configuration.
class kxIChartProvider {
 public:
  virtual ~kxIChartProvider() = default;
  virtual const char* Name() const = 0;
  virtual bool Enabled() const = 0;
  virtual bool Accept(const kxCObjectRecord* record) = 0;
  // Writes at most size bytes (41) with the terminator; false for none.
  virtual bool Text(const kxCObjectRecord* record, char* buffer, uint32_t size) = 0;
};

inline constexpr int32_t kxChartTextBytes = 41;
inline constexpr int32_t kxChartNoProvider = 6;
inline constexpr int32_t kxChartOtherProvider = 255;

// What provider selection reads of a decoded record.
struct kxChartSubject_t {
  kxObjectRef ref{};
  int16_t map = -1;
  uint8_t recordType = 255;
  uint8_t classCode = 255;                  // point class, low byte of the area class, line class
  const kxCObjectRecord* record = nullptr;  // handed to the providers
};

// What the facet reads of the handle's chart provider registry.
struct kxCChartProviderRegistry {
  std::vector<kxIChartProvider*> providers;  // not owned; the first six are addressed
  // Per layer index: the place layer descriptor number (-1 none) and the
  // default provider (above 5: none).
  std::vector<int16_t> layerDescriptor;
  std::vector<uint8_t> layerDefault;
  std::vector<const kxPlaceLayerInfo_t*> descriptors;  // by descriptor number
  // Kind class (0..999) to provider index, for record types 11, 12 and 13.
  std::vector<uint8_t> lookup[3];

  // The last object asked about and the provider chosen for it.
  bool cacheValid = false;
  kxObjectRef cachedRef{};
  int16_t cachedMap = -1;
  kxIChartProvider* cached = nullptr;

  // Picks (and caches) the provider of a decoded record of a layer.
  kxIChartProvider* Select(int16_t layerIndex, const kxChartSubject_t& subject,
                           const kxChartAttributes_t& attributes);
  void ForgetCache() { cacheValid = false, cached = nullptr; }
};

// The code as two uppercase hexadecimal digits a byte; out holds 2n + 1.
void kxFormatChartCode(const uint8_t* code, uint16_t length, char* out);

// Provider names by kind 0..5.
const char* kxChartProviderName(int32_t kind);

// Slot 2 of a feature.
class kxCChartFacet : public kxCFacet {
 public:
  explicit kxCChartFacet(kxCChartProviderRegistry* registry = nullptr) : m_pRegistry(registry) {}
  ~kxCChartFacet() override;
  kxCChartFacet(const kxCChartFacet&) = delete;
  kxCChartFacet& operator=(const kxCChartFacet&) = delete;

  void Clear() override;
  int32_t Load() override;
  void SetRegistry(kxCChartProviderRegistry* registry) { m_pRegistry = registry; }

  // 0..5 by name, 255 another provider, 6 none.
  int32_t GetProviderKind() const { return m_nProviderKind; }
  bool HasCode() const { return m_bHasCode != 0; }
  bool HasPair() const { return m_bHasPair != 0; }
  bool HasProviderText() const { return m_bHasProviderText != 0; }
  const uint8_t* Pair() const { return m_Pair; }
  const uint8_t* Code() const { return m_pCode; }
  uint16_t CodeLength() const { return m_nCodeLength; }
  const char* CodeText() const { return m_pCodeText; }
  const char* ProviderName() const { return m_pProviderName; }
  const char* ProviderText() const { return m_pProviderText; }

 private:
  int32_t m_bHasPair = 0;
  int32_t m_bHasCode = 0;
  int32_t m_bHasProvider = 0;
  int32_t m_bHasProviderText = 0;
  uint8_t m_Pair[2] = {255, 255};
  char* m_pProviderName = nullptr;
  char* m_pProviderText = nullptr;
  char* m_pCodeText = nullptr;
  uint8_t* m_pCode = nullptr;
  uint16_t m_nCodeLength = 0;
  int32_t m_nProviderKind = kxChartNoProvider;
  kxCChartProviderRegistry* m_pRegistry;
};
