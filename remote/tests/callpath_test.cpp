// The call path against a device double on the other end of the test
// carrier: matching, failures, limits, retries and time-out.
#include <ce/clock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "remoteimpl.h"
#include "seqpair.h"
#include "link/test/testcarrier.h"

namespace {

class CallPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(remotetest::MakeSeqPacketPair(m_Fd));
    linktest::UseTestCarrier(m_Fd[0]);
    m_Api = static_cast<ovnCRemoteApiImpl*>(ovnCRemoteAPIFx::Create());
    ASSERT_NE(nullptr, m_Api);
    m_Api->Upcount();
  }
  void TearDown() override {
    if (m_Api) m_Api->Downcount();
    linktest::UseTestCarrier(-1);
    remotetest::CloseFd(m_Fd[0]);
    remotetest::CloseFd(m_Fd[1]);
  }
  // One request frame as the device sees it; empty after 5 s.
  std::vector<unsigned char> NextRequest(int waitMs = 5000) {
    return remotetest::ReceiveWithin(m_Fd[1], waitMs);
  }
  void Reply(unsigned char type, unsigned char status, DWORD sender,
             const std::vector<unsigned char>& data) {
    std::vector<unsigned char> f(linkwire::kFrameMax);
    DWORD len = 0;
    const unsigned char retry = 0;
    DWORD n = static_cast<DWORD>(data.size());
    ASSERT_NE(nullptr, ovnCSBINMessage::FillSBIN(type, retry, status, sender, data.data(), n,
                                                 f.data(), linkwire::kFrameMax, len));
    f.resize(len);
    ASSERT_TRUE(remotetest::SendPacket(m_Fd[1], f));
  }
  // Answers the next request with the given status byte and data.
  std::thread Answer(int typeDelta, unsigned char status, std::vector<unsigned char> data,
                     int senderDelta = 0) {
    return std::thread([=, this] {
      auto req = NextRequest();
      ovnCSBINMessage f;
      if (req.empty() || f.SetIn(req.data(), static_cast<DWORD>(req.size())) != 1) return;
      Reply(static_cast<unsigned char>(f.GetType() + typeDelta), status,
            f.GetSender() + senderDelta, data);
    });
  }

  int m_Fd[2] = {-1, -1};
  ovnCRemoteApiImpl* m_Api = nullptr;
};

TEST_F(CallPathTest, UnconnectedCallFailsWithoutSending) {
  ovnCBuffer out;
  EXPECT_FALSE(m_Api->CallRemote(5, nullptr, &out, &farhand::kAnySize));
  EXPECT_EQ(E_FAIL, m_Api->GetLastCallResult());
  EXPECT_EQ(ERROR_DEVICE_NOT_CONNECTED, m_Api->GetLastCallError());
  EXPECT_TRUE(NextRequest(50).empty());
  EXPECT_EQ(E_FAIL, m_Api->Disconnect());
  EXPECT_EQ(ERROR_NOT_CONNECTED, m_Api->GetLastCallError());
}

TEST_F(CallPathTest, ConnectNeedsTheChannel) {
  linktest::UseTestCarrier(-1);
  EXPECT_EQ(E_FAIL, m_Api->Connect());
  EXPECT_NE(0u, m_Api->GetLastCallError());
  linktest::UseTestCarrier(m_Fd[0]);
  EXPECT_EQ(S_OK, m_Api->Connect());
  EXPECT_NE(0u, m_Api->GetHandle());
  EXPECT_EQ(S_OK, m_Api->Disconnect());
  EXPECT_EQ(0u, m_Api->GetHandle());
}

TEST_F(CallPathTest, ReplyDataReachesTheCaller) {
  ASSERT_EQ(S_OK, m_Api->Connect());
  std::thread dev([this] {
    auto req = NextRequest();
    ovnCSBINMessage f;
    ASSERT_EQ(1, f.SetIn(req.data(), static_cast<DWORD>(req.size())));
    EXPECT_EQ(7, f.GetType());
    EXPECT_EQ(1, f.GetRetry());
    EXPECT_EQ(2, f.GetStatus());
    ASSERT_EQ(3u, f.GetDataSize());
    std::vector<unsigned char> echo(static_cast<const unsigned char*>(f.GetData()),
                                    static_cast<const unsigned char*>(f.GetData()) + 3);
    echo.push_back(0xFD);  // a byte the serial wire would stuff
    Reply(7, 0, f.GetSender(), echo);
  });
  unsigned char args[] = {1, 2, 0xFE};
  ovnCBuffer in(args, sizeof args, sizeof args), out;
  DWORD limit = 4;
  EXPECT_TRUE(m_Api->CallRemote(7, &in, &out, &limit));
  dev.join();
  ASSERT_EQ(4u, out.GetLength());
  EXPECT_EQ(0xFE, out.GetData()[2]);
  EXPECT_EQ(0xFD, out.GetData()[3]);
  EXPECT_EQ(S_OK, m_Api->GetLastCallResult());
}

TEST_F(CallPathTest, FailedRepliesAndLimits) {
  struct Case {
    const char* what;
    unsigned char request;
    unsigned char status;
    DWORD size;
    DWORD limit;
    bool ok;
    DWORD error;
  } cases[] = {
      {"device reports a short buffer", 9, 1, 0, farhand::kAnySize, false,
       ERROR_INSUFFICIENT_BUFFER},
      {"reply over the limit", 9, 0, 20, 19, false, ERROR_INVALID_BLOCK},
      {"reply at the limit", 9, 0, 20, 20, true, 0},
      {"a read checks its size itself", farhand::kReadRequest, 0, 20, 4, true, 0},
  };
  ASSERT_EQ(S_OK, m_Api->Connect());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::thread dev = Answer(0, c.status, std::vector<unsigned char>(c.size, 0x41));
    ovnCBuffer out;
    EXPECT_EQ(c.ok, m_Api->CallRemote(c.request, nullptr, &out, &c.limit));
    dev.join();
    EXPECT_EQ(c.ok ? S_OK : E_FAIL, m_Api->GetLastCallResult());
    EXPECT_EQ(c.error, m_Api->GetLastCallError());
  }
}

TEST_F(CallPathTest, ArgumentsTooLargeForOneFrame) {
  ASSERT_EQ(S_OK, m_Api->Connect());
  std::vector<unsigned char> big(linkwire::kFrameMaxData + 1, 1);
  ovnCBuffer in(big.data(), static_cast<DWORD>(big.size()), static_cast<DWORD>(big.size()));
  EXPECT_FALSE(m_Api->CallRemote(3, &in, nullptr, &farhand::kAnySize));
  EXPECT_EQ(ERROR_INVALID_DATA, m_Api->GetLastCallError());
  EXPECT_TRUE(NextRequest(50).empty());
}

// Replies of another type or sender leave the call waiting; a silent
// device gets the request twice, then the call times out.
TEST_F(CallPathTest, SilentDeviceGetsTheRequestTwiceThenTimeOut) {
  ASSERT_EQ(S_OK, m_Api->Connect());
  ce::VirtualClockScope clock;
  bool ok = true;
  std::thread caller([&] {
    ovnCBuffer out;
    ok = m_Api->CallRemote(11, nullptr, &out, &farhand::kAnySize);
  });
  auto first = NextRequest();
  ASSERT_FALSE(first.empty());
  ovnCSBINMessage f;
  ASSERT_EQ(1, f.SetIn(first.data(), static_cast<DWORD>(first.size())));
  Reply(12, 0, f.GetSender(), {});      // another type
  Reply(11, 0, f.GetSender() + 1, {});  // another sender
  ASSERT_TRUE(ce::await_timed_waiters(1));
  ce::virtual_clock_advance(1999);
  EXPECT_TRUE(NextRequest(100).empty());
  ce::virtual_clock_advance(1);
  auto second = NextRequest();
  EXPECT_EQ(first, second);
  ASSERT_TRUE(ce::await_timed_waiters(1));
  ce::virtual_clock_advance(2000);
  caller.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(ERROR_TIMEOUT, m_Api->GetLastCallError());
  EXPECT_TRUE(NextRequest(50).empty());
}

// Calls in real time read their replies on the caller's thread, and the
// link's reader thread keeps off the socket while calls keep coming: a
// reply that arrives between two such calls is still taken before the
// next request goes, and each call gets its own answer.
TEST_F(CallPathTest, BackToBackCallsKeepTheirRepliesAndDropAStrayOne) {
  ASSERT_EQ(S_OK, m_Api->Connect());
  const DWORD sender = m_Api->GetHandle();
  for (unsigned char i = 1; i <= 20; ++i) {
    std::thread dev = Answer(0, 0, {i});
    ovnCBuffer out;
    const bool ok = m_Api->CallRemote(11, nullptr, &out, &farhand::kAnySize);
    dev.join();
    ASSERT_TRUE(ok) << m_Api->GetLastCallError();
    ASSERT_EQ(1u, out.GetLength());
    EXPECT_EQ(i, out.GetData()[0]);
    if (i % 5 == 0) Reply(11, 0, sender, {0xEE});  // no call waits for this one
  }
}

TEST_F(CallPathTest, LateReplyDoesNotAnswerTheNextCall) {
  ASSERT_EQ(S_OK, m_Api->Connect());
  {
    ce::VirtualClockScope clock;
    std::thread caller([&] {
      ovnCBuffer out;
      EXPECT_FALSE(m_Api->CallRemote(11, nullptr, &out, &farhand::kAnySize));
    });
    for (int i = 0; i < 2; ++i) {
      ASSERT_FALSE(NextRequest().empty());
      ASSERT_TRUE(ce::await_timed_waiters(1));
      ce::virtual_clock_advance(2000);
    }
    caller.join();
  }
  // The late reply, then the next call of the same type and its own reply.
  DWORD sender = m_Api->GetHandle();
  Reply(11, 0, sender, {0x01});
  std::thread dev = Answer(0, 0, {0x02});
  ovnCBuffer out;
  bool ok = m_Api->CallRemote(11, nullptr, &out, &farhand::kAnySize);
  dev.join();
  ASSERT_TRUE(ok) << m_Api->GetLastCallError();
  ASSERT_EQ(1u, out.GetLength());
  EXPECT_EQ(0x02, out.GetData()[0]);
}

}  // namespace

namespace {

TEST(DumpMessageTest, WritesHeaderLinesAndTheFirstKilobyte) {
  ovnCRemoteApiImpl api;
  std::vector<unsigned char> data(1500, 'z');
  ovnCMessage m(ovnCMessage::kValid, ovnCMessage::kBinary, 1);
  ASSERT_TRUE(m.Fill(data.data(), static_cast<DWORD>(data.size())));
  ASSERT_EQ(0, api.DumpMessage(&m));
  std::FILE* f = std::fopen("msg.out", "rb");
  ASSERT_NE(nullptr, f);
  std::string text(4096, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  std::remove("msg.out");
  EXPECT_NE(std::string::npos, text.find("Header char:\t\t\t1077952576\n"));
  EXPECT_NE(std::string::npos, text.find("Message status:\t\t109\n"));
  EXPECT_NE(std::string::npos, text.find("Message length:\t\t1500\n"));
  EXPECT_NE(std::string::npos, text.find("Message header length: 17\n"));
  auto trace = text.find("\n\nBUFFER TRACE:\n\n");
  ASSERT_NE(std::string::npos, trace);
  EXPECT_EQ(1024u, text.size() - trace - 17);
}

}  // namespace
