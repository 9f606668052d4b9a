// Place record reader: name splitting, the seven search kinds and the reads
// behind an entry.
#include "kx/places/placereader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "kx/names/affixes.h"
#include "kx/places/accessors.h"
#include "kx/places/placelayer.h"
#include "kx/places/placename.h"
#include "kx/places/streetview.h"

namespace {

// The target must hold kxPlaceTextChars + 1 bytes. Longer text is cut, null text gives an empty
// string and a null target is skipped.
void Copy(char* out, const char* text) {
  if (!out) return;
  std::snprintf(out, kxPlaceTextChars + 1, "%s", text ? text : "");
}

void Append(char* out, const char* text) {
  size_t used = std::strlen(out);
  if (used >= kxPlaceTextChars) return;
  std::snprintf(out + used, kxPlaceTextChars + 1 - used, "%s", text);
}

bool Blank(const char* s) { return !s || !*s; }

}  // namespace

void kxSplitName(const char* stored, kxSplitName_t* out, char* display) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  if (display) display[0] = '\0';
  // A name starting with 0xA0 yields empty parts and an empty display text, just as a null name
  // does.
  if (!stored || static_cast<uint8_t>(stored[0]) == 0xA0) return;
  // Parts by marker: the text before the first marker, then 0x09, 0x10,
  // 0x11 and 0x03; a later marker of a kind replaces the earlier part.
  std::string head, type, prefix, suffix, extra;
  std::string* part = &head;
  for (const char* p = stored; *p; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p);
    if (c == 0x09 || c == 0x10 || c == 0x11 || c == 0x03) {
      part = c == 0x09 ? &type : c == 0x10 ? &prefix : c == 0x11 ? &suffix : &extra;
      part->clear();
      continue;
    }
    // Any other control byte ends the name; what follows it is ignored.
    if (c < 0x20) break;
    part->push_back(static_cast<char>(c));
  }
  if (display) {
    Copy(display, head.c_str());
    if (!extra.empty()) {
      Append(display, " ");
      Append(display, extra.c_str());
    }
  }
  // The 0x03 part goes in front of the base but behind the display text: head "Main" with extra
  // "X" gives base "XMain" and display "Main X".
  Copy(out->base, (extra + head).c_str());
  Copy(out->type, type.c_str());
  Copy(out->suffix, suffix.c_str());
  Copy(out->prefix, prefix.c_str());
}

// Rebuilds the stored form in the fixed order base, type, prefix, suffix. FindName compares the
// result with a stored name, so the order counts. The 0x03 part is already merged into the base
// and gets no marker back.
void kxJoinSplitName(const kxSplitName_t& split, char* out) {
  if (!out) return;
  std::string s = split.base;
  if (split.type[0]) s += std::string(1, 0x09) + split.type;
  if (split.prefix[0]) s += std::string(1, 0x10) + split.prefix;
  if (split.suffix[0]) s += std::string(1, 0x11) + split.suffix;
  Copy(out, s.c_str());
}

kxCPlaceLayerGroup* kxCPlaceDatabase::Descriptor(int32_t placeLayer) const {
  // 0xFFFF is refused like a negative number, whatever the size of the list.
  if (placeLayer < 0 || placeLayer == 0xFFFF ||
      static_cast<size_t>(placeLayer) >= m_descriptors.size()) {
    return nullptr;
  }
  return m_descriptors[static_cast<size_t>(placeLayer)];
}

// Cursor.

void kxCPlaceCursor::MoveTo(int32_t e) {
  // Staying on the same entry keeps everything loaded for it, a recorded failure included. To
  // force a fresh read, move to another entry first, as BeginSearch does with -1.
  if (e == entry) return;
  entry = e;
  flags = 0;
  name[0] = display[0] = '\0';
  record = kxPlaceIndexEntry_t();
  record.entry = e;
  std::memset(&split, 0, sizeof split);
  std::fill(words, words + 4, -1);
}

// The mark stays until the cursor moves to another entry. Parts loaded earlier remain usable,
// since each loader checks its own flag first.
bool kxCPlaceCursor::Fail() {
  flags |= kFailed;
  return false;
}

// The root of both loading chains: LoadLinked and then LoadWords build on it, and so do LoadName
// and then LoadSplit. Each part is read at most once per entry.
bool kxCPlaceCursor::LoadEntry() {
  if (flags & kEntry) return true;
  if (Failed() || !m_table || entry < 1 || entry > m_table->RowCount()) return Fail();
  kxPlaceEntry_t e;
  bool ok = m_table->ReadRowRecord(entry, &e);
  m_table->ReleasePosition();
  if (!ok) return Fail();
  record.entry = entry;
  record.nameRef = static_cast<int32_t>(e.name);
  flags |= kEntry;
  return true;
}

bool kxCPlaceCursor::LoadLinked() {
  if (flags & kLinked) return true;
  if (!LoadEntry()) return false;
  int32_t linked = -1;
  bool ok = m_table->GetZipRowKey(entry, &linked);
  m_table->ReleasePosition();
  if (!ok) return Fail();
  record.linked = linked;
  flags |= kLinked;
  return true;
}

bool kxCPlaceCursor::LoadWords() {
  if (flags & kWords) return true;
  if (!LoadLinked()) return false;
  ZipCityTbl* zip = m_table->ZipTable();
  uint32_t w[4];
  if (!zip || record.linked < 1 || !zip->ReadRecord(record.linked, w)) return Fail();
  words[0] = static_cast<int32_t>(w[0]);
  // Zero in words 1 to 3 becomes -1, the same value MoveTo gives unloaded words; word 0 is kept as
  // read.
  for (int i = 1; i < 4; ++i) words[i] = w[i] == 0 ? -1 : static_cast<int32_t>(w[i]);
  flags |= kWords;
  return true;
}

bool kxCPlaceCursor::LoadName() {
  if (flags & kName) return true;
  if (!LoadEntry()) return false;
  // The whole stored form, markers included.
  bool ok = m_table->GetName(entry, name, sizeof name, false, true);
  m_table->ReleasePosition();
  if (!ok) return Fail();
  flags |= kName;
  return true;
}

bool kxCPlaceCursor::LoadSplit() {
  if (flags & kSplit) return true;
  if (!LoadName()) return false;
  kxSplitName(name, &split, display);
  flags |= kSplit;
  return true;
}

// Reader.

kxCPlaceRecordReader* kxCPlaceRecordReader::Create(kxCPlaceDatabase* database, int32_t placeLayer) {
  // Null comes back only for a null database or a failed allocation. If the descriptor, its
  // address ranges or the table are lacking, a reader is still returned with m_valid false, and
  // its search calls answer kxStatusNotSupported.
  if (!database) return nullptr;
  auto* r = new (std::nothrow) kxCPlaceRecordReader();
  if (!r) return nullptr;
  r->m_database = database;
  r->m_placeLayer = placeLayer;
  r->ResetSearch();
  kxCPlaceLayerGroup* d = database->Descriptor(placeLayer);
  if (!d || !d->hasAddressRanges) return r;
  r->m_descriptor = d;
  kxCPlaceLayerList* list = database->Layers();
  r->m_accessor = list ? list->GetAccessorOfTable(d->placeTable) : nullptr;
  r->m_table = r->m_accessor ? r->m_accessor->Table() : nullptr;
  if (!r->m_table) return r;
  r->m_valid = true;
  r->m_collation = r->m_table->Collation();
  kxIStreetRecords* streets = database->StreetRecords(d->placeTable);
  // The views exist only when street records are available; GetStreetView returns null otherwise.
  if (streets && streets->IsAvailable()) {
    r->m_hasRecordSet = true;
    r->m_cityView = std::make_shared<kxCCityView>(r);
    r->m_streetView = std::make_shared<kxCStreetView>(r);
  }
  ZipCityTbl* zip = r->m_table->ZipTable();
  r->m_zipSort = zip && zip->sortOrder == 2;
  // The cursors and ranges read through the table given here, so each needs it before the first
  // search.
  for (kxCPlaceCursor* c : {&r->m_startCursor, &r->m_stepCursor, &r->m_previous, &r->m_spare}) {
    c->Bind(r->m_table);
  }
  for (kxCNameRange* n : {&r->m_findRange, &r->m_prefixRange, &r->m_sameRange,
                          &r->m_linkedNameRange, &r->m_linkedRange, &r->m_cityRange}) {
    n->table = r->m_table;
  }
  // Until a name is looked up, runs may span the whole table (a street
  // group's house numbers are read without one).
  r->m_findRange.kind = 1;
  if (r->EntryCount() > 0) {
    r->m_findRange.first = 1;
    r->m_findRange.last = r->EntryCount();
  }
  return r;
}

// Both views were built with a pointer to this reader, so they are let go while its other members
// still exist.
kxCPlaceRecordReader::~kxCPlaceRecordReader() {
  m_streetView.reset();
  m_cityView.reset();
}

kxCStreetView* kxCPlaceRecordReader::GetStreetView() const {
  return m_valid && m_hasRecordSet ? m_streetView.get() : nullptr;
}

int32_t kxCPlaceRecordReader::EntryCount() const { return m_table ? m_table->RowCount() : 0; }

// Leaves m_findRange alone, so the run found by FindName is still there for the next search.
void kxCPlaceRecordReader::ResetSearch() {
  m_current = m_start = m_end = -1;
  m_count = 0;
  m_range = nullptr;
  m_started = false;
}

// Call this after FindName has looked up a text, because that call switches street search off and
// clears the split.
void kxCPlaceRecordReader::SetStreetSearch(bool on, int32_t findFlags, const kxSplitName_t* split) {
  m_streetSearch = on;
  m_findFlags = findFlags;
  if (split) m_searchSplit = *split;
}

// Returns 1 for blank text, with all parts empty, and for text split by the group's affixes.
// Without affixes the whole text becomes the base and the result is 0.
int32_t kxCPlaceRecordReader::SplitSearchText(const char* text, kxSplitName_t* out) const {
  if (!out) return 0;
  std::memset(out, 0, sizeof *out);
  if (Blank(text)) return 1;
  kxCNameAffixes* affixes = m_descriptor ? m_descriptor->affixes : nullptr;
  if (!affixes) {
    Copy(out->base, text);
    return 0;
  }
  char typed[kxAffixNameChars + 1];
  std::snprintf(typed, sizeof typed, "%s", text);
  char stored[kxAffixNameChars + 1] = {};
  // Turns the typed text into the stored form with markers, which kxSplitName can then take apart
  // like a name from the table.
  affixes->SplitName(typed, stored, nullptr, nullptr, nullptr, m_collation, true);
  kxSplitName(stored, out, nullptr);
  return 1;
}

// Sets m_findRange to the run of matching entries and returns its first entry, or -1 when nothing
// matches. Flag 0x20 asks for the text to be split into affixes; 0x40, read only together with it,
// searches by base name.
int32_t kxCPlaceRecordReader::FindName(const char* text, int32_t flags) {
  if (!m_valid) return kxStatusNotSupported;
  m_nameLookedUp = true;
  // Blank text selects the whole table. It returns before the reset below, so split and street
  // settings from an earlier call stay in force.
  if (Blank(text)) {
    m_findRange.Reset();
    m_findRange.kind = 1;
    if (EntryCount() < 1) return -1;
    m_findRange.first = 1;
    m_findRange.last = EntryCount();
    return 1;
  }
  ResetSearch();
  m_findFlags = flags;
  std::memset(&m_searchSplit, 0, sizeof m_searchSplit);
  m_splitSearch = m_sameName = m_streetSearch = false;

  // The first entry whose name equals the text, and the run of that name.
  auto exact = [&](const char* t) -> int32_t {
    int32_t status = 0;
    bool ok = m_table->FindName(t, &status);
    int32_t row = ok ? m_table->CurrentRow() : -1;
    // The row is read first, because it depends on the position that this call gives up.
    m_table->ReleasePosition();
    // A lookup can succeed with a status other than 1, and that is not accepted as an equal name.
    return ok && status == 1 ? row : -1;
  };
  if (!(flags & 0x20)) {
    int32_t row = exact(text);
    if (row < 1 || !m_findRange.Select(row, -1, 3, nullptr)) {
      m_findRange.Reset();
      return -1;
    }
    return m_findRange.first;
  }
  if (!m_descriptor || !m_descriptor->affixes) return kxStatusNotSupported;
  SplitSearchText(text, &m_searchSplit);
  // Base-name search. Without a typed type it selects from entry 1 on; with one, the full text
  // must be found first and that entry's base must equal the typed base, or the search fails.
  if (flags & 0x40) {
    int32_t from = 1;
    if (m_searchSplit.type[0]) {
      from = exact(text);
      if (from < 1) return -1;
      m_spare.MoveTo(from);
      if (!m_spare.LoadSplit() ||
          m_collation.Compare(m_spare.split.base, m_searchSplit.base, false) != 0) {
        return -1;
      }
    }
    if (!m_findRange.Select(from, -1, 2, m_searchSplit.base)) return -1;
    // Makes NameTest check the typed affixes on each entry, since this run was selected by base
    // alone.
    m_splitSearch = true;
    return m_findRange.first;
  }
  int32_t row = exact(text);
  if (row < 1) return -1;
  m_spare.MoveTo(row);
  if (!m_spare.LoadName()) return -1;
  char joined[kxPlaceTextChars + 1];
  // Compares the rejoined parts with the whole stored name, so an entry that differs in one affix
  // is refused even though the lookup accepted it.
  kxJoinSplitName(m_searchSplit, joined);
  if (m_collation.Compare(joined, m_spare.name, false) != 0) return -1;
  if (!m_findRange.Select(row, -1, 3, nullptr)) return -1;
  m_sameName = true;
  return m_findRange.first;
}

// Widens from the linked row in both directions while neighbours have the same word 1. If rows 4
// to 7 share it, any of them gives 4 to 7. An unreadable neighbour ends the run.
bool kxCPlaceRecordReader::BoundsOfLinked(int32_t linked) {
  ZipCityTbl* zip = m_table->ZipTable();
  uint32_t w[4], own[4];
  if (!zip || !zip->ReadRecord(linked, own)) return false;
  int32_t first = linked, last = linked;
  while (first > 1 && zip->ReadRecord(first - 1, w) && w[1] == own[1]) --first;
  while (last < zip->RowCount() && zip->ReadRecord(last + 1, w) && w[1] == own[1]) ++last;
  m_linkedFirst = first;
  m_linkedLast = last;
  return true;
}

// Only prepares a search: 0 means the start entry could be loaded, and Step(1) then delivers the
// first result. Kind selects what counts as a new result, and the flags and name mode select the
// range and filters.
int32_t kxCPlaceRecordReader::BeginSearch(int32_t kind, int32_t start, int32_t flags,
                                          int32_t nameMode, const char* name, int32_t linked) {
  if (!m_valid) return kxStatusNotSupported;
  if (m_streetSearch && (flags & 0x10)) return kxStatusNotNow;
  // The arguments are kept apart because m_start and m_nameMode may be rewritten below;
  // CountAndRewind repeats the search from these copies.
  m_askedStart = start;
  m_askedNameMode = nameMode;
  m_start = start;
  m_kind = kind;
  m_flags = flags;
  m_nameMode = nameMode;
  Copy(m_name, name);
  m_linked = linked;
  m_end = -1;
  m_range = nullptr;
  m_count = 0;
  m_results = 0;
  m_started = false;
  if (kind < 0 || kind > 6) return kxStatusNotSupported;

  bool useDefault = true;
  if (kind == 1) {
    // Kind 1 walks the run set by FindName, so that call has to come first.
    if (!m_nameLookedUp || m_findRange.first < 1) return kxStatusReadFailed;
    m_range = &m_findRange;
    useDefault = false;
  } else if (kind == 2 && nameMode == 1 && m_name[0]) {
    // Holds the zip-table rows that match the city name; DuplicateTest compares each entry's
    // linked row with it.
    if (!m_cityRange.Select(-1, -1, 5, m_name)) return kxStatusNotFound;
  } else if (kind == 3 && nameMode == 1 && m_name[0]) {
    // Kind 3 with a city name first takes the run with the start entry's name, then narrows it to
    // the entries with that city. The filter is then done, so the name mode drops to 0 and the
    // search starts at the narrowed run.
    const int32_t last = m_findRange.last > 0 ? m_findRange.last : -1;
    if (!m_sameRange.Select(start, last, 3, nullptr) ||
        !m_linkedNameRange.Select(m_sameRange.first, m_sameRange.last, 4, m_name)) {
      return kxStatusReadFailed;
    }
    m_nameMode = 0;
    m_start = start = m_linkedNameRange.first;
    m_range = &m_linkedNameRange;
    useDefault = false;
  }
  if (useDefault) {
    // Flag 0x08 replaces the looked-up run by one built from the start entry's base name, unless
    // an exact-name or street search is in force, which keeps m_findRange.
    if (!(flags & 0x08) || m_sameName || m_streetSearch) {
      m_range = &m_findRange;
    } else {
      m_spare.MoveTo(start);
      if (!m_spare.LoadSplit() || !m_prefixRange.Select(start, -1, 2, m_spare.split.base)) {
        m_prefixRange.Reset();
      }
      m_range = &m_prefixRange;
    }
  }
  if (m_nameMode == 2 && linked != -1) {
    if (kind != 2) return kxStatusNotNow;
    // If the linked row cannot be read, -2 to -2 holds neither a real row nor the -1 of an unset
    // link, so no entry passes the filter.
    if (!BoundsOfLinked(linked)) m_linkedFirst = m_linkedLast = -2;
  }

  // Moving away first clears the cursor, as a move to the entry it already holds would keep old
  // data or an old failure.
  m_startCursor.MoveTo(-1);
  m_startCursor.MoveTo(start);
  // Loads as much of the start entry as its kind compares later: the split name for kind 1, the
  // entry for kind 2 and the zip words for the rest.
  bool ok = kind == 1   ? m_startCursor.LoadSplit()
            : kind == 2 ? m_startCursor.LoadEntry()
                        : m_startCursor.LoadWords();
  m_stepCursor = m_startCursor;
  m_previous = m_startCursor;
  m_current = ok ? start : -1;
  m_firstResult = true;
  m_lastNameRef = -1;
  return ok ? 0 : kxStatusNotFound;
}

bool kxCPlaceRecordReader::InRange(int32_t entry) const {
  return m_range && m_range->first >= 1 && entry >= m_range->first && entry <= m_range->last;
}

// Passes everything unless a split or street search is on. A split search needs an equal base and
// checks an affix only if one was typed.
bool kxCPlaceRecordReader::NameTest(kxCPlaceCursor* c) {
  if (!m_splitSearch && !m_streetSearch) return true;
  if (!c->LoadSplit()) return false;
  const kxSplitName_t& s = m_searchSplit;
  const kxSplitName_t& e = c->split;
  if (m_splitSearch) {
    if (m_collation.Compare(c->display, s.base, true) != 0) return false;
    const std::pair<const char*, const char*> parts[] = {
        {s.type, e.type}, {s.prefix, e.prefix}, {s.suffix, e.suffix}};
    for (const auto& [want, have] : parts) {
      if (want[0] && m_collation.Compare(have, want, true) != 0) return false;
    }
    return true;
  }
  const std::pair<const char*, const char*> parts[] = {
      {s.base, c->display}, {s.type, e.type}, {s.prefix, e.prefix}, {s.suffix, e.suffix}};
  // The flags stand for base, type, prefix and suffix in that order. Without its flag a part need
  // only begin with the typed text, so "Ma" accepts "Main"; with it the whole part must match, and
  // an empty typed part then matches only an empty one.
  const int32_t exactFlags[] = {0x100, 0x200, 0x400, 0x800};
  for (int i = 0; i < 4; ++i) {
    const char* want = parts[i].first;
    const char* have = parts[i].second;
    if (m_findFlags & exactFlags[i]) {
      if (m_collation.Compare(have, want, true) != 0) return false;
    } else if (want[0] && m_collation.CompareN(have, want, static_cast<int32_t>(std::strlen(want)),
                                               true) != 0) {
      return false;
    }
  }
  return true;
}

// Answers 0 for a new result, 1 for an entry to skip and kxStatusNotFound when a read fails.
// m_lastNameRef moves on even for skipped entries, so a name change is measured from the entry
// tested before.
int32_t kxCPlaceRecordReader::DuplicateTest(kxCPlaceCursor* c) {
  if (!c->LoadEntry()) return kxStatusNotFound;
  const bool nameChanged = c->record.nameRef != m_lastNameRef;
  m_lastNameRef = c->record.nameRef;
  const bool nameTested = m_kind == 1 || m_kind == 2 || (m_flags & 0x10);
  // Here m_firstResult carries the outcome of NameTest across entries with one nameRef, so a run
  // is tested once. Step clears it after a result, which makes the rest of that run count as
  // duplicates.
  if ((m_flags & 0x10) && (m_kind == 1 || m_kind == 2)) {
    if (nameChanged) m_firstResult = NameTest(c);
    if (!m_firstResult) return 1;
  }
  const bool newName = m_firstResult || c->record.nameRef != m_previous.record.nameRef;
  switch (m_kind) {
    case 0: return 0;
    case 1: {
      // Kind 1 lists distinct base names: entries that differ from the last result only in affixes
      // are skipped.
      if (!nameChanged || (nameTested && !NameTest(c))) return 1;
      if (m_firstResult && !(m_flags & 0x10)) return 0;
      if (!c->LoadSplit() || !m_previous.LoadSplit()) return kxStatusNotFound;
      return m_collation.Compare(c->split.base, m_previous.split.base, true) != 0 ? 0 : 1;
    }
    case 2: {
      if (!newName) return 1;
      if (!NameTest(c)) return 1;
      // Kind 2 can be limited to linked rows, either by the bounds from BoundsOfLinked or by the
      // city range.
      const bool linkedFilter =
          (m_nameMode == 2 && m_linked != -1) || (m_nameMode == 1 && m_name[0]);
      if (!linkedFilter) return 0;
      if (!c->LoadLinked()) return kxStatusNotFound;
      const int32_t l = c->record.linked;
      const bool in = m_nameMode == 2 ? l >= m_linkedFirst && l <= m_linkedLast
                                      : l >= m_cityRange.first && l <= m_cityRange.last;
      return in ? 0 : 1;
    }
    default: break;
  }
  // For kinds 3 to 6 a new name is a new result by itself; the zip words are compared only within
  // one name.
  if (newName) return 0;
  if (!c->LoadWords() || !m_previous.LoadWords()) return kxStatusNotFound;
  const int32_t* w = c->words;
  const int32_t* p = m_previous.words;
  // If the last result has words 1 to 3 of 5, 10, 20 and this entry 5, 10, 21, kind 3 skips it,
  // kind 4 takes it only when m_zipSort is set, and kind 5 takes it.
  switch (m_kind) {
    case 3: return w[1] != p[1] ? 0 : 1;
    case 4: return w[1] != p[1] || w[2] != p[2] || (m_zipSort && w[3] != p[3]) ? 0 : 1;
    case 5: return w[1] != p[1] || w[3] != p[3] || (!m_zipSort && w[2] != p[2]) ? 0 : 1;
    case 6: return c->record.linked != m_previous.record.linked ? 0 : 1;
    default: return 1;
  }
}

// Moves forward until an entry passes the tests or the search ends. The first call tests the start
// entry itself, since m_started is still false.
int32_t kxCPlaceRecordReader::Next() {
  const int32_t began = m_current;
  // Flag 0x10 without 0x08 ignores the range, so the walk may go through the whole table; its edge
  // is then reported as kxStatusNotFound and m_end stays unset.
  const bool rangeOff = (m_flags & 0x10) && !(m_flags & 0x08);
  kxCPlaceCursor& c = m_spare;
  // The m_started test lets the start entry be examined even when m_end is already known and equal
  // to it, as after CountAndRewind with a single result.
  while (m_end == -1 || m_current < m_end || !m_started) {
    if (m_started) ++m_current;
    m_started = true;
    ++m_count;
    // Range test.
    bool ends = false;
    if (m_current < 1 || m_current > EntryCount()) {
      if (rangeOff) return kxStatusNotFound;
      ends = true;
    } else if (!rangeOff && !InRange(m_current)) {
      ends = true;
    }
    c.MoveTo(m_current);
    // Without flag 0x10 the search also ends by comparison with the start entry. A different name
    // ends every kind that reaches this test except 2, which goes on across names.
    if (!ends && !(m_flags & 0x10)) {
      if (m_kind == 1) {
        ends = m_splitSearch && m_results > 0;
      } else if (!c.LoadEntry() || !m_startCursor.LoadEntry()) {
        ends = true;
      } else if (c.record.nameRef != m_startCursor.record.nameRef) {
        ends = m_kind != 2;
      } else if (m_kind != 2 && m_kind != 3) {
        if (!c.LoadWords() || !m_startCursor.LoadWords()) {
          ends = true;
        } else {
          const int32_t* w = c.words;
          const int32_t* s = m_startCursor.words;
          // For kinds 4 and 5 the words that must stay equal here are those DuplicateTest does not
          // compare: with m_zipSort set, kind 4 holds word 1 and lists changes in words 2 and 3.
          if (m_kind == 0 || m_kind == 6) {
            ends = w[1] != s[1] || w[2] != s[2] || w[3] != s[3];
          } else if (m_kind == 4) {
            ends = w[1] != s[1] || (!m_zipSort && w[3] != s[3]);
          } else if (m_kind == 5) {
            ends = w[1] != s[1] || (m_zipSort && w[2] != s[2]);
          }
        }
      }
    }
    if (ends) {
      // Goes back to where this call began, so the current entry is still the last result and
      // m_end remembers it for mode 4.
      m_end = began;
      m_current = began;
      return kxStatusEnd;
    }
    // A split search of kind 1 accepts its first entry within the range without further tests, and
    // the end test above stops it after that one result.
    if (m_results == 0 && m_kind == 1 && m_splitSearch && InRange(m_current)) return 0;
    const bool nameTested = m_kind == 1 || m_kind == 2 || (m_flags & 0x10);
    if (nameTested && !NameTest(&c)) continue;
    int32_t d = DuplicateTest(&c);
    if (d == kxStatusNotFound) return d;
    if (d == 0) return 0;
  }
  m_current = m_end;
  return kxStatusEnd;
}

// Mode 0 reads the current entry again, 1 advances, 3 returns to the start and 4 goes to the last
// result. Mode 4 works only once the end is known, that is after a search ran out or
// CountAndRewind put the end back.
int32_t kxCPlaceRecordReader::Step(int32_t mode, kxPlaceIndexEntry_t* out) {
  if (!m_valid) return kxStatusNotSupported;
  switch (mode) {
    case 0:
      if (m_current < 1) return kxStatusNotFound;
      break;
    case 1: {
      int32_t s = Next();
      if (s != 0) return s;
      break;
    }
    case 2: return kxStatusNotSupported;
    case 3:
      if (m_start < 1) return kxStatusNotFound;
      m_current = m_start;
      // Marks the start as already delivered, so the next advance goes on to the entry after it.
      m_started = true;
      m_results = 0;
      break;
    case 4:
      if (m_end == -1) return kxStatusNotFound;
      m_current = m_end;
      break;
    default: return kxStatusNotFound;
  }
  m_stepCursor.MoveTo(m_current);
  if (!m_stepCursor.LoadEntry()) return kxStatusNotFound;
  // The result is not tested: an entry without a readable linked row is still delivered, with
  // linked as the cursor left it.
  m_stepCursor.LoadLinked();
  if (out) {
    out->entry = m_stepCursor.record.entry;
    out->nameRef = m_stepCursor.record.nameRef;
    out->linked = m_stepCursor.record.linked;
    out->extra = -1;
  }
  // From here on DuplicateTest measures new entries against this result, so these four updates
  // belong together and happen only on success.
  m_previous = m_stepCursor;
  m_firstResult = false;
  ++m_results;
  m_lastNameRef = m_stepCursor.record.nameRef;
  return 0;
}

// Counts by running the search itself, at most up to maximum, and then starts it afresh from the
// saved arguments.
int32_t kxCPlaceRecordReader::CountAndRewind(int32_t maximum) {
  if (!m_valid) return kxStatusNotSupported;
  int32_t n = 0;
  while (n < maximum && Step(1, nullptr) == 0) ++n;
  const int32_t end = m_end;
  // Copied because BeginSearch writes into m_name, which must not be source and target at once.
  std::string name = m_name;
  BeginSearch(m_kind, m_askedStart, m_flags, m_askedNameMode, name.c_str(), m_linked);
  // BeginSearch resets m_end, so the end found while counting is put back; it is -1 if the maximum
  // was reached first.
  m_end = end;
  return n;
}

const char* kxCPlaceRecordReader::GetNameText(int32_t nameRef) {
  if (!m_valid) return nullptr;
  if (!m_table->GetNameByReference(static_cast<uint32_t>(nameRef), m_nameBuffer,
                                   sizeof m_nameBuffer, false)) {
    m_table->ReleasePosition();
    return nullptr;
  }
  m_table->ReleasePosition();
  // The buffer belongs to the reader and is overwritten by the next call.
  return m_nameBuffer;
}

int32_t kxCPlaceRecordReader::GetEntry(int32_t entry, char* name, kxPlaceIndexEntry_t* out) {
  if (!m_valid) return kxStatusNotSupported;
  // Uses the step cursor if it already stands on this entry, which spares reading its parts again;
  // otherwise the spare cursor moves and the search position is not disturbed.
  kxCPlaceCursor& c = m_stepCursor.entry == entry ? m_stepCursor : m_spare;
  c.MoveTo(entry);
  if (!c.LoadEntry() || !c.LoadName()) return kxStatusReadFailed;
  c.LoadLinked();
  if (name) Copy(name, c.name);
  if (out) *out = c.record;
  return 0;
}

// Each target must hold kxPlaceTextChars + 1 bytes, and any of them may be null if that text is
// not wanted.
int32_t kxCPlaceRecordReader::GetPlaceTexts(int32_t linked, char* fourth, char* main,
                                            char* alternate, char* second) {
  if (!m_valid) return kxStatusNotSupported;
  ZipCityTbl* zip = m_table->ZipTable();
  PlaceNameRecord r;
  if (!zip || !zip->GetName(linked, &r)) return kxStatusReadFailed;
  Copy(fourth, r.fourth.c_str());
  Copy(main, r.GetMainName(-1));
  Copy(alternate, r.GetAlternateName(-1));
  Copy(second, r.postcode.c_str());
  return 0;
}

int32_t kxCPlaceRecordReader::GetOccurrences(int32_t entry, kxOccurrence_t* out, int32_t capacity,
                                             uint16_t* count) {
  if (!m_valid) return kxStatusNotSupported;
  if (count) *count = 0;
  kxPlaceEntry_t e;
  std::vector<kxOccurrence_t> list;
  // The order of the tests matters: e is filled by ReadRowRecord before GetOccurrences uses it.
  bool ok = entry >= 1 && m_table->ReadRowRecord(entry, &e) && m_table->GetOccurrences(e, &list);
  m_table->ReleasePosition();
  if (!ok) return kxStatusNotFound;
  // With five occurrences and room for three, three are copied, count is 3 and the status is
  // kxStatusNoRoom. A negative capacity counts as 0.
  const size_t n = std::min<size_t>(list.size(), static_cast<size_t>(std::max(capacity, 0)));
  for (size_t i = 0; out && i < n; ++i) out[i] = list[i];
  if (count) *count = static_cast<uint16_t>(n);
  return list.size() > n ? kxStatusNoRoom : 0;
}

int32_t kxCPlaceRecordReader::GetAddressRanges(int32_t entry, kxAddressRangeRecord_t* out) {
  if (!m_valid) return kxStatusNotSupported;
  kxAddressSides_t sides;
  if (!out || !m_accessor->ReadAddress(entry, &sides, nullptr, nullptr)) {
    return kxStatusReadFailed;
  }
  std::memset(out, 0, sizeof *out);
  out->source = sides.source;
  for (int s = 0; s < 2; ++s) {
    // Both sides share one array of twelve texts, six per side: side 1, text 2 lands at index 8.
    for (int t = 0; t < 6; ++t) Copy(out->texts[s * 6 + t], sides.side[s].texts[t].c_str());
  }
  return 0;
}
