// Cross-road list over the in-memory map database's word search: collection
// through successors, de-duplication, ordering, prefixes and the cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geocoding/crossroads.h"
#include "geocoding/destinationselection.h"
#include "geocoding/speller.h"
#include "ovntest/fakemapdb.h"

namespace {

using ovntest::FakeMapDb;
using ovntest::FakeNameRecord;
using ovntest::SegmentDesc;

// Gives a segment exactly one name and an id of its own, so a test can vary the two independently:
// the same name under two ids, or one id on two segments.
SegmentDesc Named(const char* name, int32_t id) {
  SegmentDesc s;
  s.names = {name};
  s.nameId = id;
  return s;
}

// MAIN ST runs from x = 0 to 200 in two pieces; roads meet it at its ends
// and in the middle.
struct Town {
  FakeMapDb db;
  const int32_t key[2] = {5, 6};
  // Word 2, NORTH, points at main word 0, N, while -1 marks a word that is itself a main word. The
  // split index 2 is where the other spellings begin, so the main words have to come first in the
  // list.
  Town() {
    db.m_PrefixWords.words = {"N", "S", "NORTH"};
    db.m_PrefixWords.mainIndex = {-1, -1, 0};
    db.m_PrefixWords.splitIndex = 2;
    db.m_TypeWords = {"ST", "AVE", "RD"};
    const kxSegID_t m1 = db.AddSegment({{0, 0}, {100, 0}}, Named("MAIN ST", 1000));
    const kxSegID_t m2 = db.AddSegment({{100, 0}, {200, 0}}, Named("MAIN ST", 1000));
    db.AddSegment({{100, 0}, {100, 100}}, Named("OAK AVE", 2000));
    db.AddSegment({{100, 0}, {100, -100}}, Named("OAK AVE", 2000));  // same id again
    db.AddSegment({{200, 0}, {200, 100}}, Named("ELM ST", 3000));
    // The padding spaces and the new id must not make a second entry: once trimmed, the name and
    // the meeting point (200,0) equal those of the segment before.
    db.AddSegment({{200, 0}, {200, -100}}, Named(" ELM ST ", 3001));  // other id, same point
    db.AddSegment({{0, 0}, {0, 100}}, Named("PINE RD", 4000));
    db.AddSegment({{200, 0}, {250, 100}}, Named("PINE RD", 4001));  // other point
    db.AddSegment({{200, 0}, {300, 0}}, Named("MAIN ST", 1001));    // its own name
    db.AddSegment({{0, 0}, {-100, 0}}, Named("N PARK", 5000));
    // The record lists only the first two pieces. The third MAIN ST segment, id 1001, is therefore
    // reached as a neighbour at (200,0) and has to be dropped by its name, not by its id or
    // feature.
    db.m_NameRecords = {FakeNameRecord{"MAIN ST", 1000, {m1.m_nFeature, m2.m_nFeature}}};
    // Ties the key {5, 6} to name record 0, which is how BuildForStreet gets from a key to the
    // street's features.
    db.m_StreetKeys[{5, 6}] = {0};
  }
};

// Reads through the list's own cursor: 3 goes to the first match and 1 to the next, until a
// nonzero answer. It sees only what the current prefixes let through, and it moves the cursor of
// the caller's list.
std::vector<std::string> ReadAll(ovnCCrossRoadList& list) {
  std::vector<std::string> names;
  ovnCrossRoadEntry_t e;
  if (list.GetResult(3, &e) != 0) return names;
  do {
    names.push_back(e.m_szFullName);
  } while (list.GetResult(1, &e) == 0);
  return names;
}

TEST(CrossRoads, CollectedOncePerNameAndMeetingPoint) {
  Town t;
  ovnCCrossRoadList list(t.db.Handle(), nullptr);
  ASSERT_EQ(0u, list.BuildForStreet(t.key));
  // Eight segments besides the street's two pieces touch it. MAIN ST 1001 drops out, the OAK AVE
  // pair and the ELM ST pair each merge into one, and PINE RD stays twice because it meets the
  // street at (0,0) and at (200,0): five entries.
  ASSERT_EQ(5, list.GetCount());
  // Sorted by base name, then full name.
  const char* expected[] = {"ELM ST", "OAK AVE", "PINE RD", "PINE RD", "N PARK"};
  const char* bases[] = {"ELM", "OAK", "PINE", "PINE", "PARK"};
  // The comparison goes through std::string because a plain < on the pointers would order
  // addresses. It moves PARK ahead of PINE, which is where N PARK stands once its prefix word is
  // set aside.
  std::sort(std::begin(bases), std::end(bases),
            [](const char* a, const char* b) { return std::string(a) < b; });
  for (uint16_t i = 0; i < 5; ++i) EXPECT_STREQ(bases[i], list.GetEntry(i)->m_szBaseName) << i;
  std::vector<std::string> all = ReadAll(list);  // empty first prefix, start 0: all
  std::vector<std::string> sorted(std::begin(expected), std::end(expected));
  std::sort(sorted.begin(), sorted.end());
  // The names read are compared without being sorted first, so this also checks the cursor's
  // order. It follows the full names, with N PARK before OAK AVE, whereas GetEntry follows the
  // base names.
  EXPECT_EQ(sorted, all);
  ovnCrossRoadEntry_t e;
  list.SetFirstStart(0);
  ASSERT_EQ(0u, list.GetResult(3, &e));
  EXPECT_STREQ("ELM ST", e.m_szFullName);
  EXPECT_EQ(kxPosition_t(200, 0), e.m_Position);
  EXPECT_EQ(1u, list.GetResult(2, &e));  // before the first
  ASSERT_EQ(0u, list.GetResult(4, &e));
  EXPECT_EQ(1u, list.GetResult(1, &e));  // past the last
  EXPECT_EQ(OVN_CROSS_BAD_DIRECTION, list.GetResult(7, &e));
}

TEST(CrossRoads, NextRightAfterTheBuildIsTheSecondEntry) {
  Town t;
  ovnCCrossRoadList list(t.db.Handle(), nullptr);
  ASSERT_EQ(0u, list.BuildForStreet(t.key));
  ovnCrossRoadEntry_t e;
  // A build leaves the cursor on the first entry, so a step forward with no call for the first one
  // skips ELM ST.
  ASSERT_EQ(0u, list.GetResult(1, &e));
  EXPECT_STREQ("N PARK", e.m_szFullName);  // "ELM ST" first under the collation
}

TEST(CrossRoads, PrefixesNarrowTheResults) {
  Town t;
  ovnCCrossRoadList list(t.db.Handle(), nullptr);
  ASSERT_EQ(0u, list.BuildForStreet(t.key));
  // Lower-case text matches the upper-case base names.
  list.SetPrefixes("pi", nullptr, nullptr);
  std::vector<std::string> pine = ReadAll(list);
  ASSERT_EQ(2u, pine.size());
  EXPECT_EQ("PINE RD", pine[0]);
  // The first prefix, X, fits no base name, so the match comes from the third one, which is
  // compared with the full name including its prefix word.
  list.SetPrefixes("X", nullptr, "N P");
  EXPECT_EQ(std::vector<std::string>{"N PARK"}, ReadAll(list));
  list.SetPrefixes("X", "OAK", nullptr);
  list.SetSecondStart(0);
  EXPECT_EQ(std::vector<std::string>{"OAK AVE"}, ReadAll(list));
  list.ClearSecondStart();
  list.SetPrefixes("Q", nullptr, nullptr);
  ovnCrossRoadEntry_t e;
  EXPECT_EQ(1u, list.GetResult(0, &e));
  // The prefix word of "N PARK" and its main-word pair.
  EXPECT_EQ(std::vector<uint16_t>{0}, list.GetPrefixWords());
  ASSERT_EQ(1u, list.GetPrefixPairs().size());
  // Word 2, NORTH, is paired with word 0, N, since N begins a cross road. S begins none here, so
  // it is not reported.
  EXPECT_EQ(2, list.GetPrefixPairs()[0].first);
  EXPECT_EQ(0, list.GetPrefixPairs()[0].second);
}

TEST(CrossRoads, StreetsWithoutCrossRoads) {
  FakeMapDb db;
  const kxSegID_t a = db.AddSegment({{0, 0}, {100, 0}}, Named("LONE LN", 10));
  // The id differs from the street's, yet the equal name is enough to exclude it. With the unnamed
  // segment skipped as well, nothing is left, and an empty result is reported as
  // KX_SEARCH_NOT_READY.
  db.AddSegment({{100, 0}, {200, 0}}, Named("LONE LN", 11));  // only its own name
  db.AddSegment({{0, 0}, {0, 50}});                           // unnamed
  db.m_NameRecords = {FakeNameRecord{"LONE LN", 10, {a.m_nFeature}},
                      FakeNameRecord{"BIG", 12, std::vector<uint32_t>(300, a.m_nFeature)}};
  db.m_StreetKeys[{1, 1}] = {0};
  db.m_RecordsAt[7] = {0};
  // Position 8 names the record of 300 features ahead of the ordinary one, so the large record is
  // met first.
  db.m_RecordsAt[8] = {1, 0};
  ovnCCrossRoadList list(db.Handle(), nullptr);
  const int32_t key[2] = {1, 1};
  EXPECT_EQ(KX_SEARCH_NOT_READY, list.BuildForStreet(key));
  EXPECT_EQ(KX_SEARCH_NOT_READY, list.BuildForRecord(7));
  EXPECT_EQ(0, list.GetCount());
  EXPECT_EQ(KX_SEARCH_NOT_READY, list.BuildForRecord(8));  // stops at the record of 300 features
  EXPECT_EQ(KX_SEARCH_NOT_READY, list.BuildForRecord(99));
  ovnCrossRoadEntry_t e;
  EXPECT_EQ(1u, list.GetResult(1, &e));
}

// Returns the possible next letters as a sorted string, so the expectations don't depend on the
// order in which the speller reports them. The buffer must be attached before the call, and the
// returned count, not a terminator, gives the length.
std::string Spell(ovnCSpeller& s, const char* text) {
  uint8_t buffer[256];
  ovnSpellResult_t r;
  r.m_pChars = buffer;
  std::string out(reinterpret_cast<char*>(buffer), s.GetNextChars(text, &r));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CrossRoads, SpellerNarrowsTheListByPrefixWords) {
  Town t;
  ovnCCrossRoadList list(t.db.Handle(), nullptr);
  ASSERT_EQ(0u, list.BuildForStreet(t.key));
  ovnCSpeller s;
  EXPECT_EQ(s.BindCrossStreets(nullptr), 0x80040003u);
  ASSERT_EQ(s.BindCrossStreets(&list), 0u);
  EXPECT_EQ(Spell(s, ""), "ENOP");
  EXPECT_EQ(Spell(s, "P"), "AI");
  EXPECT_EQ(Spell(s, "NORTH"), " ");  // another spelling of the prefix word N
  // The prefix word and a space fix the first word: the full names are
  // matched with the main word in its place.
  EXPECT_EQ(Spell(s, "NORTH "), "P");
  // Matched as "N P" against the full names, which leaves only N PARK. The speller narrows the
  // bound list itself, so reading that list afterwards shows the same single entry.
  EXPECT_EQ(Spell(s, "NORTH P"), "A");
  EXPECT_EQ(ReadAll(list), (std::vector<std::string>{"N PARK"}));
  EXPECT_EQ(Spell(s, "NORTH "), "P");
  EXPECT_EQ(Spell(s, "NORTH"), " ");  // deleting the space releases the first word
  // With the first word released, the text is matched against base names again and both PINE RD
  // entries return.
  EXPECT_EQ(Spell(s, "PI"), "N");
  EXPECT_EQ(ReadAll(list), (std::vector<std::string>{"PINE RD", "PINE RD"}));
}

TEST(CrossRoads, FetchedAndSpelledThroughTheSelection) {
  Town t;
  int token = 0;
  // Only the address of token is used, to pass a database pointer that is not null. It must never
  // be read as a database; the roads come from the town's map.
  ovnCDestinationSelection sel(t.db.Handle(), nullptr, reinterpret_cast<kxCDbDatabase*>(&token),
                               false, false, -1);
  ovnCRoadCityPlace street;
  // The street's area ids are the town's key {5, 6}, from which the selection builds the
  // cross-road list. The first of them and the road id 77 come back in each result's road keys.
  street.SetAreaIds(t.key);
  const int32_t road = 77;
  street.SetRoadId(&road);
  ovnCCrossRoadRequest req(1, 0, 0, -1, "", &street, ovnCrossRoadRequestOptions_t{});
  PlaceOutput list;
  ASSERT_EQ(sel.Fetch(&req, &list), OVN_PLACE_DONE);
  ASSERT_EQ(list.GetCount(), 5);
  auto* first = static_cast<ovnCCrossRoadPlace*>(list.GetAt(0));
  EXPECT_STREQ(first->GetName(), "ELM ST");
  EXPECT_EQ(first->GetRoadKey1(), 5);
  EXPECT_EQ(first->GetRoadKey2(), 77);
  // Map units are steps of 1e-5 degree, so x = 200 becomes a longitude of 0.002.
  EXPECT_DOUBLE_EQ(first->GetPosition().lon, 200e-5);
  PlaceOutput letters;
  ovnCCrossRoadRequest typed(1, 0, 0, -1, "o", &street, ovnCrossRoadRequestOptions_t{});
  ASSERT_EQ(sel.FetchNames(&typed, &letters), OVN_PLACE_DONE);
  // The letters arrive as one place holding them all in a string, not as one place per letter. The
  // typed "o" leaves OAK AVE, hence A.
  ASSERT_EQ(letters.GetCount(), 1);
  EXPECT_STREQ(static_cast<ovnCNextLetterPlace*>(letters.GetAt(0))->GetLetters(), "A");
  // A road parent gives no key to begin the list with.
  ovnCRoadPlace roadParent;
  ovnCCrossRoadRequest byRoad(1, 0, 0, -1, "", &roadParent, ovnCrossRoadRequestOptions_t{});
  EXPECT_EQ(sel.Fetch(&byRoad, &list), OVN_PLACE_BAD_REQUEST);
  // A maximum of 0 is a valid request and not an error, while the -1 used above returned all five
  // cross roads.
  ovnCCrossRoadRequest none(1, 0, 0, 0, "", &street, ovnCrossRoadRequestOptions_t{});
  EXPECT_EQ(sel.Fetch(&none, &list), OVN_PLACE_DONE);  // maximum 0
}

}  // namespace
