// Place record reader: the search cursor of the street, city, address and
// place-name searches over one place layer with house-number ranges. It
// walks the layer's place table in name order (one entry per row), splits
// stored names into their marked parts, steps through result runs under
// seven search kinds, and reads the zip/city texts, occurrences and address
// ranges behind each entry.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kx/names/collation.h"
#include "kx/places/housenumber.h"
#include "kx/places/namerange.h"
#include "kx/places/placetable.h"

class ExternalDBase;
class kxCPlaceLayerAccessor;
struct kxGroupInfo_t;
using kxCPlaceLayerGroup = kxGroupInfo_t;
class kxCPlaceLayerList;
class kxCStreetView;
class kxCCityView;
class kxIPlaceGeometry;
class kxIStreetRecords;
class kxCPhonemeDb;

// Statuses of the searches and readers.
enum : int32_t {
  kxStatusEnd = static_cast<int32_t>(0x80040000u),
  kxStatusNotFound = static_cast<int32_t>(0x80040003u),
  kxStatusNotNow = static_cast<int32_t>(0x80040004u),
  kxStatusNotSupported = static_cast<int32_t>(0x80040007u),
  kxStatusNoRoom = static_cast<int32_t>(0x80040008u),
  kxStatusReadFailed = static_cast<int32_t>(0x80040009u),
};

struct kxPlaceIndexEntry_t {
  int32_t entry = -1;
  int32_t nameRef = -1;
  int32_t linked = -1;
  int32_t extra = -1;
};

// Texts of 45 characters and a NUL.
constexpr int32_t kxPlaceTextChars = 45;
struct kxSplitName_t {
  char prefix[kxPlaceTextChars + 1];  // the 0x10 part
  char suffix[kxPlaceTextChars + 1];  // the 0x11 part
  char type[kxPlaceTextChars + 1];    // the 0x09 part
  char base[kxPlaceTextChars + 1];
};
static_assert(sizeof(kxSplitName_t) == 184);

struct kxAddressRangeRecord_t {
  uint8_t source;
  // Side 1: texts 0-5 (from, to, third, fourth, fifth, sixth); side 2: 6-11.
  char texts[12][kxPlaceTextChars + 1];
};
static_assert(sizeof(kxAddressRangeRecord_t) == 553);

void kxSplitName(const char* stored, kxSplitName_t* out, char* display);
void kxJoinSplitName(const kxSplitName_t& split, char* out);

// What a reader takes from its map database: the place layer descriptors
// (a place layer names one), the handle's place layer list, and the shapes
// of the map objects the places lie on.
class kxCPlaceDatabase {
 public:
  kxCPlaceDatabase(ExternalDBase* registry, kxCPlaceLayerList* layers,
                   std::vector<kxCPlaceLayerGroup*> descriptors,
                   kxIPlaceGeometry* geometry = nullptr)
      : m_registry(registry),
        m_layers(layers),
        m_descriptors(std::move(descriptors)),
        m_geometry(geometry) {}
  ExternalDBase* Registry() const { return m_registry; }
  kxCPlaceLayerList* Layers() const { return m_layers; }
  // 0xFFFF and numbers beyond the list: none.
  kxCPlaceLayerGroup* Descriptor(int32_t placeLayer) const;
  kxIPlaceGeometry* Geometry() const { return m_geometry; }
  void SetGeometry(kxIPlaceGeometry* geometry) { m_geometry = geometry; }
  // The cities with their streets of a place table (none: no street and
  // city views).
  kxIStreetRecords* StreetRecords(int32_t placeTable) const;
  void SetStreetRecords(int32_t placeTable, kxIStreetRecords* records);
  // The handle's phoneme databases (not owned; null: none): a place
  // table's phoneme table is its streets' extra text table.
  kxCPhonemeDb* Phonemes() const { return m_phonemes; }
  void SetPhonemes(kxCPhonemeDb* phonemes) { m_phonemes = phonemes; }

 private:
  ExternalDBase* m_registry;
  kxCPlaceLayerList* m_layers;
  std::vector<kxCPlaceLayerGroup*> m_descriptors;
  kxIPlaceGeometry* m_geometry;
  std::vector<std::pair<int32_t, kxIStreetRecords*>> m_streets;
  kxCPhonemeDb* m_phonemes = nullptr;
};

// One index entry with the parts loaded so far.
class kxCPlaceCursor {
 public:
  enum : uint32_t {
    kFailed = 0x01,
    kEntry = 0x10,
    kLinked = 0x20,
    kWords = 0x40,
    kName = 0x80,
    kSplit = 0x100,
  };
  void Bind(MainLayRecord* table) { m_table = table; }
  // Another entry clears what was loaded; the same one keeps it.
  void MoveTo(int32_t entry);
  bool LoadEntry();
  bool LoadLinked();
  bool LoadWords();
  bool LoadName();
  bool LoadSplit();
  bool Failed() const { return (flags & kFailed) != 0; }

  int32_t entry = -1;
  char name[kxPlaceTextChars + 1] = {};
  kxPlaceIndexEntry_t record;
  kxSplitName_t split = {};
  int32_t words[4] = {-1, -1, -1, -1};
  char display[kxPlaceTextChars + 1] = {};
  uint32_t flags = 0;

 private:
  bool Fail();
  MainLayRecord* m_table = nullptr;
};

class kxCPlaceRecordReader {
 public:
  static kxCPlaceRecordReader* Create(kxCPlaceDatabase* database, int32_t placeLayer);
  static void Destroy(kxCPlaceRecordReader* reader) { delete reader; }
  ~kxCPlaceRecordReader();
  kxCPlaceRecordReader(const kxCPlaceRecordReader&) = delete;
  kxCPlaceRecordReader& operator=(const kxCPlaceRecordReader&) = delete;

  bool IsValid() const { return m_valid; }
  int32_t GetPlaceLayer() const { return m_placeLayer; }
  kxCPlaceDatabase* Database() const { return m_database; }
  bool HasRecordSet() const { return m_hasRecordSet; }
  kxCCityView* GetCityView() const { return m_cityView.get(); }
  kxCStreetView* GetStreetView() const;
  kxCPlaceLayerAccessor* Accessor() const { return m_accessor; }
  MainLayRecord* Table() const { return m_table; }
  const kxCCollation& Collation() const { return m_collation; }

  int32_t FindName(const char* text, int32_t flags);
  int32_t BeginSearch(int32_t kind, int32_t start, int32_t flags, int32_t nameMode,
                      const char* name, int32_t linked);
  int32_t Step(int32_t mode, kxPlaceIndexEntry_t* out);
  int32_t CountAndRewind(int32_t maximum);
  const char* GetNameText(int32_t nameRef);
  int32_t GetEntry(int32_t entry, char* name, kxPlaceIndexEntry_t* out);
  int32_t GetPlaceTexts(int32_t linked, char* fourth, char* main, char* alternate, char* second);
  int32_t GetOccurrences(int32_t entry, kxOccurrence_t* out, int32_t capacity, uint16_t* count);
  int32_t GetAddressRanges(int32_t entry, kxAddressRangeRecord_t* out);
  int32_t SplitSearchText(const char* text, kxSplitName_t* out) const;

  // House numbers of a street group (the kind 0 run from a start entry).
  int32_t GetHouseNumberBounds(int32_t group, char* lowest, char* highest);
  int32_t GetSideParity(int32_t group, const char* number);
  int32_t FindHouseNumber(int32_t group, const char* number, kxPlacePoint_t* point, int32_t* entry);
  int32_t ListHouseNumberPlaces(int32_t group, const char* number, int32_t capacity,
                                kxLocatedHouse_t* out, int32_t* count);
  // The same over a set the caller selected (the street view's).
  int32_t GetHouseNumberBounds(kxCAddressRangeSet* set, char* lowest, char* highest);
  int32_t GetSideParity(kxCAddressRangeSet* set, const char* number);
  int32_t FindHouseNumber(kxCAddressRangeSet* set, const char* number, kxPlacePoint_t* point,
                          int32_t* entry);
  int32_t ListHouseNumberPlaces(kxCAddressRangeSet* set, const char* number, int32_t capacity,
                                kxLocatedHouse_t* out, int32_t* count);
  bool GetHouseNumberKind(int32_t entry, const char* number, int32_t* kind);
  bool LocateHouseNumberOnRow(int32_t entry, const char* number, kxPlacePoint_t* point);

  // The street view's part of the name test.
  void SetStreetSearch(bool on, int32_t findFlags, const kxSplitName_t* split);
  bool NameTest(kxCPlaceCursor* cursor);
  void SetCurrentEntry(int32_t entry) { m_current = entry; }

 private:
  kxCPlaceRecordReader() = default;
  void ResetSearch();
  int32_t Next();
  // 0 accept, 1 skip, kxStatusNotFound a failed cursor.
  int32_t DuplicateTest(kxCPlaceCursor* c);
  bool InRange(int32_t entry) const;
  bool BoundsOfLinked(int32_t linked);
  int32_t EntryCount() const;

  kxCPlaceDatabase* m_database = nullptr;
  int32_t m_placeLayer = -1;
  bool m_valid = false;
  bool m_hasRecordSet = false;
  bool m_zipSort = false;
  kxCPlaceLayerAccessor* m_accessor = nullptr;
  MainLayRecord* m_table = nullptr;
  kxCCollation m_collation;
  const kxCPlaceLayerGroup* m_descriptor = nullptr;
  std::shared_ptr<kxCCityView> m_cityView;
  std::shared_ptr<kxCStreetView> m_streetView;

  int32_t m_kind = 0, m_flags = 0, m_nameMode = 0;
  char m_name[kxPlaceTextChars + 1] = {};
  int32_t m_linked = -1;
  int32_t m_start = -1, m_end = -1, m_current = -1, m_count = 0;
  // The start and name mode as asked: a city-filtered kind 3 moves its
  // start and drops the filter, and a rewind must ask for it again.
  int32_t m_askedStart = -1, m_askedNameMode = 0;
  kxSplitName_t m_searchSplit = {};
  char m_nameBuffer[kxPlaceTextChars + 1] = {};
  int32_t m_findFlags = 0;
  bool m_splitSearch = false, m_sameName = false, m_streetSearch = false;
  bool m_started = false;
  bool m_nameLookedUp = false;
  int32_t m_results = 0;

  kxCPlaceCursor m_startCursor, m_stepCursor, m_previous, m_spare;
  kxCNameRange m_findRange, m_prefixRange, m_sameRange, m_linkedNameRange, m_linkedRange,
      m_cityRange;
  kxCNameRange* m_range = nullptr;
  int32_t m_linkedFirst = -1, m_linkedLast = -1;
  bool m_firstResult = false;
  int32_t m_lastNameRef = -1;
  kxCAddressRangeSet m_ranges{this};
};
