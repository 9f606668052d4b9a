// A device double on the far end of the test carrier: answers requests
// with replies a test computes from each request.
#pragma once

#include <ce/bytes.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "remoteimpl.h"
#include "seqpair.h"
#include "link/test/testcarrier.h"

namespace remotetest {

using Bytes = std::vector<unsigned char>;

inline void PutU32(Bytes& b, DWORD v) {
  unsigned char q[4];
  ce::put_le32(q, v);
  b.insert(b.end(), q, q + 4);
}

class DeviceDoubleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(remotetest::MakeSeqPacketPair(m_Fd));
    linktest::UseTestCarrier(m_Fd[0]);
    m_Api = ovnCRemoteAPIFx::Create();
    ASSERT_NE(nullptr, m_Api);
    m_Api->Upcount();
    ASSERT_EQ(S_OK, m_Api->Connect());
  }
  void TearDown() override {
    if (m_Device.joinable()) m_Device.join();
    m_Api->Downcount();
    linktest::UseTestCarrier(-1);
    remotetest::CloseFd(m_Fd[0]);
    remotetest::CloseFd(m_Fd[1]);
  }
  // Answers `count` requests: the handler sees each request's data and
  // gives the reply data.
  void Serve(int count, std::function<Bytes(BYTE type, const Bytes& data)> handler) {
    m_Device = std::thread([this, count, handler] {
      for (int i = 0; i < count; ++i) {
        Bytes req = remotetest::ReceiveWithin(m_Fd[1], 5000);
        ovnCSBINMessage f;
        if (req.empty() || f.SetIn(req.data(), static_cast<DWORD>(req.size())) != 1) return;
        const auto* d = static_cast<const unsigned char*>(f.GetData());
        Bytes reply = handler(f.GetType(), Bytes(d, d + f.GetDataSize()));
        Bytes frame(linkwire::kFrameMax);
        DWORD len = 0, n = static_cast<DWORD>(reply.size()), sender = f.GetSender();
        const unsigned char type = f.GetType(), zero = 0;
        ovnCSBINMessage::FillSBIN(type, zero, zero, sender, reply.data(), n, frame.data(),
                                  linkwire::kFrameMax, len);
        frame.resize(len);
        remotetest::SendPacket(m_Fd[1], frame);
      }
    });
  }
  bool NothingSent() { return remotetest::ReceiveWithin(m_Fd[1], 50).empty(); }

  int m_Fd[2] = {-1, -1};
  ovnCRemoteAPI* m_Api = nullptr;
  std::thread m_Device;
};

}  // namespace remotetest
