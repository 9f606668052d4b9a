// Places filter: the per-map category flags and their stored form.
#include "navscreens/placesfilter.h"

#include <algorithm>
#include <cstring>

#include "ce/bytes.h"
#include "navcommon/savedsetting.h"

// Keeps, for each map, an on or off flag per places category, and stores the enabled ones as a
// setting. The constructor fixes which maps and categories exist; later calls only change flags of
// the selected map, while counting, saving and loading cover all maps. Serialize and Deserialize
// must agree on the byte layout, and a stored map or category that the constructor did not see
// makes loading fail. SettingOf gives 0 for a profile outside 0 to 4.
ovnDataID_t PlacesFilter::SettingOf(int profile) {
  static const ovnDataID_t kIds[] = {0x0D01106Au, 0x0D01106Bu, 0x0D01106Eu, 0x0D01106Fu,
                                     0x0D011070u};
  return profile >= 0 && profile < 5 ? kIds[profile] : 0;
}

// All flags start off, so Load has only to turn on what was stored.
PlacesFilter::PlacesFilter(ovnDataID_t settingId, const std::vector<MapCategories>& maps)
    : m_setting(settingId) {
  for (const MapCategories& m : maps) {
    Entry e{m.name, {}};
    e.flags.reserve(m.categories.size());
    for (uint16_t c : m.categories) e.flags.push_back({c, 0});
    // Sorting puts equal categories side by side, which std::unique needs to remove the
    // duplicates.
    std::sort(e.flags.begin(), e.flags.end(),
              [](const Flag& a, const Flag& b) { return a.category < b.category; });
    e.flags.erase(
        std::unique(e.flags.begin(), e.flags.end(),
                    [](const Flag& a, const Flag& b) { return a.category == b.category; }),
        e.flags.end());
    m_maps.push_back(std::move(e));
  }
}

// A map lists a handful of first-level categories, looked up at every row
// the places page shows: a short vector, read straight through.
const PlacesFilter::Flag* PlacesFilter::Find(const Entry& e, uint16_t category) {
  for (const Flag& f : e.flags)
    if (f.category == category) return &f;
  return nullptr;
}

PlacesFilter::Flag* PlacesFilter::Find(Entry& e, uint16_t category) {
  return const_cast<Flag*>(Find(static_cast<const Entry&>(e), category));
}

// A failed selection leaves the current map as it was.
bool PlacesFilter::SelectMap(size_t index) {
  if (index >= m_maps.size()) return false;
  m_current = index;
  return true;
}

bool PlacesFilter::SelectMapByName(std::string_view name) {
  for (size_t i = 0; i < m_maps.size(); ++i)
    if (m_maps[i].name == name) {
      m_current = i;
      return true;
    }
  return false;
}

// An unknown category reads as off, the same as a disabled one.
uint8_t PlacesFilter::IsCategoryEnabled(uint16_t category) const {
  if (m_maps.empty()) return 0;
  for (const Flag& f : m_maps[m_current].flags)
    if (f.category == category) return f.on;
  return 0;
}

bool PlacesFilter::SetCategoryEnabled(uint16_t category, uint8_t on) {
  if (m_maps.empty()) return false;
  Flag* f = Find(m_maps[m_current], category);
  if (f == nullptr) return false;
  f->on = on;
  return true;
}

// A category listed by two maps counts twice, as each map has its own flag.
uint16_t PlacesFilter::GetCategoryCount() const {
  size_t n = 0;
  for (const Entry& e : m_maps) n += e.flags.size();
  return static_cast<uint16_t>(n);
}

uint16_t PlacesFilter::GetEnabledCount() const {
  size_t n = 0;
  for (const Entry& e : m_maps)
    for (const Flag& f : e.flags) n += f.on != 0;
  return static_cast<uint16_t>(n);
}

// Layout: the magic, then per map the name field size, the enabled count, the padded name and the
// category ids, then four zero bytes. An empty result means the data does not fit.
std::vector<uint8_t> PlacesFilter::Serialize() const {
  std::vector<uint8_t> out(4);
  ce::put_le32(out.data(), kMagic);
  for (const Entry& e : m_maps) {
    // Room for the name and a NUL, rounded up to 8: 7 characters take 8 bytes, 8 take 16. The
    // field is never 0, so a zero header can only be the end mark.
    const size_t field = (e.name.size() + 1 + 7) / 8 * 8;
    std::vector<uint16_t> on;
    for (const Flag& f : e.flags)
      if (f.on) on.push_back(f.category);
    if (field > 0xFFFF || on.size() > 0xFFFF) return {};
    const size_t at = out.size();
    out.resize(at + 4 + field + 2 * on.size(), 0);
    ce::put_le16(&out[at], static_cast<uint16_t>(field));
    ce::put_le16(&out[at + 2], static_cast<uint16_t>(on.size()));
    std::memcpy(&out[at + 4], e.name.data(), e.name.size());
    for (size_t i = 0; i < on.size(); ++i) ce::put_le16(&out[at + 4 + field + 2 * i], on[i]);
    if (out.size() + 4 > 0xFFFF) return {};  // the length is stored in 16 bits
  }
  out.resize(out.size() + 4, 0);
  return out;
}

bool PlacesFilter::Save(uint8_t flag) const {
  const std::vector<uint8_t> value = Serialize();
  if (value.empty()) return false;
  return StoreSavedSettingBytes(m_setting, value.data(), static_cast<uint32_t>(value.size()),
                                flag ? 1 : 0, 0);
}

bool PlacesFilter::Load() {
  uint8_t* bytes = nullptr;
  uint32_t length = 0;
  // A setting that cannot be read counts as success and leaves the flags unchanged.
  if (!ReadSavedSettingBytes(m_setting, &bytes, &length, 0)) return true;
  const bool ok = Deserialize(bytes, length & 0xFFFFu);
  // The read hands over an array that this function has to free.
  delete[] bytes;
  return ok;
}

// Flags are only turned on here, so ones already set stay set, as do those set before a false
// return.
bool PlacesFilter::Deserialize(const uint8_t* value, size_t length) {
  if (!value || length < 4 || ce::get_le32(value) != kMagic) return false;
  size_t at = 4;
  for (;;) {
    // The subtraction cannot wrap, since the checks below keep at within length.
    if (length - at < 4) return false;
    const uint16_t field = ce::get_le16(value + at);
    const uint16_t count = ce::get_le16(value + at + 2);
    if (field == 0 && count == 0) return true;
    const size_t name = at + 4;
    // A name may not reach the very end, because the end mark must still follow.
    if (name + field >= length) return false;
    // The name ends at its NUL or with its field.
    const auto* n = reinterpret_cast<const char*>(value + name);
    const std::string text(n, strnlen(n, field));
    Entry* map = nullptr;
    for (Entry& e : m_maps)
      if (e.name == text) {
        map = &e;
        break;
      }
    if (!map) return false;
    size_t p = name + field;
    for (uint16_t i = 0; i < count; ++i, p += 2) {
      if (p + 2 > length) return false;
      Flag* f = Find(*map, ce::get_le16(value + p));
      if (f == nullptr) return false;
      f->on = 1;
    }
    at = p;
  }
}
