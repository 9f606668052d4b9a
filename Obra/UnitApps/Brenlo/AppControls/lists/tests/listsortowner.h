// The saved-settings owner of the lists' sort setting for the screen
// tests: keeps what it is handed.
#pragma once

#include "lists/itemlist.h"
#include "ovnbccomponent.h"
#include "ovnsavedsettingdata.h"

class ListSortSettingsOwner : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    return id == kListSortSettingId ? &m_sort : nullptr;
  }
  void DoAction(ovnCData<>* data) override {
    auto* typed = dynamic_cast<ovnCData<ovnDataBlob>*>(data);
    if (typed == nullptr || data->GetDataID() != kListSortSettingId) return;
    ovnDataBlob value;
    typed->Load(value);
    m_sort.Store(value);
  }

 private:
  CSavedSettingData m_sort{kListSortSettingId, 0};
};
