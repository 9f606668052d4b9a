// The media records of ORVIK_MEDIA_BASE (query type 1): one file added by
// path, records deleted, and single properties read and written by MTP
// object property code or the library's own 0xFFxx codes.
#pragma once

#include <cstdint>
#include <string>

#include "mlhandle.h"
#include "mlquery.h"
#include "mltable.h"

// The distance of a photo at (a7, a8) from (x, y), all in 1/3600 degree;
// longitudes wrap across 180 degrees either way. 648000 without a position.
int32_t MediaDistance(int32_t a7, int32_t a8, int32_t x, int32_t y);
constexpr int32_t kNoDistance = 648000;

// Media list items: values[4] the rating; texts[0] path, [1] title, [2]
// second text, [3] album-art path; buffer the sort text.
class CMediaBaseTable : public CMediaQuery {
 public:
  using CMediaQuery::CMediaQuery;
  int32_t Close() override;
  // Runs the query into the list in its sort order (the user's own order
  // written back first).
  int32_t Load() override;
  // Writes a list order the user changed back to A17, A16 or MediaOrder.
  void SaveOrder();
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
  // Its own path when it carries a picture, else that of an album mate
  // that does; 2 when none.
  int32_t AlbumArtPath(int32_t id, std::u16string& path);
  // The linked list's current item id and query type; false when none.
  bool LinkedItem(int32_t* id, int32_t* type) const;

 public:
  int32_t positionX = -1, positionY = -1;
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
