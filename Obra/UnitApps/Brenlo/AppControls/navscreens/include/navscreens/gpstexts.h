// English texts of the string ids the GPS status and trip screens show
// (data-field labels, compass points, titles), for a program without a
// string table of its own yet. Registering again adds nothing.
#pragma once

#include <string>

#include "ce/types.h"

void RegisterGpsScreenTexts();
// A text of the screens through the platform's formatter (Windows
// semantics), at most 127 characters.
std::u16string GpsText(const WCHAR* format, ...);
