// Point-of-interest alarm table; see alarms/poialarmtable.h.
#include "alarms/poialarmtable.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "kxdb/placesearch.h"

// Builds a table with one entry for each place group, plus one for each subgroup where a group has
// two or more, and keeps the enabled entries at the front. The setters look an entry up by group
// and subgroup, change it, correct the enabled count and then sort, in that order, because the
// sort and the range check rely on the count. Sorting moves entries, so a pointer or index from a
// lookup holds only until the next sort. Entries own their found items, and resetting an entry's
// search state frees them.
void ovnPOIAlarmEntry_t::ResetManagerFields() {
  m_fSearchDistance = 0;
  m_LastSearch = kxPosition_t(0, 0);
  m_nFoundCount = -1;
  delete[] m_pFoundItems;
  m_pFoundItems = nullptr;
}

ovnCPOIAlarmTable::ovnCPOIAlarmTable(kxCDbHandle* handle, kxCDbMapSet* set)
    : m_pHandle(handle), m_pSet(set) {
  std::unique_ptr<kxCDbGroupSearch> search(kxNewSetGroupSearch(m_pHandle, m_pSet));
  // An early return leaves the table without entries, and the unique_ptr frees the search on every
  // path.
  if (!search || !search->IsReady()) return;
  const int32_t groups = std::max(0, search->GetEntryCount(-1));
  int32_t total = groups;
  for (int32_t j = 0; j < groups; ++j) {
    const int32_t s = search->GetEntryCount(j);
    // A lone subgroup gets no entry beside its group. Three groups with 0, 1 and 3 subgroups need
    // 3 + 3 = 6 entries.
    if (s >= 2) total += s;
  }
  // The count has 16 bits, so a larger total is refused; the cast would otherwise cut it and the
  // fill would overrun the array.
  if (total > 0xFFFF || Allocate(static_cast<uint16_t>(total)) != 0) return;
  int32_t k = 0;
  auto fill = [&](int32_t group, int32_t sub) {
    ovnPOIAlarmEntry_t& e = m_pEntries[k++];
    e.m_nGroup = static_cast<int16_t>(group);
    e.m_nSubgroup = static_cast<int16_t>(sub);
    e.m_nFlags = 0;
    e.m_nAngle2 = 180;
    uint16_t code = 0;
    search->GetEntryCode(group, sub, &code);
    e.m_nCode = code;
  };
  for (int32_t j = 0; j < groups; ++j) {
    fill(j, -1);
    const int32_t s = search->GetEntryCount(j);
    // This must be the same condition as in the count above, or k would run past the allocated
    // entries.
    if (s >= 2)
      for (int32_t i = 0; i < s; ++i) fill(j, i);
  }
}

void ovnCPOIAlarmTable::Destroy() {
  for (uint16_t i = 0; i < m_nCount && m_pEntries != nullptr; ++i) {
    delete[] m_pEntries[i].m_pFoundItems;
  }
  delete[] m_pEntries;
  m_pEntries = nullptr;
  m_nCount = m_nEnabled = 0;
}

int32_t ovnCPOIAlarmTable::Allocate(uint16_t n) {
  Destroy();
  m_pEntries = new (std::nothrow) ovnPOIAlarmEntry_t[n > 0 ? n : 1];
  if (m_pEntries == nullptr) return OVN_ALARM_NO_MEMORY;
  m_nCount = n;
  return 0;
}

ovnPOIAlarmEntry_t* ovnCPOIAlarmTable::Find(int16_t group, int16_t subgroup) const {
  const int32_t i = IndexOf(group, subgroup);
  return i >= 0 ? &m_pEntries[i] : nullptr;
}

int32_t ovnCPOIAlarmTable::IndexOf(int16_t group, int16_t subgroup) const {
  for (uint16_t i = 0; i < m_nCount; ++i)
    if (m_pEntries[i].m_nGroup == group && m_pEntries[i].m_nSubgroup == subgroup) return i;
  return -1;
}

int32_t ovnCPOIAlarmTable::GetEntry(int16_t group, int16_t subgroup,
                                    ovnPOIAlarmSetting_t* out) const {
  // The output is set to -1 indexes and zeros before the lookup result is tested, so a caller that
  // gets -1 still has defined values.
  const ovnPOIAlarmEntry_t* e = Find(group, subgroup);
  *out = ovnPOIAlarmSetting_t{-1, -1, 0, 0, 0, 0, 0, 0};
  if (e == nullptr) return -1;
  out->m_nGroup = e->m_nGroup;
  out->m_nSubgroup = e->m_nSubgroup;
  out->m_nFarDistance = e->m_nFarDistance;
  out->m_nNearDistance = e->m_nNearDistance;
  out->m_nAngle1 = e->m_nAngle1;
  out->m_nFlags = e->m_nFlags;
  out->m_nCode = e->m_nCode;
  return 0;
}

// Brings entries with both low flag bits to the front, then orders those by falling code. Codes 9,
// 5, 7 with flags 0, 3, 3 end as 7, 5, 9. The enabled count must be right beforehand, as it marks
// where the second sort stops.
void ovnCPOIAlarmTable::Sort() {
  if (m_nEnabled == 0) return;
  ovnPOIAlarmEntry_t* end = m_pEntries + m_nCount;
  std::sort(m_pEntries, end, [](const ovnPOIAlarmEntry_t& a, const ovnPOIAlarmEntry_t& b) {
    return (a.m_nFlags & 3) > (b.m_nFlags & 3);
  });
  std::sort(m_pEntries, m_pEntries + m_nEnabled,
            [](const ovnPOIAlarmEntry_t& a, const ovnPOIAlarmEntry_t& b) {
              return a.m_nCode > b.m_nCode;
            });
}

int32_t ovnCPOIAlarmTable::SetEntry(const ovnPOIAlarmSetting_t& s) {
  if (m_nEnabled >= m_nCount) return OVN_ALARM_TABLE_FULL;
  ovnPOIAlarmEntry_t* e = Find(s.m_nGroup, s.m_nSubgroup);
  if (e == nullptr) return -1;
  // Counted up before the flags change and taken back below if the new flags do not enable the
  // entry. With 5 enabled, a newly enabled entry gives 6, one that stays off goes to 6 and back to
  // 5, and one switched off gives 4.
  if (!e->IsEnabled()) ++m_nEnabled;
  e->m_nFarDistance = std::max(s.m_nFarDistance, s.m_nNearDistance);
  e->m_nNearDistance = std::min(s.m_nFarDistance, s.m_nNearDistance);
  e->m_nAngle1 = s.m_nAngle1;
  e->m_nAngle2 = s.m_nAngle2;
  e->m_nFlags = s.m_nFlags;
  e->ResetManagerFields();
  e->m_nAngle2 = 180;
  // A record without both enabled bits is not counted as enabled.
  if (!e->IsEnabled()) --m_nEnabled;
  Sort();
  return 0;
}

int32_t ovnCPOIAlarmTable::Enable(int16_t group, uint8_t flags, int16_t subgroup) {
  ovnPOIAlarmEntry_t* e = Find(group, subgroup);
  // An entry needs both distances before it can be enabled, so SetEntry or SetRange has to come
  // first.
  if (e == nullptr || e->m_nFarDistance == 0 || e->m_nNearDistance == 0) return -1;
  const bool was = e->IsEnabled();
  e->m_nFlags = static_cast<uint8_t>(flags | 3);
  // An entry that was already enabled takes the new flags but keeps its search state and place.
  if (!was) {
    ++m_nEnabled;
    e->ResetManagerFields();
    Sort();
  }
  return 0;
}

int32_t ovnCPOIAlarmTable::Disable(int16_t group, int16_t subgroup) {
  ovnPOIAlarmEntry_t* e = Find(group, subgroup);
  if (e == nullptr) return -1;
  if (e->m_nFlags == 0) return 0;
  const bool was = e->IsEnabled();
  e->m_nFlags = 0;
  e->ResetManagerFields();
  // An entry with only some flag bits set was never counted, so clearing it must not lower the
  // count.
  if (was) --m_nEnabled;
  Sort();
  return 0;
}

int32_t ovnCPOIAlarmTable::SetRange(int16_t group, uint16_t first, uint16_t second,
                                    int16_t subgroup) {
  ovnPOIAlarmEntry_t* e = Find(group, subgroup);
  if (e == nullptr) return -1;
  e->m_nFarDistance = std::max(first, second);
  e->m_nNearDistance = std::min(first, second);
  // An enabled entry only has its distances changed. Any other is enabled as well, and the result
  // then covers all enabled entries, so -1 can come from a different one.
  if (e->IsEnabled()) return 0;
  e->m_nFlags = static_cast<uint8_t>(e->m_nFlags | 3);
  ++m_nEnabled;
  e->ResetManagerFields();
  Sort();
  return CheckRanges();
}

int16_t ovnNormaliseAlarmAngle(int16_t angle) {
  // Widening first lets abs handle -32768. The sign is dropped and 360 itself is kept: -90 gives
  // 90, 360 stays 360 and 361 gives 1.
  const int32_t a = std::abs(static_cast<int32_t>(angle));
  return static_cast<int16_t>(a <= 360 ? a : a % 360);
}

int32_t ovnCPOIAlarmTable::SetAngle1(int16_t group, int16_t angle, int16_t subgroup) {
  ovnPOIAlarmEntry_t* e = Find(group, subgroup);
  if (e == nullptr) return -1;
  e->m_nAngle1 = ovnNormaliseAlarmAngle(angle);
  return 0;
}

int32_t ovnCPOIAlarmTable::SetAngle2(int16_t group, int16_t angle, int16_t subgroup) {
  ovnPOIAlarmEntry_t* e = Find(group, subgroup);
  if (e == nullptr) return -1;
  e->m_nAngle2 = ovnNormaliseAlarmAngle(angle);
  return 0;
}

int32_t ovnCPOIAlarmTable::CheckRanges() const {
  if (m_nCount == 0 || m_nEnabled == 0) return -1;
  // Looks at the front of the table only, which holds the enabled entries after Sort. The far
  // distance is the larger of the two, so 0 there means both are 0.
  for (uint16_t i = 0; i < m_nEnabled; ++i)
    if (m_pEntries[i].m_nFarDistance == 0) return -1;
  return 0;
}

void ovnPOIAlarmItem_t::Reset() {
  m_nKind = 0;
  m_nId = -1;
  for (int32_t& v : m_nValues) v = 0;
}
