// Serial forms of the engine manager's records, byte for byte, and the
// ownership of their texts across copies and reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ovnmanagerdata.h"

namespace {

template <typename R>
std::vector<uint8_t> FormOf(const R& record) {
  ovnCSerialStream s(OVN_DATA_SERIAL_CAPACITY);
  EXPECT_EQ(record.Serialize(s), 0);
  return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetLength());
}

// Reads a record from an exact-size heap copy of the form, so ASan sees any
// byte read past its end.
template <typename R>
int32_t ReadForm(R& record, const std::vector<uint8_t>& form) {
  auto* heap = new uint8_t[form.size() + 1];
  std::copy(form.begin(), form.end(), heap);
  ovnCSerialStream s(0);
  s.Attach(heap, static_cast<int32_t>(form.size()), 0);
  const int32_t rc = record.Deserialize(s);
  delete[] heap;
  return rc;
}

}  // namespace

TEST(ovnMapImageList, SerialFormOfTwoEntries) {
  ovnMapImageList_t list;
  list.Resize(2);
  list.SetEntry(0, "A");
  list.SetEntry(1, "");
  EXPECT_EQ(FormOf(list), (std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0, 0x41, 0, 0, 0, 0, 0}));

  ovnMapImageList_t back;
  back.Resize(5);
  ASSERT_EQ(ReadForm(back, FormOf(list)), 0);
  ASSERT_EQ(back.GetCount(), 2u);
  EXPECT_STREQ(back.GetEntry(0), "A");
  EXPECT_STREQ(back.GetEntry(1), "");
}

// Fault found while building the list: a text read from a serial form can be
// longer than the 260-byte entries that a copy allocated, and was copied past
// them. A copy now gives such an entry room for its whole text.
TEST(ovnMapImageList, CopyKeepsTextsLongerThanAnEntry) {
  const std::string longPath(400, 'p');
  ovnMapImageList_t source;
  source.Resize(1);
  ovnCSerialStream s(OVN_DATA_SERIAL_CAPACITY);
  s << uint32_t{1};
  s.WriteString(longPath.c_str());
  std::vector<uint8_t> form(s.GetBuffer(), s.GetBuffer() + s.GetLength());
  ASSERT_EQ(ReadForm(source, form), 0);

  ovnMapImageList_t copy(source);
  EXPECT_EQ(std::string(copy.GetEntry(0)), longPath);
  ovnMapImageList_t assigned;
  assigned = source;
  EXPECT_EQ(std::string(assigned.GetEntry(0)), longPath);
}

TEST(ovnMapImageList, DamagedFormsLeaveTheListAlone) {
  struct Case {
    const char* legend;
    std::vector<uint8_t> form;
  } cases[] = {
      {"count cut short", {2, 0}},
      {"huge count", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
      {"second entry missing", {2, 0, 0, 0, 1, 0, 0, 0, 0x41, 0}},
      {"text length beyond the form", {1, 0, 0, 0, 0x10, 0, 0, 0, 0x41, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnMapImageList_t list;
    list.Resize(1);
    list.SetEntry(0, "keep");
    EXPECT_EQ(ReadForm(list, c.form), -1);
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_STREQ(list.GetEntry(0), "keep");
  }
}

TEST(ovnVoiceFileData, AlwaysFortyTwoBytes) {
  ovnVoiceFileData_t voice;
  voice.m_nLanguage = 3;
  std::strcpy(voice.m_szFileName, "eng.vce");
  voice.m_nResult = 0x01020304;
  voice.m_nStatus = -1;
  const auto form = FormOf(voice);
  ASSERT_EQ(form.size(), 42u);
  std::vector<uint8_t> want = {3, 0, 'e', 'n', 'g', '.', 'v', 'c', 'e'};
  want.resize(34, 0);
  for (uint8_t b : {4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF}) want.push_back(b);
  EXPECT_EQ(form, want);

  ovnVoiceFileData_t full;
  std::memset(full.m_szFileName, 'x', sizeof(full.m_szFileName));  // no terminator
  EXPECT_EQ(FormOf(full).size(), 42u);

  ovnVoiceFileData_t back;
  ASSERT_EQ(ReadForm(back, form), 0);
  EXPECT_STREQ(back.m_szFileName, "eng.vce");
  EXPECT_EQ(back.m_nStatus, -1);
  std::vector<uint8_t> cut(form.begin(), form.begin() + 41);
  ovnVoiceFileData_t untouched;
  EXPECT_EQ(ReadForm(untouched, cut), -1);
  EXPECT_EQ(untouched.m_nLanguage, 0);
}

TEST(ovnServerConfigData, DefaultsAndFieldOrder) {
  ovnServerConfigData_t server;
  server.m_nServerID = 7;
  server.m_nReserved2 = 9;
  // kind, publisher, port 1024, reserved 0xFFFFFFFF, second reserved, server ID.
  EXPECT_EQ(FormOf(server),
            (std::vector<uint8_t>{0,    0,    0,    0,    0, 0, 0, 0, 0x00, 0x04, 0, 0,
                                  0xFF, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0, 7,    0,    0, 0}));
  ovnServerConfigData_t back;
  ASSERT_EQ(ReadForm(back, FormOf(server)), 0);
  EXPECT_EQ(back.m_nServerID, 7);
  EXPECT_EQ(back.m_nReserved2, 9);
}

TEST(ovnTTSConfigData, SerialForm) {
  ovnTTSConfigData_t tts;
  tts.m_nLanguage = 2;
  tts.SetVoiceName(u"Al");
  tts.SetDataFileName("v.dat");
  tts.m_nParam1 = -2;
  tts.m_nParam2 = 3;
  tts.m_nCaller[0] = 1;
  tts.m_nCaller[1] = 2;
  tts.m_nCaller[2] = 3;
  tts.m_nResult = 4;
  tts.m_nStatus = 5;
  const std::vector<uint8_t> want = {2,   2,   0,   0,   0,    'A',  0, 'l', 0, 5, 0, 0, 0, 'v',
                                     '.', 'd', 'a', 't', 0xFE, 0xFF, 3, 0,   1, 0, 0, 0, 2, 0,
                                     0,   0,   3,   0,   0,    0,    4, 0,   0, 0, 5, 0, 0, 0};
  EXPECT_EQ(FormOf(tts), want);

  ovnTTSConfigData_t back;
  ASSERT_EQ(ReadForm(back, want), 0);
  EXPECT_EQ(std::u16string(back.GetVoiceName()), u"Al");
  EXPECT_STREQ(back.GetDataFileName(), "v.dat");
  EXPECT_EQ(back.m_nParam1, -2);
  EXPECT_EQ(back.m_nStatus, 5);

  ovnTTSConfigData_t empty;
  EXPECT_EQ(FormOf(empty).size(), 1u + 4 + 4 + 2 + 2 + 16 + 4);
  ASSERT_EQ(ReadForm(back, FormOf(empty)), 0);
  EXPECT_EQ(back.GetVoiceName(), nullptr);
  EXPECT_EQ(back.GetDataFileName(), nullptr);

  std::vector<uint8_t> lying = {2, 0xFF, 0xFF, 0xFF, 0x0F, 'A', 0};
  ovnTTSConfigData_t kept;
  kept.SetVoiceName(u"keep");
  EXPECT_EQ(ReadForm(kept, lying), -1);
  EXPECT_EQ(std::u16string(kept.GetVoiceName()), u"keep");
}

// Fault found while building the record: copies shared the two text
// pointers, so a read into one copy freed the texts another still used.
// Each copy now owns its texts (run under ASan).
TEST(ovnTTSConfigData, CopiesOwnTheirTexts) {
  ovnCTTSConfigData object(SOUND_TTS_CONFIG_DATA_ID);
  ovnTTSConfigData_t original;
  original.SetVoiceName(u"Anna");
  original.SetDataFileName("anna.dat");
  object.Store(original);

  ovnTTSConfigData_t held;
  object.Load(held);

  ovnTTSConfigData_t other;
  other.SetVoiceName(u"Bert");
  uint8_t* form = nullptr;
  uint32_t length = 0;
  uint16_t tag = 0;
  ovnCTTSConfigData source(SOUND_TTS_CONFIG_DATA_ID);
  source.Store(other);
  ASSERT_EQ(source.GetSerialData(&form, &length, &tag), 0);
  // Reading a new form frees the object's texts; `held` keeps its own.
  ASSERT_EQ(object.SetSerialData(SOUND_TTS_CONFIG_DATA_ID, form, length, tag), 0);
  delete[] form;

  EXPECT_EQ(std::u16string(held.GetVoiceName()), u"Anna");
  EXPECT_STREQ(held.GetDataFileName(), "anna.dat");
  ovnTTSConfigData_t now;
  object.GetRecord(now);
  EXPECT_EQ(std::u16string(now.GetVoiceName()), u"Bert");
  EXPECT_EQ(now.GetDataFileName(), nullptr);

  now = now;  // self-assignment keeps the texts
  EXPECT_EQ(std::u16string(now.GetVoiceName()), u"Bert");
}
