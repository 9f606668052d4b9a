// Data nodes and consumer entries of a publishing component.
#pragma once

#include "ovnbccomponent.h"

struct ovnBCComponent::ConsumerEntry {
  ConsumerEntry* next = nullptr;
  int32_t kind = OVN_DELIVERY_CALLBACK;
  ovnCData<>* data = nullptr;      // kind 2, not owned
  ovnCSmartData* smart = nullptr;  // kind 3, not owned
  ovnEventList_t events;           // kinds 2 and 3, own copy
  ovnBCComponent* consumer = nullptr;
  ovnConsumerCallback_t callback = nullptr;  // kind 1
  int32_t state = OVN_CONSUMER_ACTIVE;
  uint8_t priority = OVN_DEFAULT_PRIORITY;
};

struct ovnBCComponent::DataNode {
  DataNode* next = nullptr;
  ovnDataID_t id = 0;
  ovnCData<>* current = nullptr;  // the publisher's, not owned
  ConsumerEntry* consumers = nullptr;
  uint32_t numActive = 0;
  int32_t status = OVN_DATA_STATUS_SUBSCRIBED;
};
