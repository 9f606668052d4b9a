// Distance unit systems and the objects screens hand to one another.
#include <gtest/gtest.h>

#include <stdexcept>

#include "navcommon/distanceunits.h"
#include "navcommon/navtexts.h"
#include "navcommon/position.h"
#include "navcommon/selection.h"
#include "navcommon/usersettings.h"

namespace {

class FakeSystem : public DistanceUnitSystem {
 public:
  explicit FakeSystem(uint16_t id) : m_id(id) {}
  uint16_t GetId() const override { return m_id; }
  bool GetRangeUnit(uint16_t, DistanceUnit*) const override { return false; }
  bool GetUnitLabel(uint16_t, DistanceUnit*) const override { return false; }
  bool ToMetres(float, uint16_t, float*) const override { return false; }
  bool FromMetres(float, uint16_t, float*) const override { return false; }

 private:
  uint16_t m_id;
};

TEST(DistanceUnits, RegistryHoldsThreeSystemsAndFollowsTheUnits) {
  DistanceUnitRegistry r;
  ASSERT_EQ(r.Count(), 3u);
  EXPECT_EQ(r.Current()->GetId(), 0);
  for (uint16_t id : {0, 1, 2}) EXPECT_EQ(r.Find(id)->GetId(), id);
  EXPECT_EQ(r.Find(3), nullptr);
  EXPECT_FALSE(r.SelectCurrent(5));
  EXPECT_EQ(r.Current()->GetId(), 0);
  const int32_t types[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {7, 0}};
  for (const auto& t : types) {
    r.FollowUnitsType(t[0]);
    EXPECT_EQ(r.Current()->GetId(), t[1]) << t[0];
  }
  auto original = r.Find(1);
  r.Insert(std::make_shared<FakeSystem>(1));
  EXPECT_EQ(r.Find(1), original);
  EXPECT_THROW(r.Insert(nullptr), std::invalid_argument);
  EXPECT_EQ(r.Count(), 3u);
}

TEST(DistanceUnits, ConversionsLabelsAndRefusals) {
  RegisterNavCommonTexts();
  DistanceUnitRegistry r;
  struct Case {
    uint16_t system, unit;
    float value;
    bool toMetres;
    bool ok;
    float result;
  } cases[] = {
      {1, 2, 1.0f, true, true, 1609.34f}, {1, 1, 3.0f, true, true, 3 * 0.9144f},
      {2, 3, 1852.0f, false, true, 1.0f}, {0, 1, 2.5f, true, true, 2500.0f},
      {0, 1, 2500.0f, false, true, 2.5f}, {0, 0, 7.0f, false, true, 7.0f},
      {0, 2, 1.0f, true, false, 0},       {1, 3, 1.0f, true, false, 0},
      {2, 4, 1.0f, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.system << "/" << c.unit << " " << c.value);
    float out = -1.0f;
    const DistanceUnitSystem& s = *r.Find(c.system);
    EXPECT_EQ(c.toMetres ? s.ToMetres(c.value, c.unit, &out) : s.FromMetres(c.value, c.unit, &out),
              c.ok);
    EXPECT_FLOAT_EQ(out, c.ok ? c.result : -1.0f);
  }
  EXPECT_FLOAT_EQ(3 * 0.9144f, 2.7432f);
  struct Range {
    uint16_t system, kind;
    bool ok;
    uint16_t unit;
    const char16_t* label;
  } ranges[] = {
      {0, 0, true, 0, u"m"},  {0, 1, true, 1, u"km"}, {1, 0, true, 0, u"Ft"},
      {1, 1, true, 2, u"mi"}, {2, 1, true, 1, u"nm"}, {2, 2, true, 2, u"Ft"},
      {2, 0, false, 0, u""},  {1, 2, false, 0, u""},
  };
  for (const Range& g : ranges) {
    SCOPED_TRACE(testing::Message() << g.system << " kind " << g.kind);
    DistanceUnit u{99, u"kept"};
    EXPECT_EQ(r.Find(g.system)->GetRangeUnit(g.kind, &u), g.ok);
    EXPECT_EQ(u.unit, g.ok ? g.unit : 99);
    EXPECT_EQ(u.label, g.ok ? g.label : u"kept");
  }
  EXPECT_EQ(DistanceUnitRegistry::LabelChoice(*r.Find(1), 0.25f, 2), u"0.25 mi");
  EXPECT_EQ(DistanceUnitRegistry::ShowMetres(*r.Find(2), 3704.0f), u"2.00 nm");
  EXPECT_EQ(DistanceUnitRegistry::ShowMetres(*r.Find(0), 1234.0f), u"1.23 km");
  EXPECT_EQ(DistanceUnitRegistry::LabelChoice(*r.Find(0), 1.0f, 2), u"");
}

TEST(ScreenExchange, SelectedLocationAndProfileContextAreMadeOnce) {
  RegisterNavCommonTexts();
  ovnCNamedObjectMap map;
  CSelectedLocation* a = GetSelectedLocation(map);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetSelectedLocation(map), a);
  EXPECT_EQ(a->GetKind(), kLocationCurrent);
  EXPECT_EQ(a->GetLatitude(), 0.0);
  EXPECT_EQ(a->GetName(), u"");
  ovnPositionData_t fix;
  fix.m_dLongitude = 8.5;
  fix.m_dLatitude = 47.25;
  fix.m_nFixState = OVN_FIX_STATE_VALID;
  PositionCache().Store(fix);
  a->SetKind(kLocationListItem);
  a->SetToCurrentPosition();
  EXPECT_EQ(a->GetName(), u"Current Location");
  EXPECT_EQ(a->GetKind(), kLocationCurrent);
  EXPECT_EQ(a->GetLatitude(), 47.25);
  EXPECT_EQ(a->GetLongitude(), 8.5);
  PositionCache().Store(ovnPositionData_t{});

  CProfileEditContext* p = GetProfileEditContext(map);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetProfileEditContext(map), p);
  // Before a profile is chosen: index 5, no record.
  EXPECT_EQ(p->index, CProfileEditContext::kNoProfile);
  EXPECT_EQ(p->record, nullptr);
  p->Choose(2);
  EXPECT_EQ(p->index, 2);
  EXPECT_EQ(p->record, CProfileSettings::Instance()->GetProfile(2));
  EXPECT_EQ(map.GetCount(), 2);
}

}  // namespace
