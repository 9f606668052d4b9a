// Vehicle locate's layer over the map database: expansion inputs,
// directional successors, bearings, turn cost, name comparison, and the
// cross-street walks along freeways.
#include <cstdio>
#include <cstring>
#include <string>

#include "ovnerrorlog.h"
#include "vlocate/ovnvlengine.h"

namespace {
const char kSource[] = "ovnvl_dbaccesssarvik";
void Post(int32_t line, const char* message) { ovnErrorLogPost(kSource, line, message); }

// This is a plain substring test, so "Oak" is also found inside "Oakland"; TheSameRoadName adds a
// word count because of it.
bool Contains(const char* text, const char* word) { return std::strstr(text, word) != nullptr; }

// Words of a name split at " ,.-".
std::vector<std::string> Words(const char* name) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* p = name;; ++p) {
    // The terminating zero is handled like a separator so that the last word is stored before the
    // loop ends. Empty runs are dropped: "St. John-Smith" gives St, John and Smith, with nothing
    // for the blank after the dot.
    if (*p == 0 || std::strchr(" ,.-", *p) != nullptr) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      if (*p == 0) break;
    } else {
      cur += *p;
    }
  }
  return out;
}
}  // namespace

// Maps a signed deviation in degrees, -179 to 180 as GetDirSegNodeCost computes it, to a cost from
// 10 to 90. A negative deviation beyond the straight band costs more than a positive one of the
// same size: 35 costs 20 but -35 costs 30, and 90 costs 60 but -90 costs 90.
int32_t ovnVLTurnCost(int32_t e) {
  // -30 lies between the bands -29..29 and -40..-31: it costs as a turn.
  if (e >= -29 && e <= 29) return 10;
  if (e >= 30 && e <= 39) return 20;
  if (e >= -40 && e <= -30) return 30;
  if (e >= 40 && e <= 49) return 40;
  if (e >= 50 && e <= 59) return 50;
  if (e >= 60) return 60;
  if (e >= -50 && e <= -41) return 70;
  if (e >= -60 && e <= -51) return 80;
  return 90;
}

bool ovnVLIsStraight(int32_t reference, int32_t entry) {
  // An entry of -1 is not straight whatever the reference, while a reference of -1 is taken as
  // 359, which accepts entries from 150 to 208.
  if (entry == -1) return false;
  if (reference == -1) reference = 359;
  // The window (B + 150, B + 210) is not wrapped for a bearing of 0.
  if (entry == 0 && reference >= 151 && reference <= 209) return false;
  // The remainder keeps the sign of the dividend, so a negative one is lifted into 0..359. With
  // reference 180 and entry 359 the difference is -1, becomes 359 and passes; with reference 90,
  // entry 299 gives 29 and passes, entry 300 gives 30 and fails.
  int32_t diff = (entry - (reference + 180)) % 360;
  if (diff < 0) diff += 360;
  // Strictly within 30 degrees of the reversed reference, around the circle.
  return diff < 30 || diff > 330;
}

// m_nForward is set by NodeSuccessors as seen from the expanded node: 1 means the segment starts
// there, so its far node is its end point.
kxPosition_t ovnVLFarNode(const ovnSuccessorInfo_t& s) {
  return s.m_nForward == 1 ? s.m_Info.EndPoints().m_EndPoint : s.m_Info.EndPoints().m_StartPoint;
}

kxPosition_t ovnVLNearNode(const ovnSuccessorInfo_t& s) {
  return s.m_nForward == 1 ? s.m_Info.EndPoints().m_StartPoint : s.m_Info.EndPoints().m_EndPoint;
}

int32_t ovnCVehicleLocateImpl::SegmentInfo(const kxSegID_t& seg, ovnSegmentInfo_t* info) const {
  // Without a session every query fails rather than reach the database.
  if (m_pSession == nullptr) return -1;
  return ovnGetSegmentInfo(seg, info, m_pSession);
}

int32_t ovnCVehicleLocateImpl::SegmentName(const kxSegID_t& seg, char* text, int32_t size) const {
  // Emptied before the session test, so that a caller who ignores the result still reads an empty
  // name.
  if (size > 0) text[0] = 0;
  if (m_pSession == nullptr) return -1;
  return ovnDbGetSegmentName(seg, text, size, m_pSession);
}

// Without a session the answer is (0, 0), and the return value of the lookup is not passed on, so
// callers cannot tell a failure from a position.
kxPosition_t ovnCVehicleLocateImpl::NodePosition(const kxPosition_t& node) const {
  kxPosition_t p(0, 0);
  if (m_pSession != nullptr) ovnGetNodePosition(node, &p, m_pSession);
  return p;
}

uint16_t ovnCVehicleLocateImpl::RoadFlags(const ovnSegmentInfo_t& info) const {
  uint16_t mask = 0;
  ovnSetSegmentAttributes(&mask, info);
  return mask;
}

void ovnCVehicleLocateImpl::Word(int32_t code, char* text, int32_t capacity) const {
  // Indexed by word code. Codes 3 and 8 have no word and leave the text empty, as do codes outside
  // 0..9. The trailing blanks let a name be appended directly, as in "Exit 23".
  static const char* const kWords[10] = {"RoundAbout", "Ramp ",   "Exit ",   nullptr, "TurnAround",
                                         "Freeway ",   "Circle ", "Unnamed", nullptr, "DEAD END"};
  if (capacity <= 0) return;
  text[0] = 0;
  if (m_Settings.m_pTextCallback != nullptr) {
    // The callback is given no buffer size, so it has to stay within these 256 bytes. Zero filling
    // covers a callback that writes nothing, and the last byte is forced to zero for one that
    // fills the buffer.
    char word[256] = {};
    m_Settings.m_pTextCallback(code, word);
    word[sizeof word - 1] = 0;
    // Table words carry their own trailing blank; for these callback words it is added here.
    const bool spaced = code == VL_WORD_EXIT || code == VL_WORD_FREEWAY || code == VL_WORD_CIRCLE;
    std::snprintf(text, static_cast<size_t>(capacity), spaced ? "%s " : "%s", word);
    return;
  }
  if (code >= 0 && code < 10 && kWords[code] != nullptr)
    std::snprintf(text, static_cast<size_t>(capacity), "%s", kWords[code]);
}

int32_t ovnCVehicleLocateImpl::PrepareSegExpanInput(const kxPosition_t& node, const kxSegID_t& seg,
                                                    ovnSegExpanInput_t* input) const {
  input->m_SegID = seg;
  ovnSegmentInfo_t info;
  if (SegmentInfo(seg, &info) == 0) {
    // The start is tested first, so a segment that begins and ends at the same node is expanded at
    // its start, end 0. A failed lookup and a node that is on neither end both fall through to the
    // same error.
    if (node == info.EndPoints().m_StartPoint) {
      input->m_nNodeEnd = 0;
      return 0;
    }
    if (node == info.EndPoints().m_EndPoint) {
      input->m_nNodeEnd = 1;
      return 0;
    }
  }
  Post(120, "Bad NodeID input to ovnVL_PrepareSegExpanInput.");
  return -1;
}

namespace {
// The segments meeting at the expanded node, asked of the engine directly.
// A node where the engine returns no segment is a dead end: an empty list.
int32_t NodeSuccessors(const ovnCVehicleLocateImpl& vl, const ovnSegExpanInput_t& input,
                       ovnVLSuccessors_t* list, bool reverse, int32_t travelClass, bool flowIn) {
  const kxCDbSession* db = vl.m_pSession;
  // Only this copy is turned round; the attributes below are read with the caller's segment, so
  // start and end keep their meaning there.
  kxSegID_t copy = input.m_SegID;
  if (reverse) copy.Reverse();
  ovnSegEndPoints_t ep;
  if (kxDbGetSegmentAttributes(db, &input.m_SegID, &ep) != KX_DB_OK) {
    if (flowIn) Post(160, "GetSegmentData failed in ovnDbGetDetailedFlowInSuccessors.");
    return -1;
  }
  const kxPosition_t shared = input.m_nNodeEnd == 1 ? ep.m_EndPoint : ep.m_StartPoint;
  // Asked at the expanded node whichever way the copy points.
  const bool atCopyEnd = (input.m_nNodeEnd == 1) != reverse;
  // Flow-in queries use the highest level index, for example 4 of 5 levels, whereas the others
  // stay on the level of the segment itself.
  const uint16_t level = flowIn ? static_cast<uint16_t>(kxGetMaxLevelCount(db) - 1)
                                : static_cast<uint16_t>(ep.m_nNetworkLevel);
  kxCSegIDList found;
  kxISegIDList* handle = &found;
  if (kxDbGetSuccessorSegments(db, &copy, atCopyEnd ? 0 : 1, travelClass, level, 2, &handle) !=
      KX_DB_OK) {
    if (flowIn) Post(170, "GetConnSegments Failed");
    return -1;
  }
  for (uint16_t i = 0; i < found.GetCount(); ++i) {
    ovnSuccessorInfo_t s;
    // One unreadable segment fails the whole query and leaves the earlier ones in the list, so the
    // list counts only when the result is 0.
    if (vl.SegmentInfo(*found.GetAt(i), &s.m_Info) != 0) {
      Post(180, "Failed to get segment info");
      return -1;
    }
    // Direction is recorded as leaving the shared node, for flow-in segments too. Their far node
    // is therefore the one traffic comes from, which is what lets the backward walk step upstream
    // with ovnVLFarNode.
    s.m_nForward = shared == s.m_Info.EndPoints().m_EndPoint ? 0 : 1;
    list->push_back(s);
  }
  return 0;
}
}  // namespace

// Unlike DirectionalSuccessors, this does not remove the input segment from the list.
int32_t ovnCVehicleLocateImpl::FlowInSuccessors(const ovnSegExpanInput_t& input,
                                                ovnVLSuccessors_t* list, bool reverse) const {
  list->clear();
  if (m_pSession == nullptr) return -1;
  return NodeSuccessors(*this, input, list, reverse, 1, true);
}

int32_t ovnCVehicleLocateImpl::DirectionalSuccessors(const ovnSegExpanInput_t& input,
                                                     ovnVLSuccessors_t* list, bool flowIn,
                                                     bool reverse) const {
  list->clear();
  if (m_pSession == nullptr) return -1;
  // The reverse flag reaches the query only for flow-in; the outgoing query has it fixed to false.
  const int32_t rc = flowIn ? FlowInSuccessors(input, list, reverse)
                            : NodeSuccessors(*this, input, list, false, 0, false);
  if (rc != 0) return rc;
  // Going from the back keeps the indexes still to be visited valid after an erase, and the test
  // before the decrement ends the loop at once for an empty list.
  for (size_t i = list->size(); i-- > 0;)
    if (ovnIsSameSegment((*list)[i].m_Info.m_SegID, input.m_SegID, m_pSession) != 0)
      list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
  return 0;
}

// Reads the segment afresh instead of using the copy in s, and picks the heading at the end where
// travel enters: the start heading when forward, otherwise the end heading. On failure the
// caller's bearing is left untouched.
int32_t ovnCVehicleLocateImpl::EntryBearing(const ovnSuccessorInfo_t& s, int32_t* bearing) const {
  ovnSegmentInfo_t info;
  if (SegmentInfo(s.m_Info.m_SegID, &info) != 0) {
    Post(220, "Failed to get segment info ovnGetSegmentInfo in GetStartPointBearing.");
    return -1;
  }
  *bearing = s.m_nForward == 1 ? info.EndPoints().m_nStartHeading : info.EndPoints().m_nEndHeading;
  return 0;
}

// The mirror image of EntryBearing: a forward segment is left at its end, so the end heading is
// used.
int32_t ovnCVehicleLocateImpl::ExitBearing(const ovnSuccessorInfo_t& s, int32_t* bearing) const {
  ovnSegmentInfo_t info;
  if (SegmentInfo(s.m_Info.m_SegID, &info) != 0) {
    Post(230, "Failed to get segment info ovnGetSegmentInfo in GetStartPointBearing.");
    return -1;
  }
  *bearing = s.m_nForward == 1 ? info.EndPoints().m_nEndHeading : info.EndPoints().m_nStartHeading;
  return 0;
}

int32_t ovnCVehicleLocateImpl::GetDirSegNodeCost(const ovnSegExpanInput_t& input, int32_t direction,
                                                 const ovnSuccessorInfo_t& t) const {
  ovnSuccessorInfo_t x;
  if (SegmentInfo(input.m_SegID, &x.m_Info) != 0) {
    Post(250, "Failed ovnGetSegmentInfo in GetDirSegNodeCost.");
    // Far above the largest turn cost of 90, so a segment that cannot be read loses a comparison
    // for the cheapest.
    return 32767;
  }
  // A segment expanded at its end (1) was travelled forward, so the node end serves directly as
  // the direction.
  x.m_nForward = static_cast<int32_t>(input.m_nNodeEnd);
  auto entry = [](const ovnSuccessorInfo_t& s) {
    return s.m_nForward == 1 ? s.m_Info.EndPoints().m_nStartHeading
                             : s.m_Info.EndPoints().m_nEndHeading;
  };
  auto exit = [](const ovnSuccessorInfo_t& s) {
    return s.m_nForward == 1 ? s.m_Info.EndPoints().m_nEndHeading
                             : s.m_Info.EndPoints().m_nStartHeading;
  };
  const int32_t a = direction == 1 ? exit(x) : entry(x);
  const int32_t b = direction == 1 ? entry(t) : exit(t);
  // Headings at a straight join are 180 apart, so b is reversed before comparing. With a = 350 and
  // b = 200, c is 380, then 20; e is 20 - 350 + 360 = 30, which costs 20. When c equals a, e
  // becomes 360 and folds to 0, the cheapest band.
  int32_t c = b + 180;
  if (c >= 360) c -= 360;
  int32_t e = c > a ? c - a : c - a + 360;
  if (e > 180) e -= 360;
  return ovnVLTurnCost(e);
}

// Returns 0 for the same name, 1 for different names, 2 when only the second is unnamed, 3 when
// the first is unnamed, also if both are, and 4 when a lookup fails. Two unnamed segments thus do
// not count as the same road.
int32_t ovnCVehicleLocateImpl::TheSameRoadName(const kxSegID_t& first,
                                               const kxSegID_t& second) const {
  char a[80], b[80];
  if (SegmentName(first, a, sizeof a) != 0) {
    Post(280, "Failed to get current segment name ovnDbGetSegmentName in TheSameRoadName.");
    return 4;
  }
  if (SegmentName(second, b, sizeof b) != 0) {
    Post(284, "Failed to get last segment name ovnDbGetSegmentName in TheSameRoadName.");
    return 4;
  }
  if (a[0] == 0) return 3;
  if (b[0] == 0) return 2;
  if (std::strcmp(a, b) == 0) return 0;
  // Names that differ as text may still match by words, regardless of order and separators: "Main
  // St" and "St. Main" give 0. The count rejects a name that is merely part of the other, such as
  // "Main" against "Main St".
  const std::vector<std::string> second_words = Words(b);
  for (const std::string& w : second_words)
    if (!Contains(a, w.c_str())) return 1;
  return Words(a).size() == second_words.size() ? 0 : 1;
}

bool ovnCVehicleLocateImpl::IsSegmentSignedRamp(const ovnSegmentInfo_t& info) const {
  // The flag is tested first, so the name is looked up only for ramps. A failed lookup counts as
  // unsigned.
  if ((RoadFlags(info) & OVN_ATTR_RAMP) == 0) return false;
  char name[80];
  return SegmentName(info.m_SegID, name, sizeof name) == 0 && name[0] != 0;
}

void ovnCVehicleLocateImpl::GetSignedRampText(const kxSegID_t& seg, char* text,
                                              int32_t capacity) const {
  if (capacity <= 0) return;
  text[0] = 0;
  char name[80];
  if (SegmentName(seg, name, sizeof name) != 0 || name[0] == 0) return;
  // All or nothing: a name that does not fit leaves the text empty instead of cut. With capacity
  // 3, "23" is copied and "23A" is not.
  if (capacity - 1 >= static_cast<int32_t>(std::strlen(name))) std::strcpy(text, name);
}

int32_t ovnCVehicleLocateImpl::FreewayCrossStreet(const kxSegID_t& seg, const kxPosition_t& ahead,
                                                  const kxPosition_t& entry, const char* street,
                                                  uint16_t prevFlags) {
  ovnCrossStreet_t& next = *m_pNext;
  ovnCrossStreet_t& prev = *m_pPrev;
  // Coming from a freeway that was not a ramp, the crossing that was ahead is now behind, so it is
  // taken over without a backward search. This must happen before the forward search below
  // overwrites next.
  if ((prevFlags & OVN_ATTR_FREEWAY) != 0 && (prevFlags & OVN_ATTR_RAMP) == 0 &&
      prev.Name()[0] != 0 && std::strcmp(street, next.Name()) != 0) {
    prev.SetName(next.Name());
    prev.m_CrossNode = next.m_CrossNode;
    prev.m_CrossPosition = next.m_CrossPosition;
    prev.m_CrossSegment = next.m_CrossSegment;
  } else if (WantsPrev() && SearchPrevCrossOnFreeway(entry, seg, prev) != 0) {
    Post(330, "Failed to get previous cross from SearchPrevCrossOnFreeway.");
    prev.m_bValid = 0;
  }
  if (WantsNext() && SearchNextCrossOnFreeway(ahead, seg, next) != 0) {
    Post(335, "Failed to get next cross from SearchNextCrossOnFreeway.");
    next.m_bValid = 0;
  }
  // Failed searches do not show in the result; callers have to look at m_bValid of each record.
  return 0;
}

namespace {
// A continuation along the freeway or a crossing found on the way.
struct Candidate {
  bool set = false;
  kxSegID_t seg;
  // The node where the walk would continue, while position below belongs to the node at which the
  // segment was found.
  kxPosition_t farNode{0, 0};
  int32_t distance = 0;
  uint16_t flags = 0;
  kxPosition_t position{0, 0};
};
}  // namespace

// One walk serves both directions: forward from the ahead node along the
// successors, backward from the entry node along the segments flowing in.
static int32_t FreewayWalk(const ovnCVehicleLocateImpl& vl, bool forward, const kxPosition_t& node,
                           const kxSegID_t& seg, ovnCrossStreet_t& cross) {
  const char* fnName = forward ? "SearchNextCrossOnFreeway" : "SearchPrevCrossOnFreeway";
  char message[128];
  auto post = [&](int32_t line, const char* text) {
    std::snprintf(message, sizeof message, text, fnName);
    ovnErrorLogPost(kSource, line, message);
  };
  kxSegID_t current = seg;
  // Names are compared with the starting segment throughout, so the walk can cross an unnamed
  // stretch and still recognise its own freeway afterwards.
  const kxSegID_t reference = seg;
  kxPosition_t f = node;
  // The caller puts the distance from the vehicle to the first node into the record beforehand;
  // segment lengths are added to it.
  int32_t d = cross.m_nDistance;
  cross.SetName("");
  kxPosition_t p = vl.NodePosition(f);
  char scratch[80];
  if (!forward && vl.SegmentName(current, scratch, sizeof scratch) != 0) {
    post(400, "nnname Buffer Overflow.");
    return -1;
  }
  for (;;) {
    ovnSegExpanInput_t input;
    if (vl.PrepareSegExpanInput(f, current, &input) != 0) {
      post(410, "Failed ovnVL_PrepareSegExpanInput in %s.");
      return -1;
    }
    ovnSegmentInfo_t curInfo;
    if (vl.SegmentInfo(current, &curInfo) != 0) return -1;
    const bool reverse = curInfo.EndPoints().m_nDirectionCode != 1;
    ovnVLSuccessors_t succ;
    if (vl.DirectionalSuccessors(input, &succ, !forward, forward ? false : reverse) != 0) {
      post(420, "Failed ovnDbGetDirectionalDetailedSuccessors in %s.");
      return -1;
    }
    if (forward && vl.SegmentName(current, scratch, sizeof scratch) != 0) {
      post(430, "nnname Buffer Overflow.");
      return -1;
    }
    if (succ.empty()) {
      post(440, "Failed. ReturnVal <= 0 in %s.");
      return -1;
    }
    // Counts the successors not ruled out below; if none is left, the walk fails.
    int32_t remaining = static_cast<int32_t>(succ.size());
    Candidate cont, unnamed, rampCont, crossing;
    bool found = false;
    for (const ovnSuccessorInfo_t& t : succ) {
      if (ovnIsSameSegment(t.m_Info.m_SegID, current, nullptr) != 0) {
        --remaining;
        continue;
      }
      const uint16_t flags = vl.RoadFlags(t.m_Info);
      // Maneuver segments that are not ramps serve neither as a continuation nor as a crossing.
      if ((flags & OVN_ATTR_MANEUVER) != 0 && (flags & OVN_ATTR_RAMP) == 0) {
        --remaining;
        continue;
      }
      auto take = [&](Candidate& c) {
        c.set = true;
        c.seg = t.m_Info.m_SegID;
        c.farNode = ovnVLFarNode(t);
        // Distance to the far end of the candidate: at d = 500 a segment of 300 gives 800, which
        // becomes d if the walk goes that way.
        c.distance = d + static_cast<int32_t>(t.m_Info.GetLength());
        c.flags = flags;
        c.position = p;
      };
      // Going backward, such a ramp is not reported as a crossing. A freeway ramp is kept as the
      // last resort for continuing, and only while no other candidate has been found.
      if (!forward && (flags & OVN_ATTR_RAMP) != 0 && t.m_Info.EndPoints().m_nDirectionCode == 1) {
        if ((flags & OVN_ATTR_FREEWAY) != 0 && !rampCont.set && !unnamed.set && !cont.set)
          take(rampCont);
        else
          --remaining;
        continue;
      }
      if (vl.TheSameRoadName(reference, t.m_Info.m_SegID) == 0) {
        if (!cont.set) {
          take(cont);
          // A segment with the freeway's own name beats the fallbacks found earlier in the list.
          unnamed.set = false;
          rampCont.set = false;
        } else if ((cont.flags & OVN_ATTR_RAMP) != 0) {
          // Two successors share the name and the one kept so far is a ramp: the crossing is
          // placed at that ramp's far node, and the other segment takes over as the one the record
          // names.
          cross.m_CrossNode = cont.farNode;
          cross.m_nDistance = cont.distance;
          cross.m_CrossPosition = cont.position;
          cross.m_nKind = VL_KIND_CROSSING;
          const uint16_t keptFlags = cont.flags;
          const kxPosition_t keptPos = cont.position;
          take(cont);
          cont.flags = keptFlags;
          cont.position = keptPos;
          found = true;
          break;
        } else {
          cross.m_CrossNode = f;
          cross.m_nDistance = d;
          cross.m_nKind = VL_KIND_CROSSING;
          cross.m_CrossPosition = p;
          // Going forward, a second segment of the same name does not end the walk; the values
          // just stored are overwritten by a later crossing. Going backward it is the result.
          if (!forward) found = true;
        }
        continue;
      }
      if (vl.SegmentName(t.m_Info.m_SegID, scratch, sizeof scratch) != 0) {
        post(470, "nnname Buffer Overflow.");
        return -1;
      }
      if (scratch[0] == 0) {
        // An unnamed freeway segment is a fallback for continuing. Other unnamed segments are
        // passed over and do not count as crossings.
        if ((flags & OVN_ATTR_FREEWAY) != 0 && !cont.set && !unnamed.set) take(unnamed);
        continue;
      }
      // A different name makes this node the crossing, at distance d. The loop goes on, so of
      // several such segments the last one in the list gives name and segment.
      cross.m_CrossNode = f;
      cross.m_nDistance = d;
      cross.m_nKind = VL_KIND_CROSSING;
      cross.m_CrossPosition = p;
      crossing.set = true;
      crossing.seg = t.m_Info.m_SegID;
      crossing.flags = flags;
      found = true;
    }
    if (remaining < 1) {
      post(480, "Failed. ReturnVal <= 0 in %s.");
      return -1;
    }
    if (found) {
      if (!crossing.set) {
        // Found on the freeway's own carriageway (a ramp left it).
        cross.m_CrossPosition = vl.NodePosition(cross.m_CrossNode);
        char name[256];
        vl.GetSignedRampText(cont.seg, name, cross.m_nCapacity);
        cross.SetName(name);
        cross.m_CrossSegment = cont.seg;
        return 0;
      }
      cross.m_CrossPosition = p;
      // Ramp names go through the all-or-nothing copy; other names are read directly, limited to
      // the smaller of the record's capacity and this buffer.
      char name[256] = {};
      if ((crossing.flags & OVN_ATTR_RAMP) != 0)
        vl.GetSignedRampText(crossing.seg, name, cross.m_nCapacity);
      else
        vl.SegmentName(crossing.seg, name,
                       cross.m_nCapacity < sizeof name ? cross.m_nCapacity : sizeof name);
      cross.SetName(name);
      cross.m_CrossSegment = crossing.seg;
      return 0;
    }
    // Order of preference: the same name, then an unnamed freeway, then the freeway ramp kept by
    // the backward walk.
    const Candidate& g = cont.set ? cont : (unnamed.set ? unnamed : rampCont);
    ovnSegmentInfo_t gi;
    if (!g.set || vl.SegmentInfo(g.seg, &gi) != 0 ||
        ovnIsSameSegment(g.seg, current, nullptr) != 0) {
      post(500, forward ? "Encountered invalid segment when extending search in %s."
                        : "Encountered invalid segment when extending in %s.");
      return -1;
    }
    // Step to the far end of the chosen segment. The position is read after the node has moved,
    // because crossings found in the next round lie there.
    current = g.seg;
    f = g.farNode;
    p = vl.NodePosition(f);
    if (g.distance >= 1) d = g.distance;
    // Distance grows with each segment that has a length, so this limit also ends a walk round a
    // closed ring.
    if (d >= VL_MAX_SEARCH_DIST_4_FWY) {
      post(510, "Exceeded MAX_SEARCH_DIST_4_FWY in %s.");
      return -1;
    }
  }
}

// On failure the record's name is left empty, but m_bValid is not touched; clearing it is up to
// the caller.
int32_t ovnCVehicleLocateImpl::SearchNextCrossOnFreeway(const kxPosition_t& node,
                                                        const kxSegID_t& seg,
                                                        ovnCrossStreet_t& cross) const {
  return FreewayWalk(*this, true, node, seg, cross);
}

int32_t ovnCVehicleLocateImpl::SearchPrevCrossOnFreeway(const kxPosition_t& node,
                                                        const kxSegID_t& seg,
                                                        ovnCrossStreet_t& cross) const {
  return FreewayWalk(*this, false, node, seg, cross);
}
