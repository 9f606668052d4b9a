// The media library component itself (class 0x94140040, the table of
// media/medialib.h): the factory the application registers, its
// configuration record and the database version check the host runs
// before it creates the component.
#pragma once

#include <cstdint>

#include "media/medialib.h"

// Init could not open the database.
constexpr int32_t kMediaLibNotOpened = 0x4B001;
// The schema the component writes; the version file holds it.
constexpr int32_t kMediaDbVersion = 4;

#define MEDIA_DB_PATH u"\\HDD\\USER\\Sonapix.db"
#define MEDIA_DB_JOURNAL u"\\HDD\\USER\\Sonapix.db-journal"
#define MEDIA_DB_VERSION_PATH u"\\HDD\\USER\\Sonapix.version"

// Entry 0's record, in memory only. Null or empty lists stay unset.
struct MediaLibConfig {
  int32_t heapLimitKb;
  const WCHAR* databasePath;
  const WCHAR* cardRoot;
  const WCHAR* photoExtensions;
  const WCHAR* musicExtensions;
  const WCHAR* videoExtensions;
  const WCHAR* audiobookExtensions;
};

struct MediaLibComponent {
  // 2 for a null argument, 4 when the pool has no room, else 0.
  static int32_t Create(SysCompMgr* manager, void** out);
};

// Entry numbers of the table beyond media/medialib.h's.
constexpr int32_t kMediaLibInit = 0;
constexpr int32_t kMediaLibUninit = 1;
constexpr int32_t kMediaLibGetClassId = 2;
constexpr int32_t kMediaLibGetVersion = 3;

// Entry 12's record: a path event of the host.
struct MediaPathChange {
  int32_t event;  // 1 rescan, 2 created or present, 3 deleted or gone, 4 changed, 5 new name
  const WCHAR* path;
  const WCHAR* newPath;  // event 5 only
};

// Clears the attributes of the database, its journal and the version file;
// unless the version file holds the 4 bytes of kMediaDbVersion, deletes the
// database, the version file and the journal and writes a new version file.
void MediaDbVersionCheck();
