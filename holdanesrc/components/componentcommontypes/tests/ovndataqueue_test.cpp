// Do-action queue: first in, first out; private copies of the sender's form;
// refusals; and the round trip into a typed data object.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "ovndataqueue.h"
#include "ovnmanagerdata.h"

namespace {

// Tests the request queue from both ends: senders push typed or hand-made data objects, and the
// test pops the requests and checks mode, ID, tag and bytes. The small integer in a server record
// serves as a marker, so a popped request can be traced back to its push. Popped requests belong
// to the test, which deletes them. One test pushes from several threads at once and drains the
// queue after they have finished.
ovnServerConfigData_t Server(int32_t kind) {
  ovnServerConfigData_t s;
  s.m_nKind = kind;
  return s;
}

// A sender whose serial form is chosen by the test.
class RawSender : public ovnCData<> {
 public:
  // The two arguments set buffer and result independently, so each reason for Push to refuse can
  // be tried alone.
  RawSender(bool giveBuffer, int32_t result)
      : ovnCData<>(SERVER_CONFIG_DATA_ID, 32, 0), m_give(giveBuffer), m_rc(result) {}
  // Length is 0 even when a one-byte buffer is given, which separates "no buffer" from "a buffer
  // with no bytes". The tag 5 is a marker to look for after the pop.
  int32_t GetSerialData(uint8_t** buffer, uint32_t* length, uint16_t* tag) override {
    *buffer = m_give ? new uint8_t[1] : nullptr;
    *length = 0;
    *tag = 5;
    return m_rc;
  }

 private:
  bool m_give;
  int32_t m_rc;
};

}  // namespace

TEST(ovnCDoActionQueue, PopsInPushOrderWithModes) {
  ovnCDoActionQueue queue;
  for (int32_t kind : {1, 2, 3}) {
    ovnCServerConfigData sender(SERVER_CONFIG_DATA_ID);
    sender.Store(Server(kind));
    // The modes are 10, 20 and 30 for kinds 1, 2 and 3, so a request paired with the wrong mode
    // would show.
    ASSERT_EQ(queue.Push(&sender, static_cast<uint32_t>(kind * 10)), 0);
    sender.Store(Server(99));  // later changes do not reach the queued copy
  }                            // ...nor does destroying the sender
  EXPECT_EQ(queue.GetCount(), 3u);
  for (int32_t kind : {1, 2, 3}) {
    SCOPED_TRACE(kind);
    ovnDoActionRequest* request = nullptr;
    ASSERT_EQ(queue.Pop(&request), 0);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->m_nWriteMode, static_cast<uint32_t>(kind * 10));
    EXPECT_EQ(request->m_pData->GetDataID(), SERVER_CONFIG_DATA_ID);
    EXPECT_EQ(request->m_pData->GetFormatTag(), OVN_DATA_FORMAT_SERIAL);
    // A typed object of the ID takes the queued form as its source.
    ovnCServerConfigData target(SERVER_CONFIG_DATA_ID);
    // Loading the popped form into a typed object shows that ID, tag and bytes together are enough
    // to rebuild the record.
    EXPECT_EQ(target.SetData(request->m_pData), 0);
    ovnServerConfigData_t got;
    target.Load(got);
    EXPECT_EQ(got.m_nKind, kind);
    delete request;
  }
  // Starting from a non-null dummy pointer shows that Pop itself writes null when the queue is
  // empty.
  ovnDoActionRequest* request = reinterpret_cast<ovnDoActionRequest*>(1);
  EXPECT_EQ(queue.Pop(&request), -1);
  EXPECT_EQ(request, nullptr);
  EXPECT_EQ(queue.GetCount(), 0u);
}

TEST(ovnCDoActionQueue, QueuedFormIsTheSendersBytesAndTag) {
  ovnCDoActionQueue queue;
  ovnCServerConfigData sender(SERVER_CONFIG_DATA_ID);
  sender.Store(Server(42));
  uint8_t* expected = nullptr;
  uint32_t expectedLength = 0;
  uint16_t expectedTag = 0;
  // The reference form is taken directly from the sender, so the comparison does not depend on the
  // record's layout.
  ASSERT_EQ(sender.GetSerialData(&expected, &expectedLength, &expectedTag), 0);
  ASSERT_EQ(queue.Push(&sender, 0), 0);

  ovnDoActionRequest* request = nullptr;
  ASSERT_EQ(queue.Pop(&request), 0);
  uint8_t* form = nullptr;
  uint32_t length = 0;
  // Starts at a different value from expectedTag, so two tags that were never written could not
  // compare equal.
  uint16_t tag = 1;
  ASSERT_EQ(request->m_pData->GetSerialData(&form, &length, &tag), 0);
  // This must stop the test on a mismatch, because the memcmp below reads that many bytes from
  // both buffers.
  ASSERT_EQ(length, expectedLength);
  EXPECT_EQ(tag, expectedTag);
  EXPECT_EQ(std::memcmp(form, expected, length), 0);
  delete[] form;
  delete[] expected;
  delete request;
}

TEST(ovnCDoActionQueue, Refusals) {
  struct Case {
    const char* legend;
    bool giveBuffer;
    int32_t result;
    int32_t pushResult;
  } cases[] = {
      {"no buffer is refused", false, 0, -1},
      {"a failing form is refused", true, -1, -1},
      {"an empty buffer is queued with no bytes", true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCDoActionQueue queue;
    RawSender sender(c.giveBuffer, c.result);
    EXPECT_EQ(queue.Push(&sender, 7), c.pushResult);
    // A refused push must leave no entry behind; an accepted one leaves exactly one.
    EXPECT_EQ(queue.GetCount(), c.pushResult == 0 ? 1u : 0u);
    ovnDoActionRequest* request = nullptr;
    if (queue.Pop(&request) == 0) {
      // The outputs start with values other than the expected ones, so the checks pass only if
      // GetSerialData really sets null, 0 and 5.
      uint8_t* form = reinterpret_cast<uint8_t*>(1);
      uint32_t length = 9;
      uint16_t tag = 0;
      EXPECT_EQ(request->m_pData->GetSerialData(&form, &length, &tag), 0);
      EXPECT_EQ(form, nullptr);
      EXPECT_EQ(length, 0u);
      EXPECT_EQ(tag, 5);
      delete request;
    }
  }
  ovnCDoActionQueue queue;
  EXPECT_EQ(queue.Push(nullptr, 0), -1);
}

TEST(ovnCDoActionQueue, ManySendersOneReader) {
  ovnCDoActionQueue queue;
  constexpr int kSenders = 4;
  constexpr int kEach = 50;
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&queue, s] {
      for (int i = 0; i < kEach; ++i) {
        ovnCServerConfigData sender(SERVER_CONFIG_DATA_ID);
        // The marker holds sender and sequence number: sender 2 at step 7 stores 2007, and 2007 %
        // 1000 gives back 7. This works while kEach stays at or below 1000.
        sender.Store(Server(s * 1000 + i));
        queue.Push(&sender, static_cast<uint32_t>(s));
      }
    });
  }
  // Joining first means all pushes are complete, so the count must be exactly 4 * 50 = 200 and an
  // empty queue really means the end.
  for (auto& t : senders) t.join();
  EXPECT_EQ(queue.GetCount(), static_cast<uint32_t>(kSenders * kEach));
  // Each sender's requests come out in its own order.
  std::vector<int32_t> last(kSenders, -1);
  ovnDoActionRequest* request = nullptr;
  while (queue.Pop(&request) == 0) {
    ovnCServerConfigData target(SERVER_CONFIG_DATA_ID);
    ASSERT_EQ(target.SetData(request->m_pData), 0);
    ovnServerConfigData_t got;
    target.Load(got);
    const auto s = static_cast<int>(request->m_nWriteMode);
    // Requests of different senders may interleave freely; only the order within one sender is
    // checked, using the write mode as the sender's number.
    EXPECT_GT(got.m_nKind % 1000, last[s]);
    last[s] = got.m_nKind % 1000;
    delete request;
  }
  // Each sender's last number must be 49, so no sender's final request was lost.
  for (int s = 0; s < kSenders; ++s) EXPECT_EQ(last[s], kEach - 1);
}
