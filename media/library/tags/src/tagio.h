// Shared pieces of the tag readers: bounded stream reads, big- and
// little-endian field access, the record's text setters and small number
// parsers. Every reader sizes its reads by the bytes the file still holds,
// so no size field is followed past the end of the stream.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "ce/bytes.h"
#include "media/sys.h"
#include "media/sysfile.h"
#include "media/tagreader.h"

namespace tags {

// A stream with its size taken once, read through a window of 64 KiB:
// the small reads of header walks cost no system call each. The first
// window is 16 KiB (most walks, a photo's Exif or a song's tag, end
// inside it), and a read of more than 8 KiB outside the window is read
// as it stands rather than through a window.
class Reader {
 public:
  explicit Reader(SysFile* stream) : stream_(stream) {
    size_ = stream ? SysFileGetSize(stream) : -1;
  }
  ~Reader() { delete[] window_; }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  bool ok() const { return size_ >= 0; }
  int64_t size() const { return size_; }
  SysFile* stream() const { return stream_; }
  // Exactly `count` bytes at `offset`; false when they do not lie in the file.
  bool ReadAt(int64_t offset, void* buffer, int64_t count) {
    if (offset < 0 || count < 0 || offset > size_ || count > size_ - offset) return false;
    if (count == 0) return true;
    const bool inside = offset >= windowAt_ && offset + count <= windowAt_ + windowGot_;
    if (inside || count <= kFirstWindow / 2) {
      if (!inside && !Load(offset, count)) return false;
      if (offset + count > windowAt_ + windowGot_) return false;
      std::memcpy(buffer, window_ + (offset - windowAt_), static_cast<size_t>(count));
      return true;
    }
    if (SysFileSeek(stream_, 0, offset) != 0) return false;
    return ReadRaw(buffer, count);
  }
  // Up to `count` bytes at `offset`; answers the bytes read (-1 on seek failure).
  int64_t ReadSome(int64_t offset, void* buffer, int64_t count) {
    if (offset < 0 || offset > size_) return -1;
    if (count > size_ - offset) count = size_ - offset;
    if (count <= kWindow / 2) return ReadAt(offset, buffer, count) ? count : -1;
    if (SysFileSeek(stream_, 0, offset) != 0) return -1;
    int64_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
      const int32_t piece = static_cast<int32_t>(count - done > 32768 ? 32768 : count - done);
      const int32_t got = SysFileRead(stream_, out + done, piece);
      if (got <= 0) break;
      done += got;
    }
    return done;
  }

 private:
  static constexpr int64_t kWindow = 65536;
  static constexpr int64_t kFirstWindow = 16384;
  bool Load(int64_t offset, int64_t count) {
    if (!window_) window_ = new (std::nothrow) uint8_t[kWindow];
    if (!window_) return false;
    // Start a little before the offset: walks that step back stay inside.
    // (at is at most 8191 bytes before it, so a read of 8 KiB fits either.)
    const int64_t span = !loaded_ && count <= kFirstWindow - 8192 ? kFirstWindow : kWindow;
    loaded_ = true;
    int64_t at = offset >= 4096 ? (offset - 4096) / 4096 * 4096 : 0;
    if (size_ - at < span) at = size_ > span ? size_ - span : 0;
    if (offset < at) at = offset;
    windowAt_ = at;
    windowGot_ = 0;
    if (SysFileSeek(stream_, 0, at) != 0) return false;
    const int64_t want = size_ - at < span ? size_ - at : span;
    while (windowGot_ < want) {
      const int32_t got =
          SysFileRead(stream_, window_ + windowGot_, static_cast<int32_t>(want - windowGot_));
      if (got <= 0) break;
      windowGot_ += got;
    }
    return true;
  }
  bool ReadRaw(void* buffer, int64_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
      const int32_t piece = static_cast<int32_t>(count > 32768 ? 32768 : count);
      if (SysFileRead(stream_, out, piece) != piece) return false;
      out += piece;
      count -= piece;
    }
    return true;
  }
  SysFile* stream_;
  int64_t size_;
  uint8_t* window_ = nullptr;
  int64_t windowAt_ = 0;
  int64_t windowGot_ = 0;
  bool loaded_ = false;
};

inline uint16_t Be16(const uint8_t* p) { return ce::get_be16(p); }
inline uint32_t Be32(const uint8_t* p) { return ce::get_be32(p); }
inline uint64_t Be64(const uint8_t* p) { return ce::get_be64(p); }
inline uint16_t Le16(const uint8_t* p) { return ce::get_le16(p); }
inline uint32_t Le32(const uint8_t* p) { return ce::get_le32(p); }
inline uint64_t Le64(const uint8_t* p) { return ce::get_le64(p); }
// 28 bits of four 7-bit bytes; -1 when a byte has its top bit set.
inline int32_t Syncsafe(const uint8_t* p) {
  if ((p[0] | p[1] | p[2] | p[3]) & 0x80) return -1;
  return p[0] << 21 | p[1] << 14 | p[2] << 7 | p[3];  // byteorder-ok: 7 bits per byte
}

inline uint8_t* HeapAlloc(int64_t bytes) {
  if (bytes < 0 || bytes > 0x7FFFFFF0) return nullptr;
  return static_cast<uint8_t*>(SysMemAlloc(nullptr, static_cast<size_t>(bytes)));
}
inline void HeapFree(void* p) {
  if (p) SysMemFree(nullptr, p);
}

// Replaces the text with `count` bytes followed by a zeroed terminator of
// two bytes (enough for every encoding); 14 when out of memory.
inline int32_t SetText(TagText* text, int32_t encoding, const uint8_t* bytes, int32_t count,
                       int32_t length) {
  if (count < 0) count = 0;
  uint8_t* data = HeapAlloc(static_cast<int64_t>(count) + 2);
  if (!data) return kTagNoMemory;
  if (count) std::memcpy(data, bytes, static_cast<size_t>(count));
  data[count] = 0;
  data[count + 1] = 0;
  HeapFree(text->data);
  text->data = data;
  text->encoding = encoding;
  text->length = length;
  return kTagOk;
}
inline int32_t SetTextZ(TagText* text, int32_t encoding, const char* z) {
  const int32_t n = static_cast<int32_t>(std::strlen(z));
  return SetText(text, encoding, reinterpret_cast<const uint8_t*>(z), n, n + 1);
}
inline bool HasText(const TagText& t) { return t.length > 0 && t.data; }

// UTF-16 big-endian bytes (count rounded down to even) as little-endian,
// NUL-terminated; length = the even count; encoding 1.
int32_t SetUtf16FromBe(TagText* text, const uint8_t* bytes, int32_t count);
// UTF-16 little-endian bytes, count rounded down to even; encoding 1.
int32_t SetUtf16Le(TagText* text, const uint8_t* bytes, int32_t count, int32_t length);
// ID3 text conversion: 0/1 copied, 2 swapped, 3 UTF-8 to UTF-16; others
// store nothing.
int32_t TagTextConvert(int32_t encoding, TagText* text, const uint8_t* bytes, int32_t count);
// UTF-8 to UTF-16 units; `out` holds at least `count` units. Sequences of
// 4 to 6 bytes and malformed bytes become '?'. Answers the units written.
int32_t Utf8ToUtf16(const uint8_t* bytes, int32_t count, uint16_t* out);
uint32_t TagCrc32(const uint8_t* bytes, int64_t count);

// Leading decimal digits of up to `count` bytes (at most `maxDigits`);
// 0 when none; saturates instead of wrapping.
int32_t LeadingNumber(const uint8_t* bytes, int64_t count, int32_t maxDigits = 9);

// Genre names (ID3v1 with the Winamp extensions; 148 "Unknown").
const char* GenreName(int32_t index);
int32_t SetGenre(TagText* text, int32_t encoding, int32_t index, bool lengthWithNul);

// The comment node that the next COMM frame fills.
TagComment* AppendComment(MediaTagInfo* info, bool first);

// ID3 pieces shared with the WAVE reader.
int32_t Id3v2ReadFrames(MediaTagInfo* info, const uint8_t* body, int32_t length, int32_t major);
// Drops every 0x00 after 0xFF; answers the new length.
int32_t Id3Deunsynchronise(uint8_t* bytes, int32_t length);
// On success moves *body and *length to the frames.
int32_t Id3v2SkipExtendedHeader(const uint8_t** body, int32_t* length, int32_t flags,
                                int32_t major);
int32_t Id3v2ReadCoverPicture(Reader& reader, int64_t offset, int32_t* format, int32_t* size,
                              uint8_t** buffer);
int32_t ApeReadItems(Reader& reader, MediaTagInfo* info, int64_t offsetFromEnd, int64_t tagSize);

// Located tags at the ends of an MPEG audio or AAC file.
constexpr int32_t kId3KindV1 = 1;
constexpr int32_t kId3KindV2 = 2;
constexpr int32_t kId3KindV2End = 4;
constexpr int32_t kId3KindApe = 8;
// Indexes of the offset and size arrays.
constexpr int32_t kId3SlotV2 = 0;
constexpr int32_t kId3SlotApe = 1;
constexpr int32_t kId3SlotV1 = 2;
constexpr int32_t kId3SlotV2End = 3;
struct Id3Located {
  int32_t mask = 0;
  int64_t offset[4] = {};  // from the beginning (v2) or negative from the end
  int64_t size[4] = {};
};
Id3Located Id3LocateTags(Reader& reader);
// Reads the located tags in the order ID3v2, APE, ID3v1, appended ID3v2;
// the first that reads with 0 ends it.
void Id3ReadLocated(Reader& reader, MediaTagInfo* info, const Id3Located& located);

}  // namespace tags
