// Tree node base and the whole-degree point distance.
#include "ovntreenode.h"

#include <cfloat>
#include <cmath>
#include <limits>

ovnBCASTNode::~ovnBCASTNode() {
  m_parent.Release();
  m_children.clear();
}

int32_t ovnBCASTNode::AddChild(ovnBCASTNode* node) {
  if (!node) return -1;
  m_children.emplace_back(node);
  node->SetParent(this);
  return static_cast<int32_t>(m_children.size()) - 1;
}

void ovnBCASTNode::SetParent(ovnBCASTNode* node) { m_parent = node; }

bool ovnBCASTNode::GetParent(ovnBCASTNode** out) const {
  if (!out) return false;
  *out = m_parent.get();
  if (!*out) return false;
  (*out)->_AddRef();
  return true;
}

bool ovnBCASTNode::GetChild(int32_t index, ovnBCASTNode** out) const {
  if (!out) return false;
  *out = nullptr;
  if (index < 0 || index >= GetChildCount()) return false;
  *out = m_children[static_cast<size_t>(index)].get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

void ovnBCASTNode::ClearTree() {
  // Hold ourselves while the links go: a child releasing its parent (us) may
  // drop the last reference. An object nobody holds yet is left unheld.
  ovnCUDSObjectPtr<ovnBCASTNode> self;
  if (GetRefCount() > 0) self = this;
  for (auto& child : m_children)
    if (child) child->ClearTree();
  m_children.clear();
  m_parent.Release();
}

namespace {

constexpr double kDegPerRad = 57.29577951308232;
constexpr double kShortLimit = 0.174532925;  // 10 degrees
constexpr double kEarthRadius = 6366707.02;

struct SineTable {
  double v[91];
  SineTable() {
    for (int i = 0; i <= 90; ++i) v[i] = std::sin(i * 3.14159265358979323846 / 180.0);
    v[0] = 0.0;
    v[90] = 1.0;
  }
};

const SineTable& Table() {
  static const SineTable table;
  return table;
}

}  // namespace

void ovnWholeDegreeSinCos(double radians, double* sine, double* cosine) {
  const double* t = Table().v;
  const double degrees = std::fabs(radians) * kDegPerRad + 0.5;
  // NaN, an infinity or an angle no float holds names no whole degree: an
  // integer conversion of it would index outside the table.
  if (!(degrees <= FLT_MAX)) {
    if (sine) *sine = std::numeric_limits<double>::quiet_NaN();
    if (cosine) *cosine = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  const float rounded = static_cast<float>(degrees);
  // fmod is exact, so this is the truncated degree modulo 360 for any float,
  // also beyond the range of a 64-bit integer.
  int32_t e = static_cast<int32_t>(std::fmod(std::trunc(static_cast<double>(rounded)), 360.0));
  double s = 1, c = 1;
  if (e >= 91) {
    c = e > 269 ? 1 : -1;
    if (e < 181) {
      e = 180 - e;
    } else {
      e = e < 271 ? e - 180 : 360 - e;
      s = -1;
    }
  }
  const double sign = radians < 0 ? -1.0 : 1.0;
  if (sine) *sine = s * t[e] * sign;
  if (cosine) *cosine = c * t[90 - e];
}

float PointDistance(double lat1, double lon1, double lat2, double lon2) {
  const double dLon = std::fabs(lon2 - lon1);
  const double dLat = std::fabs(lat1 - lat2);
  double sinLat1, cosLat1;
  ovnWholeDegreeSinCos(lat1, &sinLat1, &cosLat1);
  if (dLon < kShortLimit && dLat < kShortLimit) {
    const double x = dLon * cosLat1;
    return static_cast<float>(std::sqrt(dLat * dLat + x * x) * kEarthRadius);
  }
  double sinLat2, cosLat2, sinDLon, cosDLon;
  ovnWholeDegreeSinCos(lat2, &sinLat2, &cosLat2);
  ovnWholeDegreeSinCos(dLon, &sinDLon, &cosDLon);
  double c = cosLat2 * cosLat1 * cosDLon + sinLat2 * sinLat1;
  // Rounded table values can push the cosine just past 1 for (near) equal
  // points; acos would then give NaN instead of a distance of 0.
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  return static_cast<float>(std::acos(c) * kEarthRadius);
}
