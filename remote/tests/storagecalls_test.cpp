// Storage calls against a device double: the request block, reply items,
// thread last errors, and record values handed to the caller.
#include <ce/error.h>
#include <ce/kernel.h>

#include <cstring>

#include "devicedouble.h"

namespace {

using remotetest::Bytes;
using StorageCallsTest = remotetest::DeviceDoubleTest;

void Item(Bytes& b, const Bytes& data) {
  remotetest::PutU32(b, static_cast<DWORD>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  while (b.size() % 4) b.push_back(0);
}

void ItemU32(Bytes& b, DWORD v) {
  Bytes q(4);
  ce::put_le32(q.data(), v);
  Item(b, q);
}

TEST_F(StorageCallsTest, RequestBlockCarriesTheSessionNumberFirst) {
  Bytes seen;
  Serve(1, [&](BYTE type, const Bytes& d) {
    EXPECT_EQ(130, type);
    seen = d;
    Bytes r;
    ItemU32(r, 0);
    ItemU32(r, 1);
    return r;
  });
  SetLastError(77);
  EXPECT_TRUE(m_Api->UdaSetDependentDatabase(u"ab", u"c"));
  m_Device.join();
  EXPECT_EQ((Bytes{4,   0, 0, 0, 25, 0, 0, 0, 6, 0, 0,   0, 'a', 0,
                   'b', 0, 0, 0, 0,  0, 4, 0, 0, 0, 'c', 0, 0,   0}),
            seen);
  EXPECT_EQ(0u, GetLastError());
}

TEST_F(StorageCallsTest, MountStoresTheGuidOnlyWhenItSucceeded) {
  for (DWORD result : {0u, 1u}) {
    SCOPED_TRACE(result);
    Serve(1, [&](BYTE type, const Bytes&) {
      EXPECT_EQ(100, type);
      Bytes r;
      ItemU32(r, result);  // R comes first here
      ItemU32(r, result ? 0 : ERROR_PATH_NOT_FOUND);
      Item(r, Bytes(16, 0xAB));
      return r;
    });
    CEGUID guid{1, 2, 3, 4};
    EXPECT_EQ(static_cast<BOOL>(result), m_Api->UdaMount(&guid, u"\\v.vol", nullptr, 3));
    m_Device.join();
    EXPECT_EQ(result ? 0xABABABABu : 1u, guid.Data1);
    EXPECT_EQ(result ? 0u : ERROR_PATH_NOT_FOUND, GetLastError());
  }
}

TEST_F(StorageCallsTest, FailuresReachTheThreadLastError) {
  // A reply that lacks the result item fails the call.
  Serve(1, [](BYTE, const Bytes&) {
    Bytes r;
    ItemU32(r, 0);
    return r;
  });
  EXPECT_EQ(0xFFFFFFFFu, m_Api->UdaOpenStream(1, 2, 3));
  m_Device.join();
  EXPECT_EQ(ERROR_INVALID_DATA, GetLastError());
  m_Api->Disconnect();
  EXPECT_EQ(0xFFFFFFFFu, m_Api->UdaCreateSession(nullptr));
  EXPECT_EQ(ERROR_DEVICE_NOT_CONNECTED, GetLastError());
}

TEST_F(StorageCallsTest, ReadRecordHandsOutValuesInsideOneBuffer) {
  Serve(1, [](BYTE type, const Bytes& d) {
    EXPECT_EQ(111, type);
    EXPECT_EQ(13u, ce::get_le32(d.data() + 4));
    Bytes r;
    ItemU32(r, 0);
    ItemU32(r, 42);        // record id
    Item(r, Bytes{2, 0});  // count
    ItemU32(r, 64);        // device size
    // Two entries: a text and a 32-bit value; the text follows them.
    const DWORD start = static_cast<DWORD>(r.size());
    remotetest::PutU32(r, 2);
    Bytes e(32, 0);
    ce::put_le32(e.data(), (1u << 16) | CEVT_LPWSTR);
    ce::put_le32(e.data() + 8, start + 4 + 32);
    ce::put_le32(e.data() + 16, (2u << 16) | CEVT_UI4);
    ce::put_le32(e.data() + 24, 99);
    r.insert(r.end(), e.begin(), e.end());
    r.insert(r.end(), {'h', 0, 'i', 0, 0, 0, 0, 0});
    return r;
  });
  WORD count = 0;
  BYTE* buffer = nullptr;
  DWORD size = 0;
  EXPECT_EQ(42u, m_Api->UdaReadRecord(7, 0, &count, nullptr, &buffer, &size));
  m_Device.join();
  ASSERT_NE(nullptr, buffer);
  EXPECT_EQ(2, count);
  const auto* values = reinterpret_cast<const CEPROPVAL*>(buffer);
  ASSERT_GE(size, 2 * sizeof(CEPROPVAL) + 6);
  const auto* text = reinterpret_cast<const BYTE*>(values[0].val.lpwstr);
  EXPECT_TRUE(text >= buffer && text + 6 <= buffer + size);
  EXPECT_EQ(std::u16string(u"hi"), std::u16string(values[0].val.lpwstr));
  EXPECT_EQ(99u, values[1].val.ulVal);
  LocalFree(buffer);
}

TEST_F(StorageCallsTest, FetchAndLoadCopyNoMoreThanTheCallerHolds) {
  Serve(2, [](BYTE type, const Bytes&) {
    Bytes r;
    ItemU32(r, 0);
    if (type == 132) {
      Item(r, Bytes(12, 0x5A));
      ItemU32(r, 3);
      ItemU32(r, 0);
    } else {
      ItemU32(r, 1);
      Item(r, Bytes(12, 0x6B));
      ItemU32(r, 12);
    }
    return r;
  });
  BYTE buffer[10] = {};
  DWORD records = 0;
  EXPECT_EQ(0u, m_Api->UdaExtractorFetch(5, buffer, 8, &records));
  EXPECT_EQ(3u, records);
  EXPECT_EQ(0x5A, buffer[7]);
  EXPECT_EQ(0, buffer[8]);
  // 12 bytes claimed for a 9-byte buffer: the object store would take 12
  // bytes of layout from it.
  BYTE file[10] = {};
  DWORD size = 9;
  EXPECT_FALSE(m_Api->UdaLoadFile(u"\\f", 0, file, &size));
  m_Device.join();
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_BLOCK), GetLastError());
  EXPECT_EQ(0u, size);
  EXPECT_EQ(Bytes(10, 0), Bytes(file, file + 10));
}

// A stream read or file load whose count is more than its reply carries,
// or than the caller's buffer holds, fails; counts within both stand.
TEST_F(StorageCallsTest, CountsBeyondTheBytesCarriedFail) {
  struct Case {
    const char* what;
    DWORD claimed;
    DWORD carried;
    bool ok;
  } cases[] = {{"more than the buffer", 12, 12, false},
               {"more than carried", 6, 4, false},
               {"within both", 4, 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Serve(2, [&](BYTE type, const Bytes&) {
      Bytes r;
      ItemU32(r, 0);
      ItemU32(r, 1);
      if (type == 121) {  // stream read: count, then the bytes
        ItemU32(r, c.claimed);
        Item(r, Bytes(c.carried, 0x3C));
      } else {  // file load: the bytes, then the count
        Item(r, Bytes(c.carried, 0x3C));
        ItemU32(r, c.claimed);
      }
      return r;
    });
    BYTE buffer[8] = {};
    DWORD got = 77;
    EXPECT_EQ(c.ok, m_Api->UdaStreamRead(3, buffer, 8, &got) != FALSE);
    EXPECT_EQ(c.ok ? c.claimed : 0u, got);
    if (!c.ok) {
      EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_BLOCK), GetLastError());
    }
    DWORD size = 8;
    EXPECT_EQ(c.ok, m_Api->UdaLoadFile(u"\\f", 0, buffer, &size) != FALSE);
    m_Device.join();
    EXPECT_EQ(c.ok ? c.claimed : 0u, size);
    EXPECT_EQ(c.ok ? 0x3C : 0, buffer[0]);
  }
}

}  // namespace
