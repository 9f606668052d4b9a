// Our audiobook container: a header of fixed fields, a section table, a
// cover, a text block and a payload of 16-bit mono PCM or IMA-ADPCM
// blocks. Every field is checked against the file before it is used.
#include "areadylb/areadylb.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/files.h"

// Serves audiobook metadata and PCM samples through C entry points that take an opaque handle.
// Metadata calls open the file, read it and close it again, while an opened handle owns a Book
// that keeps the file and the checked header until it is closed. Both paths go through ReadHeader,
// so later code can divide by the sample rate and block size without testing them. Reading,
// seeking and position queries share one position counted in samples; byte and millisecond
// positions are converted from and to it. Nothing here locks, so calls on one handle must not
// overlap.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// IMA-ADPCM quantizer steps. The decoder keeps its index within 0 to 88, the bounds of this table.
const int16_t kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Index change per nibble. Bit 3 is only the sign, so both halves are equal: small differences
// shrink the step, large ones grow it quickly.
const int8_t kIndexStep[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct Header {
  uint32_t format, sampleRate, bitRate, duration, sections, sectionOffset, coverOffset, coverSize,
      payloadOffset, payloadSize, textOffset, textSize, blockBytes;
  uint64_t fileSize;
};

// Closes the stream on every return path. Pass it by reference, since a copy would close the same
// stream twice.
struct File {
  FILE* f = nullptr;
  ~File() {
    if (f) fclose(f);
  }
};

// Seeks before each read, so callers never depend on where an earlier read left the stream. A
// short read counts as failure.
bool ReadAt(FILE* f, uint64_t at, void* out, size_t n) {
  if (fseeko(f, off_t(at), SEEK_SET) != 0) return false;
  return fread(out, 1, n, f) == n;
}

// Compares by subtraction, so a huge size cannot wrap the sum. Offset 100 with size 20 in a total
// of 110 fails because 20 exceeds the remaining 10.
bool Within(uint64_t offset, uint64_t size, uint64_t total) {
  return offset <= total && size <= total - offset;
}

// A null path gives kBookErrOpen here; AudibleAAOpenFile_WndCE relies on that and checks only its
// handle argument.
int32_t Open(const WCHAR* path, File& file) {
  std::string host;
  if (!path || !ce::resolve_device_path(path, host)) return kBookErrOpen;
  file.f = fopen(host.c_str(), "rb");
  return file.f ? 0 : kBookErrOpen;
}

int32_t ReadHeader(FILE* f, Header& h) {
  uint8_t b[kBookHeaderBytes];
  if (fseeko(f, 0, SEEK_END) != 0) return kBookErrOpen;
  h.fileSize = uint64_t(ftello(f));
  if (h.fileSize < kBookHeaderBytes || !ReadAt(f, 0, b, sizeof b)) return kBookErrMagic;
  if (ce::get_le32(b) != kBookMagic) return kBookErrMagic;
  if (ce::get_le32(b + 4) != 1 || ce::get_le32(b + 8) < kBookHeaderBytes) return kBookErrHeader;
  h.format = ce::get_le32(b + 12);
  h.sampleRate = ce::get_le32(b + 16);
  h.bitRate = ce::get_le32(b + 20);
  h.duration = ce::get_le32(b + 24);
  h.sections = ce::get_le32(b + 28);
  h.sectionOffset = ce::get_le32(b + 32);
  h.coverOffset = ce::get_le32(b + 36);
  h.coverSize = ce::get_le32(b + 40);
  h.payloadOffset = ce::get_le32(b + 44);
  h.payloadSize = ce::get_le32(b + 48);
  h.textOffset = ce::get_le32(b + 52);
  h.textSize = ce::get_le32(b + 56);
  h.blockBytes = ce::get_le32(b + 60);
  // Only the kept entries must lie in the file: a count of 200 needs 512 table bytes, not 800.
  const uint64_t kept = std::min<uint64_t>(h.sections, kBookMaxSections);
  if (!Within(h.sectionOffset, kept * 4, h.fileSize) ||
      !Within(h.coverOffset, h.coverSize, h.fileSize) ||
      !Within(h.payloadOffset, h.payloadSize, h.fileSize) ||
      !Within(h.textOffset, h.textSize, h.fileSize))
    return kBookErrHeader;
  if (h.sampleRate == 0 || h.sampleRate > 192000) return kBookErrHeader;
  // Five bytes are the 4-byte block header and one data byte. The lower bound also keeps the block
  // size from being a zero divisor later.
  if (h.format == kBookFormatAdpcm && (h.blockBytes < 5 || h.blockBytes > 65536))
    return kBookErrHeader;
  // Every section start lies in the payload.
  std::vector<uint8_t> table(size_t(kept) * 4);
  if (kept && !ReadAt(f, h.sectionOffset, table.data(), table.size())) return kBookErrHeader;
  for (size_t i = 0; i < size_t(kept); ++i)
    if (ce::get_le32(table.data() + i * 4) > h.payloadSize) return kBookErrHeader;
  return 0;
}

// Copies one text, cut to room - 1 characters, and moves `at` past its whole length and terminator
// even when cut, so the next call starts on the next text. At the end of the block `at` stays
// there and further texts come out empty. `room` must be at least 1.
void CopyText(char* to, size_t room, const std::vector<char>& block, size_t& at) {
  size_t n = 0;
  while (at + n < block.size() && block[at + n]) ++n;
  const size_t keep = std::min(n, room - 1);
  if (keep) std::memcpy(to, block.data() + at, keep);
  to[keep] = 0;
  at = std::min(block.size(), at + n + 1);
}

// State behind a handle. `sample` counts from the start of the payload for both formats; perBlock
// stays 0 for PCM, so only ADPCM paths may divide by it.
struct Book {
  File file;
  Header h{};
  uint64_t sample = 0;  // the next sample to deliver
  uint64_t totalSamples = 0;
  uint32_t perBlock = 0;         // ADPCM samples per block
  std::vector<int16_t> decoded;  // the current ADPCM block
  // No real block has this number, so the first DecodeBlock always reads.
  uint64_t decodedBlock = UINT64_MAX;

  // Decodes a whole block, since each sample builds on the one before; small sequential reads then
  // reuse it. A failed read returns before `decoded` is touched, so the earlier block stays valid.
  bool DecodeBlock(uint64_t block) {
    if (decodedBlock == block) return true;
    std::vector<uint8_t> raw(h.blockBytes);
    if (!ReadAt(file.f, h.payloadOffset + block * h.blockBytes, raw.data(), raw.size()))
      return false;
    int32_t predictor = int16_t(ce::get_le16(raw.data()));
    // The index byte comes from the file and is capped before it selects a step.
    int32_t index = std::min<int32_t>(raw[2], 88);
    decoded.assign(perBlock, 0);
    decoded[0] = int16_t(predictor);
    for (uint32_t i = 1; i < perBlock; ++i) {
      // Sample 0 is the predictor itself, so samples 1 and 2 share byte 4, the low nibble first.
      const uint8_t byte = raw[4 + (i - 1) / 2];
      const uint8_t nibble = ((i - 1) & 1) ? byte >> 4 : byte & 0x0F;
      const int32_t step = kSteps[index];
      // With step 7, nibble 7 gives 0 + 1 + 3 + 7 = 11 and nibble 15 gives -11; both raise the
      // index by 8.
      int32_t diff = step >> 3;
      if (nibble & 1) diff += step >> 2;
      if (nibble & 2) diff += step >> 1;
      if (nibble & 4) diff += step;
      predictor += (nibble & 8) ? -diff : diff;
      predictor = std::clamp(predictor, -32768, 32767);
      index = std::clamp(index + kIndexStep[nibble], 0, 88);
      decoded[i] = int16_t(predictor);
    }
    decodedBlock = block;
    return true;
  }

  // Rounds down, so a time set and read back can be lower: 1 ms at 22050 Hz is sample 22, which
  // reads as 0 ms.
  int32_t TimeOf(uint64_t s) const { return int32_t(s * 1000u / h.sampleRate); }
};

}  // namespace

EXPORT int32_t AudibleAA_GetMetadata_WndCE(const WCHAR* path, AudiobookMetadata* record,
                                           int32_t flags) {
  if (!path || !record || record->size != kBookRecordVersion) return kBookErrArgument;
  File file;
  if (int32_t rc = Open(path, file)) return rc;
  Header h{};
  if (int32_t rc = ReadHeader(file.f, h)) return rc;
  // The cover buffer and its capacity are the caller's input and must outlive the clearing below.
  uint8_t* cover = record->cover;
  const uint32_t capacity = record->coverCapacity;
  std::memset(static_cast<void*>(record), 0, sizeof *record);
  record->size = kBookRecordVersion;
  record->cover = cover;
  record->coverCapacity = capacity;
  record->format = h.format;
  record->bitRate = h.bitRate;
  record->sampleRate = h.sampleRate;
  record->fileSize = uint32_t(h.fileSize);
  record->duration = h.duration;
  record->sectionCount = std::min<uint32_t>(h.sections, kBookMaxSections);
  std::vector<uint8_t> table(size_t(record->sectionCount) * 4);
  if (!table.empty() && !ReadAt(file.f, h.sectionOffset, table.data(), table.size()))
    return kBookErrHeader;
  for (uint32_t i = 0; i < record->sectionCount; ++i) {
    record->sections[i] = ce::get_le32(table.data() + i * 4);
    // The table was read anew, so its starts are checked again.
    if (record->sections[i] > h.payloadSize) return kBookErrHeader;
  }
  std::vector<char> text(h.textSize);
  if (!text.empty() && !ReadAt(file.f, h.textOffset, text.data(), text.size()))
    return kBookErrHeader;
  size_t at = 0;
  const size_t titleAt = at;
  CopyText(record->title, sizeof record->title, text, at);
  // Rewinds so the first text also fills `heading`, which holds 191 characters where `title` holds
  // 127. The calls after it follow the order of the text block, not of the record.
  at = titleAt;
  CopyText(record->heading, sizeof record->heading, text, at);
  CopyText(record->author, sizeof record->author, text, at);
  CopyText(record->narrator, sizeof record->narrator, text, at);
  CopyText(record->rights, sizeof record->rights, text, at);
  // A cover that is not delivered leaves coverSize at 0 and the result still 0.
  if ((flags & 4) && cover && h.coverSize > 0 && h.coverSize <= capacity) {
    if (!ReadAt(file.f, h.coverOffset, cover, h.coverSize)) return kBookErrHeader;
    record->coverSize = h.coverSize;
  }
  return 0;
}

EXPORT int32_t AudibleAAOpenFile_WndCE(void** handle, const WCHAR* path) {
  if (!handle) return kBookErrArgument;
  *handle = nullptr;
  auto book = std::make_unique<Book>();
  if (int32_t rc = Open(path, book->file)) return rc;
  if (int32_t rc = ReadHeader(book->file.f, book->h)) return rc;
  if (book->h.format == kBookFormatPcm) {
    book->totalSamples = book->h.payloadSize / 2;
  } else if (book->h.format == kBookFormatAdpcm) {
    // A 256-byte block holds 252 * 2 + 1 = 505 samples. An incomplete last block is not counted in
    // the total below.
    book->perBlock = (book->h.blockBytes - 4) * 2 + 1;
    book->totalSamples = uint64_t(book->h.payloadSize / book->h.blockBytes) * book->perBlock;
  } else {
    // Media books have readable metadata but no decoder here, so opening them fails.
    return kBookErrHeader;
  }
  *handle = book.release();
  return 0;
}

EXPORT int32_t AudibleAAReadPCMAudio(void* handle, void* buffer, int32_t bytes, int32_t* length) {
  auto* b = static_cast<Book*>(handle);
  if (length) *length = 0;
  if (!b || !buffer || bytes < 2 || !length) return kBookErrArgument;
  // Whole samples only: 5 bytes ask for 2. At the end `want` is 0, and the call succeeds with
  // length 0.
  const uint64_t want = std::min<uint64_t>(uint64_t(bytes) / 2,
                                           b->totalSamples - std::min(b->sample, b->totalSamples));
  auto* out = static_cast<int16_t*>(buffer);
  uint64_t done = 0;
  if (b->h.format == kBookFormatPcm) {
    std::vector<uint8_t> raw(size_t(want) * 2);
    if (want && !ReadAt(b->file.f, b->h.payloadOffset + b->sample * 2, raw.data(), raw.size()))
      return kBookErrHeader;
    for (uint64_t i = 0; i < want; ++i) out[i] = int16_t(ce::get_le16(raw.data() + i * 2));
    done = want;
  } else {
    while (done < want) {
      const uint64_t s = b->sample + done;
      // An unreadable block ends the loop; what was copied before it is delivered with result 0.
      if (!b->DecodeBlock(s / b->perBlock)) break;
      const uint64_t in = s % b->perBlock;
      // Stops at the block's end: with 505 per block, 20 samples from sample 500 come as 5 and
      // then 15.
      const uint64_t n = std::min<uint64_t>(want - done, b->perBlock - in);
      std::memcpy(out + done, b->decoded.data() + in, size_t(n) * 2);
      done += n;
    }
  }
  b->sample += done;
  *length = int32_t(done * 2);
  return 0;
}

EXPORT int32_t AudibleAAGetAudioTimePos(void* handle) {
  auto* b = static_cast<Book*>(handle);
  return b ? b->TimeOf(b->sample) : 0;
}

EXPORT int32_t AudibleAASetAudioTimePos(void* handle, int32_t ms) {
  auto* b = static_cast<Book*>(handle);
  if (!b || ms < 0) return kBookErrArgument;
  // Times past the end land on the end, where reads deliver nothing.
  b->sample = std::min<uint64_t>(uint64_t(ms) * b->h.sampleRate / 1000u, b->totalSamples);
  return 0;
}

EXPORT int32_t AudibleAAGetAudioBytePos(void* handle) {
  auto* b = static_cast<Book*>(handle);
  if (!b) return 0;
  if (b->h.format == kBookFormatPcm) return int32_t(b->sample * 2);
  // Gives the start of the current block: sample 600 with 505 per block and 256-byte blocks is
  // byte 256.
  return int32_t((b->sample / b->perBlock) * b->h.blockBytes);
}

EXPORT int32_t AudibleAASetAudioBytePos(void* handle, int32_t bytePos) {
  auto* b = static_cast<Book*>(handle);
  if (!b || bytePos < 0 || uint32_t(bytePos) > b->h.payloadSize) return kBookErrArgument;
  // A byte position names the block it falls in; the block's first sample
  // keeps a resumed position on a sample the time position also gives.
  if (b->h.format == kBookFormatPcm) {
    b->sample = uint64_t(bytePos) / 2;
  } else {
    const uint64_t block = uint64_t(bytePos) / b->h.blockBytes;
    const uint64_t here = b->sample;
    // A position inside the current block changes nothing, so writing back the value just read
    // does not rewind to the block's start.
    if (here / b->perBlock != block) b->sample = block * b->perBlock;
  }
  return 0;
}

EXPORT int32_t AudibleAAGetAudioSection(void* handle, int32_t, int32_t) {
  auto* b = static_cast<Book*>(handle);
  if (!b) return -1;
  const uint32_t count = std::min<uint32_t>(b->h.sections, kBookMaxSections);
  std::vector<uint8_t> table(size_t(count) * 4);
  if (count && !ReadAt(b->file.f, b->h.sectionOffset, table.data(), table.size())) return -1;
  const uint64_t pos = uint64_t(AudibleAAGetAudioBytePos(handle));
  // Entry 0 is never compared, so a position before the second start is section 1, as is a book
  // without sections. For ADPCM the position is a block start: a section at byte 300 with 256-byte
  // blocks begins to count at byte 512.
  int32_t s = 1;
  while (uint32_t(s) < count && pos >= ce::get_le32(table.data() + s * 4)) ++s;
  return s;
}

// Ends the ownership handed out on opening and closes the file with it; a null handle is accepted.
EXPORT int32_t AudibleAACloseFile(void* handle) {
  delete static_cast<Book*>(handle);
  return 0;
}
