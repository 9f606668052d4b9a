// Spoken road names: the preparation of one name (tables by language,
// names the map cut off, slashes, the 256-byte buffers) and the walk over
// a maneuver list with its destination texts.
#include <gtest/gtest.h>

#include <string>

#include "guidance/ovnspokennames.h"
#include "guidance_fixture.h"

namespace {

using namespace gtest_guidance;

std::string Prepared(const char* name, bool expand, uint8_t code) {
  char text[OVN_SPOKEN_NAME_BYTES];
  ovnPrepareSpokenName(text, name, expand, code);
  return text;
}

TEST(SpokenNames, NamesArePreparedForTheVoice) {
  struct Case {
    const char* legend;
    const char* name;
    bool expand;
    uint8_t code;
    const char* out;
  };
  const Case cases[] = {
      {"English doctor", "DR Livingstone", true, 39, "Doctor Livingstone"},
      {"French industrial zone", "Z.I Les Portes", true, 45, "Zone Industrielle Les Portes"},
      {"Spanish: the first S entry wins", "S Miguel", true, 85, "San Miguel"},
      {"another language: no expansion", "DR Livingstone", false, 39, "DR Livingstone"},
      {"a code without a table", "DR Livingstone", true, 40, "DR Livingstone"},
      {"two road numbers", "A7/E15", false, 39, "A7, E15"},
      {"a name the map cut off", "Avenue des Champs, Quartier du Vieux Po...", false, 39,
       "Avenue des Champs"},
      {"41 characters with a slash", "Rue de la Republique/Rue du Port Vieux 12", false, 39,
       "Rue de la Republique"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, Prepared(c.name, c.expand, c.code)) << c.legend;
}

TEST(SpokenNames, LongNamesStayInsideTheBuffers) {
  // 300 characters, and 200 slashes that would double in length.
  const std::string longName(300, 'x');
  EXPECT_EQ(255u, Prepared(longName.c_str(), true, 39).size());
  const std::string slashes(200, '/');
  const std::string out = Prepared(slashes.c_str(), false, 39);
  EXPECT_LE(out.size(), 255u);
  EXPECT_EQ(0u, out.size() % 2);  // never half a ", "
  std::string expanding;
  for (int i = 0; i < 40; ++i) expanding += "E ";  // each grows to "East "
  EXPECT_LE(Prepared(expanding.c_str(), true, 39).size(), 255u);
}

class SpokenWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    ovnErrorLogForgetForTests();
    m_table[0] = {OVN_OWNER_SOUND, &m_sound};
    m_table[1] = {0, nullptr};
    g_pComponentTable = m_table;
    m_thread.SetTTSLanguageCode(1, 0);  // 39
    m_thread.UseTextToSpeech(9);
    m_thread.SetCurrentManeuverList(&m_list);
  }
  void TearDown() override { g_pComponentTable = nullptr; }
  void Add(int32_t type, const char* road, const char* phoneme, uint8_t language) {
    ovnCManListElement m;
    m.SetManeuverType(type);
    m.SetRoadName(road);
    m.SetRoadPhoneme(phoneme, language);
    m_list.AddManeuver(m);
  }

  cetest::TempDeviceRoot m_root{"spoken"};
  SoundOwner m_sound;
  ovnComponentEntry_t m_table[2] = {};
  ovnCGuidanceComponent m_component;
  ovnCGuidanceThread& m_thread = Started(m_component);
  ovnCManeuverList m_list;
};

TEST_F(SpokenWalk, EachManeuverGivesItsPhonemeOrItsPreparedName) {
  Add(10, "DR Livingstone", "dokta", 39);  // phoneme not for code 39 here; expanded
  Add(10, "Quay", "ki:", 40);              // type 10 in language 40: as text for code 39
  Add(1, "Rue Haute", "ryot", 39);         // phoneme in the voice's language
  Add(1, nullptr, nullptr, 39);            // nothing to say: the index still moves
  Add(1, "DR Who", nullptr, 51);           // another language: not expanded
  m_list.SetDestRoadName("Harbour Road");
  m_thread.SetTripExplicated(1);
  m_thread.BuildSpokenNames(0);
  const std::vector<std::pair<std::string, uint8_t>> expected = {
      {"Doctor Livingstone", 0}, {"Quay", 0}, {"ryot", 1}, {"DR Who", 0}, {"Harbour Road", 0}};
  EXPECT_EQ(expected, m_sound.texts);
  EXPECT_EQ(5, m_thread.GetLastSpokenIndex());  // the destination is item n = 5
  EXPECT_EQ(105, m_thread.GetManager()->GetRoadNameSound(5));

  // With the code of the phoneme's language the transcription is used.
  m_sound.texts.clear();
  m_thread.SetTTSLanguageCode(0, 0);  // 40
  m_thread.BuildSpokenNames(1);
  ASSERT_FALSE(m_sound.texts.empty());
  EXPECT_EQ((std::pair<std::string, uint8_t>{"ki:", 1}), m_sound.texts[0]);
}

TEST_F(SpokenWalk, WithoutAnOwnerNoIndexMoves) {
  g_pComponentTable = nullptr;
  Add(1, "Quay", nullptr, 39);
  Add(1, "Harbour", nullptr, 39);
  m_thread.BuildSpokenNames(0);
  EXPECT_EQ(0, m_thread.GetLastSpokenIndex());
  EXPECT_EQ(-1, m_thread.GetManager()->GetRoadNameSound(1));
}

}  // namespace
