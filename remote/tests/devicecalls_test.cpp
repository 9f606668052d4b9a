// Device calls beyond files against a device double: request layouts,
// result rules (registry codes, time zone, device time, disk space) and
// readers that stay inside the caller's buffers.
#include <cstring>

#include "devicedouble.h"

namespace {

using remotetest::Bytes;
using remotetest::PutU32;
using DeviceCallsTest = remotetest::DeviceDoubleTest;

void PutText(Bytes& b, const std::u16string& s, size_t units) {
  for (size_t i = 0; i < units; ++i) {
    char16_t c = i < s.size() ? s[i] : 0;
    b.push_back(static_cast<unsigned char>(c & 0xFF));
    b.push_back(static_cast<unsigned char>(c >> 8));
  }
}

TEST_F(DeviceCallsTest, RegistryCallsReturnTheDeviceCode) {
  Serve(2, [](BYTE type, const Bytes& d) {
    Bytes r;
    if (type == 40) {  // RegEnumValue: key, index, name capacity, data capacity
      EXPECT_EQ(16u, d.size());
      EXPECT_EQ(4u, ce::get_le32(d.data() + 8));
      EXPECT_EQ(3u, ce::get_le32(d.data() + 12));
      PutU32(r, 0);
      PutU32(r, 3);  // REG_BINARY
      PutU32(r, 2);
      PutU32(r, 3);
      PutText(r, u"ab", 4);
      r.insert(r.end(), {7, 8, 9});
    } else {  // RegDeleteKey: key, subkey
      EXPECT_EQ(37, type);
      PutU32(r, 2);
    }
    return r;
  });
  WCHAR name[4] = {u'x', u'x', u'x', u'x'};
  DWORD nameCap = 4, type = 0, dataCap = 3;
  BYTE data[3] = {};
  EXPECT_EQ(0, m_Api->RegEnumValue(0x80000002u, 1, name, &nameCap, &type, data, &dataCap));
  EXPECT_EQ(S_OK, m_Api->GetLastCallResult());
  EXPECT_EQ(std::u16string(u"ab"), std::u16string(name));
  EXPECT_EQ(2u, nameCap);
  EXPECT_EQ(3u, type);
  EXPECT_EQ(9, data[2]);
  EXPECT_EQ(2, m_Api->RegDeleteKey(0x80000002u, u"Gone"));
  m_Device.join();
  EXPECT_EQ(E_FAIL, m_Api->GetLastCallResult());
  EXPECT_EQ(2u, m_Api->GetLastCallError());
}

TEST_F(DeviceCallsTest, RegistryFailuresGiveTheCallsFailureValue) {
  BYTE data[4];
  // A data area without its length: nothing is sent.
  EXPECT_EQ(1012, m_Api->RegQueryValueEx(1, u"v", nullptr, data, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, m_Api->GetLastCallError());
  EXPECT_TRUE(NothingSent());
  // Without a connection the failure value is also the last error.
  m_Api->Disconnect();
  struct Case {
    LONG got;
    LONG failure;
  } cases[] = {{m_Api->RegCloseKey(1), 1012},
               {m_Api->RegOpenKeyEx(1, nullptr, nullptr), 1011},
               {m_Api->RegSetValueEx(1, u"v", 4, data, 4), 1013}};
  for (const Case& c : cases) EXPECT_EQ(c.failure, c.got);
  EXPECT_EQ(1013u, m_Api->GetLastCallError());
}

TEST_F(DeviceCallsTest, TimeCallsFollowTheirResultRules) {
  Serve(3, [](BYTE type, const Bytes&) {
    Bytes r;
    if (type == 45) {
      PutU32(r, 1);
      PutU32(r, 1700000000u);
    } else if (type == 46) {
      PutU32(r, 2);  // daylight time
      r.insert(r.end(), 172, 0x11);
      PutU32(r, 0);
    } else {
      EXPECT_EQ(50, type);
      PutU32(r, 1);
      for (uint64_t v : {1ull, 0x200000000ull, 3ull}) {
        unsigned char q[8];
        ce::put_le64(q, v);
        r.insert(r.end(), q, q + 8);
      }
      PutU32(r, 0);
    }
    return r;
  });
  uint64_t now = ~0ull;
  EXPECT_TRUE(m_Api->GetDeviceTime(&now));
  EXPECT_EQ(1700000000ull, now);
  BYTE zone[172] = {};
  EXPECT_EQ(1, m_Api->GetTimeZoneInformation(zone));
  EXPECT_EQ(0x11, zone[171]);
  uint64_t total = 0;
  EXPECT_TRUE(m_Api->GetDiskFreeSpaceEx(u"\\", nullptr, &total, nullptr));
  m_Device.join();
  EXPECT_EQ(0x200000000ull, total);
  // A null path: error 160, the last result left as it was, nothing sent.
  EXPECT_FALSE(m_Api->GetDiskFreeSpaceEx(nullptr, nullptr, &total, nullptr));
  EXPECT_EQ(ERROR_BAD_ARGUMENTS, m_Api->GetLastCallError());
  EXPECT_EQ(S_OK, m_Api->GetLastCallResult());
  EXPECT_TRUE(NothingSent());
}

TEST_F(DeviceCallsTest, RequestLayoutsOfProcessTimesAndAttributes) {
  std::vector<Bytes> seen;
  Serve(3, [&](BYTE, const Bytes& d) {
    seen.push_back(d);
    Bytes r;
    PutU32(r, 1);
    if (seen.size() == 1) r.insert(r.end(), 16, 0);  // process information
    PutU32(r, 0);
    return r;
  });
  EXPECT_TRUE(m_Api->CreateProcess(u"a", nullptr, 4, nullptr));
  FILETIME write{0x01020304u, 0x05060708u};
  EXPECT_TRUE(m_Api->SetFileTime(9, nullptr, nullptr, &write));
  EXPECT_TRUE(m_Api->SetFileAttributes(u"p", 0x20));
  m_Device.join();
  ASSERT_EQ(3u, seen.size());
  // Application, the empty command line (two zero bytes), flags.
  EXPECT_EQ((Bytes{'a', 0, 0, 0, 0, 0, 4, 0, 0, 0}), seen[0]);
  ASSERT_EQ(40u, seen[1].size());
  EXPECT_EQ(0u, ce::get_le32(seen[1].data() + 4));
  EXPECT_EQ(1u, ce::get_le32(seen[1].data() + 28));
  EXPECT_EQ(0x05060708u, ce::get_le32(seen[1].data() + 36));
  EXPECT_EQ((Bytes{0x20, 0, 0, 0, 'p', 0, 0, 0}), seen[2]);
}

// Three times whose low and high words all differ: a swap of words or of
// times shows. A failed call leaves the caller's times untouched.
TEST_F(DeviceCallsTest, FileTimesComeBackInTheirOrderAndWords) {
  Serve(2, [](BYTE type, const Bytes& d) {
    EXPECT_EQ(13, type);
    EXPECT_EQ(4u, d.size());
    Bytes r;
    if (ce::get_le32(d.data()) == 9) {
      PutU32(r, 1);
      for (DWORD w : {0x11121314u, 0x01D00001u, 0x21222324u, 0x01D00002u, 0x31323334u, 0x01D00003u})
        PutU32(r, w);
      PutU32(r, 0);
    } else {
      PutU32(r, 0);
      r.insert(r.end(), 24, 0);
      PutU32(r, ERROR_INVALID_HANDLE);
    }
    return r;
  });
  FILETIME c{}, a{}, w{};
  EXPECT_TRUE(m_Api->GetFileTime(9, &c, &a, &w));
  EXPECT_EQ(0x11121314u, c.dwLowDateTime);
  EXPECT_EQ(0x01D00001u, c.dwHighDateTime);
  EXPECT_EQ(0x21222324u, a.dwLowDateTime);
  EXPECT_EQ(0x01D00002u, a.dwHighDateTime);
  EXPECT_EQ(0x31323334u, w.dwLowDateTime);
  EXPECT_EQ(0x01D00003u, w.dwHighDateTime);
  FILETIME only{};
  EXPECT_FALSE(m_Api->GetFileTime(77, nullptr, nullptr, &only));
  m_Device.join();
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), m_Api->GetLastCallError());
  EXPECT_EQ(0u, only.dwLowDateTime | only.dwHighDateTime);
}

TEST_F(DeviceCallsTest, SpecialFolderTextStaysInTheCallersBuffer) {
  Serve(1, [](BYTE type, const Bytes& d) {
    EXPECT_EQ(15, type);
    EXPECT_EQ(3u, ce::get_le32(d.data() + 4));
    Bytes r;
    PutU32(r, 3);
    PutText(r, u"\\SD", 3);
    return r;
  });
  WCHAR buffer[4] = {0, 0, 0, u'#'};
  EXPECT_EQ(3u, m_Api->GetSpecialFolderPath(0x7000, 3, buffer));
  m_Device.join();
  EXPECT_EQ(u'S', buffer[1]);
  EXPECT_EQ(u'#', buffer[3]);
}

}  // namespace
