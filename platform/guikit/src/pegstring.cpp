// GUI kit string lookup.
#include "peg/pegstring.h"

#include <mutex>
#include <vector>

namespace {
struct Table {
  const PegStringEntry* entries;
  size_t count;
};
std::mutex gLock;
std::vector<Table>& tables() {
  static std::vector<Table> t;
  return t;
}
}  // namespace

void PegAddStringTable(const PegStringEntry* entries, size_t count) {
  if (!entries || count == 0) return;
  std::lock_guard<std::mutex> g(gLock);
  tables().push_back({entries, count});
}

void PegClearStringTables() {
  std::lock_guard<std::mutex> g(gLock);
  tables().clear();
}

const WCHAR* PegLookupString(WORD id) {
  if (id == 0) return nullptr;
  std::lock_guard<std::mutex> g(gLock);
  for (const Table& t : tables())
    for (size_t i = 0; i < t.count; ++i)
      if (t.entries[i].id == id) return t.entries[i].text;
  return nullptr;
}
