// The context clone of one store operation of the routes, taken from the
// items' context source and given back when it goes; null without a store.
#pragma once

#include "items/itemstore.h"

class RouteStoreContext {
 public:
  RouteStoreContext() : m_p(ItemContextSource().GetUDSContext()) {}
  ~RouteStoreContext() {
    if (m_p != nullptr) ItemContextSource().ReleaseUDSContext(m_p);
  }
  RouteStoreContext(const RouteStoreContext&) = delete;
  RouteStoreContext& operator=(const RouteStoreContext&) = delete;
  UdsContextPtr* get() const { return m_p; }

 private:
  UdsContextPtr* m_p;
};
