// Whether the user is turning: started on a clear heading change, confirmed
// after a larger one, dropped as a false turn when the heading settles.
#include <cstdio>

#include "mm/ovnmmengine.h"
#include "ovnerrorlog.h"

namespace {
void Clear(ovnMMTurn_t& turn) { turn = ovnMMTurn_t(); }
}  // namespace

int32_t ovnMMUpdateTurnState(ovnMMTurn_t& turn, int32_t mmState, const ovnMMParams_t& p,
                             const ovnMMPosition_t& pos, const ovnMMLastFix_t& last,
                             const kxCDbSession* db) {
  const int16_t c = pos.m_nHeadingChange;
  const int16_t d = pos.m_nAdvanced;
  const int16_t twoFix = pos.m_nAdvancedTwo;
  if (mmState == OVN_MM_STATE_GPS_LOST) {
    turn.m_nState = MM_TURN_NONE;
    return 0;
  }
  switch (turn.m_nState) {
    case MM_TURN_NONE:
      turn.m_nDistance = 0;
      turn.m_nHeadingChange = 0;
      if (c > p.m_nTurnStartHeading && d > p.m_nTurnStartDistance) {
        turn.m_nState = MM_TURN_STARTED;
        turn.m_nStartHeading = last.m_nHeading;
      }
      break;
    case MM_TURN_STARTED:
      turn.m_nHeadingChange = ovnAbsHeadingDiff(pos.m_nHeading, turn.m_nStartHeading);
      turn.m_nDistance = static_cast<int16_t>(turn.m_nDistance + d);
      if (turn.m_nHeadingChange > p.m_nTurnProgressHeading &&
          turn.m_nDistance > p.m_nTurnProgressDistance) {
        turn.m_nCounter = 0;
        turn.m_nState = MM_TURN_IN_PROGRESS;
        turn.m_StartPos = pos.m_Position;
      } else {
        if (c < p.m_nTurnStartHeading) ++turn.m_nCounter;
        if (turn.m_nCounter > 2 && twoFix > p.m_nFalseTurnDistance) Clear(turn);
      }
      break;
    case MM_TURN_IN_PROGRESS:
      turn.m_nHeadingChange = ovnAbsHeadingDiff(pos.m_nHeading, turn.m_nStartHeading);
      turn.m_nDistance = static_cast<int16_t>(turn.m_nDistance + d);
      if (c < p.m_nTurnProgressHeading) {
        ++turn.m_nCounter;
        if (turn.m_nCounter > 2) {
          if (twoFix > p.m_nFalseTurnDistance && turn.m_nDistance > p.m_nFalseTurnDistance) {
            Clear(turn);
          } else {
            const uint32_t r = ovnMapUnitsDistance(pos.m_Position, turn.m_StartPos, db);
            if (turn.m_nDistance > p.m_nMaxTurnDistance ||
                r > static_cast<uint32_t>(p.m_nMaxTurnDistance))
              Clear(turn);
          }
        }
      }
      break;
    case MM_TURN_STATE3: Clear(turn); break;
    default: ovnErrorLogPost("ovnmm_turnstate", 120, "Unknown Turn State in UpdateTurnState");
  }
  return 0;
}
