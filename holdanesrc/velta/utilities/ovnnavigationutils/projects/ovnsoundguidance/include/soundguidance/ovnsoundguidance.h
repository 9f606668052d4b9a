// Sound guidance: turns what on-road guidance wants said about the next
// maneuvers (or an off-road prompt) into a phrase of sound numbers of the
// voice file, in the word order of the current language. Only the guidance
// thread reaches it, through the guidance manager.
#pragma once

#include <cstdint>

#include "soundguidance/ovnsoundrecords.h"

#define OVN_SOUND_INPUT_ITEMS 100

// What on-road guidance wants said: type 0 the maneuver words, 1 the
// maneuver with its distance, 2 an alert sound, 3 a stop prompt.
struct ovnSoundGuidanceInput_t {
  int32_t m_nType = 0;
  int32_t m_nDistance = 0;  // metres
  int16_t m_nCount = 0;     // items in use, 1 or 2
  ovnSoundGuidanceItem_t m_Items[OVN_SOUND_INPUT_ITEMS];
};

// The argument of SetNextSoundManeuver: owns a copy of its input.
class ovnSoundInputHolder_t {
 public:
  explicit ovnSoundInputHolder_t(const ovnSoundGuidanceInput_t& input);
  ovnSoundInputHolder_t(int32_t first, int32_t second);
  ~ovnSoundInputHolder_t();
  ovnSoundInputHolder_t(const ovnSoundInputHolder_t&) = delete;
  ovnSoundInputHolder_t& operator=(const ovnSoundInputHolder_t&) = delete;

  int32_t GetKind() const { return m_nKind; }
  bool IsOnRoad() const { return m_nKind == 0; }
  bool IsOffRoad() const { return m_nKind == 1; }
  const ovnSoundGuidanceInput_t* OnRoadInput() const {
    return m_nKind == 0 ? static_cast<const ovnSoundGuidanceInput_t*>(m_pInput) : nullptr;
  }
  const ovnOffRoadSoundInput_t* OffRoadInput() const {
    return m_nKind == 1 ? static_cast<const ovnOffRoadSoundInput_t*>(m_pInput) : nullptr;
  }

 protected:
  // Holders of other kinds exist only to be refused.
  ovnSoundInputHolder_t() = default;
  int32_t m_nKind = -1;
  void* m_pInput = nullptr;
};

struct ovnSoundGuidanceSettings_t {
  int32_t language = 0;
  int32_t unit = 0;  // 0 statute, 1 metric
  int32_t unitOption = 0;
  int32_t region = 0;
  int32_t tone = 0;
  int32_t priority = 2;
  uint8_t nameFlag = 0;
};

class ovnCSoundGuidanceImpl;

// Every operation answers -1 when the implementation could not be made.
class ovnCSoundGuidance {
 public:
  explicit ovnCSoundGuidance(const ovnSoundGuidanceSettings_t* settings);
  ~ovnCSoundGuidance();
  ovnCSoundGuidance(const ovnCSoundGuidance&) = delete;
  ovnCSoundGuidance& operator=(const ovnCSoundGuidance&) = delete;

  // Rebuilds the phrase from empty.
  int32_t SetNextSoundManeuver(const ovnSoundInputHolder_t* holder);
  int32_t GetGuidancePhrase(ovnCSoundPhrase* phrase);
  int32_t SetLanguage(int32_t language);
  int32_t SetUnit(int32_t unit);
  int32_t SetUnitOption(int32_t option);
  int32_t SetRegion(int32_t region);
  int32_t SetTone(int32_t tone);
  int32_t SetSoundFileID(int32_t id);
  int32_t SetModeSetting(int32_t mode);
  int32_t SetPriority(int32_t priority);
  int32_t SetNameFlag(int32_t flag);

 private:
  ovnCSoundGuidanceImpl* m_pImpl;
};
