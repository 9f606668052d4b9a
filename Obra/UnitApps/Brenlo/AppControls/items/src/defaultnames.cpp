// Default item names: the used numbers of a prefix, the first free one.
#include "items/defaultnames.h"

#include <ce/wstr.h>

#include <algorithm>

#include "items/itemstore.h"
#include "items/namecache.h"
#include "navcommon/navtexts.h"
#include "peg/pegstring.h"

// Builds default item names from a prefix and a number of at least four digits. The existing names
// under a prefix are reduced to their numbers, the lowest unused one is picked and the finished
// text goes into the caller's buffer. Waypoint and geocache names are gathered from the in-memory
// caches, while trail, route and geocache-location names are read from the object store. The
// helpers that look up a prefix by text id register the string table first.
void RegisterItemTexts() {
  static const PegStringEntry kTexts[] = {
      {kTextWaypointPrefix, u"WP"},
      {kTextGeocachePrefix, u"GC"},
      {kTextTrailPrefix, u"Trail"},
      {kTextRoutePrefix, u"Route"},
  };
  PegAddStringTable(kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
}

// Formatting the number back and comparing rejects names this code would not write itself: with
// prefix "WP", "WP0007" gives 7, but "WP7" and "WP0007a" give 0. The prefix must match in exact
// case.
int32_t DefaultNameNumber(const std::u16string& prefix, const std::u16string& name) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
  const std::u16string rest = name.substr(prefix.size());
  const int32_t n = _wtol(rest.c_str());
  // A negative number would push the first free one past 1.
  if (n <= 0) return 0;
  return ce::format(u"%04d", n) == rest ? n : 0;
}

// Takes its own copy to sort. The candidate advances once per distinct value, so {1, 2, 2, 4}
// moves it to 3, and 4 then ends the search with 3 as the answer.
int32_t NextFreeNumber(std::vector<int32_t> numbers) {
  std::sort(numbers.begin(), numbers.end());
  int32_t candidate = 1;
  int32_t previous = 0;
  for (int32_t value : numbers) {
    if (value < 1) continue;
    if (value > candidate) break;
    if (value != previous) ++candidate;
    previous = value;
  }
  return candidate;
}

// No length is passed, so the buffer must have room for the prefix, four or more digits and the
// closing NUL.
void WriteDefaultName(WCHAR* buffer, const std::u16string& prefix, int32_t number) {
  const std::u16string name = prefix + ce::format(u"%04d", number);
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
}

namespace {

template <class Cache>
bool FromCache(Cache& cache, WORD textId, WCHAR* buffer) {
  RegisterItemTexts();
  const std::u16string prefix = NavText(textId);
  std::vector<int32_t> used;
  for (const std::u16string& name : cache.KeysWithPrefix(prefix))
    if (int32_t n = DefaultNameNumber(prefix, name)) used.push_back(n);
  // A name the cache holds in another letter case would be refused by it
  // when the new item is added, and the item would be missing from every
  // list; such a number is taken too.
  int32_t next = NextFreeNumber(used);
  // Each pass marks the refused number as used, so the next candidate is higher: if only "wp0001"
  // exists, 1 is refused and 2 is tried.
  while (cache.Contains(prefix + ce::format(u"%04d", next))) {
    used.push_back(next);
    next = NextFreeNumber(used);
  }
  WriteDefaultName(buffer, prefix, next);
  return true;
}

// Every record of the set; field `Name` of each examined.
template <class Set, class NameOf>
bool FromStore(WORD textId, WCHAR* buffer, NameOf nameOf) {
  RegisterItemTexts();
  UdsContextPtr* context = ItemContextSource().GetUDSContext();
  if (context == nullptr) return false;
  // Gives the context back on every exit; declared before the record set, it outlives it.
  struct Give {
    UdsContextPtr* c;
    ~Give() { ItemContextSource().ReleaseUDSContext(c); }
  } give{context};
  const std::u16string prefix = NavText(textId);
  std::vector<int32_t> used;
  Set set;
  set.SetTable(*context, nullptr);
  while (set.Next()) {
    auto field = nameOf(set.GetCurrent());
    if (field.IsNull()) continue;
    const ovnstring_t& text = field.Get();
    if (text.c_str() == nullptr) continue;
    if (int32_t n = DefaultNameNumber(prefix, text.c_str())) used.push_back(n);
  }
  WriteDefaultName(buffer, prefix, NextFreeNumber(std::move(used)));
  return true;
}

}  // namespace

bool MakeDefaultWaypointName(WCHAR* buffer) {
  return FromCache(CWaypointNameCache::Instance(), kTextWaypointPrefix, buffer);
}

bool MakeDefaultGeocacheName(WCHAR* buffer) {
  return FromCache(CGeocacheNameCache::Instance(), kTextGeocachePrefix, buffer);
}

// Goes to the store because the waypoint cache leaves out geocache locations. The holder only
// supplies the context here; no transaction is begun. Without a context no numbers are collected
// and the name is "WPGC0001".
bool MakeDefaultGeocacheWaypointName(WCHAR* buffer) {
  static const std::u16string kPrefix = u"WPGC";
  std::vector<int32_t> used;
  UdsTransactionContext holder;
  if (holder.Context() != nullptr) {
    ovnCStdVariant key;
    key.VariantSetString(kPrefix.c_str(), true);
    WaypointRecordSet set = FindWaypointsByName(*holder.Context(), ovnSeekPrefix, key);
    while (set.Next()) {
      UdsStringField name = set.GetCurrent().GetName();
      if (name.IsNull() || name.Get().c_str() == nullptr) continue;
      if (int32_t n = DefaultNameNumber(kPrefix, name.Get().c_str())) used.push_back(n);
    }
  }
  WriteDefaultName(buffer, kPrefix, NextFreeNumber(std::move(used)));
  return true;
}

bool MakeDefaultTrailName(WCHAR* buffer) {
  return FromStore<TrackRecordSet>(kTextTrailPrefix, buffer,
                                   [](const TrackRecord& r) { return r.GetName(); });
}

bool MakeDefaultRouteName(WCHAR* buffer) {
  return FromStore<RouteRecordSet>(kTextRoutePrefix, buffer,
                                   [](const RouteRecord& r) { return r.GetName(); });
}
