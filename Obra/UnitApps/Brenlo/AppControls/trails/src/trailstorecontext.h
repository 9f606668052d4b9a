// The items' context for one store operation, given back when it goes;
// null without a store.
#pragma once

#include "items/itemstore.h"

class TrailStoreContext {
 public:
  TrailStoreContext() : m_p(ItemContextSource().GetUDSContext()) {}
  ~TrailStoreContext() {
    if (m_p != nullptr) ItemContextSource().ReleaseUDSContext(m_p);
  }
  TrailStoreContext(const TrailStoreContext&) = delete;
  TrailStoreContext& operator=(const TrailStoreContext&) = delete;
  UdsContextPtr* get() const { return m_p; }

 private:
  UdsContextPtr* m_p;
};
