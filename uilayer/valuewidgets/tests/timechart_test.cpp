// The time chart on a screen: its axis for a table of value ranges, dates
// as the labels write them, one curve point per column however many
// samples, a single sample and none, and the cursor moved by keys.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "controlsfixture.h"
#include "ui/timechart.h"

namespace {

// Samples of 8 bytes, the value in the first word.
std::vector<uint8_t> Samples(const std::vector<int32_t>& values) {
  // The second word of each sample stays at 0xEE, so a reader taking more than the first four
  // bytes would get a different value.
  std::vector<uint8_t> out(values.size() * 8, 0xEE);
  for (size_t i = 0; i < values.size(); ++i) std::memcpy(&out[i * 8], &values[i], 4);
  return out;
}

std::vector<uint8_t> FloatSamples(const std::vector<float>& values) {
  std::vector<uint8_t> out(values.size() * 8, 0);
  for (size_t i = 0; i < values.size(); ++i) std::memcpy(&out[i * 8], &values[i], 4);
  return out;
}

struct ChartTest : ctest::KitFixture {
  CTimeChart* chart = nullptr;
  // A chart with a 100-pixel-wide plot (no labels' font: they take no room).
  void Make(const std::vector<uint8_t>& samples, int type = CTimeChart::kIntegerValues,
            const PegRect& rect = {20, 20, 119, 219}) {
    // The screen holds the chart once it is added. Make overwrites the pointer, so a test that
    // calls it again first takes the old chart off and deletes it. The id 60 is the one Reported
    // looks for.
    chart = new CTimeChart(rect, 60);
    chart->SetFonts(0, 0);
    chart->SetColour(4, 15);
    chart->SetColour(5, 7);
    chart->SetColour(6, 2);
    chart->SetColour(7, 3);
    chart->SetColour(0, 0);
    chart->SetColour(1, 8);
    screen->Add(chart);
    chart->SetValues(samples.data(), 0, type, true, static_cast<int>(samples.size() / 8));
    Run();
  }
  // The screen's signals and params run in parallel: entry i of one belongs to entry i of the
  // other. The result is the list of cursor indices the chart has sent, oldest first.
  std::vector<int> Reported() const {
    std::vector<int> out;
    for (size_t i = 0; i < screen->signals.size(); ++i)
      if (screen->signals[i] == PegSignalType(60, kPegSigForward)) out.push_back(screen->params[i]);
    return out;
  }
};

TEST_F(ChartTest, TheAxisSpansHalfTheRangeBeyondTheValuesInRoundSteps) {
  struct Case {
    std::vector<int32_t> values;
    int step, low, high;
  };
  // Half the value range is added at both ends, then the low end is cut toward zero to a step and
  // the high end raised to one. For 0 to 50 that is -25 and 75, giving -20 and 80; for -35 to -5
  // it is -50 and 10, which are steps already.
  const Case cases[] = {
      {{0, 25, 50}, 10, -20, 80},
      {{950, 1000, 1050}, 100, 900, 1100},
      {{0, 5000}, 1000, -2000, 8000},
      {{-35, -5}, 10, -50, 10},
      {{7, 7}, 10, 0, 10},  // flat: still a step high
  };
  for (const Case& c : cases) {
    Make(Samples(c.values));
    EXPECT_EQ(chart->AxisStep(), c.step) << c.values.front();
    EXPECT_EQ(chart->AxisLow(), c.low) << c.values.front();
    EXPECT_EQ(chart->AxisHigh(), c.high) << c.values.front();
    delete screen->Remove(chart);
  }
}

TEST_F(ChartTest, TimesReadAsMonthDayYearInTwentyFourOrTwelveHours) {
  Make(Samples({1, 2, 3}));
  struct Case {
    DWORD seconds;
    bool hours24;
    std::u16string text;
  };
  // Midnight and noon both read 12 on the twelve-hour clock, and 13:05 becomes 01:05 pm. The texts
  // end in a space. Keep the last row's date in step with the label check below, which finds the
  // chart still holding these times.
  const Case cases[] = {
      {0, true, u"01/01/1970 00:00 "},
      {13 * 3600 + 5 * 60, false, u"01/01/1970 01:05 pm "},
      {0, false, u"01/01/1970 12:00 am "},
      {12 * 3600, false, u"01/01/1970 12:00 pm "},
      {951782400, true, u"02/29/2000 00:00 "},
      // Month and day told apart, in both clocks.
      {1257232080, false, u"11/03/2009 07:08 am "},
      {1257232080, true, u"11/03/2009 07:08 "},
      {951868740, false, u"02/29/2000 11:59 pm "},
      {951782400, true, u"02/29/2000 00:00 "},
  };
  for (const Case& c : cases) {
    const DWORD times[3] = {c.seconds, c.seconds, c.seconds};
    chart->SetTimes(times, true, 3, c.hours24);
    EXPECT_EQ(chart->FormatTime(1), c.text);
    EXPECT_EQ(chart->FormatTime(99), c.text);  // clamped to the last sample
  }
  // The labels write the range's ends under their captions, also after a
  // rebuild.
  chart->Rebuild();
  const std::vector<std::u16string> drawn = Redrawn();
  for (const std::u16string& t :
       {std::u16string(u"START:"), std::u16string(u"END:"), std::u16string(u"02/29/2000 00:00 ")})
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), t), drawn.end())
        << std::string(t.begin(), t.end());
  // A chart that was never given times has no last sample to clamp to, so it answers with empty
  // text.
  CTimeChart none({0, 0, 9, 9}, 1);
  EXPECT_EQ(none.FormatTime(0), u"");
}

TEST_F(ChartTest, ManySamplesAverageIntoOnePointPerColumn) {
  std::vector<int32_t> few, many;
  for (int i = 0; i < 10; ++i) few.push_back(i * 10);
  for (int i = 0; i < 1000; ++i) many.push_back(i % 2 ? 100 : 0);
  Make(Samples(few));
  // Ten samples give ten points, followed by four entries that are not samples. Code walking the
  // curve has to leave those four out.
  EXPECT_EQ(chart->Curve().size(), 10u + 4);
  const PegRect plot = chart->PlotRect();
  EXPECT_EQ(chart->Curve()[0].x, plot.left);
  EXPECT_EQ(chart->Curve()[9].x, plot.right + 2);
  EXPECT_GT(chart->Curve()[0].y, chart->Curve()[9].y);  // rising values climb
  delete screen->Remove(chart);

  Make(Samples(many));
  // A plot 100 pixels wide takes about ten of the 1000 samples per column, half of them 0 and half
  // 100, hence the average of 50.
  const auto& curve = chart->Curve();
  ASSERT_LE(curve.size(), size_t(plot.Width()) + 1 + 4);
  // Alternating 0 and 100 average to 50 (the axis is 0..200).
  EXPECT_EQ(chart->AxisHigh(), 200);
  const int mid = plot.bottom - static_cast<int>(50.0f * plot.Height() / 200);
  // The bound is written as a sum because the sizes are unsigned. It stops before the last sampled
  // point and the four entries after it.
  for (size_t i = 2; i + 5 < curve.size(); ++i) {  // past the short first column
    EXPECT_EQ(curve[i].x, curve[i - 1].x + 1);
    EXPECT_NEAR(curve[i].y, mid, 2) << i;
  }
  Snap("timechart_many");
}

TEST_F(ChartTest, WholeFloatsPlotAsTheSameIntegers) {
  // Floats and integers are read apart; whole values give the same axis
  // and curve, with many samples a column or fewer than the columns.
  std::vector<int32_t> profile, few;
  for (int i = 0; i < 1000; ++i)
    profile.push_back(static_cast<int32_t>(400 * std::sin(i / 300.0) + 20 * std::sin(i / 7.0)));
  for (int i = 0; i < 40; ++i) few.push_back(i * i - 300);
  // Copies the points into pairs, which compare with == and outlive the chart they came from.
  auto points = [&] {
    std::vector<std::pair<int, int>> out;
    for (const PegPoint& p : chart->Curve()) out.emplace_back(p.x, p.y);
    return out;
  };
  for (const std::vector<int32_t>& values : {profile, few}) {
    Make(Samples(values));
    // Points and axis are saved here because the integer chart is deleted before the float one is
    // made.
    const auto asIntegers = points();
    const int low = chart->AxisLow(), high = chart->AxisHigh();
    delete screen->Remove(chart);
    Make(FloatSamples(std::vector<float>(values.begin(), values.end())), 0);
    EXPECT_EQ(points(), asIntegers) << values.size();
    EXPECT_EQ(chart->AxisLow(), low);
    EXPECT_EQ(chart->AxisHigh(), high);
    delete screen->Remove(chart);
  }
}

TEST_F(ChartTest, OneSampleIsFlatAtMidHeightAndNoneKeepsAnAxisAndReportsNothing) {
  Make(FloatSamples({12.5f}), 0);
  const PegRect plot = chart->PlotRect();
  const int mid = (plot.top + plot.bottom) / 2;
  // One sample gives four entries in all, not one plus four. The painting helper below recognises
  // the flat case by this size.
  ASSERT_EQ(chart->Curve().size(), 4u);
  EXPECT_EQ(chart->Curve().front().y, mid);
  const PegColour under = At(60, mid + 2);  // the area, in either band colour
  EXPECT_TRUE(under == PegGetColour(2) || under == PegGetColour(3)) << under;
  EXPECT_EQ(At(60, mid - 2), PegGetColour(15));  // above: the plot
  Key(kPegKeyRight);                             // nothing to move through
  EXPECT_EQ(chart->Cursor(), 1);
  delete screen->Remove(chart);

  // Both charts use id 60, so anything the first one sent would otherwise count as a report from
  // the empty one.
  screen->signals.clear();
  Make({});
  EXPECT_TRUE(chart->Curve().empty());
  EXPECT_LT(chart->AxisLow(), chart->AxisHigh());
  // The chart is made current before the key is sent, so the silence comes from having no samples
  // and not from a key that went elsewhere.
  kit.Presentation().SetCurrentThing(chart);
  Key(kPegKeyLeft);
  EXPECT_TRUE(Reported().empty());
}

TEST_F(ChartTest, KeysMoveTheReportedCursorAndStepBetweenTheRangeEnds) {
  std::vector<int32_t> values;
  for (int i = 0; i < 20; ++i) values.push_back(i);
  Make(Samples(values));
  // The cursor starts in the middle, 20 / 2 = 10, and is reported before any key is pressed.
  EXPECT_EQ(Reported(), std::vector<int>{10});
  kit.Presentation().SetCurrentThing(chart);
  Run();
  EXPECT_EQ(chart->CurrentMode(), CTimeChart::kModeCursor);
  EXPECT_EQ(At(chart->PlotRect().left + 1, chart->PlotRect().top + 1), PegGetColour(7));
  Key(kPegKeyRight);
  Key(kPegKeyRight);
  Key(kPegKeyLeft);
  EXPECT_EQ(Reported(), (std::vector<int>{10, 11, 12, 11}));
  EXPECT_EQ(screen->data.back(), 11);  // the value
  Snap("timechart_cursor");

  // Up goes from the cursor to the range's end and then to its start; Down goes back the same way.
  // Left and Right move whichever of the three is selected.
  Key(kPegKeyUp);  // to the range's end
  EXPECT_EQ(chart->CurrentMode(), CTimeChart::kModeEnd);
  EXPECT_TRUE(chart->EndLabel()->Style() & kPegStyleHighlight);
  // More presses than the range has room for, to show that the end stops. With the start at 0 it
  // must stay above 1, so it rests at 2.
  for (int i = 0; i < 20; ++i) Key(kPegKeyLeft);
  EXPECT_EQ(chart->RangeEnd(), 2);  // stops above start + 1
  Key(kPegKeyUp);
  EXPECT_EQ(chart->CurrentMode(), CTimeChart::kModeStart);
  EXPECT_FALSE(chart->EndLabel()->Style() & kPegStyleHighlight);
  // With the end at 2, a start of 1 would not be below end - 1, so the key changes nothing.
  Key(kPegKeyRight);
  EXPECT_EQ(chart->RangeStart(), 0);  // must stay below end - 1
  Key(kPegKeyDown);
  Key(kPegKeyDown);
  EXPECT_EQ(chart->CurrentMode(), CTimeChart::kModeCursor);
  // The cursor left the range: drawn, it comes back to the middle.
  Run();
  // The cursor stood at 11, outside the range 0 to 2, whose middle is 1.
  EXPECT_EQ(chart->Cursor(), 1);
  EXPECT_EQ(Reported().back(), 1);
}

// The plot as the screen's own primitives paint it: each row's runs above
// the curve in the plot colour and below it in the row's band colour, the
// grid lines, then the curve.
void PaintPlotByPrimitives(PegScreen& s, const CTimeChart& chart) {
  const PegRect p = chart.PlotRect();
  const auto& curve = chart.Curve();
  // Holds the first filled row of each column. The initial bottom + 1 lies below the plot, so a
  // column without a curve gets no area.
  std::vector<int> top(size_t(p.Width()), p.bottom + 1);
  if (curve.size() == 4) {
    std::fill(top.begin(), top.end(), curve.front().y);
  } else {
    // The size is tested first because size() - 4 would wrap round on an empty curve. Only
    // segments between sampled points are walked.
    for (size_t i = 0; curve.size() > 4 && i + 1 < curve.size() - 4; ++i) {
      const PegPoint a = curve[i], b = curve[i + 1];
      // Clamped to the plot, since the last point may lie at right + 2. Heights between two points
      // are interpolated in whole numbers: from y 10 to y 20 over three columns, the first step
      // gives 10 + 10 * 1 / 3 = 13.
      for (int x = std::max<int>(a.x, p.left); x <= std::min<int>(b.x, p.right); ++x)
        top[size_t(x - p.left)] = b.x == a.x ? b.y : a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
    }
  }
  PegBrush fill;
  fill.filled = true;
  fill.width = 0;
  // At least one row, or a plot lower than six rows would divide by zero below.
  const int band = std::max(1, p.Height() / 6);
  for (int y = p.top; y <= p.bottom; ++y) {
    const int row = y - p.top;
    // Even bands take the alternate colour only if they fit whole. At height 100 a band is 16
    // rows; rows 96 to 99 begin a seventh band that would end at 112, so they keep the other
    // colour.
    const bool alternate = (row / band) % 2 == 0 && (row / band + 1) * band <= p.Height();
    for (int x = 0; x < p.Width(); ++x) {
      fill.fill = chart.Count() == 0 || top[size_t(x)] > y ? PegGetColour(15)
                  : alternate                              ? PegGetColour(3)
                                                           : PegGetColour(2);
      s.Rectangle({static_cast<SHORT>(p.left + x), static_cast<SHORT>(y),
                   static_cast<SHORT>(p.left + x), static_cast<SHORT>(y)},
                  fill);
    }
  }
  PegBrush grid;
  grid.line = PegGetColour(8);
  // Plots narrower than eight pixels give a step of 0, and the loop's step > 0 test then keeps it
  // from running for ever.
  const int step = p.Width() / 8;
  for (int x = p.left + step; step > 0 && x < p.right; x += step)
    s.Line(x, p.top, x, p.bottom, grid);
  // Drawn last so that the curve lies over the grid. The count of size - 3 takes in the sampled
  // points and the first entry after them: 11 points for ten samples.
  PegBrush line;
  line.line = PegGetColour(0);
  if (curve.size() > 4) s.PolyLine(curve.data(), static_cast<int>(curve.size()) - 3, line);
}

TEST_F(ChartTest, ThePlotIsPaintedAsTheScreensPrimitivesPaintIt) {
  std::vector<int32_t> profile, steep, steps;
  for (int i = 0; i < 1000; ++i)
    profile.push_back(static_cast<int32_t>(400 * std::sin(i / 300.0) + 20 * std::sin(i / 7.0)));
  // Drops back to 0 at every third sample (0, 40, 80, 0, 160, 200, 0), so neighbouring points lie
  // far apart in height; the next set has flat runs of ten with jumps between.
  for (int i = 0; i < 12; ++i) steep.push_back(i % 3 == 0 ? 0 : i * 40);
  for (int i = 0; i < 40; ++i) steps.push_back(i / 10 * 100);
  struct Case {
    const char* name;
    std::vector<int32_t> values;
    PegRect rect;
  };
  const Case cases[] = {
      {"profile", profile, {20, 20, 119, 219}},
      {"steep", steep, {0, 30, 239, 130}},
      {"steps", steps, {20, 20, 119, 219}},
      {"past the screen's edge", profile, {150, 200, 349, 399}},
      {"one", {5}, {20, 20, 119, 219}},
      {"none", {}, {20, 20, 119, 219}},
  };
  for (const Case& c : cases) {
    Make(Samples(c.values), CTimeChart::kIntegerValues, c.rect);
    const PegRect p = chart->PlotRect();
    auto pixels = [&] {
      std::vector<PegColour> out;
      for (int y = p.top; y <= p.bottom; ++y)
        for (int x = p.left; x <= p.right; ++x) out.push_back(At(x, y));
      return out;
    };
    // Read before the helper runs, because it paints over the same pixels.
    const std::vector<PegColour> drawn = pixels();
    PegScreen& s = kit.Screen();
    s.BeginDraw(chart);
    s.BeginDraw(chart, p);
    PaintPlotByPrimitives(s, *chart);
    s.EndDraw();
    s.EndDraw();
    const std::vector<PegColour> expected = pixels();
    // Mismatches are counted, so a failing case reports one number and its name instead of a line
    // for each pixel.
    size_t wrong = 0;
    for (size_t i = 0; i < drawn.size(); ++i) wrong += drawn[i] != expected[i];
    EXPECT_EQ(wrong, 0u) << c.name;
    delete screen->Remove(chart);
  }
}

}  // namespace
