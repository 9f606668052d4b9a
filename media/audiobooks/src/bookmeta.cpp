#include "audiobooks/bookmeta.h"

#include <cstdlib>

void BookFreeCover(AudiobookMetadata* record) {
  if (!record) return;
  std::free(record->cover);
  record->cover = nullptr;
  record->coverCapacity = 0;
}

int32_t ReadAudiobookMetadata(const WCHAR* path, AudiobookMetadata* record, int32_t withCover) {
  if (!record) return 0;
  int32_t flags = 3;
  if (withCover) {
    BookFreeCover(record);
    record->cover = static_cast<uint8_t*>(std::malloc(kBookCoverCapacity));
    if (!record->cover) return 0;
    record->coverCapacity = kBookCoverCapacity;
    flags = 7;
  }
  record->size = kBookRecordVersion;
  const int32_t rc = AudibleAA_GetMetadata_WndCE(path, record, flags);
  if (record->coverSize == 0 || rc != 0) {
    // A failed read leaves no buffer for the caller to forget.
    if (withCover) BookFreeCover(record);
    record->coverSize = 0;
  }
  BookSectionsToMilliseconds(record);
  return rc == 0 ? 1 : 0;
}

uint32_t BookSectionStart(const AudiobookMetadata* record, int32_t index) {
  if (!record || index < 0 || index >= BookSectionCount(record)) return 0;
  return record->sections[index];
}
