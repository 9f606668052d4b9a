// Time restriction codes of road and object attributes as English
// sentences. A code is read by character position: 0 the kind ('1', 'A' to
// 'I'), 1 'Y' for a negated restriction, 3-18 the kind's fields (weekday
// flags or digit groups), 19-26 start and end time as HHMMHHMM.
#pragma once

#include <cstdint>

class kxCString;

// Sets `out` (pool form) to the sentence; to the empty text when the code
// is empty or its kind unknown. Only the code's `length` characters are
// read: positions past it count as unset (no flag, digit 0).
void kxFormatTimeRestriction(const char* code, int32_t length, kxCString* out);
// Over a zero-terminated code.
void kxFormatTimeRestriction(const char* code, kxCString* out);
