// The media records of ORVIK_MEDIA_BASE (query type 1): one file added by
// path, records deleted, and single properties read and written by MTP
// object property code or the library's own 0xFFxx codes.
#pragma once

#include <cstdint>
#include <string>

#include "mlhandle.h"
#include "mltable.h"

// Media list items: values[4] the rating; texts[0] path, [1] title, [2]
// second text, [3] album-art path.
class CMediaBaseTable : public CMediaLibTable {
 public:
  using CMediaLibTable::CMediaLibTable;
  int32_t DeleteItem(int32_t id, int32_t mode) override;
  int32_t SetValue(int32_t id, uint32_t code, const void* data, int32_t size) override;
  int32_t GetValue(int32_t id, uint32_t code, void* buffer, int32_t* size) override;
  int32_t IsA17List() const override;

  // Inserts the file; 3 for a path without a folder part or that is no
  // photo, music, video or audiobook. Always commits.
  int32_t AddFile(const WCHAR* path, int32_t* id);

 private:
  void DropItem(int32_t index);
  int32_t Unknown(int32_t type);
  int32_t SetGrouping(int32_t id, int32_t type, const WCHAR* name);
  int32_t SetListPosition(int32_t id, const char16_t* column, int32_t value);
  int32_t SetExtend(int32_t id, uint32_t code, const WCHAR* text);
  // The full path of a record (storage root put back); 3 when none.
  int32_t ReadPath(int32_t id, std::u16string& path);
};

// A handle of query type 1.
class CMediaHandle : public CMediaLibHandle {
 public:
  explicit CMediaHandle(MediaLibState* lib) : CMediaLibHandle(lib) {
    m_table = new CMediaBaseTable(lib);
  }
  int32_t QueryRecordSize() const override { return MediaQuerySpecSize(kQueryMedia); }
  int32_t IsType(int32_t type) const override { return type == kQueryMedia; }
};
