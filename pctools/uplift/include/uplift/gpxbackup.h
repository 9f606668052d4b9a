// The PC map manager's route backups ("*.bck" GPX files in "Backups\" of
// the data folder its registry value "VoRIR" names): route points written
// in the device's integer unit (1e-5 degree) instead of degrees are
// divided back. A corrected file replaces the old one in one rename.
#pragma once

#include <ce/msxml.h>

#include <memory>
#include <string>

namespace uplift {

inline constexpr double kDeviceUnitsPerDegree = 100000.0;
inline constexpr const char16_t* kMapManagerKey = u"SOFTWARE\\Tolvanex\\Kartello Manager\\";

// The data folder, or empty when the key or its text value is missing.
std::u16string GetMapManagerFolder();
// A document for the backups: no validation, nothing outside the file read.
std::unique_ptr<ce::XmlDocument> CreateGpxDocument();
// Repairs one file: the number of route points changed, -1 when it is not
// XML, E_POINTER / E_INVALIDARG for a null or empty path, E_FAIL when the
// corrected file cannot replace it.
int32_t CorrectGpxRoutes(ce::XmlDocument& document, const char16_t* path);
// True when the point was changed: lat or lon out of degrees' range, both
// divided by the factor and written with 12 decimals.
bool CorrectRoutePoint(ce::XmlNode* element, double factor);
// Every backup of the map manager's folder, attributes kept; the file bar
// moves per file. True, or false after logging a failure.
bool CorrectRouteBackups();

}  // namespace uplift
