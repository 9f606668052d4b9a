// Helpers the three tide screens share.
#pragma once

#include <cstdint>
#include <string>

#include "peg/pegthing.h"
#include "ui/buttonlabels.h"

class CDropDownList;

// The selector emptied and given one item per station name (ids from
// 5000), the first selected.
void FillStationSelector(CDropDownList* selector, const uint8_t* list, int32_t count,
                         int32_t entrySize);
// The text of the screen's prompt with that id (kept as a copy).
void SetPromptText(PegThing* screen, uint16_t id, const std::u16string& text);
// A byte string widened character by character.
std::u16string WidenName(const char* text);
