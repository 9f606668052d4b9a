// The active trip: the stops of a trip (via points and destinations) in the
// order the route visits them, each with its position, an optional name, a
// reached flag and the index of the maneuver that reaches it; destinations
// carry a destination record and exclusion records. Plain records without
// a lock.
//
// Serial forms (little-endian):
//   exclusion    u32 identifier, text name (the segments do not travel)
//   element base u8 reached, i32 maneuver index, i32 lon, i32 lat, i32 type
//   via point    u8 first flag, u8 second flag, base (19 bytes)
//   destination  u8 flag, u8 flag, i32 lon, i32 lat, u32 exclusion count,
//                exclusions, base
//   trip         u32 count, then per element i32 type and its form
// A damaged form (short, a count the bytes cannot hold, an unknown element
// type) fails the read and leaves the record as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kx/segid.h"
#include "ovnserialstream.h"

class ovnCManeuverList;

enum : int32_t { ovnTripViaPoint = 1, ovnTripDestination = 2 };
// Maneuver types that arrive at a stop of the trip.
enum : int32_t { ovnManeuverArriveVia = 23, ovnManeuverArriveDest = 24 };

class ovnExclusionInfo : public ovnSerialObject {
 public:
  ovnExclusionInfo() = default;
  ovnExclusionInfo(const ovnExclusionInfo& other);
  ovnExclusionInfo& operator=(const ovnExclusionInfo& other);
  ~ovnExclusionInfo() override = default;

  int32_t Serialize(ovnCSerialStream& s) const override;
  int32_t Deserialize(ovnCSerialStream& s) override;

  uint32_t GetIdentifier() const { return m_nIdentifier; }
  void SetIdentifier(uint32_t id) { m_nIdentifier = id; }

  std::optional<std::string> name;
  kxCSegIDList segments;

 private:
  uint32_t m_nIdentifier = 0;
};

class ovnActiveTripElement : public ovnSerialObject {
 public:
  ~ovnActiveTripElement() override = default;

  virtual bool IsDestination() const { return false; }
  virtual ovnActiveTripElement* Clone() const = 0;
  virtual bool IsEqual(const ovnActiveTripElement& other) const;
  bool IsNotEqual(const ovnActiveTripElement& other) const { return !IsEqual(other); }

  uint8_t IsReached() const { return m_nReached; }
  void SetReached() { m_nReached = 1; }
  int32_t GetManeuverIndex() const { return m_nManeuverIndex; }
  void SetManeuverIndex(int32_t index) { m_nManeuverIndex = index; }
  int32_t GetPosition(kxPosition_t* out) const;
  void SetPosition(const kxPosition_t& position) { m_Position = position; }
  void SetPositionIfGiven(const kxPosition_t* position) {
    if (position) m_Position = *position;
  }
  const char* GetName() const { return m_Name ? m_Name->c_str() : nullptr; }
  void SetName(const char* name);
  int32_t GetTypeCode() const { return m_nTypeCode; }

 protected:
  explicit ovnActiveTripElement(int32_t type) : m_nTypeCode(type) {}
  ovnActiveTripElement(const ovnActiveTripElement&) = default;
  ovnActiveTripElement& operator=(const ovnActiveTripElement&) = default;
  void WriteBase(ovnCSerialStream& s) const;
  void ReadBase(ovnCSerialStream& s);

 private:
  uint8_t m_nReached = 0;
  int32_t m_nManeuverIndex = -1;
  kxPosition_t m_Position{0, 0};
  std::optional<std::string> m_Name;
  int32_t m_nTypeCode;
};

class ovnViaPointElement : public ovnActiveTripElement {
 public:
  ovnViaPointElement() : ovnActiveTripElement(ovnTripViaPoint) {}
  ovnViaPointElement(const ovnViaPointElement&) = default;
  ovnViaPointElement& operator=(const ovnViaPointElement&) = default;

  int32_t Serialize(ovnCSerialStream& s) const override;
  int32_t Deserialize(ovnCSerialStream& s) override;
  ovnActiveTripElement* Clone() const override { return new ovnViaPointElement(*this); }
  bool IsEqual(const ovnActiveTripElement& other) const override;

  uint8_t GetFirstViaFlag() const { return m_nFirstFlag; }
  void SetFirstViaFlag(uint8_t v) { m_nFirstFlag = v; }
  uint8_t GetSecondViaFlag() const { return m_nSecondFlag; }
  void SetSecondViaFlag(uint8_t v) { m_nSecondFlag = v; }

 private:
  uint8_t m_nFirstFlag = 1;
  uint8_t m_nSecondFlag = 1;
};

struct ovnDestinationInfo_t {
  int32_t lon = 0;
  int32_t lat = 0;
  uint8_t firstFlag = 0;
  uint8_t secondFlag = 0;
};

class ovnDestinationElement : public ovnActiveTripElement {
 public:
  ovnDestinationElement() : ovnActiveTripElement(ovnTripDestination) {}
  ovnDestinationElement(const ovnDestinationElement&) = default;
  ovnDestinationElement& operator=(const ovnDestinationElement&) = default;

  int32_t Serialize(ovnCSerialStream& s) const override;
  int32_t Deserialize(ovnCSerialStream& s) override;
  bool IsDestination() const override { return true; }
  ovnActiveTripElement* Clone() const override { return new ovnDestinationElement(*this); }
  bool IsEqual(const ovnActiveTripElement& other) const override;

  int32_t GetDestinationInfo(ovnDestinationInfo_t* out) const;
  // Also moves the element's position to the record's.
  void SetDestinationInfo(const ovnDestinationInfo_t& info);

  std::vector<ovnExclusionInfo> exclusions;

 private:
  ovnDestinationInfo_t m_Info;
};

class ovnCActiveTrip : public ovnSerialObject {
 public:
  ovnCActiveTrip() = default;
  ovnCActiveTrip(const ovnCActiveTrip&) = delete;
  ovnCActiveTrip& operator=(const ovnCActiveTrip&) = delete;
  ~ovnCActiveTrip() override = default;

  void Clear() { m_Elements.clear(); }
  uint16_t GetCount() const { return static_cast<uint16_t>(m_Elements.size()); }
  bool IsEmpty() const { return m_Elements.empty(); }
  // Takes the element over; -1 or an index past the end appends.
  bool InsertElement(ovnActiveTripElement* element, int16_t index);
  // The caller owns the element returned; null when empty.
  ovnActiveTripElement* TakeFirstElement();
  ovnActiveTripElement* GetFirstPendingElement() const;
  int32_t GetNextDestination(ovnActiveTripElement** out) const;
  // The unreached elements, still owned by the trip; an empty trip leaves
  // the sequence alone.
  int32_t GetPendingElements(std::vector<ovnActiveTripElement*>& out) const;
  // Appends copies of the destinations.
  int32_t GetDestinations(std::vector<ovnDestinationElement>& out) const;
  uint16_t GetDestinationCount() const;
  bool IsLastElement(const ovnActiveTripElement* element) const;
  ovnActiveTripElement* GetAt(uint16_t index) const {
    return index < m_Elements.size() ? m_Elements[index].get() : nullptr;
  }
  void Assign(const ovnCActiveTrip& other);
  bool operator==(const ovnCActiveTrip& other) const;
  bool operator!=(const ovnCActiveTrip& other) const { return !(*this == other); }
  // Gives each unreached stop the index of the next arrival maneuver; -1
  // without stops or list, or with more arrivals than stops.
  int32_t AssignManeuverIndices(ovnCManeuverList* list);

  int32_t Serialize(ovnCSerialStream& s) const override;
  int32_t Deserialize(ovnCSerialStream& s) override;

 private:
  std::vector<std::unique_ptr<ovnActiveTripElement>> m_Elements;
};
