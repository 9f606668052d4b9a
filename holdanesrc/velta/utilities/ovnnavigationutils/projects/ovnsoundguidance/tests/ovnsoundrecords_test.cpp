// Sound phrases and the sound data records: limits, assignment, fixed
// serial forms and refusal of damaged counts.
#include "soundguidance/ovnsoundrecords.h"

#include <gtest/gtest.h>

#include <vector>

#include "ovndata.h"
#include "ovndataids.h"
#include "ovntest/serialform.h"

namespace {

using Bytes = ovntest::Bytes;

using ovntest::Form;
using ovntest::Read;

}  // namespace

TEST(SoundPhrase, LimitsSpareSoundAndAssign) {
  ovnCSoundPhrase phrase;
  EXPECT_EQ(phrase.GetCount(), 0);
  // 128 is the first index past the slots. An index out of range yields the spare sound instead of
  // failing, so callers can read without a check.
  for (int32_t index : {128, -1, 1000}) {
    EXPECT_EQ(phrase.GetSoundID(index).m_nSound, OVN_SPARE_SOUND) << index;
    EXPECT_EQ(phrase.GetSoundID(index).m_nVoice, 0u);
  }
  for (uint32_t i = 0; i < 128; ++i) ASSERT_EQ(phrase.AddSoundID({16461 + i, 7, 0}), 0);
  // A full phrase refuses the sound and keeps its 128 entries; nothing is overwritten.
  EXPECT_EQ(phrase.AddSoundID({1, 1, 1}), -1);
  EXPECT_EQ(phrase.GetCount(), 128);
  EXPECT_EQ(phrase.GetSoundID(127).m_nSound, 16461u + 127);

  phrase.m_nFlag = 1;
  // Assigning a phrase to itself must not empty it, which an Assign that cleared the target before
  // copying would do.
  phrase.Assign(phrase);
  EXPECT_EQ(phrase.GetCount(), 128);

  // An empty source still carries its flag, voice word and spare sound across. The spare is
  // checked through index -1, which returns it.
  ovnCSoundPhrase empty;
  empty.m_nFlag = 9;
  empty.m_nVoiceWord = 0x55;
  empty.m_Spare = ovnCSoundID(1, 2, 3);
  phrase.Assign(empty);
  EXPECT_EQ(phrase.GetCount(), 0);
  EXPECT_EQ(phrase.m_nFlag, 9);
  EXPECT_EQ(phrase.m_nVoiceWord, 0x55u);
  EXPECT_EQ(phrase.GetSoundID(-1).m_nThird, 3u);

  ovnCSoundPhrase two;
  two.AddSoundID({16565, 4, 0});
  two.AddSoundID({OVN_SPOKEN_ITEM | 2, 0, 77});
  // Goes from no sounds to two through the assignment operator, with the third field of the second
  // sound kept.
  phrase = two;
  EXPECT_EQ(phrase.GetCount(), 2);
  EXPECT_EQ(phrase.GetSoundID(1).m_nThird, 77u);
}

TEST(SoundPhrase, SerialFormIsFixedAndDamagedCountsAreRefused) {
  ovnCSoundPhrase phrase;
  // The size does not depend on the count: flag 1, count 4, 128 slots of 16 bytes, spare sound 12,
  // voice word 4, together 2069.
  EXPECT_EQ(Form(phrase).size(), 2069u);
  phrase.m_nFlag = 1;
  phrase.AddSoundID({16894, 3, 0});
  phrase.m_nVoiceWord = 0x01020304;
  const Bytes form = Form(phrase);
  ASSERT_EQ(form.size(), 2069u);
  // Flag 1, then the count 1 in four bytes, then the first slot: four bytes that are zero here,
  // then the sound 0x41FE = 16894, voice 3 and third 0, all low byte first.
  EXPECT_EQ(Bytes(form.begin(), form.begin() + 5 + 16),
            (Bytes{1, 1, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0x41, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}));
  // The spare sound, then the voice word, close the form.
  EXPECT_EQ(Bytes(form.end() - 16, form.end()),
            (Bytes{0x42, 0x42, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1}));

  ovnCData<ovnCSoundPhrase> data(GUIDANCE_SOUND_PHRASE_DATA_ID);
  Bytes copy = form;
  ASSERT_EQ(data.SetSerialData(GUIDANCE_SOUND_PHRASE_DATA_ID, copy.data(), copy.size(), 0), 0);
  ovnCSoundPhrase back;
  data.Load(back);
  EXPECT_EQ(Form(back), form);

  Bytes bad = form;
  bad[1] = 129;  // count past the slots
  ovnCSoundPhrase kept;
  kept.AddSoundID({5, 5, 5});
  // A refused read must leave the target as it was, so the phrase keeps the one sound added above.
  // The second read is a single byte short and fails in the same way.
  EXPECT_EQ(Read(kept, bad), -1);
  EXPECT_EQ(kept.GetCount(), 1);
  EXPECT_EQ(Read(kept, Bytes(form.begin(), form.end() - 1)), -1);
  EXPECT_EQ(kept.GetCount(), 1);
}

TEST(SoundData, PhraseSetCarriesItsListAndValue) {
  ovnPhraseSetData_t set;
  // 32 entries of 16 bytes, then count 4, flag 1 and value 4: 521 bytes. The count therefore sits
  // at offset 512, behind the entries, where the damage below is placed.
  EXPECT_EQ(Form(set).size(), 521u);
  ASSERT_EQ(set.m_PhraseSet.AddPhrase(0x1234, 2), 0);
  set.m_PhraseSet.m_nFlag = 3;
  set.m_nValue = -2;
  const Bytes form = Form(set);
  ASSERT_EQ(form.size(), 521u);
  EXPECT_EQ((Bytes(form.end() - 5, form.end())), (Bytes{3, 0xFE, 0xFF, 0xFF, 0xFF}));
  ovnPhraseSetData_t back;
  ASSERT_EQ(Read(back, form), 0);
  EXPECT_EQ(back.m_PhraseSet.m_nCount, 1u);
  EXPECT_EQ(back.m_PhraseSet.m_Entries[0].m_nID, 0x1234u);
  EXPECT_EQ(back.m_PhraseSet.m_nFlag, 3);
  EXPECT_EQ(back.m_nValue, -2);
  ovnPhraseSetData_t copy(set);
  EXPECT_EQ(Form(copy), form);

  Bytes bad = form;
  bad[512] = 40;  // a count past the 32 entries
  EXPECT_EQ(Read(back, bad), -1);
  EXPECT_EQ(back.m_PhraseSet.m_nCount, 1u);
  // The cut falls inside the value, after the entries, count and flag. The read must fail without
  // changing the record.
  EXPECT_EQ(Read(back, Bytes(form.begin(), form.end() - 2)), -1);
  EXPECT_EQ(back.m_nValue, -2);
}

TEST(SoundData, RecordsHaveTheirFixedForms) {
  ovnSoundItemData_t item;
  item.m_nVoice = 1;
  item.m_nItemIndex = 2;
  item.m_nKind = 3;
  // The byte-sized kind takes four bytes and stands before the two-byte index, although it is set
  // after it here.
  EXPECT_EQ(Form(item), (Bytes{1, 0, 0, 0, 3, 0, 0, 0, 2, 0}));
  Bytes wide = Form(item);
  // Bytes 4 to 7 now hold 0x0103 = 259, which must come back as 3.
  wide[5] = 0x01;  // a widened byte is read back by its low byte
  ovnSoundItemData_t back;
  ASSERT_EQ(Read(back, wide), 0);
  EXPECT_EQ(back.m_nKind, 3);

  ovnSoundFlushData_t flush;
  flush.m_nVoice = 0x10;
  flush.m_nLevel = 2;
  EXPECT_EQ(Form(flush), (Bytes{0x10, 0, 0, 0, 2, 0, 0, 0}));

  ovnSoundTextData_t text;
  // Without text the form is voice 4, length 4, flag 1, kind 4, maneuver index 2 and result 4, or
  // 19 bytes; "Elm" adds three and no terminator.
  EXPECT_EQ(Form(text).size(), 19u);
  text.m_nVoice = 9;
  text.SetText("Elm");
  text.m_nFlag = 1;
  text.m_nKind = 3;
  text.m_nManeuverIndex = 0x0102;
  text.m_nResult = -1;
  EXPECT_EQ(Form(text), (Bytes{9, 0, 0, 0, 3, 0, 0, 0,    'E',  'l',  'm',
                               1, 3, 0, 0, 0, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
  ovnSoundTextData_t textBack;
  ASSERT_EQ(Read(textBack, Form(text)), 0);
  EXPECT_STREQ(textBack.m_pszText, "Elm");
  EXPECT_EQ(textBack.m_nResult, -1);
  ovnSoundTextData_t copy(text);
  // Clearing the source shows that the copy owns its own text.
  text.SetText(nullptr);
  EXPECT_STREQ(copy.m_pszText, "Elm");
  Bytes bad = Form(copy);
  bad[4] = 0xF0;  // text length far past the form
  EXPECT_EQ(Read(textBack, bad), -1);
  EXPECT_STREQ(textBack.m_pszText, "Elm");

  ovnSoundRulesData_t rules;
  rules.m_nValue = 1;
  rules.m_nLanguage = 2;
  rules.SetRules(u"\\r\u00e9");
  rules.m_nResult = 5;
  // The length counts characters, not bytes: 3 stands before six bytes of UTF-16. An empty text
  // leaves the 16 bytes checked at the end.
  EXPECT_EQ(Form(rules),
            (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, '\\', 0, 'r', 0, 0xE9, 0, 5, 0, 0, 0}));
  ovnSoundRulesData_t rulesBack;
  ASSERT_EQ(Read(rulesBack, Form(rules)), 0);
  EXPECT_EQ(std::u16string(rulesBack.m_pszRules), u"\\r\u00e9");
  ovnSoundRulesData_t rulesCopy;
  rulesCopy = rules;
  // Both records own their text, so assignment has to copy it; a shared pointer would be freed
  // twice.
  EXPECT_NE(rulesCopy.m_pszRules, rules.m_pszRules);
  // The length reads as 0x80000040, negative as a signed number, and then as 64. A check for only
  // one of the two would let the other through.
  for (uint8_t b3 : {0x80, 0x00}) {
    Bytes badRules = Form(rules);
    badRules[8] = 0x40;  // 64 characters: past the form
    badRules[11] = b3;   // also negative
    EXPECT_EQ(Read(rulesBack, badRules), -1);
    EXPECT_EQ(std::u16string(rulesBack.m_pszRules), u"\\r\u00e9");
  }
  ovnSoundRulesData_t none;
  EXPECT_EQ(Form(none).size(), 16u);
}
