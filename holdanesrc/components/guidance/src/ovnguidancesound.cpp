// The guidance thread's requests to the sound owner: voice handles, rule
// files, texts to be spoken, spoken items, flushes and phrase sets. Each
// request is a data object of its own handed to the engine manager's
// DoAction; with no owner of the sound data IDs every request answers -1.
#include <new>

#include "guidance/ovnguidancecomponent.h"
#include "ovnholdanemanager.h"
#include "ovnmanager.h"

namespace {

// Marks the place in a phrase where InsertSpokenItems puts the spoken name.
constexpr uint32_t kNameSound = 16461;
constexpr uint32_t kDestinationPhrase = 16565;
constexpr uint8_t kSoundKind = 3;

bool PlaysPreviousName(uint32_t first) {
  return (first >= 16569 && first <= 16580) || first == 16617 || first == 16962;
}

// Sends the record under `id`; with `reply` the record is read back.
template <typename T>
int32_t Send(ovnDataID_t id, T& record, bool reply) {
  // The record is read back whatever DoAction returned, so a caller that must know whether the
  // request was taken has to check the return code as well.
  ovnCData<T> object(id);
  object.SetRecord(record);
  const int32_t rc = ovnCManager::DoAction(id, &object);
  if (reply) object.GetRecord(record);
  return rc;
}

// Keeps the low 16 bits of the item and sets the spoken-item mark, by which SendPhraseSet later
// tells it from a recorded sound.
ovnCSoundID SpokenItem(uint32_t item, uint32_t tts) {
  return ovnCSoundID(OVN_SPOKEN_ITEM | (item & 0xFFFFu), 0, tts);
}

}  // namespace

// The region matters for languages 2 and 6 alone: language 2 gives 47 for region 0 and 45 for any
// other. Unlisted languages, 0 among them, give 40.
void ovnCGuidanceThread::SetTTSLanguageCode(int32_t language, int32_t region) {
  switch (language) {
    case 1: m_nNameLanguage = 39; break;
    case 2: m_nNameLanguage = region != 0 ? 45 : 47; break;
    case 3: m_nNameLanguage = 51; break;
    case 4: m_nNameLanguage = 29; break;
    case 5: m_nNameLanguage = 62; break;
    case 6: m_nNameLanguage = region != 0 ? 85 : 95; break;
    case 7: m_nNameLanguage = 28; break;
    case 8: m_nNameLanguage = 71; break;
    case 9: m_nNameLanguage = 43; break;
    case 10: m_nNameLanguage = 105; break;
    case 11: m_nNameLanguage = 73; break;
    case 12: m_nNameLanguage = 64; break;
    default: m_nNameLanguage = 40; break;
  }
}

// Fetches the two handles independently, and a failed fetch is tried again on the next call. The
// speak settings count as on when 0, so the text voice is skipped when both are nonzero, when
// ttsState is nonzero, or when names are already voiced.
void ovnCGuidanceThread::StartVoice() {
  uint32_t handle = 0;
  if (!m_bVoiceFile && ovnCHoldaneManager::GetVoiceConfig(&handle) == 0) {
    m_nVoiceHandle = handle;
    m_bVoiceFile = 1;
  }
  const ovnGuidanceConfig_t& s = m_Config;
  if (s.ttsState != 0 || (s.speakRoadName != 0 && s.speakRampName != 0) || m_bNamesVoiced) return;
  if (ovnCHoldaneManager::GetTTSConfig(&handle, 500, 0, 0) != 0) return;
  m_nTTSHandle = handle;
  m_bNamesVoiced = 1;
  SendRuleFile(s.language, m_nTTSHandle);
}

// Languages without a rule file answer -1 before any request is sent; StartVoice carries on
// regardless.
int32_t ovnCGuidanceThread::SendRuleFile(int32_t language, uint32_t value) {
  const char16_t* path = nullptr;
  switch (language) {
    case 0: path = u"C:\\Media\\Vozivudad2\\rulesENU.txt"; break;
    case 2: path = u"\\HDD\\APP\\rulesFRC.txt"; break;
    case 6: path = u"\\HDD\\APP\\rulesSPM.txt"; break;
    default: return -1;
  }
  ovnSoundRulesData_t rules;
  rules.m_nValue = value;
  rules.m_nLanguage = static_cast<uint32_t>(language);
  rules.SetRules(path);
  rules.m_nResult = 0;
  Send(SOUND_TTS_RULES_DATA_ID, rules, true);
  return rules.m_nResult;
}

int32_t ovnCGuidanceThread::SpeakText(const char* text, uint16_t maneuver, uint8_t flag) {
  if (!m_bNamesVoiced) return -1;
  ovnSoundTextData_t request;
  request.m_nVoice = m_nTTSHandle;
  request.SetText(text);
  request.m_nFlag = flag;
  request.m_nKind = kSoundKind;
  request.m_nManeuverIndex = maneuver;
  // Only an owner that takes the text answers 0: an unanswered request
  // must not pass for a spoken item.
  request.m_nResult = -1;
  if (Send(SOUND_TEXT_DATA_ID, request, true) != 0 || request.m_nResult != 0) return -1;
  // The index field carries the maneuver out and the spoken item's index back, so the manager can
  // map one to the other for later phrases.
  if (m_pManager) m_pManager->AddRoadNameSound(maneuver, request.m_nManeuverIndex);
  return 0;
}

void ovnCGuidanceThread::PlaySpokenItem(uint16_t item) {
  if (!m_bNamesVoiced) return;
  ovnSoundItemData_t request;
  request.m_nVoice = m_nTTSHandle;
  request.m_nItemIndex = item;
  request.m_nKind = kSoundKind;
  Send(SOUND_ITEM_DATA_ID, request, false);
}

// Maneuver 0 has no predecessor; without the check the subtraction would wrap to 65535 and look up
// an unrelated entry.
void ovnCGuidanceThread::PlayPreviousSpokenItem(uint16_t maneuver) {
  if (!m_bNamesVoiced || maneuver == 0 || !m_pManager) return;
  const int32_t item = m_pManager->GetRoadNameSound(static_cast<uint16_t>(maneuver - 1));
  if (item != -1) PlaySpokenItem(static_cast<uint16_t>(item & 0xFFFF));
}

void ovnCGuidanceThread::FlushSpokenItems() {
  if (!m_bNamesVoiced) return;
  for (uint8_t level : {3, 2, 1}) {
    ovnSoundFlushData_t request;
    request.m_nVoice = m_nTTSHandle;
    request.m_nLevel = level;
    Send(SOUND_FLUSH_DATA_ID, request, false);
  }
}

// A phrase that arrives while sound is paused is dropped, not kept for the resume. Sounds below
// OVN_SPOKEN_ITEM are cut to 16 bits and go with the voice file's handle, the others keep their
// mark and go with the text voice's handle.
void ovnCGuidanceThread::SendPhraseSet(const ovnCSoundPhrase& phrase) {
  if (m_bSoundPaused) return;
  ovnPhraseSetData_t request;
  for (uint16_t i = 0; i < phrase.GetCount(); ++i) {
    const uint32_t s = phrase.GetSoundID(i).m_nSound;
    // The set holds 31 sounds; the rest are dropped.
    if (s < OVN_SPOKEN_ITEM)
      request.m_PhraseSet.AddPhrase(s & 0xFFFFu, static_cast<int32_t>(m_nVoiceHandle));
    else
      request.m_PhraseSet.AddSound(s, 0, static_cast<int32_t>(m_nTTSHandle));
  }
  request.m_PhraseSet.m_nFlag = kSoundKind;
  request.m_nValue = 0;
  Send(SOUND_PHRASE_SET_DATA_ID, request, false);
}

// Rewrites m_Phrase in place before it is sent, using the names SpeakText recorded in the manager.
// The maneuver comes from m_OnRoad, so that record must be current when this is called.
void ovnCGuidanceThread::InsertSpokenItems() {
  const uint32_t first =
      m_Phrase.GetCount() > 0 ? m_Phrase.GetSoundID(0).m_nSound : m_Phrase.m_Spare.m_nSound;
  const uint16_t second = m_OnRoad.m_nSecondManeuver;
  if (PlaysPreviousName(first)) {
    PlayPreviousSpokenItem(second);
    return;
  }
  if (m_pManeuvers == nullptr || !m_pManager) return;
  ovnCManListElement m;
  if (m_pManeuvers->GetManeuver(&m, second) != 0) return;
  if (m.GetManeuverType() == 23 || m.GetManeuverType() == 24) return;
  const char* phoneme = m.GetRoadPhoneme();
  const bool ramp = m.GetManeuverDetail() == 6;
  // A name is wanted when it has a phoneme and its own setting is 0: the ramp setting for detail
  // 6, the road setting for everything else.
  const bool named =
      phoneme != nullptr && phoneme[0] != 0 &&
      ((m_Config.speakRampName == 0 && ramp) || (m_Config.speakRoadName == 0 && !ramp));
  const int32_t item = m_pManager->GetRoadNameSound(second);
  const bool spoken = named && item != -1;

  ovnCSoundPhrase built(m_Phrase);
  built.Clear();
  // Each name mark is replaced by the spoken item, and guidance mode 0 keeps the mark after it.
  // With item 7, the phrase A, mark, B becomes A, 7, mark, B in mode 0 and A, 7, B in other modes.
  if (m.GetFlags() != 0) {
    for (uint16_t i = 0; i < m_Phrase.GetCount(); ++i) {
      const ovnCSoundID& sound = m_Phrase.GetSoundID(i);
      if (sound.m_nSound != kNameSound) {
        built.AddSoundID(sound);
        continue;
      }
      if (spoken) built.AddSoundID(SpokenItem(static_cast<uint32_t>(item), m_nTTSHandle));
      if (m_nGuidanceMode == 0) built.AddSoundID(sound);
    }
    m_Phrase.Assign(built);
  } else if (first == kDestinationPhrase) {
    built.AddSoundID(m_Phrase.GetSoundID(0));
    // Items for the destination are numbered on from the last maneuver: with 5 maneuvers and
    // m_nLastSpoken 6, items 5 and 6 are added. The first missing one ends the search.
    for (uint32_t i = m_pManeuvers->GetSize(); i <= m_nLastSpoken; ++i) {
      const int32_t dest = m_pManager->GetRoadNameSound(static_cast<uint16_t>(i));
      if (dest == -1) break;
      built.AddSoundID(SpokenItem(static_cast<uint32_t>(dest), m_nTTSHandle));
    }
    m_Phrase.Assign(built);
  } else if (spoken) {
    m_Phrase.AddSoundID(SpokenItem(static_cast<uint32_t>(item), m_nTTSHandle));
  }
}

// Refreshes m_OnRoad first because InsertSpokenItems takes its maneuver from there. The phrase is
// sent at once, without going through m_bPhrasePending.
void ovnCGuidanceThread::RepeatPhrase() {
  if (!m_pManager) return;
  // Point to point has no on-road data: a repeat ends there.
  if (m_pManager->GetOnRoadGuidanceData(&m_OnRoad) != 0) return;
  ovnSoundGuidanceInput_t input;
  if (m_pManager->GetSoundGuidanceInput(&input, 1) == -1) return;
  const ovnSoundInputHolder_t holder(input);
  if (m_pManager->SetNextSoundManeuver(&holder) != 0 ||
      m_pManager->GetGuidancePhrase(&m_Phrase) != 0)
    return;
  if (m_bNamesVoiced) InsertSpokenItems();
  if (m_bVoiceFile) SendPhraseSet(m_Phrase);
}
