// House numbers: parsing, comparison, the address ranges of a street group
// and the reader's house-number operations over them.
#include "kx/places/housenumber.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "kx/places/accessors.h"
#include "kx/places/placereader.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int32_t Sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The first n characters of both texts, letters a-z upper-cased.
int32_t CompareLeading(const char* a, const char* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    auto ca = static_cast<uint8_t>(a[i]);
    auto cb = static_cast<uint8_t>(b[i]);
    if (ca >= 'a' && ca <= 'z') ca = static_cast<uint8_t>(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = static_cast<uint8_t>(cb - 'a' + 'A');
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
  return 0;
}

uint32_t DigitsValue(const char* s) {
  uint64_t v = 0;
  for (; IsDigit(*s); ++s)
    v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(*s - '0'), 0xFFFFFFFFu);
  return static_cast<uint32_t>(v);
}

bool AllDigits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s) {
    if (!IsDigit(*s)) return false;
  }
  return true;
}

}  // namespace

void kxParseHouseNumber(const char* text, kxHouseNumber_t* out) {
  if (!out) return;
  *out = kxHouseNumber_t();
  std::snprintf(out->text, sizeof out->text, "%s", text ? text : "");
  int32_t i = static_cast<int32_t>(std::strlen(out->text)) - 1;
  while (i >= 0 && !IsDigit(out->text[i])) --i;
  if (i < 0) return;
  while (i > 0 && IsDigit(out->text[i - 1])) --i;
  out->start = static_cast<int16_t>(i);
  out->value = DigitsValue(out->text + i);
  if (out->value & 1u) out->flags |= kxHouseNumber_t::kOdd;
}

int32_t kxCompareHouseNumbers(const kxHouseNumber_t& a, const kxHouseNumber_t& b) {
  if (!a.HasNumber()) return b.HasNumber() ? -1 : 0;
  if (!b.HasNumber()) return 1;
  if (a.start > 0) {
    int32_t c = CompareLeading(a.text, b.text, a.start);
    if (c != 0) return c;
  }
  return a.value < b.value ? -1 : a.value > b.value ? 1 : 0;
}

uint32_t kxHouseNumberDistance(const kxHouseNumber_t& a, const kxHouseNumber_t& b) {
  if (!a.HasNumber() || !b.HasNumber() || a.start != b.start) return 0xFFFFFFFFu;
  if (a.start > 0 && CompareLeading(a.text, b.text, a.start) != 0) return 0xFFFFFFFFu;
  return a.value > b.value ? a.value - b.value : b.value - a.value;
}

int32_t kxCompareHouseNumberTexts(const kxCPlaceRecordReader* reader, const char* a,
                                  const char* b) {
  const kxCCollation& c = reader ? reader->Collation() : kxCCollation::GetDefault();
  a = a ? a : "";
  b = b ? b : "";
  if (AllDigits(a) && AllDigits(b)) return Sign(int64_t{DigitsValue(a)} - DigitsValue(b));
  auto lead = [](const char* s) {
    int32_t n = static_cast<int32_t>(std::strlen(s));
    while (n > 0 && IsDigit(s[n - 1])) --n;
    return n;
  };
  const int32_t la = lead(a), lb = lead(b);
  int32_t r = 0;
  if (IsDigit(a[0]) && IsDigit(b[0])) {
    r = Sign(int64_t{DigitsValue(a)} - DigitsValue(b));
  } else if (la != lb) {
    return Sign(c.Compare(a, b, true));
  } else {
    r = Sign(c.CompareN(a, b, la, true));
  }
  if (r != 0) return r;
  return Sign(int64_t{DigitsValue(a + la)} - DigitsValue(b + lb));
}

bool kxAddressRangeContains(const kxAddressRange_t& range, const kxHouseNumber_t& number) {
  if (!(range.flags & kxAddressRange_t::kValid) || !number.HasNumber()) return false;
  if (!(range.flags & kxAddressRange_t::kMixed)) {
    const bool odd = (number.flags & kxHouseNumber_t::kOdd) != 0;
    if (odd != ((range.flags & kxAddressRange_t::kOddRange) != 0)) return false;
  }
  return kxCompareHouseNumbers(range.low, number) <= 0 &&
         kxCompareHouseNumbers(number, range.high) <= 0;
}

uint32_t kxAddressRangeDistance(const kxAddressRange_t& range, const kxHouseNumber_t& number) {
  if (kxAddressRangeContains(range, number)) return 0;
  return std::min(kxHouseNumberDistance(range.low, number),
                  kxHouseNumberDistance(range.high, number));
}

bool kxBuildAddressRange(const char* from, const char* to, const char* fourth, bool side1,
                         int32_t entry, kxAddressRange_t* out) {
  from = from ? from : "";
  to = to ? to : "";
  if (std::strcmp(from, "0") == 0 && std::strcmp(to, "0") == 0) return false;
  // A side the record does not have (both texts missing) is no range.
  if (!*from && !*to) return false;
  *out = kxAddressRange_t();
  kxHouseNumber_t f, t;
  kxParseHouseNumber(from, &f);
  kxParseHouseNumber(to, &t);
  const bool ordered = kxCompareHouseNumbers(f, t) < 0;
  out->low = ordered ? f : t;
  out->high = ordered ? t : f;
  out->flags = kxAddressRange_t::kValid | (side1 ? kxAddressRange_t::kSide1 : 0u);
  const bool oddLow = (out->low.flags & kxHouseNumber_t::kOdd) != 0;
  const bool oddHigh = (out->high.flags & kxHouseNumber_t::kOdd) != 0;
  if (oddLow && oddHigh) {
    out->flags |= kxAddressRange_t::kOddRange;
  } else if (oddLow != oddHigh) {
    out->flags |= kxAddressRange_t::kMixed;
  }
  out->entry = entry;
  std::snprintf(out->tag, sizeof out->tag, "%s", fourth ? fourth : "");
  return true;
}

// Range set.

void kxCAddressRangeSet::ClearRanges() {
  m_ranges.clear();
  m_matches.clear();
  m_tagMatches.clear();
  m_haveNumber = false;
}

bool kxCAddressRangeSet::SetGroup(int32_t start, int32_t flags) {
  if (!m_explicit && m_collected && start == m_start && flags == m_flags) return true;
  m_explicit = false;
  m_start = start;
  m_flags = flags;
  return Collect();
}

bool kxCAddressRangeSet::SetExplicitGroup(const std::vector<std::pair<int32_t, int32_t>>& pairs) {
  if (m_explicit && m_collected && pairs == m_pairs) return true;
  m_explicit = true;
  m_pairs = pairs;
  return Collect();
}

int32_t kxCAddressRangeSet::FirstEntry() const {
  if (m_explicit) return m_pairs.empty() ? -1 : m_pairs.front().first;
  return m_start;
}

bool kxCAddressRangeSet::Restart() {
  m_exhausted = true;
  if (m_explicit) {
    if (m_pairs.empty()) return false;
    m_pairAt = 0;
    m_inPair = 0;
  } else if (!m_reader || m_reader->BeginSearch(0, m_start, m_flags, 0, nullptr, -1) != 0) {
    return false;
  }
  m_exhausted = false;
  return true;
}

bool kxCAddressRangeSet::NextEntry(kxPlaceIndexEntry_t* out) {
  if (m_exhausted || !m_reader) return false;
  if (!m_explicit) {
    if (m_reader->Step(1, out) == 0) return true;
    m_exhausted = true;
    return false;
  }
  while (m_pairAt < m_pairs.size() && m_inPair >= m_pairs[m_pairAt].second) {
    ++m_pairAt;
    m_inPair = 0;
  }
  if (m_pairAt >= m_pairs.size()) {
    m_exhausted = true;
    return false;
  }
  const int32_t entry = m_pairs[m_pairAt].first + m_inPair++;
  return m_reader->GetEntry(entry, nullptr, out) == 0;
}

bool kxCAddressRangeSet::Collect() {
  ClearRanges();
  m_collected = false;
  if (!Restart()) return false;
  kxPlaceIndexEntry_t e;
  kxAddressRangeRecord_t record;
  while (NextEntry(&e)) {
    if (m_reader->GetAddressRanges(e.entry, &record) != 0) continue;
    kxAddressRange_t r;
    if (kxBuildAddressRange(record.texts[0], record.texts[1], record.texts[3], true, e.entry, &r)) {
      m_ranges.push_back(r);
    }
    if (kxBuildAddressRange(record.texts[6], record.texts[7], record.texts[9], false, e.entry,
                            &r)) {
      m_ranges.push_back(r);
    }
  }
  m_collected = true;
  return true;
}

bool kxCAddressRangeSet::Match(const char* text) {
  char key[kxHouseNumber_t::kChars + 1];
  std::snprintf(key, sizeof key, "%s", text ? text : "");
  if (m_haveNumber && std::strcmp(key, m_number.text) == 0) return m_tagMatches.size() > 1;
  kxParseHouseNumber(key, &m_number);
  m_haveNumber = true;
  m_matches.clear();
  m_tagMatches.clear();
  for (size_t i = 0; i < m_ranges.size(); ++i) {
    if (!kxAddressRangeContains(m_ranges[i], m_number)) continue;
    m_matches.push_back(static_cast<int32_t>(i));
    bool seen = false;
    for (int32_t t : m_tagMatches) {
      seen = seen || std::strcmp(m_ranges[static_cast<size_t>(t)].tag, m_ranges[i].tag) == 0;
    }
    if (!seen) m_tagMatches.push_back(static_cast<int32_t>(i));
  }
  return m_tagMatches.size() > 1;
}

int32_t kxCAddressRangeSet::PickInnermost(const char* tag) const {
  int32_t taken = -1;
  for (int32_t i : m_matches) {
    const kxAddressRange_t& r = m_ranges[static_cast<size_t>(i)];
    if (tag && std::strcmp(r.tag, tag) != 0) continue;
    if (taken < 0) {
      taken = i;
      continue;
    }
    const kxAddressRange_t& t = m_ranges[static_cast<size_t>(taken)];
    if (kxAddressRangeContains(t, r.low) && kxAddressRangeContains(t, r.high)) taken = i;
  }
  return taken;
}

bool kxCAddressRangeSet::Locate(int32_t index, const char* text, kxLocatedHouse_t* out) {
  if (!m_reader || !out || index < 0 || static_cast<size_t>(index) >= m_ranges.size()) {
    return false;
  }
  const kxAddressRange_t& r = m_ranges[static_cast<size_t>(index)];
  kxPlaceIndexEntry_t e;
  if (m_reader->GetEntry(r.entry, nullptr, &e) != 0) return false;
  int32_t kind = -1;
  if (!m_reader->GetHouseNumberKind(r.entry, text, &kind)) return false;
  kxLocatedHouse_t located;
  located.entry = r.entry;
  located.linked = e.linked;
  located.side = kind == 0 ? 2 : kind == 1 ? 1 : kind == 2 ? 3 : 0;
  if (!m_reader->LocateHouseNumberOnRow(r.entry, text, &located.point)) return false;
  *out = located;
  return true;
}

// The reader's operations.

bool kxCPlaceRecordReader::GetHouseNumberKind(int32_t entry, const char* number, int32_t* kind) {
  if (!m_valid || !kind) return false;
  kxHouseLocation_t located;
  if (!m_accessor->ReadAddress(entry, nullptr, number, &located) || !located.found) return false;
  *kind = located.kind;
  return true;
}

bool kxCPlaceRecordReader::LocateHouseNumberOnRow(int32_t entry, const char* number,
                                                  kxPlacePoint_t* point) {
  if (!m_valid || !point) return false;
  kxHouseLocation_t located;
  return m_accessor->LocateHouseNumber(number, entry, &located, point);
}

int32_t kxCPlaceRecordReader::FindHouseNumber(int32_t group, const char* number,
                                              kxPlacePoint_t* point, int32_t* entry) {
  if (!m_valid) return kxStatusNotSupported;
  if (entry) *entry = -1;
  if (!m_ranges.SetGroup(group, 0)) return kxStatusNotFound;
  return FindHouseNumber(&m_ranges, number, point, entry);
}

int32_t kxCPlaceRecordReader::FindHouseNumber(kxCAddressRangeSet* set, const char* number,
                                              kxPlacePoint_t* point, int32_t* entry) {
  if (!m_valid) return kxStatusNotSupported;
  if (entry) *entry = -1;
  if (!set || !set->Restart()) return kxStatusNotFound;
  char text[kxHouseNumber_t::kChars + 1];
  std::snprintf(text, sizeof text, "%s", number ? number : "");
  if (set->Match(text)) return 1;
  kxLocatedHouse_t located;
  if (!set->Matches().empty()) {
    const int32_t r =
        set->Matches().size() == 1 ? set->Matches().front() : set->PickInnermost(nullptr);
    if (!set->Locate(r, text, &located)) return kxStatusNotFound;
    if (entry) *entry = located.entry;
    if (point) *point = located.point;
    return 0;
  }
  if (set->Ranges().empty()) {
    // No ranges at all: the middle of the first entry's map object.
    const int32_t first = set->FirstEntry();
    kxOccurrence_t objects[1];
    uint16_t n = 0;
    int32_t s = GetOccurrences(first, objects, 1, &n);
    if ((s != 0 && s != kxStatusNoRoom) || n == 0) return kxStatusNotFound;
    kxIPlaceGeometry* geometry = m_database->Geometry();
    kxPlacePoint_t p;
    if (!geometry || (!geometry->PointAtFraction(objects[0], 0.5, &p) &&
                      !geometry->FallbackPoint(objects[0], &p))) {
      return kxStatusNotFound;
    }
    if (entry) *entry = first;
    if (point) *point = p;
    return 2;
  }
  // Nearest range; the nearer end of it.
  const std::vector<kxAddressRange_t>& ranges = set->Ranges();
  size_t best = 0;
  uint32_t bestDistance = 0xFFFFFFFFu;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const uint32_t d = kxAddressRangeDistance(ranges[i], set->Number());
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  const kxAddressRange_t& r = ranges[best];
  const bool high =
      kxHouseNumberDistance(r.high, set->Number()) < kxHouseNumberDistance(r.low, set->Number());
  const char* end = high ? r.high.text : r.low.text;
  kxPlacePoint_t p;
  if (!LocateHouseNumberOnRow(r.entry, end, &p)) return kxStatusNotFound;
  if (entry) *entry = r.entry;
  if (point) *point = p;
  return 0;
}

int32_t kxCPlaceRecordReader::ListHouseNumberPlaces(int32_t group, const char* number,
                                                    int32_t capacity, kxLocatedHouse_t* out,
                                                    int32_t* count) {
  if (!m_valid) return kxStatusNotSupported;
  if (!m_ranges.SetGroup(group, 0)) return kxStatusNotFound;
  return ListHouseNumberPlaces(&m_ranges, number, capacity, out, count);
}

int32_t kxCPlaceRecordReader::ListHouseNumberPlaces(kxCAddressRangeSet* set, const char* number,
                                                    int32_t capacity, kxLocatedHouse_t* out,
                                                    int32_t* count) {
  if (!m_valid) return kxStatusNotSupported;
  if (count) *count = 0;
  if (!set || !set->Restart()) return kxStatusNotFound;
  char text[kxHouseNumber_t::kChars + 1];
  std::snprintf(text, sizeof text, "%s", number ? number : "");
  set->Match(text);
  if (set->TagMatches().empty()) return kxStatusNotFound;
  int32_t n = 0;
  const std::vector<int32_t> tags = set->TagMatches();
  for (size_t i = 0; i < tags.size() && static_cast<int32_t>(i) < capacity; ++i) {
    const char* tag = set->Ranges()[static_cast<size_t>(tags[i])].tag;
    kxLocatedHouse_t located;
    if (set->Locate(set->PickInnermost(tag), text, &located)) {
      if (out) out[n] = located;
      ++n;
    }
  }
  if (count) *count = n;
  return n > 0 ? 0 : kxStatusNotFound;
}

int32_t kxCPlaceRecordReader::GetSideParity(int32_t group, const char* number) {
  if (!m_valid) return 0;
  if (!m_ranges.SetGroup(group, 0)) return 0;
  return GetSideParity(&m_ranges, number);
}

int32_t kxCPlaceRecordReader::GetSideParity(kxCAddressRangeSet* set, const char* number) {
  if (!m_valid || !set || !set->Restart()) return 0;
  kxPlaceIndexEntry_t e;
  while (set->NextEntry(&e)) {
    int32_t kind = -1;
    if (!GetHouseNumberKind(e.entry, number, &kind)) continue;
    if (kind == 0) return 2;
    if (kind == 1) return 1;
    if (kind == 2) return 3;
  }
  return 0;
}

int32_t kxCPlaceRecordReader::GetHouseNumberBounds(int32_t group, char* lowest, char* highest) {
  if (!m_valid) return kxStatusNotSupported;
  if (!m_ranges.SetGroup(group, 0)) return kxStatusReadFailed;
  return GetHouseNumberBounds(&m_ranges, lowest, highest);
}

int32_t kxCPlaceRecordReader::GetHouseNumberBounds(kxCAddressRangeSet* set, char* lowest,
                                                   char* highest) {
  if (!m_valid) return kxStatusNotSupported;
  const std::string top(6, static_cast<char>(0xFF));
  std::string low = top, high = "0";
  if (!set || !set->Restart()) return kxStatusReadFailed;
  kxPlaceIndexEntry_t e;
  kxAddressRangeRecord_t record;
  while (set->NextEntry(&e)) {
    if (GetAddressRanges(e.entry, &record) != 0) return kxStatusReadFailed;
    const char* texts[] = {record.texts[1], record.texts[0], record.texts[6], record.texts[7]};
    for (const char* t : texts) {
      if (!*t || std::strcmp(t, "0") == 0) continue;
      if (kxCompareHouseNumberTexts(this, t, low.c_str()) < 0) low = t;
    }
    for (const char* t : texts) {
      if (!*t || std::strcmp(t, "0") == 0) continue;
      if (kxCompareHouseNumberTexts(this, t, high.c_str()) > 0) high = t;
    }
  }
  if (low == top) low = "0";
  if (lowest) std::snprintf(lowest, kxPlaceTextChars + 1, "%s", low.c_str());
  if (highest) std::snprintf(highest, kxPlaceTextChars + 1, "%s", high.c_str());
  return 0;
}
