/*
 * Copies the sound records and moves them through the serial stream. A phrase travels at a fixed
 * size with all its slots, while texts and rule paths travel as a count and their characters. The
 * records that own memory or a phrase list read into locals first and take the values over once
 * the whole record has arrived, so a failed read does not disturb them. Reading must follow the
 * order of writing exactly, as the fields carry no tags.
 */
#include "soundguidance/ovnsoundrecords.h"

#include <cstring>

namespace {

size_t WideLength(const char16_t* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Copies the terminator too and passes null through. The caller owns the result and frees it with
// delete[].
char16_t* DupWide(const char16_t* text) {
  if (text == nullptr) return nullptr;
  const size_t n = WideLength(text);
  auto* copy = new char16_t[n + 1];
  std::memcpy(copy, text, (n + 1) * sizeof(char16_t));
  return copy;
}

// A count of `width`-byte units that must be non-negative and fit the bytes
// left; otherwise the stream is marked failed.
bool CountFits(ovnCSerialStream& s, int32_t count, int32_t width) {
  if (s.IsFailed()) return false;
  // Dividing the bytes left avoids the overflow that count * width could have. With 9 bytes left
  // and a width of 2, a count of 4 passes and 5 is refused.
  if (count >= 0 && count <= s.GetRemaining() / width) return true;
  uint8_t none = 0;
  s.ReadBytes(&none, s.GetRemaining() + 1);
  return false;
}

}  // namespace

int32_t ovnCSoundID::Serialize(ovnCSerialStream& s) const {
  s << m_nSound << m_nVoice << m_nThird;
  return 0;
}

int32_t ovnCSoundID::Deserialize(ovnCSerialStream& s) {
  s >> m_nSound >> m_nVoice >> m_nThird;
  return s.GetStatus();
}

int32_t ovnCSoundPhrase::AddSoundID(const ovnCSoundID& sound) {
  if (m_nCount >= OVN_MAX_PHRASE_SOUNDS) return -1;
  m_Sounds[m_nCount].m_nSound = sound.m_nSound;
  m_Sounds[m_nCount].m_nVoice = sound.m_nVoice;
  m_Sounds[m_nCount].m_nThird = sound.m_nThird;
  ++m_nCount;
  return 0;
}

// The reference points into the phrase, so a later AddSoundID or Assign can change what it shows.
const ovnCSoundID& ovnCSoundPhrase::GetSoundID(int32_t index) const {
  if (index < 0 || index >= OVN_MAX_PHRASE_SOUNDS) return m_Spare;
  return m_Sounds[index];
}

void ovnCSoundPhrase::Assign(const ovnCSoundPhrase& other) {
  // Needed because Clear would otherwise zero the count of the very phrase being copied.
  if (this == &other) return;
  Clear();
  m_nFlag = other.m_nFlag;
  m_nVoiceWord = other.m_nVoiceWord;
  m_Spare.m_nSound = other.m_Spare.m_nSound;
  m_Spare.m_nVoice = other.m_Spare.m_nVoice;
  m_Spare.m_nThird = other.m_Spare.m_nThird;
  // Slots past the other phrase's count are not copied, and the read position stays at 0 so that
  // the copy starts from its beginning.
  for (uint16_t i = 0; i < other.m_nCount; ++i) AddSoundID(other.m_Sounds[i]);
}

int32_t ovnCSoundPhrase::Serialize(ovnCSerialStream& s) const {
  s << m_nFlag << m_nCount << m_nReadPosition;
  // Writes all 128 slots whatever the count, each as a zero word and 12 bytes of sound ID. That
  // makes 5 + 128 * 16 + 12 + 4 = 2069 bytes, the kSerialSize that Deserialize requires.
  for (const ovnCSoundID& sound : m_Sounds) {
    s << uint32_t{0};
    sound.Serialize(s);
  }
  m_Spare.Serialize(s);
  s << m_nVoiceWord;
  return 0;
}

int32_t ovnCSoundPhrase::Deserialize(ovnCSerialStream& s) {
  // Checked up front because the members are overwritten while reading; a short stream must be
  // refused before the first one changes.
  if (s.GetRemaining() < kSerialSize) {
    uint8_t none = 0;
    s.ReadBytes(&none, s.GetRemaining() + 1);
    return -1;
  }
  uint8_t flag = 0;
  uint16_t count = 0, position = 0;
  s >> flag >> count >> position;
  if (count > OVN_MAX_PHRASE_SOUNDS) return -1;
  m_nFlag = flag;
  m_nCount = count;
  m_nReadPosition = position;
  for (ovnCSoundID& sound : m_Sounds) {
    uint32_t reserved = 0;
    s >> reserved;
    sound.Deserialize(s);
  }
  m_Spare.Deserialize(s);
  s >> m_nVoiceWord;
  return s.GetStatus();
}

ovnSoundTextData_t& ovnSoundTextData_t::operator=(const ovnSoundTextData_t& other) {
  if (this == &other) return *this;
  m_nVoice = other.m_nVoice;
  SetText(other.m_pszText);
  m_nFlag = other.m_nFlag;
  m_nKind = other.m_nKind;
  m_nManeuverIndex = other.m_nManeuverIndex;
  m_nResult = other.m_nResult;
  return *this;
}

void ovnSoundTextData_t::SetText(const char* text) {
  // Copying before freeing lets a caller pass the record's own text.
  char* copy = ovnrecords_detail::DupText(text);
  delete[] m_pszText;
  m_pszText = copy;
}

int32_t ovnSoundTextData_t::Serialize(ovnCSerialStream& s) const {
  s << m_nVoice;
  ovnrecords_detail::WriteCountedText(s, m_pszText);
  s << m_nFlag << static_cast<int32_t>(m_nKind) << m_nManeuverIndex << m_nResult;
  return 0;
}

int32_t ovnSoundTextData_t::Deserialize(ovnCSerialStream& s) {
  uint32_t voice = 0;
  char* text = nullptr;
  uint8_t flag = 0;
  int32_t kind = 0, result = 0;
  uint16_t index = 0;
  s >> voice;
  if (s.IsFailed() || ovnrecords_detail::ReadCountedText(s, text) != 0) return -1;
  s >> flag >> kind >> index >> result;
  // The text is still held by the local here, so it must be freed on this path; past it, m_pszText
  // takes ownership.
  if (s.IsFailed()) {
    delete[] text;
    return -1;
  }
  delete[] m_pszText;
  m_pszText = text;
  m_nVoice = voice;
  m_nFlag = flag;
  m_nKind = static_cast<uint8_t>(kind);
  m_nManeuverIndex = index;
  m_nResult = result;
  return 0;
}

ovnPhraseSetData_t& ovnPhraseSetData_t::operator=(const ovnPhraseSetData_t& other) {
  if (this != &other) {
    m_PhraseSet.Assign(other.m_PhraseSet);
    m_nValue = other.m_nValue;
  }
  return *this;
}

int32_t ovnPhraseSetData_t::Serialize(ovnCSerialStream& s) const {
  m_PhraseSet.Serialize(s);
  s << m_nValue;
  return s.GetStatus();
}

int32_t ovnPhraseSetData_t::Deserialize(ovnCSerialStream& s) {
  // Read into a temporary so that a failure in the list or in the value after it leaves both
  // members alone.
  ovnPhraseList_t set;
  int32_t value = 0;
  if (set.Deserialize(s) != 0) return -1;
  s >> value;
  if (s.GetStatus() != 0) return -1;
  m_PhraseSet.Assign(set);
  m_nValue = value;
  return 0;
}

int32_t ovnSoundItemData_t::Serialize(ovnCSerialStream& s) const {
  // The kind goes before the item index, unlike the declaration order, and Deserialize relies on
  // that: 4 + 4 + 2 = 10 bytes.
  s << m_nVoice << static_cast<int32_t>(m_nKind) << m_nItemIndex;
  return 0;
}

int32_t ovnSoundItemData_t::Deserialize(ovnCSerialStream& s) {
  int32_t kind = 0;
  // Reads straight into the members, so after a nonzero status their values should not be used.
  s >> m_nVoice >> kind >> m_nItemIndex;
  m_nKind = static_cast<uint8_t>(kind);
  return s.GetStatus();
}

int32_t ovnSoundFlushData_t::Serialize(ovnCSerialStream& s) const {
  s << m_nVoice << static_cast<int32_t>(m_nLevel);
  return 0;
}

int32_t ovnSoundFlushData_t::Deserialize(ovnCSerialStream& s) {
  int32_t level = 0;
  s >> m_nVoice >> level;
  m_nLevel = static_cast<uint8_t>(level);
  return s.GetStatus();
}

ovnSoundRulesData_t& ovnSoundRulesData_t::operator=(const ovnSoundRulesData_t& other) {
  if (this == &other) return *this;
  m_nValue = other.m_nValue;
  m_nLanguage = other.m_nLanguage;
  m_nResult = other.m_nResult;
  SetRules(other.m_pszRules);
  return *this;
}

void ovnSoundRulesData_t::SetRules(const char16_t* path) {
  char16_t* copy = DupWide(path);
  delete[] m_pszRules;
  m_pszRules = copy;
}

int32_t ovnSoundRulesData_t::Serialize(ovnCSerialStream& s) const {
  // The count excludes the terminator. Null and an empty path both travel as 0 and come back as
  // null.
  const int32_t n = m_pszRules == nullptr ? 0 : static_cast<int32_t>(WideLength(m_pszRules));
  s << m_nValue << m_nLanguage << n;
  for (int32_t i = 0; i < n; ++i) s << static_cast<uint16_t>(m_pszRules[i]);
  s << m_nResult;
  return 0;
}

int32_t ovnSoundRulesData_t::Deserialize(ovnCSerialStream& s) {
  uint32_t value = 0, language = 0;
  int32_t n = 0, result = 0;
  s >> value >> language >> n;
  // Must come before the allocation, so that a damaged count cannot size the buffer.
  if (!CountFits(s, n, 2)) return -1;
  char16_t* rules = nullptr;
  if (n > 0) {
    rules = new char16_t[n + 1];
    for (int32_t i = 0; i < n; ++i) {
      uint16_t c = 0;
      s >> c;
      rules[i] = c;
    }
    // The terminator is not sent and has to be restored, since WideLength depends on it.
    rules[n] = 0;
  }
  s >> result;
  if (s.IsFailed()) {
    delete[] rules;
    return -1;
  }
  delete[] m_pszRules;
  m_pszRules = rules;
  m_nValue = value;
  m_nLanguage = language;
  m_nResult = result;
  return 0;
}
