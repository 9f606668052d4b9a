// Reading a book's metadata record through the decoder library, with or
// without its cover, and the record's section starts turned into
// milliseconds. The record's owner frees the cover with BookFreeCover.
#pragma once

#include <cstdint>

#include "areadylb/areadylb.h"

// 1 on success; 0 for a null record, a failed cover allocation or a
// decoder error. With `withCover` an old cover buffer is freed and a new
// one of 64000 bytes asked for; a book without a cover leaves none.
int32_t ReadAudiobookMetadata(const WCHAR* path, AudiobookMetadata* record, int32_t withCover);
void BookFreeCover(AudiobookMetadata* record);
// The start of a section (0-based) in ms; 0 outside the clamped count.
uint32_t BookSectionStart(const AudiobookMetadata* record, int32_t index);
