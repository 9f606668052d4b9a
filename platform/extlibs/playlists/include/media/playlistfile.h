// The playlist file reader component (class 0x94140172). Entries:
//   0 Open(component, record: its first field the file's path)
//   1 Release   2 GetClassId   3 GetVersion
//   4 ReadEntries(component, out head): the entries in file order, each an
//     8-bit text of the OEM code page; the list is the reader's until Release.
// M3U: every line that is neither empty nor a "#" line. PLS: the values of
// "FileN=" lines in the order of N as they appear.
#pragma once

#include <cstdint>

#include "media/component.h"

constexpr uint32_t kClassPlaylistFile = 0x94140172;

struct PlaylistOpenRecord {
  const WCHAR* path;
};

struct PlaylistEntry {
  char* text;
  PlaylistEntry* next;
};

// Open is the contract's Init (entry 0): the record comes as its
// configuration, so callers call it through Init's type.
typedef SysCompInitFn PlaylistOpenFn;
typedef int32_t (*PlaylistReadEntriesFn)(void* component, PlaylistEntry** head);

struct PlaylistFileComponent {
  // Registered under kClassPlaylistFile; 2 for null arguments, 4 no memory.
  static int32_t Create(SysCompMgr* manager, void** component);
};
