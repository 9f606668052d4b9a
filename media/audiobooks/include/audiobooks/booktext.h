// Texts the audiobook screens build: play times, the information page's
// duration and size, the rights notice, list names cut to fit a row, the
// metadata's code-page texts and the two resource texts that are formats.
// Pure functions; no window or library is touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ce/types.h"

// Elapsed and total times: "00:05", "01:05", "1:02:05"; empty below 0.
std::u16string PlayTimeText(int32_t ms);
// "%02d:%02d:%02d", or "%02d:%02d" below one hour.
std::u16string BookDurationText(uint32_t ms);
// "0KB", "%dKB" below 1 MiB, else "%d.%dM" with one truncated decimal.
std::u16string BookSizeText(uint32_t bytes);
// A zero-terminated code-page (1252) text of a field of `fieldBytes` into
// at most 259 characters; a field without a terminator ends at its size.
std::u16string BookMetaText(const char* field, size_t fieldBytes);
// The rights notice with its first "&#169;" shown as U+00A9; a text
// without it is shown as written.
std::u16string BookRightsText(const char* field, size_t fieldBytes);
// Names longer than 30 characters: their first 26 and "...".
std::u16string BookListName(const WCHAR* text);

// 1 when the format holds exactly one conversion, and that is `kind`
// ('d' takes 'i' too); "%%" is no conversion, '*' widths are refused.
int32_t FormatTakesOne(const WCHAR* format, WCHAR kind);
// The resource format with the number or name, or the plain number or
// name when the format does not take exactly that one value.
std::u16string FormatWithNumber(const WCHAR* format, int32_t number);
std::u16string FormatWithName(const WCHAR* format, const WCHAR* name);
