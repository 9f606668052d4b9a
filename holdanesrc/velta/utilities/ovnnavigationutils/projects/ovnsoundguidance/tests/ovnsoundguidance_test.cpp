// Phrases of the sound guidance: maneuver words, distances in each
// language and unit, alert and stop sounds, and the refused inputs.
#include "soundguidance/ovnsoundguidance.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One input item in short form: Say copies kind, detail and number into m_nKind, m_nDetail and
// m_nValue, so {18, 0, 3} is the third exit of a roundabout.
struct Item {
  int32_t kind, detail, number;
};

// The cases fill this by position and leave the rest at 0, so the member order is part of the test
// data: {0, 0, 0, 1} sets the region, {0, 0, 0, 0, 1} the tone and a sixth value the mode.
// Reordering the members would silently change what the cases test.
struct Voice {
  int32_t unit = 0, unitOption = 0, language = 0, region = 0, tone = 0, mode = 0;
};

// Copies the current phrase out and keeps only the sound IDs, so a whole phrase compares with one
// vector. The voice and third fields are dropped here; the last test reads them itself.
std::vector<uint32_t> Sounds(ovnCSoundGuidance& guidance) {
  ovnCSoundPhrase phrase;
  EXPECT_EQ(guidance.GetGuidancePhrase(&phrase), 0);
  std::vector<uint32_t> out;
  for (uint16_t i = 0; i < phrase.GetCount(); ++i) out.push_back(phrase.GetSoundID(i).m_nSound);
  return out;
}

// Builds the phrase for one input; its result in *rc.
std::vector<uint32_t> Say(const Voice& s, int32_t type, int32_t distance, std::vector<Item> items,
                          int32_t* rc = nullptr) {
  // Each call builds its own guidance object, so no setting or phrase carries over from one case
  // to the next.
  ovnSoundGuidanceSettings_t settings;
  settings.unit = s.unit;
  settings.unitOption = s.unitOption;
  settings.region = s.region;
  settings.tone = s.tone;
  settings.language = s.language;
  ovnCSoundGuidance guidance(&settings);
  // The mode is not part of the settings structure and has to be set on the object before the
  // phrase is built.
  guidance.SetModeSetting(s.mode);
  ovnSoundGuidanceInput_t input;
  input.m_nType = type;
  input.m_nDistance = distance;
  input.m_nCount = static_cast<int16_t>(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    input.m_Items[i].m_nKind = items[i].kind;
    input.m_Items[i].m_nDetail = items[i].detail;
    input.m_Items[i].m_nValue = items[i].number;
  }
  ovnSoundInputHolder_t holder(input);
  const int32_t result = guidance.SetNextSoundManeuver(&holder);
  if (rc != nullptr) *rc = result;
  // The phrase is read even after a refused input, which lets callers check that a refusal leaves
  // it empty.
  return Sounds(guidance);
}

typedef std::vector<uint32_t> P;

}  // namespace

// Distances go in as metres. In miles, 1000 / 1609 = 0.62 gives "0.6": 16454 for the point, 16432
// for the six, 16464 for the unit. The tables place the maneuver differently: language 0 puts its
// sound first (16530), languages 2 and 3 open with 16659 and end with the maneuver. 1529 m is 80 m
// short of a mile and still has to come out as 1.0, with the singular unit 16566 in place of
// 16464.
TEST(SoundGuidance, DistancesInEachLanguageAndUnit) {
  struct Case {
    const char* what;
    Voice setup;
    int32_t distance;
    Item item;
    P phrase;
  } cases[] = {
      {"statute 0.6 mi", {0, 0, 0}, 1000, {10, 5, 0}, {16588, 16454, 16432, 16464}},
      {"metric 0.4 km", {1, 0, 0}, 450, {7, 1, 0}, {16530, 16454, 16430, 16463}},
      {"metric 1.5 km, language 3",
       {1, 0, 3},
       1500,
       {7, 1, 0},
       {16659, 16427, 16454, 16431, 16463, 16459}},
      {"metric 500 m, language 2", {1, 0, 2}, 550, {10, 6, 0}, {16659, 16856, 16882, 16587}},
      {"1.0 mi is one mile", {0, 0, 0}, 1529, {7, 1, 0}, {16530, 16427, 16566}},
      {"1.0 km, language 2", {1, 0, 2}, 1000, {7, 1, 0}, {16659, 16779, 16567, 16459}},
      {"328 ft with unit option 2",
       {0, 2, 0},
       100,
       {7, 2, 0},
       {16527, 16429, 16523, 16446, 16434, 16965}},
      {"11 km in whole kilometres", {1, 0, 0}, 11000, {7, 3, 0}, {16529, 16437, 16463}},
      {"unit text left out (option 1)", {1, 1, 0}, 450, {7, 1, 0}, {16530, 16454, 16430, 16463}},
      {"roundabout exit ordinal",
       {0, 0, 0},
       1000,
       {18, 0, 3},
       {16462, 16609, 16536, 16659, 16454, 16432, 16464}},
      {"regional motorway exit row",
       {0, 0, 0, 1},
       1000,
       {14, 7, 0},
       {16745, 16659, 16454, 16432, 16464}},
      {"kind 9 in mode 1: one sound", {0, 0, 0, 0, 0, 1}, 1000, {9, 0, 0}, {16960}},
      {"no row: empty", {0, 0, 0}, 1000, {10, 7, 0}, {}},
  };
  for (const Case& c : cases) {
    // Starts at a value that is neither success nor refusal. The "no row" case must also return 0:
    // an input without a phrase is accepted, unlike the refused kinds, which return -1.
    int32_t rc = -9;
    EXPECT_EQ(Say(c.setup, 1, c.distance, {c.item}, &rc), c.phrase) << c.what;
    EXPECT_EQ(rc, 0) << c.what;
  }
}

TEST(SoundGuidance, TemplateTableOfEveryLanguage) {
  // 1.5 km to a right turn (row 6) and to the third exit of a roundabout
  // (row 14), metric, in languages 0..11 with region 0 and 1.
  const P a6{16530, 16427, 16454, 16431, 16463};
  // Tables B, C and D share this turn phrase and differ only in the roundabout row; E differs from
  // B only in the last sound of the turn, 16458 instead of 16459. That is why both rows are needed
  // to tell the tables apart.
  const P b6{16659, 16427, 16454, 16431, 16463, 16459};
  const P e6{16659, 16427, 16454, 16431, 16463, 16458};
  const P a14{16462, 16609, 16536, 16659, 16427, 16454, 16431, 16463};
  const P b14{16659, 16427, 16454, 16431, 16463, 16462, 16609, 16536};
  const P c14{16659, 16427, 16454, 16431, 16463, 16609, 16536};
  const P d14{16659, 16427, 16454, 16431, 16463, 16609, 16536, 16462};
  for (int32_t region : {0, 1}) {
    for (int32_t language = 0; language < 12; ++language) {
      // Languages 0 to 6 have a fixed table; from 7 on the region decides, B for region 1 and A
      // otherwise. Language 9 is thus expected to give A in region 0 and B in region 1, while
      // language 2 gives B in both.
      const bool other = language >= 7;
      const char table = language == 0          ? 'A'
                         : language == 3        ? 'C'
                         : language == 4        ? 'D'
                         : language == 6        ? 'E'
                         : other && region != 1 ? 'A'
                                                : 'B';
      const Voice v{1, 0, language, region};
      const P turn = Say(v, 1, 1500, {{7, 1, 0}});
      const P roundabout = Say(v, 1, 1500, {{18, 0, 3}});
      const P& wantTurn = table == 'A' ? a6 : table == 'E' ? e6 : b6;
      const P& wantRound = table == 'A' ? a14 : table == 'C' ? c14 : table == 'D' ? d14 : b14;
      EXPECT_EQ(turn, wantTurn) << language << "/" << region;
      EXPECT_EQ(roundabout, wantRound) << language << "/" << region;
    }
  }
}

// Language 0 builds 2345 from parts: two (16428), thousand (16522), three (16429), hundred
// (16523), forty (16448), five (16431). Language 2 has single sounds for three hundred (16854) and
// forty-five (16802). The distance is 80 m below 2345 miles, so the case also checks that it
// rounds up to the full number.
TEST(SoundGuidance, NumberWords) {
  // 2345 mi, language 0 and 2 (table A row 1 / table B row 1).
  EXPECT_EQ(Say({0, 0, 0}, 1, 2345 * 1609 - 80, {{10, 6, 0}}),
            (P{16587, 16428, 16522, 16429, 16523, 16448, 16431, 16464}));
  EXPECT_EQ(Say({0, 0, 2}, 1, 2345 * 1609 - 80, {{10, 6, 0}}),
            (P{16659, 16428, 16522, 16854, 16802, 16464, 16587}));
  // 1 m: "one" in language 0, the single word 16779 elsewhere.
  EXPECT_EQ(Say({1, 2, 0}, 1, 1, {{10, 6, 0}}), (P{16587, 16427, 16882}));
  EXPECT_EQ(Say({1, 2, 2}, 1, 1, {{10, 6, 0}}), (P{16659, 16779, 16882, 16587}));
  // 0.5: language 0 says "point five", others "zero point five".
  EXPECT_EQ(Say({1, 0, 0}, 1, 550, {{10, 6, 0}}), (P{16587, 16454, 16431, 16463}));
  // 725 m is 0.45 mi and is spoken as 0.5, whereas 550 m above stays at 0.5 km: miles round up
  // here, kilometres do not.
  EXPECT_EQ(Say({0, 0, 2}, 1, 725, {{10, 6, 0}}), (P{16659, 16426, 16454, 16431, 16464, 16587}));
  // Nothing to count: no number sounds (0.0 mi).
  EXPECT_EQ(Say({0, 0, 0}, 1, 10, {{10, 6, 0}}), (P{16587, 16464}));
}

// Types 0, 2 and 3 are maneuver words, alerts and stops, and their phrases carry no distance. Two
// items are joined by 16461; a single item is spoken without it. In language 6 detail 1 gives
// 16541, the sound that detail 2 gives in language 0.
TEST(SoundGuidance, ManeuverWordsAlertsAndStops) {
  struct Case {
    const char* what;
    Voice setup;
    int32_t type;
    std::vector<Item> items;
    P phrase;
  } cases[] = {
      {"turn then turn", {}, 0, {{7, 2, 0}, {8, 1, 0}}, {16541, 16461, 16456}},
      {"one item only", {}, 0, {{7, 2, 0}}, {16541}},
      {"roundabout", {}, 0, {{18, 0, 3}}, {16462, 16609, 16536}},
      {"roundabout, language 4", {0, 0, 4}, 0, {{18, 0, 3}}, {16609, 16536, 16462}},
      {"language 6 swaps sides", {0, 0, 6}, 0, {{7, 1, 0}}, {16541}},
      {"regional then-turn", {0, 0, 0, 1}, 0, {{3, 0, 0}, {7, 1, 0}}, {16553, 16461, 16544}},
      {"kind outside the table", {}, 0, {{30, 0, 0}}, {0}},
      {"alert kind 9, tone 1", {0, 0, 0, 0, 1}, 2, {{9, 0, 0}}, {16575}},
      {"alert kind 10, tone 2", {0, 0, 0, 0, 2}, 2, {{10, 0, 0}}, {16570}},
      {"alert other kind", {}, 2, {{5, 0, 0}}, {16580}},
      {"alert kind 22: no sound", {}, 2, {{22, 0, 0}}, {}},
      {"stop at the destination", {}, 3, {{24, 0, 0}}, {16894}},
      {"stop at a via point", {}, 3, {{23, 0, 0}}, {16565}},
      {"unknown type", {}, 9, {{7, 1, 0}}, {}},
  };
  for (const Case& c : cases) {
    // All rows expect 0, including those without sounds. A kind outside the table gives one sound
    // with ID 0, not an empty phrase, while alert kind 22 and the unknown type give no sounds.
    int32_t rc = -9;
    EXPECT_EQ(Say(c.setup, c.type, 0, c.items, &rc), c.phrase) << c.what;
    EXPECT_EQ(rc, 0) << c.what;
  }
}

TEST(SoundGuidance, RefusedInputsLeaveAnEmptyPhrase) {
  for (int32_t type : {0, 1, 2, 3}) {
    for (int32_t kind : {1, 2}) {
      // Starts at 0 so that the -1 below can only come from the call. Kinds 1 and 2 are refused
      // for all four types.
      int32_t rc = 0;
      EXPECT_EQ(Say({}, type, 500, {{kind, 0, 0}}, &rc), P{}) << type << "/" << kind;
      EXPECT_EQ(rc, -1);
    }
  }
  // Off-road prompts by their first value; others refused.
  ovnCSoundGuidance guidance(nullptr);
  const struct {
    int32_t value;
    int32_t rc;
    P phrase;
  } offRoad[] = {{0, 0, {16899, 16894}}, {1, 0, {16894}}, {2, 0, {16554}},
                 {3, 0, {16895}},        {4, -1, {}},     {-1, -1, {}}};
  // One guidance object serves all rows in order. The refused value 4 follows value 3, which left
  // 16895 in the phrase, so the empty result shows that a refusal also clears the previous phrase.
  for (const auto& o : offRoad) {
    ovnSoundInputHolder_t holder(o.value, 0);
    EXPECT_EQ(guidance.SetNextSoundManeuver(&holder), o.rc) << o.value;
    EXPECT_EQ(Sounds(guidance), o.phrase) << o.value;
  }
}

// Starts from null settings and uses the setters instead. They come before SetNextSoundManeuver
// because that call builds the phrase; GetGuidancePhrase only hands it out.
TEST(SoundGuidance, SettingsAndTheVoiceOfEverySound) {
  ovnCSoundGuidance guidance(nullptr);
  ovnSoundGuidanceInput_t input;
  input.m_nType = 1;
  input.m_nDistance = 1500;
  input.m_nCount = 1;
  input.m_Items[0].m_nKind = 7;
  input.m_Items[0].m_nDetail = 1;
  EXPECT_EQ(guidance.SetUnit(1), 0);
  EXPECT_EQ(guidance.SetSoundFileID(5), 0);
  EXPECT_EQ(guidance.SetLanguage(3), 0);  // table C
  ovnSoundInputHolder_t holder(input);
  ASSERT_EQ(guidance.SetNextSoundManeuver(&holder), 0);
  ovnCSoundPhrase phrase;
  guidance.GetGuidancePhrase(&phrase);
  ASSERT_EQ(phrase.GetCount(), 6);
  for (uint16_t i = 0; i < phrase.GetCount(); ++i) {
    // The sound file ID set above must reach every sound of the phrase, not just the first.
    EXPECT_EQ(phrase.GetSoundID(i).m_nVoice, 5u);
    EXPECT_EQ(phrase.GetSoundID(i).m_nThird, 0u);
  }
  // Languages 7 and above follow the region: table B with region 1.
  guidance.SetRegion(1);
  // The language is set again after each change of region, so this does not show whether SetRegion
  // alone would switch the table.
  guidance.SetLanguage(9);
  guidance.SetNextSoundManeuver(&holder);
  EXPECT_EQ(Sounds(guidance), (P{16659, 16427, 16454, 16431, 16463, 16459}));
  guidance.SetRegion(0);
  guidance.SetLanguage(9);
  guidance.SetNextSoundManeuver(&holder);
  // The first sound is enough to tell the tables apart: A opens with the maneuver (16530), B with
  // 16659.
  EXPECT_EQ(Sounds(guidance).front(), 16530u);
}
