// Cross roads of a street; see geocoding/crossroads.h.
#include "geocoding/crossroads.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "lineutil/ovncline.h"
#include "vsi/segments.h"

namespace {

// The read stops at KX_SEG_TEXT_SIZE - 1 characters, so longer text is cut and out always ends in
// a zero. memmove keeps the copy correct even if out and text overlap.
void CopyCut(char* out, const char* text) {
  const size_t n = strnlen(text, KX_SEG_TEXT_SIZE - 1);
  std::memmove(out, text, n);
  out[n] = 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Blanks inside the text stay. If the text is all blanks, a meets b and the result is empty.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

int32_t Length(const char* s) { return static_cast<int32_t>(strnlen(s, KX_SEG_TEXT_SIZE)); }

}  // namespace

ovnCCrossRoadSearch::ovnCCrossRoadSearch(kxCDbHandle* handle, kxCDbDatabase* database)
    : m_pSearch(kxNewNameSearch(handle, database)),
      m_pHandle(handle),
      m_pDatabase(database),
      m_Session(handle) {}

ovnCCrossRoadSearch::~ovnCCrossRoadSearch() = default;

// Null when the name search could not be created, so callers test the result or check that the
// search is ready before they compare names.
const kxICollation* ovnCCrossRoadSearch::Collation() const {
  return m_pSearch ? m_pSearch->GetCollation() : nullptr;
}

// Splits name and puts the parts back together in the order 0, 3, 2, 1; part 3 alone becomes base,
// which may be null if the caller does not need it. Trim takes off the spaces that empty outer
// parts leave, while an empty part in the middle leaves its two spaces in the text. There is no
// null check on m_pSearch here, so the search must exist.
void ovnCCrossRoadSearch::FullName(const char* name, char* full, char* base) {
  char parts[KX_NAME_PARTS][KX_SEG_TEXT_SIZE] = {};
  m_pSearch->SplitName(name, parts);
  // Room for four full parts, the three spaces between them and the closing zero.
  char buffer[4 * KX_SEG_TEXT_SIZE + 4];
  std::snprintf(buffer, sizeof buffer, "%s %s %s %s", parts[0], parts[3], parts[2], parts[1]);
  buffer[KX_SEG_TEXT_SIZE - 1] = 0;  // cut at 45 characters
  CopyCut(full, Trim(buffer).c_str());
  if (base != nullptr) CopyCut(base, parts[3]);
}

// Adds to m_Intersections the streets that meet the street of one record. False means that there
// is no search or that the record has too many references; other read errors return true, and the
// record then simply adds less or nothing. Results pile up over several calls until MergeInto
// takes them.
bool ovnCCrossRoadSearch::CollectStreetRecord(int32_t record) {
  if (!m_pSearch) return false;
  std::vector<kxFeatureRef_t> refs;
  const int32_t rc = m_pSearch->GetFeatureRefs(record, &refs);
  if (rc == static_cast<int32_t>(KX_SEARCH_TOO_MANY)) return false;
  if (rc != 0) return true;
  char name[KX_SEG_TEXT_SIZE] = {};
  // Also sets m_nOwnId, which the loop below needs to tell the street itself from the streets that
  // cross it.
  m_pSearch->GetRecordName(record, name, &m_nOwnId);
  // The street's own name: prefix, base name, type, suffix.
  char parts[KX_NAME_PARTS][KX_SEG_TEXT_SIZE] = {};
  m_pSearch->SplitName(name, parts);
  std::string own;
  // Same part order as in FullName, but empty parts are left out, so no double spaces arise. The
  // result is compared with the names of the neighbouring segments further down.
  for (int k : {0, 3, 2, 1}) {
    if (parts[k][0] == 0) continue;
    if (!own.empty()) own += ' ';
    own += parts[k];
  }
  own = own.substr(0, KX_SEG_TEXT_SIZE - 1);
  const kxICollation* collation = m_pSearch->GetCollation();
  const uint16_t top = static_cast<uint16_t>(kxGetMaxLevelCount(&m_Session) - 1);

  for (const kxFeatureRef_t& ref : refs) {
    kxCSegIDList segments;
    if (m_pSearch->GetFeatureSegments(ref, top, &segments) != 0 || segments.GetCount() == 0)
      continue;
    // Successors are looked up from a segment's end point. The reversed copy of the first segment
    // therefore covers the start of the chain, which the forward segments alone would not reach.
    // With segments A, B, C the order is reversed A, A, B, C.
    std::vector<kxSegID_t> examined;
    examined.push_back(*segments.GetAt(0));
    examined.back().Reverse();
    for (uint16_t i = 0; i < segments.GetCount(); ++i) examined.push_back(*segments.GetAt(i));
    for (const kxSegID_t& seg : examined) {
      ovnSegEndPoints_t attr;
      if (m_pSearch->GetSegmentAttributes(&m_Session, seg, &attr) != KX_DB_OK) continue;
      kxCSegIDList next;
      if (m_pSearch->GetSuccessorSegments(&m_Session, seg, top, &next) != KX_DB_OK) continue;
      for (uint16_t s = 0; s < next.GetCount(); ++s) {
        const kxSegID_t* succ = next.GetAt(s);
        ovnSegEndPoints_t sa;
        if (m_pSearch->GetSegmentAttributes(&m_Session, *succ, &sa) != KX_DB_OK) continue;
        const int32_t o = m_pSearch->GetSegmentNameId(*succ);
        // Drops successors with name id -1, those with the street's own id, and those on the same
        // feature, which continue the street and do not cross it.
        if (o == -1 || o == m_nOwnId || sa.m_nFeature == attr.m_nFeature) continue;
        // m_Intersections is kept sorted by id while streets are collected, which this binary
        // search depends on. An id already present is skipped, so a street that is met several
        // times keeps the first meeting point found.
        auto at = std::lower_bound(m_Intersections.begin(), m_Intersections.end(), o,
                                   [](const Intersection& x, int32_t id) { return x.id < id; });
        if (at != m_Intersections.end() && at->id == o) continue;
        kxSegNames_t names;
        m_pSearch->GetSegmentNames(&m_Session, *succ, &names);
        // Stays at (0, 0) if the end point cannot be converted to degrees; the crossing is still
        // recorded.
        kxPosition_t meeting(0, 0);
        double lon = 0, lat = 0;
        if (m_pSearch->GetPointDegrees(&m_Session, attr.m_EndPoint, &lon, &lat) == KX_DB_OK)
          meeting = kxPosition_t(ovnRoundToPosition(lon), ovnRoundToPosition(lat));
        // A segment can carry several names. Each one that is not empty and differs from the
        // street's own name becomes an entry of its own, with the same id and meeting point.
        for (uint16_t k = 0; k < names.m_nCount; ++k) {
          if (names.m_Names[k][0] == 0 || collation->Compare(names.m_Names[k], own.c_str()) == 0)
            continue;
          Intersection x{};
          CopyCut(x.name, Trim(names.m_Names[k]).c_str());
          x.id = o;
          x.meeting = meeting;
          // Inserting after the entries with the same id keeps the vector sorted and leaves the
          // names of one segment in their given order.
          auto pos = std::upper_bound(m_Intersections.begin(), m_Intersections.end(), o,
                                      [](int32_t id, const Intersection& y) { return id < y.id; });
          m_Intersections.insert(pos, x);
        }
      }
    }
  }
  return true;
}

// Turns the collected crossings into new entries, appends them to entries and empties
// m_Intersections. The caller owns the new objects. Sorting by name breaks the order by id that
// CollectStreetRecord searches in, so the final clear must come before the next collection.
void ovnCCrossRoadSearch::MergeInto(std::vector<ovnCrossRoadEntry_t*>* entries) {
  const kxICollation* collation = Collation();
  std::stable_sort(m_Intersections.begin(), m_Intersections.end(),
                   [&](const Intersection& a, const Intersection& b) {
                     return collation->Compare(a.name, b.name) < 0;
                   });
  const Intersection* last = nullptr;
  for (const Intersection& x : m_Intersections) {
    // An entry is dropped if its name and meeting point both equal those of the last one kept. The
    // same name at another point stays, as two streets of that name can cross here.
    if (last != nullptr && collation->Compare(x.name, last->name) == 0 &&
        x.meeting == last->meeting)
      continue;
    auto* e = new ovnCrossRoadEntry_t{};
    FullName(x.name, e->m_szFullName, e->m_szBaseName);
    e->m_Position = x.meeting;
    entries->push_back(e);
    last = &x;
  }
  m_Intersections.clear();
}

ovnCCrossRoadList::ovnCCrossRoadList(kxCDbHandle* handle, kxCDbDatabase* database)
    : m_Binding(handle, database) {}

ovnCCrossRoadList::~ovnCCrossRoadList() { Clear(); }

// m_Entries owns its objects, while m_Results points to the same ones and must be emptied with it.
// The prefixes and start indexes keep their values.
void ovnCCrossRoadList::Clear() {
  for (ovnCrossRoadEntry_t* e : m_Entries) delete e;
  m_Entries.clear();
  m_Results.clear();
  m_Order.clear();
  m_Pairs.clear();
  m_PrefixWords.clear();
  m_nCount = 0;
  m_nCursor = OVN_CROSS_NO_CURSOR;
}

// Collects from every record of the street and carries on when one fails. A binding that is not
// ready and a street without crossings both give KX_SEARCH_NOT_READY.
uint32_t ovnCCrossRoadList::BuildForStreet(const int32_t key[2]) {
  Clear();
  if (!m_Binding.IsReady()) return KX_SEARCH_NOT_READY;
  std::vector<int32_t> records;
  if (m_Binding.Search()->GetStreetRecords(key, &records) == 0) {
    for (int32_t r : records) m_Binding.CollectStreetRecord(r);  // an unreadable one adds nothing
  }
  m_Binding.MergeInto(&m_Entries);
  return Finish();
}

// Unlike BuildForStreet, this stops at the first record that CollectStreetRecord refuses;
// crossings found before it are still merged and offered.
uint32_t ovnCCrossRoadList::BuildForRecord(int32_t position) {
  Clear();
  if (!m_Binding.IsReady()) return KX_SEARCH_NOT_READY;
  std::vector<int32_t> records;
  if (m_Binding.Search()->GetRecordsAt(position, &records) == 0) {
    for (int32_t r : records)
      if (!m_Binding.CollectStreetRecord(r)) break;
  }
  m_Binding.MergeInto(&m_Entries);
  return Finish();
}

// Orders the merged entries and prepares the indexes for the searches. m_Entries is sorted by base
// name, then full name, in plain byte order; m_Order refers to the same entries by full name in
// collation order.
uint32_t ovnCCrossRoadList::Finish() {
  m_nCount = static_cast<uint16_t>(std::min<size_t>(m_Entries.size(), 0xFFFE));
  m_Entries.resize(m_nCount);
  if (m_nCount == 0) return KX_SEARCH_NOT_READY;
  std::stable_sort(m_Entries.begin(), m_Entries.end(),
                   [](const ovnCrossRoadEntry_t* a, const ovnCrossRoadEntry_t* b) {
                     const int c = std::strcmp(a->m_szBaseName, b->m_szBaseName);
                     return c != 0 ? c < 0 : std::strcmp(a->m_szFullName, b->m_szFullName) < 0;
                   });
  const kxICollation* collation = m_Binding.Collation();
  // The first value is an index into m_Entries, so that vector must not be reordered from here on.
  // The second is the entry's prefix word, with 0xFFFF for none.
  for (uint16_t i = 0; i < m_nCount; ++i) m_Order.push_back({i, 0xFFFF});
  std::stable_sort(m_Order.begin(), m_Order.end(), [&](const auto& a, const auto& b) {
    return collation->Compare(m_Entries[a.first]->m_szFullName, m_Entries[b.first]->m_szFullName) <
           0;
  });
  const kxWordTable_t* words = m_Binding.Search()->GetPrefixWords();
  for (auto& o : m_Order) {
    char parts[KX_NAME_PARTS][KX_SEG_TEXT_SIZE] = {};
    m_Binding.Search()->SplitName(m_Entries[o.first]->m_szFullName, parts);
    const int32_t n = Length(parts[0]);
    if (n == 0 || words == nullptr) continue;
    // Words below splitIndex are the main forms; the first whose opening n characters match the
    // prefix part is taken.
    for (int32_t w = 0; w < words->splitIndex && w < static_cast<int32_t>(words->words.size());
         ++w) {
      if (collation->CompareN(words->words[w].c_str(), parts[0], n) == 0) {
        o.second = static_cast<uint16_t>(w);
        break;
      }
    }
    if (o.second != 0xFFFF &&
        std::find(m_PrefixWords.begin(), m_PrefixWords.end(), o.second) == m_PrefixWords.end())
      m_PrefixWords.push_back(o.second);
  }
  // Words from splitIndex on refer to a main word. A pair is kept if some entry uses that main
  // word: with splitIndex 4, words 4 and 5 referring to 1 and 2, and entries that use just word 1,
  // the result is the pair (4, 1).
  if (words != nullptr) {
    for (int32_t w = words->splitIndex; w < static_cast<int32_t>(words->words.size()); ++w) {
      const int32_t main = kxWordTableMainIndex(*words, w);
      if (std::find(m_PrefixWords.begin(), m_PrefixWords.end(), main) != m_PrefixWords.end())
        m_Pairs.push_back({static_cast<uint16_t>(w), static_cast<uint16_t>(main)});
    }
  }
  return 0;
}

// A null prefix counts as empty text. Resetting the cursor makes the next GetResult build the
// results again.
void ovnCCrossRoadList::SetPrefixes(const char* first, const char* second, const char* third) {
  const char* given[3] = {first, second, third};
  for (int k = 0; k < 3; ++k)
    CopyCut(m_Binding.m_szPrefixes[k], given[k] != nullptr ? given[k] : "");
  m_Results.clear();
  m_nCursor = OVN_CROSS_NO_CURSOR;
}

void ovnCCrossRoadList::SetFirstStart(uint16_t index) {
  m_nFirstStart = index;
  m_nCursor = OVN_CROSS_NO_CURSOR;
}

// Gathers the entries that match the three prefixes: the first against base names, the second and
// third against full names. One entry can match more than once, so add refuses duplicates. The
// results point into m_Entries and are sorted by full name at the end.
void ovnCCrossRoadList::BuildResults() {
  m_Results.clear();
  const kxICollation* collation = m_Binding.Collation();
  if (collation == nullptr) return;
  auto add = [&](ovnCrossRoadEntry_t* e) {
    if (std::find(m_Results.begin(), m_Results.end(), e) == m_Results.end()) m_Results.push_back(e);
  };
  const char* first = m_Binding.m_szPrefixes[0];
  const int32_t n1 = Length(first);
  for (uint16_t i = m_nFirstStart; i < m_nCount; ++i) {
    const int32_t c = collation->CompareN(m_Entries[i]->m_szBaseName, first, n1);
    if (c > 0) break;
    if (c == 0) add(m_Entries[i]);
  }
  const char* second = m_Binding.m_szPrefixes[1];
  const int32_t n2 = Length(second);
  if (m_nSecondStart != OVN_CROSS_NO_CURSOR) {
    for (size_t i = m_nSecondStart; i < m_Order.size(); ++i) {
      ovnCrossRoadEntry_t* e = m_Entries[m_Order[i].first];
      const int32_t c = collation->CompareN(e->m_szFullName, second, n2);
      // m_Order follows the collation order of the full names, so no later entry can match.
      if (c > 0) break;
      if (c == 0) add(e);
    }
  }
  const char* third = m_Binding.m_szPrefixes[2];
  const int32_t n3 = Length(third);
  if (n3 > 0) {
    for (const auto& o : m_Order) {
      ovnCrossRoadEntry_t* e = m_Entries[o.first];
      const int32_t c = collation->CompareN(e->m_szFullName, third, n3);
      if (c > 0) break;
      // Takes just names with something in front of the base name. For the prefix "No", "North
      // Main St" with base "Main" is added, while "Norton Ave" with base "Norton" is not.
      if (c == 0 &&
          collation->CompareN(e->m_szFullName, e->m_szBaseName, Length(e->m_szBaseName)) != 0)
        add(e);
    }
  }
  std::stable_sort(m_Results.begin(), m_Results.end(),
                   [&](const ovnCrossRoadEntry_t* a, const ovnCrossRoadEntry_t* b) {
                     return collation->Compare(a->m_szFullName, b->m_szFullName) < 0;
                   });
  m_nCursor = m_Results.empty() ? OVN_CROSS_NO_CURSOR : 0;
}

// Moves the cursor and copies the entry there: 0 stays, 1 is next, 2 previous, 3 first, 4 last. A
// fresh build puts the cursor on 0 before the move, so start with 0 or 3 to see the first result.
// With three results, the calls 0, 1, 1 give indexes 0, 1, 2; another 1 returns 1 and leaves both
// cursor and out unchanged.
uint32_t ovnCCrossRoadList::GetResult(int32_t direction, ovnCrossRoadEntry_t* out) {
  if (direction < 0 || direction > 4) return OVN_CROSS_BAD_DIRECTION;
  if (m_nCursor == OVN_CROSS_NO_CURSOR) BuildResults();
  if (m_Results.empty()) return 1;
  const uint16_t last = static_cast<uint16_t>(m_Results.size() - 1);
  switch (direction) {
    case 1:
      if (m_nCursor >= last) return 1;
      ++m_nCursor;
      break;
    case 2:
      if (m_nCursor == 0) return 1;
      --m_nCursor;
      break;
    case 3: m_nCursor = 0; break;
    case 4: m_nCursor = last; break;
    default: break;
  }
  *out = *m_Results[m_nCursor];
  return 0;
}
