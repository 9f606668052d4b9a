// Address of a point of interest from its attributes or its nearest street.
#include "kx/search/address.h"

#include <algorithm>
#include <cstring>

#include "kx/core/mapcoords.h"
#include "kx/places/placereader.h"
#include "kx/search/search.h"
#include "kx/view/map_axes.h"

namespace kxsearch {

namespace {

// Writes room + 1 bytes: strncpy pads or cuts to room, and the last store ends the text even when
// it was cut. With room 3, "abcd" becomes "abc". A null text gives an empty string.
void Copy(char* out, size_t room, const char* text) {
  std::strncpy(out, text ? text : "", room);
  out[room] = 0;
}

// Characters past the limit are dropped silently, so a string built only through here never
// outgrows a buffer of limit + 1 bytes.
void Append(std::string* s, const char* text, size_t limit) {
  for (; *text && s->size() < limit; ++text) s->push_back(*text);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool Empty(const char* t) { return !t || !*t; }

// Deleter of the shared cells: Destroy takes the search out of the cell, then the cell itself,
// allocated with new in Fill, is freed.
void Release(kxCDbMultiSearch** cell) {
  kxCDbMultiSearch::Destroy(cell);
  delete cell;
}

}  // namespace

void kxTrimWhitespace(char* text) {
  if (!text) return;
  size_t n = std::strlen(text);
  while (n && IsBlank(text[n - 1])) text[--n] = 0;
  size_t lead = 0;
  while (lead < n && IsBlank(text[lead])) ++lead;
  // Trailing blanks are already gone, so n is the end of the kept text and the + 1 carries the
  // terminator along. "  ab " arrives here with n 4 and lead 2, and 3 bytes move.
  if (lead) std::memmove(text, text + lead, n - lead + 1);
}

// Joins the non-empty parts in the order prefix, base, type, suffix with single spaces. out needs
// kxAddressTextChars + 1 bytes; a longer name is cut.
void kxComposeStreetName(const char* stored, char* out) {
  kxSplitName_t split;
  kxSplitName(stored, &split, nullptr);
  std::string s;
  if (split.prefix[0]) {
    Append(&s, split.prefix, kxAddressTextChars);
    Append(&s, " ", kxAddressTextChars);
  }
  Append(&s, split.base, kxAddressTextChars);
  for (const char* w : {split.type, split.suffix}) {
    if (!*w) continue;
    Append(&s, " ", kxAddressTextChars);
    Append(&s, w, kxAddressTextChars);
  }
  Copy(out, kxAddressTextChars, s.c_str());
}

kxCAddressLookup::~kxCAddressLookup() = default;

// Succeeds when at least one of the three attributes has text; otherwise it returns before
// touching m_houseNumber or out. "12, Main St" gives house number "12" and street "Main St";
// without a comma the whole address becomes the street.
bool kxCAddressLookup::FromAttributes(kxCSearchResult& place, kxAddress_t* out) {
  const char* city = place.FindAttribute("City");
  const char* address = place.FindAttribute("Address");
  const char* state = place.FindAttribute("State");
  if (Empty(city) && Empty(address) && Empty(state)) return false;
  m_houseNumber[0] = 0;
  out->text[0][0] = 0;
  if (address) {
    const char* comma = std::strchr(address, ',');
    if (comma) {
      Copy(out->text[1], kxAddressTextChars, comma + 1);
      kxTrimWhitespace(out->text[1]);
      const size_t n = std::min(static_cast<size_t>(comma - address), kxAddressTextChars);
      std::memcpy(m_houseNumber, address, n);
      m_houseNumber[n] = 0;
      Copy(out->text[0], kxAddressTextChars, m_houseNumber);
    } else {
      Copy(out->text[1], kxAddressTextChars, address);
    }
  }
  Copy(out->text[2], kxAddressTextChars, city);
  Copy(out->text[3], kxAddressTextChars, state);
  return true;
}

// Tries the place's own attributes first, then the streets around the position, which is in the
// searches' frame (longitude, negated latitude). kxAddressAttributesOnly is looked at only when
// kxAddressSkipAttributes is not set. out is cleared first, so a failed lookup does not leave an
// earlier address in it.
uint32_t kxCAddressLookup::Fill(kxCSearchResult& place, kxDblPoint_t position, kxAddress_t* out,
                                uint32_t flags, kxISearchMapCollection* maps,
                                kxIStreetReaderFactory* readers) {
  *out = kxAddress_t{};
  if (!(flags & kxAddressSkipAttributes)) {
    if (FromAttributes(place, out)) return kxSearchOk;
    if (flags & kxAddressAttributesOnly) return kxSearchNoAddress;
  }
  m_houseNumber[0] = 0;
  const char* number = place.FindAttribute("Address");
  // HouseNo counts only when the place has no Address attribute at all.
  if (!number) number = place.FindAttribute("HouseNo");
  if (number) {
    Copy(m_houseNumber, kxAddressTextChars, number);
    if (char* comma = std::strchr(m_houseNumber, ',')) *comma = 0;
  }
  m_position = position;
  // The kept street search first, then the street maps holding the point.
  if (!(m_streetMap && m_streets && RunStreetSearch())) {
    bool found = false;
    const int32_t mapCount = maps ? maps->MapCount() : 0;
    for (int32_t i = 0; i < mapCount && !found; ++i) {
      kxISearchMap* map = maps->Map(i);
      if (!map || map == m_streetMap || map->Kind() != 2) continue;
      bool holds = false;
      // Bounds() has latitude up, so the frame's y must be turned back, or a northern point would
      // be tested against the southern half.
      const kxDblPoint_t degrees{position.x, kxLatitudeFromViewY(position.y)};
      for (int32_t d = 0; d < map->DatabaseCount() && !holds; ++d) {
        kxISearchDatabase* db = map->Database(d);
        holds = db && kxPointInRect(db->Bounds(), degrees);
      }
      if (!holds) continue;
      // The deleter runs on each continue below, so a map that is passed over does not leak its
      // search.
      std::shared_ptr<kxCDbMultiSearch*> cell(new kxCDbMultiSearch*(nullptr), Release);
      kxCDbMultiSearch::Create(cell.get(), map);
      int32_t street = -1;
      const int32_t n = kxCDbMultiSearch::GetCategoryCount(cell.get());
      for (int32_t c = 0; c < n && street < 0; ++c) {
        if (kxCDbMultiSearch::IsStreetCategory(cell.get(), c)) street = c;
      }
      if (street < 0 || kxCDbMultiSearch::SelectCategory(cell.get(), street) != 0) continue;
      std::shared_ptr<kxCDbMultiSearch*> previous = m_streets;
      // RunStreetSearch works on m_streets, so the new search must be in place before the call.
      m_streets = cell;
      m_streetMap = map;
      if (RunStreetSearch()) {
        found = true;
      } else {
        m_streets = previous;
      }
    }
    if (!found) return kxSearchNoAddress;
  }
  return FromStreets(out, readers);
}

// Searches 0.1 km around m_position and widens to 0.3 km only when that finds nothing. The hits
// stay in m_streets, where FromStreets steps through them, so no other search may run on that cell
// in between.
bool kxCAddressLookup::RunStreetSearch() {
  const kxDblPoint_t degrees{m_position.x, kxLatitudeFromViewY(m_position.y)};
  for (float radius : {0.1f, 0.3f}) {
    if (kxCDbMultiSearch::SearchNear(m_streets.get(), degrees, 20, radius, 0, nullptr) == 0 &&
        kxCDbMultiSearch::GetResultCount(m_streets.get()) > 0) {
      return true;
    }
  }
  return false;
}

// Takes the first street whose Trial returns kxSearchOk. Failing that, it falls back on the first
// result or a flagged street that beats it on distance.
uint32_t kxCAddressLookup::FromStreets(kxAddress_t* out, kxIStreetReaderFactory* readers) {
  float bestDistance = 999.0f;
  uint32_t bestStatus = kxSearchNoAddress;
  kxAddress_t best;
  const int32_t n = kxCDbMultiSearch::GetResultCount(m_streets.get());
  for (int32_t i = 0; i < n; ++i) {
    kxCDbSearch* search = nullptr;
    kxCSearchResult* street = nullptr;
    if (kxCDbMultiSearch::GetResult(m_streets.get(), 1, &search, &street, nullptr) != 0) continue;
    // A null position measures from the centre of the street search, and -1 takes all occurrences
    // into account.
    const float distance = street->GetDistance(nullptr, -1, nullptr);
    kxISearchDatabase* db = search->GetMapDatabase();
    bool flagged = false;
    kxOccurrence_t first;
    int32_t got = 0;
    street->GetOccurrences(&first, 1, &got);
    if (got == 1 && db) {
      kxSearchObject_t object;
      kxISearchLayer* layer = nullptr;
      flagged = db->LocateOccurrence(first, &object, &layer) && layer && (layer->Flags() & 0x04);
    }
    // Results 0 to 10 are tried, at most eleven of the 20 the search may keep.
    if (i > 10) break;
    kxAddress_t trial;
    const uint32_t status = Trial(*street, db, &trial, readers);
    if (status == kxSearchOk) {
      *out = trial;
      return kxSearchOk;
    }
    // The first result is kept whatever its status, as a starting point. A later one needs a found
    // street, the layer flag and a strictly smaller distance: against 0.12 km kept, 0.10 replaces
    // it and 0.12 does not.
    if (i == 0 || (status != kxSearchNoAddress && flagged && distance < bestDistance)) {
      best = trial;
      bestDistance = distance;
      bestStatus = status;
    }
  }
  *out = best;
  // Status 2 stays internal: the caller gets success with a street whose house number is
  // unconfirmed.
  return bestStatus == 2 ? kxSearchOk : bestStatus;
}

// Builds the address of one street from its place record. The texts are written only after every
// kxSearchNoAddress return, so that status leaves out empty.
uint32_t kxCAddressLookup::Trial(kxCSearchResult& street, kxISearchDatabase* db, kxAddress_t* out,
                                 kxIStreetReaderFactory* readers) {
  *out = kxAddress_t{};
  if (!m_allowed || !db) return kxSearchNoAddress;
  const int32_t m = db->Number();
  // The reader is kept between calls and made again only when a street comes from a database with
  // another number.
  if (!m_reader || m_readerDb != m) {
    m_reader = readers ? readers->Make(db) : nullptr;
    m_readerDb = m;
    if (!m_reader || !m_reader->IsValid()) {
      // A database without readable place records ends every later lookup.
      m_allowed = false;
      m_reader.reset();
      return kxSearchNoAddress;
    }
  }
  std::string name;
  // Selects the record by row; the reader calls below take no row, so this must come first.
  if (!m_reader->ReadEntry(street.GetRow(), &name)) return kxSearchNoAddress;
  char display[kxAddressTextChars + 1];
  kxComposeStreetName(name.c_str(), display);
  std::string zip[4];
  if (!m_reader->ReadZipTexts(zip)) return kxSearchNoAddress;
  // 2: the street is found, the house number not confirmed.
  uint32_t status = kxSearchOk;
  if (m_houseNumber[0]) {
    if (!m_reader->FindsHouseNumber(m_houseNumber)) status = 2;
  } else {
    std::string left, right;
    // Without a house number, the street counts as confirmed unless the range texts cannot be read
    // or both are "0"; "0" and "101" still pass.
    if (!m_reader->ReadRangeFirstTexts(&left, &right) || (left == "0" && right == "0")) status = 2;
  }
  Copy(out->text[0], kxAddressTextChars, m_houseNumber);
  Copy(out->text[1], kxAddressTextChars, display);
  // Same slots as in FromAttributes, where text[2] holds City and text[3] State, hence zip[1]
  // before zip[0].
  Copy(out->text[2], kxAddressTextChars, zip[1].c_str());
  Copy(out->text[3], kxAddressTextChars, zip[0].c_str());
  Copy(out->text[4], kxAddressTextChars, zip[2].c_str());
  return status;
}

// "12", "Main St", "Springfield" and "IL" give "12 Main St, Springfield, IL"; an empty number or
// state drops out with its separator. text[4] is not used. out needs kxAddressLineChars + 1 bytes.
uint32_t kxCAddressLookup::Compose(const kxAddress_t& a, char* out) {
  std::string s;
  if (a.text[0][0]) {
    Append(&s, a.text[0], kxAddressLineChars);
    Append(&s, " ", kxAddressLineChars);
  }
  Append(&s, a.text[1], kxAddressLineChars);
  Append(&s, ", ", kxAddressLineChars);
  Append(&s, a.text[2], kxAddressLineChars);
  if (a.text[3][0]) {
    Append(&s, ", ", kxAddressLineChars);
    Append(&s, a.text[3], kxAddressLineChars);
  }
  std::memcpy(out, s.c_str(), s.size() + 1);
  return kxSearchOk;
}

}  // namespace kxsearch
