// Reader of the tide station files.
#include "tides/stationdb.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ce/bytes.h"
#include "kx/imagepath.h"
#include "tides/tidetime.h"

// ---- file access ----

uint32_t BufferStationFile::ReadAt(uint32_t p, void* buffer, uint32_t n) {
  // A position at or past the end yields no bytes. Without this test the subtraction below would
  // wrap round to a huge count.
  if (p >= m_bytes.size()) return 0;
  // With 10 bytes held, a read of 4 at position 8 copies 2 and returns 2, so callers must compare
  // the result with the length they asked for.
  uint32_t count = std::min<uint32_t>(n, static_cast<uint32_t>(m_bytes.size() - p));
  std::memcpy(buffer, m_bytes.data() + p, count);
  return count;
}

struct ImageStationFile::Impl {
  ImageFile file;
  bool open = false;
};

ImageStationFile::ImageStationFile() : m_impl(new Impl) {}
ImageStationFile::~ImageStationFile() { delete m_impl; }

// An image opened earlier is closed first, so one object can serve for several in turn. ReadAt
// tests the open flag and not the file, which is why the flag is set from the result here.
bool ImageStationFile::Open(const char* member, const char* imagePath) {
  Close();
  m_impl->open = m_impl->file.OpenInImagePath(member, imagePath);
  if (!m_impl->open) m_impl->file.Close();
  return m_impl->open;
}

void ImageStationFile::Close() {
  m_impl->file.Close();
  m_impl->open = false;
}

uint32_t ImageStationFile::ReadAt(uint32_t p, void* buffer, uint32_t n) {
  // Seek takes a signed 32-bit position, so a larger one is refused instead of turning negative in
  // the cast.
  if (!m_impl->open || p > 0x7FFFFFFFu) return 0;
  if (m_impl->file.Seek(static_cast<int32_t>(p), 0) != static_cast<int32_t>(p)) return 0;
  int32_t got = m_impl->file.Read(buffer, n);
  // A negative count from a failed read becomes 0, the same answer as at the end of the file.
  return got > 0 ? static_cast<uint32_t>(got) : 0;
}

// Rebuilds a little-endian IEEE single by arithmetic. Bytes 00 00 C0 3F give e = 127, d = 0 and m
// = 0x400000, so the result is 1 * (1 + 0.5) = 1.5.
float DecodeStationFloat(const uint8_t b[4]) {
  bool negative = (b[3] & 0x80) != 0;
  int32_t e = (b[3] & 0x7F) * 2 + (b[2] >> 7);
  uint32_t m = ce::get_le32(b) & 0x7FFFFFu;
  int32_t d = e - 127;
  // Only powers of two from -31 to 31 are decoded, which keeps the shift below within 32 bits. An
  // exponent field of 0 counts as zero; other values outside the range give the pattern
  // kAbsentBits, copied as bytes so that no numeric conversion alters it.
  if (d >= 32 || d <= -32) {
    if (e == 0) return 0.0f;
    float absent;
    uint32_t bits = kAbsentBits;
    std::memcpy(&absent, &bits, 4);
    return absent;
  }
  float power = static_cast<float>(uint32_t{1} << (d < 0 ? -d : d));
  if (d < 0) power = 1.0f / power;
  float v = power * (1.0f + static_cast<float>(m) * (1.0f / 8388608.0f));
  return negative ? -v : v;
}

// The code sits in bits 5 to 11 and the other bits are ignored: 0x0220 >> 5 is 17, kKindTide. A
// word of zero gives kind 1, so a type word that could not be read looks like a valid one.
int32_t StationKindOfType(uint16_t typeWord) {
  switch ((typeWord >> 5) & 0x7F) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 9: return 3;
    case 17: return kKindTide;
    case 25: return kKindCurrent;
    default: return kKindInvalid;
  }
}

// ---- byte readers ----

uint8_t TideStationDb::Byte(uint32_t p) {
  // A failed read gives 0 and no error, and Word and Long inherit that. Methods that need to
  // notice it call CheckStationFile, because a magic number of zeros never matches.
  uint8_t b = 0;
  if (m_file == nullptr || m_file->ReadAt(p, &b, 1) != 1) return 0;
  return b;
}

// Low byte first: the bytes 53 97 read as 0x9753.
uint16_t TideStationDb::Word(uint32_t p) { return uint16_t(Byte(p) | (Byte(p + 1) << 8)); }

uint32_t TideStationDb::Long(uint32_t p) { return Word(p) | (uint32_t(Word(p + 2)) << 16); }

// ---- open ----

uint32_t TideStationDb::Reset() {
  // Only the pointer is dropped; the file object is neither closed nor deleted here.
  m_file = nullptr;
  m_kindFilter = 0;
  m_referenceFilter = kAllStations;
  m_window = BrowseWindow{};
  m_directory = 0;
  for (SectionBounds& s : m_sections) s = SectionBounds{};
  m_headerFlag = 2;
  m_headerlessBase = 0;
  m_textTable = SelectedTable{};
  m_codeTable = SelectedTable{};
  m_displayOffset = 0;
  m_directionOffset = 0;
  return kTideOk;
}

void TideStationDb::SetDisplayTimeOffset(int32_t packedTime) {
  m_displayOffset = PackedTimeToSeconds(packedTime);
}

// The base is used by ReadMagic, and only for files without the 58-byte header, so it has to be
// set before Open. Reset puts it back to 0.
void TideStationDb::SetDirectoryBase(int32_t headerFlag, uint32_t base) {
  m_headerFlag = headerFlag;
  m_headerlessBase = base;
}

// Recognises two layouts: one with a header that stores the directory position, and one whose
// directory lies at the base given beforehand. Success changes m_headerFlag and m_directory; a
// failure leaves both as they were.
uint32_t TideStationDb::ReadMagic() {
  if (Word(4) == 0x9753 && Word(6) == 0x8642) {
    // The directory position is the last field of the header, bytes 54 to 57, so a value below 58
    // would place the directory inside the header itself.
    if (Word(8) != 58 || Long(54) < 58) return kTideBadHeader;
    m_headerFlag = 1;
    m_directory = Long(54);
    return kTideOk;
  }
  if (Long(4) == 0x081273ABu) {
    m_headerFlag = 2;
    m_directory = m_headerlessBase;
    return kTideOk;
  }
  return kTideNotStationFile;
}

// Tests that the file still answers with a valid magic number. ReadMagic overwrites the header
// flag and directory, so both are saved and put back, and the check can run between other reads.
uint32_t TideStationDb::CheckStationFile() {
  int32_t flag = m_headerFlag;
  uint32_t directory = m_directory;
  uint32_t status = ReadMagic();
  m_headerFlag = flag;
  m_directory = directory;
  return status;
}

// Fills m_sections from the directory; the lookups below depend on it. The file is kept as a plain
// pointer, so it must outlive its use here.
uint32_t TideStationDb::Open(StationFile* file) {
  for (SectionBounds& s : m_sections) s = SectionBounds{};
  m_file = file;
  uint32_t status = ReadMagic();
  if (status != kTideOk) return status;
  uint32_t d = m_directory;
  uint32_t entries = Word(d + 10);
  // Types 2 to 10 are all required below, and those are nine sections, so eight entries or fewer
  // cannot be enough.
  if (entries <= 8) return kTideBadDirectory;
  for (uint32_t i = 0; i < entries; ++i) {
    // Directory entries are offsets from the directory's own start. A section begins with its
    // length, then its type at 4, entry size at 8 and entry count at 10; its entries follow from
    // byte 12.
    uint32_t s = d + Long(d + 12 + 4 * i);
    uint16_t type = Word(s + 4);
    // Other types are skipped, not refused, and the test also bounds the index into m_sections. If
    // a type occurs twice, the later section replaces the earlier one.
    if (type < 2 || type > 14) continue;
    SectionBounds& b = m_sections[type];
    b.start = s;
    b.end = s + Long(s);
    b.entrySize = Word(s + 8);
    b.count = Word(s + 10);
    b.present = true;
  }
  // Sections 11 and 12 may be absent, so the methods that use them test for them on their own.
  for (int type = 2; type <= 10; ++type) {
    if (!m_sections[type].present) return kTideBadDirectory;
  }
  // Index entries are three words; smaller entries cannot be a station
  // file (and would divide station numbers by zero).
  for (int type : {8, 9, 10}) {
    if (m_sections[type].entrySize < 12) return kTideBadDirectory;
  }
  // After opening, only stations of kind 1 pass until a filter is set.
  m_kindFilter = 1;
  m_window = BrowseWindow{};
  return CheckStationFile();
}

// ---- stations ----

uint32_t TideStationDb::StationEntryOffset(int32_t station) const {
  // Stations count from 1 and the entries start after 12 bytes of section header. With 12-byte
  // entries station 3 lies at 36, and StationFromEntry turns 36 back into (36 - 12) / 12 + 1 = 3.
  return m_sections[10].entrySize * uint32_t(station - 1) + 12;
}

// A station entry holds three longs: the record offset within section 10, the position entry
// within section 8 and the name entry within section 9. The number is not compared with the count,
// so the caller must pass one from 1 to that count.
uint32_t TideStationDb::RecordStart(int32_t station, uint32_t* record) {
  const SectionBounds& t = m_sections[10];
  if (!t.present) return kTideNotOpen;
  *record = t.start + Long(t.start + StationEntryOffset(station));
  return kTideOk;
}

// With a null kind the record is not read and its type cannot cause a failure. The station number
// is set even when kTideBadKind is returned.
uint32_t TideStationDb::StationFromEntry(uint32_t entryOffset, int32_t* station, int32_t* kind) {
  const SectionBounds& t = m_sections[10];
  if (!t.present || t.entrySize == 0) return kTideNotOpen;
  *station = static_cast<int32_t>((entryOffset - 12) / t.entrySize + 1);
  if (kind) {
    uint32_t record = t.start + Long(t.start + entryOffset);
    *kind = StationKindOfType(Word(record));
    if (*kind == kKindInvalid) return kTideBadKind;
  }
  return kTideOk;
}

// The file is checked before and after the reads, since a failed read of the type word would
// otherwise pass as kind 1. The kind is filled in even when the filter answers kTideWrongKind.
uint32_t TideStationDb::GetStationKind(int32_t station, int32_t* kind) {
  if (!m_sections[10].present) return kTideNotOpen;
  uint32_t s = CheckStationFile();
  if (s != kTideOk) return s;
  uint32_t record;
  RecordStart(station, &record);
  *kind = StationKindOfType(Word(record));
  if (*kind == kKindInvalid) return kTideBadKind;
  if (m_kindFilter != kKindAny && m_kindFilter != *kind) return kTideWrongKind;
  return CheckStationFile();
}

// The second long of a name entry is the section 10 offset of the station it refers to. Zero means
// the station is itself a reference: the status says so and the output is left untouched.
uint32_t TideStationDb::GetReferenceStation(int32_t station, int32_t* reference) {
  const SectionBounds& t = m_sections[10];
  const SectionBounds& n = m_sections[9];
  if (!t.present || !n.present) return kTideNoSection;
  uint32_t record;
  RecordStart(station, &record);
  int32_t kind = StationKindOfType(Word(record));
  if (kind == kKindInvalid) return kTideBadKind;
  uint32_t nameEntry = n.start + Long(t.start + StationEntryOffset(station) + 8);
  uint32_t ref = Long(nameEntry + 4);
  uint32_t status = kTideOk;
  if (ref == 0) {
    status = kTideIsReference;
  } else {
    StationFromEntry(ref, reference, nullptr);
  }
  if (m_kindFilter != kKindAny && m_kindFilter != kind) return kTideWrongKind;
  return status;
}

uint32_t TideStationDb::PassesReferenceFilter(int32_t station, bool* ok) {
  *ok = true;
  if (m_referenceFilter == kAllStations) return kTideOk;
  int32_t reference = 0;
  uint32_t s = GetReferenceStation(station, &reference);
  // Failure codes below 0x10000000 go up to the caller. Those from there on only help to decide
  // whether the station passes.
  if (s < 0x10000000u && !TideSucceeded(s)) return s;
  *ok = m_referenceFilter == kReferencesOnly ? s == kTideIsReference : TideSucceeded(s);
  return kTideOk;
}

// The return value says whether the caller may go on, and ok says whether the station passed. A
// station that is filtered out therefore gives true with ok false.
bool TideStationDb::Passes(uint32_t entryOffset, bool* ok, uint32_t* status) {
  int32_t station, kind;
  *ok = false;
  *status = StationFromEntry(entryOffset, &station, &kind);
  if (*status == kTideBadKind) {
    *status = kTideOk;  // a station of an unknown kind never passes
    return true;
  }
  if (*status != kTideOk) return false;
  if (m_kindFilter != kKindAny && m_kindFilter != kind) return true;
  *status = PassesReferenceFilter(station, ok);
  return TideSucceeded(*status);
}

uint32_t TideStationDb::ListStations(int32_t* count, int32_t* numbers, int32_t capacity) {
  *count = 0;
  const SectionBounds& t = m_sections[10];
  if (!t.present) return kTideNotOpen;
  for (uint32_t k = 1; k <= t.count; ++k) {
    bool ok;
    uint32_t status;
    if (!Passes(StationEntryOffset(int32_t(k)), &ok, &status)) return status;
    if (!ok) continue;
    // Tested only once another passing station turns up, so a list that fits exactly still ends
    // with kTideOk. When it overflows, the numbers already stored remain valid.
    if (*count >= capacity) return kTideListFull;
    numbers[(*count)++] = int32_t(k);
  }
  return kTideOk;
}

// Follows station entry, name entry and text offset, the last two counted from the start of
// section 9. A null buffer or a length below 1 writes nothing and still succeeds.
uint32_t TideStationDb::GetStationName(int32_t station, char* buffer, int32_t length) {
  const SectionBounds& t = m_sections[10];
  const SectionBounds& n = m_sections[9];
  if (!t.present || !n.present) return kTideNoSection;
  if (buffer == nullptr || length < 1) return kTideOk;
  uint32_t nameEntry = n.start + Long(t.start + StationEntryOffset(station) + 8);
  uint32_t at = n.start + Long(nameEntry);
  // Clearing first leaves a short read terminated, and the last byte is forced to zero afterwards,
  // so a long name is cut to length - 1 characters.
  std::memset(buffer, 0, static_cast<size_t>(length));
  if (m_file) m_file->ReadAt(at, buffer, static_cast<uint32_t>(length));
  buffer[length - 1] = 0;
  return kTideOk;
}

// The position is written before the kind filter is tested. GetStationOwnPosition relies on that
// when it accepts kTideWrongKind and carries on.
uint32_t TideStationDb::GetStationPosition(int32_t station, ProjectedPosition* position) {
  const SectionBounds& t = m_sections[10];
  const SectionBounds& p = m_sections[8];
  if (!t.present || !p.present) return kTideNoSection;
  uint32_t entry = p.start + Long(t.start + StationEntryOffset(station) + 4);
  position->x = static_cast<int32_t>(Long(entry));
  position->y = static_cast<int32_t>(Long(entry + 4));
  int32_t kind;
  uint32_t record;
  RecordStart(station, &record);
  kind = StationKindOfType(Word(record));
  if (m_kindFilter != kKindAny && m_kindFilter != kind) return kTideWrongKind;
  return kTideOk;
}

uint32_t TideStationDb::GetStationOwnPosition(int32_t station, ProjectedPosition* position) {
  uint32_t s = GetStationPosition(station, position);
  if (s != kTideOk && s != kTideWrongKind) return s;
  uint32_t record;
  RecordStart(station, &record);
  // Added in 64 bits: a position near a limit stays at the limit rather
  // than wrapping to the far side of the world.
  auto moved = [](int32_t at, uint32_t word) {
    // The record stores the shift as a signed 16-bit word: 0xFFF6 is -10, so a coordinate of 1000
    // becomes 990.
    const int64_t sum = int64_t{at} + static_cast<int16_t>(word);
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
  };
  position->x = moved(position->x, Word(record + 2));
  position->y = moved(position->y, Word(record + 4));
  return s;
}

// The count is the word at 6 in the record; the pairs themselves, six bytes each, are walked by
// GetStationConstantsOffset.
uint32_t TideStationDb::GetStationPairCount(int32_t station, int32_t* pairs) {
  uint32_t record;
  uint32_t s = RecordStart(station, &record);
  if (s != kTideOk) return s;
  *pairs = Word(record + 6);
  int32_t kind = StationKindOfType(Word(record));
  if (m_kindFilter != kKindAny && m_kindFilter != kind) return kTideWrongKind;
  return CheckStationFile();
}

// ---- filters and windows ----

int32_t TideStationDb::NextMatch(int32_t from) {
  // Positions are those of the name index, not station numbers; the third long of a name entry
  // leads back to the station entry. The search begins after the given position, so -1 covers the
  // whole index, and -1 is also the answer when nothing is left.
  const SectionBounds& n = m_sections[9];
  for (int32_t q = from + 1; q < NameIndexCount(); ++q) {
    bool ok;
    uint32_t status;
    Passes(Long(n.start + 12 + uint32_t(q) * n.entrySize + 8), &ok, &status);
    if (ok) return q;
  }
  return -1;
}

// Mirror of NextMatch: it begins before the given position, so the entry count itself searches
// from the last entry.
int32_t TideStationDb::PrevMatch(int32_t from) {
  const SectionBounds& n = m_sections[9];
  for (int32_t q = from - 1; q >= 0; --q) {
    bool ok;
    uint32_t status;
    Passes(Long(n.start + 12 + uint32_t(q) * n.entrySize + 8), &ok, &status);
    if (ok) return q;
  }
  return -1;
}

// The filters apply to later calls whichever window is used. If the caller supplies one, m_window
// keeps its old page, and BrowseStations goes on from there.
uint32_t TideStationDb::SetStationFilter(int32_t kind, int32_t referenceFilter,
                                         BrowseWindow* window) {
  if (!m_sections[10].present || !m_sections[9].present) return kTideNotOpen;
  uint32_t s = CheckStationFile();
  if (s != kTideOk) return s;
  m_kindFilter = kind;
  m_referenceFilter = referenceFilter;
  BrowseWindow& w = window ? *window : m_window;
  w = BrowseWindow{};
  // Searching from the end comes first, because if nothing matches, or only position 0 does, first
  // is 0 as well and the forward search can be skipped.
  int32_t last = PrevMatch(NameIndexCount());
  w.last = last > 0 ? last : 0;
  if (last > 0) {
    int32_t first = NextMatch(-1);
    w.first = first > 0 ? first : 0;
  }
  w.low = w.first;
  w.high = w.first;
  return kTideOk;
}

uint32_t TideStationDb::SetKindFilter(int32_t kind) {
  return SetStationFilter(kind, m_referenceFilter, nullptr);
}

// Direction 0 gives the first page, 1 the last, 2 the next and other values the previous one. With
// matches at 3, 5, 8 and 9 and a maximum of 2, direction 0 gives 3 and 5, direction 2 then gives 8
// and 9, and direction 3 returns to 3 and 5.
uint32_t TideStationDb::BrowseStations(int32_t direction, int32_t* count, int32_t* numbers,
                                       int32_t maximum) {
  *count = 0;
  const SectionBounds& n = m_sections[9];
  if (!m_sections[10].present || !n.present) return kTideNotOpen;
  auto take = [&](int32_t q) {
    int32_t station;
    StationFromEntry(Long(n.start + 12 + uint32_t(q) * n.entrySize + 8), &station, nullptr);
    return station;
  };
  std::vector<int32_t> page;
  bool forward = direction == 0 || direction == 2;
  int32_t q = direction == 0   ? NextMatch(-1)
              : direction == 2 ? NextMatch(m_window.high)
              : direction == 1 ? PrevMatch(NameIndexCount())
                               : PrevMatch(m_window.low);
  int32_t firstPos = q, lastPos = q;
  while (q >= 0 && static_cast<int32_t>(page.size()) < maximum) {
    page.push_back(take(q));
    lastPos = q;
    q = forward ? NextMatch(q) : PrevMatch(q);
  }
  // Returning before m_window changes keeps the current page, so a step beyond either end does not
  // lose the place.
  if (page.empty()) return kTideNameNotFound;
  // Backward pages are collected from high to low, so both the page and its ends are turned round
  // to keep the results in index order.
  if (!forward) {
    std::reverse(page.begin(), page.end());
    std::swap(firstPos, lastPos);
  }
  m_window.low = firstPos;
  m_window.high = lastPos;
  for (int32_t s : page) numbers[(*count)++] = s;
  return kTideOk;
}

// ---- name search ----

uint32_t TideStationDb::NameAt(int32_t position, char* name, int32_t n) {
  // The name buffer needs n + 1 bytes. The result is the offset of the station entry, ready for
  // Passes and StationFromEntry.
  const SectionBounds& idx = m_sections[9];
  uint32_t entry = idx.start + 12 + uint32_t(position) * idx.entrySize;
  std::memset(name, 0, static_cast<size_t>(n) + 1);
  if (m_file) m_file->ReadAt(idx.start + Long(entry), name, static_cast<uint32_t>(n));
  name[n] = 0;
  return Long(entry + 8);
}

// Binary search over the first n characters, which needs the index sorted in the order of
// CompareTextNoCase. Neither the search nor the walk back goes below low, so a continued search
// does not return to earlier entries.
int32_t TideStationDb::FirstNameMatch(const char* name, int32_t n, int32_t low) {
  char entryName[kMaxNameLength + 1], found[kMaxNameLength + 1];
  int32_t lo = low, hi = NameIndexCount() - 1, hit = -1;
  while (lo <= hi) {
    int32_t mid = (lo + hi + 1) / 2;
    NameAt(mid, entryName, n);
    int32_t c = CompareTextNoCase(name, entryName, n);
    if (c == 0) {
      hit = mid;
      break;
    }
    if (c < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  if (hit < 0) return -1;
  // Back over the entries that begin alike to the first of them.
  NameAt(hit, found, n);
  int32_t at = hit;
  while (at > low) {
    NameAt(at - 1, entryName, n);
    if (std::memcmp(entryName, found, static_cast<size_t>(n)) != 0) break;
    --at;
  }
  return at;
}

// Finds the first entry beginning with the name and walks on while the beginning matches. An empty
// name matches every entry from the start position. The range start is both input and output, so a
// long result can be fetched in parts.
uint32_t TideStationDb::FindStationsByName(const char* name, int32_t mode, int32_t* rangeStart,
                                           bool wholeRange, int32_t* count, int32_t* numbers,
                                           int32_t maximum) {
  *count = 0;
  if (!m_sections[10].present || !m_sections[9].present) return kTideNotOpen;
  int32_t n = TextLength(name);
  // Keeps n within the fixed name buffers here and in FirstNameMatch.
  if (n > kMaxNameLength) return kTideNameNotFound;
  int32_t low = wholeRange || rangeStart == nullptr ? 0 : std::max(*rangeStart, 0);
  int32_t entries = NameIndexCount();
  char entryName[kMaxNameLength + 1];
  int32_t at = low;
  if (n > 0) {
    at = FirstNameMatch(name, n, low);
    if (at < 0) return kTideNameNotFound;
  }
  int32_t q = at;
  for (; q < entries; ++q) {
    uint32_t entryOffset = NameAt(q, entryName, std::max(n, 1));
    if (n > 0 && CompareTextNoCase(name, entryName, n) != 0) break;
    bool ok;
    uint32_t status;
    Passes(entryOffset, &ok, &status);
    if (ok) {
      if (*count >= maximum) {
        // Points at the entry that did not fit. With a maximum of 2 and passing matches at 4, 5
        // and 6, the caller gets 4 and 5 and a range start of 6 to continue from.
        if (rangeStart) *rangeStart = q;
        return kTideResultFull;
      }
      int32_t station;
      StationFromEntry(entryOffset, &station, nullptr);
      numbers[(*count)++] = station;
    }
    // Mode 1 looks at a single entry, whether or not it passed the filters.
    if (mode == 1) {
      ++q;
      break;
    }
  }
  if (rangeStart) *rangeStart = q;
  return *count == 0 ? kTideWrongKind : kTideOk;
}

// Keeps the best stations in two parallel arrays sorted by distance. With a maximum of 2 and
// distances 30, 10 and 20 the list goes from 30 to 10, 30 and then to 10, 20. The initial value
// means that only distances below 10800 can enter.
uint32_t TideStationDb::NearestStations(const ProjectedPosition& position, int32_t* count,
                                        int32_t* numbers, int32_t maximum,
                                        const NearestTake& take) {
  *count = 0;
  const SectionBounds& p = m_sections[8];
  if (!p.present || !m_sections[10].present) return kTideNoSection;
  if (maximum < 1) return kTideNothingFound;
  std::vector<double> distance(static_cast<size_t>(maximum), 10800.0);
  std::vector<int32_t> found(static_cast<size_t>(maximum), 0);
  int32_t inserted = 0;
  uint32_t status = kTideOk;
  for (uint32_t i = 0; i < p.count; ++i) {
    uint32_t entry = p.start + 12 + i * p.entrySize;
    ProjectedPosition at{static_cast<int32_t>(Long(entry)), static_cast<int32_t>(Long(entry + 4))};
    double d = 0;
    uint32_t s = ProjectedDistance(&position, &at, &d);
    if (s != kTideOk) {
      status = s;
      break;
    }
    int32_t slot = 0;
    while (slot < maximum && !(d < distance[slot])) ++slot;
    // Rejecting by distance first spares the callback, and its file reads, for stations that could
    // not be listed anyway.
    if (slot == maximum) continue;
    bool taken = false;
    int32_t station = 0;
    s = take(Long(entry + 8), &taken, &station);
    if (s != kTideOk) {
      status = s;
      break;
    }
    if (!taken) continue;
    for (int32_t k = maximum - 1; k > slot; --k) {
      distance[k] = distance[k - 1];
      found[k] = found[k - 1];
    }
    distance[slot] = d;
    found[slot] = station;
    // Counts insertions, including those whose station is pushed out later, hence the minimum
    // taken after the loop.
    ++inserted;
  }
  *count = std::min(maximum, inserted);
  for (int32_t k = 0; k < *count; ++k) numbers[k] = found[k];
  // A failure ends the scan, but the stations found up to then have already been handed over.
  if (status != kTideOk) return status;
  return *count == 0 ? kTideNothingFound : kTideOk;
}

uint32_t TideStationDb::FindNearestStations(const ProjectedPosition& position, int32_t* count,
                                            int32_t* numbers, int32_t maximum) {
  // A filter lookup that fails only leaves the station out here.
  return NearestStations(position, count, numbers, maximum,
                         [this](uint32_t entryOffset, bool* taken, int32_t* station) {
                           uint32_t ignored;
                           Passes(entryOffset, taken, &ignored);
                           if (*taken) StationFromEntry(entryOffset, station, nullptr);
                           return kTideOk;
                         });
}

// ---- constants ----

uint32_t TideStationDb::GetDataSetId(uint16_t sectionType, uint16_t* id) {
  // Section 11 is a list of word pairs, section type then data set id; the first entry for a type
  // wins.
  const SectionBounds& map = m_sections[11];
  if (!map.present) return kTideNoDataSetMap;
  for (uint32_t i = 0; i < map.count; ++i) {
    uint32_t e = map.start + 12 + 4 * i;
    if (Word(e) == sectionType) {
      *id = Word(e + 2);
      return kTideOk;
    }
  }
  return kTideTypeNotInMap;
}

// The reverse of GetDataSetId, carried on to the section itself. An unknown id gives
// kTideNoDataSet, a known one whose section is not in the directory kTideNoSection.
uint32_t TideStationDb::FindDataSetSection(uint16_t id, uint32_t* sectionStart,
                                           uint16_t* sectionType) {
  const SectionBounds& map = m_sections[11];
  if (!map.present || map.count == 0) return kTideNoDataSet;
  uint16_t type = 0;
  bool found = false;
  for (uint32_t i = 0; i < map.count && !found; ++i) {
    uint32_t e = map.start + 12 + 4 * i;
    if (Word(e + 2) == id) {
      type = Word(e);
      found = true;
    }
  }
  if (!found) return kTideNoDataSet;
  // The directory is walked again because m_sections holds only types 2 to 14, while the map may
  // name others.
  uint32_t d = m_directory;
  uint32_t entries = Word(d + 10);
  if (entries <= 8) return kTideBadDirectory;
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t s = d + Long(d + 12 + 4 * i);
    if (Word(s + 4) == type) {
      *sectionStart = s;
      if (sectionType) *sectionType = type;
      return kTideOk;
    }
  }
  return kTideNoSection;
}

// If the id is not among the pairs, the offset stays 0 and the status can still be kTideOk, so
// callers must test the offset too. A zero stored in the file is reported as kTideZeroDataSet.
uint32_t TideStationDb::GetStationConstantsOffset(int32_t station, uint16_t id, uint32_t* offset) {
  *offset = 0;
  if (!m_sections[11].present) return kTideNoDataSetMap;
  uint32_t record;
  uint32_t s = RecordStart(station, &record);
  if (s != kTideOk) return s;
  int32_t kind = StationKindOfType(Word(record));
  if (kind == kKindInvalid) return kTideBadKind;
  uint32_t pairs = Word(record + 6);
  // Computed in 64 bits so that a large record offset cannot wrap past the test. A record at 1000
  // with 3 pairs ends at 1026, and the section must end beyond that.
  if (uint64_t{record} + 8 + 6ull * pairs >= m_sections[10].end) return kTidePairsOverrun;
  for (uint32_t i = 0; i < pairs; ++i) {
    uint32_t at = record + 8 + 6 * i;
    if (Word(at) == id) {
      *offset = Long(at + 2);
      if (*offset == 0) return kTideZeroDataSet;
      break;
    }
  }
  if (m_kindFilter != kKindAny && m_kindFilter != kind) return kTideWrongKind;
  return kTideOk;
}

// The entry gives flags and the offset of a data block. That block starts with a word, the
// reference offset at 2 and the data length at 6; its data follow from byte 8.
uint32_t TideStationDb::GetConstantsEntry(uint16_t id, uint32_t entryOffset,
                                          ConstantsEntry* entry) {
  uint32_t section;
  uint32_t s = FindDataSetSection(id, &section, nullptr);
  if (s != kTideOk) return s;
  uint32_t size = Word(section + 8), count = Word(section + 10);
  if (entryOffset < 12 || uint64_t{entryOffset} >= 12 + uint64_t{size} * count)
    return kTideConstantsRange;
  entry->flags = Word(section + entryOffset);
  entry->blobOffset = Long(section + entryOffset + 2);
  uint32_t blob = section + entry->blobOffset;
  entry->blobWord = Word(blob);
  entry->referenceOffset = Long(blob + 2);
  entry->dataLength = Word(blob + 6);
  return kTideOk;
}

// On return the position holds the full data length, not the next place to read, so a caller
// reading in pieces keeps its own. With 100 bytes of data, position 80 and capacity 64, it reads
// 20 and sets the position to 100.
uint32_t TideStationDb::ReadConstantsData(uint16_t id, uint32_t entryOffset, uint32_t* position,
                                          uint8_t* buffer, uint32_t capacity, uint32_t* read) {
  *read = 0;
  ConstantsEntry e;
  uint32_t s = GetConstantsEntry(id, entryOffset, &e);
  if (s != kTideOk) return s;
  uint32_t section;
  FindDataSetSection(id, &section, nullptr);
  uint32_t from = *position;
  uint32_t n = from < e.dataLength ? std::min<uint32_t>(capacity, e.dataLength - from) : 0;
  std::memset(buffer, 0, n);
  if (n && m_file) m_file->ReadAt(section + e.blobOffset + 8 + from, buffer, n);
  *position = e.dataLength;
  *read = n;
  return kTideOk;
}

// Section 12 lists blocks in 8-byte entries: id, length, and offset from the section start. A
// start at or past the block's end reads nothing and still succeeds.
uint32_t TideStationDb::ReadConstituentBlockAt(uint16_t blockId, uint32_t offset, uint32_t length,
                                               uint8_t* buffer, uint32_t* read) {
  *read = 0;
  if (!m_sections[11].present) return kTideNoDataSetMap;
  const SectionBounds& table = m_sections[12];
  if (!table.present) return kTideNoDataSet;
  for (uint32_t i = 0; i < table.count; ++i) {
    uint32_t e = table.start + 12 + 8 * i;
    if (Word(e) != blockId) continue;
    uint32_t blockLength = Word(e + 2);
    uint32_t n = offset < blockLength ? std::min(length, blockLength - offset) : 0;
    std::memset(buffer, 0, n);
    if (n && m_file) m_file->ReadAt(table.start + Long(e + 4) + offset, buffer, n);
    *read = n;
    return kTideOk;
  }
  return kTideNoDataSet;
}

uint32_t TideStationDb::ReadConstituentBlock(uint16_t blockId, uint8_t* buffer, uint32_t capacity,
                                             uint32_t* read) {
  return ReadConstituentBlockAt(blockId, 0, capacity, buffer, read);
}

// Derives the count from the data length. Stations of the other accepted types, or with a
// reference offset, report 0 and succeed.
uint32_t TideStationDb::GetConstituentCount(const ConstantsEntry& e, bool current, int32_t* count) {
  *count = 0;
  uint32_t type = e.flags & 0xF0u;
  if (type != 0 && type != 64 && type != 32 && type != 128 && type != 144)
    return kTideBadStationType;
  if ((type != 0 && type != 64) || e.referenceOffset != 0) return kTideOk;
  // A fixed part is followed by equal items: 100 bytes give (100 - 36) / 8 = 8. For currents with
  // two axes 112 bytes give (112 - 48) / 16 = 4.
  uint32_t length = e.dataLength, base = 36, stride = 8;
  if (current) {
    bool twoAxes = (e.flags & 0x0C) != 0;
    base = twoAxes ? 48 : 44;
    stride = twoAxes ? 16 : 8;
  }
  int32_t c = length > base ? int32_t((length - base) / stride) : 0;
  if (c > 150) return kTideTooManyConstituents;
  uint8_t head[12];
  uint32_t read = 0;
  uint32_t s = ReadConstituentBlock(0, head, sizeof head, &read);
  if (s != kTideOk) return s;
  // Block 0 holds its number of constituents at byte 8. If the block is too short this counts as
  // 0, and then any station with constituents is refused.
  uint32_t inTable = read == 12 ? ce::get_le32(head + 8) : 0;
  if (uint32_t(c) > inTable) return kTideTooManyForTable;
  *count = c;
  return kTideOk;
}

// ---- station list ----

uint32_t ReadStationList(StationFile* file, int32_t kind, std::vector<int32_t>* numbers) {
  // From byte 10 the file is a chain of lists, each a long count, a kind byte and that many longs.
  // The first list of the wanted kind is returned.
  numbers->clear();
  uint8_t b[5];
  if (file->ReadAt(10, b, 4) != 4) return kTideNothingFound;
  int32_t first = static_cast<int32_t>(ce::get_le32(b));
  // The first count reveals the byte order. Bytes 00 00 00 05 read low byte first give 83886080,
  // far above 64000, so the longs are read high byte first and the count is 5.
  bool swap = first < 0 || first > 64000;
  auto word = [&](const uint8_t* p) { return swap ? ce::get_be32(p) : ce::get_le32(p); };
  uint64_t at = 10;
  while (at <= 0xFFFFFFFFu - 5 && file->ReadAt(static_cast<uint32_t>(at), b, 5) == 5) {
    uint32_t m = word(b);
    if (b[4] == kind) {
      uint32_t take = std::min<uint32_t>(m, TideStationDb::kMaxStations);
      for (uint32_t i = 0; i < take; ++i) {
        uint8_t w[4];
        // A file that ends early shortens the list; the numbers read so far are kept and the call
        // succeeds.
        if (file->ReadAt(static_cast<uint32_t>(at + 5 + 4 * i), w, 4) != 4) break;
        numbers->push_back(static_cast<int32_t>(word(w)));
      }
      return kTideOk;
    }
    // Skips a list of another kind: 3 numbers take 5 + 12 = 17 bytes. The position has 64 bits, so
    // a huge count ends the loop instead of wrapping back.
    at += 5 + 4ull * m;
  }
  return kTideNothingFound;
}
