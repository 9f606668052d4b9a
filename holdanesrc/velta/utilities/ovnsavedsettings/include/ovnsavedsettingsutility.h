// Saved-settings file and cache. One record per setting (format in
// ovndatablob.h); Load reads every record into a cache sorted by data ID,
// stores collect new values in the cache, WriteChanges writes the modified
// ones, CompactStorage rewrites the file without superseded records.
//
// Files beside the settings file "X.dat": the backup "X.tmp" (refreshed
// after every good load and write) and the compaction file "X.new".
//
// Writes replace the settings file as a whole through a temporary file and
// a rename: the old record of a changed setting is marked superseded (state
// 1) and the new record appended, so the file never holds two live records
// of one setting and a failed write leaves the file and the pending changes
// as they were.
//
// Locking: the utility's own lock guards the cache, counters and file in
// Load, GetValue, StoreSetting, WriteChanges and CompactStorage. IsPending
// and ReplacePending rely on the caller's lock (taken before this one).
// Values handed out by GetValue stay owned by the cache.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ovndatablob.h"

#define OVN_SS_OPEN_READ 1
#define OVN_SS_OPEN_UPDATE 2
#define OVN_SS_OPEN_CREATE 3

class ovnCSavedSettingsCacheItem {
 public:
  ovnCSavedSettingsCacheItem() = default;
  virtual ~ovnCSavedSettingsCacheItem();
  ovnCSavedSettingsCacheItem(const ovnCSavedSettingsCacheItem&) = delete;
  ovnCSavedSettingsCacheItem& operator=(const ovnCSavedSettingsCacheItem&) = delete;

  // The pending value while the state is 1 and one exists, else the stored one.
  ovnDataBlob* Current() const;
  // The pending value becomes the stored value; the item is modified.
  void MergePending();

  uint8_t m_bOffsetValid = 0;
  uint32_t m_nOffset = 0;
  uint32_t m_nState = 0;
  uint8_t m_bModified = 0;
  ovnCSavedSettingsCacheItem* m_pNext = nullptr;
  ovnDataBlob* m_pStored = nullptr;
  ovnDataBlob* m_pPending = nullptr;
  // Live record of this setting in the file that the next write retires.
  uint8_t m_bRetireValid = 0;
  uint32_t m_nRetireOffset = 0;
};

class ovnCSavedSettingsUtility {
 public:
  ovnCSavedSettingsUtility(const WCHAR* path, bool readOnly);
  ~ovnCSavedSettingsUtility();
  ovnCSavedSettingsUtility(const ovnCSavedSettingsUtility&) = delete;
  ovnCSavedSettingsUtility& operator=(const ovnCSavedSettingsUtility&) = delete;

  // Reads the file into the cache. Read-only: 0, -1 (no file) or the damage
  // code that ended the read (503, 508). Writable: 0 also for a missing
  // file (empty cache), -1 when an existing file does not open, else the
  // damage code; records read before a damage stay in the cache.
  int32_t Load();
  // The current value of the setting (owned by the cache) or null; 0.
  int32_t GetValue(uint32_t id, ovnDataBlob** value);
  // Records a new value; an unchanged value changes nothing. -1 for null.
  int32_t StoreSetting(const ovnDataBlob* value);
  bool IsPending(const ovnDataBlob* value);
  int32_t ReplacePending(const ovnDataBlob* value);
  // Writes the modified items: 0, or -1 (nothing changed in the file and
  // every change stays pending).
  int32_t WriteChanges();
  // Rewrites the file with one live record per setting when records were
  // superseded; the cache is then rebuilt from the new file. -1 keeps the
  // file and the cache (with its pending changes) as they were.
  int32_t CompactStorage();
  uint32_t GetPendingCount() const { return m_nPendingCount; }
  uint32_t GetSupersededCount() const { return m_nSupersededCount; }
  // Empties the cache and loads the file at `path`; the backup and
  // compaction paths follow the new path.
  int32_t SwitchFile(const WCHAR* path);
  int32_t Backup();
  int32_t RestoreBackup();

  const WCHAR* GetPath() const { return m_Path.c_str(); }
  const WCHAR* GetBackupPath() const { return m_BackupPath.c_str(); }
  const WCHAR* GetCompactionPath() const { return m_CompactPath.c_str(); }
  uint32_t GetOpenMode() const { return m_nOpenMode; }
  bool IsDirty() const { return m_bDirty != 0; }
  bool IsReadOnly() const { return m_bReadOnly != 0; }
  // Data IDs of the cache in list order (for diagnostics and tests).
  std::vector<uint32_t> GetIDs();

 private:
  class Guard;
  void SetPaths(const WCHAR* path);
  bool OpenFile(uint32_t mode);
  void CloseFile();
  void ClearCache();
  int32_t ReadRecord(ovnCSavedSettingsCacheItem* item);
  bool Resync();
  void Insert(ovnCSavedSettingsCacheItem* item);
  ovnCSavedSettingsCacheItem* Find(uint32_t id) const;
  // Appends the item's record (marker, state 0, stored value) to `out`.
  int32_t OutputRecord(ovnCSavedSettingsCacheItem* item, std::vector<uint8_t>& out);

  FILE* m_pFile = nullptr;
  ovnCSavedSettingsCacheItem* m_pHead = nullptr;
  std::u16string m_Path;
  std::u16string m_BackupPath;
  std::u16string m_CompactPath;
  uint8_t m_bDirty = 0;
  CRITICAL_SECTION* m_pLock = nullptr;
  uint32_t m_nPendingCount = 0;
  uint32_t m_nSupersededCount = 0;
  uint8_t m_bReadOnly = 0;
  uint32_t m_nOpenMode = 0;
};
