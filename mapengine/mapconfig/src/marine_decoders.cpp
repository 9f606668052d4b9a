/*
 * Turns the attribute bytes of marine map objects into depths, heights and light data, and the
 * numbers into text. A table keeps up to one decoder per kind and finds the kind through the
 * object's record type and feature code, or else through its layer. AddLine fills the codes from
 * configuration lines, Bind attaches the layers, and Select then decodes one object. The result
 * stays in the table for the format calls that follow. Decoders hold no decoded values themselves,
 * so a copied table can share them and still have its own selection.
 */
#include "kx/mapconfig/marine_decoders.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ce/bytes.h"
#include "kx/configfile.h"  // the tokenizer
#include "kx/mapconfig/styles.h"
#include "kx/view/units.h"
#include "tokens.h"

namespace {

// The order must match the kind constants: Name uses the kind as an index, and KindOfName returns
// the index as the kind.
const char* const kKindNames[kxMarineKindCount] = {"DEPTH_SPT", "DEPTH_LINE",   "DEPTH_PGON",
                                                   "ANNOT",     "LIGHT_SECTOR", "ISO_STATIC"};

constexpr uint32_t kNameChars = 49;
constexpr uint32_t kUnitLabelChars = 9;

// Layer feature types bound to a kind, in the order they are tried.
const struct {
  const char* featureType;
  uint8_t kind;
} kLayerTypes[] = {{"MSOUNDING_POINT", kxMarineSounding}, {"MANNOT_POINT", kxMarineAnnotation},
                   {"MDEPTH_LINE", kxMarineDepthLine},    {"MDEPTH_AREA", kxMarineDepthArea},
                   {"LIGHTSEC", kxMarineLightSector},     {"TOPO_THICK", kxMarineContour},
                   {"TOPO_THIN", kxMarineContour}};

// Cuts text that is too long and still ends it with a zero, so "12.5 m" in a buffer of 5 becomes
// "12.5". A size of 0 writes nothing, as there is no room even for the zero.
void CopyOut(const std::string& text, char* buffer, uint32_t size) {
  if (size == 0) return;
  const size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// One value in the user's units; `label` gets the unit name.
std::string FormatDepth(double metres, bool unknownAllowed, std::string* label) {
  kxUnit_t unit{kxUnitKindLength, kxUnitM};
  char name[kUnitLabelChars + 1] = {};
  // Converted before the test for unknown depths, so the label is filled in that case too. The
  // test itself uses metres, which keeps it independent of the user's unit.
  const double v = kxConvertValue(metres, unit, name, sizeof name);
  if (label) *label = name;
  if (unknownAllowed && metres >= kxMarineUnknownDepth) return "unknown";
  // Halves away from zero, so that negative heights round like depths.
  const double r = v < 0.0 ? std::trunc(v - 0.5) : std::trunc(v + 0.5);
  char text[64];
  // One decimal is kept only for values below 10 that are not whole: 3.4 stays "3.4", 7.0 becomes
  // "7" and 12.6 becomes "13".
  if (r != v && std::fabs(v) < 10.0)
    std::snprintf(text, sizeof text, "%.1f", v);
  else
    std::snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(r));
  return text;
}

// `two` adds the second value and also lets either value read "unknown". The unit follows once at
// the end, as in "5 : 10 m". The result is 1 whenever there is a buffer, even if the text was cut.
int32_t FormatValues(const kxMarineValues_t& v, bool two, bool withUnit, char* buffer,
                     uint32_t size) {
  if (!buffer) return 0;
  std::string label;
  std::string text = FormatDepth(v.first, two, &label);
  if (two) text += " : " + FormatDepth(v.second, true, nullptr);
  if (withUnit) text += " " + label;
  CopyOut(text, buffer, size);
  return 1;
}

// The cast makes the top bit a sign: FF FF FF F6 gives -10, which the callers scale to -1.0.
int32_t BigEndian32(const uint8_t* p) { return static_cast<int32_t>(ce::get_be32(p)); }

// A sounding is one 16-bit word: the upper two bits choose the scale, and the lower 14 are a
// signed number.
class SoundingDecoder : public kxCMarineDecoder {
 public:
  SoundingDecoder() : kxCMarineDecoder(kxMarineSounding) {}
  int32_t Decode(const kxMarineObject_t& obj, kxMarineValues_t& v) const override {
    // Leaves `v` as it was, while a wrong length below clears its flags.
    if (kxMarineSettingsCopy().soundingsOn == 0) return 0;
    if (obj.attrLength != 2 || !obj.attr) {
      v.hasValue = v.decoded = 0;
      return 0;
    }
    // Indexed by the two scale bits, from tenths up to hundreds. The word 0x007B gives 123 / 10 =
    // 12.3, and 0x8005 gives 5 / 0.1 = 50.
    static const double kDivisors[4] = {10.0, 1.0, 0.1, 0.01};
    const uint16_t word = ce::get_be16(obj.attr);
    int32_t n = word & 0x3FFF;
    // Bit 13 is the sign of the 14-bit number, so 0x3FFF becomes 16383 - 16384 = -1.
    if (n & 0x2000) n -= 0x4000;
    v.first = n / kDivisors[word >> 14];
    v.hasValue = v.decoded = 1;
    return 1;
  }
  int32_t FormatValue(const kxMarineValues_t& v, char* b, uint32_t n) const override {
    return FormatValues(v, false, false, b, n);
  }
  int32_t FormatValueWithUnit(const kxMarineValues_t& v, char* b, uint32_t n) const override {
    return FormatValues(v, false, true, b, n);
  }
};

// Depth contours and contour lines.
class LineDecoder : public kxCMarineDecoder {
 public:
  explicit LineDecoder(uint8_t kind) : kxCMarineDecoder(kind) {}
  int32_t Decode(const kxMarineObject_t& obj, kxMarineValues_t& v) const override {
    if (obj.attrLength != 4 || !obj.attr) return 0;
    // The four bytes count tenths of a metre, so 125 gives 12.5.
    v.first = BigEndian32(obj.attr) * 0.1;
    // Contours skip the depth line rule and are shown in any case. A hidden depth line still
    // returns 1, so it can be selected, but its flags are 0.
    const bool shown = Kind() == kxMarineContour || kxDepthLineVisibleNow(v.first);
    v.shown = v.hasValue = v.decoded = shown ? 1 : 0;
    return 1;
  }
  int32_t FormatValue(const kxMarineValues_t& v, char* b, uint32_t n) const override {
    return FormatValues(v, false, false, b, n);
  }
  int32_t FormatValueWithUnit(const kxMarineValues_t& v, char* b, uint32_t n) const override {
    return FormatValues(v, false, true, b, n);
  }
};

class AreaDecoder : public kxCMarineDecoder {
 public:
  AreaDecoder() : kxCMarineDecoder(kxMarineDepthArea) {}
  int32_t Decode(const kxMarineObject_t& obj, kxMarineValues_t& v) const override {
    // Cleared ahead of the length check, so a refused object does not keep the flag from before.
    v.hasValue = 0;
    if (obj.attrLength != 8 || !obj.attr) return 0;
    v.first = BigEndian32(obj.attr) * 0.1;
    v.second = BigEndian32(obj.attr + 4) * 0.1;
    // This call can change the shared display settings as well as read them, so decoding one area
    // may affect how later ones are judged.
    const bool shown = kxDepthAreaClassNow(v.first, v.second, &v.shadingClass);
    v.shown = v.hasValue = v.decoded = shown ? 1 : 0;
    return 1;
  }
  int32_t FormatValue(const kxMarineValues_t& v, char* b, uint32_t n) const override {
    return FormatValues(v, true, false, b, n);
  }
  int32_t FormatValueWithUnit(const kxMarineValues_t& v, char* b, uint32_t n) const override {
    return FormatValues(v, true, true, b, n);
  }
};

// Annotations of lights: their attribute bytes.
class AnnotationDecoder : public kxCMarineDecoder {
 public:
  AnnotationDecoder() : kxCMarineDecoder(kxMarineAnnotation) {}
  int32_t Decode(const kxMarineObject_t& obj, kxMarineValues_t& v) const override {
    // Works on a copy of the settings, so their lock is not held while the bytes are decoded.
    return kxDecodeLightAttributes(kxMarineSettingsCopy(), obj, &v.light);
  }
  int32_t IsAnnotation() const override { return 1; }
};

class LightSectorDecoder : public kxCMarineDecoder {
 public:
  LightSectorDecoder() : kxCMarineDecoder(kxMarineLightSector) {}
  int32_t Decode(const kxMarineObject_t& obj, kxMarineValues_t& v) const override {
    return kxDecodeLightSectors(kxMarineSettingsCopy(), obj, &v.sectors);
  }
};

}  // namespace

// The caller owns the new decoder. An unknown kind gives null.
kxCMarineDecoder* kxCMarineDecoder::Create(int32_t kind) {
  switch (kind) {
    case kxMarineSounding: return new SoundingDecoder;
    case kxMarineDepthLine: return new LineDecoder(kxMarineDepthLine);
    case kxMarineDepthArea: return new AreaDecoder;
    case kxMarineAnnotation: return new AnnotationDecoder;
    case kxMarineLightSector: return new LightSectorDecoder;
    case kxMarineContour: return new LineDecoder(kxMarineContour);
    default: return nullptr;
  }
}

const char* kxCMarineDecoder::Name(uint8_t kind) {
  return kind < kxMarineKindCount ? kKindNames[kind] : nullptr;
}

// ---- table -------------------------------------------------------------------

void kxCMarineDecoderTable::Init() {
  // Drops the pointers without deleting anything. A table that owns decoders has to go through
  // Clear instead.
  for (auto& d : m_decoders) d = nullptr;
  std::memset(m_codes, 255, sizeof m_codes);
  m_layerKinds.clear();
  m_layers = nullptr;
  m_layerCount = 0;
  m_copy = m_ownsDecoders = m_modified = false;
  ResetState();
}

void kxCMarineDecoderTable::ResetState() {
  m_current = nullptr;
  m_values = kxMarineValues_t{};
  // With -1 as the remembered ids, the next Select of an ordinary object does not take the
  // shortcut for a repeated one.
  m_lastMap = m_lastLayer = m_lastObject = -1;
}

void kxCMarineDecoderTable::Clear() {
  std::memset(m_codes, 255, sizeof m_codes);
  const bool owns = OwnsDecoders();
  for (auto& d : m_decoders) {
    // A copy that shares decoders may only forget them, because the source table still uses them.
    if (owns) delete d;
    d = nullptr;
  }
  // Needed after the loop, since m_current may point to a decoder that was just deleted.
  ResetState();
  m_layerKinds.clear();
  m_layerKinds.shrink_to_fit();
  m_layers = nullptr;
  m_layerCount = 0;
  m_modified = false;
}

uint8_t kxCMarineDecoderTable::KindOfName(const char* name) {
  if (!name) return kxMarineNoKind;
  for (uint8_t k = 0; k < kxMarineKindCount; ++k)
    if (std::strcmp(name, kKindNames[k]) == 0) return k;
  return kxMarineNoKind;
}

// Makes the decoder on first use and leaves an existing one alone. m_modified is set only when one
// was made.
uint8_t kxCMarineDecoderTable::EnsureKind(uint8_t kind) {
  if (kind >= kxMarineKindCount) return kxMarineNoKind;
  if (!m_decoders[kind]) {
    m_decoders[kind] = kxCMarineDecoder::Create(kind);
    m_modified = true;
  }
  return kind;
}

uint8_t kxCMarineDecoderTable::Ensure(const char* name) { return EnsureKind(KindOfName(name)); }

int32_t kxCMarineDecoderTable::AddCode(int32_t recordType, int32_t code, const char* name) {
  // Done before the checks, so the decoder exists even if the type or code is then refused.
  const uint8_t kind = Ensure(name);
  if (recordType < kxKindPoint || recordType > kxKindLine) return recordType;
  if (code >= kCodes) return code;
  if (code < 0) return code;
  // One row of kCodes slots per record type: code 5 of the second type lands at kCodes + 5. Adding
  // to a slot again replaces its kind.
  const int32_t at = (recordType - kxKindPoint) * kCodes + code;
  m_codes[at] = kind;
  return at;
}

uint8_t kxCMarineDecoderTable::CodeKind(int32_t recordType, int32_t code) const {
  // Values out of range simply have no kind, so Select can pass on a translated code without
  // testing it.
  if (recordType < kxKindPoint || recordType > kxKindLine || code < 0 || code >= kCodes)
    return kxMarineNoKind;
  return m_codes[(recordType - kxKindPoint) * kCodes + code];
}

// Reads a name between exclamation marks, a count, and that many pairs of record type and code.
// "DEPTH_SPT" with count 2 and two pairs binds two codes to soundings. Lines of another form or
// with an unknown name are ignored.
void kxCMarineDecoderTable::AddLine(const char* line) {
  if (!line) return;
  while (*line == ' ' || *line == '\t') ++line;
  if (*line != '!') return;
  ++line;
  const char* end = std::strchr(line, '!');
  if (!end) return;
  std::string name(line, std::min<size_t>(end - line, kNameChars));
  if (name.empty() || KindOfName(name.c_str()) == kxMarineNoKind) return;
  // Makes the decoder even when the count is 0 and no code follows.
  Ensure(name.c_str());
  // The tokenizer gets a writable copy, which leaves the caller's line unchanged. The copy must
  // outlive the tokens.
  std::string rest(end + 1);
  kxCTokenizer t(rest.data());
  const int32_t count = kxTokenInt(kxNextTokenOrNull(t));
  for (int32_t i = 0; i < count; ++i) {
    const char* type = kxNextTokenOrNull(t);
    const char* code = kxNextTokenOrNull(t);
    if (!type) break;  // never past the tokens; a lone type pairs with 0
    AddCode(kxTokenInt(type), kxTokenInt(code), name.c_str());
    if (!code) break;
  }
}

// Keeps the pointer to the layer source, which Select uses later, so the source has to outlive the
// binding. Null layers leave the table with a count of 0.
void kxCMarineDecoderTable::Bind(const kxIMarineLayerSource* layers, uint16_t layerCount) {
  m_layers = layers;
  m_layerCount = layers ? layerCount : 0;
  m_layerKinds.assign(m_layerCount, kNoLayerKind);
  // The remembered object carries layer numbers of the previous source and must not match one of
  // the new source.
  ResetState();
  for (uint16_t i = 0; i < m_layerCount; ++i) {
    const int32_t type = layers->FeatureType(i);
    if (type == -1) continue;
    for (const auto& lt : kLayerTypes) {
      if (type == kxLookupSymbolName(lt.featureType)) {
        m_layerKinds[i] = EnsureKind(lt.kind);
        break;
      }
    }
  }
}

// The selection is not copied. With `ownDecoders` false the copy points to the source's decoders,
// so the source must outlive it. An unbound source gives null.
kxCMarineDecoderTable* kxCMarineDecoderTable::Copy(const kxCMarineDecoderTable* source,
                                                   bool ownDecoders) {
  if (!source || !source->IsBound()) return nullptr;
  auto* copy = new kxCMarineDecoderTable;
  copy->m_copy = true;
  copy->m_ownsDecoders = ownDecoders;
  std::memcpy(copy->m_codes, source->m_codes, sizeof copy->m_codes);
  for (uint8_t k = 0; k < kxMarineKindCount; ++k) {
    if (!source->m_decoders[k]) continue;
    copy->m_decoders[k] = ownDecoders ? kxCMarineDecoder::Create(k) : source->m_decoders[k];
  }
  // Follows the decoders, so that Bind finds them in place and does not make new ones for the same
  // kinds.
  copy->Bind(source->m_layers, source->m_layerCount);
  // Set last, because Bind may have changed the flag.
  copy->m_modified = source->m_modified;
  return copy;
}

// Decodes the object and remembers it. Asking again for the same object returns the earlier
// answer, failures included, without decoding. Values therefore stay as decoded until another
// object is selected or the state is reset, even if the display settings change.
bool kxCMarineDecoderTable::Select(uint16_t layer, const kxMarineObject_t& obj) {
  if (obj.map == m_lastMap && obj.layer == m_lastLayer && obj.object == m_lastObject)
    return m_current != nullptr;
  m_lastMap = obj.map;
  m_lastLayer = obj.layer;
  m_lastObject = obj.object;
  m_current = nullptr;
  m_values = kxMarineValues_t{};
  if (!obj.attr || !IsBound()) return false;
  uint8_t kind =
      CodeKind(obj.recordType, m_layers->TranslateCode(layer, obj.recordType, obj.featureCode));
  // The kind bound to the code wins; the layer's kind is used only when the code has none.
  if (kind == kxMarineNoKind) {
    const uint16_t lk = LayerKind(layer);
    if (lk == kNoLayerKind) return false;
    kind = static_cast<uint8_t>(lk);
  }
  const kxCMarineDecoder* d = Decoder(kind);
  // A failed decode may have filled part of m_values, but m_current stays null and the format
  // calls then return 0.
  if (!d || d->Decode(obj, m_values) != 1) return false;
  m_current = d;
  return true;
}

int32_t kxCMarineDecoderTable::FormatValue(char* buffer, uint32_t size) const {
  return m_current ? m_current->FormatValue(m_values, buffer, size) : 0;
}

int32_t kxCMarineDecoderTable::FormatValueWithUnit(char* buffer, uint32_t size) const {
  return m_current ? m_current->FormatValueWithUnit(m_values, buffer, size) : 0;
}
