// The UI engine's own constant texts (panic messages, the ellipsis), packed
// blocks of consttexts.cpp, and references to each text.
#pragma once

#include <cstdint>

#include "camui/xruntime.h"

namespace camui {

// Names texts without unpacking them: an accessor only pairs a block with an offset, and
// ConstString decompresses the block when its address is not in the cache.
extern const uint8_t kViewTexts[];
extern const uint8_t kResourceTexts[];
extern const uint8_t kFormTexts[];
extern const uint8_t kEllipsisText[];
uint32_t ConstBlockBytes(const uint8_t* block);

// The offset counts 16-bit units of the decompressed content and must hit a text's first
// character, because the unit before it is the reference count.
inline ConstStringRef ConstText(const uint8_t* block, uint16_t offset) {
  return ConstStringRef{block, ConstBlockBytes(block), offset};
}

// Texts by block and offset.
inline ConstStringRef TextViewNotInGroup() { return ConstText(kViewTexts, 2); }
// 43 = 2 + 38 characters + terminator + the next skip and count, so a length change shifts later
// offsets.
inline ConstStringRef TextViewAlreadyInGroup() { return ConstText(kViewTexts, 43); }
inline ConstStringRef TextViewNotInThisGroup() { return ConstText(kViewTexts, 69); }
inline ConstStringRef TextNoModalForm() { return ConstText(kViewTexts, 97); }
// Offsets restart with each block; 2 passes the first record's skip and count.
inline ConstStringRef TextBitmapSizeReadOnly() { return ConstText(kResourceTexts, 2); }
inline ConstStringRef TextFontAscentReadOnly() { return ConstText(kResourceTexts, 54); }
inline ConstStringRef TextFontDescentReadOnly() { return ConstText(kResourceTexts, 106); }
inline ConstStringRef TextFontExtLeadingReadOnly() { return ConstText(kResourceTexts, 159); }
inline ConstStringRef TextHandlerAttached() { return ConstText(kFormTexts, 2); }
inline ConstStringRef TextControlNotInForm() { return ConstText(kFormTexts, 49); }
inline ConstStringRef TextEllipsis() { return ConstText(kEllipsisText, 2); }

}  // namespace camui
