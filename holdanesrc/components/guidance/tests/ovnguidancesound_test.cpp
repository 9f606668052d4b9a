// The guidance thread's sound requests, run on a thread object of a
// component that is not started: phrase sets of at most 31 sounds, spoken
// items put into phrases, names taken only when an owner answers, and
// every request answering -1 without an owner while guidance goes on.
#include <gtest/gtest.h>

#include "guidance_fixture.h"

namespace {

using namespace gtest_guidance;

ovnCSoundPhrase Phrase(std::vector<uint32_t> sounds) {
  ovnCSoundPhrase p;
  for (uint32_t s : sounds) p.AddSoundID(ovnCSoundID(s, 7, 0));
  return p;
}

std::vector<uint32_t> Sounds(const ovnCSoundPhrase& p) {
  std::vector<uint32_t> out;
  for (uint16_t i = 0; i < p.GetCount(); ++i) out.push_back(p.GetSoundID(i).m_nSound);
  return out;
}

class GuidanceSound : public ::testing::Test {
 protected:
  void SetUp() override {
    ovnErrorLogForgetForTests();
    S().Note([] { S().sounds.clear(); });
    m_thread.UseTextToSpeech(9);
  }
  void TearDown() override { g_pComponentTable = nullptr; }
  void WithOwner() {
    m_table[0] = {OVN_OWNER_SOUND, &m_sound};
    m_table[1] = {0, nullptr};
    g_pComponentTable = m_table;
  }

  cetest::TempDeviceRoot m_root{"guidsound"};
  ovnCGuidanceComponent m_component;
  ovnCGuidanceThread& m_thread = Started(m_component);
  SoundOwner m_sound;
  ovnComponentEntry_t m_table[2] = {};
};

TEST_F(GuidanceSound, APhraseOfFortySoundsGoesOutAsASetOfThirtyOne) {
  WithOwner();
  std::vector<uint32_t> forty;
  for (uint32_t i = 0; i < 40; ++i) forty.push_back(i < 39 ? 1000 + i : OVN_SPOKEN_ITEM | 5);
  m_thread.SendPhraseSet(Phrase(forty));
  ASSERT_EQ(1u, m_sound.phraseSets.size());
  const ovnPhraseList_t& set = m_sound.phraseSets[0].m_PhraseSet;
  EXPECT_EQ(31u, set.m_nCount);
  EXPECT_EQ(1000u, set.m_Entries[0].m_nID);
  EXPECT_EQ(3, set.m_nFlag);
}

TEST_F(GuidanceSound, WithoutAnOwnerEveryRequestAnswersMinusOne) {
  // No component table at all: the texts are not taken, nothing is recorded.
  EXPECT_EQ(-1, m_thread.SpeakText("Quay Street", 3, 0));
  EXPECT_EQ(-1, m_thread.GetManager()->GetRoadNameSound(3));
  EXPECT_EQ(0, m_thread.SendRuleFile(2, 9));   // the reply keeps what was sent
  EXPECT_EQ(-1, m_thread.SendRuleFile(1, 9));  // no rule file for language 1
  m_thread.FlushSpokenItems();
  m_thread.PlaySpokenItem(4);
  m_thread.SendPhraseSet(Phrase({1000}));
  // Guidance goes on: a line starts and stops.
  std::unique_ptr<ovnCLine> line(MakeLine({{700000, 4600000}, {700000, 4601000}}));
  EXPECT_EQ(0, m_thread.GetManager()->StartRouteGuidance(line.get()));
  EXPECT_EQ(1, m_thread.GetManager()->IsGuidanceActive());
}

TEST_F(GuidanceSound, TakenTextsBecomeSpokenItemsAndFlushesGoOutInOrder) {
  WithOwner();
  ASSERT_EQ(0, m_thread.SpeakText("Quay Street", 3, 0));
  EXPECT_EQ(103, m_thread.GetManager()->GetRoadNameSound(3));
  m_thread.FlushSpokenItems();
  std::lock_guard<std::mutex> guard(S().m);
  EXPECT_EQ((std::vector<ovnDataID_t>{SOUND_TEXT_DATA_ID, SOUND_FLUSH_DATA_ID, SOUND_FLUSH_DATA_ID,
                                      SOUND_FLUSH_DATA_ID}),
            S().sounds);
}

TEST_F(GuidanceSound, SpokenItemsGoIntoThePhrase) {
  WithOwner();
  ovnCManeuverList list;
  ovnCManListElement plain;
  plain.SetManeuverType(1);
  plain.SetRoadPhoneme("kwei", 39);
  list.AddManeuver(plain);
  ovnCManListElement flagged = plain;
  flagged.SetFlags(1);
  list.AddManeuver(flagged);
  m_thread.SetCurrentManeuverList(&list);
  m_thread.GetManager()->AddRoadNameSound(0, 40);
  m_thread.GetManager()->AddRoadNameSound(1, 41);

  struct Case {
    const char* legend;
    uint16_t maneuver;
    int32_t mode;
    std::vector<uint32_t> in, out;
  };
  const uint32_t item40 = OVN_SPOKEN_ITEM | 40, item41 = OVN_SPOKEN_ITEM | 41;
  const Case cases[] = {
      {"appended", 0, 0, {1000, 1001}, {1000, 1001, item40}},
      {"before each placeholder", 1, 0, {1000, 16461, 1002}, {1000, item41, 16461, 1002}},
      {"in place of the placeholder in mode 1", 1, 1, {16461, 1002}, {item41, 1002}},
      {"the previous maneuver's name is played instead", 1, 0, {16617, 1003}, {16617, 1003}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    m_thread.Phrase() = Phrase(c.in);
    m_thread.OnRoadData().m_nSecondManeuver = c.maneuver;
    m_thread.SetGuidanceModeValue(c.mode);
    m_thread.InsertSpokenItems();
    EXPECT_EQ(c.out, Sounds(m_thread.Phrase()));
  }
  std::lock_guard<std::mutex> guard(S().m);
  EXPECT_EQ(SOUND_ITEM_DATA_ID, S().sounds.back());  // 16617 played maneuver 0's item
}

}  // namespace
