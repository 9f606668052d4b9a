// The station database's browsing, area and position queries beyond the
// prediction path.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tides/stationdb.h"
#include "tides/tidetime.h"

namespace {
// Eastings repeat after this many units, so two values that differ by a multiple of it name the
// same meridian.
constexpr int64_t kEastingPeriod = 40076600;

// The C++ remainder keeps the sign of its left side, hence the second addition and remainder. The
// result lies in 0 to kEastingPeriod - 1; -100 becomes 40076500.
int64_t WrappedEasting(int64_t x) {
  return ((x % kEastingPeriod) + kEastingPeriod) % kEastingPeriod;
}
}  // namespace

// ---- keys and areas of a record ----

uint32_t TideStationDb::StationHasKey(uint32_t recordPosition, uint16_t key, bool* found) {
  *found = false;
  // A record keeps its number of pairs at offset 6. The pairs follow from offset 8, six bytes
  // each, with the key in their first word.
  uint32_t pairs = Word(recordPosition + 6);
  // The sum is made in 64 bits so that a large pair count cannot wrap round and pass the test. The
  // list has to end before the end of section 10, otherwise no pair is read.
  if (uint64_t{recordPosition} + 8 + 6ull * pairs >= m_sections[10].end) return kTidePairsOverrun;
  for (uint32_t i = 0; i < pairs && !*found; ++i) *found = Word(recordPosition + 8 + 6 * i) == key;
  return kTideOk;
}

// Tests one level up from the station's own areas: each pair key picks an entry of section 7, and
// the word at offset 16 of that entry is compared with the wanted area. GetStationAreas follows
// the same word upwards as the parent link.
uint32_t TideStationDb::StationInArea(uint32_t recordPosition, uint16_t area, bool* found) {
  *found = false;
  uint32_t pairs = Word(recordPosition + 6);
  if (uint64_t{recordPosition} + 8 + 6ull * pairs >= m_sections[10].end) return kTidePairsOverrun;
  const SectionBounds& areas = m_sections[7];
  for (uint32_t i = 0; i < pairs && !*found; ++i) {
    // Area keys count from 1, so key 5 reads the entry that lies four entry sizes past the first.
    uint32_t k = Word(recordPosition + 8 + 6 * i);
    // Keys that are no area (data-set ids beyond the table) are no member.
    if (k < 1 || k > areas.count) continue;
    *found = Word(areas.start + 12 + (k - 1) * areas.entrySize + 16) == area;
  }
  return kTideOk;
}

uint32_t TideStationDb::CarriesKey(uint32_t entryOffset, int32_t keyMode, uint16_t key,
                                   bool* found) {
  const SectionBounds& t = m_sections[10];
  // Two steps lead to the record. The entry offset counts from the start of section 10, and the
  // long found there is again an offset from that start. A keyMode other than kKeyPair is taken as
  // an area search.
  uint32_t record = t.start + Long(t.start + entryOffset);
  return keyMode == kKeyPair ? StationHasKey(record, key, found)
                             : StationInArea(record, key, found);
}

// ---- browsing ----

namespace {
// A page of stations and the span of the name index it came from.
struct StationPage {
  std::vector<int32_t> stations;
  int32_t low = 0, high = 0;

  // The name index position q is kept apart from the station number, because paging continues from
  // positions. Taking the minimum and maximum makes the span right whether the page is filled
  // upwards or downwards.
  void Add(int32_t q, int32_t station) {
    if (stations.empty()) low = high = q;
    low = std::min(low, q);
    high = std::max(high, q);
    stations.push_back(station);
  }
  // The page handed out and its span kept in the window; a backward page
  // fills from its end, so it is turned to keep the numbers in name order.
  uint32_t Deliver(bool forward, BrowseWindow* window, int32_t* count, int32_t* numbers) {
    // An empty page leaves the window as it was, so a caller who ran past the last match can still
    // page back from the span shown before.
    if (stations.empty()) return kTideNameNotFound;
    if (!forward) std::reverse(stations.begin(), stations.end());
    window->low = low;
    window->high = high;
    // Numbers are appended at *count, so the caller must have set it to 0 and must give room for
    // the whole page.
    for (int32_t s : stations) numbers[(*count)++] = s;
    return kTideOk;
  }
};
}  // namespace

// Direction 0 starts at the first match, 1 at the last, 2 goes on after the window and another
// value goes back before it. With carriers at 4, 9, 12, 20 and 25 and a maximum of 3, direction 0
// gives 4, 9, 12; direction 2 then gives 20, 25; direction 3 collects 12, 9, 4 and hands them out
// as 4, 9, 12.
uint32_t TideStationDb::BrowseStationsByKey(int32_t direction, int32_t keyMode, uint16_t key,
                                            int32_t* count, int32_t* numbers, int32_t maximum) {
  *count = 0;
  const SectionBounds& n = m_sections[9];
  if (!m_sections[10].present || !n.present) return kTideNotOpen;
  bool forward = direction == 0 || direction == 2;
  int32_t q = direction == 0   ? NextMatch(-1)
              : direction == 2 ? NextMatch(m_window.high)
              : direction == 1 ? PrevMatch(NameIndexCount())
                               : PrevMatch(m_window.low);
  StationPage page;
  for (; q >= 0 && static_cast<int32_t>(page.stations.size()) < maximum;
       q = forward ? NextMatch(q) : PrevMatch(q)) {
    uint32_t entryOffset = Long(n.start + 12 + uint32_t(q) * n.entrySize + 8);
    bool found = false;
    uint32_t s = CarriesKey(entryOffset, keyMode, key, &found);
    // A failed key lookup ends the browse before Deliver, so the count stays 0 and the window
    // still describes the previous page.
    if (s != kTideOk) return s;
    if (!found) continue;
    int32_t station;
    StationFromEntry(entryOffset, &station, nullptr);
    page.Add(q, station);
  }
  return page.Deliver(forward, &m_window, count, numbers);
}

// Walks the name index and keeps the entries whose long at offset 4 is the reference's entry
// offset. The rangeStart value is both input and output, so a long list can be fetched over
// several calls.
uint32_t TideStationDb::ListSubordinates(int32_t reference, int32_t* rangeStart, bool wholeRange,
                                         int32_t* count, int32_t* numbers, int32_t maximum) {
  *count = 0;
  const SectionBounds& n = m_sections[9];
  if (!m_sections[10].present || !n.present) return kTideNotOpen;
  uint32_t referenceEntry = StationEntryOffset(reference);
  // With wholeRange the incoming position is ignored, yet the position reached is still written
  // back through rangeStart.
  int32_t q = wholeRange || rangeStart == nullptr ? 0 : std::max(*rangeStart, 0);
  for (; q < NameIndexCount(); ++q) {
    uint32_t entry = n.start + 12 + uint32_t(q) * n.entrySize;
    if (Long(entry + 4) != referenceEntry) continue;
    int32_t station, kind;
    if (StationFromEntry(Long(entry + 8), &station, &kind) != kTideOk) continue;
    if (m_kindFilter != kKindAny && m_kindFilter != kind) continue;
    // Fullness is tested after the filters, at a station that belongs in the result. The stored
    // position is that station's own, so the next call begins with it and nothing is lost or given
    // twice.
    if (*count >= maximum) {
      if (rangeStart) *rangeStart = q;
      return kTideResultFull;
    }
    numbers[(*count)++] = station;
  }
  if (rangeStart) *rangeStart = q;
  return *count == 0 ? kTideNothingFound : kTideOk;
}

// ---- positions ----

uint32_t TideStationDb::FindStationsInRect(const StationRect& rect, bool restart, int32_t* cursor,
                                           int32_t* count, int32_t* numbers, int32_t maximum) {
  *count = 0;
  const SectionBounds& p = m_sections[8];
  if (!p.present || !m_sections[10].present) return kTideNoSection;
  const int32_t entries = static_cast<int32_t>(p.count);
  auto easting = [&](int32_t i) {
    return static_cast<int32_t>(Long(p.start + 12 + uint32_t(i) * p.entrySize));
  };
  // An east edge smaller than the west edge means the rectangle crosses the seam of the eastings.
  // Both edges and each entry are then compared as wrapped values: for 20000000 to -20000000 the
  // east edge becomes 20076600, and an entry at -20030000 becomes 20046600, which lies inside.
  const bool wraps = rect.e2 < rect.e1;
  int64_t e1 = rect.e1, e2 = rect.e2;
  if (wraps) e1 = WrappedEasting(e1), e2 = WrappedEasting(e2);
  auto inRange = [&](int32_t x) {
    int64_t v = wraps ? WrappedEasting(x) : x;
    return v >= e1 && v <= e2;
  };
  int32_t i = restart || cursor == nullptr ? 0 : std::max(*cursor, 0);
  // The search is used on a fresh, unwrapped query. A resumed one already has its position in the
  // cursor, and a wrapped one has to look at the index from its start, because its matches can lie
  // at both ends.
  if (!wraps && (restart || cursor == nullptr)) {
    // The index is sorted by easting: the first entry at or past e1.
    int32_t lo = 0, hi = entries;
    // Everything before lo is below e1 and everything from hi on is not. For eastings 10, 20, 20,
    // 30 and e1 = 20 the steps give hi = 2, hi = 1, lo = 1, which is the first of the equal
    // entries.
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (easting(mid) < rect.e1) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    i = lo;
  }
  bool anyInRange = false;
  for (; i < entries; ++i) {
    uint32_t entry = p.start + 12 + uint32_t(i) * p.entrySize;
    int32_t x = easting(i);
    if (!inRange(x)) {
      // Past e2 the sorted index holds no further match, so the scan can stop. This does not hold
      // for a wrapped rectangle, where a later entry may be inside again.
      if (!wraps && x > rect.e2) break;
      continue;
    }
    // Set before the northing and the filters are tested, so that the result can tell "no easting
    // in range" from "none in the rectangle". It covers the entries seen in this call, not those
    // of earlier pages.
    anyInRange = true;
    int32_t y = static_cast<int32_t>(Long(entry + 4));
    if (y < rect.n1 || y > rect.n2) continue;
    bool ok;
    uint32_t status;
    if (!Passes(Long(entry + 8), &ok, &status)) return status;
    if (!ok) continue;
    // The cursor is left on a station that passed every test but found no room, so the next call
    // delivers it first.
    if (*count >= maximum) {
      if (cursor) *cursor = i;
      return kTideResultFull;
    }
    int32_t station;
    StationFromEntry(Long(entry + 8), &station, nullptr);
    numbers[(*count)++] = station;
  }
  if (cursor) *cursor = i;
  if (!anyInRange) return kTideNoEastingInRange;
  return *count == 0 ? kTideNoneInRect : kTideOk;
}

uint32_t TideStationDb::FindNearestStationsByKey(int32_t keyMode, uint16_t key,
                                                 const ProjectedPosition& position, int32_t* count,
                                                 int32_t* numbers, int32_t maximum) {
  // The kind filter holds here, the reference filter does not; a key
  // lookup that fails ends the search.
  return NearestStations(position, count, numbers, maximum,
                         [&](uint32_t entryOffset, bool* taken, int32_t* station) {
                           int32_t kind;
                           // An entry that does not decode, or that has another kind, is passed
                           // over with kTideOk and `taken` untouched. The status of CarriesKey is
                           // handed on as it is.
                           if (StationFromEntry(entryOffset, station, &kind) != kTideOk)
                             return kTideOk;
                           if (m_kindFilter != kKindAny && m_kindFilter != kind) return kTideOk;
                           return CarriesKey(entryOffset, keyMode, key, taken);
                         });
}

// Answers whether at least one station of the current kind carries the key, and stops at the
// first. It runs over the position index of section 8, so the name index need not be present.
uint32_t TideStationDb::AnyStationByKey(int32_t keyMode, uint16_t key) {
  const SectionBounds& p = m_sections[8];
  if (!p.present || !m_sections[10].present) return kTideNoSection;
  for (uint32_t i = 0; i < p.count; ++i) {
    uint32_t entryOffset = Long(p.start + 12 + i * p.entrySize + 8);
    int32_t station, kind;
    if (StationFromEntry(entryOffset, &station, &kind) != kTideOk) continue;
    if (m_kindFilter != kKindAny && m_kindFilter != kind) continue;
    bool carries = false;
    uint32_t s = CarriesKey(entryOffset, keyMode, key, &carries);
    if (s != kTideOk) return s;
    if (carries) return kTideOk;
  }
  return kTideNothingFound;
}

// ---- paged name search ----

int32_t TideStationDb::NameMatches(const char* name, int32_t n, int32_t* first, int32_t* last) {
  int32_t entries = NameIndexCount();
  *first = 0;
  *last = entries - 1;
  // An empty name matches the whole index, so first and last keep the full range; with no entries
  // the answer is 0.
  if (n == 0) return entries > 0 ? 1 : 0;
  int32_t at = FirstNameMatch(name, n, 0);
  if (at < 0) return 0;
  char entryName[kMaxNameLength + 1];
  int32_t end = at;
  // Names that share a beginning stand next to each other in the index, so the range grows until
  // the first mismatch. With Goole, Hamburg, Harwich, Hull and the text "ha" it becomes 1 to 2.
  // The buffer holds kMaxNameLength characters, so n must not be larger; FindStationsByNamePaged
  // checks that first.
  while (end + 1 < entries) {
    NameAt(end + 1, entryName, n);
    if (CompareTextNoCase(name, entryName, n) != 0) break;
    ++end;
  }
  *first = at;
  *last = end;
  return 1;
}

uint32_t TideStationDb::FindStationsByNamePaged(const char* name, int32_t mode,
                                                BrowseWindow* window, int32_t direction,
                                                int32_t* count, int32_t* numbers, int32_t maximum) {
  *count = 0;
  const SectionBounds& idx = m_sections[9];
  if (!m_sections[10].present || !idx.present) return kTideNotOpen;
  int32_t n = TextLength(name);
  if (n > kMaxNameLength) return kTideNameNotFound;
  // A caller with its own window can page independently; without one the search shares m_window
  // with BrowseStationsByKey, and each of the two moves the other's place.
  BrowseWindow& w = window ? *window : m_window;
  int32_t first, last;
  if (!NameMatches(name, n, &first, &last)) return kTideNameNotFound;
  const bool forward = direction == 0 || direction == 2;
  int32_t q = direction == 0   ? first
              : direction == 2 ? w.high + 1
              : direction == 1 ? last
                               : w.low - 1;
  StationPage page;
  // Positions outside first to last end the loop at once. Paging forward when w.high is already
  // the last match therefore gives an empty page and kTideNameNotFound, with the low and high of
  // the window kept.
  for (; q >= first && q <= last && static_cast<int32_t>(page.stations.size()) < maximum;
       q += forward ? 1 : -1) {
    uint32_t entryOffset = Long(idx.start + 12 + uint32_t(q) * idx.entrySize + 8);
    bool ok;
    uint32_t status;
    Passes(entryOffset, &ok, &status);
    if (ok) {
      int32_t station;
      StationFromEntry(entryOffset, &station, nullptr);
      page.Add(q, station);
    }
    // Mode 1 looks at a single index entry. If the filter refuses that entry the page stays empty;
    // the search does not go on to the next name.
    if (mode == 1) break;
  }
  // The range of matches is stored even when the page is empty, unlike low and high, which Deliver
  // changes only for a filled page.
  w.first = first;
  w.last = last;
  return page.Deliver(forward, &w, count, numbers);
}

// ---- text and code tables ----

uint32_t TideStationDb::SelectTable(int type, uint16_t id, SelectedTable* table, uint32_t absent) {
  const SectionBounds& set = m_sections[type];
  if (!set.present) return kTideNoSection;
  for (uint32_t i = 0; i < set.count; ++i) {
    uint32_t e = set.start + 12 + i * set.entrySize;
    if (Word(e) != id) continue;
    // The entry's offsets count from m_directory. The table's header then gives the entry size at
    // 8 and the count at 10, which is why entries start at 12.
    table->start = m_directory + Long(e + 2);
    table->end = m_directory + Long(e + 6);
    table->entrySize = Word(table->start + 8);
    table->count = Word(table->start + 10);
    return kTideOk;
  }
  return absent;
}

uint32_t TideStationDb::SelectTextTable(uint16_t id) {
  return SelectTable(2, id, &m_textTable, kTideNoTextTable);
}

uint32_t TideStationDb::SelectCodeTable(uint16_t id) {
  return SelectTable(4, id, &m_codeTable, kTideNoCodeTable);
}

uint32_t TideStationDb::ListTables(int type, bool names, int32_t* count, AreaTableInfo* result,
                                   int32_t maximum) {
  *count = 0;
  const SectionBounds& set = m_sections[type];
  if (!set.present) return kTideNoSection;
  for (uint32_t i = 0; i < set.count; ++i) {
    if (*count >= maximum) return kTideResultFull;
    uint32_t e = set.start + 12 + i * set.entrySize;
    AreaTableInfo& info = result[(*count)++];
    // Cleared first, so that the name is empty when no names are wanted or no file is open.
    info = AreaTableInfo{};
    info.id = Word(e);
    if (names && m_file) m_file->ReadAt(m_directory + Word(e + 6), info.name, kMaxNameLength);
    info.name[kMaxNameLength] = 0;
  }
  return kTideOk;
}

uint32_t TideStationDb::ListTextTables(int32_t* count, AreaTableInfo* result, int32_t maximum) {
  return ListTables(2, true, count, result, maximum);
}

uint32_t TideStationDb::ListCodeTables(int32_t* count, AreaTableInfo* result, int32_t maximum) {
  return ListTables(4, false, count, result, maximum);
}

// Turns a table number and a 1-based index into the place of an entry. Table 1 is section 7 and
// any other value means section 6, the same pairing that AreaRef uses.
uint32_t TideStationDb::AreaEntry(int32_t table, int32_t index, uint32_t* entry) {
  const SectionBounds& s = m_sections[table == 1 ? 7 : 6];
  if (!s.present) return kTideNoSection;
  if (index < 1 || uint32_t(index) > s.count) return kTideAreaRange;
  *entry = s.start + 12 + uint32_t(index - 1) * s.entrySize;
  return kTideOk;
}

// Reads from the text table chosen last by SelectTextTable, so that call has to come first. The
// area entry names its text by a 0-based number at offset 14.
uint32_t TideStationDb::GetAreaText(int32_t table, int32_t index, char* buffer, int32_t length) {
  if (buffer == nullptr || length < 1) return kTideAreaRange;
  buffer[0] = 0;
  uint32_t entry;
  uint32_t s = AreaEntry(table, index, &entry);
  if (s != kTideOk) return s;
  uint32_t text = Word(entry + 14);
  if (text >= m_textTable.count) return kTideAreaRange;
  uint32_t at = m_textTable.start + Word(m_textTable.start + 12 + text * m_textTable.entrySize);
  // Clearing the buffer makes the text empty if no file is open, and the last byte is set to 0
  // afterwards so that a long text is cut. A length of 8 leaves at most 7 characters.
  std::memset(buffer, 0, static_cast<size_t>(length));
  if (m_file) m_file->ReadAt(at, buffer, static_cast<uint32_t>(length));
  buffer[length - 1] = 0;
  return kTideOk;
}

// Needs a code table chosen by SelectCodeTable. The area entry holds a 0-based code number at
// offset 12, and the code entry is one word followed by its data bytes.
uint32_t TideStationDb::GetAreaCode(int32_t table, int32_t index, uint16_t* code, uint8_t* data,
                                    uint32_t dataCapacity) {
  uint32_t entry;
  uint32_t s = AreaEntry(table, index, &entry);
  if (s != kTideOk) return s;
  uint32_t c = Word(entry + 12);
  if (c >= m_codeTable.count) return kTideAreaRange;
  uint32_t at = m_codeTable.start + 12 + c * m_codeTable.entrySize;
  *code = Word(at);
  if (data != nullptr && dataCapacity > 0) {
    // The test for more than 2 keeps the unsigned subtraction from wrapping. With an entry size of
    // 10 and room for 16, 8 bytes are read and the other 8 stay 0.
    uint32_t n = m_codeTable.entrySize > 2 ? std::min(dataCapacity, m_codeTable.entrySize - 2) : 0;
    std::memset(data, 0, dataCapacity);
    if (n && m_file) m_file->ReadAt(at + 2, data, n);
  }
  return kTideOk;
}

// Gives back the 0-based position in the selected code table, the same numbering that area entries
// use for their code. If a code occurs twice, the first wins.
uint32_t TideStationDb::FindCode(uint16_t code, int32_t* entry) {
  for (uint32_t i = 0; i < m_codeTable.count; ++i) {
    if (Word(m_codeTable.start + 12 + i * m_codeTable.entrySize) == code) {
      *entry = static_cast<int32_t>(i);
      return kTideOk;
    }
  }
  return kTideCodeNotFound;
}

// ---- area listings ----

namespace {
// Entries of the parent areas (table 0) then the areas (table 1) whose
// parent key equals the key.
template <typename Reader>
bool AreasWithParentKey(const SectionBounds* tables[2], uint16_t key, Reader word, int32_t* count,
                        AreaRef* result, int32_t maximum) {
  for (int32_t table = 0; table < 2; ++table) {
    const SectionBounds& s = *tables[table];
    for (uint32_t i = 0; i < s.count; ++i) {
      if (word(s.start + 12 + i * s.entrySize + 4) != key) continue;
      // False means that at least one more match exists than fits; the result then holds the first
      // `maximum` of them. An exact fit still returns true.
      if (*count >= maximum) return false;
      result[(*count)++] = AreaRef{table, static_cast<int32_t>(i + 1)};
    }
  }
  return true;
}
}  // namespace

// Top areas are those whose parent key is 0. The reader lambda is passed in because the template
// is a free function and reaches the file through the member Word.
uint32_t TideStationDb::ListTopAreas(int32_t* count, AreaRef* result, int32_t maximum) {
  *count = 0;
  const SectionBounds* tables[2] = {&m_sections[6], &m_sections[7]};
  bool fits = AreasWithParentKey(
      tables, 0, [this](uint32_t p) { return Word(p); }, count, result, maximum);
  if (!fits) return kTideAreasFull;
  return *count == 0 ? kTideNoTopAreas : kTideOk;
}

uint32_t TideStationDb::ListChildAreas(int32_t flag, uint16_t parent, int32_t* count,
                                       AreaRef* result, int32_t maximum) {
  *count = 0;
  if (flag != 0) return kTideBadAreaFlag;
  const SectionBounds* tables[2] = {&m_sections[6], &m_sections[7]};
  bool fits = AreasWithParentKey(
      tables, parent, [this](uint32_t p) { return Word(p); }, count, result, maximum);
  if (!fits) return kTideAreasFull;
  return *count == 0 ? kTideNoChildAreas : kTideOk;
}

// ---- area tree ----

namespace {
// Depth first over children then siblings; never more steps than nodes,
// so a tree whose links loop still ends. `visit` returns false to stop.
template <typename Visit>
void WalkAreaTree(const AreaTree& tree, Visit visit) {
  std::vector<int32_t> stack;
  // Node 0 is the root and is never visited; a link of 0 means "none". The caller must have
  // checked that nodes exists and count is at least 1.
  if (tree.nodes[0].child > 0) stack.push_back(tree.nodes[0].child);
  for (int32_t steps = 0; !stack.empty() && steps < tree.count; ++steps) {
    int32_t k = stack.back();
    stack.pop_back();
    if (k <= 0 || k >= tree.count) continue;
    const AreaNode& node = tree.nodes[k];
    if (!visit(k, node)) return;
    // The sibling is pushed before the child so that the child is popped first. If node 1 has
    // child 2 and sibling 3, the visits come as 1, 2, 3.
    if (node.sibling > 0) stack.push_back(node.sibling);
    if (node.child > 0) stack.push_back(node.child);
  }
}
}  // namespace

// Returns 0 when the area is not in the tree. That cannot be mistaken for a hit, because the walk
// does not visit node 0.
int32_t FindAreaNode(const AreaTree& tree, int32_t table, int32_t index) {
  if (tree.nodes == nullptr || tree.count < 1) return 0;
  int32_t hit = 0;
  WalkAreaTree(tree, [&](int32_t k, const AreaNode& node) {
    if (node.table != table || node.index != index) return true;
    hit = k;
    return false;
  });
  return hit;
}

uint32_t ListAreaTree(const AreaTree& tree, int32_t* count, AreaRef* result, int32_t maximum) {
  *count = 0;
  if (tree.nodes == nullptr || tree.count < 1) return kTideNothingFound;
  bool full = false;
  WalkAreaTree(tree, [&](int32_t, const AreaNode& node) {
    if (*count >= maximum) {
      full = true;
      return false;
    }
    result[(*count)++] = AreaRef{node.table, node.index};
    return true;
  });
  if (full) return kTideAreasFull;
  return *count == 0 ? kTideNothingFound : kTideOk;
}

uint32_t ListAreaChildren(const AreaTree& tree, int32_t table, int32_t index, int32_t* count,
                          AreaRef* result, int32_t maximum) {
  *count = 0;
  if (tree.nodes == nullptr || tree.count < 1) return kTideNothingFound;
  // (0, 0) names the root: the top of the tree.
  int32_t k = table == 0 && index == 0 ? 0 : FindAreaNode(tree, table, index);
  if (k == 0 && !(table == 0 && index == 0)) return kTideNothingFound;
  // The step limit ends a sibling chain that loops, and a link outside the tree ends the list as 0
  // does.
  for (int32_t c = tree.nodes[k].child, steps = 0; c > 0 && c < tree.count && steps < tree.count;
       c = tree.nodes[c].sibling, ++steps) {
    if (*count >= maximum) return kTideAreasFull;
    result[(*count)++] = AreaRef{tree.nodes[c].table, tree.nodes[c].index};
  }
  return *count == 0 ? kTideNothingFound : kTideOk;
}

// Builds one tree out of the parent chains of the station's areas, with common parents shared. If
// areas 3 and 5 both lie under parent 2, the first gives node 1 for the parent and node 2 for area
// 3; the second meets node 1 and adds node 3 as a sibling of node 2.
uint32_t TideStationDb::GetStationAreas(int32_t station, AreaTree* tree) {
  uint32_t record;
  uint32_t s = RecordStart(station, &record);
  if (s != kTideOk) return s;
  uint32_t pairs = Word(record + 6);
  if (uint64_t{record} + 8 + 6ull * pairs >= m_sections[10].end) return kTidePairsOverrun;
  if (pairs == 0) return kTideNoPairs;
  if (tree->nodes == nullptr || tree->capacity < 1) return kTideAreasFull;
  tree->nodes[0] = AreaNode{};
  tree->count = 1;
  const SectionBounds& areas = m_sections[7];
  const SectionBounds& parents = m_sections[6];
  bool allFitted = true;
  std::vector<AreaRef> chain;
  for (uint32_t i = 0; i < pairs; ++i) {
    uint32_t key = Word(record + 8 + 6 * i);
    if (key < 1 || key > areas.count) continue;  // not an area key
    chain.clear();
    // Stays 0 when the chain meets nothing already in the tree, which hangs its top directly below
    // the root.
    int32_t met = 0;
    AreaRef at{1, static_cast<int32_t>(key)};
    for (;;) {
      int32_t node = FindAreaNode(*tree, at.table, at.index);
      if (node != 0) {
        met = node;
        break;
      }
      // A parent chain that loops back on itself ends where it repeats.
      bool repeats = std::any_of(chain.begin(), chain.end(), [&](const AreaRef& r) {
        return r.table == at.table && r.index == at.index;
      });
      if (repeats) break;
      chain.push_back(at);
      const SectionBounds& table = at.table == 1 ? areas : parents;
      uint32_t parent = Word(table.start + 12 + uint32_t(at.index - 1) * table.entrySize + 16);
      if (parent == 0 || parent > parents.count) break;
      at = AreaRef{0, static_cast<int32_t>(parent)};
    }
    // The area itself was already in the tree, as with a repeated key, so there is nothing to add.
    if (chain.empty()) continue;
    // A chain goes in whole or not at all, so no node is left without its parents. The loop
    // continues, since a later and shorter chain may still fit; the tree stays usable even when
    // kTideAreasFull is returned.
    if (tree->count + static_cast<int32_t>(chain.size()) > tree->capacity) {
      allFitted = false;
      continue;
    }
    // Link the chain from its top down below the node it met.
    int32_t parentNode = met;
    for (auto r = chain.rbegin(); r != chain.rend(); ++r) {
      int32_t k = tree->count++;
      tree->nodes[k] = AreaNode{r->table, r->index, 0, 0};
      int32_t* link = &tree->nodes[parentNode].child;
      while (*link != 0) link = &tree->nodes[*link].sibling;
      *link = k;
      parentNode = k;
    }
  }
  return allFitted ? kTideOk : kTideAreasFull;
}

// ---- levels ----

uint32_t TideStationDb::MaxStationLevel(float* value) {
  *value = 0;
  const SectionBounds& t = m_sections[10];
  if (!t.present) return kTideNotOpen;
  for (uint32_t k = 1; k <= t.count; ++k) {
    uint32_t record;
    RecordStart(static_cast<int32_t>(k), &record);
    uint16_t type = Word(record);
    int32_t kind = StationKindOfType(type);
    if (m_kindFilter != kKindAny && m_kindFilter != kind) continue;
    // The low five bits of the type hold a level step n, and the level is 2 to the power n - 4: 4
    // gives 1, 7 gives 8. Zero means no level, so a database without levels leaves the value at 0.
    int32_t n = type & 0x1F;
    if (n == 0) continue;
    *value = std::max(*value, std::ldexp(1.0f, n - 4));
  }
  return kTideOk;
}
