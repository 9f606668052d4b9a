// Marine attribute decoders: soundings, depth contours, depth areas,
// annotations, light sectors and contour lines read from an object's
// attribute bytes, shown or hidden by the marine display settings and
// written as text in the user's units.
//
// Decoders hold no per-object state: a table keeps the values of its last
// decode, so tables that share decoder objects (copies without their own
// decoders, used by other threads) never see each other's values.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/mapconfig/marine_display.h"

// One decode's results.
struct kxMarineValues_t {
  int32_t shown = 1;
  int32_t hasValue = 0;
  int32_t decoded = 0;
  double first = -1.0;  // metres
  double second = -1.0;
  int16_t shadingClass = -1;  // depth areas: 0, 1 or 2
  kxLightAttributes_t light;
  kxLightSectors_t sectors;
};

enum : uint8_t {
  kxMarineSounding = 0,
  kxMarineDepthLine = 1,
  kxMarineDepthArea = 2,
  kxMarineAnnotation = 3,
  kxMarineLightSector = 4,
  kxMarineContour = 5,
  kxMarineKindCount = 6,
  kxMarineNoKind = 255,
};

class kxCMarineDecoder {
 public:
  virtual ~kxCMarineDecoder() = default;
  // Kinds 0-5; null for any other number.
  static kxCMarineDecoder* Create(int32_t kind);
  // Null above 5.
  static const char* Name(uint8_t kind);
  uint8_t Kind() const { return m_kind; }
  const char* Name() const { return Name(m_kind); }

  // 1 when the object belongs to the kind; the results go to `values`.
  virtual int32_t Decode(const kxMarineObject_t&, kxMarineValues_t&) const { return 0; }
  virtual int32_t IsAnnotation() const { return 0; }
  // 1 with the text in the buffer (cut to size - 1, terminated); 0 for kinds
  // that write no text.
  virtual int32_t FormatValue(const kxMarineValues_t&, char*, uint32_t) const { return 0; }
  virtual int32_t FormatValueWithUnit(const kxMarineValues_t&, char*, uint32_t) const { return 0; }

 protected:
  explicit kxCMarineDecoder(uint8_t kind) : m_kind(kind) {}

 private:
  uint8_t m_kind;
};

// What the table needs of the catalogue's layer and group records.
class kxIMarineLayerSource {
 public:
  virtual ~kxIMarineLayerSource() = default;
  // The layer's feature type (symbol number), -1 for none.
  virtual int32_t FeatureType(uint16_t layer) const = 0;
  // An object's feature code as the group record of its layer translates it.
  virtual int32_t TranslateCode(uint16_t layer, uint8_t recordType, int32_t code) const = 0;
};

class kxCMarineDecoderTable {
 public:
  static constexpr int32_t kCodes = 1000;
  static constexpr uint16_t kNoLayerKind = 0xFFFF;

  kxCMarineDecoderTable() { Init(); }
  ~kxCMarineDecoderTable() { Destroy(); }
  kxCMarineDecoderTable(const kxCMarineDecoderTable&) = delete;
  kxCMarineDecoderTable& operator=(const kxCMarineDecoderTable&) = delete;

  void Init();
  void Clear();
  void Destroy() { Clear(); }

  static uint8_t KindOfName(const char* name);
  // The name's kind, its decoder created when missing; 255 for other names.
  uint8_t Ensure(const char* name);
  // The table position; the record type when it is not 11-13, the code when
  // it is 1000 or more (nothing stored then).
  int32_t AddCode(int32_t recordType, int32_t code, const char* name);
  // "!NAME! n t1 c1 ... tn cn" (a [GA_INFO] line); other lines change
  // nothing.
  void AddLine(const char* line);

  void Bind(const kxIMarineLayerSource* layers, uint16_t layerCount);
  bool IsBound() const { return m_layers != nullptr; }
  // Null unless the source is bound; the copy shares the source's decoders
  // unless ownDecoders is set. The caller deletes it.
  static kxCMarineDecoderTable* Copy(const kxCMarineDecoderTable* source, bool ownDecoders);

  // Finds and runs the decoder of an object; true when one took it. The
  // same object again keeps the last answer.
  bool Select(uint16_t layer, const kxMarineObject_t& obj);
  const kxCMarineDecoder* Current() const { return m_current; }
  const kxMarineValues_t& Values() const { return m_values; }
  int32_t FormatValue(char* buffer, uint32_t size) const;
  int32_t FormatValueWithUnit(char* buffer, uint32_t size) const;

  const kxCMarineDecoder* Decoder(uint8_t kind) const {
    return kind < kxMarineKindCount ? m_decoders[kind] : nullptr;
  }
  // 255 when none.
  uint8_t CodeKind(int32_t recordType, int32_t code) const;
  uint16_t LayerKind(uint16_t layer) const {
    return layer < m_layerKinds.size() ? m_layerKinds[layer] : kNoLayerKind;
  }
  bool Modified() const { return m_modified; }
  bool IsCopy() const { return m_copy; }
  bool OwnsDecoders() const { return !m_copy || m_ownsDecoders; }

 private:
  uint8_t EnsureKind(uint8_t kind);
  void ResetState();

  kxCMarineDecoder* m_decoders[kxMarineKindCount];
  std::vector<uint16_t> m_layerKinds;
  uint8_t m_codes[3 * kCodes];
  const kxCMarineDecoder* m_current = nullptr;
  kxMarineValues_t m_values;
  int32_t m_lastMap = -1, m_lastLayer = -1, m_lastObject = -1;
  const kxIMarineLayerSource* m_layers = nullptr;
  uint16_t m_layerCount = 0;
  bool m_copy = false;
  bool m_ownsDecoders = false;
  bool m_modified = false;
};
