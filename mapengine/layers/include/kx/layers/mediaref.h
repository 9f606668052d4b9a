// Text references to media items and icons: "file:item" (or "source:icon"),
// two decimal numbers, as a 32-bit id with the first number from bit 22 up
// and the second in bits 0-21.
#pragma once

#include <cstdint>

// -1 for a null or empty text, one without ':' or one whose two numbers do
// not both read; numbers too large for their bits are cut by the shift and
// the mask.
int32_t ParseMediaRef(const char* text);
