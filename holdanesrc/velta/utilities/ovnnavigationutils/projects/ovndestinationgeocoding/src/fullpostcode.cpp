// Full postcode lookups; see geocoding/fullpostcode.h.
#include "geocoding/fullpostcode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ce/bytes.h"
#include "ce/files.h"
#include "fetcherutil.h"
#include "geocoding/destinationselection.h"
#include "kx/fileservice.h"
#include "ovnerrorlog.h"
#include "vsi/areasearch.h"
#include "vsi/resolver.h"
#include "vsi/routable.h"

namespace {

// Turns a typed full postcode into one address or a list of street names, taking the position from
// binary postcode files and the rest from the map database. AtPostcode checks the request, finds
// the postcode through a header file and the data file it names, converts the stored map units to
// a position and runs the step it was given. One step resolves a single address there, the other
// collects names of nearby segments that carry the postcode. File search and segment comparison
// both go through MakeKey, so they must keep sharing one key form.
const char kSource[] = "ovnfullzipcode";

// A null name makes FindPostcode give up before it opens a file.
const char* HeaderName(int32_t country) {
  switch (country) {
    case 12: return "UK_Header.bin";
    case 19: return "NL_Header.bin";
    case 28: return "NI_Header.bin";
    default: return nullptr;
  }
}

struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
typedef std::unique_ptr<FILE, FileCloser> File;

// The segments of an area search, freed with the object.
struct Segments {
  // Owned by this object and released with delete[]; Reset has to run before the same object
  // receives another search result, or the earlier array leaks.
  ovnSegmentInfo_t* array = nullptr;
  uint16_t count = 0;
  ~Segments() { delete[] array; }
  void Reset() {
    delete[] array;
    array = nullptr;
    count = 0;
  }
};

}  // namespace

// The folder is joined to file names as it stands, so it must end in its separator. A null folder,
// or one that does not fit m_szFolder with its terminator, returns before m_bValid is set from the
// handle.
ovnCFullPostcode::ovnCFullPostcode(int32_t country, kxCDbHandle* handle, const char* folder)
    : m_Session(handle), m_nCountry(country) {
  if (folder == nullptr || std::strlen(folder) >= sizeof m_szFolder) return;
  std::strcpy(m_szFolder, folder);
  m_bValid = handle != nullptr;
}

// Takes at most seven characters other than spaces and leaves the rest of the key zero, so "AB1
// 2CD" becomes "AB12CD". A null text gives an all-zero key.
void ovnCFullPostcode::MakeKey(const char* text, char key[8]) {
  std::memset(key, 0, 8);
  if (text == nullptr) return;
  int32_t at = 0, taken = 0;
  for (const char* p = text; *p != 0 && taken < 7; ++p) {
    if (*p == ' ') {
      // A space is kept only as the very last character of the text and after at least one other:
      // "AB1 " keeps it and so differs from "AB12". At most six characters are taken by then, so
      // the space lands in the seventh byte at the latest and the key stays terminated.
      if (p[1] == 0 && taken > 0) key[at++] = ' ';
      continue;
    }
    key[at++] = *p;
    ++taken;
  }
}

// Works in two stages: the header file tells which data file covers the key, then that file is
// searched for the exact key. Returns 0 with the position set, otherwise -1. Texts of four
// characters or fewer, spaces counted, are refused.
int32_t ovnCFullPostcode::FindPostcode(const char* postcode, kxPosition_t* position) {
  if (postcode == nullptr || std::strlen(postcode) <= 4) return -1;
  const char* header = HeaderName(m_nCountry);
  if (header == nullptr) return -1;
  char key[8];
  MakeKey(postcode, key);
  std::string path = std::string(m_szFolder) + header;
  if (!FindDataFile(&path, key)) return -1;
  return FindEntry(path, key, position);
}

// The path goes in as the header file and, on success only, comes out as the data file. Each
// 32-byte record holds the lowest key, the highest key and a 16-byte file name, and the first
// range that fits wins.
bool ovnCFullPostcode::FindDataFile(std::string* path, const char key[8]) {
  File f(ce_fopen(path->c_str(), "rb"));
  if (!f || std::fseek(f.get(), 8, SEEK_SET) != 0) return false;
  uint8_t record[32];
  while (std::fread(record, 1, sizeof record, f.get()) == sizeof record) {
    const char* low = reinterpret_cast<const char*>(record);
    const char* high = low + 8;
    // Both ends belong to the range: for AB10 to AB99 the keys AB10 and AB99 are accepted, and
    // AC10 is passed over.
    if (std::strncmp(low, key, 8) > 0 || std::strncmp(high, key, 8) < 0) continue;
    // The name field may fill all 16 bytes without a terminator; it must
    // name a file inside the postcode folder.
    const std::string name(low + 16, strnlen(low + 16, 16));
    if (!kxIsContainedName(name.c_str()) || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos)
      return false;
    *path = std::string(m_szFolder) + name;
    return true;
  }
  return false;
}

// Binary search over 16-byte records of an 8-byte key and two little-endian 32-bit coordinates.
// The records must be in ascending strncmp order, otherwise existing keys are missed. The position
// is written only on a hit.
int32_t ovnCFullPostcode::FindEntry(const std::string& path, const char key[8],
                                    kxPosition_t* position) {
  File f(ce_fopen(path.c_str(), "rb"));
  if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return -1;
  const int64_t size = std::ftell(f.get());
  if (size < 16) return -1;
  int64_t low = 0, high = size;
  while (high >= low) {
    // Halves the distance in whole records, so the probe stays on a record start. With 10 records,
    // low 0 and high 160 give 160 / 32 * 16 = 80, the sixth record.
    const int64_t probe = low + ((high - low) / 32) * 16;
    // The upper bound starts at the file size, one record past the last, so a key beyond the last
    // record ends here instead of in a failed read.
    if (probe < 0 || probe + 16 > size) break;
    uint8_t record[16];
    if (std::fseek(f.get(), static_cast<int32_t>(probe), SEEK_SET) != 0 ||
        std::fread(record, 1, sizeof record, f.get()) != sizeof record)
      return -1;
    const int c = std::strncmp(key, reinterpret_cast<const char*>(record), 8);
    if (c == 0) {
      *position = kxPosition_t(static_cast<int32_t>(ce::get_le32(record + 8)),
                               static_cast<int32_t>(ce::get_le32(record + 12)));
      return 0;
    }
    if (c > 0) {
      low = probe + 16;
    } else {
      high = probe - 16;
    }
  }
  return -1;
}

// The segment's code needs only to be the beginning of the typed key: a segment with "AB12"
// matches a typed "AB12CD". An empty code would match everything and is therefore refused.
bool ovnCFullPostcode::PostcodeMatches(const kxSegID_t& segment, const char typed[8]) {
  char code[8] = {};
  if (ovnDbGetSegmentPostcode(segment, code, sizeof code, &m_Session) != 0) return false;
  char key[8];
  MakeKey(code, key);
  const size_t n = strnlen(key, 8);
  return n != 0 && std::strncmp(key, typed, n) == 0;
}

int32_t ovnCFullPostcode::AddressAt(const kxPosition_t& position, const char* postcode,
                                    ovnCAddressPlace* place, bool* searched) {
  const int32_t rc = AddressFromPosition(position, place);
  // Only a not-found answer leads to the wider search; success and other failures go straight back
  // to the caller.
  if (rc != OVN_RESOLVER_NOT_FOUND) return rc;
  if (searched != nullptr) *searched = true;
  char typed[8];
  MakeKey(postcode, typed);
  Segments s;
  if (ovnGetSegmentsWithinDist(&m_Session, &s.array, &s.count, position, 300, 0, 0) != 0)
    return OVN_RESOLVER_NOT_FOUND;
  for (uint16_t i = 0; i < s.count; ++i) {
    const kxSegID_t& seg = s.array[i].m_SegID;
    // Compares with the previous entry only, so repeats are skipped when they stand next to each
    // other.
    if (i > 0 && ovnIsSameSegment(seg, s.array[i - 1].m_SegID, &m_Session)) continue;
    char name[48] = {};
    if (ovnDbGetSegmentName(seg, name, sizeof name, &m_Session) != 0) continue;
    if (!PostcodeMatches(seg, typed)) continue;
    const int32_t again = AddressFromPosition(s.array[i].m_Attr.m_StartPos, place);
    // The first named segment with a matching postcode decides the result. A second not-found
    // becomes -1, which keeps it apart from the case where no segment matched.
    return again == OVN_RESOLVER_NOT_FOUND ? -1 : again;
  }
  return OVN_RESOLVER_NOT_FOUND;
}

int32_t ovnCFullPostcode::AddressFromPosition(const kxPosition_t& position,
                                              ovnCAddressPlace* place) {
  ovnSegResolverSettings_t settings;
  InitResolverSettings(&settings);
  settings.m_nMaxRadius = 100;
  settings.m_nOffRoadDistance = 100;
  settings.m_nKeepSide = 0;
  settings.m_bRequireName = 1;
  const ovnCSegmentResolver resolver(&settings);
  ovnRouteSpot_t spot;
  const int32_t rc = resolver.GetPostFromPosition(position, &spot, 0, &m_Session);
  if (rc != 0) return rc;
  // A spot off the road is refused even though the resolver succeeded.
  if (spot.m_nOffRoad != 0) return -1;
  return FillAddress(spot.m_Locus, place) == 0 ? 0 : -1;
}

// Fills the place step by step, so a nonzero return may leave it with a position but no street;
// the caller has to discard it then.
int32_t ovnCFullPostcode::FillAddress(const ovnLocus_t& locus, ovnCAddressPlace* place) {
  const kxSegID_t& seg = locus.m_Segment;
  char name[64] = {};
  // An empty name or one of just a few blanks sorts no later than the run of spaces and is treated
  // as no name.
  if (ovnDbGetSegmentName(seg, name, sizeof name, &m_Session) != 0 ||
      std::strcmp(name, "              ") <= 0)
    name[0] = 0;
  const int32_t code = ovnGetLocusSideCode(locus, &m_Session);
  // Side codes outside 1 to 3 count as no side, and the flag passed on below is then 0.
  const uint8_t side = (code >= 1 && code <= 3) ? static_cast<uint8_t>(code) : 0;
  ovnRoutablePosition_t routable{};
  if (ovnMakeRoutablePosition(&routable, locus.m_Position, side != 0 ? 1 : 0, side) != 0) return -1;
  // Stored coordinates are whole numbers in units of 0.00001, so 5234567 becomes 52.34567.
  place->SetPosition(static_cast<float>(routable.m_Position.x) * 0.00001f,
                     static_cast<float>(routable.m_Position.y) * 0.00001f);
  ovnSegmentInfo_t info;
  if (ovnGetSegmentInfo(seg, &info, &m_Session) != 0) return -1;
  place->SetStreet(name);
  // For this class the position and street are the whole answer, and the call still succeeds.
  if (info.EndPoints().m_bNonRoadClass) return 0;
  char text[64] = {};
  if (ovnDbGetSegmentPostcode(seg, text, sizeof text, &m_Session) == 0) place->SetPostalCode(text);
  // Cleared between reads so that text from one field cannot turn up in the next. A field whose
  // read fails is left unset without failing the address.
  text[0] = 0;
  if (ovnDbGetSegmentAreaName(seg, text, sizeof text, &m_Session) == 0) place->SetArea(text);
  text[0] = 0;
  if (ovnDbGetSegmentRegionName(seg, text, sizeof text, &m_Session) == 0) place->SetRegion(text);
  text[0] = 0;
  if (CityStateText(seg, text, sizeof text) == 0) place->SetArea4(text);
  ovnAddressRange_t left, right;
  if (ovnDbGetAddressRangeInfo(seg, &left, &right, &m_Session) == 0) {
    char range[64];
    HouseRange(left, right, range, sizeof range);
    place->SetHouseNumber(range);
  }
  return 0;
}

// Merges both sides into one span: left 1 to 9 and right 2 to 10 give "1 - 10 ", with a trailing
// space. Zero and negative numbers are ignored, and fewer than two usable numbers give an empty
// text.
void ovnCFullPostcode::HouseRange(const ovnAddressRange_t& left, const ovnAddressRange_t& right,
                                  char* out, size_t size) {
  std::vector<int32_t> numbers;
  for (int32_t n : {left.m_nLow, left.m_nHigh, right.m_nLow, right.m_nHigh})
    if (n > 0) numbers.push_back(n);
  if (numbers.size() < 2) {
    out[0] = 0;
    return;
  }
  std::sort(numbers.begin(), numbers.end());
  std::snprintf(out, size, "%d - %d ", numbers.front(), numbers.back());
}

// Joins two address texts with a slash, or gives one when they are equal: "A" and "B" become
// "A/B", "A" twice stays "A". The result is cut to fit the buffer.
int32_t ovnCFullPostcode::CityStateText(const kxSegID_t& segment, char* out, int32_t length) {
  if (out == nullptr || length <= 0) return -1;
  auto address = std::make_unique<kxSegAddress_t>();
  if (kxDbGetSegmentAddress(&m_Session, &segment, address.get()) != KX_DB_OK) return -1;
  const char* a = ovnAddressText(*address, 0, 5);
  const char* b = ovnAddressText(*address, 1, 5);
  std::string text = a != nullptr ? a : "";
  if (b != nullptr && text != b) text += std::string("/") + b;
  ovnfetch::CopyCut(out, static_cast<size_t>(length), text.c_str());
  return 0;
}

int32_t ovnCFullPostcode::StreetsNear(const kxPosition_t& position, const char* postcode,
                                      PlaceOutput* list) {
  if (postcode == nullptr || postcode[0] == 0) return -1;
  char typed[8];
  MakeKey(postcode, typed);
  Segments s;
  bool matched = false;
  // Widens the search by half each time, cut to whole numbers: 300, 450, 675, 1012, 1518, 2277,
  // 3415. It stops at the first radius with a matching named segment, and that radius's segments
  // are kept for collecting the names. A failed search just moves on to the next radius.
  for (uint32_t radius = 300; radius <= 4999 && !matched;
       radius = static_cast<uint32_t>(radius * 1.5)) {
    s.Reset();
    if (ovnGetSegmentsWithinDist(&m_Session, &s.array, &s.count, position, radius, 0, 0) != 0)
      continue;
    for (uint16_t i = 0; i < s.count && !matched; ++i) {
      const kxSegID_t& seg = s.array[i].m_SegID;
      if (i > 0 && ovnIsSameSegment(seg, s.array[i - 1].m_SegID, &m_Session)) continue;
      char name[48] = {};
      if (ovnDbGetSegmentName(seg, name, sizeof name, &m_Session) != 0) continue;
      matched = PostcodeMatches(seg, typed);
    }
  }
  if (!matched) return -1;
  if (s.array == nullptr || s.count == 0) {
    ovnErrorLogPost(kSource, __LINE__, "Empty seg list in FindNearbySegments");
    return -1;
  }
  // Names split at a comma give two entries for one segment: the table
  // holds two per segment and is never written past.
  const size_t capacity = 2u * s.count;
  std::vector<std::string> names;
  names.reserve(capacity);
  auto collect = [&](const std::string& n) {
    if (n.empty() || names.size() >= capacity) return;
    if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  };
  for (uint16_t i = 0; i < s.count; ++i) {
    const kxSegID_t& seg = s.array[i].m_SegID;
    if (i > 0 && ovnIsSameSegment(seg, s.array[i - 1].m_SegID, &m_Session)) continue;
    char name[48] = {};
    if (ovnDbGetSegmentName(seg, name, sizeof name, &m_Session) != 0 || name[0] == 0) continue;
    if (!PostcodeMatches(seg, typed)) continue;
    std::string text(name);
    // Takes the part before the first comma and the part after the last, so "A, B, C" gives "A"
    // and "C". The tail must be copied before the text is shortened.
    const size_t last = text.rfind(',');
    if (last != std::string::npos) {
      std::string after = text.substr(last + 1);
      if (!after.empty() && after[0] == ' ') after.erase(0, 1);
      text.erase(text.find(','));
      collect(text);
      collect(after);
    } else {
      collect(text);
    }
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::strcmp(a.c_str(), b.c_str()) < 0;
  });
  for (const std::string& n : names) {
    auto* place = new ovnCAddressPlace();
    place->SetStreet(n.c_str());
    ovnAddOrDrop(list, place);
  }
  return 0;
}

namespace {

// Finds the request's full postcode and hands the lookup, the typed text and
// the postcode's position to `then`; OVN_PLACE_NOT_MADE when a step fails.
template <class Then>
uint32_t AtPostcode(ovnBCRequest* request, ovnCDestinationSelection* owner, Then then) {
  if (request == nullptr) return OVN_PLACE_BAD_REQUEST;
  auto* r = dynamic_cast<ovnCPostcodeRequest*>(request);
  if (r == nullptr || owner == nullptr) return OVN_PLACE_NOT_MADE;
  ovnCFullPostcode lookup(r->m_nCountry, owner->GetDBHandle(), r->m_szFolder);
  // Covers a missing database handle and an unusable folder before either is needed.
  if (!lookup.IsValid()) return OVN_PLACE_NOT_MADE;
  char text[OVN_REQUEST_TEXT_SIZE];
  ovnfetch::CopyCut(text, sizeof text, request->GetText());
  kxPosition_t mapPoint(0, 0), position(0, 0);
  // The files hold map units, so the result has to be converted before it can serve as the centre
  // of a segment search.
  if (lookup.FindPostcode(text, &mapPoint) != 0) return OVN_PLACE_NOT_MADE;
  kxCDbSession session(owner->GetDBHandle());
  ovnMapUnitsToPosition(mapPoint.x, mapPoint.y, &position, &session);
  return then(lookup, text, position);
}

}  // namespace

uint32_t ovnCPlaceDBFetcher::FetchPostcodeAddress(ovnBCRequest* request, PlaceOutput* list,
                                                  int32_t*) {
  return AtPostcode(request, m_pOwner,
                    [&](ovnCFullPostcode& lookup, const char* text, const kxPosition_t& at) {
                      auto* place = new ovnCAddressPlace();
                      bool searched = false;
                      // The place is still owned here until ovnAddOrDrop is called, so a failed
                      // lookup must delete it.
                      if (lookup.AddressAt(at, text, place, &searched) != 0) {
                        delete place;
                        return OVN_PLACE_NOT_MADE;
                      }
                      ovnAddOrDrop(list, place);
                      return OVN_PLACE_DONE;
                    });
}

uint32_t ovnCPlaceDBFetcher::FetchPostcodePlaces(ovnBCRequest* request, PlaceOutput* list,
                                                 int32_t*) {
  return AtPostcode(
      request, m_pOwner, [&](ovnCFullPostcode& lookup, const char* text, const kxPosition_t& at) {
        return lookup.StreetsNear(at, text, list) == 0 ? OVN_PLACE_DONE : OVN_PLACE_NOT_MADE;
      });
}
