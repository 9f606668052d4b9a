// Paged key index (see pagedindex.h). A page is dense when one value per key
// of its key range costs no more than its raw records; dense pages are kept
// as that array, sparse ones as the raw records, searched by key.
#include "blocks/pagedindex.h"

#include "ce/bytes.h"
#include "kx/enginelock.h"

#include <algorithm>
#include <cstring>

namespace {

// Looks up signed 32-bit keys in a host file of fixed-size records, holding in memory only pages
// that lookups have needed. Create runs SetUp, which reads the keys at page borders to give each
// page a key range and a storage form. Find picks the page by range, loads it if necessary and
// moves it to the front of a list ordered by use, from whose tail ReleaseOldest unloads. Load,
// Unload and MoveToFront don't lock; their callers hold the engine lock.
constexpr int32_t kIndexLock = 3;

class LockGuard {
 public:
  LockGuard() { EngineLock(kIndexLock); }
  // Unlocks on every way out of the scope, such as Find's early return after a failed load.
  ~LockGuard() { EngineUnlock(kIndexLock); }
};

}  // namespace

// Gives 0 for a file that is missing, can't be opened or is empty. A partial record at the end
// isn't counted: 100 bytes of 12-byte records make 8.
uint32_t kxPagedIndexRecordCount(kxIBlockFile* file, bool records16) {
  if (!file || !file->Open()) return 0;
  int64_t size = file->Size();
  file->Close();
  if (size <= 0) return 0;
  return static_cast<uint32_t>(size / (records16 ? 16 : 12));
}

kxCPagedIndex::kxCPagedIndex(int32_t firstKey, int32_t lastKey, std::unique_ptr<kxIBlockFile> file,
                             bool records16)
    : firstKey_(firstKey),
      lastKey_(lastKey),
      recordSize_(records16 ? 16 : 12),
      valueSize_(records16 ? 12 : 8),
      file_(std::move(file)) {}

kxCPagedIndex* kxCPagedIndex::Create(int32_t firstKey, int32_t lastKey,
                                     std::unique_ptr<kxIBlockFile> file, bool records16) {
  auto* index = new kxCPagedIndex(firstKey, lastKey, std::move(file), records16);
  // The object is returned even when SetUp fails; notReady_ then makes each Find return false.
  index->notReady_ = !index->SetUp();
  return index;
}

kxCPagedIndex::~kxCPagedIndex() {
  LockGuard lock;
  for (int32_t i = 0; i < static_cast<int32_t>(pages_.size()); ++i) {
    if (pages_[i].loaded) Unload(i);
  }
}

bool kxCPagedIndex::SetUp() {
  if (!file_ || !file_->Open()) return false;
  int64_t size = file_->Size();
  if (size < 0) {
    file_->Close();
    return false;
  }
  recordCount_ = static_cast<uint32_t>(size / recordSize_);
  // Rounds up so that a partly filled last page gets its own entry. An empty file has no pages,
  // and SetUp still succeeds.
  uint32_t count = (recordCount_ + kxPagedIndexPageRecords - 1) / kxPagedIndexPageRecords;
  pages_.assign(count, Page{});
  int64_t offset = 0;
  int64_t first = firstKey_;
  uint8_t rec[16];
  for (uint32_t i = 0; i < count; ++i) {
    Page& p = pages_[i];
    p.firstKey = first;
    p.offset = offset;
    if (i + 1 == count) {
      p.count = static_cast<int32_t>(recordCount_ - i * kxPagedIndexPageRecords);
      // Ranges exclude endKey. They are 64-bit because a last key of 2147483647 needs an end of
      // 2147483648.
      p.endKey = static_cast<int64_t>(lastKey_) + 1;
    } else {
      p.count = kxPagedIndexPageRecords;
      int64_t lastAt = offset + static_cast<int64_t>(p.count - 1) * recordSize_;
      if (file_->ReadAt(lastAt, rec, recordSize_) != recordSize_) {
        file_->Close();
        return false;
      }
      p.endKey = static_cast<int64_t>(static_cast<int32_t>(ce::get_le32(rec))) + 1;
      // The next page starts at its own first record, so keys that fall between two pages belong
      // to neither and are refused without a load.
      if (file_->ReadAt(lastAt + recordSize_, rec, recordSize_) != recordSize_) {
        file_->Close();
        return false;
      }
      first = static_cast<int32_t>(ce::get_le32(rec));
    }
    // A range that runs backwards (unsorted or damaged file) is kept sparse.
    int64_t span = p.endKey - p.firstKey;
    // With 100 records of 12 bytes and 8-byte values, the raw page takes 1200 bytes; a span of 150
    // keys also costs 1200 and is dense, while 151 keys are kept sparse.
    p.dense = span > 0 && static_cast<int64_t>(p.count) * recordSize_ >= span * valueSize_;
    offset += static_cast<int64_t>(p.count) * recordSize_;
  }
  file_->Close();
  return true;
}

bool kxCPagedIndex::Load(Page& p) {
  if (!file_->Open()) return false;
  size_t raw = static_cast<size_t>(p.count) * static_cast<size_t>(recordSize_);
  std::vector<uint8_t> records(raw);
  bool ok = file_->ReadAt(p.offset, records.data(), static_cast<int32_t>(raw)) ==
            static_cast<int32_t>(raw);
  file_->Close();
  if (!ok) return false;
  if (!p.dense) {
    p.data = std::move(records);
    loadedBytes_ += static_cast<uint32_t>(raw);
  } else {
    size_t span = static_cast<size_t>(p.endKey - p.firstKey);
    p.data.assign(span * static_cast<size_t>(valueSize_), 0);
    for (int32_t r = 0; r < p.count; ++r) {
      const uint8_t* rec = records.data() + static_cast<size_t>(r) * recordSize_;
      // The slot is the distance from the page's first key: key 103 in a page starting at 100 gets
      // slot 3, byte 24 with 8-byte values.
      int64_t slot = static_cast<int64_t>(static_cast<int32_t>(ce::get_le32(rec))) - p.firstKey;
      if (slot < 0 || slot >= static_cast<int64_t>(span)) continue;  // out of its page's range
      std::memcpy(p.data.data() + slot * valueSize_, rec + 4, static_cast<size_t>(valueSize_));
    }
    loadedBytes_ += static_cast<uint32_t>(span * valueSize_);
  }
  // Set only after a full read, so a failed page is tried again by the next Find.
  p.loaded = true;
  return true;
}

void kxCPagedIndex::Unload(int32_t index) {
  Page& p = pages_[index];
  if (!p.loaded) return;
  if (p.prev >= 0)
    pages_[p.prev].next = p.next;
  else
    head_ = p.next;
  if (p.next >= 0)
    pages_[p.next].prev = p.prev;
  else
    tail_ = p.prev;
  p.prev = p.next = -1;
  // Must come before the buffer is dropped, as its size is the amount Load added.
  loadedBytes_ -= static_cast<uint32_t>(p.data.size());
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<uint8_t>().swap(p.data);
  p.loaded = false;
}

void kxCPagedIndex::MoveToFront(int32_t index) {
  Page& p = pages_[index];
  if (head_ == index) return;
  // A page just loaded is in no list yet, so there is nothing to unlink.
  if (p.prev >= 0 || p.next >= 0 || tail_ == index) {
    if (p.prev >= 0) pages_[p.prev].next = p.next;
    if (p.next >= 0)
      pages_[p.next].prev = p.prev;
    else
      tail_ = p.prev;
  }
  p.prev = -1;
  p.next = head_;
  if (head_ >= 0) pages_[head_].prev = index;
  head_ = index;
  if (tail_ < 0) tail_ = index;
}

bool kxCPagedIndex::Find(int32_t key, uint8_t out[12]) {
  if (notReady_ || pages_.empty()) return false;
  // Runs ahead of the lock because the key ranges don't change after SetUp. It needs pages in
  // ascending key order.
  int32_t lo = 0, hi = static_cast<int32_t>(pages_.size()) - 1, found = -1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    if (key < pages_[mid].firstKey)
      hi = mid - 1;
    else if (key >= pages_[mid].endKey)
      lo = mid + 1;
    else {
      found = mid;
      break;
    }
  }
  if (found < 0) return false;
  // The page is used only while the lock is held: once unlocked another
  // thread may release it.
  LockGuard lock;
  Page& p = pages_[found];
  if (!p.loaded && !Load(p)) return false;
  MoveToFront(found);
  // With 8-byte values the last 4 bytes of the result stay zero.
  std::memset(out, 0, 12);
  if (p.dense) {
    const uint8_t* v = p.data.data() + static_cast<size_t>(key - p.firstKey) * valueSize_;
    // Load zeroes the array first, so a slot that no record filled reads as zero here and means
    // the key is absent.
    if (ce::get_le32(v + 4) == 0) return false;
    std::memcpy(out, v, static_cast<size_t>(valueSize_));
    return true;
  }
  int32_t a = 0, b = p.count - 1;
  // Raw records are searched by signed key and must be sorted within the page.
  while (a <= b) {
    int32_t mid = (a + b) / 2;
    const uint8_t* rec = p.data.data() + static_cast<size_t>(mid) * recordSize_;
    int32_t k = static_cast<int32_t>(ce::get_le32(rec));
    if (k == key) {
      std::memcpy(out, rec + 4, static_cast<size_t>(valueSize_));
      return true;
    }
    if (k < key)
      a = mid + 1;
    else
      b = mid - 1;
  }
  return false;
}

void kxCPagedIndex::ReleaseOldest() {
  LockGuard lock;
  if (tail_ >= 0) Unload(tail_);
}

bool kxCPagedIndex::HasPages(bool more) const {
  int32_t n = 0;
  // Counting stops at 2, since the answer depends only on whether there are none, one or more.
  for (int32_t i = head_; i >= 0 && n < 2; i = pages_[i].next) ++n;
  return more ? n >= 2 : n >= 1;
}
