// Publisher side of ovnBCComponent: data nodes, consumer entries in priority
// order, the activation hooks, Publish, authorisation and GetData.
// Every operation runs in the caller's thread under the publisher lock, a
// re-entrant critical section created by the first operation that needs it.
#include <new>

#include "ovnbccomponent.h"
#include "ovnerrorlog.h"
#include "ovnosabstraction.h"
#include "ovnpublisher_internal.h"

// Keeps a list of data nodes keyed by data ID, with a list of consumers under each, and delivers
// the node's current object by callback, through a data object's SetData or through a smart
// object's OnData. Subscribing finds or creates the node, adjusts its count of active consumers
// and then runs the activation hooks; unsubscribing and suspending lower the count and run the
// opposite hooks. Publish walks the consumers in list order. Where data needs authorising,
// Authorize must come before DataReady, and GetData serves the data once both have run.
#define POST(message) ovnErrorLogPost("ovnpublisher.cpp", __LINE__, (message))

namespace {

// Holds the lock until the end of the scope, or until Release is called so that callbacks can run
// outside it. Release nulls the pointer, so the destructor does not leave the section a second
// time.
class PublisherLockGuard {
 public:
  explicit PublisherLockGuard(CRITICAL_SECTION* cs) : m_cs(cs) { ovnEnterCS(m_cs); }
  ~PublisherLockGuard() { Release(); }
  void Release() {
    if (m_cs != nullptr) ovnLeaveCS(m_cs);
    m_cs = nullptr;
  }

 private:
  CRITICAL_SECTION* m_cs;
};

}  // namespace

// The member is set after initialisation has succeeded, so a failed attempt leaves it null and the
// next operation tries again.
bool ovnBCComponent::EnsurePublisherLock() {
  if (m_pPublisherLock != nullptr) return true;
  auto* cs = new (std::nothrow) CRITICAL_SECTION{};
  if (cs == nullptr) {
    POST("Failed to init CS");
    return false;
  }
  if (ovnInitCS(cs) != 0) {
    POST("Failed to init CS");
    delete cs;
    return false;
  }
  m_pPublisherLock = cs;
  return true;
}

// Takes no lock itself: callers hold the publisher lock, and the returned pointer is good until
// the node is removed.
ovnBCComponent::DataNode* ovnBCComponent::FindNode(ovnDataID_t id) const {
  for (DataNode* n = m_pNodes; n != nullptr; n = n->next) {
    if (n->id == id) return n;
  }
  return nullptr;
}

// Places higher priorities nearer the head: 200 inserted into 255, 100 lands between them. The
// caller has already set entry->priority and holds the lock.
void ovnBCComponent::InsertByPriority(DataNode* node, ConsumerEntry* entry) {
  ConsumerEntry* first = node->consumers;
  if (first == nullptr) {
    entry->next = nullptr;
    node->consumers = entry;
    return;
  }
  if (first->next == nullptr) {
    // With a single entry, an equal priority puts the newcomer in front of it.
    if (first->priority > entry->priority) {
      entry->next = nullptr;
      first->next = entry;
    } else {
      entry->next = first;
      node->consumers = entry;
    }
    return;
  }
  // With two or more entries, a newcomer equal to the head goes behind it: inserting 10 into 10, 5
  // gives 10, new 10, 5.
  if (first->priority < entry->priority) {
    entry->next = first;
    node->consumers = entry;
    return;
  }
  ConsumerEntry* at = first;
  while (at->next != nullptr && at->next->priority > entry->priority) at = at->next;
  entry->next = at->next;
  at->next = entry;
}

// The count is raised before the hook, so an activation made from within OnFirstSubscribe finds it
// nonzero and does not initialise again. A failing hook takes the count back to 0, and the next
// activation tries again.
int32_t ovnBCComponent::BCInitialize() {
  ++m_nInUse;
  const int32_t rc = OnFirstSubscribe();
  if (rc != 0) {
    POST("BCInitialize: OnFirstSubscribe Failure");
    --m_nInUse;
  }
  return rc;
}

// Call it after numActive has been raised: the value 1 then marks the ID's first active consumer.
// The component-wide hook runs before the one for the ID.
void ovnBCComponent::AfterActivation(DataNode* node) {
  if (m_nInUse == 0) BCInitialize();
  if (node->numActive == 1) OnSubscribe(node->id);
}

// Call it after numActive has been lowered and while the node is still linked. OnUnsubscribe fires
// when this ID has no active consumer left; OnLastUnsubscribe follows when no node has one. With
// IDs A and B active, losing A's last consumer fires the first hook alone.
void ovnBCComponent::AfterDeactivation(DataNode* node) {
  if (node->numActive == 0) OnUnsubscribe(node->id);
  for (DataNode* n = m_pNodes; n != nullptr; n = n->next) {
    if (n->numActive > 0) return;
  }
  if (m_nInUse == 0) {
    POST("Unsub/Uninit sync problem");
  } else {
    --m_nInUse;
  }
  OnLastUnsubscribe();
}

// The list holds pointers to handles, so the handle is read at the moment of signalling. A null
// slot or a failed signal is logged and the remaining events are still signalled.
void ovnBCComponent::SignalEvents(const ConsumerEntry* entry) {
  for (HANDLE* slot : entry->events) {
    if (slot == nullptr) {
      POST("EventHandle is NULL");
      continue;
    }
    if (ovnEventSet(*slot) != 1) POST("Publisher failed to send event");
  }
}

// Needs the lock held and no existing node for the ID. Unlike the path in DoSubscribe for an
// existing node, the first delivery here is made with the lock still held.
int32_t ovnBCComponent::AddNewDataNode(int32_t kind, ovnBCComponent* consumer,
                                       ovnConsumerCallback_t callback, ovnCData<>* data,
                                       ovnCSmartData* smart, const ovnEventList_t* events,
                                       ovnDataID_t id, uint8_t priority, bool startSuspended) {
  // Data and smart consumers learn of new data through events, so the first subscription for an ID
  // is refused without them, before anything is allocated or linked.
  if ((kind == OVN_DELIVERY_DATA || kind == OVN_DELIVERY_SMART) &&
      (events == nullptr || events->empty())) {
    POST("null EventHandle in AddNewDataNode");
    return -1;
  }
  auto* node = new (std::nothrow) DataNode;
  if (node == nullptr) return OVN_RC_NO_MEMORY;
  auto* entry = new (std::nothrow) ConsumerEntry;
  if (entry == nullptr) {
    delete node;
    return OVN_RC_NO_MEMORY;
  }
  node->id = id;
  // May be null when the component has no object for this ID yet; the subscription then succeeds
  // without a first delivery.
  node->current = GetDataPtr(id);
  entry->kind = kind;
  entry->callback = callback;
  entry->data = data;
  entry->smart = smart;
  if (events != nullptr) entry->events = *events;
  entry->consumer = consumer;
  entry->priority = priority;
  entry->state = startSuspended ? OVN_CONSUMER_SUSPENDED : OVN_CONSUMER_ACTIVE;
  node->consumers = entry;
  if (!startSuspended) node->numActive = 1;
  node->next = m_pNodes;
  m_pNodes = node;

  // A suspended start runs no hooks. Authorize relies on this to create a node without activating
  // the component.
  if (startSuspended) return 0;
  // The node is linked and counted by now, so a SetDataPtr call from a hook finds it, and the
  // check below sees the new pointer.
  AfterActivation(node);
  if (node->current == nullptr) return 0;
  switch (kind) {
    case OVN_DELIVERY_CALLBACK:
      if (entry->callback != nullptr) entry->callback(consumer, this, id, node->current);
      break;
    case OVN_DELIVERY_DATA:
      if (entry->data->SetData(node->current) != 0) {
        POST("Failed to set data in subscribe");
        // The consumer keeps no tracking entry for a failed subscription and
        // would never remove this one: take it back so no delivery reaches
        // its data object later.
        entry->state = OVN_CONSUMER_SUSPENDED;
        node->numActive = 0;
        // The hooks must come before RemoveEntry, which frees the node along with its sole entry.
        AfterDeactivation(node);
        RemoveEntry(node, entry);
        return -1;
      }
      SignalEvents(entry);
      break;
    case OVN_DELIVERY_SMART:
      entry->smart->OnData(node->current);
      SignalEvents(entry);
      break;
    default: break;
  }
  return 0;
}

// Three outcomes: an unknown ID gets a new node, a matching entry is updated in place, and
// anything else is added as a further entry of the existing node.
int32_t ovnBCComponent::DoSubscribe(int32_t kind, ovnBCComponent* consumer,
                                    ovnConsumerCallback_t callback, ovnCData<>* data,
                                    ovnCSmartData* smart, const ovnEventList_t* events,
                                    ovnDataID_t id, uint8_t priority, bool startSuspended) {
  if (!EnsurePublisherLock()) return -1;
  PublisherLockGuard guard(m_pPublisherLock);
  DataNode* node = FindNode(id);
  if (node == nullptr) {
    return AddNewDataNode(kind, consumer, callback, data, smart, events, id, priority,
                          startSuspended);
  }
  const int32_t state = startSuspended ? OVN_CONSUMER_SUSPENDED : OVN_CONSUMER_ACTIVE;
  for (ConsumerEntry* e = node->consumers; e != nullptr; e = e->next) {
    // An entry is identified by consumer, kind and target together. One consumer subscribing with
    // a callback and with a data object therefore holds two entries for the ID.
    const bool same = e->consumer == consumer && e->kind == kind &&
                      ((kind == OVN_DELIVERY_CALLBACK && e->callback == callback) ||
                       (kind == OVN_DELIVERY_DATA && e->data == data) ||
                       (kind == OVN_DELIVERY_SMART && e->smart == smart));
    if (!same) continue;
    // A repeated subscription changes priority and state in place only.
    e->priority = priority;
    // Repeating a subscription in the same state fires no hooks and leaves the count alone. Data
    // is not delivered on this path either, even when the entry turns active.
    if (e->state != state) {
      e->state = state;
      if (state == OVN_CONSUMER_SUSPENDED) {
        if (node->numActive == 0) {
          POST("Invalid NumActiveConsumers");
        } else {
          --node->numActive;
        }
        AfterDeactivation(node);
      } else {
        ++node->numActive;
        AfterActivation(node);
      }
    }
    return 0;
  }

  auto* entry = new (std::nothrow) ConsumerEntry;
  if (entry == nullptr) return OVN_RC_NO_MEMORY;
  entry->kind = kind;
  entry->callback = callback;
  entry->data = data;
  entry->smart = smart;
  if (events != nullptr) entry->events = *events;
  entry->consumer = consumer;
  entry->priority = priority;
  entry->state = state;
  if (state == OVN_CONSUMER_ACTIVE) ++node->numActive;
  InsertByPriority(node, entry);
  if (state == OVN_CONSUMER_ACTIVE) AfterActivation(node);
  // Read after the hooks, so an object they set is the one delivered. The events are copied
  // because another thread may remove the entry once the lock is released.
  ovnCData<>* current = node->current;
  const ovnEventList_t eventsCopy = entry->events;
  guard.Release();

  // First delivery to a newcomer of an existing node, outside the lock.
  if (state != OVN_CONSUMER_ACTIVE || current == nullptr) return 0;
  switch (kind) {
    case OVN_DELIVERY_CALLBACK:
      if (callback != nullptr) callback(consumer, this, id, current);
      break;
    case OVN_DELIVERY_DATA:
    case OVN_DELIVERY_SMART: {
      if (kind == OVN_DELIVERY_DATA) {
        data->SetData(current);
      } else {
        smart->OnData(current);
      }
      // A temporary entry carries the copied events to SignalEvents; the linked entry is not
      // touched outside the lock.
      ConsumerEntry signal;
      signal.events = eventsCopy;
      SignalEvents(&signal);
      break;
    }
    default: break;
  }
  return 0;
}

int32_t ovnBCComponent::DoSubscribeCallback(ovnBCComponent* consumer,
                                            ovnConsumerCallback_t callback, ovnDataID_t id,
                                            uint8_t priority, bool startSuspended) {
  return DoSubscribe(OVN_DELIVERY_CALLBACK, consumer, callback, nullptr, nullptr, nullptr, id,
                     priority, startSuspended);
}

// The pointer is checked here because the delivery code calls through it without a test of its
// own.
int32_t ovnBCComponent::DoSubscribeData(ovnBCComponent* consumer, ovnCData<>* data,
                                        const ovnEventList_t* events, ovnDataID_t id,
                                        uint8_t priority, bool startSuspended) {
  if (data == nullptr) {
    POST("null ptr to CData in DoSubscribe");
    return -1;
  }
  return DoSubscribe(OVN_DELIVERY_DATA, consumer, nullptr, data, nullptr, events, id, priority,
                     startSuspended);
}

int32_t ovnBCComponent::DoSubscribeSmartData(ovnBCComponent* consumer, ovnCSmartData* smart,
                                             const ovnEventList_t* events, ovnDataID_t id,
                                             uint8_t priority, bool startSuspended) {
  if (smart == nullptr) {
    POST("Invalid ref to smart ptr in DoSubscribe");
    return -1;
  }
  return DoSubscribe(OVN_DELIVERY_SMART, consumer, nullptr, nullptr, smart, events, id, priority,
                     startSuspended);
}

// Walks the links rather than the entries, so removing the head needs no special case. The node
// goes with its last entry, so callers must not use it afterwards.
void ovnBCComponent::RemoveEntry(DataNode* node, ConsumerEntry* entry) {
  ConsumerEntry** link = &node->consumers;
  while (*link != nullptr && *link != entry) link = &(*link)->next;
  if (*link == entry) *link = entry->next;
  delete entry;
  if (node->consumers == nullptr) {
    DataNode** nlink = &m_pNodes;
    while (*nlink != nullptr && *nlink != node) nlink = &(*nlink)->next;
    if (*nlink == node) *nlink = node->next;
    delete node;
  }
}

int32_t ovnBCComponent::DoUnsubscribe(ovnBCComponent* consumer, ovnDataID_t id) {
  if (m_pNodes == nullptr || m_pPublisherLock == nullptr) return -1;
  PublisherLockGuard guard(m_pPublisherLock);
  DataNode* node = FindNode(id);
  if (node == nullptr) return -1;
  // A consumer holds one tracking entry per publisher and ID, but may have
  // subscribed with several targets (a callback and a data object, say):
  // every entry of that consumer goes, or one would be left delivering into
  // an object its owner has freed.
  bool found = false;
  // Several entries may go, yet the hooks run once, after the loop. With numActive at 3 and two
  // active entries of this consumer, the count drops to 1 and AfterDeactivation sees that final
  // value.
  bool lowered = false;
  ConsumerEntry** link = &node->consumers;
  while (*link != nullptr) {
    ConsumerEntry* entry = *link;
    if (entry->consumer != consumer) {
      link = &entry->next;
      continue;
    }
    found = true;
    // Suspended entries were not in numActive, so removing them leaves the count and the hooks
    // alone.
    if (entry->state == OVN_CONSUMER_ACTIVE) {
      if (node->numActive == 0) {
        POST("Consumer tracking failure");
      } else {
        --node->numActive;
        lowered = true;
      }
    }
    *link = entry->next;
    delete entry;
  }
  if (!found) return -1;
  // The hooks see the node without the entries; the node itself goes after.
  if (lowered) AfterDeactivation(node);
  if (node->consumers == nullptr) {
    DataNode** nlink = &m_pNodes;
    while (*nlink != nullptr && *nlink != node) nlink = &(*nlink)->next;
    if (*nlink == node) *nlink = node->next;
    delete node;
  }
  return 0;
}

// Returns -1 when the consumer has no entry for the ID; asking for the state it already has
// returns 0 with no hook run. Hooks run once per entry that changes, unlike in DoUnsubscribe.
int32_t ovnBCComponent::SetConsumerState(int32_t state, ovnBCComponent* consumer, ovnDataID_t id) {
  if (m_pPublisherLock == nullptr) return -1;
  PublisherLockGuard guard(m_pPublisherLock);
  DataNode* node = FindNode(id);
  if (node == nullptr) return -1;
  // Every entry of the consumer follows, as with DoUnsubscribe: its one
  // tracking entry stands for all of them.
  bool found = false;
  // Callbacks are gathered under the lock and called after its release, so they don't depend on
  // the entries staying in the list.
  std::vector<ovnConsumerCallback_t> resumed;
  for (ConsumerEntry* entry = node->consumers; entry != nullptr; entry = entry->next) {
    if (entry->consumer != consumer) continue;
    found = true;
    if (entry->state == state) continue;
    entry->state = state;
    if (state == OVN_CONSUMER_SUSPENDED) {
      if (node->numActive == 0) {
        POST("Invalid NumActiveConsumers");
      } else {
        --node->numActive;
      }
      AfterDeactivation(node);
    } else {
      ++node->numActive;
      AfterActivation(node);
      if (entry->callback != nullptr) resumed.push_back(entry->callback);
    }
  }
  if (!found) return -1;
  ovnCData<>* current = node->current;
  guard.Release();
  // Only callback consumers get the current data on resume.
  if (state == OVN_CONSUMER_ACTIVE && current != nullptr) {
    for (ovnConsumerCallback_t callback : resumed) callback(consumer, this, id, current);
  }
  return 0;
}

// Delivers in the calling thread with the lock held, so a slow callback delays the consumers after
// it and other threads using this publisher.
void ovnBCComponent::Publish(ovnDataID_t id) {
  if (m_pPublisherLock == nullptr) return;
  PublisherLockGuard guard(m_pPublisherLock);
  DataNode* node = FindNode(id);
  if (node == nullptr) return;
  for (ConsumerEntry* e = node->consumers; e != nullptr; e = e->next) {
    if (e->state == OVN_CONSUMER_SUSPENDED) continue;
    switch (e->kind) {
      case OVN_DELIVERY_CALLBACK:
        if (e->callback != nullptr && node->current != nullptr)
          e->callback(e->consumer, this, id, node->current);
        break;
      case OVN_DELIVERY_DATA:
        if (e->data == nullptr) {
          POST("Consumer data is NULL");
          break;
        }
        // With no current object, data and smart consumers still get their events, while callback
        // consumers are not called.
        if (node->current != nullptr) e->data->SetData(node->current);
        SignalEvents(e);
        break;
      case OVN_DELIVERY_SMART:
        if (e->smart == nullptr) {
          POST("Consumer smart data is NULL");
          break;
        }
        if (node->current != nullptr) e->smart->OnData(node->current);
        SignalEvents(e);
        break;
      default: POST("Unknown DataNodeType; can't publish"); break;
    }
  }
}

// Returns 1 when the node's pointer was replaced and 0 when there is no node. The object is
// referenced, not copied, so it must outlive its use here; consumers hear of it at the next
// Publish.
int32_t ovnBCComponent::SetDataPtr(ovnDataID_t id, ovnCData<>* data) {
  if (m_pPublisherLock == nullptr) return 0;
  PublisherLockGuard guard(m_pPublisherLock);
  DataNode* node = FindNode(id);
  if (node == nullptr) return 0;
  node->current = data;
  return 1;
}

// Creates the node if nobody has subscribed yet, then marks it authorised. It succeeds again on a
// repeated call.
int32_t ovnBCComponent::Authorize(ovnDataID_t id) {
  if (m_bNoAuthorize != 0) {
    POST("Publisher does not need to Authorize");
    return -1;
  }
  if (!EnsurePublisherLock()) return -1;
  PublisherLockGuard guard(m_pPublisherLock);
  DataNode* node = FindNode(id);
  if (node == nullptr) {
    // A placeholder consumer keeps the node; DataReady activates it.
    if (AddNewDataNode(OVN_DELIVERY_CALLBACK, nullptr, nullptr, nullptr, nullptr, nullptr, id, 255,
                       true) != 0) {
      POST("Failed to add node");
      return -1;
    }
    node = FindNode(id);
    if (node == nullptr) {
      POST("Failed to find node");
      return -1;
    }
  }
  // Data already ready stays ready; moving it back would make GetData fail until another
  // DataReady.
  if (node->status != OVN_DATA_STATUS_READY) node->status = OVN_DATA_STATUS_AUTHORISED;
  return 0;
}

// Has an effect only on an authorised node; in other states it returns 0 unchanged, and without a
// node it returns OVN_RC_NO_DATA_NODE.
int32_t ovnBCComponent::DataReady(ovnDataID_t id) {
  if (m_bNoAuthorize != 0) return 0;
  if (!EnsurePublisherLock()) return -1;
  PublisherLockGuard guard(m_pPublisherLock);
  DataNode* node = FindNode(id);
  if (node == nullptr) return OVN_RC_NO_DATA_NODE;
  if (node->status == OVN_DATA_STATUS_AUTHORISED) {
    node->status = OVN_DATA_STATUS_READY;
    // The null consumer selects the placeholder from Authorize. The call enters the lock a second
    // time, which its re-entrancy allows. If subscribers created the node there is no placeholder,
    // and the -1 is ignored.
    SetConsumerState(OVN_CONSUMER_ACTIVE, nullptr, id);
  }
  return 0;
}

// The ID is taken from the caller's own object, which is then filled. Components without
// authorisation answer straight from GetDataPtr, without the lock or a node.
int32_t ovnBCComponent::GetData(ovnCData<>* data) {
  if (data == nullptr) {
    POST("null ptr in GetData");
    return -1;
  }
  const ovnDataID_t id = data->GetDataID();
  if (m_bNoAuthorize != 0) {
    ovnCData<>* current = GetDataPtr(id);
    if (current == nullptr) return -1;
    data->SetData(current);
    return 0;
  }
  if (!EnsurePublisherLock()) return -1;
  PublisherLockGuard guard(m_pPublisherLock);
  DataNode* node = FindNode(id);
  // A node that exists through subscriptions alone counts as having no data until it has been
  // authorised.
  if (node == nullptr || node->status == OVN_DATA_STATUS_SUBSCRIBED) return OVN_RC_NO_DATA_NODE;
  if (node->status == OVN_DATA_STATUS_READY) {
    if (node->current != nullptr) {
      data->SetData(node->current);
      return 0;
    }
    POST("This should not happen");
    ovnCData<>* current = GetDataPtr(id);
    if (current == nullptr) return -1;
    data->SetData(current);
    return 0;
  }
  POST("Unknown GetDataStatus");
  return -1;
}

// The placeholder counts once DataReady has activated it: Authorize and DataReady with no
// subscriber give 1.
uint32_t ovnBCComponent::GetNumActiveConsumers(ovnDataID_t id) {
  if (m_pPublisherLock == nullptr) return 0;
  PublisherLockGuard guard(m_pPublisherLock);
  const DataNode* node = FindNode(id);
  return node != nullptr ? node->numActive : 0;
}

// Lists suspended consumers too, a consumer once per entry, and a null pointer for the
// placeholder.
std::vector<ovnBCComponent*> ovnBCComponent::GetConsumerOrder(ovnDataID_t id) {
  std::vector<ovnBCComponent*> order;
  if (m_pPublisherLock == nullptr) return order;
  PublisherLockGuard guard(m_pPublisherLock);
  const DataNode* node = FindNode(id);
  for (const ConsumerEntry* e = node != nullptr ? node->consumers : nullptr; e != nullptr;
       e = e->next) {
    order.push_back(e->consumer);
  }
  return order;
}
