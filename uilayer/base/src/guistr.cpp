// Narrow text helpers of the UI layer.
#include "ui/guistr.h"

#include <cstring>

uint32_t GuiStrLen(const char* text) { return text ? static_cast<uint32_t>(std::strlen(text)) : 0; }
