// Groupings (albums, artists, genres of music and audiobooks, playlists:
// query types 3 to 8 and 10) with their members, and bookmarks (type 12).
#pragma once

#include <cstdint>
#include <string>

#include "mlhandle.h"
#include "mltable.h"

// The media column that refers to a grouping kind (A4, A5, A6), 0 for none.
int32_t GroupingColumn(int32_t kind);
// Orders names by their last word first ("Anna Bell" as "BellAnna ").
int32_t CompareLastWordFirst(const WCHAR* a, const WCHAR* b);

// Grouping items: values[0] ParentId, [1] member count, [2] A13 total;
// texts[0] Description, texts[2] PlaylistFilePath, texts[3] the
// representative file name once read.
class CMediaResearchTable : public CMediaLibTable {
 public:
  using CMediaLibTable::CMediaLibTable;
  ~CMediaResearchTable() override;
  int32_t Close() override;
  int32_t DeleteItem(int32_t id, int32_t flag) override;
  int32_t SetValue(int32_t id, uint32_t code, const void* data, int32_t size) override;
  int32_t GetValue(int32_t id, uint32_t code, void* buffer, int32_t* size) override;
  int32_t Load() override;

  int32_t AddGrouping(int32_t kind, const WCHAR* name, int32_t* id);
  int32_t AddRelation(int32_t grouping, int32_t media);
  int32_t RemoveRelation(int32_t grouping, int32_t media);
  int32_t GetCounts(int32_t grouping, int32_t* count, int32_t* total);
  int32_t RepresentativeName(int32_t grouping, void* buffer, int32_t* size);
  // The restriction of the chain of parent handles: 0, or 3 when the
  // query's own parent has no item to narrow by.
  int32_t Filter(std::u16string& sql);
  // Drops the albums, artists and genres no music record refers to.
  int32_t CleanUp();

 private:
  struct Row {
    int32_t id, parent, type, level, status, flag;
    std::u16string description;
  };
  int32_t ReadRow(int32_t id);
  int32_t StoreExtend(int32_t id, uint32_t code, const std::u16string& value);
  int32_t SetCachedText(int32_t id, int32_t slot, const std::u16string& value);
  Row* m_row = nullptr;
};

// Bookmark items: values[0] MediaId, values[2] Position; texts[1] the
// description.
class CMediaMarkTable : public CMediaLibTable {
 public:
  using CMediaLibTable::CMediaLibTable;
  int32_t DeleteItem(int32_t id, int32_t flag) override;
  int32_t SetValue(int32_t id, uint32_t code, const void* data, int32_t size) override;
  int32_t GetValue(int32_t id, uint32_t code, void* buffer, int32_t* size) override;
  int32_t Load() override;

  // 0 when the bookmark exists afterwards, its id then in *media.
  int32_t AddMark(int32_t position, int32_t* media);
  int32_t Filter(std::u16string& sql);
};

class CResearchHandle : public CMediaLibHandle {
 public:
  explicit CResearchHandle(MediaLibState* lib) : CMediaLibHandle(lib) {}
  int32_t QueryRecordSize() const override { return MediaQuerySpecSize(kQueryAlbums); }
  int32_t Open(const MediaQuerySpec* query) override;
  int32_t IsType(int32_t type) const override {
    return (type >= kQueryAlbums && type <= kQueryBookGenres) || type == kQueryPlaylists;
  }
  int32_t DeleteItem(int32_t id, int32_t flag) override {
    return m_query ? CMediaLibHandle::DeleteItem(id, flag) : kListBadArg;
  }
  CMediaResearchTable* Groupings() const { return static_cast<CMediaResearchTable*>(m_table); }
};

class CMarkHandle : public CMediaLibHandle {
 public:
  explicit CMarkHandle(MediaLibState* lib) : CMediaLibHandle(lib) {}
  int32_t QueryRecordSize() const override { return MediaQuerySpecSize(kQueryBookmarks); }
  int32_t Open(const MediaQuerySpec* query) override;
  int32_t IsType(int32_t type) const override { return type == kQueryBookmarks; }
  int32_t DeleteItem(int32_t id, int32_t flag) override {
    return m_query ? CMediaLibHandle::DeleteItem(id, flag) : kListBadArg;
  }
  CMediaMarkTable* Marks() const { return static_cast<CMediaMarkTable*>(m_table); }
};
