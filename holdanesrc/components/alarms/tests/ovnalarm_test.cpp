// Alarm conditions: the edge detector, each kind's test, texts, copies, and
// the alarm list.
#include "alarms/ovnalarm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Takes degrees with longitude first. The defaults describe a vehicle standing still with fix
// state 1, so a test names only what it varies.
ovnPVTData_t Fix(double lon, double lat, float speed = 0.0f, int32_t fixState = 1) {
  ovnPVTData_t p;
  p.m_Position.m_dLongitude = lon;
  p.m_Position.m_dLatitude = lat;
  p.m_Position.m_nFixState = fixState;
  p.m_fSpeed = speed;
  return p;
}

// Serves the kinds that carry one number; position events get their coordinates set in the tests
// themselves.
ovnAlarmEvent_t Event(uint32_t kind, int32_t value) {
  ovnAlarmEvent_t e;
  e.m_nKind = kind;
  e.m_nValue = value;
  return e;
}

// Widens char by char, so it suits plain ASCII texts only.
std::u16string U(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// The first test only primes, whatever its value; later ones are compared with the value before.
// In the first case 1 primes, the next 1 and the 0 raise nothing in mode 1, the following 1
// raises, and the last 1 clears the flag again.
TEST(ovnCAlarm, EdgeDetectorRaisesByMode) {
  struct Case {
    const char* legend;
    int32_t mode;
    std::vector<int32_t> values;  // fix states against threshold 0: 1 true, 0 false
    std::vector<int> raised;
  } cases[] = {
      {"mode 1 primes on true, then raises on false to true", 1, {1, 1, 0, 1, 1}, {0, 0, 0, 1, 0}},
      {"mode 1 primes on false", 1, {0, 1, 0}, {0, 1, 0}},
      {"mode 2 raises on true to false", 2, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}},
      {"mode 3 raises on every change", 3, {0, 1, 0, 0, 1}, {0, 1, 1, 0, 1}},
      {"mode 0 never raises", 0, {0, 1, 0}, {0, 0, 0}},
      {"mode 4 never raises", 4, {0, 1, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Built anew for each case, since a primed alarm would treat the first value as a change.
    ovnCFixAlarm alarm(0, c.mode);
    for (size_t i = 0; i < c.values.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(alarm.OnEvent(Event(OVN_ALARM_EVENT_FIX, c.values[i])), c.raised[i]);
      EXPECT_EQ(alarm.IsRaised(), c.raised[i]);
      EXPECT_EQ(alarm.GetCurrent(), c.values[i]);  // tracked whatever the mode
    }
  }
}

TEST(ovnCAlarm, DisablingStopsTestsAndClearsRaised) {
  ovnCFixAlarm alarm(0, 1);
  alarm.OnEvent(Event(OVN_ALARM_EVENT_FIX, 0));
  // An assertion, because the checks on clearing below prove nothing unless the alarm is raised
  // here.
  ASSERT_EQ(alarm.OnEvent(Event(OVN_ALARM_EVENT_FIX, 1)), 1);
  // Another kind of event leaves the raised flag alone.
  EXPECT_EQ(alarm.OnEvent(Event(OVN_ALARM_EVENT_SPEED, 0)), 0);
  EXPECT_EQ(alarm.IsRaised(), 1);
  alarm.SetEnabled(0);
  EXPECT_EQ(alarm.IsRaised(), 0);
  // In mode 1 a 0 followed by a 1 would raise if the disabled alarm were still tested.
  EXPECT_EQ(alarm.OnEvent(Event(OVN_ALARM_EVENT_FIX, 0)), 0);
  EXPECT_EQ(alarm.OnEvent(Event(OVN_ALARM_EVENT_FIX, 1)), 0);
  EXPECT_EQ(alarm.GetCurrent(), 1);  // untouched since it was disabled
  alarm.SetEnabled(1);
  // The reset has to clear the primed flag along with the value. If the value went to 0 and the
  // alarm stayed primed, the next 1 would raise.
  alarm.ResetState();
  EXPECT_EQ(alarm.OnEvent(Event(OVN_ALARM_EVENT_FIX, 1)), 0);  // primes again
  EXPECT_EQ(alarm.IsPrimed(), 1);
}

TEST(ovnCAlarm, FixPositionRounding) {
  struct Case {
    double degrees;
    int32_t units;
  } cases[] = {{5.0, 500000},        {5.000004, 500000},   {5.000005, 500001}, {-5.0, -500000},
               {-5.000004, -500000}, {-5.000006, -500001}, {-0.000004, 0},     {0.0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    EXPECT_EQ(ovnAlarmRound(c.degrees), c.units);
  }
}

TEST(ovnCDistanceAlarm, FineAndCoarseFormulaMeetAt38651Units) {
  // The result is cut, not rounded: 38650 x 1.1112 = 42947.88 gives 42947. One unit further the
  // coarse formula takes over and the result falls by 45 m, so metres do not rise steadily across
  // the change.
  const kxPosition_t origin(0, 0);
  EXPECT_EQ(ovnAlarmMetres(origin, kxPosition_t(38650, 0)), 42947u);
  EXPECT_EQ(ovnAlarmMetres(origin, kxPosition_t(38651, 0)), 42902u);
  EXPECT_EQ(ovnAlarmMetres(origin, kxPosition_t(0, -1000)), 1111u);
  // No latitude scaling: a unit east is a unit north.
  EXPECT_EQ(ovnAlarmMetres(kxPosition_t(0, 6000000), kxPosition_t(1000, 6000000)), 1111u);
}

TEST(ovnCDistanceAlarm, PrimesInsideThenRaisesOnEntry) {
  // The target is in map units, longitude first: 7.0 east, 46.0 north. The first fix at 46.001 is
  // 100 units away, which is 111 m.
  ovnCDistanceAlarm alarm(kxPosition_t(700000, 4600000), 1000, 1);
  // Already within 1000 m at the first fix: only primes.
  EXPECT_EQ(alarm.OnPVT(Fix(7.0, 46.001)), 0);
  // Leaving is needed before the alarm can raise, because mode 1 wants a change from false to
  // true.
  EXPECT_EQ(alarm.OnPVT(Fix(7.0, 46.02)), 0);   // out (2222 m)
  EXPECT_EQ(alarm.OnPVT(Fix(7.0, 46.008)), 1);  // in (888 m)
  // Events of kind 1 test the same way; others leave it alone.
  ovnAlarmEvent_t far;
  far.m_nKind = OVN_ALARM_EVENT_POSITION;
  far.m_dLongitude = 7.0;
  far.m_dLatitude = 46.5;
  EXPECT_EQ(alarm.OnEvent(far), 0);
  EXPECT_EQ(alarm.GetCurrent(), 0);
  EXPECT_EQ(alarm.OnEvent(Event(OVN_ALARM_EVENT_SPEED, 5)), 0);
  EXPECT_EQ(alarm.GetCurrent(), 0);
}

// The threshold itself is outside: 1000 units is 1000 x 1.1112 = 1111 m,
// 999 units 1110 m. Tried north of a target in each hemisphere; entering
// raises (mode 1), reaching exactly 1111 m does not.
TEST(ovnCDistanceAlarm, ThresholdItselfIsOutside) {
  // South of the equator a step north makes the latitude's magnitude smaller, so the negative pass
  // catches rounding that would move the border by a unit.
  for (double sign : {1.0, -1.0}) {
    SCOPED_TRACE(sign);
    const double lon = 7.0 * sign, lat = 46.0 * sign;
    ovnCDistanceAlarm alarm(
        kxPosition_t(static_cast<int32_t>(700000 * sign), static_cast<int32_t>(4600000 * sign)),
        1111, 1);
    ovnAlarmEvent_t e;
    e.m_nKind = OVN_ALARM_EVENT_POSITION;
    e.m_dLongitude = lon;
    // The first step lies well outside, so it primes with false. Going back to 0.01 must count as
    // leaving; only then can the last step raise a second time.
    const struct {
      double north;
      uint8_t raised, current;
    } steps[] = {{0.02, 0, 0}, {0.01, 0, 0}, {0.00999, 1, 1}, {0.01, 0, 0}, {0.00999, 1, 1}};
    for (const auto& st : steps) {
      e.m_dLatitude = lat + st.north;
      EXPECT_EQ(alarm.OnEvent(e), st.raised) << st.north;
      EXPECT_EQ(alarm.GetCurrent(), st.current) << st.north;
    }
  }
}

TEST(ovnCAreaAlarm, BordersAreInside) {
  struct Case {
    const char* legend;
    double lon, lat;
    int inside;
  } cases[] = {{"west border", 1.0, 1.5, 1},   {"east border", 2.0, 1.5, 1},
               {"north border", 1.5, 2.0, 1},  {"south border", 1.5, 1.0, 1},
               {"corner", 2.0, 1.0, 1},        {"just west", 0.99999, 1.5, 0},
               {"just north", 1.5, 2.00001, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Each case needs only one fix. It just primes the alarm, so the test reads the current value
    // and not the raised flag. The two outside cases lie a single unit beyond the border.
    ovnCAreaAlarm alarm(100000, 200000, 200000, 100000, 3);
    alarm.OnPVT(Fix(c.lon, c.lat));
    EXPECT_EQ(alarm.GetCurrent(), c.inside);
  }
}

TEST(ovnCAlarm, SpeedOffCourseFixAndArrivalTests) {
  ovnCSpeedAlarm speed(10, 1);
  EXPECT_EQ(speed.OnPVT(Fix(0, 0, 10.0f)), 0);  // not above: primes false
  EXPECT_EQ(speed.OnPVT(Fix(0, 0, 10.5f)), 1);
  // The equal value makes the condition false again, which lets the next event raise. Events carry
  // whole numbers, so 11 is the first value above 10.
  EXPECT_EQ(speed.OnEvent(Event(OVN_ALARM_EVENT_SPEED, 10)), 0);
  EXPECT_EQ(speed.OnEvent(Event(OVN_ALARM_EVENT_SPEED, 11)), 1);

  ovnCOffCourseAlarm offCourse(300, 1);
  // The high speed must not matter here: the alarm has to stay unprimed, which shows that a fix is
  // not tested at all and not merely found false.
  EXPECT_EQ(offCourse.OnPVT(Fix(0, 0, 99.0f)), 0);  // events only
  EXPECT_EQ(offCourse.IsPrimed(), 0);
  EXPECT_EQ(offCourse.OnEvent(Event(OVN_ALARM_EVENT_OFFROAD, 300)), 0);
  EXPECT_EQ(offCourse.OnEvent(Event(OVN_ALARM_EVENT_OFFROAD, 301)), 1);

  ovnCFixAlarm fix(0, 1);
  EXPECT_EQ(fix.OnPVT(Fix(0, 0, 0, 0)), 0);
  EXPECT_EQ(fix.OnPVT(Fix(0, 0, 0, 1)), 1);

  // Arrival: the detailed test reaches ahead by lead time x speed.
  ovnCArrivalAlarm arrival(kxPosition_t(0, 0), 100, 10);
  ovnDetailedPVTData_t d;
  // 0.003 degrees is 300 units, and 300 x 1.1112 = 333.36 is cut to 333. Only the speed differs
  // between the two detailed tests; it lifts the limit from 150 to 400 m.
  d.m_PVT = Fix(0.0, 0.003, 5.0f);  // 333 m away
  EXPECT_EQ(arrival.OnDetailedPVT(d), 0);
  EXPECT_EQ(arrival.GetCurrent(), 0);  // 333 >= 10 x 5 + 100
  d.m_PVT = Fix(0.0, 0.003, 30.0f);
  EXPECT_EQ(arrival.OnDetailedPVT(d), 1);  // 333 < 10 x 30 + 100
  EXPECT_EQ(arrival.OnPVT(Fix(0.0, 0.003)), 0);
  EXPECT_EQ(arrival.GetCurrent(), 0);  // the plain test: 333 m is not within 100
}

// Sunrise at Greenwich on the June solstice is about 03:43 UTC: the event
// comes in hours of the UTC day, from a position given in radians.
TEST(ovnCRiseSetAlarm, EventInUtcHoursShiftedByTheOffset) {
  ovnPVTData_t pvt = Fix(0.0, 51.48);
  pvt.m_Time.m_nYear = 2024;
  pvt.m_Time.m_nMonth = 6;
  pvt.m_Time.m_nDay = 21;
  ovnCRiseSetAlarm sunrise(OVN_RISESET_SUNRISE, 3);
  // Later checks are measured from this value, so they test offsets and windows to a fine
  // tolerance without depending on how exact the sunrise itself is.
  const double base = sunrise.EventHours(pvt);
  // The tolerance of 0.1 hours is 6 minutes.
  EXPECT_NEAR(base, 3.72, 0.1);
  ovnCRiseSetAlarm sunset(OVN_RISESET_SUNSET, 3);
  EXPECT_NEAR(sunset.EventHours(pvt), 20.35, 0.1);

  ovnCRiseSetAlarm before(OVN_RISESET_SUNRISE, 1);
  // The offset is in seconds and has no sign of its own; the mode gives the direction. Mode 1
  // moves the event earlier and mode 2 later, here by 1800 / 3600 = 0.5 hours.
  before.m_nOffset = 1800;  // the glue keeps the magnitude
  EXPECT_NEAR(before.EventHours(pvt), base - 0.5, 1e-9);
  ovnCRiseSetAlarm after(OVN_RISESET_SUNRISE, 2);
  after.m_nOffset = 1800;
  EXPECT_NEAR(after.EventHours(pvt), base + 0.5, 1e-9);

  // Window 0: true while the event is less than an hour away either side.
  struct Case {
    const char* legend;
    // Negative values lie before the event. With window 120 the condition still holds at 2.9 hours
    // and fails at 3.5, so the window widens the hour that applies at 0.
    double hoursFromEvent;
    int32_t window;
    int value;
  } cases[] = {{"50 minutes before", -0.83, 0, 1},      {"50 minutes after", 0.83, 0, 1},
               {"70 minutes before", -1.17, 0, 0},      {"70 minutes after", 1.17, 0, 0},
               {"3.5 hours, window 120", -3.5, 120, 0}, {"2.9 hours, window 120", -2.9, 120, 1},
               {"1.5 hours, window 120", 1.5, 120, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCRiseSetAlarm alarm(OVN_RISESET_SUNRISE, 3);
    alarm.m_nWindow = c.window;
    // The time must stay within the day, as it is cast to unsigned bytes. The earliest case is
    // about 3.72 - 3.5 = 0.22, which becomes 00:13.
    const double t = base + c.hoursFromEvent;
    pvt.m_Time.m_nHour = static_cast<uint8_t>(t);
    // Cutting to whole minutes loses up to a minute, so the cases keep well clear of the limits.
    pvt.m_Time.m_nMinute = static_cast<uint8_t>((t - static_cast<int>(t)) * 60);
    pvt.m_Time.m_nSecond = 0;
    alarm.OnPVT(pvt);
    EXPECT_EQ(alarm.GetCurrent(), c.value);
    EXPECT_EQ(alarm.IsPrimed(), 1);
  }
  // Midnight exactly (time 0) tests nothing; an unknown variant neither.
  pvt.m_Time.m_nHour = pvt.m_Time.m_nMinute = pvt.m_Time.m_nSecond = 0;
  // The primed flag tells a skipped test from one that came out false, since the current value
  // would be 0 in both.
  ovnCRiseSetAlarm midnight(OVN_RISESET_SUNRISE, 3);
  midnight.OnPVT(pvt);
  EXPECT_EQ(midnight.IsPrimed(), 0);
  // A time other than 0 is needed here, so that only the unknown variant can be the reason for
  // skipping.
  pvt.m_Time.m_nHour = 4;
  ovnCRiseSetAlarm unknown(7, 3);
  unknown.OnPVT(pvt);
  EXPECT_EQ(unknown.IsPrimed(), 0);
}

TEST(ovnCAlarm, TextsAsClientsSeeThem) {
  struct Case {
    const char* legend;
    std::unique_ptr<ovnCAlarm> alarm;
    const char* text;
  };
  // The cases own their alarms through unique_ptr and cannot be copied, so they are pushed one at
  // a time and not given as an initializer list.
  std::vector<Case> cases;
  // Distance alarms have no text until UpdateText is called, unlike the area and speed alarms
  // below, which have theirs after construction. The position prints in degrees: 712345 units give
  // 7.12345.
  auto distance = [](int32_t mode) {
    auto a = std::make_unique<ovnCDistanceAlarm>(kxPosition_t(712345, -4600001), 250, mode);
    a->UpdateText();
    return a;
  };
  cases.push_back({"distance 1", distance(1),
                   "Distance to location (7.12345 -46.00001) is less then 250 meters"});
  cases.push_back({"distance 2", distance(2),
                   "Distance to location (7.12345 -46.00001) is more then 250 meters"});
  cases.push_back({"distance 3", distance(3),
                   "Distance to location (7.12345 -46.00001) is more/less then 250 meters"});
  // A mode without a wording of its own gives an empty text, as speed mode 2 does below.
  cases.push_back({"distance 4", distance(4), ""});
  cases.push_back({"area 1 at construction", std::make_unique<ovnCAreaAlarm>(100, 400, 300, 200, 1),
                   "Drive into area (0.00100 0.00400 0.00300 0.00200 )"});
  cases.push_back({"area 2", std::make_unique<ovnCAreaAlarm>(100, 400, 300, 200, 2),
                   "Drive out area (0.00100 0.00400 0.00300 0.00200 )"});
  cases.push_back({"area 3", std::make_unique<ovnCAreaAlarm>(100, 400, 300, 200, 3),
                   "Drive out/out area (0.00100 0.00400 0.00300 0.00200 )"});
  cases.push_back(
      {"speed 1", std::make_unique<ovnCSpeedAlarm>(55, 1), "Vehicle speed exceeds 55 mph"});
  cases.push_back({"speed 2", std::make_unique<ovnCSpeedAlarm>(55, 2), ""});
  auto arrival = std::make_unique<ovnCArrivalAlarm>(kxPosition_t(100000, 200000), 30, 5);
  // The text has to be made before the move, as the local pointer is null afterwards.
  arrival->UpdateText();
  cases.push_back({"arrival", std::move(arrival),
                   "Distance to destination (1.00000 2.00000) is less then 30 meters"});
  // A fix alarm makes no text of its own, so UpdateText must leave alone what a client has set.
  auto fix = std::make_unique<ovnCFixAlarm>(1, 1);
  fix->SetText(u"kept");
  fix->UpdateText();
  cases.push_back({"fix: clients' text", std::move(fix), "kept"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(c.alarm->GetText(), U(c.text));
  }
}

TEST(ovnCAlarm, FactoryDefaults) {
  // The factory hands over a raw pointer that the caller must delete, hence the unique_ptr.
  std::unique_ptr<ovnCAlarm> distance(ovnCAlarmFactory(OVN_ALARM_DISTANCE));
  // The cast to the concrete class fails if the factory builds another kind, which comparing type
  // numbers alone would not show.
  auto* d = dynamic_cast<ovnCDistanceAlarm*>(distance.get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_nThreshold, 182);
  EXPECT_EQ(d->GetMode(), 1);
  EXPECT_TRUE(d->GetText().empty());
  std::unique_ptr<ovnCAlarm> speed(ovnCAlarmFactory(OVN_ALARM_SPEED));
  EXPECT_EQ(speed->GetText(), u"Vehicle speed exceeds 136 mph");
  std::unique_ptr<ovnCAlarm> offCourse(ovnCAlarmFactory(OVN_ALARM_OFFCOURSE));
  EXPECT_EQ(static_cast<ovnCOffCourseAlarm*>(offCourse.get())->m_nThreshold, 300);
  std::unique_ptr<ovnCAlarm> area(ovnCAlarmFactory(OVN_ALARM_AREA));
  EXPECT_EQ(area->GetType(), OVN_ALARM_AREA);
  for (uint32_t type : {0u, 5u, 7u, 8u, 10u, 31u}) EXPECT_EQ(ovnCAlarmFactory(type), nullptr);
}

TEST(ovnCAlarm, CopyFromOnlyWithinAKind) {
  ovnCDistanceAlarm distance(kxPosition_t(1, 2), 3, 1);
  ovnCArrivalAlarm arrival(kxPosition_t(4, 5), 6, 7);
  ovnCAreaAlarm area(1, 2, 3, 4, 1);
  ovnCSpeedAlarm speed(9, 1);
  ovnCFixAlarm fix(2, 1);
  ovnCOffCourseAlarm offCourse(5, 1);
  ovnCRiseSetAlarm riseSet(1, 2);
  // One alarm of each of seven kinds makes 7 x 6 = 42 ordered pairs, and every one must be
  // refused. Both directions count, because each target does its own check.
  std::vector<ovnCAlarm*> all = {&distance, &arrival, &area, &speed, &fix, &offCourse, &riseSet};
  for (ovnCAlarm* to : all) {
    for (ovnCAlarm* from : all) {
      if (to == from) continue;
      SCOPED_TRACE(std::to_string(to->GetType()) + " <- " + std::to_string(from->GetType()));
      EXPECT_EQ(to->CopyFrom(*from), -1);
    }
  }
  EXPECT_EQ(distance.m_Position, kxPosition_t(1, 2));  // the arrival did not leak in
  EXPECT_EQ(distance.m_nThreshold, 3);

  // Every value differs from the target's, so a member left out of the copy would show.
  ovnCArrivalAlarm other(kxPosition_t(40, 50), 60, 70);
  ASSERT_EQ(arrival.CopyFrom(other), 0);
  EXPECT_EQ(arrival.m_Position, kxPosition_t(40, 50));
  EXPECT_EQ(arrival.m_nLeadTime, 70);
  // The source has mode 1 and the target mode 2, so the last check can tell a copy of parameters
  // from a copy of the whole alarm.
  ovnCRiseSetAlarm set(OVN_RISESET_MOONSET, 1);
  set.m_dLongitude = 1.5;
  set.m_dLatitude = -2.5;
  set.m_nOffset = 600;
  set.m_nWindow = 30;
  ASSERT_EQ(riseSet.CopyFrom(set), 0);
  EXPECT_EQ(riseSet.m_nVariant, OVN_RISESET_MOONSET);
  EXPECT_EQ(riseSet.m_nWindow, 30);
  EXPECT_EQ(riseSet.m_dLatitude, -2.5);
  EXPECT_EQ(riseSet.GetMode(), 2);  // parameters only
}

TEST(ovnCAlarm, DuplicateCopiesIdentityNotState) {
  ovnCRiseSetAlarm alarm(OVN_RISESET_SUNSET, 2);
  alarm.m_nOffset = 900;
  alarm.SetName(u"SunSet");
  alarm.SetText(u"before sunset");
  alarm.SetAlarmID(12);
  alarm.SetEnabled(0);
  alarm.OnEvent(Event(OVN_ALARM_EVENT_FIX, 1));
  // Unlike CopyFrom, this also carries over mode, enabled flag, name, text and ID.
  std::unique_ptr<ovnCAlarm> copy(alarm.Duplicate());
  auto* c = dynamic_cast<ovnCRiseSetAlarm*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_nOffset, 900);
  EXPECT_EQ(c->m_nVariant, OVN_RISESET_SUNSET);
  EXPECT_EQ(c->GetMode(), 2);
  EXPECT_EQ(c->IsEnabled(), 0);
  EXPECT_EQ(c->GetName(), u"SunSet");
  EXPECT_EQ(c->GetText(), u"before sunset");
  EXPECT_EQ(c->GetAlarmID(), 12u);
  EXPECT_EQ(c->IsPrimed(), 0);
}

TEST(ovnCAlarmList, IdsFiltersAndTestsOfEveryAlarm) {
  ovnCAlarmList list;
  uint32_t id = 0;
  EXPECT_EQ(list.Add(nullptr, &id), -1);
  // Created with new because the list takes over what it accepts. The pointers kept here may be
  // used only while the list still holds the alarm, so fix is not touched after Remove(2).
  auto* speed = new ovnCSpeedAlarm(1, 1);
  auto* fix = new ovnCFixAlarm(0, 1);
  auto* area = new ovnCAreaAlarm(0, 100, 100, 0, 1);
  ASSERT_EQ(list.Add(speed, &id), 0);
  EXPECT_EQ(id, 1u);
  ASSERT_EQ(list.Add(fix, &id), 0);
  ASSERT_EQ(list.Add(area, &id), 0);
  EXPECT_EQ(area->GetAlarmID(), 3u);
  // Lives on the stack, which works only because Add refuses an alarm that already has an ID and
  // does not take it over.
  ovnCSpeedAlarm numbered(1, 1);
  numbered.SetAlarmID(9);
  EXPECT_EQ(list.Add(&numbered, &id), -1);  // refused, still the caller's

  // Every alarm is tested, also after one raised.
  EXPECT_EQ(list.OnPVTAll(Fix(5.0, 5.0, 0.0f, 0)), 0);
  // The fix before primed all three with false. This one makes each true at once: speed 2 is above
  // 1, fix state 1 above 0, and 50 units lies inside 0 to 100. The result is 1, not a count of the
  // raised alarms.
  EXPECT_EQ(list.OnPVTAll(Fix(0.0005, 0.0005, 2.0f, 1)), 1);
  EXPECT_EQ(speed->IsRaised() + fix->IsRaised() + area->IsRaised(), 3);
  // Disabling also clears the raised flag, so the walk below must skip ID 2.
  fix->SetEnabled(0);
  std::vector<uint32_t> raised;
  // The first argument picks by state: 1 the raised, 2 the enabled but not raised, 3 the disabled,
  // and 0 any. The second picks by type, with 0 for any. Next goes on with the filter given to
  // First.
  for (ovnCAlarm* a = list.First(1, 0); a != nullptr; a = list.Next())
    raised.push_back(a->GetAlarmID());
  EXPECT_EQ(raised, (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(list.First(3, 0), fix);
  EXPECT_EQ(list.Next(), nullptr);
  EXPECT_EQ(list.First(0, OVN_ALARM_AREA), area);
  EXPECT_EQ(list.First(2, 0), nullptr);  // the enabled ones are raised

  list.ResetStates();
  // None of the three values can be negative, so a sum of 0 means each is 0.
  EXPECT_EQ(speed->IsPrimed() + speed->IsRaised() + area->GetCurrent(), 0);
  EXPECT_EQ(list.Remove(2), 0);
  EXPECT_EQ(list.Remove(2), -1);
  EXPECT_EQ(list.Find(2), nullptr);
  // ID 2 is free again and only two alarms are left, yet numbering goes on after 3. An ID that a
  // client still remembers therefore cannot come to mean another alarm.
  auto* again = new ovnCFixAlarm(0, 1);
  ASSERT_EQ(list.Add(again, &id), 0);
  EXPECT_EQ(id, 4u);  // IDs are not reused
}

}  // namespace
