// Full postcodes of the United Kingdom (country 12), the Netherlands (19)
// and Northern Ireland (28): a typed postcode is found in the country's
// postcode files (a header naming data files by key range, and data files
// of sorted 16-byte records), turned into a map position, and from there
// into the address at that position or the streets around it that carry
// the same postcode. One object per request. Files are device paths.
#pragma once

#include <cstdint>
#include <string>

#include "geocoding/placeoutput.h"
#include "kxdb/roadnetwork.h"
#include "ovnguidancerecords.h"
#include "vsi/segments.h"

#define OVN_POSTCODE_FOLDER_SIZE 128

class ovnCFullPostcode {
 public:
  ovnCFullPostcode(int32_t country, kxCDbHandle* handle, const char* folder);
  bool IsValid() const { return m_bValid; }

  // The 8-byte key of a typed postcode: its first 7 characters that are
  // not spaces (a space ending the text stays).
  static void MakeKey(const char* text, char key[8]);
  // 0 with the map position; -1 when not found or not looked up.
  int32_t FindPostcode(const char* postcode, kxPosition_t* position);
  // The path of the header becomes that of the data file holding the key.
  bool FindDataFile(std::string* path, const char key[8]);
  int32_t FindEntry(const std::string& path, const char key[8], kxPosition_t* position);
  int32_t AddressAt(const kxPosition_t& position, const char* postcode, ovnCAddressPlace* place,
                    bool* searched);
  int32_t AddressFromPosition(const kxPosition_t& position, ovnCAddressPlace* place);
  int32_t FillAddress(const ovnLocus_t& locus, ovnCAddressPlace* place);
  int32_t StreetsNear(const kxPosition_t& position, const char* postcode, PlaceOutput* list);
  static void HouseRange(const ovnAddressRange_t& left, const ovnAddressRange_t& right, char* out,
                         size_t size);
  int32_t CityStateText(const kxSegID_t& segment, char* out, int32_t length);

 private:
  // True when the segment's postcode key is a prefix of the typed key.
  bool PostcodeMatches(const kxSegID_t& segment, const char typed[8]);

  kxCDbSession m_Session;
  int32_t m_nCountry;
  char m_szFolder[OVN_POSTCODE_FOLDER_SIZE] = {};
  bool m_bValid = false;
};
