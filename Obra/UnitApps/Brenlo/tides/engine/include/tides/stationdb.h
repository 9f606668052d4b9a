// Reader of the tide station database "nav.blu" and the station list
// "nav.bl3" of a marine map image.
//
// "nav.blu" (all integers little-endian, unaligned; floats IEEE single):
//   0   4  not read            4   4  magic 53 97 42 86, or word 0x081273AB
//   8   2  header length (58)  54  4  directory offset D (>= 58)
// Directory at D and every section start with a 12-byte block header:
//   0 4 block length, 4 2 section type, 6 2 reserved, 8 2 entry size,
//   10 2 entry count; entries from +12. The directory's entries are
//   32-bit section offsets relative to D; it needs more than 8 of them
//   and sections 2 to 10. Sections: 2 area texts, 4 area codes, 6 parent
//   areas, 7 areas, 8 position index (easting, northing, station entry
//   offset; by easting), 9 name index (name offset, reference entry
//   offset, station entry offset; by case-folded name), 10 station table
//   (record, position-index and name-index offsets), 11 data-set map
//   (type, id; stride 4), 12 constituent table (block id, length, offset;
//   stride 8), 13 tide constants, 14 current constants.
// Station k (from 1) is entry k of the station table; an entry offset o
// (relative to the table) is station (o - 12) / entry size + 1.
//
// The file is read through one operation, n bytes at offset p; a read
// outside the file yields zeros. The database is used from one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tides/stationgeo.h"
#include "tides/tidestatus.h"

// The one read operation of the station files.
class StationFile {
 public:
  virtual ~StationFile() = default;
  // Reads up to n bytes at offset p; answers the bytes read.
  virtual uint32_t ReadAt(uint32_t p, void* buffer, uint32_t n) = 0;
};

// A station file over bytes in memory (tests, fuzzing).
class BufferStationFile : public StationFile {
 public:
  explicit BufferStationFile(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  uint32_t ReadAt(uint32_t p, void* buffer, uint32_t n) override;

 private:
  std::vector<uint8_t> m_bytes;
};

// A member file of a mounted map image (mapengine's image files).
class ImageStationFile : public StationFile {
 public:
  ImageStationFile();
  ~ImageStationFile() override;
  // Mounts the image and opens the member; false when either fails.
  bool Open(const char* member, const char* imagePath);
  void Close();
  uint32_t ReadAt(uint32_t p, void* buffer, uint32_t n) override;

 private:
  struct Impl;
  Impl* m_impl;
};

// The station files' float: exponent field 0 or |exponent - 127| >= 32 (an
// exponent field of 255 included) give 0 and the absent value respectively.
float DecodeStationFloat(const uint8_t b[4]);
constexpr uint32_t kAbsentBits = 0xFFFFFFFFu;

enum StationKind : int32_t {
  kKindInvalid = 0,
  kKindTide = 5,
  kKindCurrent = 6,
  kKindAny = 7,
};
enum ReferenceFilter : int32_t { kReferencesOnly = 1, kSubordinatesOnly = 2, kAllStations = 3 };
// Kind of a type word (bits 5-11), 0 when the code is unknown.
int32_t StationKindOfType(uint16_t typeWord);

struct SectionBounds {
  uint32_t start = 0, end = 0;
  uint32_t count = 0, entrySize = 0;
  bool present = false;
};

struct BrowseWindow {
  int32_t first = 0, last = 0, low = 0, high = 0;
};

// An entry of the area tables: table 0 the parent areas, 1 the areas;
// index from 1.
struct AreaRef {
  int32_t table = 0, index = 0;
};

// A node of a station's area tree; links are node numbers, 0 for none
// (node 0 is the root and never a child or sibling).
struct AreaNode {
  int32_t table = 0, index = 0;
  int32_t child = 0, sibling = 0;
};
struct AreaTree {
  AreaNode* nodes = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;  // nodes in use, the root included
};

// A rectangle of projected positions; e2 < e1 crosses the wrap-around.
struct StationRect {
  int32_t e1 = 0, n1 = 0, e2 = 0, n2 = 0;
};

// A text or code table of the area sets.
struct AreaTableInfo {
  uint16_t id = 0;
  char name[81] = {};  // text tables only
};

// A selected text or code table (absolute bounds).
struct SelectedTable {
  uint32_t start = 0, end = 0, count = 0, entrySize = 0;
};

struct ConstantsEntry {
  uint16_t flags = 0;
  uint32_t blobOffset = 0;
  uint16_t blobWord = 0;         // data set of a current's reference
  uint32_t referenceOffset = 0;  // 0: the blob holds the station's own constants
  uint16_t dataLength = 0;
};

// The constituents of the station being loaded (index i = table
// constituent i + 1), in the engine's units: radians, metres, rad/s.
struct StationConstituents {
  static constexpr int32_t kMax = 150;
  float phase[kMax] = {};
  float amplitude[kMax] = {};
  float speed[kMax] = {};
  float nodeA[kMax] = {}, argumentA[kMax] = {};  // 1 January of the year in use
  float nodeB[kMax] = {}, argumentB[kMax] = {};  // and of the year after
  float minorPhase[kMax] = {};
  float minorAmplitude[kMax] = {};
  int32_t count = 0;      // the station's constituents
  int32_t firstYear = 0;  // of the constituent table
  int32_t furtherYears = 0;
  int32_t tableCount = 0;
  int32_t yearInUse = 0;  // base year of the A entries
};

class TideStationDb {
 public:
  static constexpr int32_t kMaxStations = 512;  // the station list's room
  static constexpr int32_t kMaxNameLength = 80;
  static constexpr uint32_t kScratchBytes = 1536;

  uint32_t Reset();
  uint32_t Open(StationFile* file);
  void SetDirectoryBase(int32_t headerFlag, uint32_t base);
  int32_t GetHeaderFlag() const { return m_headerFlag; }
  uint32_t CheckStationFile();

  uint32_t SetStationFilter(int32_t kind, int32_t referenceFilter, BrowseWindow* window = nullptr);
  uint32_t SetKindFilter(int32_t kind);
  const BrowseWindow& Window() const { return m_window; }

  uint32_t StationEntryOffset(int32_t station) const;
  uint32_t StationFromEntry(uint32_t entryOffset, int32_t* station, int32_t* kind);
  uint32_t GetStationKind(int32_t station, int32_t* kind);
  uint32_t GetReferenceStation(int32_t station, int32_t* reference);
  uint32_t PassesReferenceFilter(int32_t station, bool* ok);
  // Stations of the kind and reference filters in table order, at most
  // capacity of them; kTideListFull when more would match.
  uint32_t ListStations(int32_t* count, int32_t* numbers, int32_t capacity);
  uint32_t GetStationName(int32_t station, char* buffer, int32_t length);
  uint32_t GetStationPosition(int32_t station, ProjectedPosition* position);
  uint32_t GetStationOwnPosition(int32_t station, ProjectedPosition* position);
  uint32_t GetStationPairCount(int32_t station, int32_t* pairs);
  // Stations whose names begin with the name (letters of any case); at most
  // maximum numbers, mode 1 looks at the first entry only. The range start
  // moves to where the walk stopped.
  uint32_t FindStationsByName(const char* name, int32_t mode, int32_t* rangeStart, bool wholeRange,
                              int32_t* count, int32_t* numbers, int32_t maximum);
  // The nearest stations to a projected position, nearest first.
  uint32_t FindNearestStations(const ProjectedPosition& position, int32_t* count, int32_t* numbers,
                               int32_t maximum);
  // Pages of matching stations in name order: direction 0 first page, 2
  // next, 1 last, 3 previous.
  uint32_t BrowseStations(int32_t direction, int32_t* count, int32_t* numbers, int32_t maximum);

  // ---- further queries ----
  // Key modes of the key queries: 1 the station carries the pair key,
  // otherwise the key is an area (parent-area index) it lies in.
  static constexpr int32_t kKeyPair = 1;
  uint32_t BrowseStationsByKey(int32_t direction, int32_t keyMode, uint16_t key, int32_t* count,
                               int32_t* numbers, int32_t maximum);
  uint32_t StationHasKey(uint32_t recordPosition, uint16_t key, bool* found);
  uint32_t StationInArea(uint32_t recordPosition, uint16_t area, bool* found);
  // Stations of the name-index range from *rangeStart whose reference is
  // the given station; on a full result *rangeStart is where to resume.
  uint32_t ListSubordinates(int32_t reference, int32_t* rangeStart, bool wholeRange, int32_t* count,
                            int32_t* numbers, int32_t maximum);
  // Stations inside the rectangle (kind and reference filters applied);
  // *cursor is the position-index entry to resume from unless restart.
  uint32_t FindStationsInRect(const StationRect& rect, bool restart, int32_t* cursor,
                              int32_t* count, int32_t* numbers, int32_t maximum);
  uint32_t FindNearestStationsByKey(int32_t keyMode, uint16_t key,
                                    const ProjectedPosition& position, int32_t* count,
                                    int32_t* numbers, int32_t maximum);
  uint32_t AnyStationByKey(int32_t keyMode, uint16_t key);
  // The name search paged through the window like BrowseStations; the
  // window's first and last are the matching entries.
  uint32_t FindStationsByNamePaged(const char* name, int32_t mode, BrowseWindow* window,
                                   int32_t direction, int32_t* count, int32_t* numbers,
                                   int32_t maximum);
  uint32_t SelectTextTable(uint16_t id);
  uint32_t SelectCodeTable(uint16_t id);
  // The name of a text table is the text at D + the low half of its end
  // word: a file carries names or ends, not both.
  uint32_t ListTextTables(int32_t* count, AreaTableInfo* result, int32_t maximum);
  uint32_t ListCodeTables(int32_t* count, AreaTableInfo* result, int32_t maximum);
  // Table 1 the areas, otherwise the parent areas; index from 1. The text
  // and code indexes of an entry count the selected table's entries from 0.
  uint32_t GetAreaText(int32_t table, int32_t index, char* buffer, int32_t length);
  // The code and up to dataCapacity bytes of its data.
  uint32_t GetAreaCode(int32_t table, int32_t index, uint16_t* code, uint8_t* data = nullptr,
                       uint32_t dataCapacity = 0);
  // The selected code table's entry (from 0) with the code.
  uint32_t FindCode(uint16_t code, int32_t* entry);
  uint32_t ListTopAreas(int32_t* count, AreaRef* result, int32_t maximum);
  uint32_t ListChildAreas(int32_t flag, uint16_t parent, int32_t* count, AreaRef* result,
                          int32_t maximum);
  uint32_t GetStationAreas(int32_t station, AreaTree* tree);
  // The largest 2^(n - 4) over the kind filter's stations, n their level.
  uint32_t MaxStationLevel(float* value);
  const SelectedTable& TextTable() const { return m_textTable; }
  const SelectedTable& CodeTable() const { return m_codeTable; }

  uint32_t GetDataSetId(uint16_t sectionType, uint16_t* id);
  uint32_t FindDataSetSection(uint16_t id, uint32_t* sectionStart, uint16_t* sectionType);
  uint32_t GetStationConstantsOffset(int32_t station, uint16_t id, uint32_t* offset);
  uint32_t GetConstantsEntry(uint16_t id, uint32_t entryOffset, ConstantsEntry* entry);
  // Data bytes of a constants blob from *position, at most capacity; on
  // return *position holds the data length and *read the bytes read.
  uint32_t ReadConstantsData(uint16_t id, uint32_t entryOffset, uint32_t* position, uint8_t* buffer,
                             uint32_t capacity, uint32_t* read);
  uint32_t ReadConstituentBlock(uint16_t blockId, uint8_t* buffer, uint32_t capacity,
                                uint32_t* read);
  uint32_t ReadConstituentBlockAt(uint16_t blockId, uint32_t offset, uint32_t length,
                                  uint8_t* buffer, uint32_t* read);

  // Constituents of a harmonic station's own constants (tide, one- or
  // two-axis current) from its data length: more than 150 give 0x1001E,
  // more than the constituent table declares 0x1001D; an unknown station
  // type 0x1001F. Other station types carry none.
  uint32_t GetConstituentCount(const ConstantsEntry& entry, bool current, int32_t* count);

  const SectionBounds& Section(int type) const { return m_sections[type]; }

  StationConstituents& Constituents() { return m_constituents; }
  int32_t DisplayTimeOffset() const { return m_displayOffset; }
  void SetDisplayTimeOffset(int32_t packedTime);
  float DirectionOffset() const { return m_directionOffset; }
  void SetDirectionOffset(float degrees) { m_directionOffset = degrees; }
  // Scratch of the loaders (the station's data, at most kScratchBytes).
  uint8_t* Scratch() { return m_scratch; }
  uint32_t DirectoryBase() const { return m_directory; }

 private:
  uint8_t Byte(uint32_t p);
  uint16_t Word(uint32_t p);
  uint32_t Long(uint32_t p);
  uint32_t ReadMagic();
  bool Passes(uint32_t entryOffset, bool* ok, uint32_t* status);
  int32_t NameIndexCount() const { return static_cast<int32_t>(m_sections[9].count); }
  uint32_t NameAt(int32_t position, char* name, int32_t n);
  // The first name-index entry from `low` whose first n letters (n > 0)
  // are the name's in any case; -1 when none is.
  int32_t FirstNameMatch(const char* name, int32_t n, int32_t low);
  int32_t NextMatch(int32_t from);
  int32_t PrevMatch(int32_t from);
  uint32_t RecordStart(int32_t station, uint32_t* record);
  uint32_t CarriesKey(uint32_t entryOffset, int32_t keyMode, uint16_t key, bool* found);
  // The nearest-first walk of the position index behind both nearest
  // searches: `take` is asked only of an entry that would enter the
  // result, says whether it does and with which station, and a status
  // other than kTideOk from it ends the walk with that status.
  using NearestTake = std::function<uint32_t(uint32_t entryOffset, bool* taken, int32_t* station)>;
  uint32_t NearestStations(const ProjectedPosition& position, int32_t* count, int32_t* numbers,
                           int32_t maximum, const NearestTake& take);
  uint32_t SelectTable(int type, uint16_t id, SelectedTable* table, uint32_t absent);
  uint32_t ListTables(int type, bool names, int32_t* count, AreaTableInfo* result, int32_t maximum);
  uint32_t AreaEntry(int32_t table, int32_t index, uint32_t* entry);
  int32_t NameMatches(const char* name, int32_t n, int32_t* first, int32_t* last);

  StationFile* m_file = nullptr;
  int32_t m_kindFilter = 0;
  int32_t m_referenceFilter = kAllStations;
  BrowseWindow m_window;
  uint32_t m_directory = 0;
  SectionBounds m_sections[15];
  int32_t m_headerFlag = 2;
  uint32_t m_headerlessBase = 0;
  SelectedTable m_textTable, m_codeTable;
  StationConstituents m_constituents;
  int32_t m_displayOffset = 0;
  float m_directionOffset = 0;
  uint8_t m_scratch[kScratchBytes] = {};
};

// Searches of an area tree: the node number of (table, index), 0 when
// absent; every node below the root depth first; a node's children.
int32_t FindAreaNode(const AreaTree& tree, int32_t table, int32_t index);
uint32_t ListAreaTree(const AreaTree& tree, int32_t* count, AreaRef* result, int32_t maximum);
uint32_t ListAreaChildren(const AreaTree& tree, int32_t table, int32_t index, int32_t* count,
                          AreaRef* result, int32_t maximum);

// Station numbers of one kind from "nav.bl3" (at most 512); a file whose
// first count reads negative or above 64000 is big-endian.
uint32_t ReadStationList(StationFile* file, int32_t kind, std::vector<int32_t>* numbers);
