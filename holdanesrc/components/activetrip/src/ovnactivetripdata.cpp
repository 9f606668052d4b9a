// Active trip data records; see activetrip/ovnactivetripdata.h.
#include "activetrip/ovnactivetripdata.h"

#include "ovndataids.h"

namespace {

// Writes one presence byte and, for a held object, also a four-byte length, the tag widened to
// four bytes and the object's serial data. ReadHolder expects just this layout, so the two have to
// change together.
template <typename Ref>
void WriteHolder(ovnCSerialStream& s, const Ref& ref) {
  auto* shared = ref.Get();
  s << static_cast<uint8_t>(shared ? 1 : 0);
  if (!shared) return;
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  uint16_t tag = 0;
  // A refused GetSerialData is written as length 0, so the reader gets a present object without
  // data instead of none at all.
  if (shared->GetSerialData(&buffer, &length, &tag) != 0) length = 0;
  s << length << static_cast<uint32_t>(tag);
  if (length) s.WriteBytes(buffer, static_cast<int32_t>(length));
  delete[] buffer;
}

// Rebuilds what WriteHolder wrote. It empties ref first and may leave a half-filled object there
// on failure, so ovnRouteData_t::Read passes it a temporary's holders.
template <typename Ref>
bool ReadHolder(ovnCSerialStream& s, Ref& ref, ovnDataID_t id) {
  using Shared = typename Ref::Shared;
  ref.Reset();
  uint8_t present = 0;
  s >> present;
  if (s.IsFailed()) return false;
  if (!present) return true;
  // Assigned before the length is known, so that length 0 still yields an object.
  ref.Assign(new Shared(id));
  uint32_t length = 0, tag = 0;
  s >> length >> tag;
  // The length is checked against the bytes left before the vector is sized by it, so a damaged
  // length such as 0xFFFFFFFF fails here instead of asking for 4 GB.
  if (s.IsFailed() || length > static_cast<uint32_t>(s.GetRemaining())) return false;
  if (length == 0) return true;
  std::vector<uint8_t> bytes(length);
  if (s.ReadBytes(bytes.data(), static_cast<int32_t>(length)) != 0) return false;
  return ref.Get()->SetSerialData(id, bytes.data(), length, static_cast<uint16_t>(tag)) == 0;
}

// Every record reads into a fresh one and is replaced only on success.
template <typename T>
int32_t ReadWhole(T& record, ovnCSerialStream& s, int32_t (*read)(T&, ovnCSerialStream&)) {
  // The callback may stop halfway, and then only this local record is half filled. T needs a
  // default constructor and a copy assignment.
  T fresh;
  if (read(fresh, s) != 0 || s.IsFailed()) return -1;
  record = fresh;
  return 0;
}

}  // namespace

// Points each holder at the object o holds, without copying the data, so a change made through one
// record shows in the other.
void ovnRouteData_t::ShareFrom(const ovnRouteData_t& o) {
  if (this == &o) return;
  maneuvers.Assign(o.maneuvers);
  tse.Assign(o.tse);
  route.Assign(o.route);
  highlight.Assign(o.highlight);
  paths.Assign(o.paths);
}

void ovnRouteData_t::Reset() {
  maneuvers.Reset();
  tse.Reset();
  route.Reset();
  highlight.Reset();
  paths.Reset();
}

int32_t ovnRouteData_t::Write(ovnCSerialStream& s) const {
  WriteHolder(s, maneuvers);
  WriteHolder(s, tse);
  WriteHolder(s, route);
  WriteHolder(s, highlight);
  WriteHolder(s, paths);
  return 0;
}

int32_t ovnRouteData_t::Read(ovnCSerialStream& s) {
  ovnRouteData_t read;
  if (!ReadHolder(s, read.maneuvers, MANEUVER_LIST_DATA_ID) ||
      !ReadHolder(s, read.tse, TSE_LIST_DATA_ID) ||
      !ReadHolder(s, read.route, ROUTE_LIST_DATA_ID) ||
      !ReadHolder(s, read.highlight, ROAD_HIGHLIGHT_DATA_ID) ||
      !ReadHolder(s, read.paths, PATH_LIST_DATA_ID))
    return -1;
  ShareFrom(read);
  return 0;
}

// A count outside the range is clamped on the way out: -3 is written as 0 with no values, and
// anything above kCapacity as kCapacity. Deserialize would refuse such a count.
int32_t ovnTripValueList_t::Serialize(ovnCSerialStream& s) const {
  const int16_t n = count < 0 ? 0 : (count > kCapacity ? kCapacity : count);
  s << n;
  for (int16_t i = 0; i < n; ++i) s << values[i];
  return 0;
}

int32_t ovnTripValueList_t::Deserialize(ovnCSerialStream& s) {
  int16_t n = 0;
  s >> n;
  if (s.IsFailed() || n < 0 || n > kCapacity) return -1;
  // Zero-filled, because the whole array is copied to values at the end: with n = 2 the entries
  // from index 2 on become 0 and no old value survives.
  int32_t read[kCapacity] = {};
  for (int16_t i = 0; i < n; ++i) s >> read[i];
  if (s.IsFailed()) return -1;
  count = n;
  for (int16_t i = 0; i < kCapacity; ++i) values[i] = read[i];
  return 0;
}

// The order of the fields is the serial form: fourthOption and number come before thirdOption.
// With an empty list it takes 1 + 4 + 2 + 3 + 4 + 2 = 16 bytes.
int32_t ovnTripParamData_t::Serialize(ovnCSerialStream& s) const {
  s << flag << value << static_cast<int16_t>(list.size());
  for (uint32_t v : list) s << v;
  s << firstOption << secondOption << fourthOption << number << thirdOption << lastOption;
  return 0;
}

int32_t ovnTripParamData_t::Deserialize(ovnCSerialStream& s) {
  return ReadWhole<ovnTripParamData_t>(*this, s, [](ovnTripParamData_t& r, ovnCSerialStream& s) {
    int16_t n = 0;
    s >> r.flag >> r.value >> n;
    // Each list entry takes four bytes. With 10 bytes left, 10 / 4 = 2, so n = 3 is refused before
    // the resize.
    if (s.IsFailed() || n < 0 || n > s.GetRemaining() / 4) return -1;
    r.list.resize(static_cast<size_t>(n));
    for (uint32_t& v : r.list) s >> v;
    s >> r.firstOption >> r.secondOption >> r.fourthOption >> r.number >> r.thirdOption >>
        r.lastOption;
    return s.GetStatus();
  });
}

// The copy gets its own trip and params, or null where o has none, while the route data objects
// stay shared with o. ReadWhole ends in this operator too.
ovnActiveTripData_t& ovnActiveTripData_t::operator=(const ovnActiveTripData_t& o) {
  if (this == &o) return *this;
  firstValue = o.firstValue;
  secondValue = o.secondValue;
  thirdValue = o.thirdValue;
  fourthValue = o.fourthValue;
  fifthValue = o.fifthValue;
  firstByte = o.firstByte;
  secondByte = o.secondByte;
  trip.reset();
  if (o.trip) {
    trip = std::make_unique<ovnCActiveTrip>();
    trip->Assign(*o.trip);
  }
  params = o.params ? std::make_unique<ovnTripParamData_t>(*o.params) : nullptr;
  routeData.ShareFrom(o.routeData);
  valueList = o.valueList;
  return *this;
}

// thirdValue goes first, and trip and params each follow a presence byte. With no trip, params,
// list values or route data the form takes 20 + 1 + 1 + 1 + 2 + 1 + 5 = 31 bytes.
int32_t ovnActiveTripData_t::Serialize(ovnCSerialStream& s) const {
  s << thirdValue << firstValue << secondValue << fourthValue << fifthValue;
  s << static_cast<uint8_t>(trip ? 1 : 0);
  if (trip) trip->Serialize(s);
  s << static_cast<uint8_t>(params ? 1 : 0);
  if (params) params->Serialize(s);
  s << secondByte;
  valueList.Serialize(s);
  s << firstByte;
  return routeData.Write(s);
}

int32_t ovnActiveTripData_t::Deserialize(ovnCSerialStream& s) {
  return ReadWhole<ovnActiveTripData_t>(*this, s, [](ovnActiveTripData_t& r, ovnCSerialStream& s) {
    uint8_t present = 0;
    s >> r.thirdValue >> r.firstValue >> r.secondValue >> r.fourthValue >> r.fifthValue >> present;
    if (s.IsFailed()) return -1;
    if (present) {
      r.trip = std::make_unique<ovnCActiveTrip>();
      if (r.trip->Deserialize(s) != 0) return -1;
    }
    s >> present;
    if (s.IsFailed()) return -1;
    if (present) {
      r.params = std::make_unique<ovnTripParamData_t>();
      if (r.params->Deserialize(s) != 0) return -1;
    }
    s >> r.secondByte;
    if (s.IsFailed() || r.valueList.Deserialize(s) != 0) return -1;
    s >> r.firstByte;
    if (s.IsFailed()) return -1;
    return r.routeData.Read(s);
  });
}

// Ends the object's life with delete this, so the object must come from new and the pointer may
// not be used afterwards.
void ovnActiveTripData_t::Destroy() {
  trip.reset();
  params.reset();
  delete this;
}

ovnRouteCandidate_t& ovnRouteCandidate_t::operator=(const ovnRouteCandidate_t& o) {
  if (this == &o) return *this;
  identifier = o.identifier;
  firstValue = o.firstValue;
  cost = o.cost;
  thirdValue = o.thirdValue;
  flag = o.flag;
  routeData.ShareFrom(o.routeData);
  return *this;
}

int32_t ovnRouteCandidate_t::Serialize(ovnCSerialStream& s) const {
  s << identifier << firstValue << cost << thirdValue << flag;
  return routeData.Write(s);
}

int32_t ovnRouteCandidate_t::Deserialize(ovnCSerialStream& s) {
  return ReadWhole<ovnRouteCandidate_t>(*this, s, [](ovnRouteCandidate_t& r, ovnCSerialStream& s) {
    s >> r.identifier >> r.firstValue >> r.cost >> r.thirdValue >> r.flag;
    if (s.IsFailed()) return -1;
    return r.routeData.Read(s);
  });
}

// Clones the candidates but drops null entries: {A, null, B} becomes {A, B}, and B moves from
// index 2 to 1.
ovnRouteCandidateList_t& ovnRouteCandidateList_t::operator=(const ovnRouteCandidateList_t& o) {
  if (this == &o) return *this;
  firstValue = o.firstValue;
  secondValue = o.secondValue;
  thirdValue = o.thirdValue;
  fourthValue = o.fourthValue;
  candidates.clear();
  for (const auto& c : o.candidates)
    if (c) candidates.push_back(std::make_unique<ovnRouteCandidate_t>(*c));
  return *this;
}

int32_t ovnRouteCandidateList_t::Serialize(ovnCSerialStream& s) const {
  s << firstValue << secondValue << thirdValue << fourthValue
    << static_cast<uint32_t>(candidates.size());
  for (const auto& c : candidates) {
    // The count is already in the stream and promises that many records, so a null entry cannot
    // just be skipped.
    if (!c) return -1;
    c->Serialize(s);
  }
  return 0;
}

int32_t ovnRouteCandidateList_t::Deserialize(ovnCSerialStream& s) {
  // A candidate's form takes at least 17 bytes and five presence bytes.
  constexpr int32_t kCandidateMinBytes = 22;
  return ReadWhole<ovnRouteCandidateList_t>(
      *this, s, [](ovnRouteCandidateList_t& r, ovnCSerialStream& s) {
        uint32_t count = 0;
        s >> r.firstValue >> r.secondValue >> r.thirdValue >> r.fourthValue >> count;
        // With 100 bytes left, 100 / 22 = 4, so a count of 5 is refused before a candidate is
        // allocated.
        if (s.IsFailed() || count > static_cast<uint32_t>(s.GetRemaining() / kCandidateMinBytes))
          return -1;
        for (uint32_t i = 0; i < count; ++i) {
          auto c = std::make_unique<ovnRouteCandidate_t>();
          if (c->Deserialize(s) != 0) return -1;
          r.candidates.push_back(std::move(c));
        }
        return 0;
      });
}

ovnRouteCandidate_t* ovnRouteCandidateList_t::GetCandidateAt(int32_t index) const {
  return index >= 0 && index < GetCandidateCount() ? candidates[index].get() : nullptr;
}

// The strict comparison lets the first of equal costs win: 30, 12, 12 gives index 1. An empty list
// gives null, and so does a null entry anywhere, even after a candidate was found.
ovnRouteCandidate_t* ovnRouteCandidateList_t::GetLowestCandidate() const {
  ovnRouteCandidate_t* lowest = nullptr;
  for (const auto& c : candidates) {
    if (!c) return nullptr;
    if (!lowest || c->cost < lowest->cost) lowest = c.get();
  }
  return lowest;
}

int32_t ovnActiveTripHolder::Write(ovnCSerialStream& s) const {
  s << static_cast<uint8_t>(trip ? 1 : 0);
  return trip ? trip->Serialize(s) : 0;
}

// A presence byte of 0 is a valid form and clears the trip held so far; a failed read leaves that
// trip in place.
int32_t ovnActiveTripHolder::Read(ovnCSerialStream& s) {
  uint8_t present = 0;
  s >> present;
  if (s.IsFailed()) return -1;
  std::unique_ptr<ovnCActiveTrip> read;
  if (present) {
    read = std::make_unique<ovnCActiveTrip>();
    if (read->Deserialize(s) != 0) return -1;
  }
  trip = std::move(read);
  return 0;
}

void ovnActiveTripHolder::CopyFrom(const ovnActiveTripHolder& other) {
  if (this == &other) return;
  trip.reset();
  if (!other.trip) return;
  trip = std::make_unique<ovnCActiveTrip>();
  trip->Assign(*other.trip);
}

int32_t ovnSegmentEventData_t::Write(ovnCSerialStream& s) const {
  s << value << kind;
  ovnWriteSegIDs(s, segments);
  s << number << flag;
  return 0;
}

// Fills locals and assigns only after the last field has been read, so a form cut off inside the
// segments or after them changes nothing here.
int32_t ovnSegmentEventData_t::Read(ovnCSerialStream& s) {
  uint32_t v = 0;
  uint8_t k = 0, f = 0;
  int32_t n = 0;
  kxCSegIDList read;
  s >> v >> k;
  if (s.IsFailed() || ovnReadSegIDs(s, read) != 0) return -1;
  s >> n >> f;
  if (s.IsFailed()) return -1;
  value = v;
  kind = k;
  number = n;
  flag = f;
  ovnCopySegIDs(segments, read);
  return 0;
}

int32_t ovnEventImpactData_t::Serialize(ovnCSerialStream& s) const {
  s << flag << value << number;
  return impact.Serialize(s);
}

int32_t ovnEventImpactData_t::Deserialize(ovnCSerialStream& s) {
  uint8_t f = 0;
  uint32_t v = 0;
  int32_t n = 0;
  ovnEventImpact_t read;
  s >> f >> v >> n;
  if (s.IsFailed() || read.Deserialize(s) != 0) return -1;
  flag = f;
  value = v;
  number = n;
  impact = read;
  return 0;
}
