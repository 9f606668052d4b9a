// The chart attribute facet and provider selection.
#include "kx/core/chartfacet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kx/core/objrecord.h"
#include "kx/decoders/linedecoders.h"
#include "kx/enginelock.h"

namespace {

// Copies a record's chart attributes (a byte code and a pair of scale indexes) into a facet, then
// picks the provider that describes them. Load gets the record and name facets from the owning
// feature, reads the attributes through the installed reader or the label tail reader, and passes
// them to the registry's Select. Select tries a table by record type and kind class, then the
// layer's default, and remembers its last answer. The facet owns malloc copies of what it stores,
// and Clear frees them.
kxChartAttributeReader g_reader = nullptr;

// Held both while the code is formatted and while a provider writes its text.
constexpr int32_t kChartTextLock = 17;
// The position in this table is the provider kind: Load stores the index of the matching name, and
// kxChartProviderName turns it back, so the order must not change.
const char* const kNames[6] = {"DEPTH_SPT", "DEPTH_LINE",   "DEPTH_PGON",
                               "ANNOT",     "LIGHT_SECTOR", "ISO_STATIC"};

// Null stands for a null input as well as a failed allocation. The copy must be released with
// free, as Clear does.
char* CopyText(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t n = std::strlen(text);
  char* out = static_cast<char*>(std::malloc(n + 1));
  if (out != nullptr) std::memcpy(out, text, n + 1);
  return out;
}

// Lines and areas carry the attribute code as the inline text of their
// label tail and the range of scale indexes as its byte pair.
bool ReadTailAttributes(const kxCObjectRecord* record, kxChartAttributes_t* out) {
  const kxCRecordDecoder* d = record ? record->Decoder() : nullptr;
  const kxLabelTail* tail = nullptr;
  if (kxCLineDecoder::Is(d))
    tail = &static_cast<const kxCLineDecoder*>(d)->tail;
  else if (kxCAreaDecoder::Is(d))
    tail = &static_cast<const kxCAreaDecoder*>(d)->tail;
  // Other decoders have no label tail. The output is then untouched, and Load falls back to
  // default attributes.
  if (tail == nullptr) return false;
  out->hasCode = tail->textPresent != 0;
  out->codeLength = tail->textLength;
  // Borrowed from the decoder, not copied; it must not be used once the decoder's data is gone.
  out->code = reinterpret_cast<const uint8_t*>(tail->text);
  out->hasPair = tail->pairPresent != 0;
  out->pair[0] = tail->pairFirst;
  out->pair[1] = tail->pairSecond;
  return true;
}

bool SameRef(const kxObjectRef& a, const kxObjectRef& b) {
  return a.mapSlot == b.mapSlot && a.layerId == b.layerId && a.block == b.block &&
         a.record == b.record;
}

}  // namespace

// Passing null brings back the label tail reader.
void kxSetChartAttributeReader(kxChartAttributeReader reader) { g_reader = reader; }

bool kxReadChartAttributes(const kxCObjectRecord* record, kxChartAttributes_t* out) {
  const kxChartAttributeReader reader = g_reader != nullptr ? g_reader : &ReadTailAttributes;
  return out != nullptr && reader(record, out);
}

// The output needs 2 * length + 1 bytes. Each step writes two digits and a terminator that the
// next step overwrites: bytes 0A FF give "0AFF". Length 0 gives an empty string.
void kxFormatChartCode(const uint8_t* code, uint16_t length, char* out) {
  for (uint16_t i = 0; i < length; ++i) std::snprintf(out + 2 * i, 3, "%02X", code[i]);
  out[2 * length] = 0;
}

const char* kxChartProviderName(int32_t kind) {
  return kind >= 0 && kind < 6 ? kNames[kind] : nullptr;
}

kxIChartProvider* kxCChartProviderRegistry::Select(int16_t layerIndex,
                                                   const kxChartSubject_t& subject,
                                                   const kxChartAttributes_t& attributes) {
  // The key is only the map and the object reference. A change of layer index, attributes or
  // tables is not seen for the same object until cacheValid is cleared or another object is asked
  // for.
  if (cacheValid && cachedMap == subject.map && SameRef(cachedRef, subject.ref)) return cached;
  cacheValid = true;
  // The key is stored with an empty answer before the exits below, so a refusal is remembered as
  // well.
  cached = nullptr;
  cachedRef = subject.ref;
  cachedMap = subject.map;
  // Without a code there is no provider, not even the layer's default.
  if (!attributes.hasCode || layerDescriptor.empty() || descriptors.empty()) return nullptr;

  kxIChartProvider* found = nullptr;
  const size_t layer = static_cast<size_t>(layerIndex);
  const uint8_t type = subject.recordType;
  if (layerIndex >= 0 && layer < layerDescriptor.size()) {
    const int16_t number = layerDescriptor[layer];
    const kxPlaceLayerInfo_t* d = number >= 0 && static_cast<size_t>(number) < descriptors.size()
                                      ? descriptors[number]
                                      : nullptr;
    const uint8_t classCode = type >= 11 && type <= 13 ? subject.classCode : 255;
    if (d != nullptr && classCode != 255) {
      // The cast turns a negative kind class into a huge number, so -1 becomes 4294967295 and
      // fails the limit of 999.
      const uint32_t key = static_cast<uint32_t>(d->KindClassOfCode(classCode));
      if (type >= 11 && type <= 13 && key <= 999) {
        const std::vector<uint8_t>& table = lookup[type - 11];
        // Types 11, 12 and 13 use tables 0, 1 and 2. A table byte outside the provider list leaves
        // nothing found, which leads to the default below.
        if (key < table.size() && table[key] < providers.size()) found = providers[table[key]];
      }
    }
  }
  if (found == nullptr) {
    const uint8_t def = layerIndex >= 0 && layer < layerDefault.size() ? layerDefault[layer] : 255;
    if (def > 5 || def >= providers.size()) return nullptr;
    found = providers[def];
  }
  // A refusal by a provider from the table ends the search; the layer default is not tried after
  // it.
  if (found == nullptr || !found->Accept(subject.record)) return nullptr;
  cached = found;
  return found;
}

kxCChartFacet::~kxCChartFacet() { Clear(); }

// Pointers are set to null after the free, so clearing again or destroying the facet afterwards
// frees nothing twice.
void kxCChartFacet::Clear() {
  m_Pair[0] = m_Pair[1] = 255;
  m_bHasPair = m_bHasCode = m_bHasProvider = m_bHasProviderText = 0;
  std::free(m_pCode);
  std::free(m_pProviderName);
  std::free(m_pProviderText);
  std::free(m_pCodeText);
  m_pCode = nullptr;
  m_pProviderName = m_pProviderText = m_pCodeText = nullptr;
  m_nCodeLength = 0;
  m_nProviderKind = kxChartNoProvider;
  m_bLoaded = 0;
}

int32_t kxCChartFacet::Load() {
  Clear();
  if (m_pOwner == nullptr) return 0;
  // A facet kept beside the feature (not in its slot) reads the state itself.
  const uint8_t state = m_pOwnerState != nullptr ? *m_pOwnerState : m_pOwner->State();
  // Bit 0 is set by the feature once its reference has been identified.
  if ((state & 1) == 0) return 0;
  kxCRecordFacet* recordFacet = m_pOwner->GetRecordFacet();
  kxCNameFacet* name = m_pOwner->GetNameFacet();
  if (recordFacet == nullptr || name == nullptr) return 0;
  kxCObjectRecord* record = recordFacet->Record();
  if (record->State() < kxObjDecoded && !record->Decode()) return 0;

  kxChartAttributes_t attributes;
  // A reader that fails may have written some fields, so all of them go back to their defaults.
  if (!kxReadChartAttributes(record, &attributes)) attributes = kxChartAttributes_t{};
  if (attributes.code == nullptr) attributes.codeLength = 0;
  m_bHasCode = attributes.hasCode ? 1 : 0;
  if (m_bHasCode) {
    const uint16_t n = attributes.codeLength;
    // At least one byte is requested, so an empty code still gets a buffer and null can only mean
    // a failed allocation.
    m_pCode = static_cast<uint8_t*>(std::malloc(n > 0 ? n : 1));
    // Two digits for each byte and the terminator: 3 bytes need 7 characters.
    m_pCodeText = static_cast<char*>(std::malloc(2u * n + 1));
    if (m_pCode == nullptr || m_pCodeText == nullptr) return 0;
    if (n != 0) std::memcpy(m_pCode, attributes.code, n);
    m_nCodeLength = n;
    EngineLock(kChartTextLock);
    kxFormatChartCode(m_pCode, n, m_pCodeText);
    EngineUnlock(kChartTextLock);
  }
  m_bHasPair = attributes.hasPair ? 1 : 0;
  if (m_bHasPair) m_Pair[0] = attributes.pair[0], m_Pair[1] = attributes.pair[1];

  kxChartSubject_t subject;
  subject.ref = record->Reference();
  subject.map = record->MapNumber();
  subject.recordType = record->RecordType();
  subject.classCode = record->ClassCode();
  subject.record = record;
  kxIChartProvider* provider = m_pRegistry != nullptr
                                   ? m_pRegistry->Select(name->m_nLayerIndex, subject, attributes)
                                   : nullptr;
  if (provider != nullptr) {
    m_bHasProvider = 1;
    const char* pname = provider->Name();
    // Stands for a provider whose name is null or not in the table.
    m_nProviderKind = kxChartOtherProvider;
    for (int32_t k = 0; k < 6 && pname != nullptr; ++k) {
      if (std::strcmp(pname, kNames[k]) == 0) m_nProviderKind = k;
    }
    m_pProviderName = CopyText(pname);
    char text[kxChartTextBytes] = {};
    EngineLock(kChartTextLock);
    if (provider->Enabled() && provider->Text(record, text, kxChartTextBytes)) {
      // Ends the text even if the provider filled the whole buffer, so that CopyText stops inside
      // it.
      text[kxChartTextBytes - 1] = 0;
      m_pProviderText = CopyText(text);
      m_bHasProviderText = m_pProviderText != nullptr ? 1 : 0;
    }
    EngineUnlock(kChartTextLock);
  } else {
    m_nProviderKind = kxChartNoProvider;
  }
  // Loaded means the lookup was completed; the record may still have no code, pair or provider.
  m_bLoaded = 1;
  return 1;
}
