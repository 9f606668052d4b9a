// Sound records of guidance. A sound ID names one recorded sound of the
// voice file (below 0x10000) or a spoken text item (0xFFFF0000 | index); a
// phrase is up to 128 of them. The sound data records carry what guidance
// sends under the sound data IDs. Serial forms are fixed-width
// little-endian fields in member order; a one-byte member kept as an
// enumeration travels widened to 32 bits and is read back by its low byte.
#pragma once

#include <cstdint>

#include "ovnguidancerecords.h"
#include "alarms/ovnphraselist.h"
#include "ovnserialstream.h"

#define OVN_SPARE_SOUND 0x4242u
#define OVN_SPOKEN_ITEM 0xFFFF0000u
#define OVN_MAX_PHRASE_SOUNDS 128

struct ovnCSoundID : public ovnSerialObject {
  ovnCSoundID() = default;
  ovnCSoundID(uint32_t sound, uint32_t voice, uint32_t third)
      : m_nSound(sound), m_nVoice(voice), m_nThird(third) {}

  uint32_t m_nSound = 0;
  uint32_t m_nVoice = 0;  // the voice file's sound ID, 0 in a spoken item
  uint32_t m_nThird = 0;  // the text-to-speech handle of a spoken item

  int32_t Serialize(ovnCSerialStream& s) const override;
  int32_t Deserialize(ovnCSerialStream& s) override;
};

class ovnCSoundPhrase : public ovnSerialObject {
 public:
  static constexpr int32_t kSerialSize = 1 + 2 + 2 + OVN_MAX_PHRASE_SOUNDS * 16 + 12 + 4;

  ovnCSoundPhrase() = default;
  ovnCSoundPhrase(const ovnCSoundPhrase& other) { Assign(other); }
  ovnCSoundPhrase& operator=(const ovnCSoundPhrase& other) {
    Assign(other);
    return *this;
  }

  // -1 when 128 sounds are held.
  int32_t AddSoundID(const ovnCSoundID& sound);
  uint16_t GetCount() const { return m_nCount; }
  // The slot at `index` (not checked against the count); the spare sound
  // outside 0..127.
  const ovnCSoundID& GetSoundID(int32_t index) const;
  // Empties the phrase; the slots keep their old values.
  void Clear() {
    m_nCount = 0;
    m_nReadPosition = 0;
  }
  // Takes the other phrase's sounds, flag, voice word and spare sound.
  void Assign(const ovnCSoundPhrase& other);

  uint8_t m_nFlag = 0;
  uint16_t m_nReadPosition = 0;
  ovnCSoundID m_Spare{OVN_SPARE_SOUND, 0, 0};
  uint32_t m_nVoiceWord = 0;

  int32_t Serialize(ovnCSerialStream& s) const override;
  // A count above 128 is refused and leaves the phrase as it was.
  int32_t Deserialize(ovnCSerialStream& s) override;

 private:
  uint16_t m_nCount = 0;
  ovnCSoundID m_Sounds[OVN_MAX_PHRASE_SOUNDS];
};

// One element of the sound guidance input of on-road guidance.
struct ovnSoundGuidanceItem_t {
  int32_t m_nKind = 0;
  int32_t m_nDetail = 0;
  int32_t m_nValue = 0;
  ovnCSoundID m_Sound;
};

// The off-road form of the sound guidance input.
struct ovnOffRoadSoundInput_t {
  int32_t m_nValue1 = 0;
  int32_t m_nValue2 = 0;
  ovnOffRoadGuidanceData_t m_Data;
  ovnCSoundID m_Sound;
};

// The sounds to play, converted from a sound phrase, and a value sent with
// them (0 from the guidance thread). Serial form: the phrase list's 517
// bytes, then the value: 521 bytes.
struct ovnPhraseSetData_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize = ovnPhraseList_t::kSerialSize + 4;

  ovnPhraseList_t m_PhraseSet;
  int32_t m_nValue = 0;

  ovnPhraseSetData_t() = default;
  ovnPhraseSetData_t(const ovnPhraseSetData_t& other) { *this = other; }
  ovnPhraseSetData_t& operator=(const ovnPhraseSetData_t& other);

  int32_t Serialize(ovnCSerialStream& s) const override;
  // A damaged phrase list leaves the record as it was.
  int32_t Deserialize(ovnCSerialStream& s) override;
};

// A text to be spoken for a maneuver.
struct ovnSoundTextData_t : public ovnSerialObject {
  static constexpr int32_t kFixedSerialSize = 19;

  uint32_t m_nVoice = 0;
  char* m_pszText = nullptr;  // owned, may be null
  uint8_t m_nFlag = 0;
  uint8_t m_nKind = 0;
  uint16_t m_nManeuverIndex = 0;
  int32_t m_nResult = 0;  // 0: the receiver took the text

  ovnSoundTextData_t() = default;
  ovnSoundTextData_t(const ovnSoundTextData_t& other) { *this = other; }
  ovnSoundTextData_t& operator=(const ovnSoundTextData_t& other);
  ~ovnSoundTextData_t() override { delete[] m_pszText; }
  void SetText(const char* text);

  int32_t Serialize(ovnCSerialStream& s) const override;
  // A damaged text count leaves the record as it was.
  int32_t Deserialize(ovnCSerialStream& s) override;
};

// Play a prepared spoken item.
struct ovnSoundItemData_t : public ovnSerialObject {
  uint32_t m_nVoice = 0;
  uint16_t m_nItemIndex = 0;
  uint8_t m_nKind = 0;

  int32_t Serialize(ovnCSerialStream& s) const override;
  int32_t Deserialize(ovnCSerialStream& s) override;
};

// Flush the sound output up to a level.
struct ovnSoundFlushData_t : public ovnSerialObject {
  uint32_t m_nVoice = 0;
  uint8_t m_nLevel = 0;

  int32_t Serialize(ovnCSerialStream& s) const override;
  int32_t Deserialize(ovnCSerialStream& s) override;
};

// The text-to-speech rule file of a language.
struct ovnSoundRulesData_t : public ovnSerialObject {
  uint32_t m_nValue = 0;
  uint32_t m_nLanguage = 0;        // 0, 2 or 6
  char16_t* m_pszRules = nullptr;  // owned, may be null
  int32_t m_nResult = 0;

  ovnSoundRulesData_t() = default;
  ovnSoundRulesData_t(const ovnSoundRulesData_t& other) { *this = other; }
  ovnSoundRulesData_t& operator=(const ovnSoundRulesData_t& other);
  ~ovnSoundRulesData_t() override { delete[] m_pszRules; }
  void SetRules(const char16_t* path);

  int32_t Serialize(ovnCSerialStream& s) const override;
  // A damaged character count leaves the record as it was.
  int32_t Deserialize(ovnCSerialStream& s) override;
};
