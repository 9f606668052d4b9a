// Device file calls against a device double: frame splitting of long
// transfers, argument checks and reply checks.
#include <ce/bytes.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "remoteimpl.h"
#include "devicedouble.h"

namespace {

using remotetest::Bytes;
using remotetest::PutU32;
using FileCallsTest = remotetest::DeviceDoubleTest;

TEST_F(FileCallsTest, LongReadIsSplitIntoFrames) {
  std::vector<DWORD> asked;
  Serve(3, [&](BYTE type, const Bytes& d) {
    EXPECT_EQ(28, type);
    DWORD size = ce::get_le32(d.data() + 4);
    asked.push_back(size);
    Bytes r;
    PutU32(r, 1);
    PutU32(r, 0);
    PutU32(r, size);
    r.insert(r.end(), size, static_cast<unsigned char>(asked.size()));
    return r;
  });
  std::vector<BYTE> buf(150000);
  DWORD read = 0;
  EXPECT_TRUE(m_Api->ReadFile(5, buf.data(), 150000, &read));
  m_Device.join();
  EXPECT_EQ((std::vector<DWORD>{61440, 61440, 27120}), asked);
  EXPECT_EQ(150000u, read);
  EXPECT_EQ(1, buf[0]);
  EXPECT_EQ(2, buf[61440]);
  EXPECT_EQ(3, buf[149999]);
}

TEST_F(FileCallsTest, ShortReadFrameEndsTheTransfer) {
  // First frame returns fewer bytes than asked: the loop stops there.
  Serve(1, [](BYTE, const Bytes&) {
    Bytes r;
    PutU32(r, 1);
    PutU32(r, 0);
    PutU32(r, 100);
    r.insert(r.end(), 100, 7);
    return r;
  });
  std::vector<BYTE> buf(70000, 0);
  DWORD read = 0;
  EXPECT_TRUE(m_Api->ReadFile(5, buf.data(), 70000, &read));
  m_Device.join();
  EXPECT_EQ(100u, read);
}

// A device reply whose count exceeds what was asked for, or the bytes it
// carries, fails the transfer: a caller that copies its count onwards
// (the update wizard's file copy does) must never be told of bytes that
// are not in its buffer.
TEST_F(FileCallsTest, ReadOrWriteCountsBeyondTheFrameFailTheTransfer) {
  struct Case {
    const char* what;
    DWORD claimed;
    DWORD carried;
  } reads[] = {{"more than asked", 64, 64}, {"more than carried", 6, 4}};
  for (const Case& c : reads) {
    SCOPED_TRACE(c.what);
    Serve(1, [&](BYTE, const Bytes&) {
      Bytes r;
      PutU32(r, 1);
      PutU32(r, 0);
      PutU32(r, c.claimed);
      r.insert(r.end(), c.carried, 9);
      return r;
    });
    std::vector<BYTE> small(8, 0);
    DWORD read = 77;
    EXPECT_FALSE(m_Api->ReadFile(5, small.data(), 8, &read));
    m_Device.join();
    EXPECT_EQ(0u, read);
    EXPECT_EQ(E_FAIL, m_Api->GetLastCallResult());
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_BLOCK), m_Api->GetLastCallError());
    EXPECT_EQ(Bytes(8, 0), small);
  }

  Serve(1, [](BYTE type, const Bytes&) {
    EXPECT_EQ(34, type);
    Bytes r;
    PutU32(r, 1);
    PutU32(r, 0);
    PutU32(r, 9);  // of the 8 sent
    return r;
  });
  const BYTE data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  DWORD written = 77;
  EXPECT_FALSE(m_Api->WriteFile(5, data, 8, &written));
  m_Device.join();
  EXPECT_EQ(0u, written);
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_BLOCK), m_Api->GetLastCallError());
}

TEST_F(FileCallsTest, ArgumentChecksSendNothing) {
  DWORD written = 5;
  EXPECT_TRUE(m_Api->WriteFile(5, "x", 0, &written));
  EXPECT_EQ(0u, written);
  EXPECT_EQ(0xFFFFFFFFu, m_Api->CreateFile(nullptr, 0, 0, 0, 0));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, m_Api->GetLastCallError());
  EXPECT_FALSE(m_Api->MoveFile(u"\\a", nullptr));
  EXPECT_EQ(E_FAIL, m_Api->InvokeFunction(u"Fixflash.dll", nullptr, 0, nullptr, nullptr, nullptr));
  EXPECT_TRUE(NothingSent());
}

TEST_F(FileCallsTest, CreateFileSendsFieldsThenPath) {
  Serve(1, [](BYTE type, const Bytes& d) {
    EXPECT_EQ(4, type);
    EXPECT_EQ(16u + 6u, d.size());
    EXPECT_EQ(0x40000000u, ce::get_le32(d.data()));
    EXPECT_EQ(2u, ce::get_le32(d.data() + 8));
    EXPECT_EQ('a', d[16]);
    Bytes r;
    PutU32(r, 0xFFFFFFFFu);
    PutU32(r, ERROR_PATH_NOT_FOUND);
    return r;
  });
  EXPECT_EQ(0xFFFFFFFFu, m_Api->CreateFile(u"ab", 0x40000000u, 0, 2, 0));
  m_Device.join();
  EXPECT_EQ(E_FAIL, m_Api->GetLastCallResult());
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, m_Api->GetLastCallError());
}

TEST_F(FileCallsTest, InvokeFunctionChecksTheOutputLength) {
  struct Case {
    DWORD claimed;
    DWORD carried;
    HRESULT result;
    DWORD error;
  } cases[] = {
      {10, 9, E_FAIL, ERROR_INVALID_BLOCK}, {10, 11, E_FAIL, ERROR_INVALID_BLOCK}, {3, 3, S_OK, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.claimed);
    Serve(1, [&](BYTE type, const Bytes&) {
      EXPECT_EQ(49, type);
      Bytes r;
      PutU32(r, 0);
      PutU32(r, 0);
      PutU32(r, c.claimed);
      r.insert(r.end(), c.carried, 0x5A);
      return r;
    });
    BYTE* out = nullptr;
    DWORD size = 77;
    BYTE in[2] = {1, 2};
    EXPECT_EQ(c.result, m_Api->InvokeFunction(u"Fixflash.dll", u"Run", 2, in, &size, &out));
    m_Device.join();
    EXPECT_EQ(c.error, m_Api->GetLastCallError());
    if (c.result == S_OK) {
      ASSERT_NE(nullptr, out);
      EXPECT_EQ(c.carried, size);
      EXPECT_EQ(0x5A, out[2]);
      delete[] out;
    } else {
      EXPECT_EQ(nullptr, out);
      EXPECT_EQ(0u, size);
    }
  }
}

}  // namespace

namespace {

TEST_F(FileCallsTest, SetFilePointerFlagsAMissingHighPart) {
  std::vector<Bytes> seen;
  Serve(2, [&](BYTE type, const Bytes& d) {
    EXPECT_EQ(32, type);
    seen.push_back(d);
    Bytes r;
    PutU32(r, 10);
    PutU32(r, 3);
    PutU32(r, 0);
    return r;
  });
  EXPECT_EQ(10u, m_Api->SetFilePointer(5, -4, nullptr, 1));
  int32_t high = 2;
  EXPECT_EQ(10u, m_Api->SetFilePointer(5, 8, &high, 0));
  m_Device.join();
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(1u, ce::get_le32(seen[0].data() + 8));
  EXPECT_EQ(0u, ce::get_le32(seen[0].data() + 12));
  EXPECT_EQ(0u, ce::get_le32(seen[1].data() + 8));
  EXPECT_EQ(2u, ce::get_le32(seen[1].data() + 12));
  EXPECT_EQ(3, high);
}

TEST_F(FileCallsTest, FindRecordIsReadEvenWithoutACallerRecord) {
  Serve(2, [](BYTE type, const Bytes&) {
    Bytes r;
    PutU32(r, type == 8 ? 0x44u : 0u);
    r.insert(r.end(), 560, 0x61);
    PutU32(r, type == 8 ? 0u : ERROR_NO_MORE_FILES);
    return r;
  });
  EXPECT_EQ(0x44u, m_Api->FindFirstFile(u"\\*", nullptr));
  EXPECT_EQ(0u, m_Api->GetLastCallError());
  std::vector<BYTE> record(560, 0);
  EXPECT_FALSE(m_Api->FindNextFile(0x44, record.data()));
  m_Device.join();
  EXPECT_EQ(ERROR_NO_MORE_FILES, m_Api->GetLastCallError());
  EXPECT_EQ(0x61, record[559]);
}

}  // namespace
