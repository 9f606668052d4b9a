// Per-context services of the object store and the process-wide layout
// cache: the error information slot, the rowset cache that record
// navigation borrows rowsets from, and the layout cache keyed by layout file
// path. The read-state counters (ovnCUDSRdStateInfo) are embedded in the
// context and declared with it in ovnprovider.h.
//
// Everything but the layout cache belongs to one context and is used by
// that context's thread only. The layout cache is shared by all contexts of
// the process and guarded by its own spin lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "ovndblayout.h"
#include "ovnprovider.h"
#include "ovnstring.h"
#include "ovnsync.h"
#include "ovnudsobject.h"

// One failure recorded by a caller on a context.
class ovnCUDSErrorInfo : public ovnCUDSObject {
 public:
  ovnstring_t m_strMessage;
  int32_t m_nValue = 0;
  int32_t m_nStatus = 0;
};

// Rowsets kept per reference id for record navigation: slot 0 positioned by
// the object id of the record it starts from, slot 1 by the value of one of
// its fields. A rowset lent out carries the acquired-from-pool mark until it
// comes back, so one rowset never serves two navigating records at once.
class ovnCUDSRowsetCache : public ovnCUDSObject {
 public:
  ~ovnCUDSRowsetCache() override { Clear(); }
  // A slot already taken keeps its rowset; the offered one is not kept.
  void StoreRowset(int32_t refId, ovnCUDSRowset* rowset, uint16_t ordinal, int32_t objectType,
                   bool selfRef);
  // Binds a free cached rowset to the context and positions its key on the
  // record (key kind 1: object id, 2: field value). False when none fits.
  bool AcquireRowset(ovnCUDSContext* context, int32_t refId, ovnCUDSRecord* record,
                     int32_t direction, ovnCUDSRowset** out, int32_t* keyKind, bool* selfRef);
  // Unbinds a rowset that came from the cache; others are left alone.
  void ReturnRowset(ovnCUDSRowset* rowset);
  void Clear() { m_entries.clear(); }
  int32_t GetEntryCount() const { return static_cast<int32_t>(m_entries.size()); }

 private:
  struct Slot {
    int32_t objectType = 0;
    ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
  };
  struct Entry {
    Slot slots[2];
    uint16_t ordinal = 0;
    bool selfRef = false;
  };
  std::map<int32_t, Entry> m_entries;
};

// Loaded layouts by layout file path (exact text). Every context whose open
// succeeded holds one use of its path's entry; the layout is cleared only
// when the last of them goes, so contexts opened separately on one path do
// not pull the layout from under each other.
class ovnLayoutCache {
 public:
  // The cached layout with one reference.
  static bool Find(const char16_t* path, ovnCDbLayout** out);
  // Enters the layout, or counts one more use of a path already present
  // (whose first layout stays).
  static void Add(const char16_t* path, ovnCDbLayout* layout);
  // Drops one use; the last clears the layout and forgets the path.
  static void Remove(const char16_t* path);
  static int32_t GetUseCount(const char16_t* path);
};
