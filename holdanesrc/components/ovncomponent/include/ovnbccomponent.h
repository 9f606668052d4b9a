// Component base: every engine component and every UI consumer of engine
// data derives from ovnBCComponent and exchanges records only through it.
//
// As a publisher a component keeps one data node per data ID it offers: its
// current data object and its consumers in delivery order (descending
// priority byte; a newcomer goes before equal priorities, except that an
// equal-priority first entry of a list of two or more keeps its place).
// Publish delivers synchronously, in the publishing thread and under the
// publisher lock, by one of three kinds: a callback, a copy into the
// consumer's data object followed by signals of its events, or a smart-data
// object followed by the signals. Lock order: publisher lock, consumer data
// object, publisher data object.
//
// As a consumer it keeps a tracking entry per subscription; its
// subscriptions are made and dropped from one thread at a time.
//
// Results: 0 success, -1 failure, 106 no data node, 401 no memory for a
// node or consumer entry, 701 null publisher (or data object), 0x80000001
// no memory for a tracking entry.
#pragma once

#include <windows.h>

#include <cstdint>
#include <list>
#include <vector>

#include "ovnbcthread.h"
#include "ovndata.h"
#include "ovndataids.h"

#define OVN_RC_NO_DATA_NODE 106
#define OVN_RC_NO_MEMORY 401
#define OVN_RC_NULL_PUBLISHER 701
#define OVN_RC_NO_TRACKING_MEMORY static_cast<int32_t>(0x80000001u)

#define OVN_DELIVERY_CALLBACK 1
#define OVN_DELIVERY_DATA 2
#define OVN_DELIVERY_SMART 3

#define OVN_CONSUMER_ACTIVE 1
#define OVN_CONSUMER_SUSPENDED 2

#define OVN_DATA_STATUS_SUBSCRIBED 0
#define OVN_DATA_STATUS_AUTHORISED 1
#define OVN_DATA_STATUS_READY 2

#define OVN_DEFAULT_PRIORITY 251

class ovnBCComponent;

// Delivery by callback, in the publisher's thread with its lock held.
typedef void (*ovnConsumerCallback_t)(ovnBCComponent* consumer, ovnBCComponent* publisher,
                                      ovnDataID_t id, ovnCData<>* data);

// Each element points at an event handle slot (normally one of the consumer
// thread's event group), read at every signal.
typedef std::vector<HANDLE*> ovnEventList_t;

// Smart-data delivery: its first operation takes the publisher's data.
class ovnCSmartData {
 public:
  virtual void OnData(ovnCData<>* data) = 0;
  virtual ~ovnCSmartData() = default;
};

class ovnBCComponent {
 public:
  ovnBCComponent();
  virtual ~ovnBCComponent();
  ovnBCComponent(const ovnBCComponent&) = delete;
  ovnBCComponent& operator=(const ovnBCComponent&) = delete;

  // ---- hooks -------------------------------------------------------------
  virtual int32_t OnFirstSubscribe() { return 0; }
  virtual int32_t OnLastUnsubscribe() { return 0; }
  virtual int32_t OnSubscribe(ovnDataID_t) { return 0; }
  virtual int32_t OnUnsubscribe(ovnDataID_t) { return 0; }

  // ---- publisher side (the consumer is passed in) ------------------------
  virtual int32_t DoSubscribeSmartData(ovnBCComponent* consumer, ovnCSmartData* smart,
                                       const ovnEventList_t* events, ovnDataID_t id,
                                       uint8_t priority, bool startSuspended);
  virtual int32_t DoSubscribeData(ovnBCComponent* consumer, ovnCData<>* data,
                                  const ovnEventList_t* events, ovnDataID_t id, uint8_t priority,
                                  bool startSuspended);
  virtual int32_t DoSubscribeCallback(ovnBCComponent* consumer, ovnConsumerCallback_t callback,
                                      ovnDataID_t id, uint8_t priority, bool startSuspended);
  // Removes every entry of the consumer for the ID; -1 when it has none.
  virtual int32_t DoUnsubscribe(ovnBCComponent* consumer, ovnDataID_t id);
  virtual int32_t SetConsumerState(int32_t state, ovnBCComponent* consumer, ovnDataID_t id);
  virtual void Publish(ovnDataID_t id);
  // The component's current data object for the ID; base: null.
  virtual ovnCData<>* GetDataPtr(ovnDataID_t) { return nullptr; }
  // 1 when a node for the ID exists and now holds `data`, else 0.
  virtual int32_t SetDataPtr(ovnDataID_t id, ovnCData<>* data);

  // ---- requests and life -------------------------------------------------
  virtual void DoAction(ovnCData<>*) {}
  virtual int32_t Init() { return 0; }
  virtual int32_t Terminate() { return 0; }

  // ---- consumer side (this component subscribes) -------------------------
  virtual int32_t SubscribeSmartDataTo(ovnBCComponent* publisher, ovnDataID_t id,
                                       ovnCSmartData* smart, const ovnEventList_t* events,
                                       uint8_t priority);
  virtual int32_t SubscribeDataTo(ovnBCComponent* publisher, ovnDataID_t id, ovnCData<>* data,
                                  const ovnEventList_t* events, uint8_t priority);
  virtual int32_t SubscribeTo(ovnBCComponent* publisher, ovnDataID_t id, uint8_t priority);
  virtual int32_t UnsubscribeFrom(ovnBCComponent* publisher, ovnDataID_t id);
  virtual int32_t SuspendSubscription(ovnBCComponent* publisher, ovnDataID_t id);
  virtual int32_t ResumeSubscription(ovnBCComponent* publisher, ovnDataID_t id);
  virtual void UnsubscribeFromAll();
  virtual void SuspendAllSubscriptions();
  virtual void ResumeAllSubscriptions();
  // The callback this component uses for the ID in SubscribeTo; base: null.
  virtual ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) { return nullptr; }
  // Called after the component's threads were suspended.
  virtual void OnSuspend() {}

  // ---- authorisation and requests for current data -------------------------
  int32_t Authorize(ovnDataID_t id);
  void SetNoAuthorize() { m_bNoAuthorize = 1; }
  int32_t DataReady(ovnDataID_t id);
  // Copies the current data for the object's ID into it: 0, -1 or 106.
  int32_t GetData(ovnCData<>* data);

  // ---- threads ---------------------------------------------------------------
  // Runs the thread's Init, starts it and takes ownership; -1 leaves the
  // thread object with the caller. Never call these three from one of the
  // component's own threads: it would wait for itself.
  int32_t RegisterThread(ovnBCThread* thread);
  int32_t UnregisterThread(ovnBCThread* thread);
  int32_t SuspendComponent();
  int32_t ResumeComponent();

  // ---- state, for the engine manager and tests -------------------------------
  uint8_t GetInUseCount() const { return m_nInUse; }
  uint32_t GetSuspendCount() const { return m_nSuspendCount; }
  // Active consumers of the ID's node; 0 when there is no node.
  uint32_t GetNumActiveConsumers(ovnDataID_t id);
  // Consumer components of the ID's node in delivery order.
  std::vector<ovnBCComponent*> GetConsumerOrder(ovnDataID_t id);
  // Tracking flags of this component's subscription, -1 when absent.
  int32_t GetSubscriptionFlags(ovnBCComponent* publisher, ovnDataID_t id) const;

 protected:
  int32_t BCInitialize();
  struct DataNode;
  struct ConsumerEntry;
  int32_t AddNewDataNode(int32_t kind, ovnBCComponent* consumer, ovnConsumerCallback_t callback,
                         ovnCData<>* data, ovnCSmartData* smart, const ovnEventList_t* events,
                         ovnDataID_t id, uint8_t priority, bool startSuspended);

 private:
  struct Tracking {
    ovnBCComponent* publisher;
    ovnDataID_t id;
    int32_t flags;  // 0 being made, 1 active, 2 suspended alone, 3 suspended with all
    int32_t priority;
  };

  bool EnsurePublisherLock();
  bool EnsureComponentLock();
  DataNode* FindNode(ovnDataID_t id) const;
  int32_t DoSubscribe(int32_t kind, ovnBCComponent* consumer, ovnConsumerCallback_t callback,
                      ovnCData<>* data, ovnCSmartData* smart, const ovnEventList_t* events,
                      ovnDataID_t id, uint8_t priority, bool startSuspended);
  void InsertByPriority(DataNode* node, ConsumerEntry* entry);
  void AfterActivation(DataNode* node);
  void AfterDeactivation(DataNode* node);
  void Deliver(DataNode* node, ConsumerEntry* entry, bool fromPublish);
  void SignalEvents(const ConsumerEntry* entry);
  void RemoveEntry(DataNode* node, ConsumerEntry* entry);
  Tracking* FindTracking(ovnBCComponent* publisher, ovnDataID_t id);
  void DropTracking(ovnBCComponent* publisher, ovnDataID_t id);
  template <typename F>
  int32_t SubscribeTracked(ovnBCComponent* publisher, ovnDataID_t id, uint8_t priority,
                           F subscribe);

  uint8_t m_nInUse = 0;
  CRITICAL_SECTION* m_pPublisherLock = nullptr;
  DataNode* m_pNodes = nullptr;
  CRITICAL_SECTION* m_pComponentLock = nullptr;
  uint8_t m_bNoAuthorize = 0;
  std::list<ovnBCThread*> m_Threads;
  uint32_t m_nSuspendCount = 0;
  std::list<Tracking> m_Tracking;  // newest first
};
