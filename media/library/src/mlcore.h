// The core object: the open result handles (not owned, oldest first), one
// table object per query type for records no open handle lists, and the
// event sink of the background work.
#pragma once

#include <cstdint>

#include "media/medialib.h"
#include "mlhandle.h"
#include "mlmedia.h"

// What a background step or a folder change reports.
struct MediaLibProgress {
  int32_t recordId;
  int32_t source;  // 0 a change, 1 the scan's publish, 2 the scan
  int32_t mediaType;
  int32_t kind;
  int32_t state;  // 1 started, 2 in progress, 3 finished
};

class CMediaLibCore {
 public:
  explicit CMediaLibCore(MediaLibState* lib)
      : m_lib(lib), m_tables(lib->pool), m_queries(lib->pool), m_handles(lib->pool) {}
  virtual ~CMediaLibCore();
  CMediaLibCore(const CMediaLibCore&) = delete;
  CMediaLibCore& operator=(const CMediaLibCore&) = delete;

  void Reset();
  int32_t SetEventCallback(MediaLibEventCallback callback, void* user);
  int32_t AddHandle(CMediaLibHandle* handle);
  void RemoveHandle(CMediaLibHandle* handle);
  bool IsOpen(const void* handle) const;
  int32_t OpenCount() const { return m_handles.Count(); }
  // The open result a 32-bit host names by the low word of the handle it
  // was given; null for none, and when two open results share that word.
  CMediaLibHandle* FindByWord(uint32_t word) const;
  int32_t ClearTables();
  // The table object of a query type, made on first use (load mode 0: no
  // list); every grouping type shares one. Null out of memory or range.
  CMediaLibTable* GetTable(int32_t type);
  CMediaBaseTable* MediaTable();
  // The newest open handle that accepts the type.
  CMediaLibHandle* FindLatestHandle(int32_t type) const;
  // The newest open handle of the type (0: any) that lists the id.
  CMediaLibHandle* FindHandle(int32_t type, uint32_t code, int32_t id, int32_t* index) const;
  int32_t EventSink(int32_t code, const MediaLibProgress* progress);

  // Record routes of entries 27 to 30; each user edit commits at once.
  int32_t AddMediaFile(const WCHAR* path, int32_t* id);
  int32_t DeleteMedia(int32_t id);
  int32_t SetMediaValue(int32_t id, uint32_t code, const void* data, int32_t size);
  int32_t GetMediaValue(int32_t id, uint32_t code, void* buffer, int32_t* size);
  // Entries 31 to 37 for the types other than folders.
  int32_t AddListItem(int32_t type, const WCHAR* name, int32_t* id);
  int32_t DeleteListItem(int32_t type, int32_t id);
  int32_t RenameListItem(int32_t type, int32_t id, const WCHAR* name);
  int32_t SetItemValue(int32_t type, int32_t id, uint32_t code, const void* data, int32_t size);
  int32_t GetItemValue(int32_t type, int32_t id, uint32_t code, void* buffer, int32_t* size);
  int32_t ChangePlaylist(int32_t type, int32_t playlist, int32_t media, bool add);

 private:
  MediaLibState* m_lib;
  MediaLibEventCallback m_callback = nullptr;
  void* m_user = nullptr;
  // A table object of the core knows no handle: it lists nothing.
  CMediaLibTable* Existing(int32_t type) const;
  CMPtrVector m_tables;   // owned table objects
  CMPtrVector m_queries;  // their query records, same order
  CMPtrVector m_handles;
};
