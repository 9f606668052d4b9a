// APE tag items and RIFF WAVE files.
//
// APE item: value size (4, LE), flags (4), key (ASCII, NUL-terminated),
// value (UTF-8). The 32-byte footer ("APETAGEX", tag size at 12 counting
// items and footer) is found by the ID3 locator or by the WAVE reader.
//
// WAVE: the canonical 44-byte header is read at its fixed places
// (sample rate at 24, byte rate at 28, data size at 40); after the data
// chunk an "id3 " chunk holds an ID3v2 tag and a "LIST" chunk of type
// "INFO" holds INAM, IART, IPRD, IGNR, ICOP, ICMT and ICRD texts.
#include <cstring>
#include <vector>

#include "tagio.h"

namespace tags {

namespace {

void ClearCommentChain(MediaTagInfo* info) {
  TagComment* node = info->comment.next;
  while (node) {
    TagComment* next = node->next;
    HeapFree(node->text.data);
    HeapFree(node);
    node = next;
  }
  info->comment.next = nullptr;
}

struct ApeKey {
  const char* name;
  int32_t field;  // 0 skip, 1 title, 2 artist, 3 album, 4 comment, 5 genre, 6 copyright,
                  // 7 composer, 8 year, 9 track
};
const ApeKey kApeKeys[] = {{"Title", 1},   {"Artist", 2}, {"AlbumArtist", 0}, {"Album", 3},
                           {"Comment", 4}, {"Genre", 5},  {"Copyright", 6},   {"Composer", 7},
                           {"Year", 8},    {"Track", 9}};

struct Wave {
  int64_t fileSize = 0;
  int64_t riffEnd = 0;
  int64_t dataEnd = 0;
  int64_t walkFrom = 0;  // first chunk the tag walks look at
  int32_t sampleRate = 0;
  int64_t bitRate = 0;
  int64_t dataSize = 0;
};

// The stream values come from the "fmt " and "data" chunks found by
// walking the RIFF body, so files whose chunks are not in the canonical
// order (ffmpeg puts LIST before data) read right; without them the
// canonical 44-byte positions are taken.
int32_t WavReadLayout(Reader& reader, Wave* w) {
  uint8_t h[44];
  w->fileSize = reader.size();
  if (!reader.ReadAt(0, h, 44)) return kTagReadFail;
  w->riffEnd = static_cast<int64_t>(Le32(h + 4)) + 8;
  w->sampleRate = static_cast<int32_t>(Le32(h + 24) & 0x7FFFFFFF);
  w->bitRate = static_cast<int64_t>(Le32(h + 28)) * 8;
  w->dataSize = Le32(h + 40);
  w->dataEnd = w->dataSize + 44;
  w->walkFrom = w->dataEnd;
  const int64_t end = w->riffEnd < w->fileSize ? w->riffEnd : w->fileSize;
  bool fmt = false, data = false;
  int64_t dataAt = 0, dataSize = 0;
  int32_t rate = 0;
  int64_t bitRate = 0;
  for (int64_t pos = 12; pos + 8 <= end && !(fmt && data);) {
    uint8_t c[16];
    if (!reader.ReadAt(pos, c, 8)) break;
    if (c[0] == 0) {
      ++pos;
      continue;
    }
    const int64_t size = Le32(c + 4);
    if (std::memcmp(c, "fmt ", 4) == 0 && size >= 16 && reader.ReadAt(pos + 8, c, 16)) {
      rate = static_cast<int32_t>(Le32(c + 4) & 0x7FFFFFFF);
      bitRate = static_cast<int64_t>(Le32(c + 8)) * 8;
      fmt = true;
    } else if (std::memcmp(c, "data", 4) == 0) {
      dataAt = pos + 8;
      dataSize = size;
      data = true;
    }
    pos += 8 + size;
  }
  if (fmt && data) {
    w->sampleRate = rate;
    w->bitRate = bitRate;
    w->dataSize = dataSize;
    w->dataEnd = dataAt + dataSize;
    w->walkFrom = 12;
  }
  return kTagOk;
}

void WavStoreHeader(const Wave& w, MediaTagInfo* info) {
  info->sampleRate = w.sampleRate;
  info->bitRate = w.bitRate > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(w.bitRate);
  const int64_t dataStart = w.dataEnd - w.dataSize;
  int64_t dataSize = w.dataSize;
  if (w.fileSize - dataStart < dataSize) dataSize = w.fileSize - dataStart;
  if (dataSize < 0) dataSize = 0;
  // A byte rate of 0 has no duration.
  if (w.bitRate > 0) {
    const int64_t seconds = dataSize * 8 / w.bitRate;
    info->duration =
        seconds == 0 ? 1 : static_cast<int32_t>(seconds > 0x7FFFFFFF ? 0x7FFFFFFF : seconds);
  }
}

// Walks the chunks between the data end and the RIFF end (cut to the
// file); calls visit(offset, id, size) for each whole chunk header until
// it answers something other than -1. A zero byte where an id should start
// is a pad byte after an odd-sized chunk. Answers 3 at the end of the range.
template <class Visit>
int32_t WalkChunks(Reader& reader, const Wave& w, Visit visit) {
  const int64_t end = w.riffEnd < w.fileSize ? w.riffEnd : w.fileSize;
  int64_t pos = w.walkFrom;
  while (pos + 8 <= end) {
    uint8_t c[8];
    if (!reader.ReadAt(pos, c, 8)) return kTagReadFail;
    if (c[0] == 0) {
      ++pos;
      continue;
    }
    const int64_t size = Le32(c + 4);
    const int32_t result = visit(pos, c, size);
    if (result != -1) return result;
    pos += 8 + size;
  }
  return kTagNoTag;
}

bool CheckId3Header(const uint8_t* h, int32_t* bodySize) {
  if (std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xFF || h[4] == 0xFF) return false;
  *bodySize = Syncsafe(h + 6);
  return *bodySize >= 0;
}

int32_t WavFindId3Chunk(Reader& reader, const Wave& w, int64_t* offset, int64_t* total) {
  return WalkChunks(reader, w, [&](int64_t pos, const uint8_t* c, int64_t) -> int32_t {
    if (std::memcmp(c, "id3", 3) != 0) return -1;
    uint8_t h[10];
    if (!reader.ReadAt(pos + 8, h, 10)) return kTagReadFail;
    int32_t body = 0;
    if (!CheckId3Header(h, &body)) return kTagReadFail;
    *offset = pos + 8;
    *total = static_cast<int64_t>(body) + 10;
    return kTagOk;
  });
}

int32_t WavReadId3Chunk(Reader& reader, MediaTagInfo* info, const Wave& w) {
  int64_t offset = 0, total = 0;
  int32_t status = WavFindId3Chunk(reader, w, &offset, &total);
  if (status != kTagOk) return status;
  uint8_t h[10];
  if (!reader.ReadAt(offset, h, 10)) return kTagReadFail;
  const int64_t bodySize = total - 10;
  if (bodySize > reader.size() - offset - 10) return kTagReadFail;
  std::vector<uint8_t> body;
  try {
    body.resize(static_cast<size_t>(bodySize));
  } catch (...) {
    return kTagNoMemory;
  }
  if (bodySize && !reader.ReadAt(offset + 10, body.data(), bodySize)) return kTagReadFail;
  int32_t len = static_cast<int32_t>(bodySize);
  if (h[5] & 0x80) len = Id3Deunsynchronise(body.data(), len);
  const uint8_t* frames = body.data();
  if (h[5] & 0x40) {
    status = Id3v2SkipExtendedHeader(&frames, &len, h[5], h[3]);
    if (status != kTagOk) return status;
  }
  return Id3v2ReadFrames(info, frames, len, h[3]);
}

int32_t WavReadInfoList(Reader& reader, MediaTagInfo* info, const Wave& w) {
  return WalkChunks(reader, w, [&](int64_t pos, const uint8_t* c, int64_t size) -> int32_t {
    if (std::memcmp(c, "LIST", 4) != 0 || size < 4) return -1;
    uint8_t type[4];
    if (!reader.ReadAt(pos + 8, type, 4)) return kTagReadFail;
    if (std::memcmp(type, "INFO", 4) != 0) return -1;
    int64_t end = pos + 8 + size;
    if (end > reader.size()) end = reader.size();
    int64_t at = pos + 12;
    while (at + 8 <= end) {
      uint8_t s[8];
      if (!reader.ReadAt(at, s, 1)) return kTagReadFail;
      if (s[0] == 0) {
        ++at;
        continue;
      }
      if (!reader.ReadAt(at, s, 8)) return kTagReadFail;
      const int64_t n = Le32(s + 4);
      if (n > end - at - 8) return kTagReadFail;
      TagText* field = nullptr;
      if (std::memcmp(s, "INAM", 4) == 0)
        field = &info->title;
      else if (std::memcmp(s, "IART", 4) == 0)
        field = &info->artist;
      else if (std::memcmp(s, "IPRD", 4) == 0)
        field = &info->album;
      else if (std::memcmp(s, "IGNR", 4) == 0)
        field = &info->genre;
      else if (std::memcmp(s, "ICOP", 4) == 0)
        field = &info->copyright;
      else if (std::memcmp(s, "ICMT", 4) == 0)
        field = &info->comment.text;
      if (field) {
        std::vector<uint8_t> value(static_cast<size_t>(n));
        if (n && !reader.ReadAt(at + 8, value.data(), n)) return kTagReadFail;
        const int32_t status =
            SetText(field, kTagOem, value.data(), static_cast<int32_t>(n), static_cast<int32_t>(n));
        if (status != kTagOk) return status;
        if (field == &info->comment.text) ClearCommentChain(info);
      } else if (std::memcmp(s, "ICRD", 4) == 0) {
        if (n > 10) return kTagReadFail;
        uint8_t value[10];
        if (n && !reader.ReadAt(at + 8, value, n)) return kTagReadFail;
        info->year = LeadingNumber(value, n, 4);
      }
      at += 8 + n;
    }
    return kTagOk;
  });
}

}  // namespace

int32_t ApeReadItems(Reader& reader, MediaTagInfo* info, int64_t offsetFromEnd, int64_t tagSize) {
  if (!info || tagSize <= 32) return kTagNullOutput;
  const int64_t count = tagSize - 32;
  const int64_t at = reader.size() + offsetFromEnd;
  if (at < 0 || count > reader.size() - at) return kTagReadFail;
  uint8_t* items = HeapAlloc(count);
  if (!items) return kTagNoMemory;
  if (!reader.ReadAt(at, items, count)) {
    HeapFree(items);
    return kTagReadFail;
  }
  int32_t status = kTagOk;
  int64_t pos = 0;
  while (pos + 8 < count && status == kTagOk) {
    const int32_t valueSize = static_cast<int32_t>(Le32(items + pos));
    if (valueSize < 0) break;
    const uint8_t* key = items + pos + 8;
    const int64_t keyRoom = count - pos - 8;
    const void* nul = std::memchr(key, 0, static_cast<size_t>(keyRoom));
    if (!nul) break;
    const int64_t keyLength = static_cast<const uint8_t*>(nul) - key;
    const int64_t valueAt = pos + 8 + keyLength + 1;
    if (valueSize > count - valueAt) break;
    const uint8_t* value = items + valueAt;
    for (const ApeKey& k : kApeKeys) {
      const size_t n = std::strlen(k.name);
      if (static_cast<size_t>(keyLength) < n || std::memcmp(key, k.name, n) != 0) continue;
      TagText* field = nullptr;
      switch (k.field) {
        case 1: field = &info->title; break;
        case 2: field = &info->artist; break;
        case 3: field = &info->album; break;
        case 4: field = &info->comment.text; break;
        case 5: field = &info->genre; break;
        case 6: field = &info->copyright; break;
        case 7: field = &info->composer; break;
        case 8: info->year = LeadingNumber(value, valueSize); break;
        case 9: {
          int64_t track = 0;
          for (int32_t i = 0; i < valueSize; ++i) {
            if (value[i] < '0' || value[i] > '9') {
              track = 0;
              break;
            }
            track = track * 10 + (value[i] - '0');
            if (track > 0x7FFFFFFF) track = 0x7FFFFFFF;
          }
          info->track = static_cast<int32_t>(track);
          break;
        }
        default: break;
      }
      if (field) {
        status = SetText(field, kTagUtf8, value, valueSize, valueSize + 1);
        if (field == &info->comment.text) ClearCommentChain(info);
      }
      break;
    }
    pos = valueAt + valueSize;
  }
  HeapFree(items);
  return status;
}

}  // namespace tags

using namespace tags;

int32_t WavReadTags(SysFile* stream, MediaTagInfo* info) {
  if (!info) return kTagNullOutput;
  Reader reader(stream);
  if (!reader.ok()) return kTagReadFail;
  Wave w;
  int32_t status = WavReadLayout(reader, &w);
  if (status != kTagOk) return status;
  WavStoreHeader(w, info);
  bool tagRead = false;
  if (w.riffEnd < w.fileSize && w.fileSize >= 32) {
    uint8_t footer[32];
    if (!reader.ReadAt(w.fileSize - 32, footer, 32)) return kTagReadFail;
    if (std::memcmp(footer, "APETAGEX", 8) == 0) {
      const int64_t tagSize = Le32(footer + 12);
      if (tagSize <= w.fileSize && ApeReadItems(reader, info, -tagSize, tagSize) == kTagOk)
        tagRead = true;
    }
  }
  if (!tagRead) {
    if (w.walkFrom >= w.riffEnd) return kTagOk;
    status = WavReadId3Chunk(reader, info, w);
    if (status != kTagOk) {
      status = WavReadInfoList(reader, info, w);
      // A file with nothing after its data has no tag to miss.
      return status == kTagNoTag && w.dataEnd >= w.riffEnd ? kTagOk : status;
    }
  }
  int64_t offset = 0, total = 0;
  if (WavFindId3Chunk(reader, w, &offset, &total) == kTagOk) {
    int32_t format = 0, size = 0;
    uint8_t* picture = nullptr;
    if (Id3v2ReadCoverPicture(reader, offset, &format, &size, &picture) == kTagOk) {
      info->pictureFormat = format;
      info->pictureSize = size;
      HeapFree(picture);
    }
  }
  return kTagOk;
}

int32_t WavReadCoverPicture(SysFile* stream, int32_t* format, int32_t* size, uint8_t** buffer) {
  Reader reader(stream);
  if (!reader.ok()) return kTagReadFail;
  Wave w;
  int32_t status = WavReadLayout(reader, &w);
  if (status != kTagOk) return status;
  int64_t offset = 0, total = 0;
  status = WavFindId3Chunk(reader, w, &offset, &total);
  if (status != kTagOk) return status;
  return Id3v2ReadCoverPicture(reader, offset, format, size, buffer);
}
