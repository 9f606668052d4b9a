// House numbers of the place search: a number text parsed into its last run
// of digits, compared and measured against others, and the address ranges
// of one street group (the entries of one name and city, or an explicit
// list of entries) matched against a typed number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class kxCPlaceRecordReader;
struct kxPlaceIndexEntry_t;

struct kxHouseNumber_t {
  static constexpr int32_t kChars = 12;
  char text[kChars + 1] = {};
  int16_t start = -1;  // first digit of the last run of digits; -1 none
  uint16_t flags = 0;  // kOdd
  uint32_t value = 0;
  static constexpr uint16_t kOdd = 0x20;
  bool HasNumber() const { return start >= 0; }
};

struct kxAddressRange_t {
  enum : uint32_t { kValid = 0x01, kSide1 = 0x10, kMixed = 0x20, kOddRange = 0x40 };
  uint32_t flags = 0;
  int32_t entry = -1;
  kxHouseNumber_t low, high;
  char tag[kxHouseNumber_t::kChars + 1] = {};
};

// A point on a map object: map units, the piece of the line it lies on.
struct kxPlacePoint_t {
  int32_t x = 0, y = 0;
  int32_t piece = -1;
  int32_t valid = 0;
};

struct kxLocatedHouse_t {
  int32_t entry = -1;
  int32_t linked = -1;
  kxPlacePoint_t point;
  uint8_t side = 0;
};

void kxParseHouseNumber(const char* text, kxHouseNumber_t* out);
int32_t kxCompareHouseNumbers(const kxHouseNumber_t& a, const kxHouseNumber_t& b);
uint32_t kxHouseNumberDistance(const kxHouseNumber_t& a, const kxHouseNumber_t& b);
// Raw texts of the address range records, under the reader's collation.
int32_t kxCompareHouseNumberTexts(const kxCPlaceRecordReader* reader, const char* a, const char* b);
bool kxAddressRangeContains(const kxAddressRange_t& range, const kxHouseNumber_t& number);
uint32_t kxAddressRangeDistance(const kxAddressRange_t& range, const kxHouseNumber_t& number);
// One side of an address range record; false (no range) for "0" to "0".
bool kxBuildAddressRange(const char* from, const char* to, const char* fourth, bool side1,
                         int32_t entry, kxAddressRange_t* out);

class kxCAddressRangeSet {
 public:
  explicit kxCAddressRangeSet(kxCPlaceRecordReader* reader = nullptr) : m_reader(reader) {}
  void SetReader(kxCPlaceRecordReader* reader) { m_reader = reader; }

  // A run group: the kind 0 results from the start entry. The ranges are
  // collected again when the group changes.
  bool SetGroup(int32_t start, int32_t flags);
  bool SetExplicitGroup(const std::vector<std::pair<int32_t, int32_t>>& pairs);
  bool Restart();
  bool NextEntry(kxPlaceIndexEntry_t* out);
  int32_t FirstEntry() const;

  // True when the number matches ranges of more than one tag.
  bool Match(const char* text);
  int32_t PickInnermost(const char* tag) const;
  bool Locate(int32_t range, const char* text, kxLocatedHouse_t* out);

  // For tests and the reader: add a range as the collection would.
  void Add(const kxAddressRange_t& range) { m_ranges.push_back(range); }
  void ClearRanges();
  const std::vector<kxAddressRange_t>& Ranges() const { return m_ranges; }
  const std::vector<int32_t>& Matches() const { return m_matches; }
  const std::vector<int32_t>& TagMatches() const { return m_tagMatches; }
  const kxHouseNumber_t& Number() const { return m_number; }

 private:
  bool Collect();

  kxCPlaceRecordReader* m_reader;
  kxHouseNumber_t m_number;
  bool m_haveNumber = false;
  std::vector<kxAddressRange_t> m_ranges;
  std::vector<int32_t> m_matches, m_tagMatches;
  int32_t m_start = -1, m_flags = 0;
  std::vector<std::pair<int32_t, int32_t>> m_pairs;
  size_t m_pairAt = 0;
  int32_t m_inPair = 0;
  bool m_explicit = false;
  bool m_exhausted = true;
  bool m_collected = false;
};
