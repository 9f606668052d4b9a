// The extended attribute facet (slot 5 of a feature): record types 13 and 17
// to 21 carry data beyond names and classes. Its sub-facets copy their part of
// the decoded record; where values need interpreting they hand themselves to
// the attribute hook that the map configuration installs once at engine
// start. Without a hook the map still draws, with those values missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/core/feature.h"

class kxCSegmentSubFacet;
class kxCCommonSubFacet;
class kxCLineValueSubFacet;
class kxCLinePointSubFacet;
class kxCTextListSubFacet;

// The attribute hook; each operation answers nonzero on success.
class kxIAttributeHook {
 public:
  virtual ~kxIAttributeHook() = default;
  virtual int32_t ConvertSegments(kxCSegmentSubFacet* facet) = 0;      // type 18
  virtual int32_t ConvertValue(kxCCommonSubFacet* facet) = 0;          // types 17 and 18
  virtual int32_t ParseTextFlags(kxCTextListSubFacet* facet) = 0;      // type 20
  virtual int32_t ParseLineValues(kxCLineValueSubFacet* facet) = 0;    // type 13
  virtual int32_t ConvertLinePoints(kxCLinePointSubFacet* facet) = 0;  // type 13
};
void kxSetAttributeHook(kxIAttributeHook* hook);
kxIAttributeHook* kxGetAttributeHook();

// Type 20 items as the record holds them; texts are at most 27 characters
// and need not be terminated within the record.
struct kxTextItemInA_t {
  uint8_t bytes[2];
  const char* text;
};
struct kxTextItemInB_t {
  int32_t values[2];
  const char* text;
};

// The raw values of a decoded record of types 13 and 17 to 21, as the
// record decoders hand them over.
struct kxExtendedRecord_t {
  uint8_t recordType = 255;
  // Types 17 and 18.
  int32_t raw = 0;
  uint8_t block32[32] = {};
  int32_t pair[2] = {};
  uint8_t bytes[2] = {};
  // Type 17.
  int32_t position17[2] = {};
  uint16_t words17[3] = {};
  uint8_t block16[16] = {};
  uint8_t block8[8] = {};
  int32_t value17 = 0;
  // Type 18: the segment count and its count - 1 eight-byte entries.
  uint16_t segmentCount = 0;
  const uint8_t* segments = nullptr;
  // Type 19: thirteen values in record order (the ninth is 16-bit).
  int32_t values19[13] = {};
  // Type 20: two values, then counts[0] items A, counts[1] items B and
  // counts[2] pairs of values.
  int32_t values20[2] = {};
  uint8_t counts20[3] = {};
  const kxTextItemInA_t* itemsA = nullptr;
  const kxTextItemInB_t* itemsB = nullptr;
  const int32_t* pairs20 = nullptr;  // 2 * counts[2] values
  // Type 21: two values and a count of 16-bit values.
  int32_t values21[2] = {};
  uint8_t count21 = 0;
  const uint16_t* list21 = nullptr;
  // Type 13: the attribute code and the point list the hook converts.
  const uint8_t* code = nullptr;
  uint8_t codeLength = 0;
  const void* points = nullptr;
  uint16_t pointCount = 0;
};
typedef bool (*kxExtendedRecordReader)(const kxCObjectRecord* record, kxExtendedRecord_t* out);
void kxSetExtendedRecordReader(kxExtendedRecordReader reader);
// The reader over the engine's own decoders, installed at map load. Type
// 17: the header's cost value as the raw value, travel and sub-number as the
// pair, the first attribute byte and the extra byte as the bytes, the
// attribute bytes with their presence flags and the extra byte with its flag
// as the 32-byte block; end 1 as the position, the two nodes and the set code
// as the words, the extents (16 bytes) and end 2 (8 bytes) as the blocks and
// the number as the value. Type 18: the header's cost value as the raw value,
// the vertex count as the segment count and the links (two 32-bit values
// each, as the decoder holds them) as its entries. Type 19: the point, the
// two values (as their bits), C, E, F and G, then D, then H, I, the presence
// kind and the form. Type 20: the point as the two values; items A are the
// first list's entries, items B the third list's, the pairs the second
// list's (value | second << 8, flag). Type 21: the point as the two values
// and the codes. Lists longer than 255 give their first 255. False for
// other types and decoders; the pointers stay valid until the record is
// decoded again or the next record is read on the thread.
bool kxReadExtendedRecord(const kxCObjectRecord* record, kxExtendedRecord_t* out);

// Sub-facets load from the owner's decoded record (Load) or from given
// values (LoadFrom, what Load does once the record is read).
class kxCExtendedSubFacet : public kxCFacet {
 public:
  explicit kxCExtendedSubFacet(uint8_t recordType) : m_nType(recordType) {}
  int32_t Load() override;
  virtual int32_t LoadFrom(const kxExtendedRecord_t& record) = 0;
  uint8_t RecordType() const { return m_nType; }

 private:
  uint8_t m_nType;
};

// Common part of types 17 and 18: the hook turns the raw cost into km.
class kxCCommonSubFacet : public kxCExtendedSubFacet {
 public:
  explicit kxCCommonSubFacet(uint8_t type) : kxCExtendedSubFacet(type) {}
  void Clear() override;
  int32_t LoadFrom(const kxExtendedRecord_t& r) override;
  int32_t m_nRaw = 0;
  uint8_t m_Block[32] = {};
  int32_t m_Pair[2] = {};
  uint8_t m_Bytes[2] = {};
  double m_fKilometres = -1.0;
};

// Type 17: position, three words, two blocks and a value over the common part.
class kxCRoadSubFacet : public kxCExtendedSubFacet {
 public:
  kxCRoadSubFacet() : kxCExtendedSubFacet(17), m_Common(17) {}
  void Clear() override;
  int32_t LoadFrom(const kxExtendedRecord_t& r) override;
  void Attach(kxCFeature* owner, const uint8_t* state) override {
    kxCFacet::Attach(owner, state);
    m_Common.Attach(owner, state);
  }
  int32_t m_Position[2] = {};
  uint16_t m_Words[3] = {};
  uint8_t m_Block16[16] = {};
  uint8_t m_Block8[8] = {};
  int32_t m_nValue = 0;
  kxCCommonSubFacet m_Common;
};

class kxCSegmentSubFacet : public kxCExtendedSubFacet {
 public:
  kxCSegmentSubFacet() : kxCExtendedSubFacet(18), m_Common(18) {}
  void Clear() override;
  int32_t LoadFrom(const kxExtendedRecord_t& r) override;
  void Attach(kxCFeature* owner, const uint8_t* state) override {
    kxCFacet::Attach(owner, state);
    m_Common.Attach(owner, state);
  }
  uint16_t m_nCount = 0;
  std::vector<uint8_t> m_Entries;  // count - 1 entries of 8 bytes
  std::vector<uint8_t> m_Output;   // count entries of 64 bytes for the hook
  kxCCommonSubFacet m_Common;
};

class kxCLineValueSubFacet : public kxCExtendedSubFacet {
 public:
  kxCLineValueSubFacet() : kxCExtendedSubFacet(13) {}
  void Clear() override;
  int32_t LoadFrom(const kxExtendedRecord_t& r) override;
  const uint8_t* m_pCode = nullptr;  // the record's code, for the hook
  uint8_t m_nCodeLength = 0;
  std::vector<int32_t> m_Values;  // filled by the hook
};

class kxCLinePointSubFacet : public kxCExtendedSubFacet {
 public:
  kxCLinePointSubFacet() : kxCExtendedSubFacet(13) {}
  void Clear() override;
  int32_t LoadFrom(const kxExtendedRecord_t& r) override;
  const void* m_pSource = nullptr;  // the record's points, for the hook
  uint16_t m_nSourceCount = 0;
  uint16_t m_nCount = 0;
  std::vector<uint8_t> m_Points;  // count points of 12 bytes, made by the hook
};

class kxCValues19SubFacet : public kxCExtendedSubFacet {
 public:
  kxCValues19SubFacet() : kxCExtendedSubFacet(19) {}
  int32_t LoadFrom(const kxExtendedRecord_t& r) override;
  int32_t m_Values[13] = {};
};

// Type 20: texts with flags. The hook sets each item's flags (see
// kxTextItemFlags) and its parsed text; without a hook the items load with
// their flags clear and no parsed text.
class kxCTextListSubFacet : public kxCExtendedSubFacet {
 public:
  static constexpr uint32_t kTextMax = 27;
  struct ItemA {
    uint8_t bytes[2];
    uint8_t flags[2];
    const char* text;  // in the record
    uint8_t textLength;
    std::string parsed;
  };
  struct ItemB {
    int32_t values[2];
    uint8_t flags[2];
    const char* text;
    uint8_t textLength;
    std::string parsed;
  };
  kxCTextListSubFacet() : kxCExtendedSubFacet(20) {}
  void Clear() override;
  int32_t LoadFrom(const kxExtendedRecord_t& r) override;
  int32_t m_Values[2] = {};
  std::vector<ItemA> m_ItemsA;
  std::vector<ItemB> m_ItemsB;
  std::vector<int32_t> m_Pairs;  // two values a pair
};
// The two flags of a type 20 text: its second and third characters are "Y".
void kxTextItemFlags(const char* text, uint32_t length, uint8_t flags[2]);

class kxCValues21SubFacet : public kxCExtendedSubFacet {
 public:
  kxCValues21SubFacet() : kxCExtendedSubFacet(21) {}
  void Clear() override;
  int32_t LoadFrom(const kxExtendedRecord_t& r) override;
  int32_t m_Values[2] = {};
  std::vector<uint16_t> m_List;
};

class kxCExtendedFacet : public kxCFacet {
 public:
  void Clear() override;
  // Loads for record types 13 and 17 to 21 without loading a sub-facet.
  int32_t Load() override;
  void Attach(kxCFeature* owner, const uint8_t* state) override;
  static bool ServesType(int32_t recordType);

  kxCValues19SubFacet m_Values19;
  kxCRoadSubFacet m_Road;
  kxCSegmentSubFacet m_Segments;
  kxCLineValueSubFacet m_LineValues;
  kxCLinePointSubFacet m_LinePoints;
  kxCTextListSubFacet m_Texts;
  kxCValues21SubFacet m_Values21;
};
