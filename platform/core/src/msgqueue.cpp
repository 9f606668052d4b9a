/*
 * Gives programs one-way message queues, either inside this process or, for named queues under a
 * device broker, held by the broker. A handle is one end, read or write, and local ends share a
 * Queue whose counts and messages change under klock(). Readers and writers sleep on the one wait
 * queue of that Queue, and each read, write, close or lost end wakes it so that sleepers test
 * their condition again. Each call first asks whether the handle is a RemoteEnd and forwards it if
 * so, then falls back to the local QueueEnd.
 */
#include "ce/msgqueue.h"

#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ce/clock.h"
#include "ce/devicewide.h"
#include "ce/error.h"
#include "ce/utf.h"
#include "internal.h"

namespace {

using namespace ce::detail;

// Shared by the ends of one name; guarded by klock().
struct Queue {
  std::u16string name;
  // Zero means no limit on queued messages.
  DWORD maxMessages = 0;
  DWORD maxMessage = 0;
  // When true, a missing other end doesn't fail calls: they wait for it or time out.
  bool allowBroken = false;
  int readers = 0;
  int writers = 0;
  struct Message {
    std::string bytes;
    DWORD flags;  // MSGQUEUE_MSGALERT as written
  };
  std::deque<Message> messages;
  WaitQueue waiters;  // readers waiting for a message, writers for room
};

// Weak entries, so a name doesn't keep its queue alive; the ends own it, and unread messages go
// with the last one.
std::map<std::u16string, std::weak_ptr<Queue>>& names() {
  static auto* m = new std::map<std::u16string, std::weak_ptr<Queue>>;
  return *m;
}

struct QueueEnd : KObject {
  QueueEnd(std::shared_ptr<Queue> queue, bool read)
      : KObject(Kind::Other), q(std::move(queue)), reads(read) {}
  // Takes klock(), a plain std::mutex, so the last reference to an end must not be dropped while
  // that lock is held. ReadMsgQueue and WriteMsgQueue declare their reference before the lock,
  // which releases the lock first on return.
  ~QueueEnd() override {
    std::lock_guard lk(klock());
    (reads ? q->readers : q->writers)--;
    if (q->readers + q->writers == 0 && !q->name.empty()) {
      auto it = names().find(q->name);
      // Erased only while the entry still points to this queue, so a newer queue under the same
      // name stays registered.
      if (it != names().end() && it->second.lock() == q) names().erase(it);
    }
    wake(q->waiters);  // the other end may wait for room or a message
  }
  std::shared_ptr<Queue> q;
  bool reads;
  bool closed = false;  // by CloseMsgQueue: ends the waits on this end
};

// An end of a queue held by the broker.
struct RemoteEnd : KObject {
  RemoteEnd(std::string id, std::u16string n, bool read)
      : KObject(Kind::Other), qid(std::move(id)), name(std::move(n)), reads(read) {}
  // The broker learns of the close only here, when the last reference goes; its answer is ignored.
  ~RemoteEnd() override {
    std::vector<std::string> a;
    ce::dev::call({"mq_close", qid}, a);
  }
  const std::string qid;
  const std::u16string name;
  const bool reads;
};

// Kind::Other is shared by unrelated objects, so the dynamic cast decides; null means the handle
// isn't a broker queue and the caller tries end_of.
std::shared_ptr<RemoteEnd> remote_of(HANDLE h) {
  auto o = lookup(h);
  if (!o || o->kind != Kind::Other) return nullptr;
  return std::dynamic_pointer_cast<RemoteEnd>(o);
}

bool remote_queues() { return ce::dev::table() && ce::dev::self_slot() >= 0 && ce::dev::broker(); }

// The broker's answer: "ok", ... or "err", code.
bool remote_ok(const std::vector<std::string>& request, std::vector<std::string>& a) {
  if (!ce::dev::call(request, a)) {
    SetLastError(ERROR_PIPE_NOT_CONNECTED);
    return false;
  }
  if (a[0] == "ok") return true;
  SetLastError(a.size() > 1 ? static_cast<DWORD>(std::stoul(a[1])) : ERROR_GEN_FAILURE);
  return false;
}

std::shared_ptr<QueueEnd> end_of(HANDLE h) {
  auto o = lookup(h);
  if (!o || o->kind != Kind::Other) return nullptr;
  return std::dynamic_pointer_cast<QueueEnd>(o);
}

// Waits under the lock until ready() or the deadline; false at the deadline.
template <class F>
bool wait_for(std::unique_lock<std::mutex>& lk, Queue& q, DWORD timeoutMs, F ready) {
  const uint64_t deadline = deadline_after(timeoutMs);
  const bool timed = deadline != UINT64_MAX && timeoutMs != 0;
  std::optional<TimedWaiter> waiter;
  if (timed) waiter.emplace(deadline);
  bool ok = true;
  // The condition is tested before the deadline, so a call with a timeout of 0 still succeeds when
  // a message or room is already there. It is tested again after each wake because readers and
  // writers share the wait queue, and another thread may have taken the message or the room.
  while (!ready()) {
    if (ce::clock_now_ms() >= deadline) {
      ok = false;
      break;
    }
    block(lk, q.waiters, deadline, waiter ? &*waiter : nullptr);
  }
  return ok;
}

}  // namespace

HANDLE CreateMsgQueue(LPCWSTR name, LPMSGQUEUEOPTIONS options) {
  if (!options || options->dwSize < sizeof(MSGQUEUEOPTIONS) || options->cbMaxMessage == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Unnamed queues stay in this process even under a broker, as no other program could open them
  // by name.
  if (name && *name && remote_queues()) {
    std::vector<std::string> a;
    if (!remote_ok({"mq_open", ce::to_utf8(name), std::to_string(options->dwMaxMessages),
                    std::to_string(options->cbMaxMessage), std::to_string(options->dwFlags),
                    options->bReadAccess ? "1" : "0"},
                   a))
      return nullptr;
    // The broker's second answer field is the queue id that later read, write and close requests
    // carry.
    return add_handle(std::make_shared<RemoteEnd>(a.at(1), name, options->bReadAccess != FALSE));
  }
  std::shared_ptr<Queue> q;
  {
    std::lock_guard lk(klock());
    if (name && *name) {
      auto& slot = names()[name];
      q = slot.lock();
      if (!q) {
        q = std::make_shared<Queue>();
        q->name = name;
        slot = q;
      }
    } else {
      q = std::make_shared<Queue>();
    }
    // Later ends get the limits already set: if the first asks for 10 messages and the second for
    // 50, the queue holds 10. Their options still decide the direction.
    if (q->readers + q->writers == 0) {  // the first end sets the shape
      q->maxMessages = options->dwMaxMessages;
      q->maxMessage = options->cbMaxMessage;
      q->allowBroken = (options->dwFlags & MSGQUEUE_ALLOW_BROKEN) != 0;
    }
    (options->bReadAccess ? q->readers : q->writers)++;
  }
  return add_handle(std::make_shared<QueueEnd>(q, options->bReadAccess != FALSE));
}

BOOL ReadMsgQueue(HANDLE queue, LPVOID buffer, DWORD size, LPDWORD read, DWORD timeoutMs,
                  DWORD* flags) {
  // Cleared first, so a failed read reports 0 bytes and no flags.
  if (read) *read = 0;
  if (flags) *flags = 0;
  if (auto r = remote_of(queue)) {
    std::vector<std::string> a;
    if (!r->reads) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (!remote_ok({"mq_read", r->qid, std::to_string(size), std::to_string(timeoutMs)}, a))
      return FALSE;
    const std::string& bytes = a.at(1);
    if (bytes.size() > size || (!buffer && !bytes.empty())) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    if (read) *read = static_cast<DWORD>(bytes.size());
    if (flags) *flags = static_cast<DWORD>(std::stoul(a.at(2)));
    return TRUE;
  }
  auto e = end_of(queue);
  if (!e || !e->reads) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Queue& q = *e->q;
  std::unique_lock lk(klock());
  // Ends on a close, a message, or the loss of the last writer. With allowBroken set, a queue
  // without writers keeps the reader waiting until the deadline.
  const bool got = wait_for(lk, q, timeoutMs, [&] {
    return e->closed || !q.messages.empty() || (q.writers == 0 && !q.allowBroken);
  });
  if (e->closed) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Messages come before the broken state, so what a departed writer left is still delivered. With
  // none left, got tells the two failures apart: true means the writers are gone, false that time
  // ran out.
  if (q.messages.empty()) {
    SetLastError(got ? ERROR_PIPE_NOT_CONNECTED : ERROR_TIMEOUT);
    return FALSE;
  }
  // Taken off before the size check: a 100-byte message read into 64 bytes fails the call and is
  // gone from the queue.
  Queue::Message m = std::move(q.messages.front());
  q.messages.pop_front();
  wake(q.waiters);  // room for a waiting writer
  if (m.bytes.size() > size || (!buffer && !m.bytes.empty())) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (!m.bytes.empty()) std::memcpy(buffer, m.bytes.data(), m.bytes.size());
  if (read) *read = static_cast<DWORD>(m.bytes.size());
  if (flags) *flags = m.flags;
  return TRUE;
}

BOOL WriteMsgQueue(HANDLE queue, LPVOID buffer, DWORD size, DWORD timeoutMs, DWORD flags) {
  if (auto r = remote_of(queue)) {
    std::vector<std::string> a;
    if (r->reads || (size && !buffer)) {
      SetLastError(r->reads ? ERROR_INVALID_HANDLE : ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    return remote_ok({"mq_write", r->qid, std::string(static_cast<const char*>(buffer), size),
                      std::to_string(timeoutMs), std::to_string(flags)},
                     a)
               ? TRUE
               : FALSE;
  }
  auto e = end_of(queue);
  if (!e || e->reads) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Queue& q = *e->q;
  if (size > q.maxMessage || (size && !buffer)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::unique_lock lk(klock());
  const auto broken = [&] { return q.readers == 0 && !q.allowBroken; };
  // With maxMessages 2 and two messages queued, 2 < 2 is false and the writer sleeps; one read
  // leaves 1 and lets it through.
  const bool room = wait_for(lk, q, timeoutMs, [&] {
    return e->closed || broken() || q.maxMessages == 0 || q.messages.size() < q.maxMessages;
  });
  if (e->closed) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Tested before room, since a queue with space but no reader also ends the wait successfully.
  if (broken()) {
    SetLastError(ERROR_PIPE_NOT_CONNECTED);
    return FALSE;
  }
  if (!room) {
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
  }
  q.messages.push_back(
      {std::string(static_cast<const char*>(buffer), size), flags & MSGQUEUE_MSGALERT});
  wake(q.waiters);
  return TRUE;
}

BOOL CloseMsgQueue(HANDLE queue) {
  if (remote_of(queue)) return CloseHandle(queue);
  auto e = end_of(queue);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard lk(klock());
    // A blocked read or write holds its own reference to the end, so closing the handle alone
    // wouldn't run the destructor or end the wait. The flag and the wake make that call return
    // ERROR_INVALID_HANDLE and let go.
    e->closed = true;
    wake(e->q->waiters);
  }
  return CloseHandle(queue);
}

// Empty both for an unnamed queue and for a handle that isn't a queue end.
std::u16string ce::msgqueue_name(HANDLE queue) {
  if (auto r = remote_of(queue)) return r->name;
  auto e = end_of(queue);
  return e ? e->q->name : std::u16string();
}
