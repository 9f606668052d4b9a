// GUI kit string lookup.
#include "peg/pegstring.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "peg/pegresource.h"

namespace {
struct Table {
  const PegStringEntry* entries;  // one-language table, or
  const PegStringTable* columns;  // a table with language columns
  size_t count;
};
// Where an id's text is: the first table that has it, its first entry
// there. The screens look texts up by the hundred as they open.
struct Place {
  size_t table, entry;
};
std::mutex gLock;
std::atomic<WORD> gLanguage{0};
std::vector<Table>& tables() {
  static std::vector<Table> t;
  return t;
}
std::unordered_map<WORD, Place>& places() {
  static std::unordered_map<WORD, Place> p;
  return p;
}
// Ids asked for and not found, in order, once each.
std::vector<WORD>& missed() {
  static std::vector<WORD> m;
  return m;
}

// Under gLock. A table added later never takes an id an earlier one has.
void Add(const Table& table) {
  tables().push_back(table);
  const size_t at = tables().size() - 1;
  for (size_t i = 0; i < table.count; ++i)
    places().try_emplace(table.entries ? table.entries[i].id : table.columns->ids[i], Place{at, i});
}
}  // namespace

void PegAddStringTable(const PegStringEntry* entries, size_t count) {
  if (!entries || count == 0) return;
  std::lock_guard<std::mutex> g(gLock);
  for (const Table& t : tables())
    if (t.entries == entries) return;
  Add({entries, nullptr, count});
}

void PegAddStringTable(const PegStringTable* table) {
  if (!table || !table->ids || !table->texts || table->count == 0 || table->languages == 0) return;
  std::lock_guard<std::mutex> g(gLock);
  for (const Table& t : tables())
    if (t.columns == table) return;
  Add({nullptr, table, table->count});
}

void PegClearStringTables() {
  std::lock_guard<std::mutex> g(gLock);
  tables().clear();
  places().clear();
}

void PegSetLanguage(WORD language) { gLanguage = language; }
WORD PegLanguage() { return gLanguage; }

const WCHAR* PegLookupString(WORD id) {
  if (id == 0) return nullptr;
  const WORD language = gLanguage;
  std::lock_guard<std::mutex> g(gLock);
  const auto found = places().find(id);
  if (found == places().end()) {
    if (std::find(missed().begin(), missed().end(), id) == missed().end()) missed().push_back(id);
    return nullptr;
  }
  const Table& t = tables()[found->second.table];
  const size_t i = found->second.entry;
  if (t.entries) return t.entries[i].text;
  const WORD column = language < t.columns->languages ? language : 0;
  return t.columns->texts[i * t.columns->languages + column];
}

bool PegHasString(WORD id) {
  if (id == 0) return false;
  std::lock_guard<std::mutex> g(gLock);
  return places().contains(id);
}

std::vector<WORD> PegMissedStringIds() {
  std::lock_guard<std::mutex> g(gLock);
  return missed();
}

void PegForgetMissedStrings() {
  std::lock_guard<std::mutex> g(gLock);
  missed().clear();
}
