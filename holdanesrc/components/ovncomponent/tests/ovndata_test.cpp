// Data objects: copies between objects of one record type, through serial
// forms between types, locking, and refusal of foreign or damaged sources.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ovnmanagerdata.h"
#include "testlog.h"

namespace {

// A serial-form source with a chosen format tag, standing in for the
// saved-settings carrier (2) and the serial data object (4).
class FormSource : public ovnCData<> {
 public:
  // The base object is built with 0 as its last argument, so it has no lock.
  FormSource(ovnDataID_t id, int32_t format, std::vector<uint8_t> form, bool giveBuffer = true)
      : ovnCData<>(id, 64, 0), m_form(std::move(form)), m_give(giveBuffer) {
    m_nFormatTag = format;
  }
  // Reports success even when no buffer is given, so SetData itself must cope with a null buffer.
  // The buffer is handed to the receiver.
  int32_t GetSerialData(uint8_t** buffer, uint32_t* length, uint16_t* tag) override {
    *buffer = nullptr;
    if (m_give) {
      *buffer = new uint8_t[m_form.size() + 1];
      std::copy(m_form.begin(), m_form.end(), *buffer);
    }
    *length = static_cast<uint32_t>(m_form.size());
    *tag = 0;
    return 0;
  }

 private:
  std::vector<uint8_t> m_form;
  bool m_give;
};

// Sets one field; the tests tell records apart by it.
ovnServerConfigData_t Server(int32_t kind) {
  ovnServerConfigData_t s;
  s.m_nKind = kind;
  return s;
}

// Log capture is started for each test, so messages can be checked with testlog::Contains.
class DataObject : public ::testing::Test {
 protected:
  void SetUp() override { testlog::Start(); }
  void TearDown() override { testlog::Stop(); }
};

}  // namespace

TEST_F(DataObject, SameTypeCopiesAndOtherIdIsRefused) {
  ovnCServerConfigData a(SERVER_CONFIG_DATA_ID);
  ovnCServerConfigData b(SERVER_CONFIG_DATA_ID);
  a.Store(Server(5));
  EXPECT_EQ(b.SetData(&a), 0);
  ovnServerConfigData_t got;
  b.Load(got);
  EXPECT_EQ(got.m_nKind, 5);

  // The type is the same and the ID is one higher, so the refusal can come only from the ID. The
  // old value 5 must survive both refusals.
  ovnCServerConfigData foreign(SERVER_CONFIG_DATA_ID + 1);
  foreign.Store(Server(9));
  EXPECT_EQ(b.SetData(&foreign), -1);
  EXPECT_EQ(b.SetData(nullptr), -1);
  b.Load(got);
  EXPECT_EQ(got.m_nKind, 5);
}

// A second argument of 0 builds the object without a lock. Lock and Unlock then still return 0,
// and SetData must work between two such objects.
TEST_F(DataObject, ObjectWithoutLockCopiesWithoutLocking) {
  ovnCServerConfigData a(SERVER_CONFIG_DATA_ID, 0);
  ovnCServerConfigData b(SERVER_CONFIG_DATA_ID, 0);
  EXPECT_EQ(a.Lock(), 0);
  EXPECT_EQ(a.Unlock(), 0);
  EXPECT_FALSE(a.IsLockReady());
  a.SetRecord(Server(3));
  EXPECT_EQ(b.SetData(&a), 0);
  ovnServerConfigData_t got;
  b.GetRecord(got);
  EXPECT_EQ(got.m_nKind, 3);
}

TEST_F(DataObject, BaseOperationsRefuse) {
  ovnCData<> base(SERVER_CONFIG_DATA_ID, 16, 1);
  // The source carries the same ID as the base object, so a mismatch cannot explain the refusal.
  ovnCServerConfigData source(SERVER_CONFIG_DATA_ID);
  EXPECT_EQ(base.SetData(&source), -1);
  EXPECT_TRUE(testlog::Contains("Using SetData on derived object that has not implemented it"));
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  uint16_t tag = 0;
  EXPECT_EQ(base.GetSerialData(&buffer, &length, &tag), -1);
  EXPECT_EQ(base.SetSerialData(SERVER_CONFIG_DATA_ID, nullptr, 0, 0), -1);
  EXPECT_EQ(base.Reserved(), -1);
}

TEST_F(DataObject, SerialFormRoundTripKeepsTag) {
  ovnCServerConfigData a(SERVER_CONFIG_DATA_ID);
  a.Store(Server(11));
  uint8_t* form = nullptr;
  uint32_t length = 0;
  // Starts at 99 so that the 0 expected below shows the tag was really written.
  uint16_t tag = 99;
  ASSERT_EQ(a.GetSerialData(&form, &length, &tag), 0);
  EXPECT_EQ(length, 24u);
  EXPECT_EQ(tag, 0);
  ovnCServerConfigData b(SERVER_CONFIG_DATA_ID);
  EXPECT_EQ(b.SetSerialData(SERVER_CONFIG_DATA_ID + 1, form, length, tag), -1);
  EXPECT_EQ(b.SetSerialData(SERVER_CONFIG_DATA_ID, form, length, tag), 0);
  ovnServerConfigData_t got;
  b.Load(got);
  EXPECT_EQ(got.m_nKind, 11);
  // A form cut short leaves the record as it was.
  EXPECT_EQ(b.SetSerialData(SERVER_CONFIG_DATA_ID, form, length - 1, tag), -1);
  b.Load(got);
  EXPECT_EQ(got.m_nKind, 11);
  delete[] form;
}

TEST_F(DataObject, CopiesBetweenRecordTypes) {
  ovnCMapImageListData images(SS_MAP_IMAGES_ID);
  // A count of 2, then 6 bytes per entry: the length 1 in four bytes, the letter and a zero.
  const std::vector<uint8_t> twoImages = {2, 0, 0, 0, 1, 0, 0, 0, 'A', 0, 1, 0, 0, 0, 'B', 0};
  {
    SCOPED_TRACE("saved-settings ID from a carrier (format 2) goes through the form");
    FormSource carrier(SS_MAP_IMAGES_ID, OVN_DATA_FORMAT_SAVED_SETTING, twoImages);
    EXPECT_EQ(images.SetData(&carrier), 0);
    ovnMapImageList_t list;
    images.Load(list);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_STREQ(list.GetEntry(1), "B");
  }
  {
    SCOPED_TRACE("saved-settings ID with an empty form is refused");
    FormSource carrier(SS_MAP_IMAGES_ID, OVN_DATA_FORMAT_SAVED_SETTING, {});
    EXPECT_EQ(images.SetData(&carrier), -1);
  }
  {
    SCOPED_TRACE("saved-settings ID with a damaged form keeps the record");
    // The count says 3 but 2 bytes remain, and 2 / 4 gives 0, so the list is refused before the
    // old one is cleared.
    FormSource carrier(SS_MAP_IMAGES_ID, OVN_DATA_FORMAT_SAVED_SETTING, {3, 0, 0, 0, 1, 0});
    EXPECT_EQ(images.SetData(&carrier), -1);
    ovnMapImageList_t list;
    images.Load(list);
    EXPECT_EQ(list.GetCount(), 2u);
  }

  ovnCServerConfigData server(SERVER_CONFIG_DATA_ID);
  server.Store(Server(4));
  {
    SCOPED_TRACE("other ID from a format-4 source with an empty form: 0, record kept");
    // An empty form from this format is accepted as nothing to copy, unlike the saved-settings
    // case above. The check for 4 further down confirms that the record was kept.
    FormSource serial(SERVER_CONFIG_DATA_ID, OVN_DATA_FORMAT_SERIAL, {});
    EXPECT_EQ(server.SetData(&serial), 0);
    FormSource noBuffer(SERVER_CONFIG_DATA_ID, OVN_DATA_FORMAT_SERIAL, {}, false);
    EXPECT_EQ(server.SetData(&noBuffer), 0);
  }
  {
    SCOPED_TRACE("other ID from a format-2 source is refused");
    // The form has the full 24 bytes, so its length cannot be the cause of the refusal; the format
    // is.
    FormSource carrier(SERVER_CONFIG_DATA_ID, OVN_DATA_FORMAT_SAVED_SETTING,
                       std::vector<uint8_t>(24, 1));
    EXPECT_EQ(server.SetData(&carrier), -1);
  }
  ovnServerConfigData_t got;
  server.Load(got);
  EXPECT_EQ(got.m_nKind, 4);
  {
    SCOPED_TRACE("other ID from a format-4 source with a full form");
    ovnCSerialStream s(OVN_DATA_SERIAL_CAPACITY);
    // The form comes from the record's own Serialize, so the bytes follow the layout that SetData
    // reads back.
    Server(8).Serialize(s);
    FormSource serial(SERVER_CONFIG_DATA_ID, OVN_DATA_FORMAT_SERIAL,
                      std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetLength()));
    EXPECT_EQ(server.SetData(&serial), 0);
    server.Load(got);
    EXPECT_EQ(got.m_nKind, 8);
  }
}
