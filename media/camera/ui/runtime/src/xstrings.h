// Runtime-internal: the string collector and its counts.
#pragma once

#include "camui/xruntime.h"

namespace camui {

// Frees every dynamic string with a count of 0, then trims the constant
// text cache to 65536 bytes where no text of an entry is referenced.
void CollectStrings();
RuntimeCounts StringCounts();

}  // namespace camui
