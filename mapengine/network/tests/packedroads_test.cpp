// Successors of packed road segments over a packed road map loaded through
// the map set: the records' pieces at a node, the moves along a segment's
// own line (turning round, the record's next piece, the cut rest of a
// piece) and the link words of the records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/maps/dbhandle.h"
#include "kx/network/roadservices.h"
#include "kxtest/loadedroadmap.h"
#include "kxtest/piecerecords.h"

namespace {

using kxtest::NetPoint;

// Lines (object k + 1 of the line layer):
//   5: (1000,1000) (1100,1000) (1200,1000) (1300,1000), west to east
//   6: (1300,1000) (1300,1100)    7: (1300,1000) (1400,1000)
//   8: (1300,1000) (1300,900)     9: (1000,1100) (1100,1100), no record
// Records:
//   A (1000,1000) -> (1300,1000): line 5 0-1 both ways, 1-3 along only;
//     cost 90, links {4, 0, 8, 0}, link ends 3 and 4
//   B (1300,1100) -> (1300,1000): line 6 against its order; cost 40
//   C (1300,1000) -> (1400,1000): line 7 against only; cost 60
//   D (1300,1000) -> (1300,900): line 8 both ways; cost 30
class PackedRoads : public ::testing::Test {
 protected:
  void SetUp() override {
    oldSegments = kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, nullptr);
    oldNames = kxCDbServices::InstallMaker(kxCDbServices::kNameService, nullptr);
    map = std::make_unique<kxtest::LoadedRoadMap>();
    map->Context().kind = 2;
    points = {{{1000, 1000}, {1100, 1000}, {1200, 1000}, {1300, 1000}},
              {{1300, 1000}, {1300, 1100}},
              {{1300, 1000}, {1400, 1000}},
              {{1300, 1000}, {1300, 900}},
              {{1000, 1100}, {1100, 1100}}};
    std::vector<kxtest::Bytes> lines;
    for (const auto& p : points) lines.push_back(kxtest::NetworkLineRecord(p));
    auto piece = [&](int32_t line, uint16_t oneWay, uint16_t from, uint16_t to) {
      return kxtest::PackedPieceDesc{Id(line), 0, oneWay, 1, from, to};
    };
    kxtest::PieceRecordDesc a{{1000, 1000}, {1300, 1000}, {piece(5, 2, 0, 1), piece(5, 0, 1, 3)},
                              90,           {4, 0, 8, 0}, {3, 4}};
    kxtest::PieceRecordDesc b{{1300, 1100}, {1300, 1000},     {piece(6, 2, 0, 1)},
                              40,           {21, 22, 23, 24}, {1, 2}};
    kxtest::PieceRecordDesc c{{1300, 1000}, {1400, 1000}, {piece(7, 1, 0, 1)}, 60, {}, {6, 7}};
    kxtest::PieceRecordDesc d{{1300, 1000}, {1300, 900},      {piece(8, 2, 0, 1)},
                              30,           {31, 32, 33, 34}, {5, 9}};
    std::vector<kxtest::Bytes> records;
    for (const auto* r : {&a, &b, &c, &d}) records.push_back(kxtest::PieceRecord18(*r));
    ASSERT_EQ(map->LoadLayers({{13, lines}, {18, records}}, {1000, 900}, {1400, 1100}), 0);
    kxInstallRoadServices();
    handle = map->Set()->CreateHandle(0);
    segments = kxLoadedSegments(kxCDbHandle::GetEngineInterface(handle)->GetServices());
    ASSERT_NE(segments, nullptr);
  }
  void TearDown() override {
    map.reset();
    kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, oldSegments);
    kxCDbServices::InstallMaker(kxCDbServices::kNameService, oldNames);
  }
  static int32_t Id(int32_t line) { return kxLineIdOfObject(1, static_cast<uint32_t>(line - 4)); }
  // A packed road segment of a line from point a to point b, its one-way
  // code relative to its travel, end types 0, first/last by the line.
  kxSegID_t Piece(int32_t line, uint16_t a, uint16_t b, uint32_t oneWay) {
    const auto& p = points[static_cast<size_t>(line - 5)];
    kxSegID_t s = kxMakeSegment(0, 0, Id(line), 0, a, b);
    s.m_nClassWord |= 1u << 10;
    s.m_StartPoint = kxDoublePosition({p[a].x, p[a].y}, 0);
    s.m_EndPoint = kxDoublePosition({p[b].x, p[b].y}, 0);
    s.m_nFlags = KX_SEG_FLAG_VALID;
    kxSegSetSource(&s, kxSegSourcePacked);
    kxSegSetOneWay(&s, oneWay);
    const bool stored = a < b;
    if (std::min(a, b) == 0) s.m_nFlags |= stored ? kxSegFlagFirst : kxSegFlagLast;
    if (std::max(a, b) + 1u == p.size()) s.m_nFlags |= stored ? kxSegFlagLast : kxSegFlagFirst;
    return s;
  }
  std::vector<kxSuccessor_t> Successors(const kxSegID_t& s, const kxSuccessorParams_t& params,
                                        int32_t* result = nullptr) {
    std::vector<kxSuccessor_t> out;
    const int32_t r = segments->GetSuccessors(s, params, nullptr);
    if (result) *result = r;
    kxSuccessor_t next;
    while (r && segments->NextSuccessor(&next, nullptr)) out.push_back(next);
    return out;
  }
  // "line:from-to" of each successor.
  std::string Describe(const std::vector<kxSuccessor_t>& list) {
    std::string text;
    for (const kxSuccessor_t& s : list) {
      int32_t line = 0;
      for (int32_t l = 5; l <= 9; ++l)
        if (static_cast<int32_t>(s.segment.m_nFeature) == Id(l)) line = l;
      if (!text.empty()) text += " ";
      text += std::to_string(line) + ":" + std::to_string(s.segment.StartIndex()) + "-" +
              std::to_string(s.segment.EndIndex());
    }
    return text;
  }

  kxCDbServices::Maker oldSegments = nullptr, oldNames = nullptr;
  std::unique_ptr<kxtest::LoadedRoadMap> map;
  std::vector<std::vector<NetPoint>> points;
  kxCDbHandle* handle = nullptr;
  kxCLoadedSegmentService* segments = nullptr;
};

kxSuccessorParams_t Params(int32_t w0, int32_t w4, int32_t w5 = 2, int32_t w2 = 0) {
  kxSuccessorParams_t p;
  p.w[0] = w0;
  p.w[2] = w2;
  p.w[4] = w4;
  p.w[5] = w5;
  return p;
}

TEST_F(PackedRoads, RecordPiecesAtTheNodeRunAwayFromItWithOneWaysAndClosedTurns) {
  // Line 5 arriving at (1300,1000) at its end: the records there are A
  // (its last piece turned round), B (its end), C and D (their starts).
  const kxSegID_t in = Piece(5, 1, 3, 0);
  kxSegID_t network = in;
  kxSegSetSource(&network, kxSegSourceNetwork);
  struct Case {
    const char* legend;
    kxSegID_t segment;
    kxSuccessorParams_t params;
    const char* expected;
  } cases[] = {
      {"forward: A's turn and C one-way, B closed by A's link word 4 (bit 2 = B's end)", in,
       Params(1, 0), "8:0-1"},
      {"backward: everything may lead to the node", in, Params(0, 0), "5:3-1 6:0-1 7:0-1 8:0-1"},
      {"no one-way rules, the closed turn holds", in, Params(1, 1), "5:3-1 7:0-1 8:0-1"},
      {"lower level value 3: no rules, no link word", in, Params(1, 3), "5:3-1 6:0-1 7:0-1 8:0-1"},
      {"only levelled maps asked for", in, Params(1, 3, 1), ""},
      {"a road network segment reads no packed records", network, Params(1, 3), ""},
      {"unless w2 asks for them", network, Params(1, 3, 2, 1), "5:3-1 6:0-1 7:0-1 8:0-1"},
  };
  for (const Case& c : cases) {
    int32_t result = 0;
    EXPECT_EQ(Describe(Successors(c.segment, c.params, &result)), c.expected) << c.legend;
    EXPECT_EQ(result, 1) << c.legend;
  }

  const auto out = Successors(in, Params(1, 0));
  ASSERT_EQ(out.size(), 1u);
  const kxSuccessor_t& d = out[0];
  EXPECT_EQ(d.cost[0], 30u);
  EXPECT_EQ(d.cost[1], 30u);
  EXPECT_EQ(d.placeLink, 31) << "forward along the record";
  EXPECT_EQ(d.linkEnd, 5);
  EXPECT_EQ(d.otherEnd, 9);
  EXPECT_EQ(kxHalvePosition(d.segment.m_StartPoint).y, 1000);
  EXPECT_EQ(kxHalvePosition(d.segment.m_EndPoint).y, 900);
  EXPECT_EQ(kxEndTypeOf(d.segment.m_EndPoint), 0u) << "a successor can be searched on";
  EXPECT_EQ(kxSegSource(d.segment), kxSegSourcePacked);

  // B runs against line 6: its piece from the node runs along the line and
  // takes B's link word for that way.
  const auto back = Successors(in, Params(0, 0));
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[1].placeLink, 24) << "backward, against the record";
  EXPECT_EQ(back[1].linkEnd, 2);
  EXPECT_EQ(back[0].cost[0], 45u) << "A's cost over its two pieces";
}

TEST_F(PackedRoads, SegmentsInsideTheirLineMoveAlongIt) {
  struct Case {
    const char* legend;
    kxSegID_t segment;
    kxSuccessorParams_t params;
    const char* expected;
  } cases[] = {
      {"inside a one-way piece: the rest of it", Piece(5, 1, 2, 0), Params(1, 0), "5:2-3"},
      {"without one-way rules also turning round", Piece(5, 1, 2, 0), Params(1, 1), "5:2-1 5:2-3"},
      {"at a piece's end: turning round, then the record's next piece", Piece(5, 0, 1, 2),
       Params(1, 0), "5:1-0 5:1-3"},
      {"backward: the next piece's own one-way code holds", Piece(5, 0, 1, 2), Params(0, 0),
       "5:1-0"},
      {"against a one-way piece: only turning round", Piece(5, 2, 1, 1), Params(1, 0), "5:1-2"},
      {"only levelled maps asked for", Piece(5, 1, 2, 0), Params(1, 0, 1), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Describe(Successors(c.segment, c.params)), c.expected) << c.legend;

  // The cut rest of the piece is marked so, costs the record's piece share
  // and ends the line: its place link is A's, computed when reported.
  const auto out = Successors(Piece(5, 1, 2, 0), Params(1, 0));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].segment.m_nFlags & kxSegFlagSplit);
  EXPECT_TRUE(out[0].segment.m_nFlags & kxSegFlagLast);
  EXPECT_EQ(out[0].cost[0], 45u);
  EXPECT_EQ(out[0].placeLink, 4);
  EXPECT_EQ(out[0].linkEnd, 4);
  EXPECT_EQ(kxSegOneWay(out[0].segment), 0u);
  const auto next = Successors(Piece(5, 0, 1, 2), Params(1, 0));
  ASSERT_EQ(next.size(), 2u);
  EXPECT_FALSE(next[1].segment.m_nFlags & kxSegFlagSplit) << "a whole piece";

  // A packed segment whose line has no record cannot be followed.
  int32_t result = 1;
  EXPECT_TRUE(Successors(Piece(9, 0, 1, 2), Params(1, 0), &result).empty());
  kxSegID_t lone = Piece(9, 0, 1, 2);
  lone.m_nFlags &= ~kxSegFlagLast;
  Successors(lone, Params(1, 0), &result);
  EXPECT_EQ(result, 0);
}

TEST_F(PackedRoads, PlaceLinksOfPackedSegmentsThatEndTheirLine) {
  struct Case {
    const char* legend;
    kxSegID_t segment;
    int32_t direction;
    int32_t link, end;
  } cases[] = {
      {"along A forward", Piece(5, 1, 3, 0), 1, 4, 4},
      {"along A backward", Piece(5, 1, 3, 0), 0, 8, 3},
      {"along B, against line 6", Piece(6, 1, 0, 2), 1, 21, 2},
      {"along B backward", Piece(6, 1, 0, 2), 0, 23, 1},
      {"against B", Piece(6, 0, 1, 2), 1, 22, 1},
      {"not the last piece of its line", Piece(5, 0, 1, 2), 1, 0, 255},
      {"a line without a record", Piece(9, 0, 1, 2), 1, 0, 255},
  };
  for (const Case& c : cases) {
    int32_t link = -1, end = -1;
    EXPECT_EQ(segments->Reader()->GetPlaceLink(c.segment, c.direction, &link, &end), 1);
    EXPECT_EQ(link, c.link) << c.legend;
    EXPECT_EQ(end, c.end) << c.legend;
  }
}

}  // namespace
