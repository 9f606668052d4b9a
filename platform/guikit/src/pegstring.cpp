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

// Each thread keeps the places it found last, so the texts a screen asks
// for again on every open skip the lock; any change to the tables moves
// the generation on and makes every kept place stale. The tables' own
// arrays are borrowed and outlive their registration, so a place read
// while another thread clears answers as a look-up just before the clear.
std::atomic<uint64_t> gGeneration{1};
struct Kept {
  uint64_t generation = 0;
  WORD id = 0;
  Table table{};
  size_t entry = 0;
};
constexpr size_t kKept = 64;
thread_local Kept tKept[kKept];

const WCHAR* TextOf(const Table& t, size_t i, WORD language) {
  if (t.entries) return t.entries[i].text;
  const WORD column = language < t.columns->languages ? language : 0;
  return t.columns->texts[i * t.columns->languages + column];
}

// Under gLock. A table added later never takes an id an earlier one has.
void Add(const Table& table) {
  tables().push_back(table);
  const size_t at = tables().size() - 1;
  for (size_t i = 0; i < table.count; ++i)
    places().try_emplace(table.entries ? table.entries[i].id : table.columns->ids[i], Place{at, i});
  gGeneration.fetch_add(1, std::memory_order_release);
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
  gGeneration.fetch_add(1, std::memory_order_release);
}

void PegSetLanguage(WORD language) { gLanguage = language; }
WORD PegLanguage() { return gLanguage; }

const WCHAR* PegLookupString(WORD id) {
  if (id == 0) return nullptr;
  const WORD language = gLanguage;
  Kept& kept = tKept[id % kKept];
  if (kept.id == id && kept.generation == gGeneration.load(std::memory_order_acquire))
    return TextOf(kept.table, kept.entry, language);
  std::lock_guard<std::mutex> g(gLock);
  const auto found = places().find(id);
  if (found == places().end()) {
    if (std::find(missed().begin(), missed().end(), id) == missed().end()) missed().push_back(id);
    return nullptr;
  }
  const Table& t = tables()[found->second.table];
  const size_t i = found->second.entry;
  // Read under the lock: no change can come between it and the place.
  kept = {gGeneration.load(std::memory_order_relaxed), id, t, i};
  return TextOf(t, i, language);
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
