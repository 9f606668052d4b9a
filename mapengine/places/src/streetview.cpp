// Street view, city cursor and views, and the place-table city list with its
// reader cache.
#include "kx/places/streetview.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kx/places/namerange.h"
#include "kx/places/phoneme.h"
#include "kx/places/placelayer.h"
#include "kx/places/placename.h"

namespace {

// Walks street rows and city records by name and passes the rows found on to a place record reader
// for house number queries. A street search narrows a group's rows to a name range, may filter
// them by a split name, and hands runs of rows back as a first row and a count. City searches go
// through a cursor over a sorted table whose order is shared state, so the cursor sets the order
// it needs before it reads. The city list ties both together: it resolves one of its records to a
// city within the street layer that the record names, through a small cache of readers. Both
// searches keep a current position, so a search must succeed before stepping gives results.
void Copy(char* out, const char* text, size_t chars = kxPlaceTextChars) {
  // A null destination is skipped and a null text is written as empty. Longer text is cut at chars
  // characters, so the destination needs room for chars + 1 bytes.
  if (out) std::snprintf(out, chars + 1, "%s", text ? text : "");
}

// Street rows of a run by name: prefix compare under the table's collation.
class kxCStreetRowComparator : public kxCRowComparator {
 public:
  kxCStreetRowComparator(kxIStreetRecords* records, const kxCCollation& collation)
      : m_records(records), m_collation(collation) {}
  // Returns false only if the row's text cannot be read; the ordering itself goes into result as
  // -1, 0 or 1. The compare covers just the key's length, so a row that begins with the key counts
  // as equal.
  bool Compare(int32_t row, const char* key, int32_t* result) override {
    char text[kxPlaceTextChars + 1] = {};
    if (!m_records->ReadText(row, text)) return false;
    int32_t c = m_collation.CompareN(text, key, static_cast<int32_t>(std::strlen(key)), true);
    *result = c < 0 ? -1 : c > 0 ? 1 : 0;
    return true;
  }

 private:
  kxIStreetRecords* m_records;
  const kxCCollation& m_collation;
};

}  // namespace

// Returns null for a place table that has no entry; the street and city views then work with null
// records and report themselves unavailable.
kxIStreetRecords* kxCPlaceDatabase::StreetRecords(int32_t placeTable) const {
  for (const auto& [table, records] : m_streets) {
    if (table == placeTable) return records;
  }
  return nullptr;
}

// A second call for the same table replaces the pointer, so each table has at most one entry. The
// pointer is stored as given and the replaced object is not freed here.
void kxCPlaceDatabase::SetStreetRecords(int32_t placeTable, kxIStreetRecords* records) {
  for (auto& entry : m_streets) {
    if (entry.first == placeTable) {
      entry.second = records;
      return;
    }
  }
  m_streets.emplace_back(placeTable, records);
}

// Street view.

kxCStreetView::kxCStreetView(kxCPlaceRecordReader* reader)
    : m_reader(reader), m_records(nullptr), m_set(reader) {
  kxCPlaceLayerGroup* d = reader->Database()->Descriptor(reader->GetPlaceLayer());
  if (d) {
    m_records = reader->Database()->StreetRecords(d->placeTable);
    m_placeTable = d->placeTable;
  }
}

bool kxCStreetView::IsAvailable() { return m_records && m_records->IsAvailable(); }

// Returns 0 with the range set, 2 if the group has no rows, and kxStatusNotFound if there are no
// records, no such group or no row for the name.
int32_t kxCStreetView::SearchCity(int32_t group, const char* name) {
  // The name filter of an earlier SearchSplit is switched off before anything can fail, so it
  // cannot go on filtering the rows of a plain search.
  m_reader->SetStreetSearch(false, 0, nullptr);
  m_streetSearch = false;
  if (!m_records) return kxStatusNotFound;
  int32_t first = -1, count = 0;
  if (!m_records->GetGroupRun(group, &first, &count)) return kxStatusNotFound;
  m_range = Range();
  if (count > 0) {
    m_range.first = first;
    // Both ends are inclusive: first 100 with count 5 gives rows 100 to 104. An empty run leaves
    // first at -1, which the tests below rely on.
    m_range.last = first + count - 1;
  }
  if (name && *name && m_range.first != -1) {
    kxCStreetRowComparator cmp(m_records, m_reader->Collation());
    int32_t status = 0, f = -1, l = -1;
    // The search for the last row starts at the first match f, so it stays inside the group. A
    // name that matches nothing must clear the range, or the whole group would remain selected.
    bool ok = kxFindFirstRow(name, m_range.first, m_range.last, &cmp, &status, &f) && status != 3 &&
              kxFindLastRow(name, f, m_range.last, &cmp, &status, &l) && l >= f;
    if (!ok) {
      m_range = Range();
      return kxStatusNotFound;
    }
    m_range.first = f;
    m_range.last = l;
    m_range.name = std::string(name).substr(0, kxPlaceTextChars);
  }
  m_current = m_range.first;
  if (m_range.first == -1) return 2;
  // Zero steps makes the next NextMatching call deliver m_current itself instead of moving past
  // it.
  m_steps = 0;
  return 0;
}

// Returns the row it stops on, or -1 at the end of the range or on a failed read. It advances
// first only if continuing is set and a row has been visited since the search; otherwise it starts
// at the current row. Rows that fail the name test are passed over, and the reader's current entry
// follows each row read.
int32_t kxCStreetView::NextMatching(bool continuing, int32_t* entry, int32_t* count) {
  if (m_steps > 0 && continuing) ++m_current;
  for (;; ++m_current) {
    ++m_steps;
    if (!m_range.ContainsRow(m_current)) return -1;
    int32_t e = -1, n = 0;
    if (!m_records->ReadRow(m_current, &e, &n)) return -1;
    m_reader->SetCurrentEntry(e);
    if (entry) *entry = e;
    if (count) *count = n;
    if (!m_streetSearch) return m_current;
    int32_t key[2];
    if (!m_records->ReadKey(m_current, key)) return m_current;
    char text[kxPlaceTextChars + 1] = {};
    if (!m_records->ReadText(m_current, text)) return -1;
    // The reader's name test works on a place cursor, so one is built for the row's entry and
    // given the street's text as its name, with the flags marking entry and name as present. The
    // copy takes sizeof c.name bytes, so text must be at least that large.
    kxCPlaceCursor c;
    c.Bind(m_reader->Table());
    c.MoveTo(e);
    std::memcpy(c.name, text, sizeof c.name);
    c.flags |= kxCPlaceCursor::kEntry | kxCPlaceCursor::kName;
    if (m_reader->NameTest(&c)) return m_current;
  }
}

// The base name narrows the range by binary search, then the reader's name test filters the rows
// left. The filter has to be set after SearchCity, which clears it.
int32_t kxCStreetView::SearchSplit(int32_t group, const kxSplitName_t& split, int32_t findFlags) {
  int32_t s = SearchCity(group, split.base);
  if (s != 0) return s;
  m_reader->SetStreetSearch(true, findFlags, &split);
  m_streetSearch = true;
  m_steps = 0;
  m_current = m_range.first;
  int32_t row = NextMatching(false, nullptr, nullptr);
  if (row < 0) return 2;
  m_current = row;
  // The probe has already used up the first matching row, so the step count goes back to zero. If
  // rows 100 to 104 are in range and 102 is the first to pass, the next call delivers 102 again
  // and the one after it continues at 103.
  m_steps = 0;
  return 0;
}

int32_t kxCStreetView::Next(bool continuing, int32_t* entry, int32_t* count) {
  if (!m_records) return kxStatusEnd;
  return NextMatching(continuing, entry, count) < 0 ? kxStatusEnd : 0;
}

// Groups neighbouring rows with the same second key value into one street. Only the first row goes
// through the name test; the following ones join by key alone, as long as they lie in the range.
int32_t kxCStreetView::NextStreet(bool continuing, std::pair<int32_t, int32_t>* pair, char* text) {
  if (!m_records) return kxStatusEnd;
  int32_t row = NextMatching(continuing, nullptr, nullptr);
  if (row < 0) return kxStatusEnd;
  int32_t key[2];
  char name[kxPlaceTextChars + 1] = {};
  if (!m_records->ReadKey(row, key) || !m_records->ReadText(row, name)) return kxStatusNotFound;
  int32_t n = 1;
  int32_t next[2];
  while (m_range.ContainsRow(row + n) && m_records->ReadKey(row + n, next) && next[1] == key[1]) {
    ++n;
  }
  // Leaves the position on the street's last row, so a continuing call starts with the next
  // street. If row 100 shares its key with 101 and 102, the pair is {100, 3} and the position
  // becomes 102.
  m_current = row + n - 1;
  if (pair) *pair = {row, n};
  Copy(text, name);
  return 0;
}

// Counts the rows of the name range, including those a split name filter would reject, so it can
// exceed the number of rows that Next delivers.
int32_t kxCStreetView::Count() const {
  return m_range.first == -1 ? 0 : m_range.last - m_range.first + 1;
}

// Loads the entries and counts of the pair's rows and makes them the explicit group of m_set, on
// which the house number methods below work. The rows are read again only if the pair changed or
// the list is empty.
bool kxCStreetView::SelectPair(std::pair<int32_t, int32_t> pair) {
  if (!m_records) return false;
  if (pair != m_cached || m_list.empty()) {
    m_list.clear();
    // The cached pair is invalidated before the reads and set only after all of them succeed.
    // Otherwise a failure halfway would let a later call take the partial list for the complete
    // one.
    m_cached = {-1, 0};
    for (int32_t i = 0; i < pair.second; ++i) {
      int32_t e = -1, n = 0;
      if (!m_records->ReadRow(pair.first + i, &e, &n)) return false;
      m_list.emplace_back(e, n);
    }
    m_cached = pair;
  }
  return m_set.SetExplicitGroup(m_list);
}

int32_t kxCStreetView::GetHouseNumberBounds(std::pair<int32_t, int32_t> pair, char* lowest,
                                            char* highest) {
  if (!SelectPair(pair)) return kxStatusNotFound;
  return m_reader->GetHouseNumberBounds(&m_set, lowest, highest);
}

// A pair whose rows cannot be read gives 0 here, not a status code as in the neighbouring methods.
int32_t kxCStreetView::GetSideParity(std::pair<int32_t, int32_t> pair, const char* number) {
  if (!SelectPair(pair)) return 0;
  return m_reader->GetSideParity(&m_set, number);
}

int32_t kxCStreetView::FindHouseNumber(std::pair<int32_t, int32_t> pair, const char* number,
                                       kxPlacePoint_t* point, int32_t* entry) {
  if (!SelectPair(pair)) return kxStatusNotFound;
  return m_reader->FindHouseNumber(&m_set, number, point, entry);
}

int32_t kxCStreetView::ListHouseNumberPlaces(std::pair<int32_t, int32_t> pair, const char* number,
                                             int32_t capacity, kxLocatedHouse_t* out,
                                             int32_t* count) {
  if (!SelectPair(pair)) return kxStatusNotFound;
  return m_reader->ListHouseNumberPlaces(&m_set, number, capacity, out, count);
}

// Reads the pair's first row only, since the rows that NextStreet groups belong to one street.
int32_t kxCStreetView::GetRowText(std::pair<int32_t, int32_t> pair, char* text) {
  char name[kxPlaceTextChars + 1] = {};
  if (!m_records || !m_records->ReadText(pair.first, name)) return kxStatusNotFound;
  Copy(text, name);
  return 0;
}

// The text comes from one of two sources, both looked up by the street's second key value. The
// destination needs kExtraChars + 1 bytes. kxStatusEnd means that no text was found for this
// street, kxStatusNotSupported that the records offer none at all.
int32_t kxCStreetView::GetRowExtraText(std::pair<int32_t, int32_t> pair, char* text) {
  if (!m_records) return kxStatusNotSupported;
  int32_t key[2];
  char extra[kExtraChars + 1] = {};
  // The place table's phoneme table, when the handle has one, holds its
  // streets' extra texts by the street's key.
  kxCPhonemeDb* phonemes = m_reader->Database()->Phonemes();
  // Once the phoneme table covers this place table, its answer is final; a street missing there is
  // not looked up in the street records.
  if (phonemes && phonemes->TableOfPlaceTable(m_placeTable)) {
    if (!m_records->ReadKey(pair.first, key)) return kxStatusNotFound;
    const int64_t address = phonemes->TextAddress(m_placeTable, static_cast<uint32_t>(key[1]));
    if (address == 0 || address == -1 ||
        !phonemes->ReadText(m_placeTable, static_cast<uint32_t>(address), extra, sizeof extra))
      return kxStatusEnd;
    Copy(text, extra, kExtraChars);
    return 0;
  }
  bool found = false;
  // The call with -1 only probes whether the records can deliver extra texts, which separates an
  // unsupported source from a street without a text.
  if (!m_records->ReadExtraText(-1, extra, &found)) return kxStatusNotSupported;
  if (!m_records->ReadKey(pair.first, key)) return kxStatusNotFound;
  if (key[1] == 0 || key[1] == -1 || !m_records->ReadExtraText(key[1], extra, &found) || !found) {
    return kxStatusEnd;
  }
  Copy(text, extra, kExtraChars);
  return 0;
}

// Returns 0 if all rows were listed, 1 if capacity cut the list short and -1 on a failed read,
// with count left at 0. For a pair of 5 rows and a capacity of 3, three rows are written, count is
// 3 and the result is 1.
int32_t kxCStreetView::ListRows(std::pair<int32_t, int32_t> pair, std::pair<int32_t, int32_t>* out,
                                int32_t capacity, int32_t* count) {
  if (count) *count = 0;
  if (!m_records) return -1;
  int32_t n = 0;
  for (; n < pair.second && n < capacity; ++n) {
    int32_t e = -1, c = 0;
    if (!m_records->ReadRow(pair.first + n, &e, &c)) return -1;
    if (out) out[n] = {e, c};
  }
  if (count) *count = n;
  return pair.second > capacity ? 1 : 0;
}

// A failed read gives 0 and not the sum so far, so a partial total is never returned.
int32_t kxCStreetView::TotalCount(std::pair<int32_t, int32_t> pair) {
  int32_t total = 0;
  for (int32_t i = 0; m_records && i < pair.second; ++i) {
    int32_t e = -1, c = 0;
    if (!m_records->ReadRow(pair.first + i, &e, &c)) return 0;
    total += c;
  }
  return total;
}

// City cursor.

void kxCCityCursor::ApplyMode() {
  // Other cursors may use the same table and leave it in their own order, so the order is checked
  // again before reads and switched only if it differs.
  if (m_table && m_table->Order() != m_mode) m_table->SetOrder(m_mode);
}

// Any nonzero mode becomes 1. The previous mode is returned so that a caller can switch briefly
// and restore it, as GetFlagA does.
int32_t kxCCityCursor::SetMode(int32_t mode) {
  const int32_t previous = m_mode;
  m_mode = mode ? 1 : 0;
  ApplyMode();
  return previous;
}

bool kxCCityCursor::IsAvailable() { return m_table && m_table->IsAvailable(); }

int32_t kxCCityCursor::GetTableFlag() {
  ApplyMode();
  return m_table ? m_table->TableFlag() : 0;
}

// Record -1 stands for the record already loaded and fails if there is none. Other numbers start
// at 1. With force, a record is read again even if its number is the loaded one, because the same
// number can mean another record in the other order.
int32_t kxCCityCursor::Load(int32_t record, bool force) {
  if (!m_table) return kxStatusReadFailed;
  ApplyMode();
  if (record == -1) {
    if (m_loaded == -1) return kxStatusReadFailed;
    return 0;
  }
  if (record == m_loaded && !force) return 0;
  if (record < 1 || record > m_table->RecordCount()) return kxStatusReadFailed;
  int32_t key[2];
  char text[kxPlaceTextChars + 1] = {};
  int32_t linked = -1, f1 = 0, f2 = 0;
  if (!m_table->ReadKey(record, key) || !m_table->ReadText(record, text, &linked, &f1, &f2)) {
    return -1;
  }
  // The alternate text is read only as a check and then dropped: in mode 1 a record without a
  // readable one does not load.
  if (m_mode == 1) {
    char alternate[kxPlaceTextChars + 1] = {};
    if (!m_table->ReadAlternateText(record, alternate)) return kxStatusReadFailed;
  }
  // The members change only after every read has succeeded, so a failed load leaves the previous
  // record intact.
  m_key[0] = key[0];
  m_key[1] = key[1];
  std::memcpy(m_text, text, sizeof m_text);
  m_linked = linked;
  m_loaded = record;
  m_flagA = f1 == 0;
  m_flagB = f2 != 0;
  return 0;
}

// Two binary searches find the run of records that begin with the name, which requires the table
// to be sorted under its collation in the current order. No match and a failed read both return
// kxStatusReadFailed.
int32_t kxCCityCursor::Find(const char* name, int32_t* count) {
  if (count) *count = 0;
  m_search = std::string(name ? name : "").substr(0, kxPlaceTextChars);
  if (!IsAvailable()) return kxStatusNotSupported;
  ApplyMode();
  const kxCCollation& c = m_table->Collation();
  const int32_t n = static_cast<int32_t>(m_search.size());
  const int32_t total = m_table->RecordCount();
  m_limit = total;
  // First record not below the name, then the last that begins with it.
  auto textOf = [&](int32_t r, char* out) {
    int32_t linked, f1, f2;
    return m_table->ReadText(r, out, &linked, &f1, &f2);
  };
  // The upper bound lies one past the last record, so a name above all records ends at total + 1
  // and is recognised as missing.
  int32_t lo = 1, hi = total + 1;
  char text[kxPlaceTextChars + 1];
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (!textOf(mid, text)) return kxStatusReadFailed;
    if (c.CompareN(text, m_search.c_str(), n, true) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const int32_t first = lo;
  if (first > total || !textOf(first, text) || c.CompareN(text, m_search.c_str(), n, true) != 0) {
    return kxStatusReadFailed;
  }
  lo = first;
  hi = total + 1;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (!textOf(mid, text)) return kxStatusReadFailed;
    if (c.CompareN(text, m_search.c_str(), n, true) <= 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  m_first = first;
  // The second search stops at the first record above the prefix, so the last match is one before
  // it. If records 3 and 4 of 5 match, first is 3, lo ends at 5, last becomes 4 and the count is
  // 2.
  m_last = lo - 1;
  m_current = first;
  m_stepped = false;
  Load(first, true);
  if (count) *count = m_last - m_first + 1;
  return 0;
}

// The pointer refers to the cursor's own buffer, which the next successful load of another record
// overwrites. Copy the text if it must last longer.
const char* kxCCityCursor::GetText(int32_t record) {
  return Load(record, false) == 0 ? m_text : nullptr;
}

// Kind 0 stays, 1 moves forward and 2 moves back within the run of the last Find. The first
// forward step after Find delivers the first match itself. A step beyond either end returns
// kxStatusEnd and keeps the position: after 3 and 4 in a run of 3 to 4, a further step fails and a
// step back gives 3.
int32_t kxCCityCursor::Step(int32_t kind, int32_t* linked, int32_t* record) {
  if (m_first == -1) return kxStatusEnd;
  int32_t at = m_current;
  if (kind == 1) {
    at = m_stepped ? m_current + 1 : m_first;
  } else if (kind == 2) {
    at = m_current - 1;
  } else if (kind != 0) {
    return kxStatusNotFound;
  }
  if (at < m_first || at > m_last) return kxStatusEnd;
  m_stepped = true;
  m_current = at;
  int32_t s = Load(at, false);
  if (s != 0) return s;
  if (linked) *linked = m_linked;
  if (record) *record = at;
  return 0;
}

// In mode 0 a record is its own primary; in mode 1 the first key value holds the primary's number.
// The table is used without a null test there, so callers check it first.
bool kxCCityCursor::PrimaryOf(int32_t record, int32_t* primary) {
  if (m_mode == 0) {
    *primary = record;
    return true;
  }
  int32_t key[2];
  if (!m_table->ReadKey(record, key)) return false;
  *primary = key[0];
  return true;
}

int32_t kxCCityCursor::GetFlagA(int32_t record) {
  if (record == m_loaded) return m_flagA ? 1 : 0;
  // The primary is looked up before the switch to mode 0, since the record number belongs to the
  // current mode's order.
  int32_t primary = -1;
  if (!m_table || !PrimaryOf(record, &primary)) return 0;
  const int32_t mode = SetMode(0);
  char text[kxPlaceTextChars + 1];
  int32_t linked, f1 = 1, f2 = 0;
  bool ok = m_table->ReadText(primary, text, &linked, &f1, &f2);
  SetMode(mode);
  return ok && f1 == 0 ? 1 : 0;
}

int32_t kxCCityCursor::GetFlagB(int32_t record) {
  if (record == m_loaded) return m_flagB ? 1 : 0;
  if (!m_table) return 0;
  const int32_t mode = SetMode(0);
  char text[kxPlaceTextChars + 1];
  int32_t linked, f1 = 0, f2 = 0;
  bool ok = m_table->ReadText(record, text, &linked, &f1, &f2);
  SetMode(mode);
  return ok && f2 != 0 ? 1 : 0;
}

// Switches to mode 1 for the one read and then restores the mode. Without a table or on a failed
// read the result is -1.
int32_t kxCCityCursor::GetAlternateKey(int32_t* out, int32_t record) {
  int32_t key[2] = {-1, -1};
  int32_t v = -1;
  if (m_table) {
    const int32_t mode = SetMode(1);
    if (m_table->ReadKey(record, key)) v = key[0];
    SetMode(mode);
  }
  if (out) *out = v;
  return v;
}

// City view.

kxCCityView::kxCCityView(kxCPlaceRecordReader* reader) : m_reader(reader), m_cursor(nullptr) {
  kxCPlaceLayerGroup* d = reader->Database()->Descriptor(reader->GetPlaceLayer());
  kxIStreetRecords* records = d ? reader->Database()->StreetRecords(d->placeTable) : nullptr;
  m_cursor = kxCCityCursor(records ? records->Cities() : nullptr);
}

int32_t kxCCityView::GetLoadedRecord(int32_t* out, int32_t record) {
  int32_t loaded = m_cursor.Load(record, false) == 0 ? m_cursor.LoadedRecord() : -1;
  if (out) *out = loaded;
  return loaded;
}

// Points are read by primary number, so a mode 1 record is translated first. Unlike in Load, -1
// does not stand for the loaded record here.
int32_t kxCCityView::GetPosition(int32_t record, kxPlacePoint_t* out) {
  kxICityTable* t = m_cursor.Table();
  int32_t primary = -1;
  if (record == -1 || !t || !m_cursor.PrimaryOf(record, &primary)) return kxStatusReadFailed;
  return t->ReadPoint(primary, out) ? 0 : kxStatusReadFailed;
}

// Place-table city list.

kxCPlaceCityList::kxCPlaceCityList(kxCPlaceDatabase* database, kxICityTable* cities)
    : m_database(database), m_cursor(cities) {}

// Keeps the readers ordered by last use, newest first. A failed creation is not cached, so the
// next request tries again.
std::shared_ptr<kxCPlaceRecordReader> kxCPlaceCityList::ReaderOf(int32_t placeLayer) {
  for (size_t i = 0; i < m_readers.size(); ++i) {
    if (m_readers[i]->GetPlaceLayer() == placeLayer) {
      // Moves the hit to the front and shifts the ones before it back by one: with A, B, C, D a
      // hit on C gives C, A, B, D.
      std::rotate(m_readers.begin(), m_readers.begin() + static_cast<std::ptrdiff_t>(i),
                  m_readers.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return m_readers.front();
    }
  }
  std::shared_ptr<kxCPlaceRecordReader> reader(kxCPlaceRecordReader::Create(m_database, placeLayer),
                                               kxCPlaceRecordReader::Destroy);
  if (!reader) return nullptr;
  // The least recently used one drops off; whoever still holds it keeps it
  // alive, and the last holder frees it.
  if (m_readers.size() >= kReaders) m_readers.pop_back();
  m_readers.insert(m_readers.begin(), reader);
  return reader;
}

int32_t kxCPlaceCityList::GetTexts(int32_t record, char* fourth, char* main, char* alternate) {
  kxICityTable* t = m_cursor.Table();
  if (!t || m_cursor.Load(record, false) != 0) return -1;
  PlaceNameRecord r;
  if (!t->ReadNameRecord(m_cursor.Linked(), &r)) return -1;
  Copy(fourth, r.fourth.c_str());
  Copy(main, r.GetMainName(-1));
  Copy(alternate, r.GetAlternateName(-1));
  return 0;
}

int32_t kxCPlaceCityList::GetPosition(int32_t record, kxPlacePoint_t* out) {
  kxICityTable* t = m_cursor.Table();
  int32_t primary = -1;
  if (record == -1 || !t || !m_cursor.PrimaryOf(record, &primary)) return kxStatusReadFailed;
  return t->ReadPoint(primary, out) ? 0 : kxStatusReadFailed;
}

// Finds the city of a list record in the city table of its street layer. The reader is handed out
// before the name search, so the caller can receive a valid reader together with a failure and a
// city of -1.
int32_t kxCPlaceCityList::ResolveCity(int32_t record, std::shared_ptr<kxCPlaceRecordReader>* reader,
                                      int32_t* city) {
  if (reader) reader->reset();
  if (city) *city = -1;
  kxICityTable* t = m_cursor.Table();
  if (!t || m_cursor.Load(record, false) != 0) return -1;
  const bool flagA = m_cursor.FlagA();
  PlaceNameRecord own;
  if (!t->ReadNameRecord(m_cursor.Linked(), &own)) return -1;
  const std::string ownMain = own.GetMainName(-1);
  const std::string ownAlternate = own.GetAlternateName(-1);
  // The fourth text names the place layer of the city's streets.
  char* end = nullptr;
  const int64_t layer = std::strtoll(own.fourth.c_str(), &end, 10);
  // The whole text must be a decimal number from 0 to 65535: "300" is accepted, while "12a" or an
  // empty text is not.
  if (own.fourth.empty() || (end && *end) || layer < 0 || layer > 0xFFFF) {
    return kxStatusNotSupported;
  }
  std::shared_ptr<kxCPlaceRecordReader> r = ReaderOf(static_cast<int32_t>(layer));
  if (!r || !r->HasRecordSet()) return kxStatusNotSupported;
  if (reader) *reader = r;
  kxCCityView* view = r->GetCityView();
  if (!view) return kxStatusReadFailed;
  kxCCityCursor& cities = view->Cursor();
  std::string search = m_cursor.GetText(record) ? m_cursor.GetText(record) : "";
  if (m_cursor.GetMode() == 1) {
    if (cities.IsAvailable()) {
      cities.SetMode(1);
    } else {
      search = flagA ? ownAlternate : ownMain;
    }
  }
  int32_t count = 0;
  if (cities.Find(search.c_str(), &count) != 0) return kxStatusReadFailed;
  const kxCCollation& c = cities.Table()->Collation();
  int32_t linked = -1, n = -1;
  while (cities.Step(1, &linked, &n) == 0) {
    if ((cities.GetFlagA(n) != 0) != flagA) continue;
    const char* text = cities.GetText(n);
    // The run holds every record that merely begins with the name, and the full matches sort ahead
    // of longer names. The first text that differs under this compare therefore ends the search,
    // as "Bergen" does for "Berg".
    if (!text || c.Compare(text, search.c_str(), true) != 0) break;
    // A difference in the stricter compare only skips the record, because an exact spelling may
    // still follow among the texts that the looser one treats as equal.
    if (c.Compare(text, search.c_str(), false) != 0) continue;
    char fourth[kxPlaceTextChars + 1], main[kxPlaceTextChars + 1], alternate[kxPlaceTextChars + 1];
    if (r->GetPlaceTexts(linked, fourth, main, alternate, nullptr) != 0) continue;
    // Several cities can share a name, so the linked place must also carry the same fourth text.
    // The compare is limited to kxPlaceTextChars, the most the buffer can hold.
    if (own.fourth.compare(0, kxPlaceTextChars, fourth) != 0) continue;
    if (cities.GetMode() == 1) {
      const std::string& want = flagA ? ownAlternate : ownMain;
      if (want.compare(0, kxPlaceTextChars, flagA ? alternate : main) != 0) continue;
    }
    if (city) *city = n;
    return 0;
  }
  return kxStatusReadFailed;
}
