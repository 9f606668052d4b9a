// Small facts of the unit for its description document: the serial
// number's check digit (the EAN-13 rule over its first twelve digits) and
// the description entry "cvg_map.vsf" of a map image, whose lines give the
// map's build, version, region and vendor ("KEY=value" or "KEY value"; a
// value ends at the next blank or "=").
#pragma once

#include <cstdint>
#include <string>

constexpr char kMapDescriptionEntry[] = "cvg_map.vsf";
// A description larger than this is not a description.
constexpr uint32_t kMaxMapDescription = 1u << 20;

// 1 and the check digit in `out`; 0 (out untouched) for fewer than 12
// characters.
int32_t SerialCheckDigit(const char16_t* digits, char16_t& out);
// The serial number (at most 31 characters kept) with its check digit as
// the 13th character; a serial shorter than 12 characters is kept as it is.
std::u16string UnitSerialNumber(const std::u16string& serial);

struct UnitMapDescription {
  std::u16string build, version, region, vendor;
};
// 1 when the image's description was read (fields named in it replaced);
// 0, fields unchanged, when the image or its entry cannot be read. The
// image's byte order is found from which reading of its directory fits.
int32_t ReadMapDescription(const std::u16string& path, UnitMapDescription& fields);
