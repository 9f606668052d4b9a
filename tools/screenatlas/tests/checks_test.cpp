// The atlas's checks over journals written here: each class of finding
// from the smallest screen that shows it, and the exceptions table.
#include <gtest/gtest.h>

#include <algorithm>

#include "atlas.h"

namespace {

using namespace atlas;

// A screen "W#5" holding the lines given (thing/text/drawn/image lines).
std::string Screen(const std::string& lines) {
  // W#5 is the screen the checks judge, and its own line gives the 240 by 320 frame, with edges
  // counted inclusively (0 to 239, 0 to 319). Corner#99 is a small child in the last four pixels
  // each way: without a control of its own the screen would be reported as screen-empty, and cases
  // that add just an image or string line would get that finding as well.
  return "screen W#5\nscreen Map#23\nthing 0 0 239 319\tW#5\t-\tshown\n"
         "thing 236 316 239 319\tCorner#99\tW#5\tshown\n" +
         lines;
}

// Runs one journal through the parser and the checks. The argument before is the journal of what
// lies underneath, empty unless a test gives one; 77 is the one image number passed as a
// placeholder, which the image case relies on.
std::vector<Finding> Findings(const std::string& raw, const std::string& before = "") {
  std::vector<Finding> out;
  Check(ParseJournal(raw), ParseJournal(before), "app-5", {77}, out);
  return out;
}

// Keeps order and repeats, so a comparison with an expected list also fails on a finding reported
// twice or in another order.
std::vector<std::string> Kinds(const std::vector<Finding>& f) {
  std::vector<std::string> out;
  for (const Finding& x : f) out.push_back(x.kind);
  return out;
}

// Each case goes through Screen and Findings by itself, so no case sees another's lines. Many
// cases come in pairs, one just over a limit and one just within it; a changed tolerance should
// show up in one of the two.
TEST(AtlasChecks, EachClassOfFindingFromAScreenThatShowsIt) {
  struct Case {
    const char* what;
    std::string lines;
    // The complete list expected, in order; an empty list means the screen must give no finding at
    // all.
    std::vector<std::string> kinds;
  };
  // The control most text cases write into: 10 to 99 across and 10 to 29 down, edges included.
  const std::string label = "thing 10 10 99 29\tL#1\tW#5\tshown\n";
  // In these cases a text line holds the rectangle left visible, and a drawn line the full
  // rectangle followed by the control's. RISES is visible to 99 but drawn to 120, 21 pixels past
  // the control's edge at 99, so it is text-outside. LAT drawn down to 25 but visible to 20 stays
  // within the control's 29, so something else cut it and it is text-clipped. A single pixel over,
  // such as a top of 9 against 10 or a bottom of 75 against 74, is let pass. Siblings that meet in
  // the one column x = 100 do not overlap.
  const std::vector<Case> cases = {
      {"a text inside its control",
       label + "text 12 12 50 25\tL#1\tLAT\n"
               "drawn 12 12 50 25\t10 10 99 29\tL#1\t\tLAT\n",
       {}},
      {"a text past its control's right edge",
       label + "text 60 12 99 25\tL#1\tRISES\n"
               "drawn 60 12 120 25\t10 10 99 29\tL#1\t\tRISES\n",
       {"text-outside"}},
      {"a text cut by a holder",
       label + "text 12 12 50 20\tL#1\tLAT\n"
               "drawn 12 12 50 25\t10 10 99 29\tL#1\t\tLAT\n",
       {"text-clipped"}},
      {"two texts on each other",
       label + "thing 10 30 99 49\tL#2\tW#5\tshown\n"
               "text 12 12 50 25\tL#1\tLAT\ndrawn 12 12 50 25\t10 10 99 29\tL#1\t\tLAT\n"
               "text 40 14 90 27\tL#1\t47.5\ndrawn 40 14 90 27\t10 10 99 29\tL#1\t\t47.5\n",
       {"text-overprint"}},
      {"a pixel of the font's leading past the control is no fault",
       label + "text 12 9 50 25\tL#1\tGO\ndrawn 12 9 50 25\t10 10 99 29\tL#1\t\tGO\n",
       {}},
      {"a blank on a text leaves no ink",
       label + "text 12 12 50 25\tL#1\tLAT\ndrawn 12 12 50 25\t10 10 99 29\tL#1\t\tLAT\n"
               "text 40 12 44 25\tL#1\t \ndrawn 40 12 44 25\t10 10 99 29\tL#1\t\t \n",
       {}},
      {"a text drawn round itself as its outline is one",
       label + "text 12 12 50 25\tL#1\tLAT\ndrawn 12 12 50 25\t10 10 99 29\tL#1\t\tLAT\n"
               "text 13 13 51 26\tL#1\tLAT\ndrawn 13 13 51 26\t10 10 99 29\tL#1\t\tLAT\n",
       {}},
      {"the same text drawn twice in its place is one",
       label + "text 12 12 50 25\tL#1\tLAT\ndrawn 12 12 50 25\t10 10 99 29\tL#1\t\tLAT\n"
               "text 12 12 50 25\tL#1\tLAT\ndrawn 12 12 50 25\t10 10 99 29\tL#1\t\tLAT\n",
       {}},
      {"a glyph the font lacks",
       label + "text 12 12 50 25\tL#1\t12\xC2\xAE\n"
               "drawn 12 12 50 25\t10 10 99 29\tL#1\tU+00AE\t12\xC2\xAE\n",
       {"glyph-missing", "degree-registered"}},
      {"a heading written with the registered sign",
       label + "text 12 12 50 25\tL#1\t359 \xC2\xAE\n"
               "drawn 12 12 50 25\t10 10 99 29\tL#1\t\t359 \xC2\xAE\n",
       {"degree-registered"}},
      {"the registered sign after a name, and a heading's degree sign, are no fault",
       label + "text 12 12 50 25\tL#1\tTrekmoor\xC2\xAE\n"
               "drawn 12 12 50 25\t10 10 99 29\tL#1\t\tTrekmoor\xC2\xAE\n"
               "text 60 12 90 25\tL#1\t359\xC2\xB0\n"
               "drawn 60 12 90 25\t10 10 99 29\tL#1\t\t359\xC2\xB0\n",
       {}},
      {"a control past the screen's foot",
       "thing 0 300 239 340\tB#9\tW#5\tshown\n",
       {"control-offscreen"}},
      {"a hidden control past the foot is not seen", "thing 0 300 239 340\tB#9\tW#5\thidden\n", {}},
      {"siblings partly on each other",
       "thing 0 0 100 50\tA#1\tW#5\tshown\nthing 50 20 150 80\tB#2\tW#5\tshown\n",
       {"control-overlap"}},
      {"neighbours sharing their edge pixels",
       "thing 0 0 100 50\tA#1\tW#5\tshown\nthing 100 0 200 50\tB#2\tW#5\tshown\n",
       {}},
      {"a control inside its sibling (a picture under buttons) is no overlap",
       "thing 0 0 200 200\tA#1\tW#5\tshown\nthing 50 20 150 80\tB#2\tW#5\tshown\n",
       {}},
      {"an image the pack lacks and a placeholder",
       "image 12 missing\nimage 77 found\n",
       {"image-missing", "image-placeholder"}},
      {"a text id no table holds", "string 864 missing\n", {"text-missing"}},
      {"a value beside its field's picture, inside the control",
       "thing 3 3 235 74\tF#1\tW#5\tshown\nbox 3 3 121 42\tF#1\n"
       "text 8 5 40 17\tF#1\tLAT\ndrawn 8 5 40 17\t3 3 235 74\tF#1\t\tLAT\n"
       "text 132 55 230 71\tF#1\t47.0\ndrawn 132 55 230 71\t3 3 235 74\tF#1\t\t47.0\n",
       {"text-outside-field"}},
      {"a caption and a value inside the field, its blank rows past the foot",
       "thing 3 3 235 74\tF#1\tW#5\tshown\nbox 3 3 234 73\tF#1\n"
       "text 8 5 40 17\tF#1\tLAT\ndrawn 8 5 40 17\t3 3 235 74\tF#1\t\tLAT\n"
       "text 132 58 230 74\tF#1\t47.0\ndrawn 132 58 230 75\t3 3 235 74\tF#1\t\t47.0\n",
       {}},
      {"a field's box belongs to its own control only",
       "thing 3 3 235 74\tF#1\tW#5\tshown\nbox 3 3 121 42\tF#1\n"
       "thing 3 80 235 150\tF#1\tW#5\tshown\n"
       "text 132 130 230 146\tF#1\t47.0\ndrawn 132 130 230 146\t3 80 235 150\tF#1\t\t47.0\n",
       {}},
      {"a data field's number with no unit",
       "thing 0 0 100 40\tCDataField#4\tW#5\tshown\n"
       "text 2 2 90 14\tCDataField#4\tELEVATION\ndrawn 2 2 90 14\t0 0 100 40\tCDataField#4\t\t"
       "ELEVATION\ntext 2 20 40 34\tCDataField#4\t1234\ndrawn 2 20 40 34\t0 0 100 40\t"
       "CDataField#4\t\t1234\n",
       {"field-no-unit"}},
      {"a data field's number with its unit",
       "thing 0 0 100 40\tCDataField#4\tW#5\tshown\n"
       "text 2 20 40 34\tCDataField#4\t1234\ndrawn 2 20 40 34\t0 0 100 40\tCDataField#4\t\t1234\n"
       "text 50 20 60 34\tCDataField#4\tft\ndrawn 50 20 60 34\t0 0 100 40\tCDataField#4\t\tft\n",
       {}},
      {"texts of the screen under it are not its own",
       "text 12 12 50 25\tM#1\tLAT\ndrawn 12 12 90 25\t10 10 20 20\tM#1\t\tLAT\n",
       {}},
  };
  for (const Case& c : cases) {
    // Adds the case's description to a failure message; the comparison below does not end the
    // test, so the remaining cases still run.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Kinds(Findings(Screen(c.lines))), c.kinds);
  }
}

// Other#1 is shown but its parent is Map#23, so it must not count as a control of W#5. What is
// left is the screen's own line, which is not enough to make it non-empty.
TEST(AtlasChecks, AScreenWithoutControlsIsEmpty) {
  EXPECT_EQ(Kinds(Findings("screen W#5\nthing 0 0 239 319\tW#5\t-\tshown\n"
                           "thing 0 0 9 9\tOther#1\tMap#23\tshown\n")),
            (std::vector<std::string>{"screen-empty"}));
}

TEST(AtlasChecks, ImagesOfTheScreensUnderneathAreNotTheScreens) {
  // The same image line with nothing underneath gives image-missing in the table above; here it
  // stands in both journals, so it is put down to the screen underneath.
  EXPECT_TRUE(Findings(Screen("image 12 missing\n"), Screen("image 12 missing\n")).empty());
}

// With the screen's shot: letters are seen by the greys under them, so a
// white text on a light face, or one in the colour of its ground, is faint
// and a dark text on that face is not.
TEST(AtlasChecks, ATextInTheGreysOfItsGroundIsFaint) {
  Picture shot;
  shot.width = 240;
  shot.height = 320;
  // Three bytes a pixel in rows without padding, all black to begin with.
  shot.rgb.assign(240 * 320 * 3, 0);
  // Fills a rectangle with both end edges included, as the journal's rectangles are. It does no
  // clipping, so callers must stay within 240 by 320.
  auto paint = [&](int left, int top, int right, int bottom, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) {
        // For x = 24, y = 16 the offset is (16 * 240 + 24) * 3 = 11592.
        uint8_t* p = &shot.rgb[(static_cast<size_t>(y) * 240 + x) * 3];
        p[0] = r, p[1] = g, p[2] = b;
      }
  };
  // Grounds are painted before their letters, since a later call overwrites an earlier one. Taking
  // the plain mean of the channels, white letters are about 26 from the light face and black ones
  // about 49 from the dark page, while the dark letters on the light face are about 213 away.
  paint(10, 10, 99, 29, 226, 228, 232);  // the light face
  paint(24, 16, 36, 22, 255, 255, 255);  // white letters on it
  paint(64, 16, 76, 22, 16, 16, 16);     // black letters on it
  paint(10, 40, 99, 59, 33, 48, 66);     // a dark page
  paint(24, 46, 36, 52, 0, 0, 0);        // black letters on it
  // Each text rectangle is larger than its painted letters (20 to 40 across against 24 to 36), so
  // it takes in both ink and ground.
  const std::string lines =
      "thing 10 10 99 29\tB#1\tW#5\tshown\nthing 10 40 99 59\tP#2\tW#5\tshown\n"
      "text 20 14 40 24\tB#1\tHiking\ndrawn 20 14 40 24\t10 10 99 29\tB#1\t\tHiking\n"
      "text 60 14 80 24\tB#1\tMarine\ndrawn 60 14 80 24\t10 10 99 29\tB#1\t\tMarine\n"
      "text 20 44 40 54\tP#2\tRISES\ndrawn 20 44 40 54\t10 40 99 59\tP#2\t\tRISES\n";
  std::vector<Finding> out;
  Check(ParseJournal(Screen(lines)), ParseJournal(""), "app-32", {}, out, &shot);
  std::vector<std::string> faint;
  // Just the faint findings are compared, by subject, so this test does not depend on what the
  // other checks say about the same journal.
  for (const Finding& f : out)
    if (f.kind == "text-faint") faint.push_back(f.subject);
  EXPECT_EQ(faint, (std::vector<std::string>{"B#1 \"Hiking\"", "P#2 \"RISES\""}));
  // The vector is used again; findings left from the run with a picture could make the check below
  // fail.
  out.clear();
  // Same journal, but the picture argument is left out.
  Check(ParseJournal(Screen(lines)), ParseJournal(""), "app-32", {}, out);
  EXPECT_TRUE(std::none_of(out.begin(), out.end(), [](const Finding& f) {
    return f.kind == "text-faint";
  })) << "no shot, no judgement of the greys";
}

// Screen 4 is reached by a flow from 1, 25 by a flow from 4, and 23 by the hot key. Nothing leads
// to 54, so it is the one finding, yet it still has to be opened because it has a layout. Screen 1
// appears just as a row's source and is not in the list to open.
TEST(AtlasChecks, TablesGiveUnreachedScreensAndEveryScreenToOpen) {
  const AppTables t = ParseTables(
      "layout 23\nlayout 4\nlayout 25\nlayout 54\nflow 1 5 4 2\nflow 4 3 25 2\nflow 4 9 26 3\n"
      "hotkey 0 23\noverride 31 23 40\n");
  const std::vector<Finding> f = CheckTables(t);
  // Stops the test here if the count is wrong, because f[0] is read next.
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].where, "app-54");
  // Kind 3 leads nowhere; 40 is an override's target without a layout.
  EXPECT_EQ(ScreensToOpen(t), (std::vector<int>{4, 23, 25, 40, 54}));
}

TEST(AtlasChecks, ExceptionsNeedAReasonAndMatchByKindWhereAndPartOfTheSubject) {
  const std::vector<Exception> table = ParseExceptions(
      "# comment\n"
      "image-placeholder * * -- artwork not drawn yet\n"
      "text-clipped app-5 CListRow -- a scrolled row\n"
      "text-outside app-5 L#1\n");  // no reason: not an exception
  // Of the four lines, the comment and the row without a reason are dropped.
  ASSERT_EQ(table.size(), 2u);
  // A star matches whatever place or subject the finding has.
  EXPECT_NE(Excepted({"image-placeholder", "shell-39", "77", ""}, table), nullptr);
  // CListRow is found within the longer subject CListRowItem#3 "x"; the next check changes the
  // place alone, to app-6, and the match is lost.
  EXPECT_NE(Excepted({"text-clipped", "app-5", "CListRowItem#3 \"x\"", ""}, table), nullptr);
  EXPECT_EQ(Excepted({"text-clipped", "app-6", "CListRowItem#3 \"x\"", ""}, table), nullptr);
  EXPECT_EQ(Excepted({"text-outside", "app-5", "L#1", ""}, table), nullptr);
  const Report r =
      Judge({{"image-placeholder", "app-5", "77", "box"}, {"text-outside", "app-5", "L#1", "past"}},
            table);
  // The placeholder is covered by the starred row and the text-outside finding by none, so one
  // remains. The count line still includes the excepted finding in its total.
  EXPECT_EQ(r.unexcepted, 1);
  EXPECT_NE(r.text.find("count image-placeholder 1 (excepted 1)"), std::string::npos) << r.text;
  EXPECT_NE(r.text.find("FINDING text-outside app-5 L#1"), std::string::npos) << r.text;
}

TEST(AtlasChecks, ShellScreensAndPlaceholdersFromTheirTexts) {
  // Indented lines and trailing comments are passed over, and the numbers keep the order of the
  // text.
  EXPECT_EQ(ShellScreens("# x\nscreen 16\n  frame 0 0 1 1\nscreen 39\nscreen 65   # box\n"),
            (std::vector<int>{16, 39, 65}));
  // Image 32, drawn as a box, counts as a placeholder; image 435, a fill, does not.
  EXPECT_EQ(Placeholders("image 435 240 297 fill #1C3048\nimage 32 16 16 box #C0C0C0\n"),
            (std::set<int>{32}));
}

// The tables program's class lines: a class no layout makes, one only an
// unreached screen makes, and ones the map or a flow target makes.
TEST(AtlasChecks, EveryClassTheLayoutsMayNameIsMadeByAReachedScreen) {
  // Screen 40 is the target of the flow from 23, and nothing leads to 81. Tag 41 is made by both
  // 81 and 40, and one reached screen is enough to clear it. Control 3186 is made by 81 alone, and
  // widget 13 by no screen.
  const AppTables t = ParseTables(
      "layout 23\nlayout 40\nlayout 81\n"
      "flow 23 1 40 2\n"
      "known tag 5\nknown widget 47\nknown widget 13\nknown control 3186\nknown keyboard 5\n"
      "known tag 41\n"
      "makes 23 tag 5\nmakes 40 widget 47\nmakes 40 keyboard 5\nmakes 81 control 3186\n"
      "makes 81 tag 41\nmakes 40 tag 41\n");
  ASSERT_EQ(t.known.size(), 6u);
  ASSERT_EQ(t.makes.size(), 6u);
  const std::vector<Finding> f = CheckLayoutClasses(t);
  // The order matters to the checks below: the unreached control comes first although its known
  // line follows that of widget 13.
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].kind, "widget-unreached");
  EXPECT_EQ(f[0].subject, "[control 3186]");
  // The detail has to name the screen that would make the class, so a reader knows which one to
  // reach.
  EXPECT_NE(f[0].detail.find("81"), std::string::npos);
  EXPECT_EQ(f[1].kind, "widget-unmade");
  EXPECT_EQ(f[1].subject, "[widget 13]");
  // "[widget 1]" does not except "[widget 13]": the brackets end a subject.
  const std::vector<Exception> table = ParseExceptions(
      "widget-unmade tables [widget 1] -- not this one\n"
      "widget-unmade tables [widget 13] -- no screen has it\n");
  // Must hold before the next line reads the reason through the returned pointer.
  ASSERT_NE(Excepted(f[1], table), nullptr);
  EXPECT_EQ(Excepted(f[1], table)->reason, "no screen has it");
  // Both rows are for widget-unmade, so a widget-unreached finding matches neither.
  EXPECT_EQ(Excepted(f[0], table), nullptr);
}

}  // namespace
