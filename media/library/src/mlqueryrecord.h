// Query records as callers hand them to entries 13 and 26. Besides the
// native MediaQuerySpec the library takes the 32-bit word form that the
// host's query sources build: 33 words, the size 132 at byte 4, word 0 the
// parent result as the low word of its handle and word 17 (the name prefix)
// always 0. Such a record is converted field by field; its parent is looked
// up among the open results, never taken as an address.
#pragma once

#include <cstdint>

#include "media/mediaquery.h"

class CMediaLibCore;
class CMediaLibHandle;

constexpr int32_t kWordQueryWords = 33;
constexpr int32_t kWordQueryBytes = kWordQueryWords * 4;

// Either form in `record`; `*query` then points at the native record to use
// (`converted` for the word form, the record itself otherwise). The parent
// must be one of the core's open results and must not lead back to `self`
// (the handle being re-run). kSysOk, or kSysBadArg with `*query` null.
int32_t ReadQueryRecord(const CMediaLibCore& core, const void* record, const CMediaLibHandle* self,
                        MediaQuerySpec& converted, const MediaQuerySpec** query);
