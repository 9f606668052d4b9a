// The media records of ORVIK_MEDIA_BASE (query type 1): one file added by
// path, records deleted, and single properties read and written by MTP
// object property code or the library's own 0xFFxx codes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mlhandle.h"
#include "mlquery.h"
#include "mltable.h"

// The distance of a photo at (a7, a8) from (x, y), all in 1/3600 degree;
// longitudes wrap across 180 degrees either way. 648000 without a position.
int32_t MediaDistance(int32_t a7, int32_t a8, int32_t x, int32_t y);
constexpr int32_t kNoDistance = 648000;

// Every column of one ORVIK_MEDIA_BASE row, as the last record read left
// it; the path has its storage root put back.
struct MediaRecordCache {
  int32_t id = 0, folderId = 0, storageId = 0, type = 0;
  int64_t size = 0;
  int32_t fileType = 0, status = 0;
  std::u16string path;
  int32_t a[24] = {};  // A1 to A24
  std::u16string t[4], s[3];

  // The value of a column by its name ("Size", "A13"); 0 for any other.
  int64_t Int(const char16_t* column) const;
  // The text of "T1".."T4", "S1".."S3"; null for any other.
  const std::u16string* Text(const char16_t* column) const;
};

// Media list items: values[4] the rating; texts[0] path, [1] title, [2]
// second text, [3] album-art path; buffer the sort text.
class CMediaBaseTable : public CMediaQuery {
 public:
  using CMediaQuery::CMediaQuery;
  ~CMediaBaseTable() override;
  // Also clears the record cache, forgets the position and fetches the
  // ids of the three "Unknown" groupings.
  int32_t Attach(MediaLibState* lib, int32_t loadMode) override;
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
  // Re-reads the whole record into the cache: 0, 101 without the record,
  // 4 out of memory, else the statement's code.
  int32_t ReadRecord(int32_t id);
  int32_t SetGrouping(int32_t id, int32_t type, const WCHAR* name);
  int32_t SetListPosition(int32_t id, const char16_t* column, int32_t value);
  int32_t SetExtend(int32_t id, uint32_t code, const WCHAR* text);
  // Its own path when it carries a picture, else that of an album mate
  // that does; 2 when none.
  int32_t AlbumArtPath(int32_t id, std::u16string& path);
  // The linked list's current item id and query type; false when none.
  bool LinkedItem(int32_t* id, int32_t* type) const;

 public:
  int32_t unknownAlbum = 0, unknownArtist = 0, unknownGenre = 0;
  int32_t positionX = -1, positionY = -1;
  // The last record GetValue read; null when none.
  const MediaRecordCache* RecordCache() const { return m_record.get(); }

 private:
  std::unique_ptr<MediaRecordCache> m_record;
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
