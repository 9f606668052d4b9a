// What the built-in codecs share: the record head (entry table pointer,
// manager, then the table itself inside the record), the factory that
// allocates it zeroed from the manager's pool, and a buffered reader over
// a stream that never reads past what the stream holds.
#pragma once

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <new>
#include <type_traits>
#include <vector>

#include "ce/bytes.h"
#include "media/component.h"
#include "media/imgcodec.h"
#include "media/imgtype.h"
#include "media/sysfile.h"

namespace imgcodec {

struct CodecHead {
  SysComponent component;  // entries -> table below
  SysEntry table[kImgCodecEntries];
};

template <class Record>
int32_t Create(SysCompMgr* manager, void** object, const SysEntry (&entries)[kImgCodecEntries]) {
  static_assert(std::is_trivially_copyable_v<Record>);
  if (!manager || !object) return kSysBadArg;
  *object = nullptr;
  auto* r = static_cast<Record*>(SysMemAlloc(SysCompMgrPool(manager), sizeof(Record)));
  if (!r) return kSysNoMemory;
  std::memset(static_cast<void*>(r), 0, sizeof(Record));
  std::memcpy(r->head.table, entries, sizeof entries);
  r->head.component.entries = r->head.table;
  r->head.component.manager = manager;
  *object = r;
  return kSysOk;
}

template <class Record>
void Free(Record* r) {
  SysMemFree(SysCompMgrPool(r->head.component.manager), r);
}

template <class Fn>
SysEntry Entry(Fn fn) {
  return reinterpret_cast<SysEntry>(fn);
}

inline uint16_t Le16(const uint8_t* p) { return ce::get_le16(p); }
inline uint32_t Le32(const uint8_t* p) { return ce::get_le32(p); }
inline uint32_t Be32(const uint8_t* p) { return ce::get_be32(p); }

// Reads a stream through a window of `capacity` bytes.
class BufferedReader {
 public:
  BufferedReader(SysFile* stream, size_t capacity) : stream_(stream), buffer_(capacity) {}
  // 0, or 4101 when the seek fails.
  int32_t Seek(int64_t offset) {
    if (fill_ > 0 && offset >= start_ && offset <= start_ + static_cast<int64_t>(fill_)) {
      pos_ = static_cast<size_t>(offset - start_);
      return kSysOk;
    }
    if (SysFileSeek(stream_, 0, offset) != 0) return kImgSeekFailed;
    start_ = offset;
    pos_ = fill_ = 0;
    return kSysOk;
  }
  int64_t Tell() const { return start_ + static_cast<int64_t>(pos_); }
  // The next byte, or -1 at the end of the stream.
  int Byte() {
    if (pos_ == fill_ && !Refill()) return -1;
    return buffer_[pos_++];
  }
  // Up to n bytes; answers the count read.
  size_t Read(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
      if (pos_ == fill_ && !Refill()) break;
      const size_t k = std::min(n - done, fill_ - pos_);
      std::memcpy(out + done, &buffer_[pos_], k);
      pos_ += k;
      done += k;
    }
    return done;
  }

 private:
  bool Refill() {
    start_ += static_cast<int64_t>(fill_);
    pos_ = fill_ = 0;
    const int32_t got = SysFileRead(stream_, buffer_.data(), static_cast<int32_t>(buffer_.size()));
    if (got <= 0) return false;
    fill_ = static_cast<size_t>(got);
    return true;
  }
  SysFile* stream_;
  std::vector<uint8_t> buffer_;
  int64_t start_ = 0;  // stream offset of buffer_[0]
  size_t pos_ = 0, fill_ = 0;
};

// Copies a property answer of `bytes` into the caller's buffer: 2 when the
// buffer is null or smaller.
inline int32_t Answer(void* buffer, int32_t size, const void* value, int32_t bytes) {
  if (!buffer || size < bytes) return kSysBadArg;
  std::memcpy(buffer, value, static_cast<size_t>(bytes));
  return kSysOk;
}
inline int32_t AnswerWord(void* buffer, int32_t size, int32_t value) {
  return Answer(buffer, size, &value, 4);
}
inline int32_t AnswerPair(void* buffer, int32_t size, int32_t a, int32_t b) {
  const int32_t v[2] = {a, b};
  return Answer(buffer, size, v, 8);
}

}  // namespace imgcodec
