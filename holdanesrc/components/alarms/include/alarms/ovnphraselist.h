// The sound guidance's phrase list: up to 31 entries of an identifier and
// two values, placed in the phrase-set record to tell the sound output what
// to play. An identifier is a phrase (16-bit, upper half 0) or a sound
// (upper half 0xFFFF).
//
// Serial form (little-endian, 517 bytes):
//   offset  size      field
//   0       32 x 16   entries: 4 zero bytes, identifier u32, value i32,
//                     second value i32 (unused entries as held)
//   512     4         count u32
//   516     1         flag u8
#pragma once

#include <cstdint>

#include "ovnserialstream.h"

#define OVN_PHRASE_ENTRIES 32
#define OVN_PHRASE_LIMIT 31
#define OVN_PHRASE_SOUND_MASK 0xFFFF0000u

struct ovnPhraseEntry_t {
  uint32_t m_nID = 0;
  int32_t m_nValue = 0;
  int32_t m_nValue2 = 0;
};

struct ovnPhraseList_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize = OVN_PHRASE_ENTRIES * 16 + 4 + 1;

  ovnPhraseEntry_t m_Entries[OVN_PHRASE_ENTRIES];
  uint32_t m_nCount = 0;
  uint8_t m_nFlag = 0;

  // 0, or -1 (nothing changed) when 31 entries are in use.
  int32_t AddPhrase(uint32_t id, int32_t value);
  int32_t AddSound(uint32_t id, int32_t value2, int32_t value);
  // The other's used entries, count and flag; entries past its count keep
  // their contents.
  void Assign(const ovnPhraseList_t& other);

  int32_t Serialize(ovnCSerialStream& s) const override;
  // -1 (record unchanged) for a short form or a count past the entries.
  int32_t Deserialize(ovnCSerialStream& s) override;
};
typedef ovnPhraseList_t ovnSoundPhraseSet_t;
