// The player's URL cache: the URLs fetched over HTTP with the local files
// their downloads go to, persisted in "urlcache.ini" (a settings-store
// file) in the cache folder and bounded by entry count and by the total
// size of the files. CMMPIni is the small store wrapper it reads and
// writes the index through. Used from one thread.
#pragma once

#include <cstdint>

#include "media/ptrcontainers.h"
#include "media/sysprofile.h"

class CMMPIni {
 public:
  CMMPIni() = default;
  virtual ~CMMPIni();
  CMMPIni(const CMMPIni&) = delete;
  CMMPIni& operator=(const CMMPIni&) = delete;

  // 1 when the store opened, else 0; any open store is closed first.
  int32_t Open(const WCHAR* path);
  // A changed file is rewritten.
  void Close();
  // 1, or 0 without store or with a null argument; the default when absent.
  int32_t ReadInt(const WCHAR* section, const WCHAR* key, int32_t* value, int32_t fallback);
  int32_t WriteInt(const WCHAR* section, const WCHAR* key, int32_t value);
  // With a buffer: the string when it fits in *count characters with its
  // terminator. With a null buffer: the needed count (length + 1) in *count.
  int32_t ReadString(const WCHAR* section, const WCHAR* key, WCHAR* buffer, int32_t* count);
  int32_t WriteString(const WCHAR* section, const WCHAR* key, const WCHAR* text);

 private:
  SysProfile* m_store = nullptr;
  WCHAR m_path[256] = {};
};

constexpr int32_t kUrlCacheUnusable = 0x48001;

class CCacheMgr {
 public:
  struct Entry {
    WCHAR* url;
    WCHAR* file;  // null: no file
  };

  // A negative byte limit is taken as 0.
  CCacheMgr(void* owner, int32_t maxEntries, int32_t maxBytes);
  virtual ~CCacheMgr();
  CCacheMgr(const CCacheMgr&) = delete;
  CCacheMgr& operator=(const CCacheMgr&) = delete;

  // Empties the list, sets the program's folder when no folder is set and
  // loads the index; 4 when out of memory.
  int32_t Init();
  void Release();
  // GetTempFile; on success *file is the caller's copy (free with delete[]).
  int32_t Lookup(const WCHAR* url, WCHAR** file);
  // 0 with the entry's file (new or kept; the cache's own string), 2 for
  // null arguments, kUrlCacheUnusable when no name is free.
  int32_t GetTempFile(const WCHAR* url, const WCHAR** file);
  // Removes the URL's first entry with its file and saves the index.
  int32_t RemoveUrl(const WCHAR* url);
  // Moves the cache: drops the old index, forgets the entries (their files
  // stay) and loads the new folder's index. 0 when unchanged.
  int32_t SetFolder(const WCHAR* folder);

  const WCHAR* Folder() const { return m_folder; }
  int32_t Count() const { return m_list ? m_list->GetCount() : 0; }
  // The entry at the index, oldest first; null past the end.
  const Entry* At(int32_t index) const;

 private:
  void LoadIndex();
  void SaveIndex();
  void TrimCount();
  void TrimSize();
  int32_t MakeTempName(const WCHAR* url, WCHAR** name);
  // Deletes the entry's file when it is one of the cache's own names.
  void DeleteFileOf(const Entry* entry);
  bool OwnsFile(const WCHAR* path) const;
  void IndexPath(WCHAR* out) const;
  void FreeEntries();

  void* m_owner;
  int32_t m_maxEntries;
  int32_t m_maxBytes;
  CMPtrList* m_list = nullptr;
  WCHAR* m_folder = nullptr;
};
