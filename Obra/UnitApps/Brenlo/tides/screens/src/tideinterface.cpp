// The tide screens' interface over the tide engine: one station database
// over "nav.blu", the list file "nav.bl3", the kept day events and the
// engine date and station name.
#include "tidescreens/tideinterface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ce/bytes.h"
#include "tides/requests.h"
#include "tides/stationdb.h"
#include "tides/tidetime.h"
#include "ui/guistr.h"

namespace {

constexpr int32_t kListRoom = TideStationDb::kMaxStations;

// The list file's magic at its start.
constexpr char kListMagic[] = "VER 01.00";

// The database is read a few bytes at a time: whole blocks of it are
// kept, so that a day's prediction costs a few reads of the image file
// instead of one per field. Direct-mapped by block number; the file does
// not change while it is open.
class BlockCache {
 public:
  static constexpr uint32_t kBlock = 4096;
  static constexpr int kSlots = 16;
  void Forget() {
    for (Slot& s : m_slots) s.valid = false;
  }
  int32_t Read(StationFile* file, uint32_t offset, uint32_t length, void* buffer) {
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < length) {
      const uint32_t at = offset + done;
      if (at < offset) break;  // past 4 GB
      const uint32_t block = at / kBlock;
      Slot& s = m_slots[block % kSlots];
      if (!s.valid || s.block != block) {
        s.block = block;
        s.size = file->ReadAt(block * kBlock, s.bytes, kBlock);
        s.valid = true;
      }
      const uint32_t in = at % kBlock;
      if (in >= s.size) break;
      const uint32_t n = std::min(length - done, s.size - in);
      std::memcpy(out + done, s.bytes + in, n);
      done += n;
      if (s.size < kBlock) break;  // the end of the file
    }
    return static_cast<int32_t>(done);
  }

 private:
  struct Slot {
    bool valid = false;
    uint32_t block = 0, size = 0;
    uint8_t bytes[kBlock];
  };
  Slot m_slots[kSlots];
};

struct EngineState {
  ImageStationFile database, list;
  BlockCache cache;
  bool databaseOpen = false, listOpen = false;
  TideStationDb db;
  int32_t count = 0;
  int32_t numbers[kListRoom + 1] = {};
  PredictionSample tides[5];
  CurrentEvent currents[11];
  uint32_t date = 0;  // PackedDate DDMMYY
  char name[kEngineNameLength + 1] = {};
};

EngineState& State() {
  static auto* s = new EngineState;
  return *s;
}

// The database file as the station database reads it.
class DatabaseReader : public StationFile {
 public:
  uint32_t ReadAt(uint32_t p, void* buffer, uint32_t n) override {
    const int32_t got = ReadStationData(p, n, buffer);
    return got > 0 ? static_cast<uint32_t>(got) : 0;
  }
};
DatabaseReader g_reader;

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

void ClearTides() {
  for (PredictionSample& p : State().tides) p = PredictionSample{};
}
void ClearCurrents() {
  for (CurrentEvent& e : State().currents) e = CurrentEvent{};
}

// The engine date as a local date with the time of day 0.
SYSTEMTIME DateOfPacked(uint32_t packed) {
  SYSTEMTIME st{};
  if (packed == 0) return st;
  st.wYear = static_cast<WORD>(2000 + packed % 100);
  st.wMonth = static_cast<WORD>(packed / 100 % 100);
  st.wDay = static_cast<WORD>(packed / 10000);
  return st;
}

// The first station of the kind whose name the name begins with.
bool FindStation(int32_t kind, const char* name, int32_t* station) {
  TideStationDb& db = State().db;
  if (!TideSucceeded(db.SetKindFilter(kind))) return false;
  int32_t count = 0, numbers[4] = {};
  int32_t start = 0;
  if (!TideSucceeded(db.FindStationsByName(name, 1, &start, true, &count, numbers, 4)) || count < 1)
    return false;
  *station = numbers[0];
  return true;
}

// The list file's station numbers of a kind, all of them stations of
// that kind in the database; false for a missing or malformed group.
bool ListFromFile(int32_t kind) {
  EngineState& s = State();
  int32_t count = 0;
  if (ReadStationListFile(&count, s.numbers + 1, kind) == 0 || count <= 0) return false;
  const SectionBounds& table = s.db.Section(10);
  for (int32_t i = 1; i <= count; ++i) {
    int32_t found = 0;
    if (s.numbers[i] < 1 || static_cast<uint32_t>(s.numbers[i]) > table.count ||
        !TideSucceeded(s.db.GetStationKind(s.numbers[i], &found)) || found != kind)
      return false;
  }
  s.count = count;
  return true;
}

}  // namespace

int OpenStationFiles(const char* database, const char* list, const char* imagePath) {
  EngineState& s = State();
  if (s.databaseOpen) s.database.Close();
  s.cache.Forget();
  s.databaseOpen = database && imagePath && s.database.Open(database, imagePath);
  if (!s.databaseOpen) return 0;
  if (s.listOpen) s.list.Close();
  s.listOpen = list && s.list.Open(list, imagePath);
  return 1;
}

void CloseStationFiles() {
  EngineState& s = State();
  if (s.databaseOpen) s.database.Close();
  if (s.listOpen) s.list.Close();
  s.databaseOpen = s.listOpen = false;
  s.cache.Forget();
}

int32_t ReadStationData(uint32_t offset, uint32_t length, void* buffer) {
  EngineState& s = State();
  if (!s.databaseOpen) return 0;
  return s.cache.Read(&s.database, offset, length, buffer);
}

int32_t ReadStationListFile(int32_t* count, int32_t* list, int32_t kind) {
  EngineState& s = State();
  *count = 0;
  if (!s.listOpen) return 0;
  char magic[sizeof kListMagic] = {};
  if (s.list.ReadAt(0, magic, 10) < 10 || std::memcmp(magic, kListMagic, 9) != 0) return 0;
  std::vector<int32_t> numbers;
  if (!TideSucceeded(ReadStationList(&s.list, kind, &numbers))) return 0;
  const int32_t n = static_cast<int32_t>(std::min<size_t>(numbers.size(), kListRoom));
  std::copy_n(numbers.begin(), n, list);
  *count = n;
  return n;
}

uint8_t* GetStationList(int32_t* count, int32_t* entrySize, bool currents, bool useListFile) {
  EngineState& s = State();
  *count = 0;
  *entrySize = 0;
  s.count = 0;
  s.db.Reset();
  if (!TideSucceeded(s.db.Open(&g_reader))) return nullptr;
  const int32_t kind = currents ? kKindCurrent : kKindTide;
  const int32_t length = currents ? kCurrentNameLength : kTideNameLength;
  const int32_t size = length + 5;
  *entrySize = size;
  if (!TideSucceeded(s.db.SetStationFilter(kind, kAllStations))) return nullptr;
  if (!useListFile || !ListFromFile(kind)) {
    int32_t n = 0;
    const uint32_t status = s.db.ListStations(&n, s.numbers + 1, kListRoom);
    // A full list keeps the first 512 stations.
    if (!TideSucceeded(status) && status != kTideListFull) return nullptr;
    s.count = n;
  }
  if (s.count == 0) return nullptr;
  std::unique_ptr<uint8_t, FreeDeleter> array(
      static_cast<uint8_t*>(std::calloc(static_cast<size_t>(s.count) + 1, size)));
  if (!array) return nullptr;
  for (int32_t i = 0; i < s.count; ++i) {
    uint8_t* entry = array.get() + static_cast<size_t>(i) * size;
    if (!TideSucceeded(
            s.db.GetStationName(s.numbers[i + 1], reinterpret_cast<char*>(entry), length + 1)))
      return nullptr;
    ce::put_le32(entry + length + 1, static_cast<uint32_t>(s.numbers[i + 1]));
  }
  // Entries sorted by name (signed bytes, as the kit compares texts).
  std::vector<std::vector<uint8_t>> sorted;
  sorted.reserve(static_cast<size_t>(s.count));
  for (int32_t i = 0; i < s.count; ++i) {
    const uint8_t* e = array.get() + static_cast<size_t>(i) * size;
    sorted.emplace_back(e, e + size);
  }
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return GuiStrCmp(reinterpret_cast<const char*>(a.data()),
                     reinterpret_cast<const char*>(b.data())) < 0;
  });
  for (int32_t i = 0; i < s.count; ++i) {
    uint8_t* entry = array.get() + static_cast<size_t>(i) * size;
    std::memcpy(entry, sorted[static_cast<size_t>(i)].data(), static_cast<size_t>(size));
    s.numbers[i + 1] = static_cast<int32_t>(ce::get_le32(entry + length + 1));
  }
  s.numbers[0] = s.count;
  *count = s.count;
  return array.release();
}

void FreeStationList(uint8_t* list) { std::free(list); }

const char* StationListName(const uint8_t* list, int32_t entrySize, int32_t i) {
  return reinterpret_cast<const char*>(list + static_cast<size_t>(i) * entrySize);
}

int32_t StationListNumber(const uint8_t* list, int32_t entrySize, int32_t i) {
  return static_cast<int32_t>(
      ce::get_le32(list + static_cast<size_t>(i) * entrySize + entrySize - 4));
}

int ComputeTideDay(const SYSTEMTIME& date, const char* name, SYSTEMTIME* low, SYSTEMTIME* high) {
  EngineState& s = State();
  // Bounded: a name longer than the engine keeps is cut, never overrun.
  std::memset(s.name, 0, sizeof s.name);
  if (name) std::strncpy(s.name, name, kEngineNameLength);
  ClearTides();
  if (date.wYear < 1970 || date.wYear > 2069) return 0;
  const uint32_t packed = date.wDay * 10000u + date.wMonth * 100u + date.wYear % 100u;
  if (IsInvalidPackedDate(packed) != 0) return 0;
  s.date = packed;
  int32_t station = 0;
  if (!FindStation(kKindTide, s.name, &station)) return 0;
  if (!TideSucceeded(PredictTideDay(&s.db, station, packed, s.tides))) return 0;
  double bestHigh = 0.0, bestLow = 100.0;
  ClockTime highAt, lowAt;
  for (const PredictionSample& e : s.tides) {
    if (e.kind != 0 && e.kind != 1) continue;
    ClockTime clock;
    if (PackedTimeToClock(e.moment, &clock) != 1) return 0;
    if (e.kind == 0 && e.value > bestHigh) {
      bestHigh = e.value;
      highAt = clock;
    } else if (e.kind == 1 && e.value < bestLow) {
      bestLow = e.value;
      lowAt = clock;
    }
  }
  auto fill = [&](SYSTEMTIME* out, const ClockTime& at) {
    if (!out) return;
    *out = date;
    out->wHour = static_cast<WORD>(at.hour);
    out->wMinute = static_cast<WORD>(at.minute);
    out->wSecond = 0;
  };
  fill(high, highAt);
  fill(low, lowAt);
  return 1;
}

int32_t GetTideDayEvents(TideEventView out[5]) {
  for (int i = 0; i < 5; ++i) {
    const PredictionSample& e = State().tides[i];
    ClockTime clock;
    if (e.kind <= 1 && PackedTimeToClock(e.moment, &clock) != 1)
      return static_cast<int32_t>(kTideDateTime);
    out[i].kind = e.kind == 0 ? 1 : e.kind == 1 ? 0 : -1;
    out[i].hours = clock.hour;
    out[i].minutes = clock.minute;
    out[i].height = e.value;
  }
  return 1;
}

void GetEngineDate(SYSTEMTIME* out) { *out = DateOfPacked(State().date); }

const char* GetEngineStationName() { return State().name; }

uint32_t ComputeCurrentDay(SYSTEMTIME* date, const char* name) {
  EngineState& s = State();
  *date = DateOfPacked(s.date);
  // No old station's events under a station that is not found.
  ClearCurrents();
  int32_t station = 0;
  if (!name || !FindStation(kKindCurrent, name, &station)) return 0;
  return PredictCurrentDay(&s.db, station, s.date, s.currents);
}

int32_t GetCurrentDayEvents(CurrentEventView out[11]) {
  for (int i = 0; i < 11; ++i) {
    const CurrentEvent& e = State().currents[i];
    // An entry of no event may hold a moment of another day: no time.
    ClockTime clock;
    if (e.kind <= 7 && PackedTimeToClock(e.moment, &clock) != 1)
      return static_cast<int32_t>(kTideDateTime);
    out[i].type = e.kind;
    out[i].hours = clock.hour;
    out[i].minutes = clock.minute;
    out[i].direction = e.direction;
    out[i].speed = e.speed;
  }
  return 1;
}

uint32_t SwapWordBytes(uint32_t word) {
  return (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
}

void ResetTideInterface() {
  CloseStationFiles();
  EngineState& s = State();
  s.db.Reset();
  s.count = 0;
  s.date = 0;
  std::memset(s.name, 0, sizeof s.name);
  ClearTides();
  ClearCurrents();
}
