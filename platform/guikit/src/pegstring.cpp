// GUI kit string lookup.
#include "peg/pegstring.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "peg/pegresource.h"

namespace {
struct Table {
  const PegStringEntry* entries;  // one-language table, or
  const PegStringTable* columns;  // a table with language columns
  size_t count;
};
std::mutex gLock;
std::atomic<WORD> gLanguage{0};
std::vector<Table>& tables() {
  static std::vector<Table> t;
  return t;
}
}  // namespace

void PegAddStringTable(const PegStringEntry* entries, size_t count) {
  if (!entries || count == 0) return;
  std::lock_guard<std::mutex> g(gLock);
  tables().push_back({entries, nullptr, count});
}

void PegAddStringTable(const PegStringTable* table) {
  if (!table || !table->ids || !table->texts || table->count == 0 || table->languages == 0) return;
  std::lock_guard<std::mutex> g(gLock);
  tables().push_back({nullptr, table, table->count});
}

void PegClearStringTables() {
  std::lock_guard<std::mutex> g(gLock);
  tables().clear();
}

void PegSetLanguage(WORD language) { gLanguage = language; }
WORD PegLanguage() { return gLanguage; }

const WCHAR* PegLookupString(WORD id) {
  if (id == 0) return nullptr;
  const WORD language = gLanguage;
  std::lock_guard<std::mutex> g(gLock);
  for (const Table& t : tables()) {
    for (size_t i = 0; i < t.count; ++i) {
      if (t.entries) {
        if (t.entries[i].id == id) return t.entries[i].text;
      } else if (t.columns->ids[i] == id) {
        const WORD column = language < t.columns->languages ? language : 0;
        return t.columns->texts[i * t.columns->languages + column];
      }
    }
  }
  return nullptr;
}
