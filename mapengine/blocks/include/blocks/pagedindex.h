// Paged key index: a file of sorted fixed-size records (16 bytes: int32 key
// and 12 value bytes, or 12 bytes: key and 8 value bytes), no header, read
// in pages of 2048 records that are loaded on demand and kept in
// most-recently-used order. Page loading and the loaded list are guarded by
// engine lock 3; a found value is copied out while the lock is held.
#pragma once

#include "blocks/blockfile.h"

#include <cstdint>
#include <memory>
#include <vector>

constexpr int32_t kxPagedIndexPageRecords = 2048;

// Record count of an index file (0 when it cannot be opened or sized).
uint32_t kxPagedIndexRecordCount(kxIBlockFile* file, bool records16);

class kxCPagedIndex {
 public:
  // Sets the index up over the file (which it keeps); a file that cannot be
  // opened, sized or read leaves the index not ready.
  static kxCPagedIndex* Create(int32_t firstKey, int32_t lastKey,
                               std::unique_ptr<kxIBlockFile> file, bool records16);
  static bool IsNotReady(const kxCPagedIndex* index) { return !index || index->notReady_; }
  virtual ~kxCPagedIndex();

  // Virtual operations in slot order.
  // 12 bytes out: the value (8-byte values followed by a zero word).
  virtual bool Find(int32_t key, uint8_t out[12]);
  virtual void ReleaseOldest();
  virtual void Destroy() { delete this; }

  bool HasPages(bool more) const;
  uint32_t LoadedBytes() const { return loadedBytes_; }
  int32_t FirstKey() const { return firstKey_; }
  int32_t LastKey() const { return lastKey_; }
  int32_t PageCount() const { return static_cast<int32_t>(pages_.size()); }
  // For tests and diagnostics: the page's record count and dense flag.
  int32_t PageRecords(int32_t page) const { return pages_[page].count; }
  bool PageDense(int32_t page) const { return pages_[page].dense; }

 private:
  struct Page {
    int32_t prev = -1, next = -1;  // loaded list links
    int64_t firstKey = 0, endKey = 0;
    int32_t count = 0;
    int64_t offset = 0;
    std::vector<uint8_t> data;
    bool loaded = false;
    bool dense = false;
  };
  kxCPagedIndex(int32_t firstKey, int32_t lastKey, std::unique_ptr<kxIBlockFile> file,
                bool records16);
  bool SetUp();
  bool Load(Page& page);
  void Unload(int32_t index);
  void MoveToFront(int32_t index);

  bool notReady_ = true;
  uint32_t loadedBytes_ = 0;
  int32_t firstKey_, lastKey_;
  uint32_t recordCount_ = 0;
  int32_t recordSize_, valueSize_;
  std::unique_ptr<kxIBlockFile> file_;
  int32_t head_ = -1, tail_ = -1;  // loaded pages, most recently used first
  std::vector<Page> pages_;
};
