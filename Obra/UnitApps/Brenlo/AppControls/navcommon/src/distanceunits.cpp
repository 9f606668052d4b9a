// Metric, statute and nautical distance units.
#include "navcommon/distanceunits.h"

#include <stdexcept>

#include "ce/wstr.h"
#include "navcommon/navtexts.h"

namespace {

// Converts distances between metres and the units of a measuring system, and renders them as
// labelled text. A system works over constant tables of factors and label ids; a unit is an index
// into its own system's table, so the same number can mean another unit in another system. The
// registry holds the systems by id, starting with metric 0, statute 1 and nautical 2, and keeps
// one of them as current. Its text functions work on the system passed in, not on the current one.
struct Unit {
  WORD label;
  float metres;
};

// Units of a system with a factor table: value x factor gives metres.
class TableSystem : public DistanceUnitSystem {
 public:
  TableSystem(uint16_t id, const Unit* units, uint16_t count, const uint16_t (*ranges)[3],
              uint16_t rangeCount)
      : m_id(id), m_units(units), m_count(count), m_ranges(ranges), m_rangeCount(rangeCount) {}
  uint16_t GetId() const override { return m_id; }
  // Gives false for a kind the table lacks, as kind 0 is in the nautical system, and for a null
  // out.
  bool GetRangeUnit(uint16_t kind, DistanceUnit* out) const override {
    for (uint16_t i = 0; i < m_rangeCount; ++i)
      if (m_ranges[i][0] == kind && Label(m_ranges[i][2], out)) {
        // Label has just set out->unit to the unit that lends its label, so the unit handed out
        // must be written after that call.
        out->unit = m_ranges[i][1];
        return true;
      }
    return false;
  }
  bool GetUnitLabel(uint16_t unit, DistanceUnit* out) const override { return Label(unit, out); }
  bool ToMetres(float value, uint16_t unit, float* out) const override {
    // Multiply indexes the table without a check of its own, so the range test has to come first.
    if (unit >= m_count || !out) return false;
    *out = Multiply(value, unit, true);
    return true;
  }
  bool FromMetres(float value, uint16_t unit, float* out) const override {
    if (unit >= m_count || !out) return false;
    *out = Multiply(value, unit, false);
    return true;
  }

 protected:
  // Dividing by the factor reverses the multiplication: 2 miles give 3218.68 m, and 3218.68 /
  // 1609.34 gives 2 again.
  virtual float Multiply(float value, uint16_t unit, bool toMetres) const {
    return toMetres ? value * m_units[unit].metres : value / m_units[unit].metres;
  }

 private:
  bool Label(uint16_t unit, DistanceUnit* out) const {
    if (unit >= m_count || !out) return false;
    out->unit = unit;
    out->label = NavText(m_units[unit].label);
    return true;
  }
  uint16_t m_id;
  // Not owned: the table must outlive the system, and m_count must not exceed its length.
  const Unit* m_units;
  uint16_t m_count;
  const uint16_t (*m_ranges)[3];
  uint16_t m_rangeCount;
};

constexpr Unit kMetric[] = {{715, 1.0f}, {688, 1000.0f}};
constexpr Unit kStatute[] = {{642, 0.3048f}, {989, 0.9144f}, {739, 1609.34f}};
constexpr Unit kNautical[] = {{642, 0.3048f}, {989, 0.9144f}, {715, 1.0f}, {749, 1852.0f}};
// Range kinds: kind, the unit value handed out, the unit whose label goes
// with it.
constexpr uint16_t kMetricRanges[][3] = {{0, 0, 0}, {1, 1, 1}};
constexpr uint16_t kStatuteRanges[][3] = {{0, 0, 0}, {1, 2, 2}};
constexpr uint16_t kNauticalRanges[][3] = {{1, 1, 3}, {2, 2, 0}};

// Metric converts kilometres with 1000 one way and 0.001 the other.
class MetricSystem : public TableSystem {
 public:
  MetricSystem() : TableSystem(0, kMetric, 2, kMetricRanges, 2) {}

 protected:
  float Multiply(float value, uint16_t unit, bool toMetres) const override {
    if (unit == 0) return value;
    return toMetres ? value * 1000.0f : value * 0.001f;
  }
};

}  // namespace

DistanceUnitRegistry::DistanceUnitRegistry() {
  m_current = std::make_shared<MetricSystem>();
  // Insert receives a copy of the pointer, so the current system and the entry for id 0 are one
  // object.
  Insert(m_current);
  Insert(std::make_shared<TableSystem>(1, kStatute, 3, kStatuteRanges, 2));
  Insert(std::make_shared<TableSystem>(2, kNautical, 4, kNauticalRanges, 2));
}

void DistanceUnitRegistry::Insert(std::shared_ptr<DistanceUnitSystem> system) {
  if (!system) throw std::invalid_argument("null pointer");
  // std::move is only a cast here; the pointer is moved inside emplace, after GetId has been
  // called through it.
  m_systems.emplace(system->GetId(), std::move(system));
}

bool DistanceUnitRegistry::SelectCurrent(uint16_t id) {
  auto it = m_systems.find(id);
  // An unknown id leaves the current system as it was.
  if (it == m_systems.end()) return false;
  m_current = it->second;
  return true;
}

void DistanceUnitRegistry::FollowUnitsType(int32_t unitsType) {
  // Types 1 and 2 select statute, 3 and 4 nautical, and any other value, negative ones included,
  // metric.
  SelectCurrent(unitsType == 1 || unitsType == 2 ? 1 : unitsType == 3 || unitsType == 4 ? 2 : 0);
}

std::shared_ptr<DistanceUnitSystem> DistanceUnitRegistry::Find(uint16_t id) const {
  auto it = m_systems.find(id);
  return it == m_systems.end() ? nullptr : it->second;
}

std::u16string DistanceUnitRegistry::LabelChoice(const DistanceUnitSystem& system, float value,
                                                 uint16_t unit) {
  DistanceUnit u;
  if (!system.GetUnitLabel(unit, &u)) return u"";
  WCHAR text[64];
  // %g drops trailing zeros: metric unit 1 reads "0.5 km" for 0.5 and "1 km" for 1.
  ce_swprintf(text, 64, u"%g %s", static_cast<double>(value), u.label.c_str());
  return text;
}

std::u16string DistanceUnitRegistry::ShowMetres(const DistanceUnitSystem& system, float metres) {
  // Picks the largest unit of the built-in systems: km, mi or nm. In the nautical one 2778 m read
  // "1.50 nm".
  const uint16_t unit = system.GetId() == 0 ? 1 : system.GetId() == 1 ? 2 : 3;
  DistanceUnit u;
  float value = 0;
  if (!system.FromMetres(metres, unit, &value) || !system.GetUnitLabel(unit, &u)) return u"";
  WCHAR text[64];
  ce_swprintf(text, 64, u"%0.2f %s", static_cast<double>(value), u.label.c_str());
  return text;
}

DistanceUnitRegistry& GetDistanceUnitRegistry() {
  static DistanceUnitRegistry registry;
  return registry;
}
