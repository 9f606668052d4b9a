// Tree node links, point distance, open parameters and timing counters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ovninit.h"
#include "ovntreenode.h"

namespace {

struct Node : ovnBCASTNode {
  static int alive;
  Node() { ++alive; }
  ~Node() override { --alive; }
};
int Node::alive = 0;

TEST(TreeNode, ChildrenAndParents) {
  Node::alive = 0;
  {
    ovnCUDSObjectPtr<Node> root(new Node());
    EXPECT_EQ(root->AddChild(nullptr), -1);
    EXPECT_EQ(root->GetChildCount(), 0);
    ovnCUDSObjectPtr<Node> a(new Node()), b(new Node());
    EXPECT_EQ(root->AddChild(a), 0);
    EXPECT_EQ(root->AddChild(b), 1);
    EXPECT_EQ(a->AddChild(new Node()), 0);

    ovnBCASTNode* out = reinterpret_cast<ovnBCASTNode*>(0x1);
    EXPECT_FALSE(root->GetChild(2, &out));
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<ovnBCASTNode*>(0x1);
    EXPECT_FALSE(root->GetChild(-1, &out));
    EXPECT_EQ(out, nullptr);
    ASSERT_TRUE(root->GetChild(1, &out));
    EXPECT_EQ(out, b.get());
    out->_Release();
    ASSERT_TRUE(b->GetParent(&out));
    EXPECT_EQ(out, root.get());
    out->_Release();
    EXPECT_FALSE(root->GetParent(&out));
    EXPECT_EQ(out, nullptr);

    root->ClearTree();
    EXPECT_EQ(root->GetChildCount(), 0);
    EXPECT_EQ(a->GetChildCount(), 0);
    EXPECT_FALSE(a->GetParent(&out));
    EXPECT_FALSE(b->GetParent(&out));
    EXPECT_EQ(Node::alive, 3);  // the grandchild went with its links
  }
  EXPECT_EQ(Node::alive, 0);
}

TEST(TreeNode, UnclearedTreeKeepsItselfAlive) {
  Node::alive = 0;
  Node* root = new Node();
  root->_AddRef();
  root->AddChild(new Node());
  root->_Release();  // the child still holds its parent
  EXPECT_EQ(Node::alive, 2);
  ovnBCASTNode* child = nullptr;
  // Reach the tree again through the child and break it.
  root->GetChild(0, &child);
  root->ClearTree();
  child->_Release();
  EXPECT_EQ(Node::alive, 0);
}

TEST(WholeDegrees, RoundingAndQuadrants) {
  struct Row {
    double degrees;
    double sine;
    double cosine;
  };
  const double d2r = 3.14159265358979323846 / 180.0;
  const Row rows[] = {
      {0.5, std::sin(1 * d2r), std::cos(1 * d2r)},
      {-0.5, -std::sin(1 * d2r), std::cos(1 * d2r)},
      {0.4, 0.0, 1.0},
      {90, 1.0, 0.0},
      {100, std::sin(100 * d2r), std::cos(100 * d2r)},
      {180, 0.0, -1.0},
      {200, std::sin(200 * d2r), std::cos(200 * d2r)},
      {270, -1.0, 0.0},
      {300, std::sin(300 * d2r), std::cos(300 * d2r)},
      {370, std::sin(10 * d2r), std::cos(10 * d2r)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.degrees);
    double s, c;
    ovnWholeDegreeSinCos(r.degrees * d2r, &s, &c);
    // Table values are exact sines of whole degrees; 1e-12 covers rounding.
    EXPECT_NEAR(s, r.sine, 1e-12);
    EXPECT_NEAR(c, r.cosine, 1e-12);
  }
}

TEST(PointDistance, ShortAndLongBranches) {
  EXPECT_FLOAT_EQ(PointDistance(0.0, 0.0, 0.01, 0.0), 63667.07f);
  const double pi = 3.14159265358979323846;
  EXPECT_FLOAT_EQ(PointDistance(0.0, 0.0, 0.0, pi / 2),
                  static_cast<float>(std::acos(0.0) * 6366707.02));
  EXPECT_FLOAT_EQ(SphereDistance(0.0, 0.0, 0.0, pi / 2), PointDistance(0.0, 0.0, 0.0, pi / 2));
  // Far apart in longitude but the same point in whole degrees: about 0
  // (the table's rounding leaves centimetres), never NaN.
  // At 34 and 56 degrees cos^2 + sin^2 of the table exceeds 1 by an ulp:
  // the clamp keeps acos from giving NaN there.
  for (double lat : {0.7, 34 * pi / 180, 56 * pi / 180, -0.9}) {
    SCOPED_TRACE(lat);
    const float same = PointDistance(lat, 0.0, lat, 2 * pi);
    EXPECT_FALSE(std::isnan(same));
    EXPECT_LT(same, 1.0f);
  }
}

// A damaged coordinate (NaN, an infinity, a huge number) never indexes
// outside the sine table: it has no whole degree, and its distance is NaN.
TEST(WholeDegrees, AnglesWithoutAWholeDegreeGiveNaN) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double angle : {std::nan(""), inf, -inf, 1e300, -1e300}) {
    SCOPED_TRACE(angle);
    double s = 0, c = 0;
    ovnWholeDegreeSinCos(angle, &s, &c);
    EXPECT_TRUE(std::isnan(s));
    EXPECT_TRUE(std::isnan(c));
    EXPECT_TRUE(std::isnan(PointDistance(angle, 0.0, 0.0, 0.0)));
    EXPECT_TRUE(std::isnan(PointDistance(0.0, 0.0, 0.0, angle)));
  }
  // Beyond a 64-bit integer but still a float: a whole degree all the same,
  // the float's value modulo 360.
  const double big = 1e20;
  const double degrees = std::fmod(
      std::trunc(static_cast<double>(static_cast<float>(big * 57.29577951308232 + 0.5))), 360.0);
  const double d2r = 3.14159265358979323846 / 180.0;
  double s = 0, c = 0;
  ovnWholeDegreeSinCos(big, &s, &c);
  EXPECT_NEAR(s, std::sin(degrees * d2r), 1e-12);
  EXPECT_NEAR(c, std::cos(degrees * d2r), 1e-12);
}

TEST(OpenParameters, DefaultsAndCopies) {
  ovnCUDSInit init;
  EXPECT_TRUE(init.m_strFolder.is_null());
  EXPECT_FALSE(init.m_bConnect);
  EXPECT_EQ(init.m_nPoolSizeKB, 0);
  EXPECT_EQ(init.m_dwFlags, 0u);
  EXPECT_EQ(init.m_nReserved, -1);
  EXPECT_EQ(init.m_pLinkObject, nullptr);
  init.m_strFolder = u"\\HDD\\USER";
  init.m_strPassword = u"pw";
  init.m_dwFlags = UDS_OPEN_CREATE_VOLUME | UDS_OPEN_NO_STRUCTURE_CHECK;
  ovnCUDSInit copy(init);
  init.m_strFolder = u"changed";
  EXPECT_TRUE(copy.m_strFolder == u"\\HDD\\USER");
  EXPECT_TRUE(copy.m_strPassword == u"pw");
  EXPECT_EQ(copy.m_dwFlags, 0x480u);
  ovnCUDSInit assigned;
  assigned = copy;
  EXPECT_TRUE(assigned.m_strPassword == u"pw");
  EXPECT_NE(assigned.m_strPassword.c_str(), copy.m_strPassword.c_str());
}

TEST(PerfMeasure, CountersResetAndGuardIndexes) {
  ovnCPerfMeasure::AddTiming(0, 123456789);
  ovnCPerfMeasure::AddTiming(3, 5);
  EXPECT_EQ(*ovnCPerfMeasure::GetTiming(3), 5);
  ovnCPerfMeasure::ResetCounter(3);
  EXPECT_EQ(*ovnCPerfMeasure::GetTiming(3), 0);
  ovnCPerfMeasure::ResetAllCounters();
  EXPECT_EQ(ovnCPerfMeasure::GetTimingMsec(0), 0);
  EXPECT_EQ(ovnCPerfMeasure::GetTiming(4), nullptr);
  EXPECT_EQ(ovnCPerfMeasure::GetTiming(-1), nullptr);
  EXPECT_EQ(ovnCPerfMeasure::GetTimingMsec(9), 0);
}

}  // namespace
