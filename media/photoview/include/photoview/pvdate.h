// Date and time texts of the view library. The library stores a medium's
// time as "YYYY/MM/DD hh:mm:ss" (the separators are not examined); the
// screens show a localized short date and a 24-hour "hh:mm".
#pragma once

#include <cstdint>

#include "ce/types.h"

// The layout argument is passed along by callers and not read (the time
// parser only requires it to be given).
void MediaDateParseDate(const WCHAR* text, const WCHAR* layout, int32_t* year, int32_t* month,
                        int32_t* day);
void MediaDateParseTime(const WCHAR* text, const WCHAR* layout, int32_t* hour, int32_t* minute,
                        int32_t* second);
// The user locale's short date (or the picture); "%02d/%02d/%04d" of day,
// month and year when the platform gives nothing. Characters written; the
// year for a null buffer.
int32_t FormatDateText(int32_t year, int32_t month, int32_t day, WCHAR* buffer, int32_t size,
                       const WCHAR* picture);
// "%02d:%02d"; the picture has no effect. The hour for a null buffer.
int32_t FormatTimeText(int32_t hour, int32_t minute, int32_t second, WCHAR* buffer, int32_t size,
                       const WCHAR* picture);
int32_t MediaDateToDateText(const WCHAR* text, const WCHAR* layout, WCHAR* buffer, int32_t size,
                            const WCHAR* picture);
int32_t MediaDateToTimeText(const WCHAR* text, const WCHAR* layout, WCHAR* buffer, int32_t size,
                            const WCHAR* picture);

// What the photo model passes as the layout.
#define PV_DATE_LAYOUT u"YYYY/MM/DD    hh:mm:ss"
