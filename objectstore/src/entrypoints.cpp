// C entry points: the membership test with its process-wide cache of IN
// queries, and the library trace. The cache map is guarded by a spin lock
// held only for look-ups and insertions; each cached query has its own
// mutex held across a whole test, since a test gives the shared query a new
// rowset and runs its filter. Entries also hold the layout they were built
// for, so a context that reuses a freed context's address never gets a tree
// built for another layout.
#include "ovnudsapi.h"

#include <ce/utf.h>
#include <ce/wstr.h>

#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "ovnprovider.h"
#include "ovnrecord.h"
#include "ovnsetquery.h"
#include "ovnsync.h"
#include "ovnudsstatus.h"

namespace {

struct CacheKey {
  const void* context;
  int64_t types;  // record table << 32 | collection table
  int32_t pathMode;
  bool operator<(const CacheKey& o) const {
    return std::tie(context, types, pathMode) < std::tie(o.context, o.types, o.pathMode);
  }
};

struct CacheEntry {
  ovnCUDSObjectPtr<ovnCUDSInQuery> query;
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  std::mutex use;
};

struct InQueryCache {
  ovnCSpinLock lock;
  std::map<CacheKey, std::shared_ptr<CacheEntry>> entries;
  ~InQueryCache() { entries.clear(); }
};

InQueryCache& Cache() {
  static InQueryCache cache;
  return cache;
}

struct TraceFile {
  std::mutex lock;
  FILE* file = nullptr;
  ~TraceFile() {
    if (file) fclose(file);
  }
};

TraceFile& Trace() {
  static TraceFile trace;
  return trace;
}

}  // namespace

extern "C" int32_t UDSIsObjectInCollection(ovnCUDSRecord* record, int32_t tableId, bool pathMode) {
  if (!record) return UDS_E_INVALIDARG;
  ovnCUDSObjectPtr<ovnCUDSContext> context;
  if (!record->GetContext(context.Receive()) || !context) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  context->QueryDbLayout(layout.Receive());

  const CacheKey key{
      context.get(),
      static_cast<int64_t>(
          (static_cast<uint64_t>(static_cast<uint32_t>(record->GetObjectType())) << 32) |
          static_cast<uint32_t>(tableId)),
      pathMode ? 2 : 0};
  std::shared_ptr<CacheEntry> entry;
  {
    ovnCSyncHolder hold(Cache().lock, true);
    auto it = Cache().entries.find(key);
    if (it != Cache().entries.end() && it->second->layout.get() == layout.get()) entry = it->second;
  }
  const bool miss = !entry;
  if (miss) {
    entry = std::make_shared<CacheEntry>();
    entry->query = ovnCUDSInQuery::Create(pathMode);
    entry->layout = layout;
    if (!entry->query) return UDS_E_INTERNAL;
  }

  int32_t filtered = 0;
  {
    std::lock_guard<std::mutex> use(entry->use);
    ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
    int32_t s = context->OpenRowset(tableId, nullptr, rowset.Receive());
    if (s < 0) return s;
    if (!rowset) return UDS_E_INTERNAL;
    s = entry->query->SetRowset(rowset);
    if (s != 0) return s;
    if (miss) {
      s = entry->query->InitializeFilter(context, record->GetObjectType());
      if (s < 0) return s;
    }
    filtered = entry->query->Filter(record);
    if (filtered < 0) return filtered;
  }
  if (miss) {
    ovnCSyncHolder hold(Cache().lock, true);
    auto& slot = Cache().entries[key];
    // A caller that stored a query for the same key first keeps its place.
    if (!slot || slot->layout.get() != layout.get()) slot = entry;
  }
  return filtered == 0 ? 0 : UDS_S_FALSE;
}

extern "C" void UDSWriteDebugString(const char16_t* format, ...) {
  TraceFile& t = Trace();
  std::lock_guard<std::mutex> hold(t.lock);
  if (!t.file || !format) return;
  va_list args;
  va_start(args, format);
  const std::u16string text = ce::vformat(format, args);
  va_end(args);
  const std::string utf8 = ce::to_utf8(text);
  fwrite(utf8.data(), 1, utf8.size(), t.file);
  fflush(t.file);
}

bool ovnOpenTraceFile(const char* hostPath) {
  TraceFile& t = Trace();
  std::lock_guard<std::mutex> hold(t.lock);
  if (t.file) fclose(t.file);
  t.file = hostPath ? fopen(hostPath, "ab") : nullptr;
  return t.file != nullptr;
}

void ovnCloseTraceFile() {
  TraceFile& t = Trace();
  std::lock_guard<std::mutex> hold(t.lock);
  if (t.file) fclose(t.file);
  t.file = nullptr;
}

void ovnDropInQueryCache(const void* context) {
  // Moved out first: dropping a query may release objects whose own clean-up
  // comes back here, and the spin lock is not recursive.
  std::vector<std::shared_ptr<CacheEntry>> gone;
  {
    ovnCSyncHolder hold(Cache().lock, true);
    auto& entries = Cache().entries;
    for (auto it = entries.lower_bound(CacheKey{context, INT64_MIN, INT32_MIN});
         it != entries.end() && it->first.context == context;) {
      gone.push_back(std::move(it->second));
      it = entries.erase(it);
    }
  }
}

int32_t ovnInQueryCacheCount() {
  ovnCSyncHolder hold(Cache().lock, true);
  return static_cast<int32_t>(Cache().entries.size());
}
