// GUI kit string lookup: the application registers string tables (borrowed
// arrays of id and wide text, or tables with a column per language); a
// lookup by 16-bit id answers the text, in the current language, of the
// first table holding the id, or null for id 0 and unknown ids. Tables are
// registered at start-up before any lookup; lookups may run on any thread.
#pragma once

#include <cstddef>
#include <vector>

#include "ce/types.h"

struct PegStringEntry {
  WORD id;
  const WCHAR* text;
};
struct PegStringTable;

// Appends a table (kept by reference, not copied); a table already added
// is not added twice, so a module may add its own on every use.
void PegAddStringTable(const PegStringEntry* entries, size_t count);
void PegAddStringTable(const PegStringTable* table);
// Forgets every table (tests).
void PegClearStringTables();
const WCHAR* PegLookupString(WORD id);
// Whether a table holds the id, without counting it as looked up in vain:
// for code that adds its texts only where no table has them yet.
bool PegHasString(WORD id);
// The ids looked up without a text since the last forget, each once, in
// the order first asked: what a screen shows as an empty text.
std::vector<WORD> PegMissedStringIds();
void PegForgetMissedStrings();
void PegSetLanguage(WORD language);
WORD PegLanguage();
