// The distance units of the three measuring systems the user can choose
// (metric 0, statute 1, nautical 2): their labels and conversions between
// metres and each unit, in single precision (one multiplication or
// division). One registry holds the systems by id and the current one,
// which follows the user's units type. UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct DistanceUnit {
  uint16_t unit = 0;
  std::u16string label;
};

class DistanceUnitSystem {
 public:
  virtual ~DistanceUnitSystem() = default;
  virtual uint16_t GetId() const = 0;
  // The unit shown for a range kind; false for a kind the system lacks.
  virtual bool GetRangeUnit(uint16_t kind, DistanceUnit* out) const = 0;
  // The unit's index and label; false for an index the system lacks.
  virtual bool GetUnitLabel(uint16_t unit, DistanceUnit* out) const = 0;
  // False (out untouched) for an unknown unit.
  virtual bool ToMetres(float value, uint16_t unit, float* out) const = 0;
  virtual bool FromMetres(float value, uint16_t unit, float* out) const = 0;
};

class DistanceUnitRegistry {
 public:
  // Metric (current), statute and nautical.
  DistanceUnitRegistry();
  // Throws std::invalid_argument("null pointer") for an empty pointer; an
  // id already present leaves the registry as it is.
  void Insert(std::shared_ptr<DistanceUnitSystem> system);
  bool SelectCurrent(uint16_t id);
  // The system of the units type: 1, 2 statute; 3, 4 nautical; else metric.
  void FollowUnitsType(int32_t unitsType);
  std::shared_ptr<DistanceUnitSystem> Find(uint16_t id) const;
  void Clear() { m_systems.clear(); }
  const std::shared_ptr<DistanceUnitSystem>& Current() const { return m_current; }
  size_t Count() const { return m_systems.size(); }

  // "%g %s" of a value in a unit, and "%0.2f %s" of metres in the
  // system's largest unit (km, mi, nm); empty when the unit is unknown.
  static std::u16string LabelChoice(const DistanceUnitSystem& system, float value, uint16_t unit);
  static std::u16string ShowMetres(const DistanceUnitSystem& system, float metres);

 private:
  std::map<uint16_t, std::shared_ptr<DistanceUnitSystem>> m_systems;
  std::shared_ptr<DistanceUnitSystem> m_current;
};

// The application's registry, made on first use.
DistanceUnitRegistry& GetDistanceUnitRegistry();
