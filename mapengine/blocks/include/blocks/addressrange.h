// House-number ranges of street segments and text chains of the place
// databases. kxCAddressRange decodes a segment's packed range words and
// number templates, formats the ranges for display, matches a typed number
// against either side and interpolates its position along the segment.
// kxCTextChain reads a long text stored across fixed-size database records.
#pragma once

#include "dbengine/dbengine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum kxParity : int32_t { kxEven = 0, kxOdd = 1, kxMixed = 2, kxUndefined = 3 };

struct kxSideRange {
  int32_t kind = kxUndefined;
  int32_t first = 0;
  int32_t last = 0;
  char firstText[43] = {};
  char lastText[43] = {};
};

// Anchor points of a side: positions in 1/65535 of the segment's length.
struct kxAnchor {
  int32_t difference;  // from the side's first number
  uint16_t offset;
  uint8_t flags;  // bit 0 exact from below, bit 1 exact when left above
};
struct kxAnchorSide {
  uint16_t startOffset = 0;
  uint16_t endOffset = 65535;
  std::vector<kxAnchor> anchors;
};
struct kxAnchorTable {
  kxAnchorSide sides[2];
};

// One attribute of a segment's attribute list as the range decoder sees it:
// the 16-bit code (kind in the top 4 bits) and the value of its kind.
struct kxRangeAttribute {
  bool present = true;
  uint16_t code = 0;
  uint32_t words[2] = {0, 0};                    // kinds 10 (one word) and 11 (two words)
  uint32_t postcode = 0;                         // kinds 12 and 13
  std::string text;                              // kind 14: template text
  std::shared_ptr<const kxAnchorTable> anchors;  // kind 15
};

// Resolves a segment's postcode number through the place database.
class kxIPostcodeResolver {
 public:
  virtual ~kxIPostcodeResolver() = default;
  virtual bool Resolve(uint32_t postcode, std::string* out) = 0;
};

struct kxNumberTemplate {
  char prefix[11] = {};
  char suffix[11] = {};
  char infix[11] = {};
  uint8_t x = 0, y = 0;  // digit counts: high nibbles first number, low last
  int32_t mode = 0;      // 0 plain, 1 prefix and letter, 2 letter and suffix, 3 composed
  int32_t nibbles = 0;
};

// A stretch of a side between two known positions, for drawing numbers.
struct kxNumberSpan {
  int32_t fromNumber, toNumber;
  uint16_t fromOffset, toOffset;
  uint8_t exactFrom, exactTo;
};

class kxCAddressRange {
 public:
  kxCAddressRange() { Reset(); }

  // Input of Decode: the two raw words (a negative first word refers to the
  // attribute list), the borrowed attribute list and the resolver.
  void SetRaw(int32_t first, int32_t second) {
    raw_[0] = first;
    raw_[1] = second;
  }
  void SetAttributes(std::vector<kxRangeAttribute>* list) { attributes_ = list; }
  void SetResolver(kxIPostcodeResolver* resolver) { resolver_ = resolver; }

  bool Decode();
  void Reset();
  bool IsEmpty() const;
  void GetParityText(char* out, size_t size, int32_t side) const;
  void FormatNumbers();
  // Result 0 no match, 1 exact, 2 estimated. side: 0 left, 1 right, 2 both
  // "Mixed" with the same numbers, 3 none.
  int32_t MatchNumber(const char* text, int32_t* side, double* position);
  int32_t MatchOnSide(const char* text, double* position, int32_t side) const;
  static int32_t InterpolatePosition(int32_t number, int32_t first, int32_t last, int32_t kind,
                                     double* position, const kxAnchorSide* anchors);
  void DescribeSide(int32_t side, std::vector<kxNumberSpan>* out) const;

  static void DecodeRangeWord(uint32_t word, kxSideRange* out);
  static void DecodeRangeWords(uint32_t first, uint32_t second, kxSideRange* out);
  // Splits a combined range into left (its kind) and right.
  static void SplitByParity(const kxSideRange& combined, kxSideRange* left, kxSideRange* right);
  // Parses the templates after 0x02 in `text`; ownText: the segment's own
  // attribute text (cut at its first 0x02) rather than a shared text.
  void SplitTemplates(std::string* text, bool ownText);

  kxSideRange side[2];
  kxNumberTemplate templates[2];
  std::string postcode;
  uint32_t postcodeNumber = 0;
  bool decoded = false;
  bool hasTemplate = false;
  std::shared_ptr<const kxAnchorTable> anchors;

 private:
  void FormatOne(int32_t side, int32_t n, bool firstNumber, char* out) const;
  int32_t raw_[2] = {-1, -1};
  std::vector<kxRangeAttribute>* attributes_ = nullptr;
  kxIPostcodeResolver* resolver_ = nullptr;
  std::string templateText_;
};

// Long texts stored as chains of records: each record holds 248 text bytes.
class kxCTextChain {
 public:
  static constexpr int32_t kTextBytes = 248;
  virtual ~kxCTextChain() = default;
  // Sets the fields and calls OnInit.
  bool Init(void* owner, int16_t database, int32_t recordType, DbTask* task, int32_t argument);
  // position: offset in the first record (high 8 bits), record number (low
  // 24). Stops at byte 0, at byte 1 or 3 when asked; true when a text was
  // read (cut to capacity - 1 characters and terminated).
  bool Read(uint32_t position, char* out, uint32_t capacity, bool stopAt1, bool stopAt3);
  // Record count from the last record of the type; 0 on a database error.
  uint32_t CountRecords(DbTask* task);
  bool LoadRecord(uint32_t slot);
  void SetStartOffset(bool one) { startOffset_ = one ? 1 : 0; }
  uint32_t RecordCount() const { return recordCount_; }

 protected:
  virtual bool OnInit(int32_t argument);

 private:
  void* owner_ = nullptr;
  int16_t database_ = -1;
  int32_t recordType_ = 0;
  DbTask* task_ = nullptr;
  uint32_t recordCount_ = 0;
  int32_t fileNumber_ = -1;
  // database, record type, slot, then the text bytes
  int32_t loadedDb_ = -1, loadedType_ = -1;
  uint32_t loadedSlot_ = 0;
  uint8_t text_[kTextBytes] = {};
  int32_t startOffset_ = 0;
};
