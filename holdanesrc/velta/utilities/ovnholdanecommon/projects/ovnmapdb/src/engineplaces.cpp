// The engine's place searches over the loaded maps; see kxdb/engineplaces.h.
#include "kxdb/engineplaces.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "kx/catalog/catalog.h"
#include "kx/configfile.h"
#include "kx/imagepath.h"
#include "kx/core/dbservices.h"
#include "kx/maps/dbengine.h"
#include "kx/maps/dbhandle.h"
#include "kx/maps/mapset.h"
#include "kx/mapdesc.h"
#include "kx/names/collation.h"
#include "kx/places/accessors.h"
#include "kx/places/media.h"
#include "kx/places/placehandle.h"
#include "kx/places/placereader.h"
#include "kx/places/placetable.h"
#include "kx/places/ziptable.h"
#include "kx/search/address.h"
#include "kx/search/groupsearch.h"
#include "kx/search/mapsetsource.h"
#include "kx/search/mediastream.h"
#include "kx/search/namematch.h"
#include "kx/search/search.h"

namespace {

// The search codes in the signed type that the interface methods below return, so that they can
// stand beside 0 for success without a cast at each return.
constexpr int32_t kNotReady = static_cast<int32_t>(KX_SEARCH_NOT_READY);
constexpr int32_t kEnd = static_cast<int32_t>(KX_SEARCH_END);
constexpr int32_t kWrongMode = static_cast<int32_t>(KX_SEARCH_WRONG_MODE);
constexpr int32_t kNoArgument = static_cast<int32_t>(KX_SEARCH_NO_ARGUMENT);
// An identifier that spans several databases is (database index << 24 | row). Database 2 and row 5
// give 0x02000005; shifting right by kRowBits gives back 2, and masking with kRowMask gives back
// 5. Rows above 16777215 do not fit.
constexpr int32_t kRowBits = 24;
constexpr int32_t kRowMask = (1 << kRowBits) - 1;

// The buffer must have room for KX_TEXT_SIZE bytes. Longer text is cut to KX_TEXT_SIZE - 1 bytes
// and the terminator is written in every case. A null buffer is skipped, so that callers can hand
// on optional outputs unchecked.
void Copy(char* out, const std::string& text) {
  if (out == nullptr) return;
  const size_t n = std::min<size_t>(text.size(), KX_TEXT_SIZE - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// The parts of a raw map name: the prefix (after 0x10), the suffix (after
// 0x11), the type (after 0x09) and the base name (the part after 0x03 in
// front of the text before the first control byte); 0xA0 first: none.
struct NameParts {
  std::string prefix, suffix, type, base;
  // "prefix base type suffix", the empty parts left out.
  std::string Full() const {
    // A space goes in only between parts that are not empty: prefix "N", base "MAIN", type "ST"
    // and no suffix give "N MAIN ST", without a trailing blank.
    std::string full;
    for (const std::string* p : {&prefix, &base, &type, &suffix}) {
      if (p->empty()) continue;
      if (!full.empty()) full += ' ';
      full += *p;
    }
    return full;
  }
};

// The cast matters where char is signed: a letter of 0x80 or above would be negative, hence below
// 0x20, and would end a name part too early.
bool IsControl(char c) { return static_cast<uint8_t>(c) < 0x20; }

// Takes a stored name apart by its control bytes. "MAIN" 0x09 "ST" 0x10 "N" gives base "MAIN",
// type "ST" and prefix "N", which Full() puts together as "N MAIN ST". A name without control
// bytes becomes the base as a whole.
NameParts Split(const std::string& raw) {
  NameParts p;
  if (raw.empty() || static_cast<uint8_t>(raw[0]) == 0xA0) return p;
  size_t head = 0;
  while (head < raw.size() && !IsControl(raw[head])) ++head;
  p.base = raw.substr(0, head);
  const std::string front = kxRawNamePart(raw, 0x03);
  // "GOGH" 0x03 "VAN" gives the base "VAN GOGH". If the name starts with the control byte, the
  // front part alone is the base and no blank is put behind it.
  if (!front.empty()) p.base = p.base.empty() ? front : front + " " + p.base;
  p.prefix = kxRawNamePart(raw, 0x10);
  p.suffix = kxRawNamePart(raw, 0x11);
  p.type = kxRawNamePart(raw, 0x09);
  return p;
}

// A database's collation as the place-name code folds and compares with it.
class CharCollation : public kxICharCollation {
 public:
  // The place table's collation, which lives as long as the handle's maps.
  explicit CharCollation(const kxCCollation* c) : m_c(c) {}
  int32_t Compare(const char* a, const char* b) const override {
    // A null text counts as the empty one, and Sign reduces the table collation's result to -1, 0
    // or 1, so that callers can rely on those three values.
    return Sign(m_c->Compare(a ? a : "", b ? b : "", true));
  }
  int32_t CompareN(const char* a, const char* b, int32_t n) const override {
    return Sign(m_c->CompareN(a ? a : "", b ? b : "", n, true));
  }
  // The terminator is kept out of the character mapping, so that 0 still ends a folded text.
  uint8_t MapChar(uint8_t c) const override { return c == 0 ? 0 : m_c->MapChar(c, true, true); }

 private:
  static int32_t Sign(int32_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
  const kxCCollation* m_c;
};

class EnginePlaces;

// Area identifiers of the word searches beside the street rows (1 to
// 0xFFFFFF): a city, a state, and an address (a street row) whose name
// texts are the address's texts.
constexpr int32_t kAreaKindMask = 0x70000000;
// The kind sits in bits 28 to 30 and the index in the 28 bits below. City 5 is 0x20000005:
// AreaKind gives kCityArea and AreaIndex gives 5. A street row is at most 0xFFFFFF, so its kind is
// 0.
constexpr int32_t kCityArea = 0x20000000;
constexpr int32_t kStateArea = 0x30000000;
constexpr int32_t kAddressArea = 0x40000000;
constexpr int32_t kAreaIndexMask = 0x0FFFFFFF;

// Negative identifiers get a kind of their own. With the mask alone, a negative value whose bits
// are 0xA0000000 would pass for a city.
int32_t AreaKind(int32_t id) { return id < 0 ? -1 : (id & kAreaKindMask); }
int32_t AreaIndex(int32_t id) { return id & kAreaIndexMask; }

using ReaderPtr = std::unique_ptr<kxCPlaceRecordReader, void (*)(kxCPlaceRecordReader*)>;

// One place database of a loaded map, handed out as the opaque
// kxCDbDatabase; only pointers the service made are taken back.
struct Database {
  int32_t map = 0;
  kxsearch::kxISearchDatabase* search = nullptr;
  kxsearch::kxISearchTable* streets = nullptr;  // null: no street entry
  // Index of the street category in the search list, -1 when the database has no such list.
  // Position selects this category before it looks up a row.
  int32_t streetEntry = -1;
  // Compared with the place table of each layer descriptor to find the layer that holds the
  // streets' records; -1 leaves the database without addresses.
  int32_t streetTable = -1;                    // global place table of the street entry
  kxCPlaceDatabase* places = nullptr;          // the handle's place records
  // Null when the place records already had another geometry at load time; OwnPoints is then false
  // and house numbers are not placed.
  const kxIPlaceGeometry* geometry = nullptr;  // the service's, whose points it reads
  std::string imagePath;
  std::string regionCode;
  bool vsdk = false;
  // The three word tables count only when this is set; otherwise their users get null in place of
  // the tables.
  bool hasWords = false;
  kxWordTable_t prefixWords, suffixWords, typeWords;
  std::unique_ptr<CharCollation> collation;

  // The cities and states of the zip/city rows the streets link, read once
  // through the place record reader of the street table.
  struct City {
    std::string name, state;
  };
  // Set before the first attempt to read, so a database whose address rows cannot be read is tried
  // once and then stays without addresses.
  bool addressesRead = false;
  // Not null after the first read only if the street layer has zip/city rows and at least one of
  // them names a city. HasAddresses tests exactly this, so call it before using the reader or the
  // lists below.
  ReaderPtr reader{nullptr, kxCPlaceRecordReader::Destroy};
  // The index into this list is what a city area identifier carries. The order must not change
  // once ReadAddresses has built it, or identifiers already handed out would name other cities.
  std::vector<City> cities;            // by name, then state
  // Indexed by state area identifiers in the same way, so its order is fixed after the read as
  // well.
  std::vector<std::string> states;     // in order, no empty one
  std::vector<int32_t> zipCity;        // zip/city row - 1 -> city, -1 unreadable
  std::vector<std::string> postcodes;  // zip/city row - 1 -> its postcode text
  std::vector<int32_t> streetZip;      // street row - 1 -> zip/city row, 0 none, -1 unread

  // Rows count from 1. On failure the text stays as it was, so callers must test the result before
  // they compare or store the name.
  bool ReadName(int32_t row, std::string* name) const {
    kxsearch::kxSearchRow_t r;
    if (streets == nullptr || !streets->ReadRow(row, &r)) return false;
    *name = r.name;
    return true;
  }
  // The rows whose names begin with the text, from row `from` (1 first).
  bool PrefixRows(int32_t from, const char* text, int32_t* first, int32_t* last) const {
    // On failure the two outputs are not written. Callers therefore preset them to a range that
    // suits them, such as 0 and -1 for an empty one.
    if (streets == nullptr) return false;
    kxsearch::kxCSearchNameRange range;
    range.table = streets;
    if (!range.SelectPrefix(from, -1, text, streets->Collation())) return false;
    *first = range.first;
    *last = range.last;
    return true;
  }
  // The degrees of a row's place (its first occurrence's centre).
  bool Position(int32_t row, double* lon, double* lat) const {
    if (search == nullptr || streetEntry < 0) return false;
    // A search object of its own, so that choosing the street category here does not change the
    // group or the results of a search the caller is stepping through.
    kxsearch::kxCDbSearch s(search);
    kxsearch::kxCSearchResult* r = nullptr;
    if (s.SelectCategory(streetEntry) != kxsearch::kxSearchOk ||
        s.GetResultById(row, &r) != kxsearch::kxSearchOk || r == nullptr ||
        r->GetOccurrenceCount() == 0)
      return false;
    kxDblPoint_t p{0, 0};
    if (r->GetPosition(&p, -1) != kxsearch::kxSearchOk) return false;
    *lon = p.x;
    *lat = -p.y;  // the searches' frame is (longitude, -latitude)
    return true;
  }

  // The zip/city row a street row links (0 none), read once.
  int32_t StreetZip(int32_t row) {
    // A reference into the cache, so the assignment below also stores the link. Call this only
    // after HasAddresses has returned true and with a row inside streetZip; neither is checked
    // here.
    int32_t& zip = streetZip[static_cast<size_t>(row) - 1];
    if (zip >= 0) return zip;
    MainLayRecord* table = reader->Table();
    int32_t key = 0;
    // A key outside the zip/city rows is stored as 0. With three zip/city rows, a key of 7 becomes
    // 0, which means no link and, unlike -1, is not read again.
    zip = table->GetZipRowKey(row, &key) && key >= 1 && static_cast<size_t>(key) <= postcodes.size()
              ? key
              : 0;
    table->ReleasePosition();
    return zip;
  }
  // True when the street table links zip/city rows (read on first use).
  bool HasAddresses() {
    // The first call does the reading, which walks all zip/city rows and fills reader, cities,
    // states, postcodes, zipCity and streetZip. Later calls cost two tests.
    if (!addressesRead) ReadAddresses();
    return reader != nullptr && !cities.empty();
  }
  // House numbers are placed through the service's own geometry.
  bool OwnPoints() const {
    // LocateHouse and GetCandidates turn points into degrees with kPointUnit. That holds for
    // points of EngineGeometry, so both refuse to work when the place records use another
    // geometry.
    return places != nullptr && geometry != nullptr && places->Geometry() == geometry;
  }
  bool IsStreet(int32_t row) const {
    // City, state and address identifiers have bits set above the row range, so they fail this
    // test too; callers use it to tell a street from an area.
    return streets != nullptr && row >= 1 && row <= streets->RowCount();
  }
  // The city of a street row, -1 none.
  int32_t CityOfStreet(int32_t row) {
    // Gives -1 for a database without addresses, for a row that is no street, and for a street
    // whose zip/city row is not linked or was unreadable. HasAddresses comes first because it
    // sizes streetZip.
    if (!HasAddresses() || !IsStreet(row) || static_cast<size_t>(row) > streetZip.size()) return -1;
    const int32_t zip = StreetZip(row);
    return zip >= 1 && static_cast<size_t>(zip) <= zipCity.size()
               ? zipCity[static_cast<size_t>(zip) - 1]
               : -1;
  }
  // "NAME", or "NAME" 0x09 "STATE": the state is the name's type part.
  std::string CityRaw(int32_t city) const {
    // "DENVER" with the state "CO" becomes "DENVER" 0x09 "CO", which Split takes apart into base
    // "DENVER" and type "CO". City results can thus go through the same name code as streets.
    const City& c = cities[static_cast<size_t>(city)];
    return c.state.empty() ? c.name : c.name + '\x09' + c.state;
  }
  // A text matches a name that begins with it; with `words` the name's
  // word must end where the text does.
  bool Matches(const std::string& name, const char* text, bool words) const {
    // An empty or null text matches all names. "NEW" matches "NEW YORK" with or without `words`,
    // since a blank follows at index 3; "NE" matches only without it, because the next character
    // is "W".
    const size_t n = text != nullptr ? strnlen(text, KX_TEXT_SIZE - 1) : 0;
    if (n == 0) return true;
    if (collation->CompareN(name.c_str(), text, static_cast<int32_t>(n)) != 0) return false;
    return !words || name.size() == n || name[n] == ' ';
  }
  // The rows of the road named by row `road` (one name, several cities):
  // for each city the first row, in row order.
  std::vector<int32_t> CityRowsOfRoad(int32_t road) {
    // Relies on rows of equal name standing next to each other in the table. If rows 10 to 13 are
    // "MAIN ST" with cities 4, 4, 7 and 4, any of the four as `road` gives rows 10 and 12.
    std::vector<int32_t> out;
    std::string name, other;
    if (!HasAddresses() || !ReadName(road, &name)) return out;
    int32_t first = road;
    while (first > 1 && ReadName(first - 1, &other) && other == name) --first;
    std::vector<int32_t> seen;
    for (int32_t row = first; IsStreet(row) && ReadName(row, &other) && other == name; ++row) {
      const int32_t city = CityOfStreet(row);
      // Rows without a city are passed over, as they have no city area to hand out. The list is
      // searched one by one, which suits the few cities that share a street name.
      if (city < 0 || std::find(seen.begin(), seen.end(), city) != seen.end()) continue;
      seen.push_back(city);
      out.push_back(row);
    }
    return out;
  }
  // The first row of a street's group: the rows in turn of its name and city.
  int32_t GroupStart(int32_t row) {
    // The walk back stops at the first row with another name or another city. For rows 10 to 13 of
    // one name with cities 4, 4, 7 and 4, row 11 leads to 10, while row 13 is its own start.
    std::string name, other;
    if (!ReadName(row, &name)) return row;
    const int32_t city = CityOfStreet(row);
    while (row > 1 && ReadName(row - 1, &other) && other == name && CityOfStreet(row - 1) == city)
      --row;
    return row;
  }
  // Lowest and highest postcode of a city, or of a street's group.
  bool PostalRange(int32_t area, std::string* low, std::string* high) {
    if (!HasAddresses()) return false;
    // Stays empty for a state or an identifier that is neither city nor street, and the method
    // then returns false with both texts empty.
    std::vector<int32_t> zips;
    if (AreaKind(area) == kCityArea) {
      for (size_t z = 0; z < zipCity.size(); ++z)
        if (zipCity[z] == AreaIndex(area)) zips.push_back(static_cast<int32_t>(z) + 1);
    } else if (IsStreet(area)) {
      std::string name, other;
      const int32_t city = CityOfStreet(area);
      if (city < 0 || !ReadName(area, &name)) return false;
      // City is not negative here, so each row that passes the test has a zip/city row of at least
      // 1. The subtraction in the loop over zips below depends on that.
      for (int32_t row = GroupStart(area);
           IsStreet(row) && ReadName(row, &other) && other == name && CityOfStreet(row) == city;
           ++row)
        zips.push_back(StreetZip(row));
    }
    low->clear();
    high->clear();
    bool any = false;
    // Postcodes compare as text, character by character. "80202", "80014" and an empty one give
    // the range "80014" to "80202".
    for (int32_t z : zips) {
      const std::string& p = postcodes[static_cast<size_t>(z) - 1];
      // An empty postcode would otherwise sort in front of all others and become the lowest.
      if (p.empty()) continue;
      if (!any || p < *low) *low = p;
      if (!any || p > *high) *high = p;
      any = true;
    }
    return any;
  }

 private:
  void ReadAddresses() {
    addressesRead = true;
    if (places == nullptr || streets == nullptr || streetTable < 0) return;
    // The descriptors are read until the first null one. The layer that shares the street entry's
    // place table is the one whose records hold the address links.
    for (int32_t layer = 0; places->Descriptor(layer) != nullptr; ++layer) {
      if (places->Descriptor(layer)->placeTable != streetTable) continue;
      reader.reset(kxCPlaceRecordReader::Create(places, layer));
      break;
    }
    MainLayRecord* table = reader && reader->IsValid() ? reader->Table() : nullptr;
    ZipCityTbl* zip = table != nullptr ? table->ZipTable() : nullptr;
    // Without zip/city rows the reader is dropped again. Its null pointer makes HasAddresses false
    // from now on.
    if (zip == nullptr || zip->RowCount() <= 0) {
      reader.reset();
      return;
    }
    // Zip/city rows: the fourth text is the state, the main names the city,
    // the second text the postcode.
    std::vector<City> rows(static_cast<size_t>(zip->RowCount()));
    // Marks the rows whose texts were read and whose city name is not empty. The others keep empty
    // entries in `rows`, which must not get into the city list.
    std::vector<bool> readable(rows.size(), false);
    postcodes.assign(rows.size(), std::string());
    for (size_t z = 0; z < rows.size(); ++z) {
      char fourth[KX_TEXT_SIZE] = {}, main[KX_TEXT_SIZE] = {}, second[KX_TEXT_SIZE] = {};
      if (reader->GetPlaceTexts(static_cast<int32_t>(z) + 1, fourth, main, nullptr, second) != 0 ||
          main[0] == 0)
        continue;
      rows[z] = {main, fourth};
      postcodes[z] = second;
      readable[z] = true;
    }
    for (size_t z = 0; z < rows.size(); ++z) {
      if (!readable[z]) continue;
      cities.push_back(rows[z]);
      if (!rows[z].state.empty()) states.push_back(rows[z].state);
    }
    const kxICharCollation& c = *collation;
    // Sorts by name and then by state. The lookup with lower_bound further down must use this same
    // order, or it could miss a city that is in the list.
    auto less = [&c](const City& a, const City& b) {
      const int32_t n = c.Compare(a.name.c_str(), b.name.c_str());
      return n != 0 ? n < 0 : c.Compare(a.state.c_str(), b.state.c_str()) < 0;
    };
    auto same = [&c](const City& a, const City& b) {
      return c.Compare(a.name.c_str(), b.name.c_str()) == 0 &&
             c.Compare(a.state.c_str(), b.state.c_str()) == 0;
    };
    // The sort must come before unique, which removes equal neighbours only. Rows SPRINGFIELD/IL,
    // AURORA/CO and SPRINGFIELD/IL leave AURORA as city 0 and SPRINGFIELD as city 1.
    std::sort(cities.begin(), cities.end(), less);
    cities.erase(std::unique(cities.begin(), cities.end(), same), cities.end());
    std::sort(states.begin(), states.end(), [&c](const std::string& a, const std::string& b) {
      return c.Compare(a.c_str(), b.c_str()) < 0;
    });
    states.erase(std::unique(states.begin(), states.end()), states.end());
    // Links the zip/city rows to the finished list. This has to wait until sorting and removal are
    // done, since both shift the indices. The three rows of the example above get 1, 0 and 1.
    zipCity.assign(rows.size(), -1);
    for (size_t z = 0; z < rows.size(); ++z) {
      if (!readable[z]) continue;
      const auto it = std::lower_bound(cities.begin(), cities.end(), rows[z], less);
      if (it != cities.end() && same(*it, rows[z]))
        zipCity[z] = static_cast<int32_t>(it - cities.begin());
    }
    // A street's zip link is read when first asked for: the cities and
    // states need none of them, and a large map has many streets.
    streetZip.assign(static_cast<size_t>(streets->RowCount()), -1);
    if (cities.empty()) reader.reset();
  }
};

class EngineWordSearch;

// The name index over one or several databases (a map image's): the street
// rows whose names begin with a text, merged in name order.
class EngineNameIndex : public kxCDbNameIndex {
 public:
  explicit EngineNameIndex(std::vector<Database*> databases) : m_dbs(std::move(databases)) {}
  // Defined further down, after EngineWordSearch is complete: destroying the unique_ptr list of
  // word searches needs the full type.
  ~EngineNameIndex() override;
  bool IsReady() const override {
    return std::any_of(m_dbs.begin(), m_dbs.end(), [](Database* d) { return d->streets; });
  }
  // Gathers the matching rows of all databases first and sorts them afterwards; Next then only
  // moves through the finished list. The second argument is not used. No match is still a success,
  // and Next reports the end at once.
  int32_t Begin(const char* text, int32_t) override {
    m_entries.clear();
    // One place in front of the first entry, so that a step forward arrives at entry 0.
    m_at = -1;
    if (!IsReady()) return kNotReady;
    for (size_t d = 0; d < m_dbs.size() && d <= 0xFF; ++d) {
      int32_t first = 0, last = -1;
      if (!m_dbs[d]->PrefixRows(1, text, &first, &last)) continue;
      for (int32_t row = first; row <= last && row <= kRowMask; ++row) {
        Entry e;
        // Row 7 of the second database becomes 0x01000007. Of and Name take the number apart
        // again.
        e.id = static_cast<int32_t>(d) << kRowBits | row;
        if (m_dbs[d]->ReadName(row, &e.raw)) m_entries.push_back(std::move(e));
      }
    }
    const kxCCollation& c = FirstCollation();
    // The names of all databases are compared with one collation, that of the first database with
    // streets. The stable sort leaves equal names in database order, then row order.
    std::stable_sort(m_entries.begin(), m_entries.end(), [&c](const Entry& a, const Entry& b) {
      return c.Compare(a.raw.c_str(), b.raw.c_str(), true) < 0;
    });
    return 0;
  }
  int32_t Next(int32_t cursor, int32_t* roadId, int32_t* area) override {
    if (roadId == nullptr || area == nullptr) return kNoArgument;
    // The street row serves as both road and area, so the two outputs get the same identifier. At
    // the end of the list they keep what they had.
    if (!kxPlaceListMove(&m_at, static_cast<int32_t>(m_entries.size()), cursor)) return kEnd;
    *roadId = *area = m_entries[m_at].id;
    return 0;
  }
  int32_t GetFullName(int32_t id, char* out) override {
    std::string raw;
    // An identifier of -1 asks for the entry that Next stopped at; before the first Next there is
    // none and the call fails.
    if (id == -1) {
      if (m_at < 0 || m_at >= static_cast<int32_t>(m_entries.size())) return kNotReady;
      raw = m_entries[m_at].raw;
    } else if (!Name(id, &raw)) {
      return kNotReady;
    }
    Copy(out, Split(raw).Full());
    return 0;
  }
  bool IsFlagged(int32_t) override { return false; }
  // The identifiers of this index need no translation, so the area keeps its value.
  int32_t TranslateArea(int32_t* area) override { return area != nullptr ? 0 : kNoArgument; }
  bool SupportsMatchOption() override { return false; }
  void SetMatchOption(int32_t) override {}
  int32_t GetAreaPosition(int32_t area, double* lon, double* lat) override {
    Database* d = Of(area);
    if (d == nullptr || lon == nullptr || lat == nullptr) return kNotReady;
    return d->Position(area & kRowMask, lon, lat) ? 0 : kNotReady;
  }
  int32_t GetRoadNames(int32_t roadId, char* t1, char* t2, char* t3) override {
    std::string raw;
    if (!Name(roadId, &raw)) return kNotReady;
    // The suffix is split off too but has no output here; GetFullName shows it as the last word.
    const NameParts p = Split(raw);
    Copy(t1, p.prefix);
    Copy(t2, p.base);
    Copy(t3, p.type);
    return 0;
  }
  int32_t MapArea(int32_t area, kxCDbWordSearch** search, int32_t* dbArea) override;

 private:
  struct Entry {
    int32_t id = -1;
    std::string raw;
  };
  Database* Of(int32_t id) const {
    // 0x02000005 gives database 2. A negative identifier or an index past the list gives null,
    // which the callers report as not ready.
    const int32_t d = id >> kRowBits;
    return id >= 0 && d < static_cast<int32_t>(m_dbs.size()) ? m_dbs[d] : nullptr;
  }
  bool Name(int32_t id, std::string* raw) const {
    Database* d = Of(id);
    return d != nullptr && d->ReadName(id & kRowMask, raw);
  }
  const kxCCollation& FirstCollation() const {
    // Falls back to the default collation if no database has streets, so the caller gets a
    // reference in every case.
    for (Database* d : m_dbs)
      if (d->streets) return d->streets->Collation();
    return kxCCollation::GetDefault();
  }
  std::vector<Database*> m_dbs;
  std::vector<std::unique_ptr<EngineWordSearch>> m_searches;  // by database, made on demand
  std::vector<Entry> m_entries;
  int32_t m_at = -1;
};

// Positions of house numbers: the points the place records' geometry gives
// are micro-degrees (see EngineGeometry).
constexpr double kPointUnit = 1e-6;

// A house number on the group of street row `area`: its position (degrees,
// north positive), the row it lies on, and whether an address range of the
// group holds it (else the position is the nearest the group offers).
bool LocateHouse(Database* d, int32_t area, const char* number, double* lon, double* lat,
                 int32_t* entry, bool* exact) {
  // Addresses must have been read, the area must be a street row and the points must be this
  // service's own. On any failure the outputs are left unwritten.
  if (!d->HasAddresses() || !d->IsStreet(area) || !d->OwnPoints()) return false;
  const int32_t group = d->GroupStart(area);
  kxPlacePoint_t point;
  int32_t at = -1;
  // The group's first row stands for the whole street. Code 0 means the number was found, 1 that
  // ranges of several tags hold it, and 2 that only a nearby position was found; anything else
  // fails.
  int32_t rc = d->reader->FindHouseNumber(group, number, &point, &at);
  if (rc == 1) {
    // Ranges of several tags hold it: the first of them.
    kxLocatedHouse_t houses[1];
    int32_t n = 0;
    if (d->reader->ListHouseNumberPlaces(group, number, 1, houses, &n) != 0 || n < 1) return false;
    point = houses[0].point;
    at = houses[0].entry;
    rc = 0;
  }
  // A point not marked valid is refused even with a good code. Exact is then set only if the code
  // is 0 and GetSideParity also finds the number in a range; code 2 gives a position but not an
  // exact one.
  if ((rc != 0 && rc != 2) || point.valid == 0) return false;
  *lon = point.x * kPointUnit;
  *lat = point.y * kPointUnit;
  if (entry != nullptr) *entry = at;
  *exact = rc == 0 && d->reader->GetSideParity(group, number) != 0;
  return true;
}

// The name browser of a database. Within a road (a street row as key) it
// lists the road's cities when the streets link zip/city rows; within a
// city the city's streets; otherwise the database's street names, the
// loaded databases having no smaller areas. A result's identifiers are
// (street row, city area) for a road's cities, else the row twice.
class EngineBrowser : public kxCDbNameBrowser {
 public:
  explicit EngineBrowser(Database* db) : m_db(db) {}
  // The parts are prefix, suffix, type and base in this order; the suffix is not looked at. Key 0
  // picks the kind of list: a street row gives cities, a city area its streets, anything else all
  // streets. Bit 256 of the flags asks for whole words.
  int32_t BeginInArea(const int32_t key[2], const char parts[KX_NAME_PARTS][KX_TEXT_SIZE],
                      int32_t flags) override {
    m_results.clear();
    m_at = -1;
    if (key == nullptr || parts == nullptr) return kNoArgument;
    if (m_db->streets == nullptr) return kNotReady;
    const bool words = (flags & 256) != 0;
    if (m_db->IsStreet(key[0]) && m_db->HasAddresses()) {
      // A leading word is the beginning of the city's name.
      std::string name(parts[3], strnlen(parts[3], KX_TEXT_SIZE - 1));
      // The words of a city name may have been split as if it were a street: prefix "NORTH" and
      // base "PLATTE" are searched as "NORTH PLATTE".
      if (parts[0][0] != 0)
        name = std::string(parts[0], strnlen(parts[0], KX_TEXT_SIZE - 1)) + " " + name;
      // One result per city of the road. The base text must begin the city's name and the type
      // part must begin its state, because CityRaw stores the state as the type.
      for (int32_t row : m_db->CityRowsOfRoad(key[0])) {
        const int32_t city = m_db->CityOfStreet(row);
        const Database::City& c = m_db->cities[static_cast<size_t>(city)];
        if (!m_db->Matches(c.name, name.c_str(), words) || !m_db->Matches(c.state, parts[2], false))
          continue;
        m_results.push_back({{row, kCityArea | city}, m_db->CityRaw(city)});
      }
      return 0;
    }
    // -1 means no filter by city. It must not reach AreaIndex, whose mask would turn any other
    // identifier into some city number.
    const int32_t city = AreaKind(key[0]) == kCityArea ? AreaIndex(key[0]) : -1;
    const kxCCollation& c = m_db->streets->Collation();
    const int32_t count = m_db->streets->RowCount();
    const int32_t baseLength = static_cast<int32_t>(strnlen(parts[3], KX_TEXT_SIZE - 1));
    const int32_t typeLength = static_cast<int32_t>(strnlen(parts[2], KX_TEXT_SIZE - 1));
    for (int32_t row = 1; row <= count; ++row) {
      std::string raw;
      if (!m_db->ReadName(row, &raw)) continue;
      if (city >= 0 && m_db->CityOfStreet(row) != city) continue;
      const NameParts p = Split(raw);
      // Only as many characters as were typed are compared: "MAIN" accepts the bases "MAIN" and
      // "MAINE". With whole words asked for, "MAINE" falls out below because index 4 holds "E" and
      // not a blank.
      if (baseLength > 0 && c.CompareN(p.base.c_str(), parts[3], baseLength, true) != 0) continue;
      // Whole words: the base text ends where a word of the name does.
      if (words && baseLength > 0 && p.base.size() > static_cast<size_t>(baseLength) &&
          p.base[static_cast<size_t>(baseLength)] != ' ')
        continue;
      // The prefix must be equal as a whole, while for the type below the beginning is enough.
      if (parts[0][0] != 0 && c.Compare(p.prefix.c_str(), parts[0], true) != 0) continue;
      if (typeLength > 0 && c.CompareN(p.type.c_str(), parts[2], typeLength, true) != 0) continue;
      m_results.push_back({{row, row}, raw});
    }
    return 0;
  }
  // The key has to be there, but its values do not narrow the list: the text is matched against
  // the beginning of the stored names of all streets.
  int32_t BeginText(const int32_t key[2], const char* text) override {
    m_results.clear();
    m_at = -1;
    if (key == nullptr) return kNoArgument;
    if (m_db->streets == nullptr) return kNotReady;
    int32_t first = 0, last = -1;
    if (m_db->PrefixRows(1, text, &first, &last)) {
      for (int32_t row = first; row <= last; ++row) {
        std::string raw;
        if (m_db->ReadName(row, &raw)) m_results.push_back({{row, row}, raw});
      }
    }
    return 0;
  }
  // Code 0 reads the current result again; before the first step there is none and the end is
  // reported. Both outputs may be null.
  int32_t Next(int32_t cursor, int32_t ids[2], char* rawName) override {
    // The browser reads the next result for every code but 0.
    if (!kxPlaceListMove(&m_at, static_cast<int32_t>(m_results.size()), cursor == 0 ? 0 : 1))
      return kEnd;
    const Result& r = m_results[static_cast<size_t>(m_at)];
    if (ids != nullptr) {
      ids[0] = r.ids[0];
      ids[1] = r.ids[1];
    }
    Copy(rawName, r.raw);
    return 0;
  }
  int32_t Count() override { return static_cast<int32_t>(m_results.size()); }
  int32_t GetPostalRange(const int32_t key[2], char* lowest, char* highest) override {
    std::string low, high;
    if (key == nullptr) return kNoArgument;
    if (!m_db->PostalRange(key[0], &low, &high)) return kNotReady;
    Copy(lowest, low);
    Copy(highest, high);
    return 0;
  }
  // 2 when an address range of the street holds the number; else 0 with
  // the nearest position the street offers.
  int32_t LookupExact(const int32_t key[2], const char* text, double* lon, double* lat,
                      int32_t* nearest) override {
    if (key == nullptr || lon == nullptr || lat == nullptr || nearest == nullptr)
      return kNoArgument;
    *nearest = -1;
    bool exact = false;
    // The row the position lies on goes out as an address area: row 12 becomes 0x4000000C.
    // EngineWordSearch::GetNameTexts turns such an identifier into region, city and postcode.
    int32_t entry = -1;
    if (!LocateHouse(m_db, key[0], text, lon, lat, &entry, &exact)) return kNotReady;
    *nearest = kAddressArea | entry;
    return exact ? 2 : 0;
  }
  // One candidate per address range tag that holds the number.
  int32_t GetCandidates(const int32_t key[2], const char* text, int32_t maximum,
                        kxAddressCandidate_t* out, int32_t* count) override {
    if (count == nullptr || out == nullptr || key == nullptr) return kNoArgument;
    *count = 0;
    if (!m_db->HasAddresses() || !m_db->IsStreet(key[0]) || !m_db->OwnPoints()) return kNotReady;
    // The limit matches the array below. A maximum of -1 or 25 becomes 10, and 3 stays 3.
    const int32_t capacity = maximum < 0 || maximum > 10 ? 10 : maximum;
    kxLocatedHouse_t houses[10];
    int32_t n = 0;
    // A number that no range holds is not an error: the call succeeds with a count of 0.
    if (capacity == 0 || m_db->reader->ListHouseNumberPlaces(m_db->GroupStart(key[0]), text,
                                                             capacity, houses, &n) != 0)
      return 0;
    kxHouseNumber_t number;
    // The candidates carry the numeric value of the typed text, not a number read from the ranges,
    // so it is the same for all of them.
    kxParseHouseNumber(text != nullptr ? text : "", &number);
    for (int32_t i = 0; i < n && i < capacity; ++i) {
      kxAddressCandidate_t& c = out[i];
      c = kxAddressCandidate_t();
      c.value = static_cast<int32_t>(number.value);
      c.id = kAddressArea | houses[i].entry;
      c.lon = houses[i].point.x * kPointUnit;
      c.lat = houses[i].point.y * kPointUnit;
      c.side = houses[i].side;
      ++*count;
    }
    return 0;
  }
  int32_t GetStreetName(const int32_t key[2], char* rawName) override {
    std::string raw;
    if (key == nullptr || !m_db->ReadName(key[0], &raw)) return kNotReady;
    Copy(rawName, raw);
    return 0;
  }

 private:
  struct Result {
    int32_t ids[2];
    std::string raw;
  };
  // Not owned. The service holds the record, so the browser must not be used after the service is
  // gone.
  Database* m_db;
  std::vector<Result> m_results;
  int32_t m_at = -1;
};

// The word search of one database over its street entry; with zip/city
// rows linked from the streets also over their cities and states, and the
// postcodes and addresses of the streets.
class EngineWordSearch : public kxCDbWordSearch {
 public:
  // The name index and the browser work on the same database record, and so they share its lists
  // and cached links once one of them has read them.
  explicit EngineWordSearch(Database* db)
      : m_db(db), m_index(std::vector<Database*>{db}), m_browser(db) {}
  bool IsReady() const override { return m_db->streets != nullptr; }
  // The pointer serves as an opaque handle. EnginePlaces::Find takes it back by comparing
  // addresses.
  kxCDbDatabase* GetDatabase() const override { return reinterpret_cast<kxCDbDatabase*>(m_db); }
  kxCDbNameIndex* GetNameIndex() override { return &m_index; }
  kxCDbNameBrowser* GetNameBrowser() override { return IsReady() ? &m_browser : nullptr; }
  // The position of the text among the street names; 0 when only a city or
  // state begins with it. The text filters the next city or state search.
  int32_t Find(const char* text, int32_t flags) override {
    // Kept even if nothing is found, since Begin for cities or states filters with it later. Bit 8
    // of the flags asks for whole words there; it has no effect on the street lookup below.
    m_findText = text != nullptr ? std::string(text, strnlen(text, KX_TEXT_SIZE - 1)) : "";
    m_findWords = (flags & 8) != 0;
    if (!IsReady()) return -1;
    int32_t first = 0, last = -1;
    // Begin adds 1 to the position to get its first row. If the first match is row 41, Find
    // returns 40 and Begin starts at row 41 again.
    if (m_db->PrefixRows(1, text, &first, &last)) return first - 1;
    if (m_db->HasAddresses()) {
      for (const Database::City& c : m_db->cities)
        if (m_db->Matches(c.name, m_findText.c_str(), m_findWords)) return 0;
      for (const std::string& state : m_db->states)
        if (m_db->Matches(state, m_findText.c_str(), m_findWords)) return 0;
    }
    return -1;
  }
  int32_t Begin(int32_t type, int32_t position, int32_t, int32_t mode, const char* text,
                int32_t key) override {
    // Type 1 lists states, 2 cities, 0 and 3 streets. The third argument is not used. The old
    // results are dropped before any check, so a failed call leaves an empty list.
    m_rows.clear();
    m_at = -1;
    if (!IsReady()) return kWrongMode;
    if (type == 1 || type == 2) return BeginAreas(type, position, mode, key);
    if (type != 0 && type != 3) return kNotReady;
    if (position < 0) return kNotReady;
    const int32_t area = AreaKind(position);
    // A position that is really a city or state identifier asks for the streets in it, not for a
    // place in the street table.
    if (area == kCityArea || area == kStateArea) return BeginStreetsOf(position, text);
    // Without a text the range runs from the position to the last row. A text that begins no
    // street name gives an empty list and still returns success.
    int32_t first = position + 1, last = m_db->streets->RowCount();
    if (text != nullptr && text[0] != 0 && !m_db->PrefixRows(position + 1, text, &first, &last))
      return 0;
    for (int32_t row = first; row <= last; ++row) {
      // In mode 2 the key is a record key, and only rows that carry it are taken.
      if (mode == 2) {
        kxsearch::kxSearchRow_t r;
        if (!m_db->streets->ReadRow(row, &r) || r.recordKey != static_cast<uint32_t>(key)) continue;
      }
      m_rows.push_back(row);
    }
    return 0;
  }
  int32_t Next(int32_t cursor, kxWordResult_t* result) override {
    if (!IsReady() || cursor == 2) return kWrongMode;  // it cannot go back
    if (result == nullptr) return kNoArgument;
    // The cursor codes are those of kxPlaceListMove; going back was refused above, while first and
    // last remain possible.
    if (!kxPlaceListMove(&m_at, static_cast<int32_t>(m_rows.size()), cursor)) return kEnd;
    // One number serves as area, name handle and identifier. It is a street row, or a city or
    // state area after a search of type 1 or 2; GetRawName and GetNameTexts accept all of these.
    result->area = result->rawName = result->id = m_rows[m_at];
    return 0;
  }
  int32_t Count(int32_t cap) override {
    if (!IsReady()) return kWrongMode;
    // Never negative and not above the cap: 12 results with a cap of 5 give 5, and a cap of -1
    // gives 0.
    return std::min(static_cast<int32_t>(m_rows.size()), std::max(cap, 0));
  }
  int32_t GetRawName(int32_t handle, char* out) override {
    std::string raw;
    if (!IsReady()) return kWrongMode;
    // City and state identifiers are tried first; what is left is read as a street row.
    if (!AreaRaw(handle, &raw) && !m_db->ReadName(handle, &raw)) return kNotReady;
    Copy(out, raw);
    return 0;
  }
  // Prefix, base name, type and the full text; a city's type is its state.
  // An address gives its region, city, fourth text and postcode.
  int32_t GetNameTexts(int32_t id, char* t1, char* t2, char* t3, char* t4) override {
    std::string raw;
    if (!IsReady()) return kWrongMode;
    // Handled before the names, because an address area carries a street row whose address texts
    // are wanted here, not its street name.
    if (AreaKind(id) == kAddressArea) return AddressTexts(AreaIndex(id), t1, t2, t3, t4);
    if (!AreaRaw(id, &raw) && !m_db->ReadName(id, &raw)) return kNotReady;
    const NameParts p = Split(raw);
    Copy(t1, p.prefix);
    Copy(t2, p.base);
    Copy(t3, p.type);
    Copy(t4, p.Full());
    return 0;
  }
  int32_t GetStreetRawName(int32_t area, char* out) override {
    std::string raw;
    if (!IsReady()) return kWrongMode;
    if (!m_db->IsStreet(area) || !m_db->ReadName(area, &raw)) return kNotReady;
    Copy(out, raw);
    return 0;
  }
  int32_t GetPostalRange(int32_t area, char* lowest, char* highest) override {
    std::string low, high;
    if (!IsReady()) return kWrongMode;
    if (!m_db->PostalRange(area, &low, &high)) return kNotReady;
    Copy(lowest, low);
    Copy(highest, high);
    return 0;
  }
  // Each side's zip/city texts of the street's address range record, as the
  // address takes them: city, postcode, region (the row's fourth text) and
  // the row's third text.
  int32_t GetAddressRange(int32_t area, kxAddressRangeTexts_t* out) override {
    if (!IsReady()) return kWrongMode;
    if (out == nullptr) return kNoArgument;
    kxAddressRangeRecord_t record;
    if (!m_db->HasAddresses() || !m_db->IsStreet(area) ||
        m_db->reader->GetAddressRanges(area, &record) != 0)
      return kNotReady;
    *out = kxAddressRangeTexts_t();
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < 4; ++i) {
        // A record holds twelve texts, six per side, and this picks four of them in output order:
        // city, postcode, region, third text. For the second side and i = 0 the index is 1 * 6 + 2
        // = 8.
        static constexpr int kOrder[4] = {2, 3, 5, 4};
        Copy(out->texts[side][i], record.texts[side * 6 + kOrder[i]]);
      }
    return 0;
  }
  // 1 when only the second side's ranges hold the number, 0 when the
  // first side's (or a range without sides) does, -1 when none does.
  int32_t SideOf(int32_t area, const char* number) override {
    if (!m_db->HasAddresses() || !m_db->IsStreet(area)) return -1;
    // The ranges of a street may be spread over the rows of its group, so the question goes to the
    // group's first row, as in LocateHouse.
    switch (m_db->reader->GetSideParity(m_db->GroupStart(area), number)) {
      case 0: return -1;
      case 1: return 1;
      default: return 0;
    }
  }
  // 0 when a range of the street holds the number, 2 with the nearest
  // position the street offers.
  int32_t LookupAddress(int32_t area, const char* number, double* lon, double* lat) override {
    if (!IsReady()) return kWrongMode;
    if (lon == nullptr || lat == nullptr) return kNoArgument;
    bool exact = false;
    if (!LocateHouse(m_db, area, number, lon, lat, nullptr, &exact)) return kNotReady;
    // Note that the codes run the other way in the browser's LookupExact, where 2 is exact and 0
    // the nearest position.
    return exact ? 0 : 2;
  }

 private:
  // Does not read the lists itself. Until HasAddresses has run they are empty and the result is
  // false, but the searches that hand out city and state identifiers have run it by then.
  bool AreaRaw(int32_t id, std::string* raw) const {
    const int32_t i = AreaIndex(id);
    if (AreaKind(id) == kCityArea && i < static_cast<int32_t>(m_db->cities.size())) {
      *raw = m_db->CityRaw(i);
      return true;
    }
    if (AreaKind(id) == kStateArea && i < static_cast<int32_t>(m_db->states.size())) {
      *raw = m_db->states[static_cast<size_t>(i)];
      return true;
    }
    return false;
  }
  int32_t AddressTexts(int32_t row, char* t1, char* t2, char* t3, char* t4) {
    if (!m_db->HasAddresses() || !m_db->IsStreet(row)) return kNotReady;
    // HasAddresses and IsStreet above are what makes StreetZip and the reader usable here. The
    // outputs are filled only once the texts have been read, in the order region, city, third
    // text, postcode.
    const int32_t zip = m_db->StreetZip(row);
    char fourth[KX_TEXT_SIZE] = {}, main[KX_TEXT_SIZE] = {}, alternate[KX_TEXT_SIZE] = {},
         second[KX_TEXT_SIZE] = {};
    if (zip < 1 || m_db->reader->GetPlaceTexts(zip, fourth, main, alternate, second) != 0)
      return kNotReady;
    Copy(t1, fourth);
    Copy(t2, main);
    Copy(t3, alternate);
    Copy(t4, second);
    return 0;
  }
  // States (type 1) or cities (type 2): those the last Find's text begins,
  // the area a position names (a state's cities), or a road's (mode 2).
  int32_t BeginAreas(int32_t type, int32_t position, int32_t mode, int32_t key) {
    // Works in two steps: it first chooses the cities to look at, then filters them by the area
    // and the Find text. The results go to m_rows as area identifiers.
    if (!m_db->HasAddresses()) return kNotReady;
    if (position < 0) return kNotReady;
    std::vector<int32_t> cities;
    if (mode == 2) {
      // Mode 2 starts from the cities of the road named by the key. CityRowsOfRoad gives rows that
      // have a city, so no -1 gets into the list.
      for (int32_t row : m_db->CityRowsOfRoad(key)) cities.push_back(m_db->CityOfStreet(row));
    } else {
      for (size_t c = 0; c < m_db->cities.size(); ++c) cities.push_back(static_cast<int32_t>(c));
    }
    const int32_t area = AreaKind(position), index = AreaIndex(position);
    std::vector<std::string> states;
    for (int32_t c : cities) {
      const Database::City& city = m_db->cities[static_cast<size_t>(c)];
      if (area == kCityArea && c != index) continue;
      if (area == kStateArea && (index >= static_cast<int32_t>(m_db->states.size()) ||
                                 city.state != m_db->states[static_cast<size_t>(index)]))
        continue;
      // The text of the last Find counts only if the position names no area. When a state was
      // chosen, its cities are listed whatever was typed.
      if (area != kCityArea && area != kStateArea && type == 2 &&
          !m_db->Matches(city.name, m_findText.c_str(), m_findWords))
        continue;
      if (type == 2) {
        // For type 2 the city itself is the result. For type 1 its state is noted once, and cities
        // without a state add nothing.
        m_rows.push_back(kCityArea | c);
      } else if (!city.state.empty() &&
                 std::find(states.begin(), states.end(), city.state) == states.end()) {
        states.push_back(city.state);
      }
    }
    // Runs over the database's own state list, not over the ones just noted, because the index in
    // that list is what the identifier must carry. It also puts the results in that list's order.
    for (size_t i = 0; type == 1 && i < m_db->states.size(); ++i) {
      const std::string& state = m_db->states[i];
      if (std::find(states.begin(), states.end(), state) == states.end()) continue;
      if (area != kCityArea && area != kStateArea &&
          !m_db->Matches(state, m_findText.c_str(), m_findWords))
        continue;
      m_rows.push_back(kStateArea | static_cast<int32_t>(i));
    }
    return 0;
  }
  // The streets of a city or state whose names begin with the text, one
  // row (the first) per name and city.
  int32_t BeginStreetsOf(int32_t area, const char* text) {
    if (!m_db->HasAddresses()) return kNotReady;
    const int32_t index = AreaIndex(area);
    // Looks at all streets, and CityOfStreet reads a link the first time it is needed. The first
    // such search on a large map does most of that work, and later ones use the cache.
    for (int32_t row = 1; row <= m_db->streets->RowCount(); ++row) {
      const int32_t city = m_db->CityOfStreet(row);
      if (city < 0) continue;
      const Database::City& c = m_db->cities[static_cast<size_t>(city)];
      if (AreaKind(area) == kCityArea ? city != index
                                      : index >= static_cast<int32_t>(m_db->states.size()) ||
                                            c.state != m_db->states[static_cast<size_t>(index)])
        continue;
      std::string raw;
      // Rows that are not the start of their group are left out: of rows 10 and 11 with one name
      // and one city only 10 is listed. The text is compared with the base name, so a prefix in
      // the stored name does not hide the street.
      if (m_db->GroupStart(row) != row || !m_db->ReadName(row, &raw) ||
          !m_db->Matches(Split(raw).base, text, false))
        continue;
      m_rows.push_back(row);
    }
    return 0;
  }

  Database* m_db;
  EngineNameIndex m_index;
  EngineBrowser m_browser;
  std::vector<int32_t> m_rows;
  int32_t m_at = -1;
  // Set by Find and read by the next city or state search; Begin does not clear it.
  std::string m_findText;
  bool m_findWords = false;
};

EngineNameIndex::~EngineNameIndex() = default;

// Turns an identifier of the merged index into one database's word search and the plain row in it:
// 0x01000007 gives the search of database 1 and area 7. The search belongs to this index and lives
// as long as it does.
int32_t EngineNameIndex::MapArea(int32_t area, kxCDbWordSearch** search, int32_t* dbArea) {
  if (search == nullptr || dbArea == nullptr) return kNoArgument;
  Database* d = Of(area);
  if (d == nullptr) return kNotReady;
  const size_t i = static_cast<size_t>(area >> kRowBits);
  if (m_searches.size() < m_dbs.size()) m_searches.resize(m_dbs.size());
  if (!m_searches[i]) m_searches[i] = std::make_unique<EngineWordSearch>(d);
  *search = m_searches[i].get();
  *dbArea = area & kRowMask;
  return 0;
}

// The group searches of one database: its search list's categories.
// A hit of a search over several databases, and the order the merged list
// takes: nearest first (ties keep database order), cut to the maximum.
struct DatabaseHit {
  int32_t metres, database, row;
};

// Hits at 300, 100 and 200 metres with a maximum of 2 leave 100 and 200. The cut has to follow the
// sort, or near hits of a later database would be lost. A maximum of 0 or below keeps all.
void OrderHits(std::vector<DatabaseHit>* hits, bool byDistance, int32_t maximum) {
  if (byDistance)
    std::stable_sort(hits->begin(), hits->end(), [](const DatabaseHit& a, const DatabaseHit& b) {
      return a.metres < b.metres;
    });
  if (maximum > 0 && hits->size() > static_cast<size_t>(maximum))
    hits->resize(static_cast<size_t>(maximum));
}

class EngineGroups : public kxCDbSearch {
 public:
  // Each object has its own engine search, so the group chosen and the results are not shared with
  // other searches on the same database.
  explicit EngineGroups(Database* db) : m_search(db->search) {}
  bool IsReady() const override { return m_search.IsReady(); }
  int32_t GetGroupCount() override { return IsReady() ? m_search.GetCategoryCount() : 0; }
  int32_t GetGroupName(int32_t group, char* name) override {
    const char* n = IsReady() ? m_search.GetCategoryName(group) : nullptr;
    if (n == nullptr) return kNotReady;
    Copy(name, n);
    return 0;
  }
  bool IsHidden(int32_t) override { return false; }
  int32_t SelectGroup(int32_t group) override {
    if (!IsReady() || group < 0 || group >= m_search.GetCategoryCount()) return kNotReady;
    return static_cast<int32_t>(m_search.SelectCategory(group));
  }
  int32_t GetMemberCount() override { return m_search.GetRowCount(); }
  int32_t BeginByName(const char* text, uint32_t options) override {
    const char* t = text != nullptr ? text : "";
    // The count belongs to the last search by name; it is cleared before the new one so that a
    // failed search reports 0.
    m_byNameCount = 0;
    uint32_t s = m_search.SearchByName(t, options);
    if (s != kxsearch::kxSearchOk) return static_cast<int32_t>(s);
    // The search counts only searches near a position: step once through
    // the names, then begin again so that reading starts at the first.
    kxsearch::kxCSearchResult* r = nullptr;
    // Cursor 3 goes to the first result and 1 to the next. The loop ends with the reading place
    // behind the last result, which is why the search is run again below.
    for (int32_t cursor = 3; m_search.GetResult(cursor, &r) == kxsearch::kxSearchOk; cursor = 1)
      ++m_byNameCount;
    s = m_search.SearchByName(t, options);
    return static_cast<int32_t>(s);
  }
  int32_t BeginNear(double lon, double lat, int32_t maximum, float radius, uint32_t options,
                    const char* text) override {
    m_byNameCount = 0;
    // Stored because Fill measures the distance of each result from here when the result is read,
    // not when the search runs.
    m_centre = {lon, lat};
    return static_cast<int32_t>(m_search.SearchNear(m_centre, maximum, radius, options, text));
  }
  // A search near a position is counted by the engine; one by name has the count taken in
  // BeginByName.
  int32_t GetCount() override { return Near() ? m_search.GetResultCount() : m_byNameCount; }
  int32_t Next(int32_t cursor, kxSearchResult_t* result, int32_t* databaseIndex) override {
    if (result == nullptr) return kNoArgument;
    kxsearch::kxCSearchResult* r = nullptr;
    const uint32_t s = m_search.GetResult(cursor, &r);
    // A good code without a result is reported as the end, so a caller never sees success with
    // nothing filled in.
    if (s != kxsearch::kxSearchOk || r == nullptr)
      return static_cast<int32_t>(s ? s : KX_SEARCH_END);
    if (databaseIndex != nullptr) *databaseIndex = 0;
    Fill(r, result);
    return 0;
  }
  int32_t GetResultById(int32_t, int32_t id, kxSearchResult_t* result) override {
    kxsearch::kxCSearchResult* r = nullptr;
    if (result == nullptr) return kNoArgument;
    const uint32_t s = m_search.GetResultById(id, &r);
    if (s != kxsearch::kxSearchOk || r == nullptr) return kNotReady;
    Fill(r, result);
    return 0;
  }
  int32_t GetAttributes(int32_t, int32_t id,
                        std::vector<std::pair<std::string, std::string>>* out) override {
    kxsearch::kxCSearchResult* r = nullptr;
    if (out == nullptr) return kNoArgument;
    if (m_search.GetResultById(id, &r) != kxsearch::kxSearchOk || r == nullptr) return kNotReady;
    out->clear();
    for (int32_t i = 0; i < r->GetAttributeCount(); ++i) {
      const char* value = r->GetAttributeValue(i);
      // Attributes without a value are left out, so the list can be shorter than the attribute
      // count.
      if (value != nullptr && value[0] != 0) out->emplace_back(r->GetAttributeName(i), value);
    }
    return 0;
  }

 private:
  void Fill(kxsearch::kxCSearchResult* r, kxSearchResult_t* out) {
    *out = kxSearchResult_t();
    Copy(out->m_szName, r->GetName());
    out->m_nId = r->GetRow();
    // Metres from the centre of a search near a position.
    const float km = Near() ? r->GetDistance(&m_centre, -1, nullptr) : 0.0f;
    // Kilometres become whole metres, cut and not rounded: 1.5 km gives 1500. A negative distance
    // or one of kxNoDistance and above gives 0, as does a search by name.
    out->m_nDistance = km >= 0 && km < kxsearch::kxNoDistance ? static_cast<int32_t>(km * 1000) : 0;
    kxDblPoint_t p{0, 0};
    if (r->GetOccurrenceCount() > 0 && r->GetPosition(&p, -1) == kxsearch::kxSearchOk) {
      out->m_dLon = p.x;
      out->m_dLat = -p.y;
    }
  }
  // The last search was near a position.
  bool Near() const { return m_search.Impl() != nullptr && m_search.Impl()->State() == 2; }
  kxsearch::kxCDbSearch m_search;
  kxDblPoint_t m_centre{0, 0};  // of the last search near a position
  int32_t m_byNameCount = 0;
};

// The group searches of every database of a map image: the groups of the
// first database, each selected in every database by its name; results of
// a search near a position merge by distance.
class EngineImageGroups : public kxCDbSearch {
 public:
  // One flag per database says whether the chosen group exists there. All start as false, so a
  // search before SelectGroup fails.
  explicit EngineImageGroups(std::vector<std::unique_ptr<EngineGroups>> groups)
      : m_groups(std::move(groups)), m_selected(m_groups.size(), false) {}
  bool IsReady() const override { return !m_groups.empty() && m_groups.front()->IsReady(); }
  int32_t GetGroupCount() override { return IsReady() ? m_groups.front()->GetGroupCount() : 0; }
  int32_t GetGroupName(int32_t group, char* name) override {
    return IsReady() ? m_groups.front()->GetGroupName(group, name) : kNotReady;
  }
  bool IsHidden(int32_t group) override { return IsReady() && m_groups.front()->IsHidden(group); }
  int32_t SelectGroup(int32_t group) override {
    // The old hits belong to the group chosen before and their rows mean nothing in the new one.
    m_hits.clear();
    m_at = -1;
    char want[KX_TEXT_SIZE];
    if (!IsReady() || GetGroupName(group, want) != 0) return kNotReady;
    for (size_t i = 0; i < m_groups.size(); ++i) {
      EngineGroups& g = *m_groups[i];
      m_selected[i] = false;
      char name[KX_TEXT_SIZE];
      // Groups are matched by name, as the same group may have another number in another database.
      // A database without it stays unselected and is left out of counts and searches.
      for (int32_t k = 0; g.IsReady() && k < g.GetGroupCount(); ++k) {
        if (g.GetGroupName(k, name) == 0 && std::strcmp(name, want) == 0) {
          m_selected[i] = g.SelectGroup(k) == 0;
          break;
        }
      }
    }
    // The caller chose the group from the first database's list, so that one must accept it; the
    // others may fail.
    return m_selected.front() ? 0 : kNotReady;
  }
  int32_t GetMemberCount() override {
    int32_t n = 0;
    for (size_t i = 0; i < m_groups.size(); ++i)
      if (m_selected[i]) n += m_groups[i]->GetMemberCount();
    return n;
  }
  int32_t BeginByName(const char* text, uint32_t options) override {
    // No maximum and no sorting by distance: the hits stay in the order of the databases.
    return Run(false, -1, [&](EngineGroups& g) { return g.BeginByName(text, options); });
  }
  int32_t BeginNear(double lon, double lat, int32_t maximum, float radius, uint32_t options,
                    const char* text) override {
    // Each database is asked for the full maximum, since the nearest hits may all lie in a single
    // one. The merged list is cut to the maximum afterwards.
    return Run(true, maximum, [&](EngineGroups& g) {
      return g.BeginNear(lon, lat, maximum, radius, options, text);
    });
  }
  int32_t GetCount() override { return static_cast<int32_t>(m_hits.size()); }
  int32_t Next(int32_t cursor, kxSearchResult_t* result, int32_t* databaseIndex) override {
    if (result == nullptr) return kNoArgument;
    if (!kxPlaceListMove(&m_at, static_cast<int32_t>(m_hits.size()), cursor)) return kEnd;
    const Hit& h = m_hits[static_cast<size_t>(m_at)];
    // The hit list keeps just distance, database and row. The rest of the result is read again
    // from its database at this point.
    if (m_groups[static_cast<size_t>(h.database)]->GetResultById(0, h.row, result) != 0)
      return kNotReady;
    // Restores the distance found during the search, the one the list was sorted by.
    result->m_nDistance = h.metres;
    if (databaseIndex != nullptr) *databaseIndex = h.database;
    return 0;
  }
  int32_t GetResultById(int32_t databaseIndex, int32_t id, kxSearchResult_t* result) override {
    EngineGroups* g = Of(databaseIndex);
    return g != nullptr ? g->GetResultById(0, id, result) : kNotReady;
  }
  int32_t GetAttributes(int32_t databaseIndex, int32_t id,
                        std::vector<std::pair<std::string, std::string>>* out) override {
    EngineGroups* g = Of(databaseIndex);
    return g != nullptr ? g->GetAttributes(0, id, out) : kNotReady;
  }

 private:
  using Hit = DatabaseHit;
  EngineGroups* Of(int32_t databaseIndex) {
    // An unselected database gives null as well: its search has no group in which a row could be
    // looked up.
    return databaseIndex >= 0 && databaseIndex < static_cast<int32_t>(m_groups.size()) &&
                   m_selected[static_cast<size_t>(databaseIndex)]
               ? m_groups[static_cast<size_t>(databaseIndex)].get()
               : nullptr;
  }
  template <typename Begin>
  int32_t Run(bool byDistance, int32_t maximum, Begin begin) {
    m_hits.clear();
    m_at = -1;
    if (!IsReady() || !m_selected.front()) return kNotReady;
    for (size_t i = 0; i < m_groups.size(); ++i) {
      // A database that is unselected or whose search fails is passed over and does not stop the
      // others; the call succeeds even when no hits come together.
      if (!m_selected[i] || begin(*m_groups[i]) != 0) continue;
      kxSearchResult_t r;
      for (int32_t cursor = 3; m_groups[i]->Next(cursor, &r, nullptr) == 0; cursor = 1)
        m_hits.push_back({r.m_nDistance, static_cast<int32_t>(i), r.m_nId});
    }
    OrderHits(&m_hits, byDistance, maximum);
    return 0;
  }
  // Must stay in front of m_selected, which takes its size from this list when the object is
  // built.
  std::vector<std::unique_ptr<EngineGroups>> m_groups;
  std::vector<bool> m_selected;
  std::vector<Hit> m_hits;
  int32_t m_at = -1;
};

// A media item of a point of interest, read through the engine's media
// stream of the item.
class EngineMediaItem : public kxIMediaItem {
 public:
  EngineMediaItem(std::shared_ptr<kxsearch::kxCMediaList> list, int32_t index)
      : m_list(std::move(list)), m_index(index) {
    const char* n = m_list->GetItemName(index);
    const char* t = m_list->GetItemText(index);
    m_name = n != nullptr ? n : "";
    m_text = t != nullptr ? t : "";
    // The stream is opened once here just to learn the size and is closed again. An item that
    // cannot be opened keeps the length 0.
    std::unique_ptr<kxsearch::kxCMediaStream> s(m_list->OpenItem(index));
    if (s && s->Open()) {
      // Sizes beyond the signed range are reported as INT32_MAX.
      m_length = static_cast<int32_t>(std::min<uint32_t>(s->GetSize(), INT32_MAX));
      s->Close();
    }
  }
  const char* GetTypeName() const override { return m_name.c_str(); }
  const char* GetText() const override { return m_text.c_str(); }
  int32_t GetLength() const override { return m_length; }
  int32_t Open() override {
    // Each Open makes a new stream, so reading starts over. If it fails, no stream is kept and
    // Read returns 0.
    m_stream.reset(m_list->OpenItem(m_index));
    if (m_stream && m_stream->Open()) return 0;
    m_stream.reset();
    return kNotReady;
  }
  int32_t Read(void* buffer, int32_t length) override {
    // An item that is not open, a null buffer and a length of 0 or below all read 0 bytes, the
    // same as an error of the stream.
    if (!m_stream || buffer == nullptr || length <= 0) return 0;
    const int32_t n = m_stream->Read(buffer, length);
    return n > 0 ? n : 0;
  }
  void Close() override {
    if (m_stream) m_stream->Close();
    m_stream.reset();
  }

 private:
  // Shared between the items of one point of interest, so the list lives until the last of them is
  // gone.
  std::shared_ptr<kxsearch::kxCMediaList> m_list;
  int32_t m_index;
  std::string m_name, m_text;
  int32_t m_length = 0;
  std::unique_ptr<kxsearch::kxCMediaStream> m_stream;
};

// A route filter as the callers hand it: int32, int16 category, int16
// subcategory and a 46-byte name in 56 bytes.
constexpr size_t kFilterBytes = 56;

// Progress of a search near a position as the callers take it.
struct ProgressRelay {
  kxCDbGroupSearch::Progress progress;
  void* context;
  double radiusKm;
  static bool Report(int32_t count, double coveredKm, void* user) {
    auto* r = static_cast<ProgressRelay*>(user);
    // The covered distance as a share of the radius, at most 1: 5 km of 20 km gives 0.25. Without
    // a radius it is reported as complete, which also avoids a division by zero.
    const double done = r->radiusKm > 0 ? std::min(1.0, coveredKm / r->radiusKm) : 1.0;
    return r->progress(count, done, r->context) != 0;
  }
};

// The point-of-interest search of one database: the categories of its
// first group entry (a record-set place table).
class EnginePoiSearch : public kxCDbGroupSearch {
 public:
  EnginePoiSearch(Database* db, kxsearch::kxISearchMapCollection* maps, int32_t number)
      : m_db(db), m_search(db->search, maps), m_number(number) {}
  bool IsReady() const override { return m_search.IsReady() && m_search.Impl()->IsGroupReady(); }
  int32_t GetEntryCount(int32_t category) override {
    // A category of -1 asks for the number of categories; the methods below use GetEntryCount(-1)
    // as their upper bound.
    return IsReady() ? m_search.GetSubcategoryCount(category) : 0;
  }
  // A subcategory without a code of its own gives its category's.
  int32_t GetEntryCode(int32_t category, int32_t subcategory, uint16_t* code) override {
    if (!IsReady() || code == nullptr || category < 0 || category >= GetEntryCount(-1))
      return kNotReady;
    kxsearch::kxISearchTable* t = m_search.Impl()->Table();
    // Starts with the category's code and replaces it when the subcategory exists and has a code
    // other than 255. A subcategory of -1 therefore gives the category's code.
    uint8_t c = t->CategoryCode(category);
    if (subcategory >= 0 && subcategory < t->SubcategoryCount(category) &&
        t->SubcategoryCode(category, subcategory) != 255)
      c = t->SubcategoryCode(category, subcategory);
    *code = c;
    return 0;
  }
  int32_t GetEntryName(int32_t category, int32_t subcategory, char* name) override {
    if (name == nullptr) return kNoArgument;
    // Emptied before the checks, so that a failed call leaves an empty text and not old contents.
    name[0] = 0;
    if (!IsReady() || category < 0 || category >= GetEntryCount(-1) ||
        subcategory >= GetEntryCount(category))
      return kNotReady;
    return static_cast<int32_t>(m_search.GetCategoryName(name, category, subcategory));
  }
  int32_t BeginNear(double lon, double lat, int32_t category, int32_t subcategory, int32_t maximum,
                    float radius, uint32_t options, const char* text) override {
    return BeginNearWithProgress(lon, lat, category, subcategory, maximum, radius, options, text,
                                 nullptr, nullptr);
  }
  int32_t BeginNearWithProgress(double lon, double lat, int32_t category, int32_t subcategory,
                                int32_t maximum, float radius, uint32_t options, const char* text,
                                Progress progress, void* context) override {
    m_byName = false;
    m_near = true;
    m_centre = {lon, lat};
    if (!IsReady()) return kNotReady;
    // Report calls the progress function without testing it, so it is passed to the search only
    // when the caller gave one.
    ProgressRelay relay{progress, context, radius};
    return static_cast<int32_t>(
        m_search.SearchNear({lon, lat}, category, subcategory, maximum, radius, options, text,
                            progress != nullptr ? &ProgressRelay::Report : nullptr, &relay));
  }
  int32_t BeginByName(int32_t category, int32_t subcategory, const char* text,
                      uint32_t options) override {
    // Stays false until the names have been counted and the search has started again, so after a
    // failure GetCount does not take the count by name.
    m_byName = false;
    m_near = false;
    m_byNameCount = 0;
    if (!IsReady()) return kNotReady;
    const char* t = text != nullptr ? text : "";
    uint32_t s = m_search.SearchByName(category, subcategory, t, options);
    if (s != kxsearch::kxSearchOk) return static_cast<int32_t>(s);
    // The engine counts only searches near a position: step once through
    // the names, then begin again so that reading starts at the first.
    kxsearch::kxCGroupSearchResult* r = nullptr;
    // The same stepping as in EngineGroups: first result, then next until the end, which leaves
    // the search behind its last result.
    for (int32_t cursor = 3; m_search.GetResult(cursor, &r) == kxsearch::kxSearchOk; cursor = 1)
      ++m_byNameCount;
    s = m_search.SearchByName(category, subcategory, t, options);
    m_byName = s == kxsearch::kxSearchOk;
    return static_cast<int32_t>(s);
  }
  int32_t GetCountByName(int32_t category, int32_t, const char* text) override {
    // -1 marks a search that is not ready or a category out of range, as opposed to 0 for no
    // match. The count covers the whole category; the subcategory is not used.
    if (!IsReady() || category < -1 || category >= GetEntryCount(-1)) return -1;
    return m_search.CountNameMatches(category, text != nullptr ? text : "", true);
  }
  int32_t GetEntryPOICount(int32_t category, int32_t subcategory) override {
    return IsReady() ? m_search.GetPoiCount(category, subcategory) : 0;
  }
  int32_t BeginAlongRoute(const kxAlongRouteParams_t& p) override {
    m_byName = false;
    if (!IsReady() || p.filterCount <= 0 || p.filters == nullptr) return kNotReady;
    std::vector<kxsearch::kxRouteFilter_t> filters(static_cast<size_t>(p.filterCount));
    const auto* bytes = static_cast<const uint8_t*>(p.filters);
    for (size_t i = 0; i < filters.size(); ++i) {
      // Filter 2 starts at byte 112. The first 32-bit word of an entry is skipped; the category is
      // at 4, the subcategory at 6 and the name at 8. Reading by bytes makes no demand on the
      // alignment of the caller's buffer.
      const uint8_t* e = bytes + i * kFilterBytes;
      filters[i].category = static_cast<int16_t>(ce::get_le16(e + 4));
      filters[i].subcategory = static_cast<int16_t>(ce::get_le16(e + 6));
      std::memcpy(filters[i].name, e + 8, KX_TEXT_SIZE);
      // The caller's name may fill the field without a terminator, so one is set here.
      filters[i].name[KX_TEXT_SIZE - 1] = 0;
    }
    kxsearch::kxRouteSearch_t q;
    q.path = p.route;
    q.startElement = p.elementIndex;
    q.position = {p.lon, p.lat};
    // The distance of a result along the route is measured from this position, just as after
    // BeginNear.
    m_centre = q.position;
    m_near = true;
    q.filterCount = p.filterCount;
    q.filters = filters.data();
    q.maximum = p.maximum;
    q.ahead = p.stretch;
    q.width = p.around;
    return static_cast<int32_t>(m_search.SearchAlongRoute(&q));
  }
  int32_t GetCount() override {
    if (!IsReady()) return 0;
    return m_byName ? m_byNameCount : m_search.GetResultCount();
  }
  int32_t GetResult(int32_t cursor, kxSearchResult_t* result) override {
    if (result == nullptr) return kNoArgument;
    if (!IsReady()) return kNotReady;
    kxsearch::kxCGroupSearchResult* r = nullptr;
    const uint32_t s = m_search.GetResult(cursor, &r);
    if (s != kxsearch::kxSearchOk || r == nullptr) return static_cast<int32_t>(s ? s : kEnd);
    // After a search by name the distance is 0; after a search near a position or along a route it
    // is measured from m_centre.
    Fill(r, !m_byName, result);
    return 0;
  }
  int32_t GetResultById(int32_t id, kxSearchResult_t* result) override {
    kxsearch::kxCGroupSearchResult* r = nullptr;
    if (result == nullptr) return kNoArgument;
    if (!IsReady() || m_search.GetResultById(id, &r) != kxsearch::kxSearchOk || r == nullptr)
      return kNotReady;
    // A hit of a search over several databases is read back by its id:
    // it measures from the centre of the last search near a position as
    // the search's own reading does.
    Fill(r, m_near, result);
    return 0;
  }
  int32_t GetSearchNumber() const override { return m_number; }

  // The attributes, address texts and media of a point of interest; the
  // media items live until the next call.
  int32_t Details(int32_t id, kxPoiDetails_t* out) {
    kxsearch::kxCGroupSearchResult* r = nullptr;
    if (out == nullptr) return kNoArgument;
    *out = kxPoiDetails_t();
    // Destroys the items of the previous call, so pointers taken from its media list must no
    // longer be used.
    m_media.clear();
    if (!IsReady() || m_search.GetResultById(id, &r) != kxsearch::kxSearchOk || r == nullptr)
      return kNotReady;
    for (int32_t i = 0; i < r->GetAttributeCount(); ++i) {
      const char* value = r->GetAttributeValue(i);
      const char* name = r->GetAttributeName(i);
      // An attribute without a name keeps its value under an empty name, while one without a value
      // is dropped.
      if (value != nullptr && value[0] != 0) out->attributes.emplace_back(name ? name : "", value);
    }
    kxsearch::kxAddress_t address;
    if (r->GetAddress(&address, 0) == kxsearch::kxSearchOk)
      for (int i = 0; i < 6; ++i) out->addressTexts[i] = address.text[i];
    // Null when the result has no media, and the loop below then does not run.
    std::shared_ptr<kxsearch::kxCMediaList> list(r->HasMedia() ? r->GetMedia() : nullptr);
    for (int32_t i = 0; list && i < list->GetItemCount(); ++i) {
      m_media.push_back(std::make_unique<EngineMediaItem>(list, i));
      // The caller gets plain pointers and does not own them. They stay good while m_media grows,
      // because the items are held through unique_ptr and do not move.
      out->media.push_back(m_media.back().get());
    }
    return 0;
  }
  // A result's distance (metres) from the centre of the last search near a
  // position; -1 when it has none.
  int32_t DistanceOf(kxsearch::kxCGroupSearchResult* r) {
    const float km = r->GetDistance(&m_centre, -1, nullptr);
    return km >= 0 && km < kxsearch::kxNoDistance ? static_cast<int32_t>(km * 1000) : -1;
  }
  Database* Db() const { return m_db; }

 private:
  void Fill(kxsearch::kxCGroupSearchResult* r, bool near, kxSearchResult_t* out) {
    *out = kxSearchResult_t();
    Copy(out->m_szName, r->GetName());
    out->m_nId = r->GetRow();
    // DistanceOf tells a missing distance (-1) from one of 0 metres; the result record has no such
    // value, so both come out as 0.
    const int32_t d = near ? DistanceOf(r) : -1;
    out->m_nDistance = d >= 0 ? d : 0;
    int32_t category = r->GetCategory(), subcategory = r->GetSubcategory();
    // A row result of this type carries codes while callers expect indices, so they are looked up
    // in the table. If the category code is not listed, the values taken from the result above
    // remain.
    if (auto* row = dynamic_cast<kxsearch::kxCDbSearchResult*>(r))
      IndicesOf(row->Entry().category, row->Entry().subcategory, &category, &subcategory);
    out->m_nCategory = static_cast<int16_t>(category);
    out->m_nSubcategory = static_cast<int16_t>(subcategory);
    uint16_t code = 0;
    // The first code is the category's; the second is the subcategory's, or the category's again
    // when the subcategory has none of its own.
    if (GetEntryCode(out->m_nCategory, -1, &code) == 0) out->m_nCode1 = code;
    if (GetEntryCode(out->m_nCategory, out->m_nSubcategory, &code) == 0) out->m_nCode2 = code;
    kxDblPoint_t p{0, 0};
    if (r->GetOccurrenceCount() > 0 && r->GetPosition(&p, -1) == kxsearch::kxSearchOk) {
      out->m_dLon = p.x;
      out->m_dLat = -p.y;
    }
  }
  // The category and subcategory indices of a row's codes, where the
  // table lists them.
  void IndicesOf(uint8_t categoryCode, uint8_t subcategoryCode, int32_t* category,
                 int32_t* subcategory) {
    // With category codes 10 and 20, a row of code 20 gives category 1. The first category with
    // the code decides; its subcategory is -1 if the code is not listed, and the last index if it
    // is listed twice.
    kxsearch::kxISearchTable* t = m_search.Impl()->Table();
    for (int32_t c = 0; c < t->CategoryCount(); ++c) {
      if (t->CategoryCode(c) != categoryCode) continue;
      *category = c;
      *subcategory = -1;
      for (int32_t k = 0; k < t->SubcategoryCount(c); ++k)
        if (t->SubcategoryCode(c, k) == subcategoryCode) *subcategory = k;
      return;
    }
  }
  Database* m_db;
  kxsearch::kxCDbGroupSearch m_search;
  int32_t m_number;
  // The last search's centre (longitude, latitude): a result measures from it.
  kxDblPoint_t m_centre{0, 0};
  bool m_byName = false;
  // Read by GetResultById, so that hits kept by a search over several databases get their distance
  // from the right centre.
  bool m_near = false;  // the last search was near a position (or along the route)
  int32_t m_byNameCount = 0;
  std::vector<std::unique_ptr<EngineMediaItem>> m_media;
};

// One point-of-interest search per database of a map set; the categories
// are those of the first ready one, and results near a position merge by
// distance.
class EngineMultiPoiSearch : public kxCDbMultiGroupSearch {
 public:
  explicit EngineMultiPoiSearch(std::vector<std::unique_ptr<EnginePoiSearch>> searches)
      : m_searches(std::move(searches)) {}
  int32_t GetEntryCount(int32_t category) override {
    EnginePoiSearch* f = First();
    return f != nullptr ? f->GetEntryCount(category) : 0;
  }
  int32_t GetEntryName(int32_t category, int32_t subcategory, char* name) override {
    EnginePoiSearch* f = First();
    if (f == nullptr) {
      if (name != nullptr) name[0] = 0;
      return kNotReady;
    }
    return f->GetEntryName(category, subcategory, name);
  }
  int32_t GetEntryCode(int32_t category, int32_t subcategory, uint16_t* code) override {
    EnginePoiSearch* f = First();
    return f != nullptr ? f->GetEntryCode(category, subcategory, code) : kNotReady;
  }
  int32_t GetEntryPOICount(int32_t category, int32_t subcategory) override {
    int32_t n = 0;
    for (const auto& s : m_searches) n += s->GetEntryPOICount(category, subcategory);
    return n;
  }
  kxCDbGroupSearch* GetDatabaseSearch(int32_t index) override {
    // The search stays with this object. An index outside the list gives null.
    return index >= 0 && index < static_cast<int32_t>(m_searches.size())
               ? m_searches[static_cast<size_t>(index)].get()
               : nullptr;
  }
  int32_t BeginNear(double lon, double lat, int32_t category, int32_t subcategory, int32_t maximum,
                    float radius, uint32_t options, const char* nameFilter) override {
    return Run(category, subcategory, true, maximum,
               [&](EnginePoiSearch* s, int32_t c, int32_t sub) {
                 return s->BeginNear(lon, lat, c, sub, maximum, radius, options, nameFilter);
               });
  }
  // Runs a search in every ready database, with the category of the same
  // name as the first one's, and collects the hits (nearest first when
  // `byDistance`, else database by database), at most `maximum` (> 0).
  template <typename Begin>
  int32_t Run(int32_t category, int32_t subcategory, bool byDistance, int32_t maximum,
              Begin begin) {
    m_hits.clear();
    m_at = -1;
    EnginePoiSearch* f = First();
    if (f == nullptr) return kNotReady;
    for (size_t i = 0; i < m_searches.size(); ++i) {
      EnginePoiSearch* s = m_searches[i].get();
      // Set anew for each database, because SameEntry overwrites both with the numbers valid in
      // that database.
      int32_t c = category, sub = subcategory;
      // The first ready database defines the categories and needs no translation. A database that
      // is not ready, has no entry of that name or fails to search is skipped without ending the
      // run.
      if (!s->IsReady() || (s != f && !SameEntry(f, s, &c, &sub)) || begin(s, c, sub) != 0)
        continue;
      kxSearchResult_t r;
      // All results are read at once and reduced to distance, database and row. Later the list is
      // stepped through without touching the running searches, and a hit is read back by its row.
      for (int32_t cursor = 3; s->GetResult(cursor, &r) == 0; cursor = 1)
        m_hits.push_back({r.m_nDistance, static_cast<int32_t>(i), r.m_nId});
    }
    OrderHits(&m_hits, byDistance, maximum);
    return 0;
  }
  bool Ready() const { return First() != nullptr; }
  // Metres of the current hit from the search centre.
  int32_t CurrentMetres() const {
    return m_at >= 0 && m_at < static_cast<int32_t>(m_hits.size())
               ? m_hits[static_cast<size_t>(m_at)].metres
               : 0;
  }
  int32_t GetCount() override { return static_cast<int32_t>(m_hits.size()); }
  int32_t Next(int32_t cursor, kxCDbGroupSearch** search, int32_t* id,
               int32_t* databaseIndex) override {
    if (search == nullptr || id == nullptr || databaseIndex == nullptr) return kNoArgument;
    if (!kxPlaceListMove(&m_at, static_cast<int32_t>(m_hits.size()), cursor)) return kEnd;
    const Hit& h = m_hits[static_cast<size_t>(m_at)];
    *search = m_searches[static_cast<size_t>(h.database)].get();
    *id = h.row;
    *databaseIndex = h.database;
    return 0;
  }

 private:
  using Hit = DatabaseHit;
  EnginePoiSearch* First() const {
    for (const auto& s : m_searches)
      if (s->IsReady()) return s.get();
    return nullptr;
  }
  // The entry of `to` named as (category, subcategory) is named in `from`.
  static bool SameEntry(EnginePoiSearch* from, EnginePoiSearch* to, int32_t* category,
                        int32_t* subcategory) {
    // A negative category stands for all of them and means the same in each database, so there is
    // nothing to translate.
    if (*category < 0) return true;
    char want[KX_TEXT_SIZE], name[KX_TEXT_SIZE];
    if (from->GetEntryName(*category, -1, want) != 0) return false;
    for (int32_t c = 0; c < to->GetEntryCount(-1); ++c) {
      // If "Hotel" is category 3 in the first database and 5 here, the category becomes 5. The
      // first category of that name decides: when it lacks the wanted subcategory, no other
      // category is tried.
      if (to->GetEntryName(c, -1, name) != 0 || std::strcmp(name, want) != 0) continue;
      if (*subcategory < 0) {
        *category = c;
        return true;
      }
      char wantSub[KX_TEXT_SIZE];
      if (from->GetEntryName(*category, *subcategory, wantSub) != 0) return false;
      for (int32_t s = 0; s < to->GetEntryCount(c); ++s) {
        if (to->GetEntryName(c, s, name) == 0 && std::strcmp(name, wantSub) == 0) {
          *category = c;
          *subcategory = s;
          return true;
        }
      }
      return false;
    }
    return false;
  }
  std::vector<std::unique_ptr<EnginePoiSearch>> m_searches;
  std::vector<Hit> m_hits;
  int32_t m_at = -1;
};

// The point-of-interest searches of every database of a map set as one
// search: an identifier is (database index << 24 | row).
class EngineSetPoiSearch : public kxCDbGroupSearch {
 public:
  explicit EngineSetPoiSearch(std::vector<std::unique_ptr<EnginePoiSearch>> searches)
      : m_multi(std::move(searches)) {}
  bool IsReady() const override { return m_multi.Ready(); }
  int32_t GetEntryCount(int32_t category) override { return m_multi.GetEntryCount(category); }
  int32_t GetEntryCode(int32_t category, int32_t subcategory, uint16_t* code) override {
    return m_multi.GetEntryCode(category, subcategory, code);
  }
  int32_t GetEntryName(int32_t category, int32_t subcategory, char* name) override {
    return m_multi.GetEntryName(category, subcategory, name);
  }
  int32_t GetEntryPOICount(int32_t category, int32_t subcategory) override {
    return m_multi.GetEntryPOICount(category, subcategory);
  }
  int32_t BeginNear(double lon, double lat, int32_t category, int32_t subcategory, int32_t maximum,
                    float radius, uint32_t options, const char* text) override {
    return m_multi.BeginNear(lon, lat, category, subcategory, maximum, radius, options, text);
  }
  int32_t BeginByName(int32_t category, int32_t subcategory, const char* text,
                      uint32_t options) override {
    // No maximum and no distance order: the names come database by database.
    return m_multi.Run(category, subcategory, false, -1,
                       [&](EnginePoiSearch* s, int32_t c, int32_t sub) {
                         return s->BeginByName(c, sub, text, options);
                       });
  }
  int32_t BeginAlongRoute(const kxAlongRouteParams_t& p) override {
    if (p.filterCount <= 0) return kNotReady;
    // The categories are in the filters, so Run gets -1 for both and does no matching by name. The
    // hits are merged by distance and cut to the caller's maximum.
    return m_multi.Run(-1, -1, true, p.maximum,
                       [&](EnginePoiSearch* s, int32_t, int32_t) { return s->BeginAlongRoute(p); });
  }
  int32_t GetCount() override { return m_multi.GetCount(); }
  int32_t GetResult(int32_t cursor, kxSearchResult_t* result) override {
    if (result == nullptr) return kNoArgument;
    kxCDbGroupSearch* s = nullptr;
    int32_t id = -1, database = -1;
    const int32_t rc = m_multi.Next(cursor, &s, &id, &database);
    if (rc != 0) return rc;
    // The inner search fills in its own row and distance, and both are replaced below.
    if (s->GetResultById(id, result) != 0) return kNotReady;
    // Row 9 of database 2 goes out as 0x02000009. GetResultById and Details accept this number and
    // take it apart through Of.
    result->m_nId = database << kRowBits | id;
    result->m_nDistance = m_multi.CurrentMetres();
    return 0;
  }
  int32_t GetResultById(int32_t id, kxSearchResult_t* result) override {
    EnginePoiSearch* s = Of(id);
    if (result == nullptr) return kNoArgument;
    if (s == nullptr || s->GetResultById(id & kRowMask, result) != 0) return kNotReady;
    // The inner search wrote the bare row; the caller gets back the identifier it asked with.
    result->m_nId = id;
    return 0;
  }
  int32_t GetSearchNumber() const override { return 0; }
  int32_t Details(int32_t id, kxPoiDetails_t* out) {
    EnginePoiSearch* s = Of(id);
    return s != nullptr ? s->Details(id & kRowMask, out) : kNotReady;
  }

 private:
  EnginePoiSearch* Of(int32_t id) {
    // The static cast is right because m_multi is built from EnginePoiSearch objects alone.
    return id >= 0 ? static_cast<EnginePoiSearch*>(m_multi.GetDatabaseSearch(id >> kRowBits))
                   : nullptr;
  }
  EngineMultiPoiSearch m_multi;
};

// The shapes of the loaded maps' objects as the place records place house
// numbers on them: points in micro-degrees (kPointUnit), north positive.
class EngineGeometry : public kxIPlaceGeometry {
 public:
  explicit EngineGeometry(kxsearch::kxISearchMapCollection* maps) : m_maps(maps) {}
  bool PointAtFraction(const kxOccurrence_t& object, double fraction,
                       kxPlacePoint_t* out) override {
    std::vector<kxDblPoint_t> shape;
    if (out == nullptr || !Shape(object, &shape)) return false;
    // Lengths in degrees with the longitude shrunk by the latitude.
    const double k = std::cos(shape.front().y * 3.14159265358979323846 / 180);
    // At 60 degrees north a degree of longitude is half as long as one of latitude, so without the
    // factor pieces running east and west would count double there. The first point's latitude
    // serves for the whole shape.
    std::vector<double> lengths;
    double total = 0;
    for (size_t i = 1; i < shape.size(); ++i) {
      const double dx = (shape[i].x - shape[i - 1].x) * k, dy = shape[i].y - shape[i - 1].y;
      lengths.push_back(std::sqrt(dx * dx + dy * dy));
      total += lengths.back();
    }
    // Walks along the pieces until the wanted length fits. With pieces of 1 and 3 and a fraction
    // of 0.5, want is 2; the first piece takes 1, and the point lies a third of the way along the
    // second.
    double want = std::clamp(fraction, 0.0, 1.0) * total;
    size_t piece = 0;
    while (piece + 1 < lengths.size() && want > lengths[piece]) want -= lengths[piece++];
    // A piece of no length, or a shape of a single point, gives the piece's start. This avoids a
    // division by zero, and the min below keeps the end index inside the shape.
    const double t = lengths.empty() || lengths[piece] <= 0 ? 0 : want / lengths[piece];
    const kxDblPoint_t& a = shape[piece];
    const kxDblPoint_t& b = shape[std::min(piece + 1, shape.size() - 1)];
    Set(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, out);
    out->piece = static_cast<int32_t>(piece);
    return true;
  }
  bool FallbackPoint(const kxOccurrence_t& object, kxPlacePoint_t* out) override {
    std::vector<kxDblPoint_t> shape;
    if (out == nullptr || !Shape(object, &shape)) return false;
    // The first shape point stands for the object when no place along it can be worked out.
    Set(shape.front().x, shape.front().y, out);
    return true;
  }

 private:
  static void Set(double lon, double lat, kxPlacePoint_t* out) {
    // Rounds to the nearest micro-degree: 13.4 degrees become 13400000. Even 180 degrees give
    // 180000000, well inside 32 bits.
    out->x = static_cast<int32_t>(std::lround(lon / kPointUnit));
    out->y = static_cast<int32_t>(std::lround(lat / kPointUnit));
    out->valid = 1;
  }
  // The object's shape in degrees (x longitude, y latitude).
  bool Shape(const kxOccurrence_t& object, std::vector<kxDblPoint_t>* out) {
    // Takes the first database that can locate the object and has both a transform and a shape for
    // it; an object found without these does not end the walk.
    for (int32_t m = 0; m < m_maps->MapCount(); ++m) {
      kxsearch::kxISearchMap* map = m_maps->Map(m);
      for (int32_t i = 0; map != nullptr && i < map->DatabaseCount(); ++i) {
        kxsearch::kxISearchDatabase* db = map->Database(i);
        kxsearch::kxSearchObject_t o;
        kxsearch::kxISearchLayer* layer = nullptr;
        if (db == nullptr || !db->LocateOccurrence(object, &o, &layer) || layer == nullptr ||
            layer->Transform() == nullptr || o.shape.empty())
          continue;
        const kxUnitTransform_t& t = *layer->Transform();
        for (const kxIntPoint_t& p : o.shape)
          out->push_back({p.x * t.xScale + t.xOrigin, p.y * t.yScale + t.yOrigin});
        return true;
      }
    }
    return false;
  }
  kxsearch::kxISearchMapCollection* m_maps;
};

// The cross roads' view of one database: its street rows name map lines,
// whose pieces between shape points are the segments, and lines of the
// layer that share a shape point meet there. Lines are registered as
// features (segment feature = index + 1) the first time they are met.
class EngineNameSearch : public kxCDbNameSearch {
 public:
  explicit EngineNameSearch(Database* db) : m_db(db) {}
  bool IsReady() const override { return m_db->streets != nullptr && m_db->search != nullptr; }

  // Key: a street row and its city area: the rows of its name in that city.
  int32_t GetStreetRecords(const int32_t key[2], std::vector<int32_t>* records) override {
    // With a city the walk begins at the group's start; without one it goes back over all rows of
    // the name. In both cases the loop then runs to the last row of the name and takes those that
    // fit.
    if (!IsReady()) return kWrongMode;
    if (key == nullptr || records == nullptr) return kNoArgument;
    if (!m_db->IsStreet(key[0])) return kNotReady;
    records->clear();
    std::string name, other;
    m_db->ReadName(key[0], &name);
    const int32_t city = m_db->CityOfStreet(key[0]);
    int32_t row = city >= 0 ? m_db->GroupStart(key[0]) : key[0];
    if (city < 0)
      while (row > 1 && m_db->ReadName(row - 1, &other) && other == name) --row;
    for (; m_db->IsStreet(row) && m_db->ReadName(row, &other) && other == name; ++row)
      if (city < 0 || m_db->CityOfStreet(row) == city) records->push_back(row);
    return 0;
  }
  // A street row (the road key a cross road carries): the rows of its name
  // and city from there on.
  int32_t GetRecordsAt(int32_t position, std::vector<int32_t>* records) override {
    if (!IsReady()) return kWrongMode;
    if (records == nullptr) return kNoArgument;
    std::string name, other;
    if (!m_db->IsStreet(position) || !m_db->ReadName(position, &name)) return kNotReady;
    records->clear();
    const int32_t city = m_db->CityOfStreet(position);
    // Does not look at rows in front of the position, unlike GetStreetRecords. Rows of other
    // cities are skipped but do not stop the walk.
    for (int32_t row = position;
         m_db->IsStreet(row) && m_db->ReadName(row, &other) && other == name; ++row)
      if (m_db->CityOfStreet(row) == city) records->push_back(row);
    return 0;
  }
  int32_t GetFeatureRefs(int32_t record, std::vector<kxFeatureRef_t>* refs) override {
    if (!IsReady()) return kWrongMode;
    kxsearch::kxSearchRow_t r;
    if (refs == nullptr) return kNoArgument;
    if (!m_db->IsStreet(record) || !m_db->streets->ReadRow(record, &r)) return kNotReady;
    // Tested before the list is cleared, so a street with too many occurrences leaves the caller's
    // list as it was.
    if (r.occurrences.size() > KX_MAX_FEATURE_REFS) return static_cast<int32_t>(KX_SEARCH_TOO_MANY);
    refs->clear();
    // A reference is the map, the number of the occurrence and the street row. GetFeatureSegments
    // reads the row again and uses the number as an index into its occurrences.
    for (size_t i = 0; i < r.occurrences.size(); ++i)
      refs->push_back({m_db->map, static_cast<uint32_t>(i), record});
    return 0;
  }
  int32_t GetRecordName(int32_t record, char* name, int32_t* nameId) override {
    if (!IsReady()) return kWrongMode;
    kxsearch::kxSearchRow_t r;
    if (!m_db->IsStreet(record) || !m_db->streets->ReadRow(record, &r)) return kNotReady;
    Copy(name, r.name);
    if (nameId != nullptr) *nameId = NameIdOf(r.recordKey);
    return 0;
  }
  // Raw names by their control bytes, plain ones by the word tables.
  void SplitName(const char* name, char parts[KX_NAME_PARTS][KX_SEG_TEXT_SIZE]) override {
    const std::string text = name != nullptr ? name : "";
    std::string p[4];
    // A control byte or a leading 0xA0 marks a stored name. Anything else was typed or composed
    // and has no marks to split at, so its words must be looked up.
    if (std::any_of(text.begin(), text.end(), IsControl) ||
        (!text.empty() && static_cast<uint8_t>(text[0]) == 0xA0)) {
      const NameParts n = Split(text);
      // The order prefix, suffix, type, base is that of kxSplitNameWords, so callers see one
      // layout whichever way the name was split.
      p[0] = n.prefix, p[1] = n.suffix, p[2] = n.type, p[3] = n.base;
    } else {
      const bool words = m_db->hasWords;
      kxSplitNameWords(text, words ? &m_db->prefixWords : nullptr,
                       words ? &m_db->suffixWords : nullptr, words ? &m_db->typeWords : nullptr, p);
    }
    for (int k = 0; k < KX_NAME_PARTS; ++k) Copy(parts[k], p[k]);
  }
  const kxICollation* GetCollation() const override { return m_db->collation.get(); }
  const kxWordTable_t* GetPrefixWords() const override {
    return m_db->hasWords ? &m_db->prefixWords : nullptr;
  }
  // The pieces of the row's line, in its point order.
  int32_t GetFeatureSegments(const kxFeatureRef_t& ref, uint16_t, kxISegIDList* out) override {
    if (!IsReady()) return kWrongMode;
    kxsearch::kxSearchRow_t r;
    if (out == nullptr) return kNoArgument;
    if (!m_db->IsStreet(ref.location) || !m_db->streets->ReadRow(ref.location, &r) ||
        ref.objectRef >= r.occurrences.size())
      return kNotReady;
    kxsearch::kxSearchObject_t o;
    kxsearch::kxISearchLayer* layer = nullptr;
    // A segment needs two shape points, so a line with fewer has none to offer.
    if (!m_db->search->LocateOccurrence(r.occurrences[ref.objectRef], &o, &layer) ||
        layer == nullptr || o.shape.size() < 2)
      return kNotReady;
    const uint32_t f = Register(o, layer);
    // A line of four points gives the segments 0-1, 1-2 and 2-3.
    for (size_t i = 0; i + 1 < m_lines[f].shape.size(); ++i)
      out->Add(Segment(f, static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1)));
    return 0;
  }
  int32_t GetSegmentNameId(const kxSegID_t& seg) override {
    const Line* l = LineOf(seg);
    return l != nullptr ? l->nameId : -1;
  }
  int32_t GetSegmentAttributes(const kxCDbSession*, const kxSegID_t& seg,
                               ovnSegmentAttr_t* attr) override {
    const Line* l = LineOf(seg);
    if (l == nullptr || attr == nullptr || l->layer->Transform() == nullptr) return kDbFailed;
    // The layer offers no values for most fields, so they read as 0. Headings are set to -1 below,
    // which means none, since 0 would be a direction.
    std::memset(static_cast<void*>(attr), 0, sizeof *attr);
    attr->m_nFeature = static_cast<int32_t>(seg.m_nFeature);
    attr->m_nStartIndex = seg.StartIndex();
    attr->m_nEndIndex = seg.EndIndex();
    // In units of 1e-5 degrees: 13.40512 degrees become 1340512. GetPointDegrees multiplies by the
    // same unit, so it must be given points from here, not the raw points of a segment identifier.
    attr->m_StartPoint = Degrees5(*l, seg.m_StartPoint);
    attr->m_EndPoint = Degrees5(*l, seg.m_EndPoint);
    attr->m_nStartHeading = attr->m_nEndHeading = -1;
    return KX_DB_OK;
  }
  // The pieces of the layer's lines that begin or end at the segment's end.
  int32_t GetSuccessorSegments(const kxCDbSession*, const kxSegID_t& seg, uint16_t,
                               kxISegIDList* out) override {
    const Line* l = LineOf(seg);
    const kxUnitTransform_t* t = l != nullptr ? l->layer->Transform() : nullptr;
    if (t == nullptr || out == nullptr) return kDbFailed;
    // Copied out before the loop: Register can grow m_lines, after which `l` would point to freed
    // memory. The transform belongs to the layer and is not affected.
    kxsearch::kxISearchLayer* layer = l->layer;
    const kxPosition_t end = seg.m_EndPoint;
    const double x = end.x * t->xScale + t->xOrigin, y = end.y * t->yScale + t->yOrigin;
    // Half a layer unit to each side, so the box holds the end point itself even though its
    // degrees come from a rounding calculation.
    const double dx = std::fabs(t->xScale) / 2, dy = std::fabs(t->yScale) / 2;
    std::unique_ptr<kxsearch::kxISearchCursor> cursor =
        layer->QueryBox({x - dx, x + dx, y - dy, y + dy});
    kxsearch::kxSearchObject_t o;
    while (cursor && cursor->Next(&o)) {
      if (o.shape.size() < 2) continue;
      uint32_t f = kNoLine;
      for (size_t k = 0; k < o.shape.size(); ++k) {
        // The box may also return lines that merely pass through it. Comparing whole layer units
        // keeps those that have a shape point exactly here.
        if (o.shape[k].x != end.x || o.shape[k].y != end.y) continue;
        // A line is registered only once it is known to meet the point, and once for all its
        // points, so lines that do not touch add no features.
        if (f == kNoLine) f = Register(o, layer);
        const uint16_t at = static_cast<uint16_t>(k);
        // Segments lead away from the point in both directions. For a segment 0-1 of a line with
        // four points this adds 1-2 and 1-0, so the way back is among the results.
        if (k + 1 < o.shape.size()) out->Add(Segment(f, at, static_cast<uint16_t>(k + 1)));
        if (k > 0) out->Add(Segment(f, at, static_cast<uint16_t>(k - 1)));
      }
    }
    return KX_DB_OK;
  }
  // The line's name as the street table stores it, composed for display.
  int32_t GetSegmentNames(const kxCDbSession*, const kxSegID_t& seg, kxSegNames_t* names) override {
    const Line* l = LineOf(seg);
    if (l == nullptr || names == nullptr) return kDbFailed;
    names->m_nCount = 0;
    std::string raw;
    // A line without a name identifier, or with one that cannot be read as a row, is a success
    // with no names.
    if (l->nameId < 0 || !m_db->streets->ReadName(static_cast<uint32_t>(l->nameId), &raw))
      return KX_DB_OK;
    char text[KX_SEG_TEXT_SIZE] = {};
    kxsearch::kxComposeStreetName(raw.c_str(), text);
    names->Add(l->nameId, text);
    return KX_DB_OK;
  }
  int32_t GetPointDegrees(const kxCDbSession*, const kxPosition_t& point, double* lon,
                          double* lat) override {
    if (lon == nullptr || lat == nullptr) return kDbFailed;
    *lon = point.x * kDegree5;
    *lat = point.y * kDegree5;
    return KX_DB_OK;
  }

 private:
  static constexpr int32_t kDbFailed = static_cast<int32_t>(KX_DB_FAILED);
  static constexpr uint32_t kNoLine = 0xFFFFFFFFu;
  static constexpr double kDegree5 = 1e-5;
  // Holds a copy of the shape, so segments can be built and measured without reading the layer
  // again. The three reference words identify the object.
  struct Line {
    uint32_t ref[3];
    kxsearch::kxISearchLayer* layer;
    std::vector<kxIntPoint_t> shape;
    int32_t nameId;
  };
  // Labels naming a row (tag in the top byte) or none give no name identifier.
  static int32_t NameIdOf(uint32_t reference) {
    // 25 stays 25, while 0x80000001 gives -1. The comparison is done unsigned, before the cast
    // could turn the value negative.
    return reference > static_cast<uint32_t>(INT32_MAX) ? -1 : static_cast<int32_t>(reference);
  }
  uint32_t Register(const kxsearch::kxSearchObject_t& o, kxsearch::kxISearchLayer* layer) {
    // A line met again keeps its first number. Lines are added at the end and not removed, so the
    // feature numbers in segments already handed out stay right for the life of this search.
    for (size_t i = 0; i < m_lines.size(); ++i)
      if (std::equal(o.ref, o.ref + 3, m_lines[i].ref)) return static_cast<uint32_t>(i);
    m_lines.push_back({{o.ref[0], o.ref[1], o.ref[2]}, layer, o.shape, NameIdOf(o.recordId)});
    return static_cast<uint32_t>(m_lines.size() - 1);
  }
  kxSegID_t Segment(uint32_t line, uint16_t from, uint16_t to) const {
    const std::vector<kxIntPoint_t>& shape = m_lines[line].shape;
    kxSegID_t s;
    // Counted from 1, as LineOf takes feature 0 for none.
    s.m_nFeature = line + 1;
    s.m_nPart = 0;
    s.m_nClassWord = 0;
    s.m_nStartWord = from;
    s.m_nEndWord = to;
    // The layer's own units, not doubled: they stay within the search.
    s.m_StartPoint = kxPosition_t(shape[from].x, shape[from].y);
    s.m_EndPoint = kxPosition_t(shape[to].x, shape[to].y);
    // The headings flag tells users of the segment that its heading data are not filled in.
    s.m_nFlags = KX_SEG_FLAG_VALID | KX_SEG_FLAG_NO_HEADINGS;
    return s;
  }
  const Line* LineOf(const kxSegID_t& seg) const {
    // The pointer is good until the next Register, which may move the list.
    if (!seg.IsValid() || seg.m_nFeature == 0 || seg.m_nFeature > m_lines.size()) return nullptr;
    return &m_lines[seg.m_nFeature - 1];
  }
  static kxPosition_t Degrees5(const Line& l, const kxPosition_t& p) {
    const kxUnitTransform_t& t = *l.layer->Transform();
    return kxPosition_t(static_cast<int32_t>(std::lround((p.x * t.xScale + t.xOrigin) / kDegree5)),
                        static_cast<int32_t>(std::lround((p.y * t.yScale + t.yOrigin) / kDegree5)));
  }

  Database* m_db;
  std::vector<Line> m_lines;
};

// The place searches of one interface object's service set.
class EnginePlaces final : public kxCDbService,
                           public kxIPlaceSearchFactory,
                           public kxIPlaceNameFactory {
 public:
  explicit EnginePlaces(kxCDbHandle* handle) : m_handle(handle) {}
  // The geometry goes with the service (the handle's part outlives it).
  ~EnginePlaces() override {
    kxCPlaceHandlePart* part = m_geometry ? kxCPlaceHandlePart::Of(m_handle) : nullptr;
    kxCPlaceDatabase* places = part != nullptr ? part->PlaceDatabase() : nullptr;
    // The geometry is removed only if the place records still use this one; a geometry set by
    // someone else since then stays. Leaving ours behind would let them call a destroyed object.
    if (places == nullptr || places->Geometry() != m_geometry.get()) return;
    places->SetGeometry(nullptr);
    if (part->Layers() != nullptr) part->Layers()->SetGeometry(nullptr);
  }

  // kxIPlaceSearchFactory
  kxIPlaceNameFactory* GetPlaceNameFactory() override { return this; }
  // The new search points to a database record and to the maps held here, so it must be deleted
  // before the service. An unknown database or lack of memory gives null.
  kxCDbGroupSearch* NewGroupSearch(kxCDbDatabase* database) override {
    Database* d = Find(database);
    return d != nullptr ? new (std::nothrow) EnginePoiSearch(d, m_maps.get(), NumberOf(d))
                        : nullptr;
  }
  kxCDbGroupSearch* NewSetGroupSearch(kxCDbMapSet* set) override {
    std::vector<std::unique_ptr<EnginePoiSearch>> searches = PoiSearchesOf(set);
    return searches.empty() ? nullptr : new (std::nothrow) EngineSetPoiSearch(std::move(searches));
  }
  kxCDbMultiGroupSearch* NewMultiGroupSearch(kxCDbMapSet* set) override {
    std::vector<std::unique_ptr<EnginePoiSearch>> searches = PoiSearchesOf(set);
    return searches.empty() ? nullptr
                            : new (std::nothrow) EngineMultiPoiSearch(std::move(searches));
  }
  // The cross-road list's record search is not built over the loaded maps.
  kxCDbNameSearch* NewNameSearch(kxCDbDatabase* database) override {
    Database* d = Find(database);
    return d != nullptr ? new (std::nothrow) EngineNameSearch(d) : nullptr;
  }

  // kxIPlaceNameFactory
  kxCDbWordSearch* NewWordSearch(kxCDbDatabase* database) override {
    Database* d = Find(database);
    return d != nullptr ? new (std::nothrow) EngineWordSearch(d) : nullptr;
  }
  kxCDbNameIndex* NewImageNameIndex(kxCDbMapImage* image) override {
    std::vector<Database*> dbs = OfImage(image);
    return dbs.empty() ? nullptr : new (std::nothrow) EngineNameIndex(std::move(dbs));
  }
  kxCDbSearch* NewGroupsSearch(kxCDbDatabase* database) override {
    Database* d = Find(database);
    return d != nullptr ? new (std::nothrow) EngineGroups(d) : nullptr;
  }
  kxCDbSearch* NewImageGroupsSearch(kxCDbMapImage* image) override {
    std::vector<std::unique_ptr<EngineGroups>> groups;
    for (Database* d : OfImage(image)) groups.push_back(std::make_unique<EngineGroups>(d));
    return groups.empty() ? nullptr : new (std::nothrow) EngineImageGroups(std::move(groups));
  }
  kxCDbMapSet* SetOfImage(kxCDbMapImage* image) override {
    kxCDbEngine* engine = kxCDbEngine::Instance();
    // The engine has one map set, so the image itself is not looked up in it; it just must not be
    // null.
    return image != nullptr && engine != nullptr ? engine->GetMapSet() : nullptr;
  }
  kxCDbDatabase* FirstDatabase(kxCDbMapImage* image) override {
    std::vector<Database*> dbs = OfImage(image);
    return dbs.empty() ? nullptr : reinterpret_cast<kxCDbDatabase*>(dbs.front());
  }
  bool DescribeDatabase(kxCDbDatabase* database, kxDatabaseInfo_t* out) override {
    Database* d = Find(database);
    if (d == nullptr || out == nullptr) return false;
    Describe(d, out);
    return true;
  }
  bool DescribeImage(kxCDbMapImage* image, kxDatabaseInfo_t* out) override {
    std::vector<Database*> dbs = OfImage(image);
    if (dbs.empty() || out == nullptr) return false;
    Describe(dbs.front(), out);
    // The image's own path replaces the one stored with the database record.
    out->imagePath = image->GetPath();
    return true;
  }
  // Only the searches this service made are read.
  int32_t GetPoiDetails(kxCDbGroupSearch* search, int32_t id, kxPoiDetails_t* out) override {
    // The two kinds of search number their results differently, plain rows against database and
    // row, so the type decides how the identifier is read.
    if (auto* one = dynamic_cast<EnginePoiSearch*>(search)) return one->Details(id, out);
    if (auto* set = dynamic_cast<EngineSetPoiSearch*>(search)) return set->Details(id, out);
    return kNotReady;
  }

 private:
  void Describe(Database* d, kxDatabaseInfo_t* out) const {
    *out = kxDatabaseInfo_t();
    // The texts are copied, but the collation and the word tables below are pointers into the
    // database record and are good only as long as this service.
    out->imagePath = d->imagePath;
    out->regionCode = d->regionCode;
    out->collation = d->collation.get();
    out->vsdk = d->vsdk;
    out->prefixWords = d->hasWords ? &d->prefixWords : nullptr;
    out->suffixWords = d->hasWords ? &d->suffixWords : nullptr;
    out->typeWords = d->hasWords ? &d->typeWords : nullptr;
  }
  int32_t NumberOf(Database* d) const {
    for (size_t i = 0; i < m_dbs.size(); ++i)
      if (m_dbs[i].get() == d) return static_cast<int32_t>(i);
    return -1;
  }
  // One point-of-interest search per database of the set's images, in the
  // set's order. The walk keeps its own index: the databases' first load
  // below may walk the set too.
  std::vector<std::unique_ptr<EnginePoiSearch>> PoiSearchesOf(kxCDbMapSet* set) {
    std::vector<std::unique_ptr<EnginePoiSearch>> out;
    std::vector<Database*> seen;
    for (uint32_t n = 0; set != nullptr; ++n) {
      kxCDbMapImage* image = set->GetImageAt(n);
      if (image == nullptr) break;
      for (Database* d : OfImage(image)) {
        // Two images may lead to the same database; without this test its points of interest would
        // appear twice in the merged results.
        if (std::find(seen.begin(), seen.end(), d) != seen.end()) continue;
        seen.push_back(d);
        out.push_back(std::make_unique<EnginePoiSearch>(d, m_maps.get(), NumberOf(d)));
      }
    }
    return out;
  }
  // The databases of the loaded maps, read once.
  void Load() {
    // The map collection doubles as the mark that loading was done. It is made even if no catalog
    // is there, so loading happens once and maps added afterwards are not seen by this service.
    if (m_maps) return;
    kxCMapSet* set = m_handle != nullptr ? m_handle->MapSet() : nullptr;
    kxCMapCatalog* catalog = set != nullptr ? set->Catalog() : nullptr;
    // The media files each map's configuration names ("MULTIMEDIA_DATA"),
    // so that points of interest hand out their media items.
    m_media = std::make_unique<kxMediaFileTable>();
    for (uint16_t m = 0; catalog != nullptr && set->IsLoaded() && m < catalog->MapCount(); ++m) {
      const kxMapInfo_t* info = catalog->GetMapInfo(m);
      char path[kxInImagePathSize];
      ConfigFile config;
      // A map whose configuration cannot be found or opened is still searched; it just adds no
      // media files.
      if (info != nullptr && !info->fileName.empty() &&
          ImagePath::Build(info->imageId.c_str(), info->fileName.c_str(), path, sizeof path) &&
          config.Open(path))
        LoadMapMediaFiles(m_media.get(), m, &config);
    }
    // Made after the media table is filled, as it takes a pointer to that table.
    m_maps = std::make_unique<kxsearch::kxCMapSetSearchMaps>(m_handle, m_media.get());
    // The handle's place records; house numbers are placed on the loaded
    // maps' objects unless the place records have a geometry already.
    kxCPlaceHandlePart* part = kxCPlaceHandlePart::Of(m_handle);
    kxCPlaceDatabase* places = part != nullptr ? part->PlaceDatabase() : nullptr;
    // A geometry already in use is left alone. m_geometry then stays null and OwnPoints is false
    // for all databases.
    if (places != nullptr && places->Geometry() == nullptr) {
      m_geometry = std::make_unique<EngineGeometry>(m_maps.get());
      places->SetGeometry(m_geometry.get());
      if (part->Layers() != nullptr) part->Layers()->SetGeometry(m_geometry.get());
    }
    for (int32_t m = 0; m < m_maps->MapCount(); ++m) {
      kxsearch::kxISearchMap* map = m_maps->Map(m);
      for (int32_t i = 0; map != nullptr && i < map->DatabaseCount(); ++i) {
        auto d = std::make_unique<Database>();
        d->map = m;
        d->search = map->Database(i);
        // Skipped here, so the search pointer of a record that is kept is not null.
        if (d->search == nullptr) continue;
        d->streetEntry = d->search->HasSearchList() ? d->search->StreetEntry() : -1;
        const kxsearch::kxSearchCategory_t* c =
            d->streetEntry >= 0 ? d->search->Category(d->streetEntry) : nullptr;
        d->streets = c != nullptr ? c->table : nullptr;
        if (catalog != nullptr && m < catalog->MapCount())
          d->imagePath = catalog->GetMapInfo(static_cast<uint16_t>(m))->imageId;
        // The region code and the VSDK mark are the image description's.
        if (!d->imagePath.empty()) {
          MapDescription description;
          description.ReadFromImage(d->imagePath.c_str());
          d->regionCode = description.GetRegionId();
          d->vsdk = description.IsVsdkMap();
          std::string words;
          // The words count only if the image has the member and at least one word in it could be
          // used.
          d->hasWords = MapDescription::ReadMember(d->imagePath.c_str(), KX_NAME_WORDS_MEMBER,
                                                   KX_NAME_WORDS_MAX_BYTES, &words) &&
                        kxParseNameWords(words, &d->prefixWords, &d->suffixWords, &d->typeWords);
        }
        // Takes the street table's collation, or the default one without streets, so that the
        // pointer is not null for any record.
        d->collation = std::make_unique<CharCollation>(
            d->streets != nullptr ? &d->streets->Collation() : &kxCCollation::GetDefault());
        d->streetTable = StreetTableOf(catalog, m);
        d->places = places;
        d->geometry = m_geometry.get();
        // Held through unique_ptr because the record's address is its public identity: it must not
        // change while the list grows.
        m_dbs.push_back(std::move(d));
      }
    }
  }
  // The global place table of a map's street entry (its address group).
  static int32_t StreetTableOf(kxCMapCatalog* catalog, int32_t m) {
    const kxMapInfo_t* info = catalog != nullptr && m < catalog->MapCount()
                                  ? catalog->GetMapInfo(static_cast<uint16_t>(m))
                                  : nullptr;
    if (info == nullptr || info->searchGroups == nullptr || info->searchGroups->addressGroup < 0)
      return -1;
    // Group numbers in a map's search groups count from the map's own first group. With a first
    // group of 40 and an address group of 2, the global group is 42.
    const uint32_t g =
        uint32_t{info->firstGroup} + static_cast<uint32_t>(info->searchGroups->addressGroup);
    // A number past the catalog's groups or a group without a table reference gives -1, and the
    // map's streets then have no addresses.
    if (g >= catalog->GroupCount() || catalog->Groups()[g].dbRef == kxNoIndex) return -1;
    return catalog->Groups()[g].dbRef;
  }
  Database* Find(kxCDbDatabase* database) {
    Load();
    // Just the addresses are compared and the given pointer is not read, so a pointer from
    // elsewhere gives null.
    for (const auto& d : m_dbs)
      if (reinterpret_cast<kxCDbDatabase*>(d.get()) == database) return d.get();
    return nullptr;
  }
  std::vector<Database*> OfImage(kxCDbMapImage* image) {
    std::vector<Database*> out;
    if (image == nullptr || image->GetPath() == nullptr) return out;
    Load();
    // One image can hold several databases; they come out in load order, and the first of them is
    // what FirstDatabase and DescribeImage use.
    for (const auto& d : m_dbs)
      if (kxStrICmp(d->imagePath.c_str(), image->GetPath()) == 0) out.push_back(d.get());
    return out;
  }

  kxCDbHandle* m_handle;
  std::unique_ptr<kxMediaFileTable> m_media;  // before the searches that read it
  // Declared after the media table it reads and before the geometry and the databases, which point
  // into it. Members are destroyed in reverse order, so the users go first.
  std::unique_ptr<kxsearch::kxCMapSetSearchMaps> m_maps;
  std::unique_ptr<EngineGeometry> m_geometry;
  std::vector<std::unique_ptr<Database>> m_dbs;
};

kxCDbService* MakeEnginePlaces(kxCDbServices* services) {
  return new (std::nothrow) EnginePlaces(static_cast<kxCDbHandle*>(services->Handle()));
}

}  // namespace

kxIPlaceSearchFactory* kxGetPlaceSearchFactory(kxCDbInterface* itf) {
  if (itf == nullptr) return nullptr;
  // A factory set on the interface itself comes before the one over the loaded maps.
  if (kxIPlaceSearchFactory* own = itf->GetPlaceSearchFactory()) return own;
  kxCDbServices* services = itf->GetServices();
  kxCDbHandle* handle = itf->GetHandle();
  // The service loads its databases once. Made before the maps are there, it would stay empty, so
  // null is returned and the caller can ask again later.
  if (services == nullptr || handle == nullptr || handle->MapSet() == nullptr ||
      !handle->MapSet()->IsLoaded())
    return nullptr;
  // Ensure works with the general service type. The cast gives null if no service could be made or
  // if the slot holds another kind.
  return dynamic_cast<EnginePlaces*>(services->Ensure(kxCDbServices::kServiceA, &MakeEnginePlaces));
}

// The codes are 0 stay, 1 next, 2 previous, 3 first and 4 last. From -1, the place before a list,
// code 1 leads to entry 0.
bool kxPlaceListMove(int32_t* at, int32_t count, int32_t cursor) {
  int32_t c = *at;
  switch (cursor) {
    case 0: break;
    case 1: ++c; break;
    case 2: --c; break;
    case 3: c = 0; break;
    case 4: c = count - 1; break;
    default: return false;
  }
  // A step out of the list fails and leaves the place unchanged: at entry 2 of 3, code 1 returns
  // false, and code 0 still reads entry 2. In an empty list every code fails.
  if (c < 0 || c >= count) return false;
  *at = c;
  return true;
}

// Gives the text from behind the control byte to the next byte below 0x20 or the end. In "MAIN"
// 0x09 "ST" 0x10 "N" the byte 0x09 is at 4 and the next control byte at 7, so the part is the two
// characters "ST". An absent control byte gives an empty text.
std::string kxRawNamePart(const std::string& raw, char control) {
  const size_t at = raw.find(control);
  if (at == std::string::npos) return std::string();
  size_t end = at + 1;
  while (end < raw.size() && static_cast<uint8_t>(raw[end]) >= 0x20) ++end;
  return raw.substr(at + 1, end - at - 1);
}

// Reads lines such as "TYPE AVE=AVENUE", "PREFIX NORTH" or "SPLIT 2". Empty lines, lines starting
// with "#", lines without a blank and unknown kinds are skipped. Any table may be null, and its
// lines are then ignored. True when at least one word was stored.
bool kxParseNameWords(const std::string& text, kxWordTable_t* prefixWords,
                      kxWordTable_t* suffixWords, kxWordTable_t* typeWords) {
  kxWordTable_t* tables[3] = {prefixWords, suffixWords, typeWords};
  std::vector<std::string> mains[3];
  // The tables are emptied first, so nothing of an earlier text remains even if the new one has no
  // words.
  for (kxWordTable_t* t : tables)
    if (t != nullptr) *t = kxWordTable_t();
  int32_t split = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // The last line need not end with a line break.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // Removes the carriage return of files with two-character line ends, along with trailing
    // blanks.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    const size_t space = line.find(' ');
    if (line.empty() || line[0] == '#' || space == std::string::npos) continue;
    const std::string kind = line.substr(0, space);
    // Trailing blanks are already gone, so something other than a blank follows and the search for
    // it succeeds.
    std::string word = line.substr(line.find_first_not_of(' ', space));
    if (kind == "SPLIT") {
      // Text that is not a number gives 0. The value is checked against the word count only at the
      // end, since PREFIX lines may still follow.
      split = std::atoi(word.c_str());
      continue;
    }
    const int k = kind == "PREFIX" ? 0 : kind == "SUFFIX" ? 1 : kind == "TYPE" ? 2 : -1;
    if (k < 0 || tables[k] == nullptr) continue;
    std::string main;
    const size_t eq = word.find('=');
    // "AVE=AVENUE" makes AVE the word and AVENUE its main form. The main form must be taken before
    // the word is cut at the sign.
    if (eq != std::string::npos) {
      main = word.substr(eq + 1);
      word.resize(eq);
    }
    // Stored in capitals because kxSplitNameWords looks words up in capitals. The cast to unsigned
    // char is needed, as toupper is not defined for negative values.
    for (std::string* w : {&word, &main})
      for (char& c : *w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (word.empty() || word.size() >= KX_TEXT_SIZE ||
        tables[k]->words.size() >= static_cast<size_t>(KX_NAME_WORDS_MAX))
      continue;
    tables[k]->words.push_back(word);
    // Added together with the word, so that entry i here belongs to word i. The checks above skip
    // both or neither.
    mains[k].push_back(main);
  }
  bool any = false;
  for (int k = 0; k < 3; ++k) {
    kxWordTable_t* t = tables[k];
    if (t == nullptr) continue;
    any = any || !t->words.empty();
    // Done after all lines are read, because a main form may stand below its short form. The words
    // AVE and AVENUE, the first with main form AVENUE, give the indices 1 and -1; a main form that
    // is not in the table also gives -1.
    for (const std::string& main : mains[k]) {
      const auto it = std::find(t->words.begin(), t->words.end(), main);
      t->mainIndex.push_back(
          main.empty() || it == t->words.end() ? -1 : static_cast<int32_t>(it - t->words.begin()));
    }
  }
  // Kept within the prefix words: with three of them, a value of 5 becomes 3 and a negative one 0.
  if (prefixWords != nullptr)
    prefixWords->splitIndex = std::clamp(split, 0, static_cast<int32_t>(prefixWords->words.size()));
  return any;
}

// With NORTH as a prefix word and ST as a type word, "North Main St" gives "North", no suffix,
// "St" and "Main". The parts keep the spelling of the name. A null table matches nothing, so
// without tables the whole name is the base.
void kxSplitNameWords(const std::string& name, const kxWordTable_t* prefixWords,
                      const kxWordTable_t* suffixWords, const kxWordTable_t* typeWords,
                      std::string parts[4]) {
  for (int k = 0; k < 4; ++k) parts[k].clear();
  std::vector<std::string> words;
  size_t at = 0;
  while (at < name.size()) {
    const size_t start = name.find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    at = name.find_first_of(" \t", start);
    if (at == std::string::npos) at = name.size();
    words.push_back(name.substr(start, at - start));
  }
  // Takes the word by value, so the capitals are made in a copy and the name keeps its letters.
  auto in = [](const kxWordTable_t* table, std::string word) {
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return table != nullptr &&
           std::find(table->words.begin(), table->words.end(), word) != table->words.end();
  };
  size_t first = 0, last = words.size();
  // One word must remain for the base, so "North" alone stays a base name even though it is a
  // prefix word.
  if (last - first > 1 && in(prefixWords, words[first])) parts[0] = words[first++];
  // The suffix is taken before the type because it stands last: in "Main St N" the type "St"
  // reaches the end only after "N" is gone.
  if (last - first > 1 && in(suffixWords, words[last - 1])) parts[1] = words[--last];
  if (last - first > 1 && in(typeWords, words[last - 1])) parts[2] = words[--last];
  // The remaining words are joined by single blanks, whatever spacing the name had.
  for (size_t i = first; i < last; ++i) parts[3] += (i > first ? " " : "") + words[i];
}
