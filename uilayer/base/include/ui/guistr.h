// Narrow text helpers of the UI layer.
#pragma once

#include <cstdint>

// Bytes before the terminating zero of a narrow text; 0 for null.
uint32_t GuiStrLen(const char* text);
