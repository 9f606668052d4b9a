// The lists of photo dates and places: date groups of any media (query
// type 9: years, months or days with their counts) and the place cells or
// date ranges of positioned photos (query type 11).
#pragma once

#include "mlhandle.h"
#include "mltable.h"

// Items: id the position in the list; values[0] count, [1] year, [2]
// month, [3] day; texts[0] a cached name of one media item of that day.
class CDateGroupTable : public CMediaLibTable {
 public:
  using CMediaLibTable::CMediaLibTable;
  int32_t Load() override;
  // The type mask and the date bounds of the query.
  int32_t AppendFilter() override;
  // Kinds: 4 the count (4 bytes), 9 the date "YYYY-MM-DD" (40 bytes), 6 a
  // media name of the day; 10 answers 3, others 2.
  int32_t GetValue(int32_t item, uint32_t code, void* buffer, int32_t* size) override;

 private:
  std::u16string m_sql;
};

// Items: kind 1 places (values[0] cell longitude, [1] latitude); kind 2
// date ranges (texts[0] StartDate, [1] EndDate, [2] Description).
class CPhotoPlaceTable : public CMediaLibTable {
 public:
  using CMediaLibTable::CMediaLibTable;
  int32_t Load() override;
  int32_t AppendFilter() override;
  int32_t GetValue(int32_t, uint32_t, void*, int32_t*) override { return kListUnsupported; }

 private:
  std::u16string m_sql;
};

class CDateGroupHandle : public CMediaLibHandle {
 public:
  explicit CDateGroupHandle(MediaLibState* lib) : CMediaLibHandle(lib) {
    m_table = new CDateGroupTable(lib);
  }
  int32_t QueryRecordSize() const override { return MediaQuerySpecSize(kQueryDateGroups); }
  int32_t IsType(int32_t type) const override { return type == kQueryDateGroups; }
};

class CPhotoPlaceHandle : public CMediaLibHandle {
 public:
  explicit CPhotoPlaceHandle(MediaLibState* lib) : CMediaLibHandle(lib) {
    m_table = new CPhotoPlaceTable(lib);
  }
  int32_t QueryRecordSize() const override { return MediaQuerySpecSize(kQueryPlaces); }
  int32_t IsType(int32_t type) const override { return type == kQueryPlaces; }
};
