// The sound phrase list.
#include "alarms/ovnphraselist.h"

// Keeps a fixed array of phrase and sound entries that callers append to, copy whole or pass
// through a serial stream. Both add calls write at the count and return -1 once it reaches the
// limit. The stream carries every array slot, used or not, then the count and flag, so reader and
// writer must keep the same order.
int32_t ovnPhraseList_t::AddPhrase(uint32_t id, int32_t value) {
  if (m_nCount >= OVN_PHRASE_LIMIT) return -1;
  m_Entries[m_nCount] = {id & 0xFFFFu, value, 0};
  ++m_nCount;
  return 0;
}

// The second value comes first in the parameters but last in the entry.
int32_t ovnPhraseList_t::AddSound(uint32_t id, int32_t value2, int32_t value) {
  if (m_nCount >= OVN_PHRASE_LIMIT) return -1;
  m_Entries[m_nCount] = {OVN_PHRASE_SOUND_MASK | (id & 0xFFFFu), value, value2};
  ++m_nCount;
  return 0;
}

void ovnPhraseList_t::Assign(const ovnPhraseList_t& other) {
  const uint32_t n = other.m_nCount < OVN_PHRASE_ENTRIES ? other.m_nCount : OVN_PHRASE_ENTRIES;
  for (uint32_t i = 0; i < n; ++i) m_Entries[i] = other.m_Entries[i];
  m_nCount = other.m_nCount;
  m_nFlag = other.m_nFlag;
}

int32_t ovnPhraseList_t::Serialize(ovnCSerialStream& s) const {
  for (const ovnPhraseEntry_t& e : m_Entries)
    s << uint32_t{0} << e.m_nID << e.m_nValue << e.m_nValue2;
  s << m_nCount << m_nFlag;
  return s.GetStatus();
}

int32_t ovnPhraseList_t::Deserialize(ovnCSerialStream& s) {
  // Reading into locals leaves the list as it was when the stream fails or the count is too large.
  ovnPhraseEntry_t entries[OVN_PHRASE_ENTRIES];
  uint32_t zero = 0, count = 0;
  uint8_t flag = 0;
  for (ovnPhraseEntry_t& e : entries) s >> zero >> e.m_nID >> e.m_nValue >> e.m_nValue2;
  s >> count >> flag;
  // A count past the entries would let Assign read beyond them.
  if (s.GetStatus() != 0 || count > OVN_PHRASE_ENTRIES) return -1;
  for (int i = 0; i < OVN_PHRASE_ENTRIES; ++i) m_Entries[i] = entries[i];
  m_nCount = count;
  m_nFlag = flag;
  return 0;
}
