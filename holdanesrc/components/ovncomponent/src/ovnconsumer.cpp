// Consumer side of ovnBCComponent (the tracking list of the subscriptions it
// holds), its registered threads with nested suspend and resume, and the
// component's construction and destruction.
#include <cstdio>
#include <new>

#include "ovnbccomponent.h"
#include "ovnerrorlog.h"
#include "ovnosabstraction.h"
#include "ovnpublisher_internal.h"

// Tracks the component's subscriptions by publisher and data ID, and suspends or resumes its
// threads as one nested operation. Subscribing records an entry before the publisher is asked;
// unsubscribing drops it before the publisher is told. An entry's flags are 0 while the
// subscription is being made, 1 when active, 2 when suspended singly and 3 when suspended with the
// rest. Thread calls share a component lock made on first use. Destruction goes from subscriptions
// to threads to the publisher's own consumer list.
#define POST(message) ovnErrorLogPost("ovnconsumer.cpp", __LINE__, (message))

ovnBCComponent::ovnBCComponent() = default;

ovnBCComponent::~ovnBCComponent() {
  // Hooks called from here are the base's no-ops: the derived part is gone.
  UnsubscribeFromAll();
  m_Tracking.clear();

  // A thread still in the list belongs to the component, which deletes it here; UnregisterThread
  // would have taken it out.
  for (ovnBCThread* thread : m_Threads) {
    char message[64];
    std::snprintf(message, sizeof(message), "Thread 0x%x not terminated by derived component\n",
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(thread)));
    POST(message);
    thread->WaitForExit();
    delete thread;
  }
  m_Threads.clear();
  if (m_pComponentLock != nullptr) {
    ovnDeleteCS(m_pComponentLock);
    delete m_pComponentLock;
    m_pComponentLock = nullptr;
  }

  // Tell the consumers still subscribed that this publisher goes away.
  while (m_pNodes != nullptr) {
    // The head is read afresh on each round, because the unsubscribe below calls back into this
    // publisher and may change the list.
    DataNode* node = m_pNodes;
    ConsumerEntry* entry = node->consumers;
    if (entry == nullptr) {
      m_pNodes = node->next;
      delete node;
      continue;
    }
    // Going through the consumer also drops its tracking entry, which would otherwise keep a
    // pointer to this destroyed publisher. An entry without a consumer has no such record and is
    // removed directly.
    const int32_t rc = entry->consumer != nullptr ? entry->consumer->UnsubscribeFrom(this, node->id)
                                                  : DoUnsubscribe(nullptr, node->id);
    if (rc != 0) {
      ovnErrorLogPost("ovnpublisher.cpp", __LINE__, "Failed to remove consumer");
      // Still make progress: drop the entry by hand.
      if (m_pNodes == node && node->consumers == entry) RemoveEntry(node, entry);
    }
  }
  if (m_pPublisherLock != nullptr) {
    if (ovnDeleteCS(m_pPublisherLock) != 0)
      ovnErrorLogPost("ovnpublisher.cpp", __LINE__, "Failed to release CS");
    delete m_pPublisherLock;
    m_pPublisherLock = nullptr;
  }
}

// ---- consumer side -------------------------------------------------------------

ovnBCComponent::Tracking* ovnBCComponent::FindTracking(ovnBCComponent* publisher, ovnDataID_t id) {
  // The returned pointer leads into m_Tracking and is dead once DropTracking erases that entry.
  for (auto& t : m_Tracking) {
    if (t.publisher == publisher && t.id == id) return &t;
  }
  return nullptr;
}

void ovnBCComponent::DropTracking(ovnBCComponent* publisher, ovnDataID_t id) {
  for (auto it = m_Tracking.begin(); it != m_Tracking.end(); ++it) {
    if (it->publisher == publisher && it->id == id) {
      m_Tracking.erase(it);
      return;
    }
  }
}

// Gives the entry's flags, 0 to 3, or -1 when this publisher and ID are not tracked.
int32_t ovnBCComponent::GetSubscriptionFlags(ovnBCComponent* publisher, ovnDataID_t id) const {
  for (const auto& t : m_Tracking) {
    if (t.publisher == publisher && t.id == id) return t.flags;
  }
  return -1;
}

template <typename F>
int32_t ovnBCComponent::SubscribeTracked(ovnBCComponent* publisher, ovnDataID_t id,
                                         uint8_t priority, F subscribe) {
  // An existing entry for the pair is reused, so subscribing twice adds no duplicate. A new one is
  // made before subscribe runs, so running out of memory is reported while the publisher is still
  // untouched.
  Tracking* t = FindTracking(publisher, id);
  if (t == nullptr) {
    try {
      m_Tracking.push_front(Tracking{publisher, id, 0, priority});
    } catch (const std::bad_alloc&) {
      return OVN_RC_NO_TRACKING_MEMORY;
    }
    t = &m_Tracking.front();
  }
  const int32_t rc = subscribe();
  if (rc != 0) {
    // A failed subscription leaves no tracking entry, not even an old one.
    DropTracking(publisher, id);
    return rc;
  }
  // A repeated subscription also brings an entry suspended with 2 or 3 back to 1.
  t->flags = 1;
  return 0;
}

int32_t ovnBCComponent::SubscribeTo(ovnBCComponent* publisher, ovnDataID_t id, uint8_t priority) {
  if (publisher == nullptr) return OVN_RC_NULL_PUBLISHER;
  const ovnConsumerCallback_t callback = GetConsumerCallback(id);
  return SubscribeTracked(publisher, id, priority, [&] {
    return publisher->DoSubscribeCallback(this, callback, id, priority, false);
  });
}

int32_t ovnBCComponent::SubscribeDataTo(ovnBCComponent* publisher, ovnDataID_t id, ovnCData<>* data,
                                        const ovnEventList_t* events, uint8_t priority) {
  // Null data is answered with the same code as a null publisher, before any tracking entry is
  // made.
  if (publisher == nullptr || data == nullptr) return OVN_RC_NULL_PUBLISHER;
  return SubscribeTracked(publisher, id, priority, [&] {
    return publisher->DoSubscribeData(this, data, events, id, priority, false);
  });
}

int32_t ovnBCComponent::SubscribeSmartDataTo(ovnBCComponent* publisher, ovnDataID_t id,
                                             ovnCSmartData* smart, const ovnEventList_t* events,
                                             uint8_t priority) {
  if (publisher == nullptr) return OVN_RC_NULL_PUBLISHER;
  return SubscribeTracked(publisher, id, priority, [&] {
    return publisher->DoSubscribeSmartData(this, smart, events, id, priority, false);
  });
}

int32_t ovnBCComponent::UnsubscribeFrom(ovnBCComponent* publisher, ovnDataID_t id) {
  if (publisher == nullptr) return OVN_RC_NULL_PUBLISHER;
  // The publisher is asked even when no entry was found, so the result is the publisher's alone.
  DropTracking(publisher, id);
  return publisher->DoUnsubscribe(this, id);
}

int32_t ovnBCComponent::SuspendSubscription(ovnBCComponent* publisher, ovnDataID_t id) {
  Tracking* t = FindTracking(publisher, id);
  if (t == nullptr) return -1;
  // The value 2 keeps this entry out of ResumeAllSubscriptions, which wakes only entries marked 3.
  t->flags = 2;
  return publisher->SetConsumerState(OVN_CONSUMER_SUSPENDED, this, id);
}

int32_t ovnBCComponent::ResumeSubscription(ovnBCComponent* publisher, ovnDataID_t id) {
  Tracking* t = FindTracking(publisher, id);
  if (t == nullptr) return -1;
  t->flags = 1;
  return publisher->SetConsumerState(OVN_CONSUMER_ACTIVE, this, id);
}

void ovnBCComponent::UnsubscribeFromAll() {
  while (!m_Tracking.empty()) {
    // The entry is copied and popped before the publisher is called, so the loop ends even if the
    // publisher reports a failure.
    const Tracking t = m_Tracking.front();
    m_Tracking.pop_front();
    if (t.publisher != nullptr) t.publisher->DoUnsubscribe(this, t.id);
  }
}

void ovnBCComponent::SuspendAllSubscriptions() {
  for (auto& t : m_Tracking) {
    // Only active entries are taken: flags 1, 2, 1 become 3, 2, 3, and ResumeAllSubscriptions
    // turns them back into 1, 2, 1. A subscription suspended singly thus stays suspended.
    if (t.flags != 1) continue;
    t.publisher->SetConsumerState(OVN_CONSUMER_SUSPENDED, this, t.id);
    t.flags = 3;
  }
}

void ovnBCComponent::ResumeAllSubscriptions() {
  for (auto& t : m_Tracking) {
    if (t.flags != 3) continue;
    t.publisher->SetConsumerState(OVN_CONSUMER_ACTIVE, this, t.id);
    t.flags = 1;
  }
}

// ---- threads ---------------------------------------------------------------------

bool ovnBCComponent::EnsureComponentLock() {
  if (m_pComponentLock != nullptr) return true;
  auto* cs = new (std::nothrow) CRITICAL_SECTION{};
  if (cs == nullptr || ovnInitCS(cs) != 0) {
    POST("Failed to init CS");
    delete cs;
    return false;
  }
  // Stored only after a successful init, so a non-null m_pComponentLock is a usable lock.
  m_pComponentLock = cs;
  return true;
}

namespace {

// Holds the component lock when there is one; a lock that could not be made
// was reported and the operation goes on without it.
class ComponentLockGuard {
 public:
  explicit ComponentLockGuard(CRITICAL_SECTION* cs) : m_cs(cs) {
    if (m_cs != nullptr) ovnEnterCS(m_cs);
  }
  ~ComponentLockGuard() {
    if (m_cs != nullptr) ovnLeaveCS(m_cs);
  }

 private:
  CRITICAL_SECTION* m_cs;
};

}  // namespace

int32_t ovnBCComponent::RegisterThread(ovnBCThread* thread) {
  if (thread == nullptr) {
    POST("RegisterThread:Invalid Thread Ptr");
    return -1;
  }
  bool failed = false;
  // Init runs while the OS thread is still suspended, so Run starts with its work done. If either
  // step fails, the thread is neither listed nor deleted here and stays with the caller.
  if (thread->Init() != 0) {
    POST("Thread Init Failure");
    failed = true;
  } else if (thread->Start() != 0) {
    POST("Thread Start Failure");
    failed = true;
  }
  if (failed) {
    POST("Failed to initialize Thread");
    return -1;
  }
  EnsureComponentLock();
  ComponentLockGuard guard(m_pComponentLock);
  m_Threads.push_back(thread);
  return 0;
}

int32_t ovnBCComponent::UnregisterThread(ovnBCThread* thread) {
  EnsureComponentLock();
  ComponentLockGuard guard(m_pComponentLock);
  for (auto it = m_Threads.begin(); it != m_Threads.end(); ++it) {
    if (*it == thread) {
      // Erased before the delete so the list holds no dead pointer. The component lock stays held
      // through the wait below, so other threads' suspend and resume calls block until the thread
      // has ended.
      m_Threads.erase(it);
      // The derived thread object's members must outlive its OS thread.
      thread->WaitForExit();
      delete thread;
      return 0;
    }
  }
  return -1;
}

int32_t ovnBCComponent::SuspendComponent() {
  EnsureComponentLock();
  ComponentLockGuard guard(m_pComponentLock);
  bool failed = false;
  // Calls nest: two suspends take the count from 0 to 1, which parks the threads, then to 2, which
  // does nothing more. The first resume only lowers it to 1; the second reaches 0 and wakes them.
  if (m_nSuspendCount++ == 0) {
    for (ovnBCThread* thread : m_Threads) {
      if (thread == nullptr) {
        POST("SuspendComponent:Invalid Thread Ptr");
        failed = true;
        continue;
      }
      // Threads are parked one after another, each with its own wait for the acknowledgement, so
      // three silent threads can take 180000 ms. A failure does not stop the loop, and the count
      // stays raised, so a matching ResumeComponent is still due.
      if (thread->RequestSuspend() != 0) {
        POST("SuspendComponent:Failure in suspend thread");
        failed = true;
      }
    }
    // Called on the outermost suspend only, after each listed thread has been asked to park.
    OnSuspend();
  }
  return failed ? -1 : 0;
}

int32_t ovnBCComponent::ResumeComponent() {
  EnsureComponentLock();
  ComponentLockGuard guard(m_pComponentLock);
  // Refused before the decrement, so an unmatched resume cannot upset the nesting count.
  if (m_nSuspendCount == 0) {
    POST("Too many calls to ResumeComponent");
    return -1;
  }
  bool failed = false;
  if (--m_nSuspendCount == 0) {
    for (ovnBCThread* thread : m_Threads) {
      if (thread == nullptr) {
        POST("ResumeComponent:Invalid Thread Ptr");
        failed = true;
        continue;
      }
      // A thread that acknowledged its suspend is still parked here, so what OnResume prepares is
      // in place before it wakes.
      thread->OnResume();
      if (thread->SendResume() != 0) {
        POST("ResumeComponent:Failure to Resume thread");
        failed = true;
      }
    }
  }
  return failed ? -1 : 0;
}
