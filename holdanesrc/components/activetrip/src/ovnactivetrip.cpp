// The active trip; see activetrip/ovnactivetrip.h.
#include "activetrip/ovnactivetrip.h"

#include <strings.h>

#include "explication/ovnmaneuverlist.h"

namespace {

// Holds the ordered stops of an active trip, via points and destinations, and turns them into a
// byte stream and back. The trip owns its elements; lookups hand out plain pointers that stay
// valid only while the element remains in the list, and TakeFirstElement passes ownership out.
// Writing puts a type code before each element so that reading can pick the class. Each
// Deserialize fills temporaries and replaces its target at the end, so a failed read changes the
// stream position but not the object.
constexpr int32_t kBaseBytes = 17;
constexpr int32_t kExclusionMinBytes = 8;
// Type code (4), base block (17) and two flags make 23 bytes, the size of a via point; a
// destination needs more.
constexpr int32_t kElementMinBytes = 4 + kBaseBytes + 2;

void WriteText(ovnCSerialStream& s, const std::optional<std::string>& text) {
  s.WriteString(text ? text->c_str() : nullptr);
}

// A null from ReadString becomes an absent text, matching the null that WriteText passes. The
// buffer is ours to free with delete[].
bool ReadText(ovnCSerialStream& s, std::optional<std::string>& text) {
  char* read = nullptr;
  if (s.ReadString(read) != 0) return false;
  if (read)
    text = std::string(read);
  else
    text.reset();
  delete[] read;
  return true;
}

// Clears the target first, so the two lists must not be the same one; operator= tests for
// self-assignment beforehand.
void CopySegments(kxCSegIDList& to, const kxCSegIDList& from) {
  to.Clear();
  for (uint16_t i = 0; i < from.GetCount(); ++i) to.Add(*from.GetAt(i));
}

}  // namespace

ovnExclusionInfo::ovnExclusionInfo(const ovnExclusionInfo& other)
    : ovnSerialObject(), name(other.name), m_nIdentifier(other.m_nIdentifier) {
  CopySegments(segments, other.segments);
}

ovnExclusionInfo& ovnExclusionInfo::operator=(const ovnExclusionInfo& other) {
  if (this == &other) return *this;
  m_nIdentifier = other.m_nIdentifier;
  name = other.name;
  CopySegments(segments, other.segments);
  return *this;
}

// The segments are not written, so they travel with a copy of the record but not through the
// stream.
int32_t ovnExclusionInfo::Serialize(ovnCSerialStream& s) const {
  s << m_nIdentifier;
  WriteText(s, name);
  return 0;
}

int32_t ovnExclusionInfo::Deserialize(ovnCSerialStream& s) {
  uint32_t id = 0;
  std::optional<std::string> text;
  s >> id;
  if (s.IsFailed() || !ReadText(s, text)) return -1;
  m_nIdentifier = id;
  name = std::move(text);
  return 0;
}

int32_t ovnActiveTripElement::GetPosition(kxPosition_t* out) const {
  if (out) *out = m_Position;
  return 1;
}

void ovnActiveTripElement::SetName(const char* name) {
  if (!name) {
    m_Name.reset();
  } else if (!m_Name || *m_Name != name) {
    m_Name = std::string(name);
  }
}

// Names match regardless of case, so "Home" equals "HOME", but a named element differs from an
// unnamed one. Maneuver index and type code take no part.
bool ovnActiveTripElement::IsEqual(const ovnActiveTripElement& o) const {
  if (m_nReached != o.m_nReached) return false;
  if (m_Name.has_value() != o.m_Name.has_value()) return false;
  if (m_Name && strcasecmp(m_Name->c_str(), o.m_Name->c_str()) != 0) return false;
  return m_Position.x == o.m_Position.x && m_Position.y == o.m_Position.y;
}

void ovnActiveTripElement::WriteBase(ovnCSerialStream& s) const {
  s << m_nReached << m_nManeuverIndex << m_Position.x << m_Position.y << m_nTypeCode;
}

void ovnActiveTripElement::ReadBase(ovnCSerialStream& s) {
  s >> m_nReached >> m_nManeuverIndex >> m_Position.x >> m_Position.y >> m_nTypeCode;
}

int32_t ovnViaPointElement::Serialize(ovnCSerialStream& s) const {
  s << m_nFirstFlag << m_nSecondFlag;
  WriteBase(s);
  return 0;
}

int32_t ovnViaPointElement::Deserialize(ovnCSerialStream& s) {
  // Starts from a copy of this element because the name is not in the form and the final
  // assignment would otherwise lose it.
  ovnViaPointElement read(*this);
  s >> read.m_nFirstFlag >> read.m_nSecondFlag;
  read.ReadBase(s);
  if (s.IsFailed()) return -1;
  *this = read;
  return 0;
}

bool ovnViaPointElement::IsEqual(const ovnActiveTripElement& other) const {
  const auto* via = dynamic_cast<const ovnViaPointElement*>(&other);
  if (!via || via->m_nSecondFlag != m_nSecondFlag) return false;
  return ovnActiveTripElement::IsEqual(other);
}

int32_t ovnDestinationElement::GetDestinationInfo(ovnDestinationInfo_t* out) const {
  if (out) *out = m_Info;
  return 1;
}

void ovnDestinationElement::SetDestinationInfo(const ovnDestinationInfo_t& info) {
  m_Info = info;
  // The base position has to follow these coordinates, because IsEqual compares the position and
  // not the lon and lat in m_Info.
  SetPosition(kxPosition_t{info.lon, info.lat});
}

int32_t ovnDestinationElement::Serialize(ovnCSerialStream& s) const {
  s << m_Info.firstFlag << m_Info.secondFlag << m_Info.lon << m_Info.lat
    << static_cast<uint32_t>(exclusions.size());
  for (const ovnExclusionInfo& e : exclusions) e.Serialize(s);
  WriteBase(s);
  return 0;
}

int32_t ovnDestinationElement::Deserialize(ovnCSerialStream& s) {
  ovnDestinationElement read(*this);
  read.exclusions.clear();
  uint32_t count = 0;
  s >> read.m_Info.firstFlag >> read.m_Info.secondFlag >> read.m_Info.lon >> read.m_Info.lat >>
      count;
  // An exclusion takes at least 8 bytes, so with 40 bytes left a count above 5 is refused before
  // the loop.
  if (s.IsFailed() || count > static_cast<uint32_t>(s.GetRemaining() / kExclusionMinBytes))
    return -1;
  for (uint32_t i = 0; i < count; ++i) {
    ovnExclusionInfo e;
    if (e.Deserialize(s) != 0) return -1;
    read.exclusions.push_back(std::move(e));
  }
  read.ReadBase(s);
  if (s.IsFailed()) return -1;
  *this = std::move(read);
  return 0;
}

bool ovnDestinationElement::IsEqual(const ovnActiveTripElement& other) const {
  const auto* d = dynamic_cast<const ovnDestinationElement*>(&other);
  if (!d || d->m_Info.firstFlag != m_Info.firstFlag || d->m_Info.secondFlag != m_Info.secondFlag)
    return false;
  return ovnActiveTripElement::IsEqual(other);
}

// Owns the element from here on, even when it returns false for an index past the end, since it is
// appended then too. With three elements, index 3 or -1 appends and returns true; index 7 appends
// and returns false.
bool ovnCActiveTrip::InsertElement(ovnActiveTripElement* element, int16_t index) {
  if (!element) return false;
  std::unique_ptr<ovnActiveTripElement> owned(element);
  if (index < 0 || static_cast<size_t>(index) >= m_Elements.size()) {
    m_Elements.push_back(std::move(owned));
    return index < 0 || static_cast<size_t>(index) == m_Elements.size() - 1;
  }
  m_Elements.insert(m_Elements.begin() + index, std::move(owned));
  return true;
}

ovnActiveTripElement* ovnCActiveTrip::TakeFirstElement() {
  if (m_Elements.empty()) return nullptr;
  ovnActiveTripElement* first = m_Elements.front().release();
  m_Elements.erase(m_Elements.begin());
  return first;
}

ovnActiveTripElement* ovnCActiveTrip::GetFirstPendingElement() const {
  for (const auto& e : m_Elements)
    if (!e->IsReached()) return e.get();
  return nullptr;
}

int32_t ovnCActiveTrip::GetNextDestination(ovnActiveTripElement** out) const {
  if (!out) return 0;
  *out = nullptr;
  for (const auto& e : m_Elements)
    if (e->IsDestination() && !e->IsReached()) {
      *out = e.get();
      return 1;
    }
  return 0;
}

// For an empty trip, out keeps its former content, so go by the returned count. The pointers still
// belong to the trip.
int32_t ovnCActiveTrip::GetPendingElements(std::vector<ovnActiveTripElement*>& out) const {
  if (m_Elements.empty()) return 0;
  out.clear();
  for (const auto& e : m_Elements)
    if (!e->IsReached()) out.push_back(e.get());
  return static_cast<int32_t>(out.size());
}

// Appends copies and does not clear out first. Code and class are both tested because ReadBase
// takes the type code from the stream.
int32_t ovnCActiveTrip::GetDestinations(std::vector<ovnDestinationElement>& out) const {
  for (const auto& e : m_Elements)
    if (e->GetTypeCode() == ovnTripDestination)
      if (const auto* d = dynamic_cast<const ovnDestinationElement*>(e.get())) out.push_back(*d);
  return 1;
}

uint16_t ovnCActiveTrip::GetDestinationCount() const {
  uint16_t n = 0;
  for (const auto& e : m_Elements)
    if (e->IsDestination()) ++n;
  return n;
}

bool ovnCActiveTrip::IsLastElement(const ovnActiveTripElement* element) const {
  return !m_Elements.empty() && m_Elements.back().get() == element;
}

void ovnCActiveTrip::Assign(const ovnCActiveTrip& other) {
  if (this == &other) return;
  Clear();
  for (const auto& e : other.m_Elements) m_Elements.emplace_back(e->Clone());
}

bool ovnCActiveTrip::operator==(const ovnCActiveTrip& other) const {
  if (m_Elements.size() != other.m_Elements.size()) return false;
  for (size_t i = 0; i < m_Elements.size(); ++i)
    if (m_Elements[i]->IsNotEqual(*other.m_Elements[i])) return false;
  return true;
}

// Pairs arrival maneuvers with pending elements purely by order. With turn, arrive via, turn,
// arrive destination and two pending elements, these get indices 1 and 3. Null maneuvers are
// skipped but still count in the index. With fewer arrivals than pending elements, the rest keep
// their old index and the result is 0.
int32_t ovnCActiveTrip::AssignManeuverIndices(ovnCManeuverList* list) {
  if (m_Elements.empty() || !list) return -1;
  std::vector<ovnActiveTripElement*> pending;
  if (GetPendingElements(pending) == 0) return -1;
  size_t next = 0;
  const uint32_t count = list->GetSize();
  for (uint32_t i = 0; i < count; ++i) {
    ovnCManListElement* m = list->GetManeuverPtr(i);
    if (!m) continue;
    const int32_t type = m->GetManeuverType();
    if (type != ovnManeuverArriveVia && type != ovnManeuverArriveDest) continue;
    // An arrival too many ends the run with -1, but the indices already assigned stay.
    if (next >= pending.size()) return -1;
    pending[next++]->SetManeuverIndex(static_cast<int32_t>(i));
  }
  return 0;
}

int32_t ovnCActiveTrip::Serialize(ovnCSerialStream& s) const {
  s << static_cast<uint32_t>(m_Elements.size());
  for (const auto& e : m_Elements) {
    s << e->GetTypeCode();
    e->Serialize(s);
  }
  return 0;
}

int32_t ovnCActiveTrip::Deserialize(ovnCSerialStream& s) {
  uint32_t count = 0;
  s >> count;
  if (s.IsFailed() || count > static_cast<uint32_t>(s.GetRemaining() / kElementMinBytes)) return -1;
  std::vector<std::unique_ptr<ovnActiveTripElement>> read;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t type = 0;
    s >> type;
    std::unique_ptr<ovnActiveTripElement> e;
    if (type == ovnTripViaPoint)
      e = std::make_unique<ovnViaPointElement>();
    else if (type == ovnTripDestination)
      e = std::make_unique<ovnDestinationElement>();
    // An unknown type code leaves e null and fails the whole trip, as its length cannot be known.
    if (s.IsFailed() || !e || e->Deserialize(s) != 0) return -1;
    read.push_back(std::move(e));
  }
  m_Elements = std::move(read);
  return 0;
}
