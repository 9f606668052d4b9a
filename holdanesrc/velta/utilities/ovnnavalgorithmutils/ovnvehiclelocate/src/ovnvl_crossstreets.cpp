// Cross-street searches: ordinary roads walk node by node to the first
// crossing; ramps follow ramps to the first named road; a roundabout's cross
// streets are its own nodes; a maneuver segment's are the roads it joins.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ovnerrorlog.h"
#include "vlocate/ovnvlengine.h"

namespace {
const char kSource[] = "ovnvl_crossstreets";
void Post(int32_t line, const char* message) { ovnErrorLogPost(kSource, line, message); }

// Appends `text` to the record's name, cut to its capacity.
void Append(ovnCrossStreet_t& c, const char* text) {
  std::string name = c.Name();
  name += text;
  c.SetName(name.c_str());
}

bool IsSame(const kxSegID_t& a, const kxSegID_t& b, const kxCDbSession* db) {
  return ovnIsSameSegment(a, b, db) != 0;
}
}  // namespace

// Fills both records as far as the settings want them. A failed side only loses its valid flag and
// the result is still 0, so callers must check m_bValid.
int32_t ovnCVehicleLocateImpl::Rank0CrossStreet(int32_t rank, const kxSegID_t& seg,
                                                const kxPosition_t& nextNode,
                                                const kxPosition_t& prevNode, uint16_t prevFlags) {
  ovnCrossStreet_t& next = *m_pNext;
  ovnCrossStreet_t& prev = *m_pPrev;
  if ((prevFlags & OVN_ATTR_RAMP) != 0) {
    // Coming off a ramp, the crossing that was ahead is now behind and is taken over without a
    // search. This must happen before the search below overwrites the next record.
    prev.m_CrossNode = next.m_CrossNode;
    prev.m_CrossPosition = next.m_CrossPosition;
    prev.m_CrossSegment = next.m_CrossSegment;
  } else if (WantsPrev() && GetCrossRoad(rank, 0, seg, prevNode, prev) != 0) {
    Post(40, "Failed to get prev cross from GetCrossRoad in Rank0CrossStreet.");
    prev.m_bValid = 0;
  }
  if (WantsNext() && GetCrossRoad(rank, 1, seg, nextNode, next) != 0) {
    Post(45, "Failed to get next cross from GetCrossRoad in Rank0CrossStreet.");
    next.m_bValid = 0;
  }
  return 0;
}

// Walks from startNode, forward for direction 1 and back for 0. Each round expands the node, sorts
// the roads there into continuations, side roads and crossings, and then either reports this node
// or moves to the far node of the chosen continuation. Returns 0 with the record filled, or -1 on
// a failed lookup or too long a search. The distance in c on entry is the starting value.
int32_t ovnCVehicleLocateImpl::GetCrossRoad(int32_t rank, int32_t direction,
                                            const kxSegID_t& startSeg,
                                            const kxPosition_t& startNode,
                                            ovnCrossStreet_t& c) const {
  c.SetName("");
  kxSegID_t s = startSeg;
  kxPosition_t n = startNode;
  int32_t d = c.m_nDistance < 0 ? 0 : c.m_nDistance;
  ovnSegmentInfo_t info;
  if (SegmentInfo(startSeg, &info) != 0) {
    Post(60, "Failed ovnGetSegmentInfo in GetCrossRoad.");
    return -1;
  }
  // Compared with the entry bearing of a lone successor to see whether the road runs straight on;
  // replaced by the exit bearing of each segment walked.
  int32_t bearing = info.EndPoints().m_nEndHeading;
  char scratch[256];
  for (;;) {
    bool turnSeen = false, sideSkipped = false, unnamedSeen = false, crossFound = false;
    if (SegmentInfo(s, &info) != 0) {
      Post(70, "Failed ovnGetSegmentInfo in GetCrossRoad.");
      return -1;
    }
    const int32_t code = info.EndPoints().m_nDirectionCode;
    ovnSegExpanInput_t input;
    if (PrepareSegExpanInput(n, s, &input) != 0) {
      Post(80, "Failed ovnVL_PrepareSegExpanInput in GetCrossRoad.");
      return -1;
    }
    ovnVLSuccessors_t succ;
    if (DirectionalSuccessors(input, &succ, direction == 0, code != 1) != 0) {
      Post(90, "Failed ovnDbGetDirectionalDetailedSuccessors in GetCrossRoad.");
      return -1;
    }
    // With a single successor, a change of name need not be a crossing, so the bearing gets a say
    // below.
    const bool straight = succ.size() == 1 && code != 2;
    // Counts the roads that could still carry the walk or form a crossing. At 0 the road ends at
    // this node.
    int32_t remaining = static_cast<int32_t>(succ.size());
    // Tells whether no other road here has a nonzero rank. On a rank 2 road meeting ranks 2 and 0,
    // the rank 0 road is passed over as a side road; if both are rank 0, they are considered, or
    // nothing would be left to follow.
    bool noRanked = rank == 0;
    if (!noRanked) {
      noRanked = true;
      for (const ovnSuccessorInfo_t& t : succ)
        if (!IsSame(t.m_Info.m_SegID, s, m_pSession) && ovnGetSegmentRoadRank(t.m_Info) != 0)
          noRanked = false;
    }
    const ovnSuccessorInfo_t* taken = nullptr;
    int32_t takenCost = 0, running = d;
    const ovnSuccessorInfo_t* straightNext = nullptr;
    const ovnSuccessorInfo_t* skipped = nullptr;
    const ovnSuccessorInfo_t* last = nullptr;
    // Keeps the cheapest continuation in taken. Returns 1 if it is the segment the search began
    // on, -1 on failure and 0 otherwise.
    auto candidate = [&](const ovnSuccessorInfo_t& t) -> int32_t {
      const int32_t cost = GetDirSegNodeCost(input, direction, t);
      // On equal cost the earlier successor stays.
      if (taken != nullptr && static_cast<int16_t>(cost) >= static_cast<int16_t>(takenCost))
        return 0;
      int32_t exitBearing = 0;
      if (ExitBearing(t, &exitBearing) != 0) {
        Post(120, "Failed ovnGetExitBearing in GetCrossRoad.");
        return -1;
      }
      // running is the distance to the far end of the taken segment, while d stays at the current
      // node. With d = 100, a first candidate of length 40 gives 140, and a cheaper one of length
      // 60 makes it 140 - 40 + 60 = 160.
      running = taken == nullptr ? d + static_cast<int32_t>(t.m_Info.GetLength())
                                 : running - static_cast<int32_t>(taken->m_Info.GetLength()) +
                                       static_cast<int32_t>(t.m_Info.GetLength());
      taken = &t;
      takenCost = cost;
      bearing = exitBearing;
      if (IsSame(t.m_Info.m_SegID, startSeg, m_pSession)) return 1;  // back where we began
      return 0;
    };
    for (const ovnSuccessorInfo_t& t : succ) {
      // The segment just walked is no way onward.
      if (IsSame(t.m_Info.m_SegID, s, m_pSession)) {
        --remaining;
        continue;
      }
      last = &t;
      const uint16_t flags = RoadFlags(t.m_Info);
      // Maneuver segments that are not ramps are neither crossing nor continuation where several
      // roads meet. turnSeen lets a node with nothing else be called a turnaround instead of a
      // dead end.
      if ((flags & OVN_ATTR_MANEUVER) != 0 && (flags & OVN_ATTR_RAMP) == 0 && succ.size() >= 2) {
        turnSeen = true;
        --remaining;
        continue;
      }
      // A rank 0 side road does not end the search on a ranked road. The last one seen is
      // remembered and becomes the answer if the road itself ends here.
      if (rank != 0 && ovnGetSegmentRoadRank(t.m_Info) == 0 && !noRanked && !crossFound) {
        skipped = &t;
        sideSkipped = true;
        --remaining;
        continue;
      }
      const int32_t same = TheSameRoadName(s, t.m_Info.m_SegID);
      int32_t rc = 0;
      if ((same == 0 || same == 4) && (flags & OVN_ATTR_FREEWAY) == 0) {
        // Once a crossing is known at this node, the way onward no longer matters.
        if (crossFound) continue;
        if (straight) straightNext = &t;
        rc = candidate(t);
      } else {
        if (straight) {
          int32_t entry = 0;
          if (EntryBearing(t, &entry) != 0) {
            Post(140, "Failed ovnGetEntryBearing in GetCrossRoad.");
            return -1;
          }
          // The only road onward runs straight ahead, so the street merely changes its name and
          // the walk continues. The name is fetched only to catch a failed lookup.
          if (ovnVLIsStraight(bearing, entry)) {
            straightNext = &t;
            char name80[80];
            if (SegmentName(t.m_Info.m_SegID, name80, sizeof name80) != 0) {
              Post(150, "Failed SegName in GetCrossRoad.");
              return -1;
            }
            continue;
          }
        }
        crossFound = true;
        if ((flags & OVN_ATTR_RAMP) != 0 && IsSegmentSignedRamp(t.m_Info)) {
          GetSignedRampText(t.m_Info.m_SegID, scratch, c.m_nCapacity);
          c.SetName(scratch);
          c.m_CrossSegment = t.m_Info.m_SegID;
          rc = candidate(t);
        } else if ((flags & OVN_ATTR_RAMP) != 0) {
          // A ramp without sign text is named after the road it leads to. That name replaces the
          // whole text, so the scan of this node ends here.
          GetTouchedFreewayName(direction, t.m_Info.m_SegID,
                                direction == 1 ? ovnVLFarNode(t) : ovnVLNearNode(t), scratch,
                                c.m_nCapacity);
          c.SetName(scratch);
          c.m_CrossSegment = t.m_Info.m_SegID;
          break;
        } else {
          if (SegmentName(t.m_Info.m_SegID, scratch, c.m_nCapacity) != 0) {
            Post(170, "Failed to get crossroads name ovnDbGetSegmentName in GetCrossRoad.");
            return -1;
          }
          if (scratch[0] == 0 && (flags & OVN_ATTR_ROUNDABOUT) == 0) {
            --remaining;
            unnamedSeen = true;
            // An unnamed road alone makes no crossing, but a named one found earlier at this node
            // still counts.
            if (c.Name()[0] == 0) crossFound = false;
            continue;
          }
          if (scratch[0] == 0) Word(VL_WORD_ROUNDABOUT, scratch, c.m_nCapacity);
          // Several roads at one node are joined: "Elm St" followed by "Oak Ave" gives "Elm St/Oak
          // Ave". A name already contained in the text is not added again, as when both arms of a
          // crossing street bear it.
          if (std::strstr(c.Name(), scratch) == nullptr) {
            if (c.Name()[0] != 0) Append(c, "/");
            if ((flags & OVN_ATTR_FREEWAY) != 0) {
              char word[64];
              Word(VL_WORD_FREEWAY, word, sizeof word);
              Append(c, word);
            }
            Append(c, scratch);
          }
          c.m_CrossSegment = t.m_Info.m_SegID;
        }
      }
      if (rc < 0) return -1;
      // The walk has returned to the segment it began on, so the road is a closed loop. It is
      // reported at the start node with distance 0, under the circle word and the street's own
      // name.
      if (rc == 1) {
        c.m_nDistance = 0;
        char word[64];
        Word(VL_WORD_CIRCLE, word, sizeof word);
        if (SegmentName(startSeg, scratch, sizeof scratch) != 0) {
          Post(190, "Failed ovnDbGetSegmentName in GetCrossRoad.");
          return -1;
        }
        c.SetName((std::string(word) + scratch).c_str());
        c.m_CrossNode = startNode;
        c.m_CrossPosition = NodePosition(startNode);
        c.m_CrossSegment = startSeg;
        c.m_nKind = VL_KIND_CIRCLE;
        return 0;
      }
    }
    if (crossFound) {
      // d reaches only to this node; the length of any continuation weighed meanwhile is in
      // running and is left out.
      c.m_nDistance = d;
      c.m_CrossNode = n;
      c.m_CrossPosition = NodePosition(n);
      c.m_nKind = VL_KIND_CROSSING;
      return 0;
    }
    // The road ends here, and the end itself is reported as the crossing. A skipped side road
    // gives the best name, then comes the word for an unnamed road, then turnaround or dead end.
    if (remaining < 1) {
      if (sideSkipped) {
        if (SegmentName(skipped->m_Info.m_SegID, scratch, c.m_nCapacity) != 0) {
          Post(210, "Failed to get crossroads name ovnDbGetSegmentName in GetCrossRoad.");
          return -1;
        }
        c.SetName(scratch);
        c.m_CrossSegment = skipped->m_Info.m_SegID;
      } else {
        char word[64];
        if (unnamedSeen) {
          Word(VL_WORD_UNNAMED, word, sizeof word);
          c.SetName(word);
        } else {
          Word(turnSeen ? VL_WORD_TURNAROUND : VL_WORD_DEAD_END, word, sizeof word);
          Append(c, word);
        }
        if (last != nullptr)
          c.m_CrossSegment = last->m_Info.m_SegID;
        else
          ovnrecords_detail::ZeroSeg(c.m_CrossSegment);
      }
      c.m_CrossNode = n;
      c.m_nDistance = d;
      c.m_CrossPosition = NodePosition(n);
      c.m_nKind = VL_KIND_CROSSING;
      return 0;
    }
    // Tested after the crossing checks, so a crossing at the node just reached still counts even
    // at the limit.
    if (d >= VL_MAX_SEARCH_DIST_4_SURF) {
      Post(230, "Exceeded MAX_SEARCH_DIST_4_SURF in GetCrossRoad.");
      return -1;
    }
    // A straight lone successor goes first. Its exit bearing is stored so that the next round
    // compares against the heading at the end of this segment.
    if (straight && straightNext != nullptr) {
      int32_t exitBearing = 0;
      if (ExitBearing(*straightNext, &exitBearing) != 0) return -1;
      bearing = exitBearing;
      s = straightNext->m_Info.m_SegID;
      n = ovnVLFarNode(*straightNext);
      d += static_cast<int32_t>(straightNext->m_Info.GetLength());
    } else if (taken != nullptr) {
      s = taken->m_Info.m_SegID;
      n = ovnVLFarNode(*taken);
      d = running;
    } else {
      return -1;
    }
  }
}

// Gives the name of the first named ramp or ordinary road that the ramp leads to. s and n are
// copies, because the walk moves them along. A ramp name too long for the buffer leaves the text
// empty but still returns 0.
int32_t ovnCVehicleLocateImpl::GetTouchedFreewayName(int32_t direction, kxSegID_t s, kxPosition_t n,
                                                     char* text, int32_t capacity) const {
  if (capacity > 0) text[0] = 0;
  // Unnamed ramps are followed at most this far and never twice, so a ring
  // of them cannot keep the search walking.
  std::vector<kxSegID_t> visited{s};
  int32_t distance = 0;
  for (;;) {
    ovnSegmentInfo_t info;
    if (SegmentInfo(s, &info) != 0) return -1;
    const int32_t code = info.EndPoints().m_nDirectionCode;
    ovnSegExpanInput_t input;
    if (PrepareSegExpanInput(n, s, &input) != 0) {
      Post(300, "Failed ovnVL_PrepareSegExpanInput in GetTouchedFreewayName.");
      return -1;
    }
    ovnVLSuccessors_t succ;
    if (DirectionalSuccessors(input, &succ, direction == 0, code != 1) != 0) {
      Post(305, "Failed ovnDbGetDirectionalDetailedSuccessors in GetTouchedFreewayName.");
      return -1;
    }
    int32_t remaining = static_cast<int32_t>(succ.size());
    // s may change inside the loop below, yet the remaining successors must still be compared with
    // the segment being expanded.
    const kxSegID_t expanded = s;
    bool moved = false;
    for (const ovnSuccessorInfo_t& t : succ) {
      const bool seen = std::any_of(visited.begin(), visited.end(), [&](const kxSegID_t& v) {
        return IsSame(v, t.m_Info.m_SegID, m_pSession);
      });
      if (IsSame(t.m_Info.m_SegID, expanded, m_pSession) || seen) {
        --remaining;
        continue;
      }
      const uint16_t flags = RoadFlags(t.m_Info);
      if ((flags & OVN_ATTR_RAMP) != 0) {
        char name[80];
        if (SegmentName(t.m_Info.m_SegID, name, sizeof name) == 0 && name[0] != 0) {
          if (capacity - 1 >= static_cast<int32_t>(std::strlen(name))) std::strcpy(text, name);
          return 0;
        }
        // Only the first unnamed ramp is followed, but the scan goes on: a named ramp or an
        // ordinary road at the same node still ends the search at once.
        if (!moved) {
          s = t.m_Info.m_SegID;
          n = ovnVLFarNode(t);
          distance += static_cast<int32_t>(t.m_Info.GetLength());
          visited.push_back(s);
          moved = true;
        } else {
          --remaining;
        }
      } else if ((flags & OVN_ATTR_MANEUVER) == 0) {
        return SegmentName(t.m_Info.m_SegID, text, capacity);
      } else {
        --remaining;
      }
    }
    if (remaining <= 0 || !moved) {
      Post(330, "Failed. ReturnValue <= 0 in GetTouchedFreewayName.");
      return -1;
    }
    if (distance >= VL_MAX_SEARCH_DIST_4_RAMP) {
      Post(335, "Exceed MAX_SEARCH_DIST_4_RAMP in GetTouchedFreewayName.");
      return -1;
    }
  }
}

// Follows ramps to the first named road that is not a ramp. It fills the record's name, node,
// position and segment but not its distance: d is a copy that serves only for the search limit.
// freewayPassed is only ever set to true, and only when searching back.
int32_t ovnCVehicleLocateImpl::SearchNamedSegment(int32_t direction, kxSegID_t s, kxPosition_t n,
                                                  ovnCrossStreet_t& c, int32_t d,
                                                  bool& freewayPassed) const {
  char name[256];
  for (;;) {
    ovnSegmentInfo_t info;
    if (SegmentInfo(s, &info) != 0) {
      Post(400, "Failed ovnGetSegmentInfo in SearchNamedSegment.");
      return -1;
    }
    const int32_t code = info.EndPoints().m_nDirectionCode;
    ovnSegExpanInput_t input;
    if (PrepareSegExpanInput(n, s, &input) != 0) {
      Post(405, "Failed ovnVL_PrepareSegExpanInput in SearchNamedSegment.");
      return -1;
    }
    ovnVLSuccessors_t succ;
    if (DirectionalSuccessors(input, &succ, direction == 0, code != 1) != 0) {
      Post(410, "Failed ovnDbGetDirectionalDetailedSuccessors in SearchNamedSegment.");
      return -1;
    }
    // Ahead, a signed ramp already says where it leads, so its sign text ends the search. This
    // includes the segment the search starts on.
    if (direction == 1 && IsSegmentSignedRamp(info)) {
      GetSignedRampText(s, name, c.m_nCapacity);
      c.SetName(name);
      c.m_CrossNode = n;
      c.m_CrossPosition = NodePosition(n);
      c.m_CrossSegment = s;
      return 0;
    }
    // The opposite heading, kept below 360: 270 becomes 450 and then 90.
    int32_t reversed = info.EndPoints().m_nEndHeading + 180;
    if (reversed >= 360) reversed -= 360;
    if (succ.empty()) return -1;
    int32_t remaining = static_cast<int32_t>(succ.size());
    const ovnSuccessorInfo_t* taken = nullptr;
    int32_t takenBearing = 0;
    for (const ovnSuccessorInfo_t& t : succ) {
      if (IsSame(t.m_Info.m_SegID, s, m_pSession)) {
        --remaining;
        continue;
      }
      const uint16_t flags = RoadFlags(t.m_Info);
      if ((flags & OVN_ATTR_RAMP) != 0) {
        int32_t e = 0;
        if (EntryBearing(t, &e) != 0) {
          Post(430, "Failed ovnGetEntryBearing in SearchNamedSegment.");
          return -1;
        }
        // The first ramp is taken for now, and one whose entry bearing is nearer to reversed
        // replaces it. d includes the taken ramp's length, so a swap takes the old one out: 250
        // with a ramp of 50 becomes 280 with one of 80.
        if (taken == nullptr) {
          d += static_cast<int32_t>(t.m_Info.GetLength());
        } else if (std::abs(e - reversed) < std::abs(takenBearing - reversed)) {
          d = d - static_cast<int32_t>(taken->m_Info.GetLength()) +
              static_cast<int32_t>(t.m_Info.GetLength());
        } else {
          continue;
        }
        taken = &t;
        takenBearing = e;
        continue;
      }
      // Noted before the name is checked, so an unnamed freeway counts too.
      if (direction == 0 && (flags & OVN_ATTR_FREEWAY) != 0) freewayPassed = true;
      SegmentName(t.m_Info.m_SegID, name, c.m_nCapacity);
      c.SetName(name);
      if (name[0] != 0) {
        c.m_CrossNode = n;
        c.m_CrossSegment = t.m_Info.m_SegID;
        c.m_CrossPosition = NodePosition(n);
        return 0;
      }
      // An unnamed road that is not a ramp can neither answer the search nor carry it on.
      --remaining;
    }
    if (remaining <= 0 || taken == nullptr) return -1;
    if (d >= VL_MAX_SEARCH_DIST_4_RAMP) {
      Post(450, "Exceed MAX_SEARCH_DIST_4_RAMP in SearchNamedSegment.");
      return -1;
    }
    s = taken->m_Info.m_SegID;
    n = ovnVLFarNode(*taken);
  }
}

// Searches back before ahead, then names the ramp. The exit wording depends on freewayPassed,
// which only the backward search can set, so it cannot appear when the settings leave out the
// previous cross street.
int32_t ovnCVehicleLocateImpl::RampCrossStreet(const kxSegID_t& seg, const kxPosition_t& nextNode,
                                               const kxPosition_t& prevNode, int32_t nextDist,
                                               int32_t prevDist) {
  bool freewayPassed = false;
  if (WantsPrev()) {
    if (SearchNamedSegment(0, seg, prevNode, *m_pPrev, prevDist, freewayPassed) != 0) {
      Post(500, "Failed to get cross from SearchNamedSegment in RampCrossStreet.");
      m_pPrev->m_bValid = 0;
    }
    // Stored whether or not the search succeeded, since SearchNamedSegment leaves the distance
    // alone.
    m_pPrev->m_nDistance = prevDist;
  }
  if (WantsNext()) {
    if (SearchNamedSegment(1, seg, nextNode, *m_pNext, nextDist, freewayPassed) != 0) {
      Post(505, "Failed to get cross from SearchNamedSegment in RampCrossStreet.");
      m_pNext->m_bValid = 0;
    }
    m_pNext->m_nDistance = nextDist;
  }
  char name[256];
  if (SegmentName(seg, name, sizeof name) == 0) {
    // An unnamed ramp shows the ramp word. A name that begins with a digit, such as "12B", is
    // treated as an exit number if the backward search met a freeway.
    if (name[0] == 0) {
      Word(VL_WORD_RAMP, name, sizeof name);
    } else if (name[0] >= '0' && name[0] <= '9' && freewayPassed) {
      char word[64];
      Word(VL_WORD_EXIT, word, sizeof word);
      char combined[300];
      const int written = std::snprintf(combined, sizeof combined, "%s%s", word, name);
      if (written > 0 && written < static_cast<int>(sizeof combined) &&
          written <= m_pLocation->m_nCapacity - 1)
        std::strcpy(name, combined);
    }
    m_pLocation->SetText(ovnVehicleLocation_t::kStreet, name);
    GenerateAddressRangeForLocate(seg);
  }
  FillAreaNames(m_MM.m_Matched.m_Segment);
  return 0;
}

// Needs no walk: the node ahead and the node where the matched segment was entered serve as the
// cross streets. Direction 1 enters at the start point, as in RoadNameChangeOrPassCrossOrUTurn.
int32_t ovnCVehicleLocateImpl::RoundAboutCrossStreet() {
  const ovnMMSegment_t& mm = m_MM.m_Matched;
  m_pNext->m_CrossNode = mm.m_Point;
  if (WantsPrev()) {
    ovnSegmentInfo_t info;
    if (SegmentInfo(mm.m_Segment, &info) == 0)
      m_pPrev->m_CrossNode =
          mm.m_nDirection == 1 ? info.EndPoints().m_StartPoint : info.EndPoints().m_EndPoint;
  }
  char name[256];
  if (SegmentName(mm.m_Segment, name, sizeof name) == 0) {
    if (name[0] == 0) Word(VL_WORD_ROUNDABOUT, name, sizeof name);
    m_pLocation->SetText(ovnVehicleLocation_t::kStreet, name);
  }
  GenerateAddressRangeForLocate(mm.m_Segment);
  m_pNext->m_nKind = VL_KIND_ROUNDABOUT;
  m_pPrev->m_nKind = VL_KIND_ROUNDABOUT;
  FillAreaNames(mm.m_Segment);
  return 0;
}

// Takes the first successor other than seg itself. If there is none, the outputs stay untouched
// and the result is still 0, so callers must give them a defined value beforehand.
int32_t ovnCVehicleLocateImpl::GetAheadOrPrevSegment(int32_t direction, const kxSegID_t& seg,
                                                     const kxPosition_t& node, kxSegID_t* out,
                                                     kxPosition_t* farNode,
                                                     kxPosition_t* nearNode) const {
  ovnSegmentInfo_t info;
  if (SegmentInfo(seg, &info) != 0) return -1;
  ovnSegExpanInput_t input;
  if (PrepareSegExpanInput(node, seg, &input) != 0) {
    Post(600, "Failed ovnVL_PrepareSegExpanInput in GetAheadOrPrevSegment.");
    return -1;
  }
  ovnVLSuccessors_t succ;
  if (DirectionalSuccessors(input, &succ, direction == 0, info.EndPoints().m_nDirectionCode != 1) !=
      0) {
    Post(605, "Failed ovnDbGetDirectionalDetailedSuccessors in GetAheadOrPrevSegment.");
    return -1;
  }
  for (const ovnSuccessorInfo_t& t : succ) {
    if (IsSame(t.m_Info.m_SegID, seg, m_pSession)) continue;
    *out = t.m_Info.m_SegID;
    *farNode = ovnVLFarNode(t);
    *nearNode = ovnVLNearNode(t);
    break;
  }
  return 0;
}

// Shows the road ahead as the current street, because the maneuver segment only links two roads.
// Those two become the cross streets, each at its own end of the segment. Returns -1 only when the
// name of the road ahead cannot be read.
int32_t ovnCVehicleLocateImpl::ManeuverCrossStreet(const kxSegID_t& seg, const kxPosition_t& ahead,
                                                   const kxPosition_t& entry, int32_t nextDist,
                                                   int32_t prevDist) {
  kxSegID_t aheadSeg, prevSeg;
  // GetAheadOrPrevSegment may succeed without writing a segment, and an unwanted direction is not
  // looked up at all, so both start as zero.
  ovnrecords_detail::ZeroSeg(aheadSeg);
  ovnrecords_detail::ZeroSeg(prevSeg);
  kxPosition_t farNode(0, 0), nearNode(0, 0);
  if (WantsNext() && GetAheadOrPrevSegment(1, seg, ahead, &aheadSeg, &farNode, &nearNode) != 0) {
    Post(700, "Failed to get Ahead Segment from GetAheadOrPrevSegment in ManeuverCrossStreet.");
    m_pNext->m_bValid = 0;
  }
  if (WantsPrev() && GetAheadOrPrevSegment(0, seg, entry, &prevSeg, &farNode, &nearNode) != 0) {
    Post(705, "Failed to get Previous Segment from GetAheadOrPrevSegment in ManeuverCrossStreet.");
    m_pPrev->m_bValid = 0;
  }
  char name[256];
  if (SegmentName(aheadSeg, name, sizeof name) != 0) {
    Post(710, "Failed to get next Segment name ovnDbGetSegmentName in ManeuverCrossStreet.");
    return -1;
  }
  GenerateAddressRangeForLocate(aheadSeg);
  if (name[0] == 0) Word(VL_WORD_TURNAROUND, name, sizeof name);
  m_pLocation->SetText(ovnVehicleLocation_t::kStreet, name);
  SegmentName(prevSeg, name, sizeof name);
  m_pPrev->SetName(name);
  // Read again because name now holds the previous road. The turnaround word used for an unnamed
  // road ahead belongs to the street text alone and does not reach the cross street.
  SegmentName(aheadSeg, name, sizeof name);
  m_pNext->SetName(name);
  m_pNext->m_nDistance = nextDist;
  m_pPrev->m_nDistance = prevDist;
  m_pNext->m_CrossNode = ahead;
  m_pNext->m_CrossPosition = NodePosition(ahead);
  m_pNext->m_nKind = VL_KIND_CROSSING;
  m_pNext->m_CrossSegment = aheadSeg;
  m_pPrev->m_CrossNode = entry;
  m_pPrev->m_CrossPosition = NodePosition(entry);
  m_pPrev->m_nKind = VL_KIND_CROSSING;
  m_pPrev->m_CrossSegment = prevSeg;
  // Area names come from the matched segment rather than from the road ahead; off the road,
  // VehOffRoadInLocationMode replaces them afterwards.
  FillAreaNames(m_MM.m_Matched.m_Segment);
  return 0;
}
