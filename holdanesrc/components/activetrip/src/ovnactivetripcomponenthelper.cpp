// Route pre-view sets; see activetrip/ovnactivetripcomponenthelper.h.
#include "activetrip/ovnactivetripcomponenthelper.h"

#include "ovnerrorlog.h"

namespace {

// Keeps one route set per pre-view request, keyed by the request identifier, and writes or reads
// the collection as a whole. A request goes from RoutePreViewRequest through AddRequest, which
// finds or creates its set, to SetFromRequest, which builds an entry per route identifier and
// stores a copy of the request. Maps own the sets and entries, so pointers from the lookups end
// when these are replaced or cleared. Copying a collection duplicates sets and entries, while the
// route data objects stay shared.
constexpr double kMilesPerMetre = 0.000621371192;
// Two single bytes and two 32-bit numbers.
constexpr int32_t kEntryBytes = 10;
constexpr int32_t kExclusionMinBytes = 8;
// Map key, route id and exclusion count, 4 bytes each, for an entry without exclusions.
constexpr int32_t kRouteEntryMinBytes = 12;
// Key, request id, value and route count alone. The request makes a real set longer, so this is a
// loose bound that only stops absurd counts.
constexpr int32_t kSetMinBytes = 16;

void WriteTexts(ovnCSerialStream& s, const std::unique_ptr<std::string> (&texts)[3]) {
  for (const auto& t : texts) s.WriteString(t ? t->c_str() : nullptr);
}

// Texts read before a failure have already been replaced, so callers pass a temporary's array.
bool ReadTexts(ovnCSerialStream& s, std::unique_ptr<std::string> (&texts)[3]) {
  for (auto& t : texts) {
    char* text = nullptr;
    if (s.ReadString(text) != 0) return false;
    t = text ? std::make_unique<std::string>(text) : nullptr;
    delete[] text;
  }
  return true;
}

// Copies by writing the list to one stream and reading a new list from the same bytes. Returns
// null when either step fails.
std::unique_ptr<ovnCPathList> CopyPathList(ovnCPathList& source) {
  ovnCSerialStream s(256);
  if (source.Serialize(s) != 0) return nullptr;
  const int32_t length = s.GetLength();
  uint16_t tag = 0;
  uint8_t* bytes = s.Detach(tag);
  ovnCSerialStream in(0);
  in.Attach(bytes, length, tag);
  auto copy = std::make_unique<ovnCPathList>(nullptr);
  const bool ok = copy->Deserialize(in) == 0;
  // Takes the buffer back from the reading stream before it is freed, so that the stream does not
  // go on holding deleted memory.
  in.Detach(tag);
  delete[] bytes;
  return ok ? std::move(copy) : nullptr;
}

}  // namespace

void ovnRoutePlace_t::Serialize(ovnCSerialStream& s) const {
  s << first << second << firstByte << secondByte << third << fourth;
  s.WriteBytes(text, sizeof(text));
}

// Reads straight into the record and reports nothing; the caller has to test the stream and should
// read into a temporary. The text need not end in a zero byte.
void ovnRoutePlace_t::Deserialize(ovnCSerialStream& s) {
  s >> first >> second >> firstByte >> secondByte >> third >> fourth;
  s.ReadBytes(text, sizeof(text));
}

int32_t ovnRouteSetValues_t::Serialize(ovnCSerialStream& s) const {
  s << m_nFirst << m_nSecond << m_nThird << m_nFourth << m_nFifth;
  return 0;
}

int32_t ovnRouteSetValues_t::Deserialize(ovnCSerialStream& s) {
  int32_t a = 0, b = 0, c = 0, e = 0;
  uint32_t d = 0;
  s >> a >> b >> c >> d >> e;
  if (s.IsFailed()) return -1;
  Set(a, b, c, d, e);
  return 0;
}

int32_t ovnRouteSetPair_t::Serialize(ovnCSerialStream& s) const {
  s << m_nKey << m_nValue;
  return 0;
}

int32_t ovnRouteSetPair_t::Deserialize(ovnCSerialStream& s) {
  uint32_t key = 0;
  int32_t value = 0;
  s >> key >> value;
  if (s.IsFailed()) return -1;
  Set(key, value);
  return 0;
}

ovnRouteRequestAsk_t::ovnRouteRequestAsk_t() {
  matched.m_nStatus = 2;
  matched.m_Matched.m_nDistAhead = 10;
  matched.m_Matched.m_nDistBehind = 10;
  matched.m_Engine.m_nRelPosition = 128;
}

ovnRouteRequestAsk_t& ovnRouteRequestAsk_t::operator=(const ovnRouteRequestAsk_t& o) {
  if (this == &o) return *this;
  leading = o.leading;
  matched = o.matched;
  firstPlace = o.firstPlace;
  secondPlace = o.secondPlace;
  byte = o.byte;
  for (int i = 0; i < 3; ++i)
    texts[i] = o.texts[i] ? std::make_unique<std::string>(*o.texts[i]) : nullptr;
  entries = o.entries;
  routeIdCount = o.routeIdCount;
  for (int i = 0; i < kRouteIdCapacity; ++i) routeIds[i] = o.routeIds[i];
  exclusionIds = o.exclusionIds;
  for (int i = 0; i < 5; ++i) bytes[i] = o.bytes[i];
  return *this;
}

int32_t ovnRouteRequestAsk_t::Serialize(ovnCSerialStream& s) const {
  s << leading;
  matched.Serialize(s);
  firstPlace.Serialize(s);
  secondPlace.Serialize(s);
  s << byte;
  WriteTexts(s, texts);
  s << static_cast<uint16_t>(entries.size());
  for (const auto& e : entries) s << e.first << e.second << e.third << e.fourth;
  // Keeps the count within the array: 9 is written as 6 and -1 as 0, and just that many
  // identifiers follow.
  const int16_t ids = routeIdCount < 0 ? 0 : std::min(routeIdCount, kRouteIdCapacity);
  s << ids;
  for (int16_t i = 0; i < ids; ++i) s << routeIds[i];
  s << static_cast<int16_t>(exclusionIds.size());
  for (uint32_t id : exclusionIds) s << id;
  for (uint8_t b : bytes) s << b;
  return 0;
}

int32_t ovnRouteRequestAsk_t::Deserialize(ovnCSerialStream& s) {
  ovnRouteRequestAsk_t r;
  s >> r.leading;
  if (r.matched.Deserialize(s) != 0) return -1;
  r.firstPlace.Deserialize(s);
  r.secondPlace.Deserialize(s);
  s >> r.byte;
  if (s.IsFailed() || !ReadTexts(s, r.texts)) return -1;
  uint16_t entryCount = 0;
  s >> entryCount;
  // Checked before the resize, so a count the stream cannot hold allocates nothing: 25 bytes left
  // allow 2 entries.
  if (s.IsFailed() || entryCount > s.GetRemaining() / kEntryBytes) return -1;
  r.entries.resize(entryCount);
  for (auto& e : r.entries) s >> e.first >> e.second >> e.third >> e.fourth;
  s >> r.routeIdCount;
  // The count indexes a fixed array of six, so it must be checked before the loop. Slots beyond
  // the count keep their defaults, the first being 16.
  if (s.IsFailed() || r.routeIdCount < 0 || r.routeIdCount > kRouteIdCapacity) return -1;
  for (int16_t i = 0; i < r.routeIdCount; ++i) s >> r.routeIds[i];
  int16_t exclusions = 0;
  s >> exclusions;
  if (s.IsFailed() || exclusions < 0 || exclusions > s.GetRemaining() / 4) return -1;
  r.exclusionIds.resize(static_cast<size_t>(exclusions));
  for (uint32_t& id : r.exclusionIds) s >> id;
  for (uint8_t& b : r.bytes) s >> b;
  if (s.IsFailed()) return -1;
  *this = r;
  return 0;
}

ovnRouteRequest_t& ovnRouteRequest_t::operator=(const ovnRouteRequest_t& o) {
  if (this == &o) return *this;
  requestId = o.requestId;
  kind = o.kind;
  shortValue = o.shortValue;
  firstNumber = o.firstNumber;
  secondNumber = o.secondNumber;
  ask = o.ask;
  bundle = o.bundle;
  // The list is exclusively owned, so it needs a copy of its own; if copying fails, this request
  // ends up without one.
  if (o.pathList) pathList = CopyPathList(*o.pathList);
  lastNumber = o.lastNumber;
  for (int i = 0; i < 8; ++i) flags[i] = o.flags[i];
  return *this;
}

int32_t ovnRouteRequest_t::Serialize(ovnCSerialStream& s) const {
  s << requestId << kind << static_cast<int32_t>(shortValue) << firstNumber << secondNumber;
  ask.Serialize(s);
  bundle.Serialize(s);
  s << static_cast<uint8_t>(pathList ? 1 : 0);
  if (pathList) pathList->Serialize(s);
  s << lastNumber;
  for (uint8_t f : flags) s << f;
  return 0;
}

int32_t ovnRouteRequest_t::Deserialize(ovnCSerialStream& s) {
  ovnRouteRequest_t r;
  int32_t wide = 0;
  s >> r.requestId >> r.kind >> wide >> r.firstNumber >> r.secondNumber;
  if (s.IsFailed() || r.ask.Deserialize(s) != 0 || r.bundle.Deserialize(s) != 0) return -1;
  // The value is 32 bits wide in the stream and just the low 16 are kept, so 70000 would come back
  // as 4464.
  r.shortValue = static_cast<uint16_t>(wide);
  uint8_t present = 0;
  s >> present;
  if (s.IsFailed()) return -1;
  if (present) {
    r.pathList = std::make_unique<ovnCPathList>(nullptr);
    if (r.pathList->Deserialize(s) != 0) return -1;
  }
  s >> r.lastNumber;
  for (uint8_t& f : r.flags) s >> f;
  if (s.IsFailed()) return -1;
  *this = r;
  // The assignment above keeps the old list when the source has none; without this move a former
  // list would survive a read that carried none.
  pathList = std::move(r.pathList);  // the read list itself, or none
  return 0;
}

ovnRouteSetEntry& ovnRouteSetEntry::operator=(const ovnRouteSetEntry& o) {
  if (this == &o) return *this;
  m_nRouteId = o.m_nRouteId;
  // Both entries now refer to the same route data objects, whereas the exclusions are copied with
  // their segments.
  routeData.ShareFrom(o.routeData);
  m_Exclusions = o.m_Exclusions;
  return *this;
}

int32_t ovnRouteSetEntry::Serialize(ovnCSerialStream& s) const {
  s << m_nRouteId << static_cast<uint32_t>(m_Exclusions.size());
  for (const auto& e : m_Exclusions) e.Serialize(s);
  return 0;
}

int32_t ovnRouteSetEntry::Deserialize(ovnCSerialStream& s) {
  int32_t id = 0;
  uint32_t count = 0;
  s >> id >> count;
  // Tested before the vector is sized, so the count cannot ask for more records than the remaining
  // bytes could hold.
  if (s.IsFailed() || count > static_cast<uint32_t>(s.GetRemaining() / kExclusionMinBytes))
    return -1;
  std::vector<ovnExclusionInfo> read(count);
  for (auto& e : read)
    if (e.Deserialize(s) != 0) return -1;
  m_nRouteId = id;
  m_Exclusions = std::move(read);
  return 0;
}

// Does not look for an identical identifier, so adding one twice gives two records.
int32_t ovnRouteSetEntry::AddExclusion(uint32_t id, uint16_t count, const kxSegID_t* segments) {
  if (id == 0 || count == 0 || !segments) return -1;
  ovnExclusionInfo e;
  e.SetIdentifier(id);
  for (uint16_t i = 0; i < count; ++i) e.segments.Add(segments[i]);
  m_Exclusions.push_back(std::move(e));
  return 0;
}

// Uses the first path list and leaves both outputs alone on failure. Results are cut, not rounded:
// 10000 metres give 6 miles and 3599 seconds give 59 minutes. Either pointer may be null.
int32_t ovnRouteSetEntry::GetRouteSummary(uint32_t* minutes, uint32_t* miles) const {
  auto* shared = routeData.paths.Get();
  ovnCPathList* paths = shared ? shared->GetListAt(0) : nullptr;
  if (!paths) return -1;
  uint32_t distance = 0, time = 0;
  const int32_t rc = paths->GetPathTotals(&distance, &time);
  if (rc != 0) return rc;
  if (miles) *miles = static_cast<uint32_t>(distance * kMilesPerMetre);
  if (minutes) *minutes = time / 60;
  return 0;
}

ovnRouteSet& ovnRouteSet::operator=(const ovnRouteSet& o) {
  if (this == &o) return *this;
  ClearRoutes();
  m_nRequestId = o.m_nRequestId;
  m_nValue = o.m_nValue;
  m_Request = o.m_Request;
  for (const auto& [key, entry] : o.m_Routes)
    m_Routes[key] = std::make_unique<ovnRouteSetEntry>(*entry);
  return *this;
}

int32_t ovnRouteSet::Serialize(ovnCSerialStream& s) const {
  s << m_nRequestId << m_nValue;
  m_Request.Serialize(s);
  s << static_cast<uint32_t>(m_Routes.size());
  for (const auto& [key, entry] : m_Routes) {
    s << key;
    entry->Serialize(s);
  }
  return 0;
}

int32_t ovnRouteSet::Deserialize(ovnCSerialStream& s) {
  uint32_t requestId = 0, value = 0, count = 0;
  ovnRouteRequest_t request;
  s >> requestId >> value;
  if (s.IsFailed() || request.Deserialize(s) != 0) return -1;
  s >> count;
  if (s.IsFailed() || count > static_cast<uint32_t>(s.GetRemaining() / kRouteEntryMinBytes))
    return -1;
  std::map<int32_t, std::unique_ptr<ovnRouteSetEntry>> routes;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t key = 0;
    s >> key;
    auto entry = std::make_unique<ovnRouteSetEntry>();
    if (s.IsFailed() || entry->Deserialize(s) != 0) return -1;
    // The key from the stream decides the place; a repeated key replaces the earlier entry.
    routes[key] = std::move(entry);
  }
  m_nRequestId = requestId;
  m_nValue = value;
  m_Request = request;
  // Assignment would leave the set's former path list in place if the read request has none, so
  // the list is moved over explicitly.
  m_Request.pathList = std::move(request.pathList);
  m_Routes = std::move(routes);
  return 0;
}

// Rebuilds the set from the request; a null request just empties the routes. Identifiers 16 and 4
// with a count of 2 give two entries, while a repeated identifier gives one. A negative count
// gives none.
void ovnRouteSet::SetFromRequest(const ovnRouteRequest_t* request, uint32_t exclusion,
                                 uint32_t value, uint16_t count, const kxSegID_t* segments) {
  ClearRoutes();
  if (!request) return;
  const int16_t ids = std::min(request->ask.routeIdCount, ovnRouteRequestAsk_t::kRouteIdCapacity);
  for (int16_t i = 0; i < ids; ++i) {
    auto entry = std::make_unique<ovnRouteSetEntry>(request->ask.routeIds[i]);
    if (exclusion != 0) entry->AddExclusion(exclusion, count, segments);
    // std::move is only a cast, so the entry is still intact when GetRouteId supplies the key.
    m_Routes[entry->GetRouteId()] = std::move(entry);
  }
  m_nRequestId = request->requestId;
  m_Request = *request;
  m_nValue = value;
  // Must come after the request is copied, or the assignment would overwrite the added identifier.
  if (exclusion != 0) AddExclusionId(exclusion);
}

ovnRouteSetEntry* ovnRouteSet::GetRoute(int32_t id) const {
  auto it = m_Routes.find(id);
  return it == m_Routes.end() ? nullptr : it->second.get();
}

int32_t ovnRouteSet::GetRouteKeys(std::vector<int32_t>& out) const {
  out.clear();
  for (const auto& [key, entry] : m_Routes) out.push_back(key);
  return 0;
}

ovnRouteSetCollection& ovnRouteSetCollection::operator=(const ovnRouteSetCollection& o) {
  if (this == &o) return *this;
  m_Sets.clear();
  for (const auto& [key, set] : o.m_Sets) m_Sets[key] = std::make_unique<ovnRouteSet>(*set);
  return *this;
}

int32_t ovnRouteSetCollection::Serialize(ovnCSerialStream& s) const {
  s << static_cast<uint32_t>(m_Sets.size());
  for (const auto& [key, set] : m_Sets) {
    s << key;
    set->Serialize(s);
  }
  return 0;
}

int32_t ovnRouteSetCollection::Deserialize(ovnCSerialStream& s) {
  uint32_t count = 0;
  s >> count;
  if (s.IsFailed() || count > static_cast<uint32_t>(s.GetRemaining() / kSetMinBytes)) return -1;
  std::map<uint32_t, std::unique_ptr<ovnRouteSet>> sets;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t key = 0;
    s >> key;
    auto set = std::make_unique<ovnRouteSet>();
    if (s.IsFailed() || set->Deserialize(s) != 0) return -1;
    sets[key] = std::move(set);
  }
  m_Sets = std::move(sets);
  return 0;
}

int32_t ovnRouteSetCollection::CreateSet(uint32_t key) {
  // An existing set is left as it is, contents included.
  if (!m_Sets.count(key)) m_Sets[key] = std::make_unique<ovnRouteSet>();
  return 0;
}

int32_t ovnRouteSetCollection::FindSet(uint32_t key, ovnRouteSet** out) const {
  auto it = m_Sets.find(key);
  if (it == m_Sets.end()) return -1;
  if (out) *out = it->second.get();
  return 0;
}

int32_t ovnRouteSetCollection::GetSetValue(uint32_t key, uint32_t* out) const {
  ovnRouteSet* set = nullptr;
  if (FindSet(key, &set) != 0) return -1;
  if (out) *out = set->GetValue();
  return 0;
}

// Index 0 is the smallest key. The map is walked from its start, so the cost grows with the index.
int32_t ovnRouteSetCollection::GetSetAt(int32_t index, ovnRouteSet** out) const {
  if (index < 0 || index >= GetSetCount()) return -1;
  auto it = m_Sets.begin();
  std::advance(it, index);
  if (out) *out = it->second.get();
  return 0;
}

// Keys above 2147483647 come out negative and need a cast back to uint32_t for FindSet. An empty
// collection returns -1, unlike GetRouteKeys of a set, which returns 0.
int32_t ovnRouteSetCollection::GetSetKeys(std::vector<int32_t>& out) const {
  out.clear();
  for (const auto& [key, set] : m_Sets) out.push_back(static_cast<int32_t>(key));
  return m_Sets.empty() ? -1 : 0;
}

// Sending the same request identifier again reuses its set and rebuilds the routes. A null request
// or identifier 0 is dropped without a report.
void ovnRouteSetCollection::AddRequest(const ovnRouteRequest_t* request, uint32_t exclusion,
                                       uint32_t value, uint16_t count, const kxSegID_t* segments) {
  if (!request || request->requestId == 0) return;
  ovnRouteSet* set = nullptr;
  if (FindSet(request->requestId, &set) != 0) {
    CreateSet(request->requestId);
    if (FindSet(request->requestId, &set) != 0) return;
  }
  set->SetFromRequest(request, exclusion, value, count, segments);
}

int32_t ovnActiveTripComponentHelper::RoutePreViewRequest(const ovnRouteRequest_t& request) {
  if (request.kind == ovnRouteRequestPreView && request.requestId != 0) {
    // Exclusion 0 means that no entry gets an exclusion record; identifiers already in the
    // request's ask are still copied with it.
    m_Sets.AddRequest(&request, 0, 0, 0, nullptr);
    return 0;
  }
  OVN_ERROR_POST("Route Pre-View Request error");
  return -1;
}

ovnRouteSetEntry* ovnActiveTripComponentHelper::GetRoute(uint32_t key, int32_t route) const {
  ovnRouteSet* set = nullptr;
  return m_Sets.FindSet(key, &set) == 0 ? set->GetRoute(route) : nullptr;
}

// The list is emptied first, so an unknown key yields -1 and no keys, while a known set without
// routes yields 0 and no keys.
int32_t ovnActiveTripComponentHelper::GetRouteKeys(uint32_t key, std::vector<int32_t>& out) const {
  out.clear();
  ovnRouteSet* set = nullptr;
  if (m_Sets.FindSet(key, &set) != 0) return -1;
  return set->GetRouteKeys(out);
}
