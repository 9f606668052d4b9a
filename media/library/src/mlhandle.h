// The result handle: a copy of the caller's query, one table list loaded
// for it, marks, a current index and the operations entries 14 to 26 call.
// Index arguments are positions in the handle's item order, from 0.
#pragma once

#include <cstdint>

#include "mltable.h"

// Entry 17's record: the id, then the main text with its terminator.
constexpr int32_t kItemRecordBytes = 524;
constexpr int32_t kItemTextChars = (kItemRecordBytes - 4) / 2;

class CMediaLibHandle {
 public:
  explicit CMediaLibHandle(MediaLibState* lib) : m_lib(lib) {}
  virtual ~CMediaLibHandle();
  CMediaLibHandle(const CMediaLibHandle&) = delete;
  CMediaLibHandle& operator=(const CMediaLibHandle&) = delete;

  virtual int32_t QueryRecordSize() const { return MediaQuerySpecSize(0); }
  virtual int32_t DeleteItem(int32_t id, int32_t flag);
  virtual int32_t Close();
  // Copies the query; with a table list, attaches it and loads. A failed
  // load leaves the handle open with an empty list.
  virtual int32_t Open(const MediaQuerySpec* query);
  virtual int32_t IsType(int32_t) const { return 0; }
  virtual int32_t GetIdAt(int32_t index) const;
  // Writes the 524-byte record; a longer text is cut at 259 characters.
  virtual int32_t GetItem(int32_t index, void* record) const;
  virtual int32_t FindIndex(int32_t id, int32_t* index) const;
  virtual int32_t SetValue(int32_t item, uint32_t code, const void* data, int32_t size);
  virtual int32_t GetValue(int32_t item, uint32_t code, void* buffer, int32_t* size);
  virtual int32_t IsEmpty(int32_t* out) const;
  virtual int32_t GetCount(int32_t* out) const;
  virtual int32_t SetSelected(int32_t index, int32_t flag);
  virtual int32_t GetSelected(int32_t index, int32_t* out) const;
  virtual int32_t GetSelectedCount(int32_t* out) const;
  virtual int32_t GetSelectedList(int32_t* indexes, int32_t capacity) const;
  virtual int32_t SetCurrent(int32_t index);
  virtual int32_t GetCurrent(int32_t* out);
  virtual int32_t MoveItem(int32_t from, int32_t to);
  virtual int32_t Requery(const MediaQuerySpec* query);
  int32_t IsA17List() const { return m_table ? m_table->IsA17List() : 0; }

  // A parent result that closes no longer narrows this one: its query
  // would otherwise keep a pointer to a freed handle.
  void ForgetParent(const CMediaLibHandle* gone) {
    if (m_query && m_query->parent == gone) m_query->parent = nullptr;
  }
  CMediaLibTable* Table() const { return m_table; }
  const MediaQuerySpec* Query() const { return m_query; }

 protected:
  int32_t CopyQuery(const MediaQuerySpec* query);
  void FreeQuery();

  CMediaLibTable* m_table = nullptr;  // owned; made by the subclass
  MediaQuerySpec* m_query = nullptr;  // owned, with its own name prefix
  MediaLibState* m_lib;
};
