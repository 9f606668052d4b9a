// The settings store: an INI file in UTF-16LE with its byte-order mark
// ("\hdd\user\Setting.ini", the player's URL cache index), parsed once at
// open, read and written in memory, and rewritten at close only when a
// write changed it. The rewrite keeps every line it did not change byte for
// byte (comments, blank lines, lines it cannot parse, the order of all);
// a changed value replaces its own line, a new key goes just before the
// next section's header (after its section's trailing comments), or at the
// end for the last section; new sections go at the end. The new text is
// written to "<path>_tmp", flushed and renamed over the file, so a failed
// rewrite (a full disk) leaves the old file as it was.
//
// File rules: lines end with CR LF (a bare CR is a blank, a bare LF an
// ordinary character; the last line may lack its end); '#', '*' or ';'
// first makes a comment; "[name]" a section; "key = value" a key line (no
// quoting, no trailing comments); a key line before the first section, a
// line of more than 2,048 characters with its CR LF, or a file of two bytes
// or more without the mark cannot be opened. Names match without regard to
// case; the first of two equal names wins; a null section is "default".
// Written lines are "[%s]\r\n" and "key=value\r\n", integers "%ld".
//
// Without a path the store is the registry instead: each section is the key
// HKEY_LOCAL_MACHINE\SOFTWARE\Corvane\<section> (the default section is
// "Default"), strings REG_SZ values, integers REG_DWORD values; a read
// answers the value's type in the item.
//
// A store is used from one thread.
#pragma once

#include <cstdint>

#include "media/sys.h"

struct SysProfile;

constexpr int32_t kSysProfileInteger = 1;
constexpr int32_t kSysProfileString = 2;

struct SysProfileItem {
  const WCHAR* section;  // null: the default section
  const WCHAR* key;
  void* value;
  int32_t type;  // kSysProfileInteger or kSysProfileString
  int32_t size;  // bytes: the value buffer's capacity in, the length out
};

// Opens the file (creating it empty when missing) and parses it; null when
// it cannot be opened or parsed. A null path gives a registry store.
SysProfile* SysProfileOpen(const WCHAR* path);
// 1 when found and copied. A string needs (length + 1) * 2 bytes and sets
// the size to length * 2; an integer copies min(size, 4) bytes of the
// parsed value (text that is no number gives 0).
int32_t SysProfileRead(SysProfile* store, SysProfileItem* item);
// 1 on success; 0 for bad arguments or a line that would reach 2,048
// characters. The item's size is not changed.
int32_t SysProfileWrite(SysProfile* store, SysProfileItem* item);
// Rewrites a changed file, closes and frees the store. Null is ignored.
void SysProfileClose(SysProfile* store);
