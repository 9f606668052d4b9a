// The unit as PC programs read it over the cable: "\HDD\APP\Unit.xml",
// its model name and the serial number the shell reports (the platform's
// serial with its check digit).
#pragma once

#include <string>

namespace trekdemo {

// The document's text for the serial number the platform answers now.
std::string PcUnitDescription();

// Writes it under the device root `root`; false with `error` when it fails.
bool WritePcUnitDescription(const std::string& root, std::string* error);

}  // namespace trekdemo
