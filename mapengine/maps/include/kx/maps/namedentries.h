// The engine's named-entry tables: small lists of (name, value) pairs that
// map loading fills and unloading empties (four tables), guarded by one
// mutex of the mutex table that the map set creates and frees.
#pragma once

#include <cstdint>

struct kxNamedEntry {
  char* name;
  void* value;
};

struct kxNamedEntryTable {
  kxNamedEntry* entries;
  uint32_t count;
  int32_t engineHeap;  // 1: entries and array on the engine heap, 0: C runtime
};

struct kxNamedEntries {
  static constexpr int32_t kTables = 4;
  // Creates the mutex once; false when it cannot be made.
  static bool Init();
  // Destroys the mutex and clears the initialised flag.
  static void Free();
  // Frees every entry of the table (by its heap flag) and its array.
  static void Empty(kxNamedEntryTable* table);
  // Appends a copy of the name with the value; false without memory.
  static bool Add(kxNamedEntryTable* table, const char* name, void* value);
  // One of the engine's four tables (0..3), null beyond.
  static kxNamedEntryTable* Table(int32_t which);
  static bool Initialised();
};
