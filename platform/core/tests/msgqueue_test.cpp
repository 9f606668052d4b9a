/*
 * Drives message queues through separate writer and reader handles that meet by name, checking
 * order, size limits, broken queues and waits. Each scenario uses a queue name of its own, so no
 * message passes from one to another. Where a wait is tested, a second thread blocks in the call
 * while the test thread reads, moves the clock or closes the handle, then joins it before looking
 * at the results.
 */
#include "ce/msgqueue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "ce/clock.h"
#include "ce/error.h"
#include "ce/kernel.h"

namespace {

// Room for two messages by default, each of at most 64 bytes; the flag picks the reading or the
// writing end.
HANDLE Open(const char16_t* name, bool read, DWORD maxMessages = 2, DWORD flags = 0) {
  MSGQUEUEOPTIONS o{sizeof(MSGQUEUEOPTIONS), flags, maxMessages, 64, read ? TRUE : FALSE};
  return CreateMsgQueue(name, &o);
}

TEST(MsgQueue, EndsOfOneNameCarryWholeMessagesInOrder) {
  HANDLE w = Open(u"MsgQueueOrder", false);
  HANDLE r = Open(u"MsgQueueOrder", true);
  ASSERT_TRUE(w && r);
  char a[] = "first", b[] = "";
  ASSERT_TRUE(WriteMsgQueue(w, a, 5, 0, 0));
  ASSERT_TRUE(WriteMsgQueue(w, b, 0, 0, MSGQUEUE_MSGALERT));  // an empty message is a message
  char out[64];
  // Starting values that no read here returns, so the zeros checked below must have been written
  // by the calls.
  DWORD n = 99, flags = 7;
  ASSERT_TRUE(ReadMsgQueue(r, out, sizeof out, &n, 0, &flags));
  EXPECT_EQ(std::string(out, n), "first");
  EXPECT_EQ(0u, flags);
  ASSERT_TRUE(ReadMsgQueue(r, out, sizeof out, &n, 0, &flags));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(MSGQUEUE_MSGALERT, flags) << "an alert is read as one";
  // Wrong ends and other handles.
  EXPECT_FALSE(ReadMsgQueue(w, out, sizeof out, &n, 0, &flags));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(WriteMsgQueue(r, a, 1, 0, 0));
  // A valid handle of another kind, which CloseMsgQueue must refuse.
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(CloseMsgQueue(ev));
  CloseHandle(ev);
  EXPECT_TRUE(CloseMsgQueue(w));
  EXPECT_TRUE(CloseMsgQueue(r));
}

TEST(MsgQueue, LimitsAndBrokenQueues) {
  HANDLE w = Open(u"MsgQueueLimits", false, 1);
  HANDLE r = Open(u"MsgQueueLimits", true, 1);
  // One byte over the 64 that Open allows.
  char big[65] = {};
  EXPECT_FALSE(WriteMsgQueue(w, big, 65, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_TRUE(WriteMsgQueue(w, big, 10, 0, 0));
  EXPECT_FALSE(WriteMsgQueue(w, big, 10, 0, 0));  // full
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  char small[4];
  DWORD n = 0, flags = 0;
  // The 10-byte message doesn't fit in 4 bytes and is removed all the same, so the next read finds
  // an empty queue and times out.
  EXPECT_FALSE(ReadMsgQueue(r, small, sizeof small, &n, 0, &flags));  // dropped
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_FALSE(ReadMsgQueue(r, small, sizeof small, &n, 0, &flags));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  // Without its writer the queue is broken; allowed broken queues wait.
  CloseMsgQueue(w);
  EXPECT_FALSE(ReadMsgQueue(r, small, sizeof small, &n, 1000, &flags));
  EXPECT_EQ(GetLastError(), ERROR_PIPE_NOT_CONNECTED);
  CloseMsgQueue(r);

  HANDLE r2 = Open(u"MsgQueueBroken", true, 1, MSGQUEUE_ALLOW_BROKEN);
  HANDLE w2 = Open(u"MsgQueueBroken", false, 1, MSGQUEUE_ALLOW_BROKEN);
  EXPECT_TRUE(WriteMsgQueue(w2, big, 1, 0, 0));
  CloseMsgQueue(w2);
  // The message outlives its writer. After it, the allowed broken queue reports a timeout, not a
  // lost connection.
  EXPECT_TRUE(ReadMsgQueue(r2, small, sizeof small, &n, 0, &flags));
  EXPECT_FALSE(ReadMsgQueue(r2, small, sizeof small, &n, 0, &flags));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  CloseMsgQueue(r2);
}

TEST(MsgQueue, WaitsFollowThePlatformClock) {
  ce::VirtualClockScope clock;
  HANDLE w = Open(u"MsgQueueWait", false, 1);
  HANDLE r = Open(u"MsgQueueWait", true, 1);
  char m[8] = "x";
  ASSERT_TRUE(WriteMsgQueue(w, m, 1, 0, 0));
  // A writer waits for room until a read takes the message.
  std::thread writer([&] { EXPECT_TRUE(WriteMsgQueue(w, m, 2, INFINITE, 0)); });
  char out[8];
  DWORD n = 0, flags = 0;
  ASSERT_TRUE(ReadMsgQueue(r, out, sizeof out, &n, 0, &flags));
  // The second read has no timeout, so the writer must have finished first.
  writer.join();
  ASSERT_TRUE(ReadMsgQueue(r, out, sizeof out, &n, 0, &flags));
  EXPECT_EQ(n, 2u);
  // A timed read gives up when the clock passes its limit.
  DWORD err = 0;
  std::thread reader([&] {
    if (!ReadMsgQueue(r, out, sizeof out, &n, 5000, &flags)) err = GetLastError();
  });
  // The clock may move only once the reader is waiting. Moved earlier, a wait begun at 5000 would
  // end at 10000, which nothing reaches, and the join would hang.
  ASSERT_TRUE(ce::await_timed_waiters(1));
  ce::virtual_clock_advance(5000);
  reader.join();
  EXPECT_EQ(err, ERROR_TIMEOUT);
  CloseMsgQueue(w);
  CloseMsgQueue(r);
}

TEST(MsgQueue, ClosingAnEndEndsItsWait) {
  MSGQUEUEOPTIONS o{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_ALLOW_BROKEN, 2, 64, TRUE};
  HANDLE r = CreateMsgQueue(u"MsgQueueClose", &o);
  DWORD err = 0;
  std::thread reader([&] {
    char out[8];
    DWORD n = 0, flags = 0;
    if (!ReadMsgQueue(r, out, sizeof out, &n, 60000, &flags)) err = GetLastError();
  });
  // Closing must meet a read already under way; otherwise the read could fail on a closed handle
  // without ever waiting.
  ASSERT_TRUE(ce::await_timed_waiters(1));
  EXPECT_TRUE(CloseMsgQueue(r));
  reader.join();
  EXPECT_EQ(err, ERROR_INVALID_HANDLE);
}

}  // namespace
