// When a maneuver is announced, the guidance events and the sound input.
#include "onroadguidance/ovnonroadguidance.h"
#include "kxdb/roadnetwork.h"
#include "ovnerrorlog.h"

namespace {

const char kSource[] =
    "holdanesrc/velta/utilities/ovnnavigationutils/projects/ovnonroadguidance/private/"
    "ovnonroadguidimpl";

// A macro, so that __LINE__ names the line of the failing call; inside a helper function it would
// name the helper.
#define POST(message) ovnErrorLogPost(kSource, __LINE__, (message))

// Selects between the two window arrays in the settings by type alone. ovnDefaultPromptWindows
// tests the same three types but also wants detail 6, so a type 10 maneuver with another detail
// uses secondItems from the settings, yet the standard table by default.
bool IsRamp(int32_t type) { return type == 10 || type == 11 || type == 15; }

}  // namespace

// Leaves *answer alone for type 9, so the caller still marks the window as used but reports no
// prompt.
void ovnCOnRoadGuidance::NotePrompt(const ovnCManListElement& maneuver, uint32_t* answer) {
  if (maneuver.GetManeuverType() == 9) return;  // only marked
  const int16_t speed = m_nMode == 0 ? m_MM.m_nSpeed : m_nAverageSpeed;
  const int32_t left = ovnPromptDistance(speed, m_Data.m_Second.m_nDistance, m_Settings.region);
  // The distance is already shortened by the speed allowance: at speed 15 outside region 1, 200
  // counts as 170, and the sound becomes pending if m_Thresholds[4] is 170 or more.
  m_bSoundPending = !(left > m_Thresholds[4]);
  *answer = OVN_ONROAD_STATE_PROMPT;
}

// Decides from promptDistance whether maneuver `index` is announced now. Bit n of m_nPromptMask
// records that window n was used: 0 means nothing was announced yet, 255 closes every window. The
// result is a guidance state, and failures also answer GUIDING.
uint32_t ovnCOnRoadGuidance::GenerateAudibleGuidance(uint16_t index, int32_t promptDistance,
                                                     int32_t element) {
  const ovnCManListElement* m = Maneuver(index);
  if (m == nullptr) return OVN_ONROAD_STATE_GUIDING;
  const int32_t type = m->GetManeuverType();
  if (type == OVN_MAN_START_ON_ROAD || type == OVN_MAN_START_OFF_ROAD || type == 19) {
    m_nPromptMask = 255;
    return OVN_ONROAD_STATE_GUIDING;
  }
  if (!m_bPromptsEnabled) return OVN_ONROAD_STATE_GUIDING;
  const ovnRouteElement_t* e =
      element >= 0 ? m_pRoute->GetRouteElementPtr(static_cast<uint32_t>(element)) : nullptr;
  const ovnCManListElement* previous = index > 0 ? Maneuver(index - 1u) : nullptr;
  // This return and the next leave the mask alone, so the windows stay open for a later call.
  if (e != nullptr && (e->attributes & 0x10) != 0) return OVN_ONROAD_STATE_GUIDING;
  // In mode 0, a maneuver less than 60 long gets no prompt of its own when its predecessor has a
  // flag above the lowest bit. Bit 0x0002 is the one that lets GetSoundGuidanceInput append the
  // following maneuver.
  if (m_nMode == 0 && previous != nullptr && previous->GetFlags() > 1 && m->GetDistance() < 60)
    return OVN_ONROAD_STATE_GUIDING;
  if (m_pSession == nullptr) {
    POST("Segment Query is NULL in GenerateAudibleGuidance.");
    return OVN_ONROAD_STATE_GUIDING;
  }
  const ovnPromptWindow_t* windows = IsRamp(type) ? m_Settings.secondItems : m_Settings.firstItems;
  // The settings' arrays carry a count and need no closing window; at
  // most eight windows fit the mask.
  int limit = IsRamp(type) ? m_Settings.secondCount : m_Settings.firstCount;
  if (windows == nullptr) {
    // The default tables end with a zero entry that stops the loop, so the mask width is limit
    // enough. They are static, so the pointer stays valid after `none` is gone.
    limit = 8;
    const ovnRouteElement_t none;
    windows = ovnDefaultPromptWindows(type, m->GetManeuverDetail(), e != nullptr ? *e : none,
                                      m_Settings.region, m_Settings.unit, m_pSession, m_nMode);
  }
  if (windows == nullptr) return OVN_ONROAD_STATE_GUIDING;
  // The first maneuver of these types is announced at once, whatever its distance, and closes all
  // its windows. Later ones of the same type go through the windows, where NotePrompt keeps type 9
  // silent.
  if (m_nPromptMask == 0) {
    bool* given = type == 9                ? &m_bType9Given
                  : type == 3 || type == 4 ? &m_bType34Given
                  : type == 22             ? &m_bType22Given
                                           : nullptr;
    if (given != nullptr && !*given) {
      *given = true;
      m_nPromptMask = 255;
      m_bSoundPending = true;
      return OVN_ONROAD_STATE_PROMPT;
    }
  }
  uint32_t answer = OVN_ONROAD_STATE_GUIDING;
  // The mask has eight bits; a ninth window's bit would be lost in the cast and its prompt
  // repeated on every call.
  if (limit > 8) limit = 8;
  for (int n = 0; n < limit && windows[n].upper > 0; ++n) {
    // Both bounds are inclusive. There is no break after a match because windows overlap: with
    // 0..50 and 0..240, a distance of 40 lies in both.
    if ((m_nPromptMask & (1u << n)) != 0 || promptDistance < windows[n].lower ||
        promptDistance > windows[n].upper)
      continue;
    if (n == 0) {
      // Nothing was announced on the way here, so the prompt is made up for now. Except on arrival
      // the ARRIVAL return replaces the answer, but m_bSoundPending keeps its effect.
      if (m_nPromptMask == 0) {
        NotePrompt(*m, &answer);
        m_nPromptMask = 255;
      }
      if (type != OVN_MAN_ARRIVAL) {
        m_nPromptMask = 255;
        return OVN_ONROAD_STATE_ARRIVAL;  // the maneuver is at hand
      }
      continue;
    }
    NotePrompt(*m, &answer);
    m_nPromptMask = static_cast<uint8_t>(m_nPromptMask | (1u << n));
  }
  return answer;
}

// Turns the current state into a word of event bits. It is not a plain read: an approach event
// sets a flag and is then withheld, so a call made from GetSoundGuidanceInput uses it up too. On
// -1 *events is not written.
int32_t ovnCOnRoadGuidance::GetGuidanceEvents(int32_t* events) {
  if (!m_bOn) {
    POST("Guidance Mode OFF in GetGuidanceEvents.");
    return -1;
  }
  if (events == nullptr) return -1;
  uint32_t word = 0;
  switch (m_nState) {
    case OVN_ONROAD_STATE_NONE:
      POST("Building guidance data when not it Guidance Mode");
      *events = 0;
      return 0;
    case OVN_ONROAD_STATE_GUIDING:
    case OVN_ONROAD_STATE_PROMPT:
      if (m_bType34Given || m_bType22Given) word |= OVN_ONROAD_EVENT_ONE_TIME_PROMPT;
      [[fallthrough]];
    case OVN_ONROAD_STATE_REPORT: {
      if (!m_bOnRouteSeen) word |= OVN_ONROAD_EVENT_NOT_FOLLOWED;
      const int32_t d = TrackedPair().m_nDistance;
      // With thresholds of, say, 500 and 100, a distance of 300 gives ANNOUNCE, while 600 and 100
      // give UPDATE; 100 also gives APPROACH, once.
      const int32_t announce = m_Thresholds[1], approach = m_Thresholds[2];
      word |= approach < d && d <= announce ? OVN_ONROAD_EVENT_ANNOUNCE : OVN_ONROAD_EVENT_UPDATE;
      if (0 < d && d <= approach) {
        const bool last = Tracked() == LastManeuver();
        bool& flag = last ? m_bLastAnnounced : m_bAnnounced;
        if (!flag) {
          flag = true;
          word |= OVN_ONROAD_EVENT_APPROACH;
        }
      }
      // Comes after the approach test, so the cleared flags count from the next call. Neither
      // index changes here, and the event repeats until they agree.
      if (m_Data.m_nSecondManeuver != m_Reroute.m_nManeuverIndex) {
        word |= OVN_ONROAD_EVENT_NEW_MANEUVER;
        m_bAnnounced = m_bLastAnnounced = false;
      }
      break;
    }
    case OVN_ONROAD_STATE_OFF_ROUTE: word = m_nOffRouteWord; break;
    case OVN_ONROAD_STATE_ARRIVAL:
      // The word stays 0 when neither case holds, as GenerateAudibleGuidance returns this state
      // for an ordinary turn at hand too.
      if (m_bArrived && m_Data.m_nSecondManeuver == LastManeuver())
        word = OVN_ONROAD_EVENT_DEST_REACHED;
      else if (m_bViaReached)
        word = OVN_ONROAD_EVENT_VIA_REACHED;
      break;
    case OVN_ONROAD_STATE_INVALID: POST("Invalid guidance state"); return -1;
    default: POST("Unhandled guidance state"); return -1;
  }
  *events = static_cast<int32_t>(word);
  return 0;
}

// Fills the input with a distance, a type and one or two maneuvers. A nonzero flag derives the
// type from distance and pending sound alone; otherwise the guidance state decides.
int32_t ovnCOnRoadGuidance::GetSoundGuidanceInput(ovnSoundGuidanceInput_t* input, uint8_t flag) {
  if (!m_bOn) {
    POST("Guidance Mode OFF in GetSoundGuidanceInput.");
    return -1;
  }
  const ovnCManListElement* second = Maneuver(m_Data.m_nSecondManeuver);
  if (m_Data.m_nSecondType == OVN_MANEUVER_DESTINATION && second != nullptr &&
      second->GetAdvisory() == 1) {
    POST("Advisory maneuver in GetSoundGuidanceInput.");
    return -1;
  }
  if (m_pManeuvers == nullptr) {
    POST("NULL m_pManeuverList pointer.");
    return -1;
  }
  if (input == nullptr) return -1;
  const int32_t distance =
      m_nMode == 0
          ? ovnPromptDistance(m_MM.m_nSpeed, TrackedPair().m_nDistance, m_Settings.region)
          : ovnPromptDistance(m_nAverageSpeed, m_Data.m_Second.m_nDistance, m_Settings.region);
  input->m_nDistance = distance;
  if (flag != 0) {
    // In mode 0 with no sound pending, 170 gives type 1 and 150 gives type 0.
    const bool far = m_nMode == 0 ? distance >= 160 : distance > 1;
    input->m_nType = !m_bSoundPending && far ? 1 : 0;
  } else if (m_nState == OVN_ONROAD_STATE_INVALID) {
    input->m_nType = 4;
  } else if (m_nState == OVN_ONROAD_STATE_PROMPT) {
    input->m_nType = m_bSoundPending ? 0 : 1;
  } else {
    int32_t word = 0;
    const bool ok = GetGuidanceEvents(&word) == 0;
    input->m_nType = ok && ((word & OVN_ONROAD_EVENT_DEST_REACHED) != 0 ||
                            ((word & OVN_ONROAD_EVENT_VIA_REACHED) != 0 &&
                             m_Data.m_nSecondType == OVN_MANEUVER_VIA_STOP))
                         ? 3
                         : 2;
  }
  const uint16_t tracked = Tracked();
  const ovnCManListElement* m = Maneuver(tracked);
  // Distance and type are already written here, so the caller must go by the return value and not
  // by the contents.
  if (m == nullptr) return -1;
  ovnSoundGuidanceItem_t& item = input->m_Items[0];
  item.m_nKind = m->GetManeuverType();
  item.m_nDetail = m->GetManeuverDetail();
  item.m_nValue = m->GetExitNumber();
  // The segment the user is on has a maneuver of its own (a junction
  // inside it): the distance is spoken in place of an exit number.
  bool segmentFlag = false;
  const ovnRouteElement_t* e =
      m_nCurrent >= 0 ? m_pRoute->GetRouteElementPtr(static_cast<uint32_t>(m_nCurrent)) : nullptr;
  ovnSegEndPoints_t attr;
  if (e != nullptr && m_pSession != nullptr &&
      kxDbGetSegmentAttributes(m_pSession, &e->segId, &attr) == KX_DB_OK)
    segmentFlag = attr.m_Flags[OVN_SEG_MANEUVER] != 0;
  // This is the plain distance, without the speed allowance taken off m_nDistance.
  if (item.m_nKind == 1 || (item.m_nKind == 9 && !m_bSoundPending && segmentFlag))
    item.m_nValue = m_Data.m_Second.m_nDistance;
  input->m_nCount = 1;
  const ovnCManListElement* next = Maneuver(tracked + 1u);
  // A second item is added in mode 0 only if the maneuver is flagged for it and more than 180
  // away, in mode 1 only if the next maneuver is the last.
  if (next != nullptr && ((m_nMode == 0 && (m->GetFlags() & 0x0002) != 0 && distance > 180) ||
                          (m_nMode == 1 && tracked + 1u == LastManeuver()))) {
    ovnSoundGuidanceItem_t& then = input->m_Items[1];
    then.m_nKind = next->GetManeuverType();
    then.m_nDetail = next->GetManeuverDetail();
    then.m_nValue = next->GetExitNumber();
    input->m_nCount = 2;
  }
  return 0;
}
